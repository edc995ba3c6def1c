// Decodes arbitrary bytes as a picture (DDS, PNG, JPEG, BMP, TGA).
#include <cstdint>
#include <cstdlib>

#include "kit/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CpuImage img;
  if (DecodeImage(data, size, &img) == 0) {
    if (img.width <= 0 || img.height <= 0) abort();
    if (img.rgba.size() != size_t(img.width) * size_t(img.height) * 4) abort();
  }
  return 0;
}
