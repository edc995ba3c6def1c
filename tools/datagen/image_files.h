#pragma once
// Picture files written by the generator: DDS for the game, PNG for previews.
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace datagen {

enum class DdsFormat { A8R8G8B8, DXT1, DXT5 };

std::vector<uint8_t> EncodeDds(const Canvas& c, DdsFormat format);
std::vector<uint8_t> EncodePng(const Canvas& c);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace datagen
