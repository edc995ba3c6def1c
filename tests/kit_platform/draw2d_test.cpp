// 2D drawing read back pixel by pixel from the back buffer.
#include <cmath>

#include "gl_fixture.h"
#include "gl_state.h"
#include "kit/async.h"
#include "kit/image.h"

namespace {

// Colours in the 0xRRGGBB form that Px returns.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

// 4 x 4 picture: texel (i, j) = (10 + 60 i, 10 + 60 j, 200); texel (3, 3) fully transparent.
uint32_t Texel(int i, int j) { return (uint32_t(10 + 60 * i) << 16) | (uint32_t(10 + 60 * j) << 8) | 200; }

class Draw2D : public GlTest {
 protected:
  // Rows are built with j outer, so entry j * 4 + i is texel (i, j). The colour is shifted up a
  // byte because MakeDds32 takes 0xRRGGBBAA, and alpha is 0 only at (3, 3).
  KitHandle LoadTestPicture() {
    std::vector<uint32_t> px;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) px.push_back((Texel(i, j) << 8) | (i == 3 && j == 3 ? 0 : 255));
    WriteFile("pic.dds", MakeDds32(4, 4, px));
    KitHandle h = LoadImageFile("pic.dds", 0);
    EXPECT_GT(h, 0);
    return h;
  }
};

// The fill (2, 3)-(6, 5) covers x 2..5, y 3..4. The mode-0 outline (10, 10)-(15, 14) is the ring x
// 10..14, y 10..13, with a black inside. The filled (20, 20)-(18, 22) normalises to x 18..19, y
// 20..21.
TEST_F(Draw2D, FillAndOutlineHaveExclusiveRightAndBottomEdges) {
  FillRectangle(2, 3, 6, 5, MakeColor(255, 0, 0));
  DrawRectangle(10, 10, 15, 14, MakeColor(0, 255, 0), 0);
  DrawRectangle(20, 20, 18, 22, MakeColor(0, 0, 255), 1);  // swapped corners
  Grab();
  struct Case { int x, y; uint32_t want; } cases[] = {
      {2, 3, kRed}, {5, 4, kRed}, {6, 4, kBlack}, {5, 5, kBlack}, {1, 3, kBlack}, {2, 2, kBlack},
      {10, 10, kGreen}, {14, 10, kGreen}, {15, 10, kBlack}, {10, 13, kGreen}, {14, 13, kGreen},
      {10, 14, kBlack}, {12, 11, kBlack}, {12, 12, kBlack},
      {18, 20, kBlue}, {19, 21, kBlue}, {20, 21, kBlack},
  };
  for (auto& c : cases) EXPECT_EQ(Px(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(Draw2D, PicturesLandTexelExact) {
  KitHandle pic = LoadTestPicture();
  int w = 0, h = 0;
  ASSERT_EQ(GetImageSize(pic, &w, &h), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  SetDrawFilterMode(1);  // bilinear still lands 1:1 draws on texel centres
  DrawImage(1, 1, pic, 0);
  DrawMirroredImage(8, 1, pic, 0);
  // Source (1, 2), 2 x 2 texels. The F variant after it passes mirror 1, so its columns come out
  // as 2 - i.
  DrawImageRegion(16, 1, 1, 2, 2, 2, pic, 0, 0);
  DrawImageRegionF(24.0f, 1.0f, 1, 2, 2, 2, pic, 0, 1);
  Grab();
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Px(1 + i, 1 + j), Texel(i, j)) << "plain " << i << "," << j;
      EXPECT_EQ(Px(8 + i, 1 + j), Texel(3 - i, j)) << "mirrored " << i << "," << j;
    }
  }
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Px(16 + i, 1 + j), Texel(1 + i, 2 + j)) << "region";
      EXPECT_EQ(Px(24 + i, 1 + j), Texel(2 - i, 2 + j)) << "mirrored region";
    }
  }
  // The plain draw covers x 1..4 and the region x 16..17, so x 5 and x 18 lie just past their
  // right edges.
  EXPECT_EQ(Px(5, 1), kBlack);
  EXPECT_EQ(Px(18, 1), kBlack);
}

TEST_F(Draw2D, TransparencyUsesThePicturesAlpha) {
  KitHandle pic = LoadTestPicture();
  FillRectangle(0, 0, kW, kH, MakeColor(0, 255, 0));
  // Transparency flag 1 honours the picture's alpha. The flag-0 draw beside it paints the alpha-0
  // texel's colour instead.
  DrawImage(1, 1, pic, 1);
  DrawImage(8, 1, pic, 0);
  Grab();
  EXPECT_EQ(Px(1 + 3, 1 + 3), kGreen);          // transparent texel keeps the background
  EXPECT_EQ(Px(1 + 2, 1 + 3), Texel(2, 3));
  EXPECT_EQ(Px(8 + 3, 1 + 3), Texel(3, 3));     // without transparency the colour is drawn
}

TEST_F(Draw2D, RotationScaleAndCentre) {
  KitHandle pic = LoadTestPicture();
  const double kQuarter = std::acos(-1.0) / 2;
  // Centred on (10, 10) with a quarter turn, texel (0, 0) lands at (11, 8) and texel (3, 3) at (8,
  // 11).
  DrawRotatedImage(10, 10, 1.0, kQuarter, pic, 0, 0);
  // Scale 2 about (30, 10) gives an 8 x 8 block spanning x 26..33, y 6..13, so x 25 and x 34 stay
  // black.
  DrawRotatedImage(30, 10, 2.0, 0.0, pic, 0, 0);
  DrawRotatedImageRegion(50, 10, 0, 0, 2, 2, 0.0, 0.0, pic, 0, 0);  // scale 0: nothing
  DrawRotatedImageF(10.0f, 30.0f, 1.0, 0.0, pic, 0, 1);
  Grab();
  // A quarter turn clockwise (y down): texel (i, j) lands at (cx + 1 - j, cy - 2 + i).
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Px(10 + 1 - j, 10 - 2 + i), Texel(i, j)) << i << "," << j;
  // Scale 2 about the centre: 8 x 8 from (26, 6).
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Px(26 + i, 6 + j), Texel(i / 2, j / 2)) << i << "," << j;
  EXPECT_EQ(Px(25, 6), kBlack);
  EXPECT_EQ(Px(34, 6), kBlack);
  for (int y = 7; y < 14; ++y)
    for (int x = 46; x < 54; ++x) EXPECT_EQ(Px(x, y), kBlack);
  // Scale 1 about (10, 30) puts the 4 x 4 block at x 8..11, y 28..31. Its top row comes out
  // mirrored.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Px(8 + i, 28), Texel(3 - i, 0)) << "mirrored rotated";
}

TEST_F(Draw2D, ClipIsClampedAndResetBySelectingATarget) {
  // Right and bottom are exclusive, so the red fill lands only at x 2..4, y 2..5.
  SetClipRectangle(2, 2, 5, 6);
  FillRectangle(0, 0, kW, kH, MakeColor(255, 0, 0));
  SetClipRectangle(-1, -1, kW + 10, kH + 10);  // clamped to the whole target
  // The fill runs past the 64 x 48 target, and the clamped clip still lets the bottom-right pixel
  // (63, 47) turn blue.
  FillRectangle(40, 40, 70, 70, MakeColor(0, 0, 255));
  SetClipRectangle(10, 10, 12, 12);
  // Selecting a target drops the clip set just before it. The green fill at x 20..21, outside (10,
  // 10)-(12, 12), therefore still lands.
  SelectDrawTarget(DrawTargetBackBuffer);
  FillRectangle(20, 0, 22, 2, MakeColor(0, 255, 0));
  Grab();
  EXPECT_EQ(Px(2, 2), kRed);
  EXPECT_EQ(Px(4, 5), kRed);
  EXPECT_EQ(Px(5, 5), kBlack);
  EXPECT_EQ(Px(4, 6), kBlack);
  EXPECT_EQ(Px(1, 2), kBlack);
  EXPECT_EQ(Px(kW - 1, kH - 1), kBlue);
  EXPECT_EQ(Px(21, 1), kGreen);
}

TEST_F(Draw2D, BlendHalfOpacityMixes) {
  FillRectangle(0, 0, kW, kH, MakeColor(0, 0, 200));
  // Opacity 128 of 255 takes red from 0 to about 128 and blue from 200 to about 228. Opacity 0
  // then leaves the background at 200 (0x0000C8).
  SetBlendMode(BlendMode::Alpha, 128);
  FillRectangle(0, 0, 10, 10, MakeColor(255, 255, 255));
  SetBlendMode(BlendMode::Alpha, 0);
  FillRectangle(10, 0, 20, 10, MakeColor(255, 255, 255));
  SetBlendMode(BlendMode::None, 0);
  Grab();
  uint32_t mixed = Px(5, 5);
  EXPECT_NEAR(int(mixed >> 16), 128, 2);
  EXPECT_NEAR(int(mixed & 0xFF), 228, 2);  // 255 * 0.5 + 200 * 0.5
  EXPECT_EQ(Px(15, 5), 200u);
}

TEST_F(Draw2D, OffscreenTargetsKeepOrientationAndResolveMultisampling) {
  for (int samples : {0, 4}) {
    SCOPED_TRACE(samples);
    // Set only around CreateOffscreenImage and back to 0 before drawing. The 4-sample pass thus
    // covers a multisampled target while the back buffer stays unchanged.
    SetMultisampleMode(samples, samples);
    KitHandle target = CreateOffscreenImage(16, 8, 0);
    SetMultisampleMode(0, 0);
    ASSERT_GT(target, 0);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    ClearScreen(nullptr);
    FillRectangle(0, 0, 4, 2, MakeColor(255, 0, 0));      // top-left
    FillRectangle(12, 6, 16, 8, MakeColor(0, 255, 0));    // bottom-right
    ASSERT_EQ(SelectDrawTarget(DrawTargetBackBuffer), 0);
    ClearScreen(nullptr);
    // The 16 x 8 target drawn at (10, 10) puts red at x 10..13, y 10..11 and green at x 22..25, y
    // 16..17. Green at the bottom shows the picture is not flipped vertically.
    DrawImage(10, 10, target, 0);
    Grab();
    EXPECT_EQ(Px(10, 10), kRed);
    EXPECT_EQ(Px(13, 11), kRed);
    EXPECT_EQ(Px(14, 11), kBlack);
    EXPECT_EQ(Px(25, 17), kGreen);
    EXPECT_EQ(Px(10, 17), kBlack);
    DeleteHandle(target);
    // Once deleted, the target handle can no longer be selected.
    EXPECT_EQ(SelectDrawTarget(target), -1);
  }
}

int gHookCalls = 0;

TEST_F(Draw2D, BadHandlesAndTheTargetHook) {
  // Handle 0, handle -1 and a handle never issued are all refused with -1.
  EXPECT_EQ(DrawImage(0, 0, 0, 0), -1);
  EXPECT_EQ(DrawImage(0, 0, -1, 0), -1);
  EXPECT_EQ(DrawRotatedImage(0, 0, 1.0, 0.0, 12345, 0, 0), -1);
  EXPECT_EQ(SelectDrawTarget(0), -1);
  EXPECT_EQ(LoadImageFile("missing.dds", 0), -1);
  // Starts with the DDS magic but is cut short.
  WriteFile("junk.dds", {'D', 'D', 'S', ' ', 1, 2, 3});
  EXPECT_EQ(LoadImageFile("junk.dds", 0), -1);
  KitHandle pic = LoadTestPicture();
  EXPECT_EQ(SelectDrawTarget(pic), -1);  // a loaded picture is no target
  gHookCalls = 0;  // the count of this run only (--gtest_repeat runs the test again)
  // With the hook set, the one selection counts once. Clearing it before the check keeps later
  // selections from adding to the count.
  SetDrawTargetSelectedHook([] { ++gHookCalls; });
  SelectDrawTarget(DrawTargetBackBuffer);
  SetDrawTargetSelectedHook(nullptr);
  EXPECT_EQ(gHookCalls, 1);
}

TEST_F(Draw2D, BackgroundLoadsFinishOnTheMainThread) {
  // 0xFF0000FF is opaque red in 0xRRGGBBAA.
  std::vector<uint32_t> px(16, 0xFF0000FF);
  WriteFile("red.dds", MakeDds32(4, 4, px));
  SetAsyncLoading(1);
  // With async loading, both calls return a handle above 0, even for the missing file. The failure
  // only shows later as load state -1.
  KitHandle pic = LoadImageFile("red.dds", 0);
  KitHandle bad = LoadImageFile("nothing.dds", 0);
  SetAsyncLoading(0);
  ASSERT_GT(pic, 0);
  ASSERT_GT(bad, 0);
  // Polls at most 2000 times, 1 ms apart. ProcessWindowMessages lets the pending loads finish on
  // the main thread.
  for (int i = 0; i < 2000 && GetPendingLoadCount() > 0; ++i) {
    ProcessWindowMessages();
    SleepThread(1);
  }
  EXPECT_EQ(GetHandleLoadState(pic), 0);
  EXPECT_EQ(GetHandleLoadState(bad), -1);
  EXPECT_EQ(DrawImage(0, 0, bad, 0), -1);
  DrawImage(0, 0, pic, 0);
  Grab();
  EXPECT_EQ(Px(3, 3), kRed);
}

}  // namespace

namespace {
TEST_F(Draw2D, APictureDeletedAfterItsDrawStillShowsInThatFrame) {
  std::vector<uint32_t> px(16, 0x00FF00FF);
  WriteFile("green.dds", MakeDds32(4, 4, px));
  KitHandle pic = LoadImageFile("green.dds", 0);
  DrawImage(0, 0, pic, 0);
  // The draw came before the delete, so the frame still shows it at the flip. A draw after the
  // delete is refused.
  EXPECT_EQ(DeleteHandle(pic), 0);
  EXPECT_EQ(DrawImage(0, 0, pic, 0), -1);
  Grab();
  EXPECT_EQ(Px(1, 1), kGreen);
}
}  // namespace

// The back buffer keeps its picture across flips: what the next frame draws lands on the last
// one until the screen is cleared, whole or in part, and a flip with nothing drawn shows it again.
TEST_F(Draw2D, TheBackBufferKeepsItsPictureAcrossFlips) {
  // Clears x 0..7 on every row, so (2, 2) goes black while (12, 2) and (22, 2) keep their colours.
  const KitRect left{0, 0, 8, kH};
  struct Step {
    const char* what;
    void (*draw)(const KitRect& left);
    uint32_t at2, at12, at22;  // pixels (2, 2), (12, 2), (22, 2) after the flip
  };
  // The steps run in order on one back buffer, each followed by a flip and a read-back, so each
  // row's expectations depend on the steps before it.
  const Step steps[] = {
      {"first frame", [](const KitRect&) { FillRectangle(0, 0, 30, 10, MakeColor(255, 0, 0)); }, kRed, kRed, kRed},
      {"nothing drawn", [](const KitRect&) {}, kRed, kRed, kRed},
      {"drawn over", [](const KitRect&) { FillRectangle(10, 0, 20, 10, MakeColor(0, 255, 0)); }, kRed, kGreen, kRed},
      {"drawn over again", [](const KitRect&) { FillRectangle(20, 0, 30, 10, MakeColor(0, 0, 255)); }, kRed,
       kGreen, kBlue},
      {"part cleared", [](const KitRect& l) { ClearScreen(&l); }, kBlack, kGreen, kBlue},
      {"cleared whole", [](const KitRect&) {
         // The whole screen is cleared first, so only the green fill drawn after it survives.
         ClearScreen(nullptr);
         FillRectangle(20, 0, 30, 10, MakeColor(0, 255, 0));
       }, kBlack, kBlack, kGreen},
      {"after a clear", [](const KitRect&) {}, kBlack, kBlack, kGreen},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.draw(left);
    Grab();
    EXPECT_EQ(Px(2, 2), s.at2);
    EXPECT_EQ(Px(12, 2), s.at12);
    EXPECT_EQ(Px(22, 2), s.at22);
  }
}
