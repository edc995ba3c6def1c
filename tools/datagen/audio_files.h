#pragma once
// Sound files written by the generator: 16-bit PCM WAV and MP3 (LAME), 44,100 Hz.
#include <cstdint>
#include <vector>

namespace datagen {

constexpr int kSampleRate = 44100;

// Samples -1..1, interleaved when channels is 2.
std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels);
std::vector<uint8_t> EncodeMp3(const std::vector<float>& samples, int channels, int kbps);

}  // namespace datagen
