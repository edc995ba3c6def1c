// Text: the measured width is the drawn width; formatting and counting.
#include "gl_fixture.h"
#include "kit/text.h"

namespace {

class Text : public GlTest {};

// Leftmost and rightmost columns holding anything but black.
void InkColumns(const Text& t, const std::vector<uint8_t>& px, int w, int h, int* minX, int* maxX) {
  (void)t;
  *minX = w;
  *maxX = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &px[(size_t(y) * w + x) * 4];
      if (p[0] | p[1] | p[2]) {
        *minX = std::min(*minX, x);
        *maxX = std::max(*maxX, x);
      }
    }
}

TEST_F(Text, WidthMatchesTheDrawnExtent) {
  struct Case { int size, type, edge; const char* text; } cases[] = {
      {12, 1, 2, "読み込み中... 100％"}, {20, 35, 2, "ABC"}, {16, 0, 0, "スタッフ"}, {24, 35, 3, "★★★☆☆"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    KitHandle font = CreateFontToHandle("メイリオ", c.size, 9, c.type, -1, c.edge, 0, -1);
    ASSERT_GT(font, 0);
    ClearScreen(nullptr);
    int width = GetTextWidth(c.text, CountCharacters(c.text), font);
    ASSERT_GT(width, 0);
    ASSERT_LT(width, kW * 4);
    // Drawn on a wide enough target by drawing the text shifted so its right end shows.
    const int x = 2;
    ASSERT_EQ(DrawTextWithFont(x, 4, c.text, MakeColor(255, 255, 255), font, MakeColor(255, 0, 0)), 0);
    Grab();
    int minX, maxX;
    InkColumns(*this, pixels_, kW, kH, &minX, &maxX);
    EXPECT_GE(minX, x);
    EXPECT_LE(minX, x + c.size / 4);
    // The right end: the text placed so that its width ends inside the target.
    const int right = kW - 4;
    ClearScreen(nullptr);
    DrawTextWithFont(right - width, 4, c.text, MakeColor(255, 255, 255), font);
    Grab();
    InkColumns(*this, pixels_, kW, kH, &minX, &maxX);
    EXPECT_LT(maxX, right);
    EXPECT_GE(maxX, right - c.size / 4 - c.edge);
    DeleteHandle(font);
  }
}

TEST_F(Text, FormattingCountingAndPrefixes) {
  KitHandle font = CreateFontToHandle("メイリオ", 20, 9, 35, -1, 2, 0, -1);
  ASSERT_GT(font, 0);
  EXPECT_EQ(GetFormattedTextWidth(font, "読み込み中... %.0f％", 42.4), GetTextWidth("読み込み中... 42％", 99, font));
  EXPECT_EQ(GetTextWidth("ABCD", 2, font), GetTextWidth("AB", 2, font));
  EXPECT_EQ(GetTextWidth("ABCD", 0, font), 0);
  EXPECT_LT(GetTextWidth("タイム", 3, font), GetTextWidth("タイム 0", 5, font));
  struct Count { const char* text; int n; } counts[] = {
      {"", 0}, {"abc", 3}, {"★★★☆☆", 5}, {"読み込み中... 100％", 13}, {"\xFF\xFE", 2}, {"\xE3\x81", 2},
  };
  for (auto& c : counts) EXPECT_EQ(CountCharacters(c.text), c.n) << c.text;
  EXPECT_EQ(GetTextWidth("a", 1, 0), -1);
  EXPECT_EQ(DrawTextWithFont(0, 0, "a", 0, -1), -1);
  DeleteHandle(font);
  EXPECT_EQ(GetTextWidth("a", 1, font), -1);
}

}  // namespace
