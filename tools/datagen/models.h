#pragma once
// The game's models as geometry records, built from simple solids.
#include "asset_table.h"
#include "kit/model.h"

namespace datagen {

ModelGeometry BuildModel(const ModelFile& file);

}  // namespace datagen
