#pragma once
// Sound output through SDL. InitializeKit starts it and ShutDownKit stops it.
// Without a usable device (or with SDL's dummy driver) the voices still advance with
// GetMilliseconds, so a one-shot stops playing after its duration.
int StartAudioDevice();  // 0 (also when there is no device), -1 never
void StopAudioDevice();
bool IsAudioDeviceOpen();  // false: voices run on the clock
