// Decodes arbitrary bytes as a sound file the way a load does (WAV or MP3, told apart by
// content); whatever decodes must be a consistent block of samples.
#include <cstdint>
#include <cstdlib>

#include "sound_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SoundData sound;
  if (!DecodeSoundFile(data, size, &sound)) return 0;
  if (sound.rate <= 0 || (sound.channels != 1 && sound.channels != 2) || sound.frames < 1) std::abort();
  if (sound.samples.size() != static_cast<size_t>(sound.frames) * static_cast<size_t>(sound.channels)) std::abort();
  return 0;
}
