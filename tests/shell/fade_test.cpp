// The screen fade and the scene switch as every scene runs it, frame by frame.
#include <gtest/gtest.h>

#include "common/scene_control.h"

namespace {

struct SeenByScene {
  FadeState fade;
  int32_t alpha;
};

class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSceneControlForTesting(); }

  // A leaving scene as the scenes do it: starts a fade-out in frame 0 and switches in the
  // first frame it sees FadeOut at 245 or more. Records what the update saw each frame.
  std::vector<SeenByScene> RunSwitch(int frames, int* switchFrame) {
    std::vector<SeenByScene> seen;
    *switchFrame = -1;
    for (int frame = 0; frame < frames; ++frame) {
      seen.push_back({SceneControl.fade, SceneControl.fadeAlpha});
      if (frame == 0 && SceneControl.fade == FadeState::Idle) {
        SceneControl.next = SceneId::KartSelect;
        SceneControl.fade = FadeState::FadeOut;
        SceneControl.fadeAlpha = 0;
      } else if (SceneControl.fade == FadeState::FadeOut && SceneControl.fadeAlpha >= SceneSwitchAlpha) {
        SceneControl.current = SceneControl.next;
        *switchFrame = frame;
      }
      UpdateScreenFade();  // no window: the veil draws nothing
    }
    return seen;
  }
};

TEST_F(FadeTest, SwitchesIn25thFrameAndTakesKeysFrom28thAfter) {
  int switchFrame = 0;
  const auto seen = RunSwitch(60, &switchFrame);
  ASSERT_EQ(switchFrame, 25);
  EXPECT_EQ(SceneControl.current, SceneId::KartSelect);
  EXPECT_EQ(seen[25].alpha, 250);
  EXPECT_EQ(seen[24].alpha, 240);  // one step short: no switch yet

  struct Row {
    int afterSwitch;
    FadeState fade;
    int32_t alpha;
  };
  const Row rows[] = {
      {1, FadeState::FadeIn, 255},    {2, FadeState::FadeIn, 245},   {26, FadeState::FadeIn, 5},
      {27, FadeState::FadeInEnd, 0},  {28, FadeState::Idle, 0},      {29, FadeState::Idle, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.afterSwitch);
    EXPECT_EQ(seen[25 + row.afterSwitch].fade, row.fade);
    EXPECT_EQ(seen[25 + row.afterSwitch].alpha, row.alpha);
  }
  // No earlier frame after the switch lets a screen take keys.
  for (int k = 1; k < 28; ++k) EXPECT_NE(seen[25 + k].fade, FadeState::Idle) << k;
}

TEST_F(FadeTest, StartUpFadeInReachesIdleIn27thFrame) {
  SceneControl.fade = FadeState::FadeIn;
  SceneControl.fadeAlpha = 255;
  int firstIdle = -1;
  for (int frame = 0; frame < 40 && firstIdle < 0; ++frame) {
    if (SceneControl.fade == FadeState::Idle) firstIdle = frame;
    UpdateScreenFade();
  }
  EXPECT_EQ(firstIdle, 27);
}

TEST_F(FadeTest, EachStateStepsAndClamps) {
  struct Row {
    FadeState fade;
    int32_t alpha;
    FadeState nextFade;
    int32_t nextAlpha;
    bool veil;
  };
  const Row rows[] = {
      {FadeState::FadeOut, 0, FadeState::FadeOut, 10, true},
      {FadeState::FadeOut, 240, FadeState::FadeOut, 250, true},
      {FadeState::FadeOut, 250, FadeState::FadeIn, 255, true},
      {FadeState::FadeOut, 245, FadeState::FadeIn, 255, true},  // 255 exactly turns too
      {FadeState::FadeIn, 255, FadeState::FadeIn, 245, true},
      {FadeState::FadeIn, 10, FadeState::FadeInEnd, 0, true},
      {FadeState::FadeIn, 5, FadeState::FadeInEnd, 0, true},
      {FadeState::FadeInEnd, 0, FadeState::Idle, 0, false},
      {FadeState::Idle, 0, FadeState::Idle, 0, false},
      {static_cast<FadeState>(7), 40, static_cast<FadeState>(7), 40, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.fade) * 1000 + row.alpha);
    SceneControl.fade = row.fade;
    SceneControl.fadeAlpha = row.alpha;
    EXPECT_EQ(AdvanceScreenFade(), row.veil);
    EXPECT_EQ(SceneControl.fade, row.nextFade);
    EXPECT_EQ(SceneControl.fadeAlpha, row.nextAlpha);
  }
}

TEST_F(FadeTest, PressIsTakenOnceAndHeldKeysStayReadable) {
  const int enter = static_cast<int>(KeyCode::Enter);
  KeyState.now[enter] = 1;
  EXPECT_TRUE(TakeKeyPress(KeyCode::Enter));
  EXPECT_FALSE(TakeKeyPress(KeyCode::Enter));  // same frame, later code
  EXPECT_TRUE(IsKeyHeld(KeyCode::Enter));
  EXPECT_EQ(KeyState.previous[enter], 1);
  // Held into the next frame: no new press.
  EXPECT_FALSE(TakeKeyPress(KeyCode::Enter));
  KeyState.now[enter] = 0;
  KeyState.previous[enter] = 0;
  EXPECT_FALSE(TakeKeyPress(KeyCode::Enter));
}

}  // namespace
