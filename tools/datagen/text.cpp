// Labels drawn with the kit's own glyph rasteriser (the font the game draws its texts with),
// blended here so that fill and edge colours may be translucent.
#include "text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "kit/core/glyph_raster.h"

namespace datagen {
namespace {

// Fonts are cached per size, edge and bold for the life of the process. A key whose open failed
// keeps a null entry and is opened again on the next call, so every caller must handle nullptr.
GlyphFont* Font(int size, int edge, bool bold) {
  static std::map<std::tuple<int, int, bool>, std::shared_ptr<GlyphFont>> fonts;
  auto& f = fonts[{size, edge, bold}];
  if (!f) {
    GlyphFontSpec spec;
    spec.size = size;
    spec.thickness = bold ? 9 : 5;
    spec.antiAliased = true;
    spec.edgeSize = edge;
    f = OpenGlyphFont(spec);
  }
  return f.get();
}

// Rounds to the nearest whole pixel and never goes below 1, so 0.4 gives 1 and 15.6 gives 16.
int PixelSize(float size) { return std::max(1, int(std::lround(size))); }
int EdgeSize(const TextStyle& s) { return s.edge.a && s.edgeWidth > 0 ? std::max(1, int(std::lround(s.edgeWidth))) : 0; }

// The map holds w*h coverage bytes row by row. Zero bytes are skipped, and the others blend with
// coverage/255 as the weight, so 128 blends at about one half.
void BlendMap(Canvas& c, int x, int y, int w, int h, const std::vector<uint8_t>& map, Rgba color) {
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      uint8_t a = map[size_t(py) * w + px];
      if (a) c.Blend(x + px, y + py, color, a / 255.0f);
    }
}

}  // namespace

// Probes with the 16-pixel bold font without an edge, which also fills that cache slot.
bool TextAvailable() { return Font(16, 0, true) != nullptr; }

// Measures without an edge, so it can come out narrower than DrawText with an edged style. It
// returns 0 when no font opens.
float MeasureText(const std::string& utf8, float size, bool bold) {
  GlyphFont* f = Font(PixelSize(size), 0, bold);
  return f ? float(MeasureGlyphText(*f, utf8)) : 0.0f;
}

// Width as drawn, edge included (the kit's glyphs step by advance + edge).
static float MeasureStyled(const std::string& utf8, float size, const TextStyle& style) {
  GlyphFont* f = Font(PixelSize(size), EdgeSize(style), style.bold);
  return f ? float(MeasureGlyphText(*f, utf8)) : 0.0f;
}

// Runs at most eight rounds, scaling the size by maxWidth/width, rounding down and never going
// below 6. For example, size 20 measuring 250 against maxWidth 200 becomes 16, and it loops again
// if 16 still measures over 200. With maxWidth 0 the size is returned unchanged.
static float FitSize(const std::string& utf8, const TextStyle& style) {
  float size = style.size;
  for (int i = 0; i < 8 && style.maxWidth > 0; ++i) {
    float w = MeasureStyled(utf8, size, style);
    if (w <= style.maxWidth || w <= 0 || size <= 6) break;
    size = std::max(6.0f, std::floor(size * style.maxWidth / w));
  }
  return size;
}

void DrawText(Canvas& c, float x, float y, const std::string& utf8, const TextStyle& style) {
  const float size = FitSize(utf8, style);
  const int edge = EdgeSize(style);
  GlyphFont* f = Font(PixelSize(size), edge, style.bold);
  if (!f) return;
  // Measured with the fitted size and the edge font, so alignment matches the drawn extent.
  const float width = float(MeasureGlyphText(*f, utf8));
  float left = x;
  if (style.align == Align::Center) left = x - width / 2;
  if (style.align == Align::Right) left = x - width;
  const int ox = int(std::lround(left)), oy = int(std::lround(y));
  // Every edge first, then every body, so no edge covers a neighbour's body.
  for (int pass = edge ? 0 : 1; pass < 2; ++pass) {
    // The pen restarts on each pass so a glyph's edge and body land in the same place. With no
    // edge the loop starts at pass 1 and draws only bodies.
    int pen = ox;
    for (size_t pos = 0; pos < utf8.size();) {
      // DecodeUtf8 moves pos past one code point. Both maps share the glyph's width, height and
      // offsets.
      const RasterGlyph& g = GetRasterGlyph(*f, DecodeUtf8(utf8, &pos));
      if (pass == 0 && !g.edge.empty()) BlendMap(c, pen + g.left, oy + g.top, g.width, g.height, g.edge, style.edge);
      if (pass == 1 && !g.body.empty()) BlendMap(c, pen + g.left, oy + g.top, g.width, g.height, g.body, style.fill);
      pen += g.advance;
    }
  }
}

// The size is fitted to the box width unless the caller set its own maxWidth. That size is then
// fixed and maxWidth cleared so DrawText does not shrink it again. For vertical centring, a box at
// y=100 with h=40 and size 16 gives a top of 112.
void DrawTextInBox(Canvas& c, float x, float y, float w, float h, const std::string& utf8, TextStyle style) {
  if (style.maxWidth <= 0) style.maxWidth = w;
  const float size = FitSize(utf8, style);
  style.size = size;
  style.maxWidth = 0;
  style.align = Align::Center;
  DrawText(c, x + w / 2, y + h / 2 - size * 0.5f, utf8, style);
}

}  // namespace datagen
