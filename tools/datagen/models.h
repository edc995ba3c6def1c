#pragma once
// The game's models as geometry records, built from simple solids.
#include "asset_table.h"
#include <string>
#include <vector>

#include "kit/model.h"

namespace datagen {

// textureFiles (if given) gets the picture file named by each of the geometry's textures.
ModelGeometry BuildModel(const ModelFile& file, std::vector<std::string>* textureFiles = nullptr);

}  // namespace datagen
