// Mission Run level select: the five levels, those above the unlocked one hidden; Enter goes
// to the mission select, X back to the title.
#include "screens/mission_run_level_select.h"

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/draw2d.h"
#include "kit/text.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

// Index 0..4, recomputed at the start of every update, before keys are taken.
int32_t UnlockedMissionLevel = 0;

namespace {

// Reads the level's stored ranks from slot level * MissionsPerLevel + m. The result is false as
// soon as one rank is below rank. Values compare as integers, and higher values are better ranks
// (0 is none, 4 is A).
bool AllRanksAtLeast(int level, MissionRank rank) {
  for (int m = 0; m < MissionsPerLevel; ++m)
    if (SaveData.missionRanks[level * MissionsPerLevel + m] < static_cast<int>(rank)) return false;
  return true;
}

// Up and Down stop at 0 and at UnlockedMissionLevel instead of wrapping, so hidden levels cannot
// be reached. Enter stores the level for the mission screen.
void TakeLevelKeys() {
  if (TakeKeyPress(KeyCode::Up)) {
    if (MenuCursor > 0) --MenuCursor;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Down)) {
    if (MenuCursor < UnlockedMissionLevel) ++MenuCursor;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Enter)) {
    RaceSetup.missionLevel = MenuCursor;
    StartSceneFadeOut(SceneId::MissionRunMissionSelect);
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::X)) {
    StartSceneFadeOut(SceneId::Title);
    PlayCursorConfirmSound();
  }
}

}  // namespace

// Example: if level 0 is all C or better, level 1 is not and level 2 is, the result is 3.
int32_t ComputeUnlockedMissionLevel() {
  // Each test stands alone: a later level does not ask whether the one before was unlocked.
  int32_t level = 0;
  if (AllRanksAtLeast(0, MissionRank::C)) level = 1;
  if (AllRanksAtLeast(1, MissionRank::C)) level = 2;
  if (AllRanksAtLeast(2, MissionRank::C)) level = 3;
  if (AllRanksAtLeast(3, MissionRank::A)) level = 4;
  return level;
}

void UpdateMissionRunLevelSelect() {
  UnlockedMissionLevel = ComputeUnlockedMissionLevel();
  SwitchToSelectMusic();
  if (SceneControl.fade == FadeState::Idle) TakeLevelKeys();
  // The clamp runs after the keys, so a cursor value carried in from another screen above the
  // unlocked level lands on the highest unlocked level.
  if (MenuCursor > UnlockedMissionLevel) MenuCursor = UnlockedMissionLevel;
  if (IsSceneFadeEnded()) {
    FigurePreviewRotation = Vector3{0, 0, 0};
    SceneControl.current = SceneControl.next;
    // The cursor is reset after the switch; the mission screen uses RaceSetup.mission, not
    // MenuCursor.
    MenuCursor = 0;
  }
}

void DrawMissionRunLevelSelect() {
  const int s = IsLargeLayout() ? 2 : 1;
  const PackedColor white = MakeColor(255, 255, 255);
  const PackedColor selected = MakeColor(80, 200, 255);
  DrawImage(0, 0, TextureHandle(TextureSlot::MissionRunLevelSelectFrame), 0);

  const char* heading = "ミッションランレベルセレクト";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), 50 * s, heading, white, FontSet.large, 0, 0);
  static const char* const captions[MissionLevelCount] = {"レベル 1", "レベル 2", "レベル 3", "レベル 4",
                                                          "レベル 5"};
  // Only levels 0..UnlockedMissionLevel are drawn, each 25 units lower than the last, with the one
  // at the cursor highlighted.
  for (int n = 0; n < MissionLevelCount && n <= UnlockedMissionLevel; ++n) {
    DrawTextWithFont(GetCentredTextX(captions[n], FontSet.medium), (175 + 25 * n) * s, captions[n],
                     n == MenuCursor ? selected : white, FontSet.medium, 0, 0);
  }
}
