// Free Drive settings: the five choices only Free Drive offers, written straight into the race
// choices; Enter goes on to figure select, X back to the title.
#include "screens/free_drive_settings.h"

#include <cstdio>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/draw2d.h"
#include "kit/text.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

namespace {

// Indexed by the EngineClass value, so the order must follow that enum.
const char* const kEngineClassCaptions[EngineClassCount] = {"排気量 100cc", "排気量 150cc", "排気量 200cc",
                                                            "排気量 250cc"};
// Indexed by the TimeOfDay value, so the order must follow that enum.
const char* const kTimeOfDayCaptions[TimeOfDayCount] = {"コース時間帯 朝", "コース時間帯 昼", "コース時間帯 夕方",
                                                        "コース時間帯 夜", "コース時間帯 真夜中"};
const char* const kMirrorCaptions[2] = {"ミラーモード オフ", "ミラーモード オン"};

// Left (-1) or Right (+1) on the row under the cursor, the value kept within its bounds.
void StepRowValue(int step) {
  auto clamp = [](int v, int low, int high) { return v < low ? low : (v > high ? high : v); };
  // A cursor value that matches no row falls through the switch and changes nothing.
  switch (static_cast<FreeDriveRow>(MenuCursor)) {
    case FreeDriveRow::EngineClass:
      RaceSetup.engineClass =
          static_cast<EngineClass>(clamp(static_cast<int>(RaceSetup.engineClass) + step, 0, EngineClassCount - 1));
      break;
    case FreeDriveRow::Drivers:
      // The count includes the player's kart. Drivers stay within 1..12 and laps within 2..9; for
      // example, laps at 9 stay 9 on Right.
      RaceSetup.kartCount = clamp(RaceSetup.kartCount + step, 1, 12);
      break;
    case FreeDriveRow::Laps:
      RaceSetup.laps = clamp(RaceSetup.laps + step, 2, 9);
      break;
    case FreeDriveRow::TimeOfDay:
      RaceSetup.timeOfDay =
          static_cast<TimeOfDay>(clamp(static_cast<int>(RaceSetup.timeOfDay) + step, 0, TimeOfDayCount - 1));
      break;
    case FreeDriveRow::Mirror:
      RaceSetup.mirror = clamp(RaceSetup.mirror + step, 0, 1);
      break;
  }
}

// Up and Down stop at the first and last rows without wrapping, and the move sound plays even at
// an edge. Left and Right change the value on the row under the cursor. Enter goes on to figure
// select, and X goes back to the title.
void TakeFreeDriveKeys() {
  if (TakeKeyPress(KeyCode::Up)) {
    if (MenuCursor > 0) --MenuCursor;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Down)) {
    if (MenuCursor < FreeDriveRowCount - 1) ++MenuCursor;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Left)) {
    StepRowValue(-1);
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Right)) {
    StepRowValue(1);
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Enter)) {
    StartSceneFadeOut(SceneId::FigureSelect);
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::X)) {
    StartSceneFadeOut(SceneId::Title);
    PlayCursorConfirmSound();
  }
}

// An out-of-range value yields "", so a bad setup value draws an empty row instead of reading past
// the table.
const char* PickCaption(const char* const* captions, int count, int value) {
  return value >= 0 && value < count ? captions[value] : "";
}

}  // namespace

// snprintf truncates to size and always terminates when size is positive; a size of 0 or less
// leaves the buffer untouched.
void FormatFreeDriveRow(FreeDriveRow row, char* text, int size) {
  if (size <= 0) return;
  switch (row) {
    case FreeDriveRow::EngineClass:
      std::snprintf(text, size, "%s",
                    PickCaption(kEngineClassCaptions, EngineClassCount, static_cast<int>(RaceSetup.engineClass)));
      break;
    case FreeDriveRow::Drivers:
      // The row shows computer drivers only: 12 karts read as COM 11 plus the player.
      std::snprintf(text, size, "COM %d人 + 自分", RaceSetup.kartCount - 1);
      break;
    case FreeDriveRow::Laps:
      std::snprintf(text, size, "ラップ数 %d周", RaceSetup.laps);
      break;
    case FreeDriveRow::TimeOfDay:
      std::snprintf(text, size, "%s",
                    PickCaption(kTimeOfDayCaptions, TimeOfDayCount, static_cast<int>(RaceSetup.timeOfDay)));
      break;
    case FreeDriveRow::Mirror:
      std::snprintf(text, size, "%s", PickCaption(kMirrorCaptions, 2, RaceSetup.mirror));
      break;
    default:
      text[0] = '\0';
  }
}

void UpdateFreeDriveSettings() {
  // Setting the flag here lets later screens see Free Drive: figure select's X returns here, and
  // cup select then asks for a single course.
  if (RaceSetup.freeDrive == 0) RaceSetup.freeDrive = 1;
  SwitchToSelectMusic();
  if (SceneControl.fade == FadeState::Idle) TakeFreeDriveKeys();
  // When the fade ends, the figure preview turn is zeroed for figure select, and MenuCursor resets
  // for the next screen.
  if (IsSceneFadeEnded()) {
    FigurePreviewRotation = Vector3{0, 0, 0};
    SceneControl.current = SceneControl.next;
    MenuCursor = 0;
  }
}

void DrawFreeDriveSettings() {
  const int s = IsLargeLayout() ? 2 : 1;
  const PackedColor white = MakeColor(255, 255, 255);
  const PackedColor selected = MakeColor(80, 200, 255);
  // The ranking's frame: this screen has none of its own in use.
  DrawImage(0, 0, TextureHandle(TextureSlot::TimeAttackRankingFrame), 0);

  const char* heading = "フリードライブ";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), 50 * s, heading, white, FontSet.large, 0, 0);
  const char* hint = "カーソル上下左右で項目指定";
  DrawTextWithFont(GetCentredTextX(hint, FontSet.small), 97 * s, hint, white, FontSet.small, 0, 0);
  const char* confirm = "Enterキーで決定";
  DrawTextWithFont(GetCentredTextX(confirm, FontSet.small), 112 * s, confirm, white, FontSet.small, 0, 0);

  char text[96];
  for (int row = 0; row < FreeDriveRowCount; ++row) {
    FormatFreeDriveRow(static_cast<FreeDriveRow>(row), text, sizeof text);
    // Rows are 25 apart from y = 155, doubled in the large layout: the last row sits at 255, or
    // 510 in the large layout.
    DrawTextWithFont(GetCentredTextX(text, FontSet.medium), (155 + 25 * row) * s, text,
                     row == MenuCursor ? selected : white, FontSet.medium, 0, 0);
  }
}
