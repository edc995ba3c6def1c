// Fonts: glyphs rasterised on the CPU, kept in GL atlas pages, drawn through the 2D batch.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "draw_checks.h"
#include "gl_state.h"
#include "glyph_raster.h"
#include "headless_draw.h"
#include "kit/text.h"

namespace {

// Pages are square, two bytes a texel (RG8), so a new page's zero buffer is 1024 × 1024 × 2 bytes.
constexpr int kPageSize = 1024;

// A page of -1 marks a glyph with no atlas space (empty, or too big for a page); it is still
// cached, so placement is not tried again, and it is never drawn.
struct AtlasEntry {
  int page = -1;
  int x = 0, y = 0;
};

struct FontObject : KitObject {
  std::shared_ptr<GlyphFont> glyphs;
  // Atlas pages (red: body coverage, green: edge coverage), valid for one GL context.
  std::vector<GLuint> pages;
  uint64_t generation = 0;
  // Shelf packing cursor on the last page: x along the current shelf, y the shelf's top, and the
  // height of its tallest glyph plus the gap.
  int shelfX = 0, shelfY = 0, shelfHeight = 0;
  // Entries are valid only for the current pages and are cleared with them.
  std::unordered_map<char32_t, AtlasEntry> entries;

  ~FontObject() override {
    // Deletes are tagged with the generation, so names from a dead context are not deleted in a
    // new one.
    for (GLuint t : pages) DeleteGlNameLater(GlNameKind::Texture, t, generation);
  }

  // Called before each text is drawn: after a context change the old pages are forgotten and
  // glyphs are placed again as they are used.
  void DropAtlasIfStale() {
    if (generation == GetGlContextGeneration()) return;
    pages.clear();  // names of a dead context
    entries.clear();
    shelfX = shelfY = shelfHeight = 0;
    generation = GetGlContextGeneration();
  }

  bool NewPage() {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Zero-filled, so the gaps between glyphs sample as no coverage.
    std::vector<uint8_t> zero(size_t(kPageSize) * kPageSize * 2, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, kPageSize, kPageSize, 0, GL_RG, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    pages.push_back(t);
    // A new page starts an empty shelf; space left on the old page is not used again.
    shelfX = shelfY = shelfHeight = 0;
    return true;
  }

  // Places a glyph in the atlas (one pixel of gap around it).
  const AtlasEntry* Place(char32_t cp, const RasterGlyph& g) {
    auto it = entries.find(cp);
    if (it != entries.end()) return &it->second;
    AtlasEntry e;
    // The glyph must fit with a one-pixel gap on each side, so at most 1022 pixels each way.
    if (g.width > 0 && g.height > 0 && g.width + 2 <= kPageSize && g.height + 2 <= kPageSize) {
      if (pages.empty()) NewPage();
      // A glyph that overruns the shelf starts a new one below: with shelfX 1000 and width 30,
      // 1031 is over 1024.
      if (shelfX + g.width + 1 > kPageSize) {
        shelfX = 0;
        shelfY += shelfHeight + 1;
        shelfHeight = 0;
      }
      // No room below either: NewPage resets the shelf to the top left of a fresh page.
      if (shelfY + g.height + 1 > kPageSize) NewPage();
      e.page = int(pages.size()) - 1;
      // The +1 leaves the one-pixel gap on the left and top; advancing by width + 1 keeps a gap
      // between neighbours.
      e.x = shelfX + 1;
      e.y = shelfY + 1;
      shelfX += g.width + 1;
      shelfHeight = std::max(shelfHeight, g.height + 1);
      // Body coverage goes into red and edge coverage into green; a glyph with no edge data gets
      // zero green.
      std::vector<uint8_t> rg(size_t(g.width) * g.height * 2);
      for (size_t i = 0; i < size_t(g.width) * g.height; ++i) {
        rg[i * 2] = g.body[i];
        rg[i * 2 + 1] = g.edge.empty() ? 0 : g.edge[i];
      }
      glBindTexture(GL_TEXTURE_2D, pages[e.page]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, e.x, e.y, g.width, g.height, GL_RG, GL_UNSIGNED_BYTE, rg.data());
    }
    return &entries.emplace(cp, e).first->second;
  }
};

std::shared_ptr<FontObject> FindFont(KitHandle h) { return FindKitObjectAs<FontObject>(h, HandleKind::Font); }

// A checked call's text: recorded under headless drawing, its glyphs queued otherwise.
void DrawText(int x, int y, std::string_view text, PackedColor color, PackedColor edgeColor, KitHandle handle,
              FontObject& font) {
  if (UsesHeadlessDrawing()) {
    HeadlessRecordText(x, y, text, color, edgeColor, handle);
    return;
  }
  font.DropAtlasIfStale();
  GlyphFont& gf = *font.glyphs;
  // Edged fonts draw in two passes over the text, unedged ones in one.
  const bool edged = GetGlyphFontSpec(gf).edgeSize > 0;
  const float inv = 1.0f / kPageSize;
  // Outlines first, so no outline covers a neighbouring character's body.
  for (int pass = edged ? 1 : 0; pass >= 0; --pass) {
    int pen = x;
    for (size_t pos = 0; pos < text.size();) {
      char32_t cp = DecodeUtf8(text, &pos);
      const RasterGlyph& g = GetRasterGlyph(gf, cp);
      const AtlasEntry* e = font.Place(cp, g);
      // Glyphs with no atlas space (such as blanks) queue nothing, but the pen still advances.
      if (e->page >= 0) {
        // Texel positions are turned into texture coordinates by 1/1024: x = 1 and width 10 give u
        // from 0.0009765625 to 0.0107421875.
        QueueGlyphQuad(font.pages[e->page], pen + g.left, y + g.top, g.width, g.height, e->x * inv, e->y * inv,
                       (e->x + g.width) * inv, (e->y + g.height) * inv, pass == 1 ? edgeColor : color,
                       pass == 1 ? 1 : 0);
      }
      pen += g.advance;
    }
  }
}

std::string FormatText(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  // The first try uses a copy, because a va_list can be walked only once and args is needed again
  // for the larger buffer.
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n excludes the terminating NUL, so the text fits when n is at most 511.
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  // One extra byte for the NUL that vsnprintf writes, removed by the resize.
  std::string big(size_t(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(size_t(n));
  return big;
}

}  // namespace

void StopTextDrawing() {
  // Atlas pages die with the context; each font notices the new generation.
  ForEachKitObject(HandleKind::Font, [](KitHandle, KitObject& o) {
    auto& f = static_cast<FontObject&>(o);
    // Pages are cleared, not deleted: their names belonged to the context that ended.
    f.pages.clear();
    f.entries.clear();
  });
}

KitHandle CreateFontToHandle(const char* fontName, int size, int thickness, int fontType, int charset,
                             int edgeSize, int italic, KitHandle reuse) {
  (void)fontName;  // every name is served by the CJK face
  (void)charset;
  (void)italic;
  (void)reuse;
  GlyphFontSpec spec;
  // Defaults: size 16 when non-positive, thickness 5 when negative.
  spec.size = size > 0 ? size : 16;
  spec.thickness = thickness >= 0 ? thickness : 5;
  // Bit value 2 of fontType turns on antialiasing; bit value 1 turns on edges at least 1 pixel
  // wide.
  spec.antiAliased = (fontType & 2) != 0;
  spec.edgeSize = (fontType & 1) ? (edgeSize > 0 ? edgeSize : 1) : 0;
  auto font = std::make_shared<FontObject>();
  font->glyphs = OpenGlyphFont(spec);
  // -1 when no glyph font can be opened for the spec.
  if (!font->glyphs) return -1;
  // Stamped now, so the first draw does not treat the empty atlas as stale.
  font->generation = GetGlContextGeneration();
  return AddKitObject(HandleKind::Font, font);
}

int DrawTextWithFont(int x, int y, const char* text, PackedColor color, KitHandle font, PackedColor edgeColor,
                     int vertical) {
  (void)vertical;
  auto f = FindFont(font);
  if (!f || !text || !DrawingReady()) return -1;
  DrawText(x, y, text, color, edgeColor, font, *f);
  return 0;
}

int DrawFormattedTextWithFont(int x, int y, PackedColor color, KitHandle font, const char* format, ...) {
  auto f = FindFont(font);
  if (!f || !format || !DrawingReady()) return -1;
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  // Formatted text is drawn with edge colour 0.
  DrawText(x, y, text, color, 0, font, *f);
  return 0;
}

int GetTextWidth(const char* text, int charCount, KitHandle font, int vertical) {
  (void)vertical;
  auto f = FindFont(font);
  if (!f || !text) return -1;
  // A negative count is clamped to 0 before measuring.
  return MeasureGlyphText(*f->glyphs, text, std::max(charCount, 0));
}

int GetFormattedTextWidth(KitHandle font, const char* format, ...) {
  auto f = FindFont(font);
  if (!f || !format) return -1;
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  return MeasureGlyphText(*f->glyphs, text);
}

int CountCharacters(const char* text) {
  if (!text) return -1;
  // Counts UTF-8 code points, not bytes.
  return CountUtf8CodePoints(text);
}

