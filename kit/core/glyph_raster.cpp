/*
 * Turns UTF-8 text into pixels with FreeType. OpenGlyphFont clamps a spec, opens a face, and sets
 * its pixel size and ascent. GetRasterGlyph renders each code point once into a per-font cache of
 * body and outline coverage maps. MeasureGlyphText and DrawGlyphText walk the text with DecodeUtf8
 * and step the pen by each cached glyph's advance. The process shares one FreeType library whose
 * mutex guards face creation and destruction, while each font's own mutex guards its cache and
 * face lookups.
 */
#include "glyph_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

// Candidate collection files, tried in order; the first one FreeType opens is used.
const char* const kRegularFiles[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
};
const char* const kBoldFiles[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Bold.ttc",
};

// One library for the process; faces are used under their font's own lock.
std::mutex gLibraryMutex;
// Created on first use by Library and never freed here.
FT_Library gLibrary = nullptr;

FT_Library Library() {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  // A failed FT_Init_FreeType leaves the handle null, so callers see failure and the next call
  // tries again.
  if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) gLibrary = nullptr;
  return gLibrary;
}

FT_Face OpenFace(bool bold) {
  FT_Library lib = Library();
  if (!lib) return nullptr;
  // Taken only after Library has released it; std::mutex is not recursive, so Library must not be
  // called while this lock is held.
  std::lock_guard<std::mutex> lock(gLibraryMutex);  // FT_New_Face touches the library
  // With bold set, pass 0 tries the bold files and pass 1 the regular ones; without it only pass 0
  // runs, over the regular files.
  for (int pass = 0; pass < 2; ++pass) {
    bool wantBold = bold ? pass == 0 : false;
    if (!bold && pass == 1) break;
    const auto& files = wantBold ? kBoldFiles : kRegularFiles;
    for (const char* file : files) {
      FT_Face face = nullptr;
      // Face 0 of the collection is the Japanese one.
      if (FT_New_Face(lib, file, 0, &face) == 0) return face;
    }
  }
  if (bold) {
    for (const char* file : kRegularFiles) {
      FT_Face face = nullptr;
      if (FT_New_Face(lib, file, 0, &face) == 0) return face;
    }
  }
  // Null when no file opens, which OpenGlyphFont turns into a null font.
  return nullptr;
}

}  // namespace

// Holds a clamped spec, its face and the glyphs rendered so far; ascent is the em box's height
// above the baseline in pixels, used to place each bitmap relative to the line's top. The mutex
// guards the cache and face lookups, and the map owns each glyph through unique_ptr so references
// already handed out stay valid when the map rehashes.
class GlyphFont {
 public:
  GlyphFontSpec spec;
  FT_Face face = nullptr;
  int ascent = 0;
  std::mutex mutex;
  std::unordered_map<char32_t, std::unique_ptr<RasterGlyph>> cache;

  // Closing a face touches the library, so this takes the library lock rather than the font's.
  ~GlyphFont() {
    if (face) {
      std::lock_guard<std::mutex> lock(gLibraryMutex);
      FT_Done_Face(face);
    }
  }
  void Render(char32_t cp, RasterGlyph* g);
};

namespace {

// Outline coverage: the body grown by the edge radius (soft rim when anti-aliased).
void GrowEdge(const std::vector<uint8_t>& body, int w, int h, int r, bool aa, std::vector<uint8_t>* out) {
  // The outline is a dilation: each pixel takes the strongest weighted body coverage found within
  // radius r of it.
  out->assign(body.size(), 0);
  struct Tap { int dx, dy; int weight; };  // weight 0..256
  std::vector<Tap> taps;
  // With anti-aliasing a tap at distance d weighs clamp(r+0.5-d,0,1)*256: for r=2, taps at d≤1.5
  // get 256, d=2 gets 128, d≈2.24 gets 68 and the corners (d≈2.83) none; without it a tap is full
  // when d ≤ r+0.25.
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      double d = std::sqrt(double(dx * dx + dy * dy));
      int weight;
      if (aa) {
        double f = std::clamp(r + 0.5 - d, 0.0, 1.0);
        weight = int(f * 256 + 0.5);
      } else {
        weight = d <= r + 0.25 ? 256 : 0;
      }
      if (weight > 0) taps.push_back({dx, dy, weight});
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int best = 0;
      for (const Tap& t : taps) {
        int sx = x + t.dx, sy = y + t.dy;
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
        // A weight of 256 keeps the body value unchanged (v*256>>8 == v); lower weights give the
        // soft rim.
        int v = body[size_t(sy) * w + sx] * t.weight >> 8;
        if (v > best) best = v;
      }
      (*out)[size_t(y) * w + x] = uint8_t(best);
    }
  }
}

}  // namespace

// Fills g from the face. If loading or rendering fails, the glyph keeps zero size and only gets a
// half-em advance plus edge, so the text still moves on.
void GlyphFont::Render(char32_t cp, RasterGlyph* g) {
  const int edge = spec.edgeSize;
  FT_Int32 flags = spec.antiAliased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
  FT_UInt index = FT_Get_Char_Index(face, cp);
  // When the code point's glyph fails to load, glyph 0 (the face's missing-glyph box) is tried
  // before giving up.
  if (FT_Load_Glyph(face, index, flags | FT_LOAD_RENDER) != 0 &&
      FT_Load_Glyph(face, 0, flags | FT_LOAD_RENDER) != 0) {
    g->advance = spec.size / 2 + edge;
    return;
  }
  FT_GlyphSlot slot = face->glyph;
  // Bitmap-format slots already hold pixels; any other format gets an explicit render in the
  // spec's mode.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, spec.antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
    g->advance = spec.size / 2 + edge;
    return;
  }
  const FT_Bitmap& bm = slot->bitmap;
  int bw = int(bm.width), bh = int(bm.rows);
  // FreeType advances are 26.6 fixed point; adding 32 and shifting by 6 rounds to whole pixels,
  // e.g. 1000 (15.625 px) gives 16.
  g->advance = int((slot->advance.x + 32) >> 6) + edge;
  g->width = bw + 2 * edge;
  g->height = bh + 2 * edge;
  // The em box fills the line; the edge rim (inside the bitmap) hangs over its top and bottom.
  g->top = ascent - slot->bitmap_top - edge;
  // Blank characters such as a space keep their advance but draw nothing.
  if (bw <= 0 || bh <= 0) {
    g->width = g->height = 0;
    return;
  }
  // Ink never starts left of the pen nor ends beyond the character's cell (the line's
  // closing edge included), so a line's measured width holds all of its ink.
  g->left = std::max(slot->bitmap_left, 0);
  // Widens the advance when the ink plus its right rim would end past it; subtracting edge allows
  // for the closing edge that the line's width adds.
  g->advance = std::max(g->advance, g->left + g->width - edge);
  // The body map has an edge-wide margin on every side for the outline to grow into.
  g->body.assign(size_t(g->width) * g->height, 0);
  for (int y = 0; y < bh; ++y) {
    const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
    for (int x = 0; x < bw; ++x) {
      uint8_t v;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Mono bitmaps pack eight pixels per byte, most significant bit first.
        v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        v = row[x];
        // A grey bitmap with anti-aliasing off is thresholded at 128 into pure on/off.
        if (!spec.antiAliased) v = v >= 128 ? 255 : 0;
      } else {
        v = 0;
      }
      g->body[size_t(y + edge) * g->width + (x + edge)] = v;
    }
  }
  if (edge > 0) GrowEdge(g->body, g->width, g->height, edge, spec.antiAliased, &g->edge);
}

// Returns null when no face opens. GetGlyphFontSpec later reports the clamped values, not the
// requested ones.
std::shared_ptr<GlyphFont> OpenGlyphFont(const GlyphFontSpec& spec) {
  auto font = std::make_shared<GlyphFont>();
  font->spec = spec;
  font->spec.size = std::clamp(spec.size, 1, 512);
  font->spec.edgeSize = std::clamp(spec.edgeSize, 0, 32);
  font->spec.thickness = std::clamp(spec.thickness, 0, 9);
  font->face = OpenFace(font->spec.thickness >= 7);
  if (!font->face) return nullptr;
  // Width 0 tells FreeType to use the same value as the height.
  FT_Set_Pixel_Sizes(font->face, 0, FT_UInt(font->spec.size));
  // The ideographic em box rises 0.88 em above the baseline.
  font->ascent = int(std::lround(font->spec.size * 0.88));
  return font;
}

const GlyphFontSpec& GetGlyphFontSpec(const GlyphFont& font) { return font.spec; }

int GetGlyphLineHeight(const GlyphFont& font) { return font.spec.size; }

// The first request renders the glyph under the font's lock; later calls return the same cached
// object, so the reference lasts as long as the font.
const RasterGlyph& GetRasterGlyph(GlyphFont& font, char32_t codePoint) {
  std::lock_guard<std::mutex> lock(font.mutex);
  auto it = font.cache.find(codePoint);
  if (it != font.cache.end()) return *it->second;
  auto g = std::make_unique<RasterGlyph>();
  font.Render(codePoint, g.get());
  const RasterGlyph& ref = *g;
  font.cache.emplace(codePoint, std::move(g));
  return ref;
}

bool FontHasGlyph(GlyphFont& font, char32_t codePoint) {
  std::lock_guard<std::mutex> lock(font.mutex);
  // Index 0 is FreeType's missing-glyph index.
  return FT_Get_Char_Index(font.face, codePoint) != 0;
}

// Requires *pos < text.size(). Decodes one sequence and advances *pos past it. An invalid lead
// byte, truncated sequence, bad continuation, overlong form, value above 0x10FFFF or surrogate
// advances one byte and returns U+FFFD. E.g. E3 81 82 gives 0x3042 and moves *pos by 3.
char32_t DecodeUtf8(std::string_view s, size_t* pos) {
  size_t i = *pos;
  unsigned char c = static_cast<unsigned char>(s[i]);
  int len;
  char32_t cp;
  if (c < 0x80) {
    *pos = i + 1;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    *pos = i + 1;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Smallest value each length may encode; C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *pos = i + 1;
    return 0xFFFD;
  }
  *pos = i + len;
  return cp;
}

int CountUtf8CodePoints(std::string_view text) {
  int n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) DecodeUtf8(text, &pos);
  return n;
}

// Sums the advances of up to maxChars code points and adds one edge for the line's closing rim;
// empty text measures 0. With edge 2 and two glyphs of advance 14 the width is 30.
int MeasureGlyphText(GlyphFont& font, std::string_view utf8, int maxChars) {
  int width = 0, n = 0;
  for (size_t pos = 0; pos < utf8.size() && (maxChars < 0 || n < maxChars); ++n) {
    char32_t cp = DecodeUtf8(utf8, &pos);
    width += GetRasterGlyph(font, cp).advance;
  }
  return n > 0 ? width + font.spec.edgeSize : 0;
}

namespace {
// Source-over blend at the given coverage with rounding; coverage 255 writes the colour exactly
// and makes alpha 255.
void BlendPixel(uint8_t* p, PackedColor color, int coverage) {
  if (coverage <= 0) return;
  int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  int a = coverage;
  p[0] = uint8_t((r * a + p[0] * (255 - a) + 127) / 255);
  p[1] = uint8_t((g * a + p[1] * (255 - a) + 127) / 255);
  p[2] = uint8_t((b * a + p[2] * (255 - a) + 127) / 255);
  p[3] = uint8_t(a + (p[3] * (255 - a) + 127) / 255);
}
}  // namespace

// Pass 0 draws the outline maps in edgeColor, and runs only when the font has an edge; pass 1
// draws the bodies in color at the same pen positions. A null image only computes the width, which
// matches MeasureGlyphText for the whole text.
int DrawGlyphText(CpuImage* image, GlyphFont& font, int x, int y, std::string_view utf8,
                  PackedColor color, PackedColor edgeColor) {
  int width = 0;
  // Edges first, so one character's outline never covers its neighbour's body.
  for (int pass = font.spec.edgeSize > 0 ? 0 : 1; pass < 2; ++pass) {
    int pen = x, n = 0;
    for (size_t pos = 0; pos < utf8.size(); ++n) {
      char32_t cp = DecodeUtf8(utf8, &pos);
      const RasterGlyph& g = GetRasterGlyph(font, cp);
      const std::vector<uint8_t>& cover = pass == 0 ? g.edge : g.body;
      // Glyphs with no ink or no map for this pass still advance the pen.
      if (image && g.width > 0 && !cover.empty()) {
        for (int gy = 0; gy < g.height; ++gy) {
          int py = y + g.top + gy;
          if (py < 0 || py >= image->height) continue;
          for (int gx = 0; gx < g.width; ++gx) {
            int px = pen + g.left + gx;
            if (px < 0 || px >= image->width) continue;
            uint8_t* p = &image->rgba[(size_t(py) * image->width + px) * 4];
            BlendPixel(p, pass == 0 ? edgeColor : color, cover[size_t(gy) * g.width + gx]);
          }
        }
      }
      pen += g.advance;
    }
    // Both passes produce the same width; the last one is returned.
    width = n > 0 ? pen - x + font.spec.edgeSize : 0;
  }
  return width;
}

namespace {
// Keeps one font per (size, edge) pair for the process under a static lock; a failed open stays
// null in the map and is tried again on the next call.
std::shared_ptr<GlyphFont> ToolFont(int size, int edgeSize) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::shared_ptr<GlyphFont>> fonts;
  std::lock_guard<std::mutex> lock(mutex);
  auto& f = fonts[{size, edgeSize}];
  if (!f) {
    GlyphFontSpec spec;
    spec.size = size;
    // Thickness 9 selects the bold face.
    spec.thickness = 9;
    spec.antiAliased = true;
    spec.edgeSize = edgeSize;
    f = OpenGlyphFont(spec);
  }
  return f;
}
}  // namespace

int DrawTextToImage(CpuImage* image, int x, int y, std::string_view utf8, int size, PackedColor color, int edgeSize,
                    PackedColor edgeColor) {
  auto f = ToolFont(size, edgeSize);
  // -1 when no font file could be opened.
  return f ? DrawGlyphText(image, *f, x, y, utf8, color, edgeColor) : -1;
}

int MeasureTextForImage(std::string_view utf8, int size, int edgeSize) {
  auto f = ToolFont(size, edgeSize);
  return f ? MeasureGlyphText(*f, utf8) : -1;
}
