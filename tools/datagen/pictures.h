#pragma once
// Painters of every picture: the 23 textures at both resolutions and the two loading pictures.
#include <string>
#include <vector>

#include "asset_table.h"
#include "canvas.h"

namespace datagen {

Canvas PaintTexture(const TextureFile& texture, bool large);

// The panels painted on a screen's frame picture, in 640x360 coordinates (doubled at 1280x720).
struct Panel {
  float x, y, w, h;
};
std::vector<Panel> FramePanels(const std::string& frameName);
Canvas PaintLoadingPicture(const LoadingPicture& picture);

}  // namespace datagen
