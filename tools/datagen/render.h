#pragma once
// A small software renderer for the model previews (contact sheet).
#include "canvas.h"
#include "kit/model.h"

namespace datagen {

// Draws the given frame (-1: every frame) fitted into the box, seen from the model's front:
// frontIsPlusZ for karts, else the front faces -z.
void RenderModel(Canvas& c, const ModelGeometry& g, int frame, bool frontIsPlusZ, int x, int y, int w, int h);

}  // namespace datagen
