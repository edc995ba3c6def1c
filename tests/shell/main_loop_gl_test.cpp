// One main-loop frame on a real (offscreen) kit: scene dispatch, the attract demo's Enter,
// the frame-rate text and the veil over the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/draw2d.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "race/race_state.h"
#include "shell/main_loop.h"

namespace {

class MainLoopFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kit allows one running copy per folder: tests running side by side get their own.
    char folder[] = "/tmp/shell_loop_gl_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    ResetKitForTesting();
    ResetSceneControlForTesting();
    ResetRaceSetup();
    RaceState = RaceStateRecord{};
    GameSettings = GameSettingsRecord{};
    UseVirtualClockForTesting(true);
    SetLogOutput(0);
    SetScreenMode(640, 360, 32, 60);
    ASSERT_EQ(InitializeKit(), 0);
    SceneScreen = CreateOffscreenImage(640, 360, 0);
    ASSERT_NE(SceneScreen, -1);
    FontSet.small = CreateFontToHandle("メイリオ", 12, 9, 35, -1, 2, 0, -1);
    SetScriptedKeysForTesting([this](int64_t, uint8_t keys[256]) {
      for (int k : held_) keys[k] = 1;
    });
  }
  void TearDown() override {
    ResetKitForTesting();
    if (!folder_.empty()) {
      std::filesystem::current_path(previous_);
      std::filesystem::remove_all(folder_);
    }
  }

  // Lit pixels of the back buffer after a flip.
  int LitPixels(int x1, int y1, int x2, int y2) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!ReadBackBufferForTesting(&w, &h, &rgba)) return -1;
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += rgba[(size_t(y) * w + x) * 4] > 64 ? 1 : 0;
    return n;
  }

  std::vector<int> held_;
  std::filesystem::path folder_, previous_;
};

TEST_F(MainLoopFrameTest, DemoEnterStartsOneFadeOutToTheTitle) {
  RaceSetup.demo = 1;
  SceneControl.current = SceneId::Race;
  TitleMenuShown = 1;
  held_ = {static_cast<int>(KeyCode::Enter)};
  RunFrameBeforeFlip();
  EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
  EXPECT_EQ(SceneControl.fadeAlpha, 10);  // the fade ran in the same frame
  EXPECT_EQ(SceneControl.next, SceneId::Title);
  EXPECT_EQ(TitleMenuShown, 0);
  EXPECT_EQ(SceneControl.current, SceneId::Race);  // the race flow switches at the fade's end
  // Released and pressed again while the fade runs: nothing new.
  held_ = {};
  RunFrameBeforeFlip();
  held_ = {static_cast<int>(KeyCode::Enter)};
  RunFrameBeforeFlip();
  EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
  EXPECT_EQ(SceneControl.fadeAlpha, 30);
}

TEST_F(MainLoopFrameTest, EnterInARaceThatIsNoDemoStartsNothing) {
  SceneControl.current = SceneId::Race;
  RaceState.paused = 1;
  held_ = {static_cast<int>(KeyCode::Enter)};
  RunFrameBeforeFlip();
  EXPECT_EQ(SceneControl.fade, FadeState::Idle);
  EXPECT_EQ(KeyState.previous[static_cast<int>(KeyCode::Enter)], 1);  // copied from the snapshot
}

TEST_F(MainLoopFrameTest, EverySceneValueRunsAndOutOfRangeRunsNone) {
  for (int scene = -1; scene <= SceneCount; ++scene) {
    SCOPED_TRACE(scene);
    SceneControl.current = static_cast<SceneId>(scene);
    RunFrameBeforeFlip();
    EXPECT_EQ(FlipScreen(), 0);
  }
  EXPECT_EQ(FrameTiming.frameCount, SceneCount + 2);
}

TEST_F(MainLoopFrameTest, FrameRateTextOnlyWhenAskedAndNotHidden) {
  struct Row {
    int32_t show, hide;
    bool drawn;
  };
  const Row rows[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.show * 10 + row.hide);
    GameSettings.showFrameRate = row.show;
    HideFrameRate = row.hide;
    RunFrameBeforeFlip();
    ASSERT_EQ(FlipScreen(), 0);
    const int lit = LitPixels(0, 344, 80, 360);
    EXPECT_EQ(lit > 0, row.drawn) << lit;
  }
}

TEST_F(MainLoopFrameTest, VeilCoversTheFrameRateText) {
  GameSettings.showFrameRate = 1;
  SceneControl.fade = FadeState::FadeOut;
  SceneControl.fadeAlpha = 250;  // this frame's fade: 255, fully black
  RunFrameBeforeFlip();
  ASSERT_EQ(FlipScreen(), 0);
  EXPECT_EQ(LitPixels(0, 344, 80, 360), 0);
  EXPECT_EQ(SceneControl.fade, FadeState::FadeIn);
}

}  // namespace
