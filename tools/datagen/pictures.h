#pragma once
// Painters of every picture: the 23 textures at both resolutions and the two loading pictures.
#include <string>
#include <vector>

#include "asset_table.h"
#include "canvas.h"

namespace datagen {

Canvas PaintTexture(const TextureFile& texture, bool large);

// In 640x360 coordinates (doubled at 1280x720).
struct Panel {
  float x, y, w, h;
};
// What a screen's picture paints where the screen's texts may fall: the band behind the heading
// (across the screen, a line along each long edge), rounded panels with a border, and drawings
// no text should cover.
struct ScreenLayout {
  Panel band = {0, 0, 0, 0};  // h 0: none
  std::vector<Panel> panels;
  std::vector<Panel> marks;  // the corner label, the checkered strip, the logo, karts...
};
constexpr float kPanelRadius = 8;
constexpr float kPanelBorder = 1.5f;  // centred on a panel's outline
// Empty for a picture that is not a whole screen.
ScreenLayout GetScreenLayout(const std::string& pictureName);

// A box on the screen in pixels.
struct Box {
  float x0, y0, x1, y1;
};
// Where a box on a screen at scale k (2 at 1280x720) comes within `room` (at 640x360) of an edge
// of the band or a panel, being neither well inside nor well clear of it, or of a drawing: one
// line each, "" when nowhere.
std::string FindCrowding(const ScreenLayout& layout, float k, const Box& box, float room);
Canvas PaintLoadingPicture(const LoadingPicture& picture);

}  // namespace datagen
