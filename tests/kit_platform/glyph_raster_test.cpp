// Glyph rasterising into CPU pictures (no window).
#include "glyph_raster.h"

#include <gtest/gtest.h>

namespace {

CpuImage Blank(int w, int h) {
  CpuImage img;
  img.width = w;
  img.height = h;
  img.rgba.assign(size_t(w) * h * 4, 0);
  return img;
}

struct Ink {
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  bool onlyFullCoverage = true;
};

Ink FindInk(const CpuImage& img) {
  Ink ink;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint8_t a = img.rgba[(size_t(y) * img.width + x) * 4 + 3];
      if (!a) continue;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
      if (a != 255) ink.onlyFullCoverage = false;
    }
  return ink;
}

TEST(GlyphRaster, InkStaysInsideTheMeasuredLine) {
  struct Case { int size; bool aa; int edge; const char* text; } cases[] = {
      {12, false, 2, "読み込み中... 100％"}, {24, true, 2, "【スタッフクレジット】"}, {48, true, 3, "★★★☆☆"},
      {20, false, 0, "タイム 01:23.45"}, {40, true, 3, "jgqyÅ"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    GlyphFontSpec spec;
    spec.size = c.size;
    spec.thickness = 9;
    spec.antiAliased = c.aa;
    spec.edgeSize = c.edge;
    auto font = OpenGlyphFont(spec);
    ASSERT_TRUE(font);
    int width = MeasureGlyphText(*font, c.text);
    CpuImage img = Blank(width + 40, GetGlyphLineHeight(*font) + 40);
    EXPECT_EQ(DrawGlyphText(&img, *font, 20, 20, c.text, 0xFFFFFF, 0xFF0000), width);
    Ink ink = FindInk(img);
    EXPECT_GE(ink.minX, 20);
    EXPECT_LT(ink.maxX, 20 + width);
    EXPECT_GE(ink.minY, 20 - c.size / 4);  // accents may rise a little above the em box
    EXPECT_LT(ink.maxY, 20 + GetGlyphLineHeight(*font) + c.size / 4);
    EXPECT_EQ(ink.onlyFullCoverage, !c.aa);
  }
}

// A font of size N sits in a line N pixels tall, as the screens place their texts: the
// frame-rate text (the small font and its edge at each resolution) at the bottom-left corner is
// drawn whole, as many inked rows as the same text drawn well inside a picture.
TEST(GlyphRaster, FrameRateTextAtTheScreensBottomIsWhole) {
  struct Case { int size, edge, y, screenHeight; } cases[] = {{12, 2, 344, 360}, {24, 3, 696, 720}};
  for (auto& c : cases) {
    for (bool aa : {false, true}) {
      SCOPED_TRACE(std::to_string(c.screenHeight) + (aa ? " anti-aliased" : ""));
      GlyphFontSpec spec;
      spec.size = c.size;
      spec.thickness = 9;
      spec.antiAliased = aa;
      spec.edgeSize = c.edge;
      auto font = OpenGlyphFont(spec);
      ASSERT_TRUE(font);
      EXPECT_EQ(GetGlyphLineHeight(*font), c.size);
      CpuImage screen = Blank(200, c.screenHeight), roomy = Blank(200, c.screenHeight + 100);
      DrawGlyphText(&screen, *font, 0, c.y, "60 FPS", 0xFFFFFF, 0x000001);
      DrawGlyphText(&roomy, *font, 0, c.y, "60 FPS", 0xFFFFFF, 0x000001);
      Ink atEdge = FindInk(screen), whole = FindInk(roomy);
      EXPECT_EQ(atEdge.maxY, whole.maxY);
      EXPECT_LT(whole.maxY, c.screenHeight);
      EXPECT_GE(whole.minY, c.y - c.edge);
    }
  }
}

TEST(GlyphRaster, EdgeSurroundsTheBodyAndPrefixesMeasure) {
  CpuImage img = Blank(80, 40);
  DrawTextToImage(&img, 4, 4, "口", 24, 0xFFFFFF, 2, 0x0000FF);
  // Across the left stroke of the character: edge (blue), body (white), then edge again.
  int y = 4 + 2 + 12;
  std::string seen;
  for (int x = 0; x < 40; ++x) {
    const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    char k = p[3] < 128 ? '.' : (p[0] > 200 ? 'W' : (p[2] > 200 ? 'B' : '?'));
    if (seen.empty() || seen.back() != k) seen.push_back(k);
  }
  EXPECT_EQ(seen.substr(0, 4), ".BWB") << seen;
  GlyphFontSpec spec;
  auto font = OpenGlyphFont(spec);
  EXPECT_EQ(MeasureGlyphText(*font, "ABCD", 2), MeasureGlyphText(*font, "AB"));
  EXPECT_EQ(MeasureGlyphText(*font, "ABCD", 0), 0);
  EXPECT_EQ(MeasureGlyphText(*font, ""), 0);
}

TEST(GlyphRaster, DrawingOffThePictureIsClipped) {
  CpuImage img = Blank(16, 16);
  for (int x : {-200, -10, 8, 15, 300})
    for (int y : {-50, -5, 10, 100}) DrawTextToImage(&img, x, y, "読み込み中", 24, 0xFFFFFF, 3, 0);
  DrawTextToImage(nullptr, 0, 0, "x", 12, 0);
  SUCCEED();
}

TEST(Utf8, BadBytesCountAsOneCharacterEach) {
  struct Case { const char* text; int count; char32_t first; } cases[] = {
      {"", 0, 0},
      {"a", 1, U'a'},
      {"★", 1, U'★'},
      {"\xF0\x9F\x98\x80", 1, 0x1F600},
      {"\xC0\xAF", 2, 0xFFFD},           // overlong
      {"\xED\xA0\x80", 3, 0xFFFD},       // surrogate
      {"\xE3\x81", 2, 0xFFFD},           // cut short
      {"\x80x", 2, 0xFFFD},              // stray continuation
      {"\xF4\x90\x80\x80", 4, 0xFFFD},   // beyond U+10FFFF
  };
  for (auto& c : cases) {
    EXPECT_EQ(CountUtf8CodePoints(c.text), c.count) << c.text;
    if (c.count) {
      size_t pos = 0;
      EXPECT_EQ(DecodeUtf8(c.text, &pos), c.first);
    }
  }
}

}  // namespace
