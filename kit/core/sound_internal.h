#pragma once
// Sound internals shared by the kit's sound files, the audio device, tests and tools.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>
#include "handle_table.h"
#include "kit/types.h"

// Decoded samples, 16-bit signed, channels interleaved. Shared by a sound and its duplicates.
struct SoundData {
  int rate = 0;       // the file's own sample rate (Hz)
  int channels = 0;   // 1 or 2
  int64_t frames = 0;  // at least 1
  std::vector<int16_t> samples;  // frames * channels
};

// WAV (PCM 8/16-bit, mono/stereo) or MP3, told apart by content. false for anything damaged,
// unsupported or without a single sample frame.
bool DecodeWav(const uint8_t* bytes, size_t size, SoundData* out);
bool DecodeMp3(const uint8_t* bytes, size_t size, SoundData* out);
bool DecodeSoundFile(const uint8_t* bytes, size_t size, SoundData* out);

// One play buffer. position is in source frames, 32.32 fixed point, so long runs never drift.
struct SoundVoice {
  std::shared_ptr<const SoundData> data;
  uint64_t position = 0;
  int frequency = 44100;  // source frames per second
  float gain = 1.0f;
  bool loop = false;
  bool playing = false;
  uint64_t startOrder = 0;  // larger = started later
};

// The mixer: adds `frames` stereo frames (interleaved L R) of every playing voice into out,
// resampled to outRate with linear interpolation, and advances the voices. A one-shot stops
// once its position passes the last frame; a loop wraps.
void MixSoundVoices(std::span<SoundVoice> voices, float* out, int64_t frames, int outRate);
// Advances the voices as MixSoundVoices would, without producing samples.
void AdvanceSoundVoices(std::span<SoundVoice> voices, int64_t frames, int outRate);

// Output side. RenderSoundOutput zeroes out and mixes every playing sound into it (not clamped).
constexpr int kSoundOutputRate = 44100;
void RenderSoundOutput(float* out, int64_t frames);
// With a clock set (no audio device), voices advance by the clock's milliseconds whenever a
// sound call looks at them. Null: they advance only through RenderSoundOutput.
using SoundClock = int64_t (*)();
void SetSoundClock(SoundClock clock);
void StopAllSoundVoices();

// A sound from bytes already in memory (decoded at once).
KitHandle LoadSoundFromMemory(const uint8_t* bytes, size_t size, int bufferCount);

// --- Sound handles ---
constexpr int kMinSoundFrequency = 100;
constexpr int kMaxSoundFrequency = 200000;

// The decoded samples of one loaded file, shared by the sound and its duplicates.
// Guarded by the sound lock; state 1 loading, 0 usable, -1 failed.
struct SoundObject;
struct SoundSource {
  int state = 1;
  std::shared_ptr<const SoundData> data;
  std::vector<std::weak_ptr<SoundObject>> duplicates;  // made while loading
};

struct SoundObject : KitObject {
  std::shared_ptr<SoundSource> source;
  std::vector<SoundVoice> voices;  // the play buffers
  int frequency = 0;               // 0: the file's own rate
  int volume = 255;
  int64_t resumePosition = 0;      // where a play that is not from the start begins
  bool inActiveList = false;
};

std::shared_ptr<SoundObject> MakeSoundObject(int bufferCount);
// Publishes a load's result (null data: failed) to the source and its duplicates.
bool FinishSoundSource(SoundSource& source, std::shared_ptr<const SoundData> data);
