#pragma once
// Labels on the generated pictures (Noto Sans CJK, drawn with FreeType).
#include <string>

#include "canvas.h"

namespace datagen {

enum class Align { Left, Center, Right };

struct TextStyle {
  float size = 16;  // pixel height of the em
  Rgba fill = RGB(255, 255, 255);
  Rgba edge = RGB(0, 0, 0, 0);  // alpha 0: no edge
  float edgeWidth = 0;
  Align align = Align::Left;
  bool bold = true;
  float maxWidth = 0;  // > 0: shrink to fit
};

// False when no font could be opened (text is then skipped).
bool TextAvailable();
float MeasureText(const std::string& utf8, float size, bool bold = true);
// x is the left edge, the centre or the right edge by align; y is the top of the line box.
void DrawText(Canvas& c, float x, float y, const std::string& utf8, const TextStyle& style);
// Centres the text in the box both ways.
void DrawTextInBox(Canvas& c, float x, float y, float w, float h, const std::string& utf8, TextStyle style);

}  // namespace datagen
