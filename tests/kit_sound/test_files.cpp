/*
 * Builds the sound tests' WAV and MP3 files in memory through the writer: WAV from given or
 * constant 16-bit samples, MP3 from a 440 Hz left and 660 Hz right sine of amplitude 8000.
 */
#include "test_files.h"

#include <cmath>

#include "sound_writer.h"

std::vector<uint8_t> MakeWav(int channels, int bits, int rate, const std::vector<int16_t>& samples) {
  return WriteWavFile(channels, bits, rate, samples);
}

std::vector<uint8_t> MakeConstantWav(int rate, int frames, int16_t value) {
  return MakeWav(1, 16, rate, std::vector<int16_t>(static_cast<size_t>(frames), value));
}

std::vector<uint8_t> MakeMp3(int channels, int rate, int frames) {
  std::vector<int16_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    left[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
    right[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 660.0 * i / rate));
  }
  // Both channel arrays are handed over even when channels is 1.
  return EncodeMp3File(channels, rate, left.data(), right.data(), static_cast<size_t>(frames), Mp3Settings{96, 7});
}
