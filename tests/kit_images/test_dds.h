#pragma once
// Uncompressed 32-bit DDS files for tests that need a picture on disk. The decoder's own tests
// write their headers by hand instead, so they cannot share a mistake with this writer.
#include <cstdint>
#include <vector>

// A8R8G8B8, pixels given as 0xAARRGGBB, rows from the top.
inline std::vector<uint8_t> MakeArgbDds(int w, int h, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> f(128, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  f[0] = 'D'; f[1] = 'D'; f[2] = 'S'; f[3] = ' ';
  put(4, 124);
  put(8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
  put(12, uint32_t(h));
  put(16, uint32_t(w));
  put(20, uint32_t(w * 4));
  put(76, 32);
  put(80, 0x41);  // RGB with alpha
  put(88, 32);
  put(92, 0x00FF0000);
  put(96, 0x0000FF00);
  put(100, 0x000000FF);
  put(104, 0xFF000000);
  put(108, 0x1000);
  for (uint32_t px : argb)
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(px >> (8 * i)));  // B G R A
  return f;
}
