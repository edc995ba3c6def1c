#pragma once
// Shared by the picture decoders of kit/core.
#include <cstddef>
#include <cstdint>

#include "kit/image.h"

// Largest picture we decode: keeps a damaged or hostile header from asking for gigabytes.
constexpr int kMaxPictureSide = 16384;
constexpr uint64_t kMaxPicturePixels = uint64_t(4096) * 4096;

// PNG, JPEG, BMP or TGA through stb_image: 0, or -1 for anything damaged or unknown.
int DecodeStbPicture(const uint8_t* data, size_t size, CpuImage* out);
