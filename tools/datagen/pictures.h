#pragma once
// Painters of every picture: the 23 textures at both resolutions and the two loading pictures.
#include <string>

#include "asset_table.h"
#include "canvas.h"

namespace datagen {

Canvas PaintTexture(const TextureFile& texture, bool large);
Canvas PaintLoadingPicture(const LoadingPicture& picture);

}  // namespace datagen
