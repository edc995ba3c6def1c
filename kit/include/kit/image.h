#pragma once
// Images: decoded on the CPU (kit/core), uploaded and drawn by the platform.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "kit/types.h"

// Decoded picture, 8-bit RGBA rows top to bottom.
struct CpuImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
  bool hasAlpha = false;      // the source carried an alpha channel
};

// DDS (uncompressed 16/24/32-bit, DXT1/3/5), PNG, JPEG, BMP, TGA. 0 ok, -1 damaged or unknown.
int DecodeImage(const uint8_t* data, size_t size, CpuImage* out);

// Path in UTF-8 with '\' separators, read through the kit's file access.
// Returns at once while background loading is on.
KitHandle LoadImageFile(const char* path, int flags);
int GetImageSize(KitHandle image, int* width, int* height);
