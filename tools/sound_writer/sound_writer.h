#pragma once
// WAV and MP3 files written from 16-bit samples (sample data, sound tests, kit-snapshot).
#include <cstddef>
#include <cstdint>
#include <vector>

// PCM WAV; samples interleaved, given as 16-bit values (8-bit files keep the top byte).
std::vector<uint8_t> WriteWavFile(int channels, int bits, int rate, const std::vector<int16_t>& samples);

struct Mp3Settings {
  int kbps = 128;
  int quality = -1;  // LAME's 0 (best) to 9; -1 leaves LAME's own choice
};
// MP3 through LAME with its info tag (encoder delay and padding), so a gapless decoder gives
// back exactly `frames` frames. `right` is not read for one channel. Empty when LAME fails.
std::vector<uint8_t> EncodeMp3File(int channels, int rate, const int16_t* left, const int16_t* right,
                                   size_t frames, const Mp3Settings& settings);
