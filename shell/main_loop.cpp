/*
 * Drives every frame of the game. RunMainLoop pumps window messages and stops on Esc or close;
 * otherwise it calls RunFrameBeforeFlip, then flips and paces the frame. RunFrameBeforeFlip takes
 * a key snapshot and sends control either to the race sequence or to the kScenes row of the
 * current menu scene. It then overlays the frame rate, copies the snapshot into KeyState.previous
 * and advances the fade last. Each scene draws into SceneScreen, which is then copied to the back
 * buffer where the overlays go.
 */
#include "shell/main_loop.h"

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/sound.h"
#include "kit/system.h"
#include "kit/text.h"
#include "race/race_scene.h"
#include "screens/scenes.h"

namespace {

// A row's update always runs before its draw, and RunMenuScene calls both without a null check, so
// any scene sent there needs both pointers set.
struct SceneOperations {
  void (*update)();
  void (*draw)();
  bool clipDistances;  // the scene draws 3D models
};

// By SceneId; the race runs its own sequence.
const SceneOperations kScenes[SceneCount] = {
    {UpdateTitleScreen, DrawTitleScreen, false},
    {UpdateEngineClassSelect, DrawEngineClassSelect, true},
    {UpdateFigureSelect, DrawFigureSelect, true},
    {UpdateKartSelect, DrawKartSelect, true},
    {UpdateCupSelect, DrawCupSelect, false},
    {nullptr, nullptr, true},
    {UpdateFigureShop, DrawFigureShop, true},
    {UpdateKartShop, DrawKartShop, true},
    {UpdateTimeAttackRanking, DrawTimeAttackRanking, false},
    {UpdateFreeDriveSettings, DrawFreeDriveSettings, false},
    {UpdateMissionRunLevelSelect, DrawMissionRunLevelSelect, false},
    {UpdateMissionRunMissionSelect, DrawMissionRunMissionSelect, false},
    {UpdateStaffCredits, DrawStaffCredits, false},
};

// Menus whose clipDistances is false keep whatever distances an earlier scene left.
constexpr float kNearClip = 5.0f;
constexpr float kFarClip = 100000.0f;

bool IsLarge() { return GameSettings.resolution == static_cast<int32_t>(ScreenResolution::Large); }

void RunMenuScene(const SceneOperations& scene) {
  SelectDrawTarget(SceneScreen);
  ClearScreen(nullptr);
  if (scene.clipDistances) SetCameraClipDistances(kNearClip, kFarClip);
  scene.update();
  scene.draw();
  SelectDrawTarget(DrawTargetBackBuffer);
  DrawImage(0, 0, SceneScreen, 0);
}

void RunRaceScene() {
  SelectDrawTarget(SceneScreen);
  ClearScreen(nullptr);
  SetCameraClipDistances(kNearClip, kFarClip);
  UpdateRaceScene();
  DrawSkyAndCourse();
  DrawKarts();
  DrawCourseObjects();
  DrawItemsInFlight();
  DrawBarriers();
  DrawIceBlocks();

  SelectDrawTarget(DrawTargetBackBuffer);
  // The HUD and demo caption are drawn on the back buffer after this copy, so mirror mode flips
  // only the 3D picture.
  if (RaceSetup.mirror == 0) {
    DrawImage(0, 0, SceneScreen, 0);
  } else {
    DrawMirroredImage(0, 0, SceneScreen, 0);
  }
  if (RaceSetup.demo == 0) {
    if (IsLarge()) {
      DrawRaceHudLarge();
    } else {
      DrawRaceHudSmall();
    }
  } else {
    // In the demo, Enter with no fade running starts the fade back to the title through
    // SceneControl.next instead of setting current directly.
    if (SceneControl.fade == FadeState::Idle && TakeKeyPress(KeyCode::Enter)) {
      if (GameSettings.soundEffects == 1)
        PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::Cursor2), PlayType::Background, 1);
      SceneControl.fade = FadeState::FadeOut;
      SceneControl.fadeAlpha = 0;
      SceneControl.next = SceneId::Title;
      TitleMenuShown = 0;
    }
    DrawDemoCaption();
  }
}

}  // namespace

void RunFrameBeforeFlip() {
  ClearScreen(nullptr);
  MeasureFrameRate();
  ReadAllKeyStates(KeyState.now);
  const int scene = static_cast<int>(SceneControl.current);
  if (SceneControl.current == SceneId::Race) {
    RunRaceScene();
  } else if (scene >= 0 && scene < SceneCount) {
    RunMenuScene(kScenes[scene]);
  }
  if (HideFrameRate == 0 && GameSettings.showFrameRate == 1) {
    DrawFormattedTextWithFont(0, IsLarge() ? 696 : 344, MakeColor(255, 255, 255), FontSet.small, "%.0f FPS",
                              FrameTiming.framesPerSecond);
  }
  // This is done after the scene ran, so previous holds this frame's keys when the next snapshot
  // is read.
  for (int i = 0; i < 256; ++i) KeyState.previous[i] = static_cast<int8_t>(KeyState.now[i]);
  UpdateScreenFade();
}

int RunMainLoop() {
  // When the first message pump already reports a close, no frame runs at all.
  if (ProcessWindowMessages() == 0) {
    do {
      // Esc of the last snapshot; the frame that read it was still drawn.
      if (KeyState.now[static_cast<int>(KeyCode::Escape)] != 0) break;
      RunFrameBeforeFlip();
      FlipScreen();
      PaceFrame();
    } while (ProcessWindowMessages() == 0);
  }
  ShutDownKit();
  return 0;
}
