#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace datagen {
namespace {

const char* kFontFiles[2] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"};

struct Fonts {
  FT_Library lib = nullptr;
  FT_Face face[2] = {nullptr, nullptr};
  Fonts() {
    if (FT_Init_FreeType(&lib)) return;
    for (int i = 0; i < 2; ++i)
      if (FT_New_Face(lib, kFontFiles[i], 0, &face[i])) face[i] = nullptr;  // face 0 of the collection is JP
    if (!face[1]) face[1] = face[0];
    if (!face[0]) face[0] = face[1];
  }
  ~Fonts() {
    if (face[1] && face[1] != face[0]) FT_Done_Face(face[1]);
    if (face[0]) FT_Done_Face(face[0]);
    if (lib) FT_Done_FreeType(lib);
  }
};

Fonts& GetFonts() {
  static Fonts fonts;
  return fonts;
}

std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    char32_t cp;
    int n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c >> 5) == 6) cp = c & 0x1f, n = 2;
    else if ((c >> 4) == 14) cp = c & 0x0f, n = 3;
    else cp = c & 0x07, n = 4;
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Coverage mask of one line of text, origin at the top of the line box.
struct Mask {
  int w = 0, h = 0;
  float ascent = 0;
  std::vector<float> a;
};

Mask Render(const std::string& utf8, float size, bool bold, int pad) {
  Mask m;
  FT_Face face = GetFonts().face[bold ? 1 : 0];
  if (!face) return m;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1.0f, std::round(size))));
  float ascent = face->size->metrics.ascender / 64.0f;
  float descent = -face->size->metrics.descender / 64.0f;
  std::u32string text = Decode(utf8);
  // First pass: advance width.
  float pen = 0;
  for (char32_t cp : text) {
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT)) continue;
    pen += face->glyph->advance.x / 64.0f;
  }
  m.w = int(std::ceil(pen)) + pad * 2;
  m.h = int(std::ceil(ascent + descent)) + pad * 2;
  m.ascent = ascent;
  m.a.assign(size_t(m.w) * m.h, 0.0f);
  pen = float(pad);
  for (char32_t cp : text) {
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = face->glyph;
    int ox = int(std::lround(pen)) + g->bitmap_left;
    int oy = pad + int(std::lround(ascent)) - g->bitmap_top;
    for (unsigned y = 0; y < g->bitmap.rows; ++y)
      for (unsigned x = 0; x < g->bitmap.width; ++x) {
        int tx = ox + int(x), ty = oy + int(y);
        if (tx < 0 || ty < 0 || tx >= m.w || ty >= m.h) continue;
        float v = g->bitmap.buffer[y * g->bitmap.pitch + x] / 255.0f;
        float& d = m.a[size_t(ty) * m.w + tx];
        d = std::max(d, v);
      }
    pen += g->advance.x / 64.0f;
  }
  return m;
}

}  // namespace

bool TextAvailable() { return GetFonts().face[0] != nullptr; }

float MeasureText(const std::string& utf8, float size, bool bold) {
  FT_Face face = GetFonts().face[bold ? 1 : 0];
  if (!face) return 0;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1.0f, std::round(size))));
  float pen = 0;
  for (char32_t cp : Decode(utf8)) {
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT)) continue;
    pen += face->glyph->advance.x / 64.0f;
  }
  return pen;
}

void DrawText(Canvas& c, float x, float y, const std::string& utf8, const TextStyle& style) {
  float size = style.size;
  if (style.maxWidth > 0) {
    float w = MeasureText(utf8, size, style.bold);
    if (w > style.maxWidth && w > 0) size = std::max(6.0f, size * style.maxWidth / w);
  }
  int pad = int(std::ceil(style.edgeWidth)) + 1;
  Mask m = Render(utf8, size, style.bold, pad);
  if (m.w == 0) return;
  float textW = float(m.w - pad * 2);
  float left = x;
  if (style.align == Align::Center) left = x - textW / 2;
  if (style.align == Align::Right) left = x - textW;
  int ox = int(std::lround(left)) - pad, oy = int(std::lround(y)) - pad;
  if (style.edge.a && style.edgeWidth > 0) {
    // Spread every inked pixel over a disc of the edge width (max, not sum).
    float r = style.edgeWidth;
    int ir = int(std::ceil(r));
    struct Tap {
      int dx, dy;
      float fall;
    };
    std::vector<Tap> taps;
    for (int dy = -ir; dy <= ir; ++dy)
      for (int dx = -ir; dx <= ir; ++dx) {
        float fall = std::clamp(r + 0.5f - std::sqrt(float(dx * dx + dy * dy)), 0.0f, 1.0f);
        if (fall > 0) taps.push_back({dx, dy, fall});
      }
    std::vector<float> edge(m.a.size(), 0.0f);
    for (int py = 0; py < m.h; ++py)
      for (int px = 0; px < m.w; ++px) {
        float a = m.a[size_t(py) * m.w + px];
        if (a <= 0) continue;
        for (const Tap& t : taps) {
          int sx = px + t.dx, sy = py + t.dy;
          if (sx < 0 || sy < 0 || sx >= m.w || sy >= m.h) continue;
          float& e = edge[size_t(sy) * m.w + sx];
          e = std::max(e, a * t.fall);
        }
      }
    for (int py = 0; py < m.h; ++py)
      for (int px = 0; px < m.w; ++px) {
        float e = edge[size_t(py) * m.w + px];
        if (e > 0) c.Blend(ox + px, oy + py, style.edge, e);
      }
  }
  for (int py = 0; py < m.h; ++py)
    for (int px = 0; px < m.w; ++px) {
      float v = m.a[size_t(py) * m.w + px];
      if (v > 0) c.Blend(ox + px, oy + py, style.fill, v);
    }
}

void DrawTextInBox(Canvas& c, float x, float y, float w, float h, const std::string& utf8, TextStyle style) {
  if (style.maxWidth <= 0) style.maxWidth = w - 2 * style.edgeWidth;
  float size = style.size;
  float tw = MeasureText(utf8, size, style.bold);
  if (tw > style.maxWidth && tw > 0) size = std::max(6.0f, size * style.maxWidth / tw);
  style.size = size;
  style.maxWidth = 0;
  style.align = Align::Center;
  // Line box is about 1.45 em for Noto CJK; centre the glyph body.
  DrawText(c, x + w / 2, y + h / 2 - size * 0.72f, utf8, style);
}

}  // namespace datagen
