// Engine class select: four classes, a sample kart crossing the screen faster with each.
#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/model.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

namespace {
const PackedColor kWhite = MakeColor(255, 255, 255);

}  // namespace

// Up and Down clamp to the class range. Enter stores the class and fades to figure select; X fades
// to the title. When the fade ends, the figure preview turn is zeroed, so the next screen's figure
// starts from the same pose, and the cursor resets.
void UpdateEngineClassSelect() {
  SwitchToSelectMusic();
  if (SceneControl.fade == FadeState::Idle) {
    if (TakeKeyPress(KeyCode::Up)) {
      if (--MenuCursor < 0) MenuCursor = 0;
      PlayCursorMoveSound();
    }
    if (TakeKeyPress(KeyCode::Down)) {
      if (++MenuCursor > EngineClassCount - 1) MenuCursor = EngineClassCount - 1;
      PlayCursorMoveSound();
    }
    if (TakeKeyPress(KeyCode::Enter)) {
      RaceSetup.engineClass = static_cast<EngineClass>(MenuCursor);
      StartSceneFadeOut(SceneId::FigureSelect);
      PlayCursorConfirmSound();
    }
    if (TakeKeyPress(KeyCode::X)) {
      StartSceneFadeOut(SceneId::Title);
      PlayCursorConfirmSound();
    }
  }
  if (IsSceneFadeEnded()) {
    FigurePreviewRotation = Vector3{0, 0, 0};
    SceneControl.current = SceneControl.next;
    MenuCursor = 0;
  }
}

void DrawEngineClassSelect() {
  const bool large = IsLargeLayout();
  DrawImage(0, 0, TextureHandle(TextureSlot::HaikiFrame), 0);
  const char* heading = "排気量セレクト";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), large ? 100 : 50, heading, kWhite, FontSet.large, 0, 0);

  // The cursor is clamped only for the table lookup; the caption highlight below compares against
  // the raw MenuCursor.
  const int cursor = MenuCursor >= 0 && MenuCursor < EngineClassCount ? MenuCursor : 0;
  const EngineClassEntry& chosen = EngineClassTable[cursor];
  DrawTextWithFont(GetCentredTextX(chosen.tagline, FontSet.small), large ? 200 : 100, chosen.tagline, kWhite,
                   FontSet.small, 0, 0);
  DrawTextWithFont(GetCentredTextX(chosen.description, FontSet.small), large ? 240 : 120, chosen.description, kWhite,
                   FontSet.small, 0, 0);
  for (int i = 0; i < EngineClassCount; ++i) {
    const char* caption = EngineClassTable[i].caption;
    const PackedColor color = i == MenuCursor ? MakeColor(80, 200, 255) : kWhite;
    DrawTextWithFont(GetCentredTextX(caption, FontSet.medium), large ? 330 + 50 * i : 165 + 25 * i, caption, color,
                     FontSet.medium, 0, 0);
  }

  // Drawn where it stood before this frame's step.
  const KitHandle sample = ModelHandle(ModelSlot::HaikiSample);
  SetCameraPose(Vector3{0, 22.5f, -50}, 0, 0, 0);
  SetModelPosition(sample, EngineSamplePosition);
  // Moves left by the class's sampleSpeed each frame and wraps from below −70 back to 70. At a
  // speed of 2, one 140-unit crossing takes 70 frames.
  EngineSamplePosition.x -= chosen.sampleSpeed;
  if (EngineSamplePosition.x < -70) EngineSamplePosition.x = 70;
  SetModelRotation(sample, Vector3{0, 3.14159265f / 2, 0});
  DrawModel(sample);
}
