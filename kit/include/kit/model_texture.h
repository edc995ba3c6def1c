#pragma once
// Texture images named by binary models: read through the kit's file access and decoded once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include "kit/image.h"

struct ModelTextureResult {
  std::shared_ptr<const CpuImage> image;
  std::vector<uint8_t> colorFileBytes;  // empty when the colour file was not read
  std::vector<uint8_t> alphaFileBytes;  // empty when no alpha file was read
  bool translucentPixels = false;
  bool usedFallback = false;            // the built-in image stands in for the colour file
};

// Absolute path of an image file: names that are already absolute are kept, others are joined
// to the texture directory. The result is cut to destBytes (terminator included).
void ConvertToFullPath(const char16_t* name, char16_t* dest, size_t destBytes,
                       const char16_t* textureDirectory);

// Builds one image from a colour file and an optional alpha file (either path may be null).
// An unreadable file is logged and replaced by the built-in image; without an alpha file the
// colour name with "_a" before its extension is tried quietly. Returns 0, or -1 when a file
// was read but no image can be built from it. readFunction must be null, reuse is ignored.
int LoadModelTexture(const char16_t* colorPath, const char16_t* alphaPath,
                     const char16_t* textureDirectory, int32_t bumpMap, float bumpScale,
                     int32_t turn180, int32_t bmpAlphaIsOpaque, void* readFunction, int32_t reuse,
                     int32_t asyncFlag, ModelTextureResult* out);

// The built-in stand-in image.
std::shared_ptr<const CpuImage> GetFallbackTextureImage();
