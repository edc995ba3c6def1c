#pragma once
// Glyph rasterising with FreeType into CPU bitmaps (no window needed).
// "メイリオ" and every other name are served by Noto Sans CJK JP (Bold from thickness 7).
//
// Layout of a line drawn at (x, y): y is the top of the line, which is size pixels tall:
// the em box, as the screen layouts place a font of that size (a frame-rate text of size 24 at
// y 696 ends on the last row of 720). The edge rim hangs over the box's top and bottom; capitals
// and digits with their rim stay inside it. Each character takes its advance + edge pixels, and
// the line's width adds one more edge, so the ink (edge included) stays inside [x, x + width)
// and the measured width is the drawn width.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>
#include "kit/image.h"
#include "kit/types.h"

struct GlyphFontSpec {
  int size = 16;        // em size in pixels
  int thickness = 5;    // 0..9; 7 or more picks the bold face
  bool antiAliased = true;
  int edgeSize = 0;     // outline width in pixels (0: no outline)
};

// One rasterised character. Coverage maps are width * height, 0..255.
struct RasterGlyph {
  int width = 0, height = 0;
  int left = 0, top = 0;  // bitmap offset from the pen position at the line's top
  int advance = 0;        // pen step, edge included
  std::vector<uint8_t> body;
  std::vector<uint8_t> edge;  // outline coverage (includes the body area); empty without edge
};

class GlyphFont;

// null when no usable font file is found.
std::shared_ptr<GlyphFont> OpenGlyphFont(const GlyphFontSpec& spec);
const GlyphFontSpec& GetGlyphFontSpec(const GlyphFont& font);
int GetGlyphLineHeight(const GlyphFont& font);  // size
// Cached per font; safe to call from several threads.
const RasterGlyph& GetRasterGlyph(GlyphFont& font, char32_t codePoint);

// true when the face has a real glyph for the character (not the missing-glyph box).
bool FontHasGlyph(GlyphFont& font, char32_t codePoint);

// Width in pixels of the first maxChars code points (-1: all).
int MeasureGlyphText(GlyphFont& font, std::string_view utf8, int maxChars = -1);
// Draws into an RGBA picture, blending over it; colours are 0x00RRGGBB. Returns the width.
int DrawGlyphText(CpuImage* image, GlyphFont& font, int x, int y, std::string_view utf8,
                  PackedColor color, PackedColor edgeColor = 0);

// One-call forms for tools: a bold, anti-aliased font of the size (edge in pixels), kept for
// the process. DrawTextToImage returns the width drawn, MeasureTextForImage the same without drawing.
int DrawTextToImage(CpuImage* image, int x, int y, std::string_view utf8, int size, PackedColor color,
                    int edgeSize = 0, PackedColor edgeColor = 0);
int MeasureTextForImage(std::string_view utf8, int size, int edgeSize = 0);

// UTF-8 decoding shared by the text code: a bad byte gives U+FFFD and counts as one character.
char32_t DecodeUtf8(std::string_view text, size_t* pos);
int CountUtf8CodePoints(std::string_view text);
