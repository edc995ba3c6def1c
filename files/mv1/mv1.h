#pragma once
// The MV1 model reader: file image -> model base (kit handle) -> common model geometry.
#include <cstddef>
#include <cstdint>
#include "kit/model.h"
#include "kit/model_base.h"

// The four signature bytes of an MV1 file.
inline constexpr uint8_t kMv1Signature[4] = {'M', 'V', '1', '1'};

// Reads the file image of the settings into a new model base. Returns its handle, or -1
// (wrong signature, damaged data, a texture that cannot be built, no memory).
KitHandle LoadMv1ModelBase(const ModelLoadSettings& settings, int32_t asyncFlag);

// Turns a finished model base into the geometry the kit draws: frames with their matrices,
// one mesh per model-base mesh in its frame's space, materials and texture images.
int ConvertModelBaseToGeometry(const ModelBase& base, ModelGeometry* out);

// The model-file reader the kit tries first: 0 read, 1 not an MV1 file, -1 damaged.
int ReadMv1ModelFile(const uint8_t* data, size_t size, const char16_t* path, ModelGeometry* out);
