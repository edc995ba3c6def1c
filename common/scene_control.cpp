/*
 * Holds the records every scene shares (scene switch, key snapshot, frame clock, screen and fonts)
 * and the routines that act on them. A frame calls MeasureFrameRate first and PaceFrame last, and
 * both use the 60-frame window in FrameTiming. TakeKeyPress marks a press as taken in
 * KeyState.previous, so later callers in the same frame see it as already taken. EnterScene
 * switches SceneControl.current and runs any start action registered with SetSceneStartAction.
 * UpdateScreenFade moves the fade state machine on one step and draws the black veil while the
 * fade is active.
 */
#include "common/scene_control.h"

#include "common/display.h"
#include "kit/draw2d.h"
#include "kit/system.h"

SceneControlRecord SceneControl;
KeyStateRecord KeyState;
FrameTimingRecord FrameTiming;
int32_t HideFrameRate = 0;
int32_t TitleMenuShown = 0;
int32_t TitleIdleFrames = 0;

ScreenSizeRecord ScreenSize;
KitHandle SceneScreen = -1;
KitHandle MiniMapScreen = -1;
FontSetRecord FontSet;
const char* const GameCaption = "クルリナ2 ver.1.16";

namespace {
// Indexed by SceneId value. A null entry means the scene has no start action; ids outside
// 0..SceneCount-1 are ignored when setting and when entering.
SceneStartAction sceneStartActions[SceneCount] = {};
}  // namespace

void SetSceneStartAction(SceneId scene, SceneStartAction action) {
  const int s = static_cast<int>(scene);
  if (s >= 0 && s < SceneCount) sceneStartActions[s] = action;
}

void EnterScene(SceneId scene) {
  SceneControl.current = scene;
  const int s = static_cast<int>(scene);
  if (s >= 0 && s < SceneCount && sceneStartActions[s] != nullptr) sceneStartActions[s]();
}

bool TakeKeyPress(KeyCode key) {
  const int k = static_cast<int>(key);
  if (k < 0 || k > 255) return false;
  // A press counts only on the frame the key goes from up (previous 0) to down (now 1).
  if (KeyState.now[k] != 1 || KeyState.previous[k] != 0) return false;
  KeyState.previous[k] = 1;  // no later code of this frame takes it again
  return true;
}

bool IsKeyHeld(KeyCode key) {
  const int k = static_cast<int>(key);
  return k >= 0 && k <= 255 && KeyState.now[k] != 0;
}

namespace {

// The clock is kept in 32 bits, as the frame record holds it; it wraps after about 24.8 days of
// running, so differences are taken modulo 2^32 and stay right across the wrap.
int32_t MillisecondsSince(int64_t now, int32_t start) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start));
}

}  // namespace

void MeasureFrameRate() {
  // frameCount is 0 only before the first frame after start or reset. The window-end branch below
  // sets it to 0 and then back to 1 in the same call.
  if (FrameTiming.frameCount == 0) FrameTiming.windowStart = static_cast<int32_t>(GetMilliseconds());
  if (FrameTiming.frameCount == 60) {
    const int64_t now = GetMilliseconds();
    const int32_t elapsed = MillisecondsSince(now, FrameTiming.windowStart);
    // Rate is 1000 divided by the mean frame length. For example, 60 frames in 1000 ms gives 1000
    // / 16.67, or 60 frames per second.
    FrameTiming.framesPerSecond = 1000.0f / (static_cast<float>(elapsed) / 60.0f);
    // The new window starts at this measuring moment, and its first frame is counted just below.
    FrameTiming.windowStart = static_cast<int32_t>(now);
    FrameTiming.frameCount = 0;
  }
  FrameTiming.frameCount += 1;
}

int64_t ComputeFrameWait(int32_t frameCount, int64_t now, int32_t windowStart) {
  // Frame n is due n * 1000 / 60 ms into the window. For example, frame 30 is due at 500 ms, so
  // with 480 ms elapsed the wait is 20 ms.
  const int64_t due = static_cast<int64_t>(frameCount) * 1000 / 60;
  return due - MillisecondsSince(now, windowStart);
}

void PaceFrame() {
  const int64_t wait = ComputeFrameWait(FrameTiming.frameCount, GetMilliseconds(), FrameTiming.windowStart);
  if (wait > 0) WaitMilliseconds(wait);
}

bool AdvanceScreenFade() {
  switch (SceneControl.fade) {
    case FadeState::FadeOut:
      SceneControl.fadeAlpha += 10;
      if (SceneControl.fadeAlpha >= 255) {
        SceneControl.fadeAlpha = 255;
        SceneControl.fade = FadeState::FadeIn;
      }
      return true;
    case FadeState::FadeIn:
      SceneControl.fadeAlpha -= 10;
      if (SceneControl.fadeAlpha <= 0) {
        SceneControl.fadeAlpha = 0;
        SceneControl.fade = FadeState::FadeInEnd;
      }
      return true;
    case FadeState::FadeInEnd:
      SceneControl.fade = FadeState::Idle;
      return false;
    default:
      return false;
  }
}

void UpdateScreenFade() {
  if (!AdvanceScreenFade()) return;
  // The clip rectangle stays as set; the next SelectDrawTarget resets it.
  SetClipRectangle(-1, -1, ScreenSize.width, ScreenSize.height);
  // The veil's opacity is the current fadeAlpha. Blending is switched back to None afterwards so
  // later drawing is opaque.
  SetBlendMode(BlendMode::Alpha, SceneControl.fadeAlpha);
  FillRectangle(0, 0, ScreenSize.width, ScreenSize.height, MakeColor(0, 0, 0));
  SetBlendMode(BlendMode::None, 0);
}

void ResetSceneControlForTesting() {
  SceneControl = SceneControlRecord{};
  KeyState = KeyStateRecord{};
  FrameTiming = FrameTimingRecord{};
  HideFrameRate = 0;
  TitleMenuShown = 0;
  TitleIdleFrames = 0;
  ScreenSize = ScreenSizeRecord{};
  SceneScreen = -1;
  MiniMapScreen = -1;
  FontSet = FontSetRecord{};
}
