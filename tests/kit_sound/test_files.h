#pragma once
// Small WAV and MP3 files made in memory for the sound tests.
#include <cstdint>
#include <vector>

// PCM WAV; samples interleaved, given as 16-bit values (8-bit files keep the top byte).
std::vector<uint8_t> MakeWav(int channels, int bits, int rate, const std::vector<int16_t>& samples);
// MP3 through LAME with its info tag, so a gapless decoder gives back exactly `frames` frames.
std::vector<uint8_t> MakeMp3(int channels, int rate, int frames);
// A 16-bit mono WAV of `frames` frames all equal to `value`.
std::vector<uint8_t> MakeConstantWav(int rate, int frames, int16_t value);
