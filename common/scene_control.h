#pragma once
// The scene switch, the screen fade, the key snapshot and the frame clock every scene shares.
#include <cstdint>
#include "kit/input.h"

enum class SceneId : int32_t {
  Title = 0,
  EngineClassSelect = 1,
  FigureSelect = 2,
  KartSelect = 3,
  CupSelect = 4,
  Race = 5,
  FigureShop = 6,
  KartShop = 7,
  TimeAttackRanking = 8,
  FreeDriveSettings = 9,
  MissionRunLevelSelect = 10,
  MissionRunMissionSelect = 11,
  StaffCredits = 12,
};
constexpr int SceneCount = 13;

enum class FadeState : int32_t { Idle = 0, FadeOut = 1, FadeIn = 2, FadeInEnd = 3 };

// A scene leaves by setting next (unless it goes to a fixed scene), fade = FadeOut and
// fadeAlpha = 0; it switches current itself in the first frame it sees FadeOut at 245 or more.
struct SceneControlRecord {
  SceneId current = SceneId::Title;
  SceneId next = SceneId::Title;
  FadeState fade = FadeState::Idle;
  int32_t fadeAlpha = 0;  // opacity of the black veil, 0..255
};
extern SceneControlRecord SceneControl;

// Opacity at which the leaving scene performs its exit actions.
constexpr int32_t SceneSwitchAlpha = 245;

// now: this frame's snapshot (1 = down); previous: the frame before's, widened.
struct KeyStateRecord {
  uint8_t now[256] = {};
  int32_t previous[256] = {};
};
extern KeyStateRecord KeyState;

// True when the key went down this frame and nobody took the press yet; takes it.
bool TakeKeyPress(KeyCode key);
// True while the key is held (presses taken or not).
bool IsKeyHeld(KeyCode key);

struct FrameTimingRecord {
  int32_t frameCount = 0;   // frames of the current 60-frame window, 1..60 while a frame runs
  int32_t windowStart = 0;  // GetMilliseconds at the window's start
  float framesPerSecond = 0;
};
extern FrameTimingRecord FrameTiming;

// Set by the staff credits when they start, cleared when they end.
extern int32_t HideFrameRate;
// The title's menu flag; cleared at start-up and on every return to the title that asks so.
extern int32_t TitleMenuShown;
// Frames counted while the title shows its start prompt; the demo starts at DemoIdleFrames.
// Cleared by the race when the demo ends.
extern int32_t TitleIdleFrames;
constexpr int32_t DemoIdleFrames = 1800;

// What a scene sets up itself in the frame it becomes current, for a scene entered from a layer
// that cannot see it (the race hands over to the staff credits). The scene's own unit registers
// it once at program start; the testing reset leaves the registrations alone.
using SceneStartAction = void (*)();
void SetSceneStartAction(SceneId scene, SceneStartAction action);
// Makes scene current, then runs its start action if it has one.
void EnterScene(SceneId scene);

// Start of every frame (loading screen and main loop): counts the frame and, every 60 frames,
// measures the rate over the window just ended.
void MeasureFrameRate();
// Milliseconds the current frame still has to wait to be due (frame n of a window is due
// n * 1000 / 60 ms after its start); 0 or less means none.
int64_t ComputeFrameWait(int32_t frameCount, int64_t now, int32_t windowStart);
// End of every frame: waits until the frame is due.
void PaceFrame();

// Advances the fade one frame: FadeOut rises by 10 and turns to FadeIn at 255, FadeIn falls
// by 10 and turns to FadeInEnd at 0, FadeInEnd turns to Idle. True when the veil is to be drawn.
bool AdvanceScreenFade();
// AdvanceScreenFade, then the veil over the whole back buffer.
void UpdateScreenFade();

// Every record above back to its state at program start.
void ResetSceneControlForTesting();
