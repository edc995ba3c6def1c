// The kit with headless drawing: no window, no context, every call checked as the GL path checks
// it, and the texts and pictures of each frame recorded.
#include <SDL.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "kit/async.h"
#include "kit/camera.h"
#include "kit/image.h"
#include "kit/input.h"
#include "kit/light.h"
#include "kit/model.h"
#include "kit/text.h"
#include "kit/win32.h"
#include "model_object.h"
#include "../kit_3d/shapes.h"

namespace {

// Each test starts the kit with headless drawing, in a folder of its own, with one font handle
// ready.
class Headless : public KitFolderTest<320, 180> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnterOwnFolder());
    // Set before InitializeKit, and the first test checks that the video subsystem then stays
    // down.
    UseHeadlessDrawingForTesting(true);
    SetScreenMode(kW, kH, 32, 60);
    ASSERT_EQ(InitializeKit(), 0);
    // Kept in font_ for the tests; the refusal test also passes it where a picture is expected.
    font_ = CreateFontToHandle("メイリオ", 16, 5, 35, -1, 1, 0, -1);
    ASSERT_GT(font_, 0);
  }
  void TearDown() override {
    // The base shuts the kit down and leaves the folder first, so ResetKitForTesting runs with no
    // kit running.
    KitFolderTest::TearDown();
    ResetKitForTesting();
  }
  // A 6 x 4 picture on disk, loaded.
  KitHandle LoadPicture(const char* name = "pic.dds") {
    // 6 x 4 = 24 opaque red pixels.
    WriteFile(name, MakeDds32(6, 4, std::vector<uint32_t>(24, 0xFF0000FF)));
    return LoadImageFile(name, 0);
  }
  // Stays -1 until SetUp creates the font.
  KitHandle font_ = -1;
};

TEST_F(Headless, StartsWithoutAWindowAndStopsLikeTheKit) {
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(GetMainWindow(), nullptr);
  // Capability queries are answered without a context: shader model 300, and textures of at least
  // 2048.
  EXPECT_EQ(QueryShaderModel(), 300);
  int w = 0, h = 0;
  EXPECT_EQ(QueryMaxTextureSize(&w, &h), 0);
  EXPECT_GE(w, 2048);
  // A second start while the kit is running is refused.
  EXPECT_EQ(InitializeKit(), -1);  // already running
  EXPECT_EQ(ProcessWindowMessages(), 0);
  EXPECT_EQ(FlipScreen(), 0);
  // There are no pixels to give.
  std::vector<uint8_t> rgba;
  // No back buffer exists, so read-back and PNG saving both fail, and no file is written.
  EXPECT_FALSE(ReadBackBufferForTesting(&w, &h, &rgba));
  EXPECT_FALSE(SaveBackBufferPngForTesting("shot.png"));
  EXPECT_FALSE(std::filesystem::exists("shot.png"));
  // A box goes to standard error only: still no window.
  CaptureMessageBoxesForTesting(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(GetMainWindow(), "セーブデータの読み書きに失敗しました。", "クルリナ2 ver.1.16", 0x10), IDOK);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("セーブデータ"), std::string::npos);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

  // After a successful shutdown, a second one is refused. Every drawing and query call then
  // returns -1 until the next start.
  ASSERT_EQ(ShutDownKit(), 0);
  EXPECT_EQ(ShutDownKit(), -1);
  EXPECT_EQ(FlipScreen(), -1);
  EXPECT_EQ(ProcessWindowMessages(), -1);
  EXPECT_EQ(FillRectangle(0, 0, 4, 4, 0), -1);
  EXPECT_EQ(DrawTextWithFont(0, 0, "x", 0, font_), -1);
  EXPECT_EQ(CreateOffscreenImage(8, 8, 0), -1);
  EXPECT_EQ(QueryShaderModel(), -1);
  // It starts again, in the same folder.
  EXPECT_EQ(InitializeKit(), 0);
  // Drawing works again once the kit has restarted.
  EXPECT_EQ(FillRectangle(0, 0, 4, 4, 0), 0);
}

TEST_F(Headless, KeyScriptFrameLimitAndFlipObserverWorkAsWithAWindow) {
  // The callback gets the index of the read, so Z is held only on the second read (call 1).
  SetScriptedKeysForTesting([](int64_t call, uint8_t keys[256]) { keys[int(KeyCode::Z)] = call == 1; });
  uint8_t keys[256];
  ReadAllKeyStates(keys);
  EXPECT_EQ(keys[int(KeyCode::Z)], 0);
  ReadAllKeyStates(keys);
  EXPECT_EQ(keys[int(KeyCode::Z)], 1);
  SetScriptedKeysForTesting(nullptr);
  EXPECT_EQ(ReadAllKeyStates(keys), 0);  // no keyboard: nothing held

  // With the virtual clock, waiting advances the reported time by exactly the amount waited.
  UseVirtualClockForTesting(true);
  const int64_t before = GetMilliseconds();
  WaitMilliseconds(250);
  EXPECT_EQ(GetMilliseconds(), before + 250);

  std::vector<int64_t> seen;
  // The observer runs at each flip after the frame is recorded, so the last drawn frame already
  // carries that flip's number.
  SetFlipObserverForTesting([&](int64_t flip) {
    seen.push_back(flip);
    EXPECT_EQ(GetLastDrawnFrameForTesting().flip, flip);
  });
  // Allows two more flips. ProcessWindowMessages returns 0 before them and non-zero once both have
  // happened.
  SetFrameLimitForTesting(GetFlipCountForTesting() + 2);
  EXPECT_EQ(ProcessWindowMessages(), 0);
  FlipScreen();
  FlipScreen();
  EXPECT_NE(ProcessWindowMessages(), 0);
  SetFlipObserverForTesting(nullptr);
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
}

TEST_F(Headless, EachFrameRecordsItsTextsAndPicturesInOrder) {
  const KitHandle pic = LoadPicture();
  const KitHandle target = CreateOffscreenImage(100, 50, 1);
  ASSERT_GT(pic, 0);
  ASSERT_GT(target, 0);
  // Two texts go to the back buffer and a third to the offscreen target. All three land in the
  // frame flipped next, each tagged with its target.
  DrawTextWithFont(10, 20, "あなたの順位 10位", MakeColor(255, 255, 255), font_, MakeColor(1, 2, 3));
  DrawFormattedTextWithFont(30, 40, MakeColor(80, 200, 255), font_, "%lld円をもらった!!", 50LL);
  // Source (2, 1), 4 x 3 texels, drawn at (5, 6) with transparency 1.
  DrawImageRegion(5, 6, 2, 1, 4, 3, pic, 1, 0);
  DrawRotatedImageRegionF(7.5f, 8.5f, 0, 0, 3, 2, 0.5, 1.25, pic, 1, 1);
  // A whole-picture call records the full 6 x 4 source.
  DrawRotatedImage(1, 2, 2.0, 0.0, pic, 0, 0);
  ASSERT_EQ(SelectDrawTarget(target), 0);
  DrawTextWithFont(1, 2, "一時停止中", 0, font_);
  DrawImage(3, 4, pic, 1);
  ASSERT_EQ(SelectDrawTarget(DrawTargetBackBuffer), 0);
  // The target is recorded as a 100 x 50 picture with mirror 1.
  DrawMirroredImage(0, 0, target, 0);
  ASSERT_EQ(FlipScreen(), 0);

  const DrawnFrame& frame = GetLastDrawnFrameForTesting();
  EXPECT_EQ(frame.flip, 1);
  ASSERT_EQ(frame.texts.size(), 3u);
  const DrawnText& rank = frame.texts[0];
  EXPECT_EQ(rank.text, "あなたの順位 10位");
  EXPECT_EQ(rank.font, font_);
  EXPECT_EQ(rank.x, 10);
  EXPECT_EQ(rank.y, 20);
  EXPECT_EQ(rank.color, 0xFFFFFFu);
  EXPECT_EQ(rank.edgeColor, 0x010203u);
  EXPECT_EQ(rank.target, DrawTargetBackBuffer);
  EXPECT_EQ(frame.texts[1].text, "50円をもらった!!");
  // MakeColor(80, 200, 255) is 0x50, 0xC8, 0xFF.
  EXPECT_EQ(frame.texts[1].color, 0x50C8FFu);
  EXPECT_EQ(frame.texts[2].text, "一時停止中");
  EXPECT_EQ(frame.texts[2].target, target);

  struct Want {
    KitHandle image;
    int srcX, srcY, width, height;
    float x, y;
    bool rotated;
    double scale, angle;
    int transparency, mirror;
    KitHandle target;
  };
  // One row per picture draw, in call order, including the draw made into the target.
  const Want want[] = {
      {pic, 2, 1, 4, 3, 5, 6, false, 1, 0, 1, 0, DrawTargetBackBuffer},
      {pic, 0, 0, 3, 2, 7.5f, 8.5f, true, 0.5, 1.25, 1, 1, DrawTargetBackBuffer},
      {pic, 0, 0, 6, 4, 1, 2, true, 2.0, 0, 0, 0, DrawTargetBackBuffer},
      {pic, 0, 0, 6, 4, 3, 4, false, 1, 0, 1, 0, target},
      {target, 0, 0, 100, 50, 0, 0, false, 1, 0, 0, 1, DrawTargetBackBuffer},
  };
  ASSERT_EQ(frame.pictures.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const DrawnPicture& p = frame.pictures[i];
    const Want& w = want[i];
    EXPECT_EQ(p.image, w.image);
    EXPECT_EQ(p.srcX, w.srcX);
    EXPECT_EQ(p.srcY, w.srcY);
    EXPECT_EQ(p.width, w.width);
    EXPECT_EQ(p.height, w.height);
    EXPECT_EQ(p.x, w.x);
    EXPECT_EQ(p.y, w.y);
    EXPECT_EQ(p.rotated, w.rotated);
    EXPECT_EQ(p.scale, w.scale);
    EXPECT_EQ(p.angle, w.angle);
    EXPECT_EQ(p.transparency, w.transparency);
    EXPECT_EQ(p.mirror, w.mirror);
    EXPECT_EQ(p.target, w.target);
  }

  // The next frame starts empty; the presented one stays until the next flip.
  DrawTextWithFont(0, 0, "next", 0, font_);
  // Drawing after the flip leaves the already presented frame untouched until the next flip.
  EXPECT_EQ(GetLastDrawnFrameForTesting().texts.size(), 3u);
  FlipScreen();
  EXPECT_EQ(GetLastDrawnFrameForTesting().flip, 2);
  ASSERT_EQ(GetLastDrawnFrameForTesting().texts.size(), 1u);
  EXPECT_TRUE(GetLastDrawnFrameForTesting().pictures.empty());
}

// Each call with what it is given: -1 and nothing recorded, as the GL path does.
TEST_F(Headless, RefusesWhatTheGlPathRefuses) {
  const KitHandle pic = LoadPicture();
  const KitHandle deleted = LoadPicture("gone.dds");
  const KitHandle target = CreateOffscreenImage(16, 16, 0);
  // Deleted so that the handle is stale for the "deleted picture" case.
  ASSERT_EQ(DeleteHandle(deleted), 0);
  WriteFile("junk.dds", {'D', 'D', 'S', ' ', 1, 2, 3});
  // One frame, one material and one mesh holding a single quad, so frame 0 is the only valid frame
  // index.
  ModelGeometry box;
  box.frames.resize(1);
  box.materials.resize(1);
  box.frames[0].meshes.resize(1);
  shapes::AddQuad(box.frames[0].meshes[0], {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, -1}, {1, 1, 1, 1});
  const KitHandle model = CreateModelFromGeometry(box);
  // A valid light handle, used where a model is expected.
  const KitHandle light = CreateSpotLight({0, 0, 0}, {0, 0, 1}, 1, 0.5f, 100, 1, 0, 0);
  const KitHandle map = CreateShadowMap(64, 64);
  const KitHandle font = font_;
  ASSERT_GT(model, 0);
  ASSERT_GT(map, 0);

  struct Case {
    const char* what;
    std::function<int()> call;
    int want;
  };
  // Order matters. "target drawn into itself" leaves the target selected until the next case
  // selects the back buffer. "two passes at once" leaves a pass open that "the pass ends" then
  // closes. Combined calls add their results, so 0 + -1 gives -1.
  const Case cases[] = {
      {"picture 0", [] { return DrawImage(0, 0, 0, 0); }, -1},
      {"picture -1", [] { return DrawImageRegion(0, 0, 0, 0, 2, 2, -1, 0, 0); }, -1},
      {"deleted picture", [=] { return DrawRotatedImage(0, 0, 1, 0, deleted, 0, 0); }, -1},
      {"font as picture", [=] { return DrawImageRegionF(0, 0, 0, 0, 2, 2, font, 0, 0); }, -1},
      {"picture as font", [=] { return DrawTextWithFont(0, 0, "x", 0, pic); }, -1},
      {"null text", [=] { return DrawTextWithFont(0, 0, nullptr, 0, font); }, -1},
      {"null format", [=] { return DrawFormattedTextWithFont(0, 0, 0, font, nullptr); }, -1},
      {"target drawn into itself", [=] { return SelectDrawTarget(target) + DrawImage(0, 0, target, 0); }, -1},
      {"back to the back buffer", [] { return SelectDrawTarget(DrawTargetBackBuffer); }, 0},
      {"loaded picture as target", [=] { return SelectDrawTarget(pic); }, -1},
      {"target 0", [] { return SelectDrawTarget(0); }, -1},
      {"empty region", [=] { return DrawImageRegion(0, 0, 0, 0, 0, 4, pic, 0, 0); }, 0},
      {"zero scale", [=] { return DrawRotatedImageRegion(0, 0, 0, 0, 2, 2, 0.0, 0, pic, 0, 0); }, 0},
      {"endless angle", [=] { return DrawRotatedImageF(0, 0, 1, INFINITY, pic, 0, 0); }, 0},
      {"missing file", [] { return LoadImageFile("missing.dds", 0); }, -1},
      {"damaged file", [] { return LoadImageFile("junk.dds", 0); }, -1},
      {"empty target", [] { return CreateOffscreenImage(0, 16, 0); }, -1},
      {"oversized target", [] { return CreateOffscreenImage(1 << 20, 16, 0); }, -1},
      {"model 0", [] { return DrawModel(0); }, -1},
      {"light as model", [=] { return DrawModel(light); }, -1},
      {"frame past the last", [=] { return DrawModelFrame(model, 1); }, -1},
      {"negative frame", [=] { return DrawModelFrame(model, -1); }, -1},
      {"empty shadow map", [] { return CreateShadowMap(0, 16); }, -1},
      {"model as shadow map", [=] { return SetShadowMapDirection(model, {0, -1, 0}); }, -1},
      {"no direction", [=] { return SetShadowMapDirection(map, {0, 0, 0}); }, -1},
      {"endless area", [=] { return SetShadowMapArea(map, {0, 0, 0}, {INFINITY, 1, 1}); }, -1},
      {"end without a begin", [] { return EndShadowMapDrawing(); }, -1},
      {"two passes at once", [=] { return BeginShadowMapDrawing(map) + BeginShadowMapDrawing(map); }, -1},
      {"the pass ends", [] { return EndShadowMapDrawing(); }, 0},
      {"second slot", [=] { return AttachShadowMap(1, map); }, -1},
      {"detach", [] { return AttachShadowMap(0, -1); }, 0},
      {"model as attached map", [=] { return AttachShadowMap(0, model); }, -1},
  };
  // The empty region, zero scale and endless angle return 0 yet record nothing, as the empty frame
  // after the flip shows.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
  // Returns to the back buffer in case a case left a target selected. The flip then confirms that
  // none of the calls above was recorded.
  SelectDrawTarget(DrawTargetBackBuffer);
  FlipScreen();
  EXPECT_TRUE(GetLastDrawnFrameForTesting().texts.empty());
  EXPECT_TRUE(GetLastDrawnFrameForTesting().pictures.empty());

  // What is right still works after all that.
  EXPECT_EQ(DrawModel(model), 0);
  EXPECT_EQ(DrawModelFrame(model, 0), 0);
  EXPECT_EQ(AttachShadowMap(0, map), 0);
  EXPECT_EQ(DrawImage(0, 0, pic, 1), 0);
}

TEST_F(Headless, PicturesLoadInTheBackgroundWithTheirSizes) {
  // 12 x 2 = 24 opaque white pixels.
  WriteFile("wide.dds", MakeDds32(12, 2, std::vector<uint32_t>(24, 0xFFFFFFFF)));
  SetAsyncLoading(1);
  // Both async loads get handles above 0. Only the load state after polling tells them apart, and
  // the size is known once the load has finished.
  const KitHandle wide = LoadImageFile("wide.dds", 0);
  const KitHandle missing = LoadImageFile("missing.dds", 0);
  SetAsyncLoading(0);
  ASSERT_GT(wide, 0);
  ASSERT_GT(missing, 0);
  // Up to 2000 polls, 1 ms apart, while any load is pending.
  for (int i = 0; i < 2000 && GetPendingLoadCount() > 0; ++i) {
    ProcessWindowMessages();
    SleepThread(1);
  }
  EXPECT_EQ(GetHandleLoadState(wide), 0);
  EXPECT_EQ(GetHandleLoadState(missing), -1);
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(wide, &w, &h), 0);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(DrawImage(0, 0, missing, 0), -1);
  EXPECT_EQ(DrawImage(0, 0, wide, 0), 0);
}

// The camera converts with the size of the current target, as the overlay needs it to.
TEST_F(Headless, WorldToScreenFollowsTheTarget) {
  // On a 100 x 50 target, a point straight ahead of the camera maps to the centre (50, 25).
  const KitHandle small = CreateOffscreenImage(100, 50, 0);
  ASSERT_EQ(SelectDrawTarget(small), 0);
  SetCameraPose({0, 0, 0}, 0, 0, 0);
  Vector3 ahead = ConvertWorldToScreen({0, 0, 100});
  EXPECT_FLOAT_EQ(ahead.x, 50);
  EXPECT_FLOAT_EQ(ahead.y, 25);
  ASSERT_EQ(SelectDrawTarget(DrawTargetBackBuffer), 0);  // also back to the default camera
  ahead = ConvertWorldToScreen({0, 0, 100});
  // On the 320 x 180 back buffer the centre is (160, 90).
  EXPECT_FLOAT_EQ(ahead.x, kW / 2.0f);
  EXPECT_FLOAT_EQ(ahead.y, kH / 2.0f);
  // Up in the world is up on the screen; the vertical field of view is 60 degrees.
  const Vector3 edge = ConvertWorldToScreen({0, 100 * std::tan(0.5236f), 100});
  EXPECT_NEAR(edge.y, 0, 0.01);
}

}  // namespace
