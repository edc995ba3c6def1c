#pragma once
// Pictures that models and course models name as their textures.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datagen {

// The picture a model names by file (beside the model file); empty for a name not painted here.
std::vector<uint8_t> PaintModelTexture(const std::string& file);

// The course pictures every course model names, relative to its own folder, below this folder.
constexpr const char* kCourseTextureFolder = "Data\\Course\\Texture\\";
void AddCourseTextures(std::map<std::string, std::vector<uint8_t>>* files);

}  // namespace datagen
