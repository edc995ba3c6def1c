/*
 * Opens an SDL stereo float output whose callback mixes the kit's voices and clamps each sample to
 * -1..1. When SDL audio cannot start, the driver is SDL's dummy one or no device opens, the sound
 * clock is set to GetMilliseconds so voices advance on the kit's time; an open device clears that
 * clock instead. Stopping closes the device, clears the clock, stops every voice and quits the
 * audio subsystem only if starting began it.
 */
#include "audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "kit/system.h"
#include "kit_internal.h"
#include "sound_internal.h"

namespace {

SDL_AudioDeviceID gDevice = 0;
bool gStartedSubsystem = false;

void FillAudio(void*, Uint8* stream, int length) {
  auto* out = reinterpret_cast<float*>(stream);
  // One frame is a left and a right float, 8 bytes: 8192 bytes give 1024 frames and 2048 samples
  // to clamp.
  int64_t frames = length / static_cast<int>(2 * sizeof(float));
  RenderSoundOutput(out, frames);
  for (int64_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int UseClock() {
  SetSoundClock(GetMilliseconds);
  return 0;
}

}  // namespace

int StartAudioDevice() {
  if (gDevice != 0) return 0;
  // ExitProgram skips ShutDownKit: the device thread must not mix while statics go away.
  RegisterKitExitCallback(StopAudioDevice);
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return UseClock();
    gStartedSubsystem = true;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  // The dummy driver plays nothing and keeps its own time; the kit's clock is what tests steer.
  if (!driver || std::strcmp(driver, "dummy") == 0) return UseClock();
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = kSoundOutputRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = FillAudio;
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (gDevice == 0) return UseClock();
  SetSoundClock(nullptr);
  SDL_PauseAudioDevice(gDevice, 0);
  return 0;
}

void StopAudioDevice() {
  if (gDevice != 0) {
    SDL_CloseAudioDevice(gDevice);
    gDevice = 0;
  }
  SetSoundClock(nullptr);
  StopAllSoundVoices();
  if (gStartedSubsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gStartedSubsystem = false;
  }
}

bool IsAudioDeviceOpen() { return gDevice != 0; }
