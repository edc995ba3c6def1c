#pragma once
// Sounds: WAV and MP3 read through the kit's file access.
#include "kit/types.h"

KitHandle LoadSound(const char* path, int bufferCount, int unused = -1);
KitHandle DuplicateSound(KitHandle source, int bufferCount);  // shares the decoded samples
int PlaySoundHandle(KitHandle sound, PlayType type, int fromStart);
int StopSound(KitHandle sound);
int CheckSoundPlaying(KitHandle sound);  // 1 playing, 0 not, -1 bad handle
int SetSoundVolume(int volume, KitHandle sound);         // 0..255
int SetSoundFrequency(int frequency, KitHandle sound);   // Hz, 100..200000
int GetSoundFrequency(KitHandle sound);
int SetSoundPosition(int position, KitHandle sound);     // sample frame; 0 rewinds
