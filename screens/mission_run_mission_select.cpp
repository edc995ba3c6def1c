// Mission Run mission select: the five missions of the chosen level with their best ranks, and
// the goal and rank limits of the one under the cursor; Enter goes to figure select, X back to
// the level select. The select music plays on.
#include "screens/mission_run_mission_select.h"

#include <cstdio>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/draw2d.h"
#include "kit/text.h"
#include "race/race_scene.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

// Indexed by mission level; read only by the goal of mission index 4, the switch's default case.
const int32_t MissionDiamondGoals[5] = {20, 40, 120, 144, 256};

namespace {

// The cursor is RaceSetup.mission itself, held between 0 and MissionsPerLevel - 1. The chosen
// mission is therefore already stored when Enter leaves for figure select.
void TakeMissionKeys() {
  if (TakeKeyPress(KeyCode::Up)) {
    if (RaceSetup.mission > 0) --RaceSetup.mission;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Down)) {
    if (RaceSetup.mission < MissionsPerLevel - 1) ++RaceSetup.mission;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Enter)) {
    StartSceneFadeOut(SceneId::FigureSelect);
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::X)) {
    StartSceneFadeOut(SceneId::MissionRunLevelSelect);
    PlayCursorConfirmSound();
  }
}

}  // namespace

// All six lines are cleared first, so out-of-range input leaves empty strings along with the false
// result. Missions 0, 1 and 3 have fixed goal texts, mission 2 names limit a, and mission 4 names
// the level's diamond goal. For example, level 1, mission 4 asks for 40 diamonds. The rank lines
// then print limits a, b, c, and c again.
bool FormatMissionTexts(int missionLevel, int mission, MissionTextLines* lines) {
  for (auto& line : lines->goal) line[0] = '\0';
  for (auto& line : lines->ranks) line[0] = '\0';
  if (missionLevel < 0 || missionLevel >= MissionLevelCount || mission < 0 || mission >= MissionsPerLevel)
    return false;
  // The limits the race grades the run with, so that the screen and the rating agree.
  const MissionLimits& limits = MissionTable[missionLevel][mission];
  const char* const finish = "ゴールを目指せ!!";
  switch (mission) {
    case 0:
      std::snprintf(lines->goal[0], sizeof lines->goal[0], "赤い壁に当たらず");
      std::snprintf(lines->goal[1], sizeof lines->goal[1], "%s", finish);
      break;
    case 1:
      std::snprintf(lines->goal[0], sizeof lines->goal[0], "緑コマに当たらず");
      std::snprintf(lines->goal[1], sizeof lines->goal[1], "%s", finish);
      break;
    case 2:
      // Mission 2's goal time is the rank A limit.
      std::snprintf(lines->goal[0], sizeof lines->goal[0], "%d秒以内に", limits.a);
      std::snprintf(lines->goal[1], sizeof lines->goal[1], "%s", finish);
      break;
    case 3:
      std::snprintf(lines->goal[0], sizeof lines->goal[0], "竜巻に当たらず");
      std::snprintf(lines->goal[1], sizeof lines->goal[1], "%s", finish);
      break;
    default:
      std::snprintf(lines->goal[0], sizeof lines->goal[0], "コースにあるダイヤを");
      std::snprintf(lines->goal[1], sizeof lines->goal[1], "%d個集めろ!!", MissionDiamondGoals[missionLevel]);
      break;
  }
  std::snprintf(lines->ranks[0], sizeof lines->ranks[0], "%d秒以内 ランクA", limits.a);
  std::snprintf(lines->ranks[1], sizeof lines->ranks[1], "%d秒以内 ランクB", limits.b);
  std::snprintf(lines->ranks[2], sizeof lines->ranks[2], "%d秒以内 ランクC", limits.c);
  // The last line uses limit c again, the same boundary as the C line.
  std::snprintf(lines->ranks[3], sizeof lines->ranks[3], "%d秒以上 ランクD", limits.c);
  return true;
}

// The index is the stored rank value: 0 shows a dash, and 1..4 show D to A.
const char* GetMissionRankCaption(int rank) {
  static const char* const captions[5] = {"ランク - ", "ランク D ", "ランク C ", "ランク B ", "ランク A "};
  return rank >= 0 && rank < 5 ? captions[rank] : "";
}

// The select music is not switched here. Going back to the level select puts MenuCursor on the
// level just viewed.
void UpdateMissionRunMissionSelect() {
  if (SceneControl.fade == FadeState::Idle) TakeMissionKeys();
  if (IsSceneFadeEnded()) {
    FigurePreviewRotation = Vector3{0, 0, 0};
    if (SceneControl.next == SceneId::MissionRunLevelSelect) MenuCursor = RaceSetup.missionLevel;
    SceneControl.current = SceneControl.next;
  }
}

void DrawMissionRunMissionSelect() {
  const int s = IsLargeLayout() ? 2 : 1;
  const PackedColor white = MakeColor(255, 255, 255);
  const PackedColor selected = MakeColor(80, 200, 255);
  const int level = RaceSetup.missionLevel;
  DrawImage(0, 0, TextureHandle(TextureSlot::MissionRunMissionSelectFrame), 0);

  // The width is measured with the same format and argument as the draw, so the heading is
  // centred.
  const int width = GetFormattedTextWidth(FontSet.large, "ミッションラン レベル%d", level + 1);
  DrawFormattedTextWithFont(ScreenSize.width / 2 - width / 2, 50 * s, white, FontSet.large,
                            "ミッションラン レベル%d", level + 1);
  for (int m = 0; m < MissionsPerLevel; ++m) {
    DrawFormattedTextWithFont(60 * s, (180 + 21 * m) * s, m == RaceSetup.mission ? selected : white,
                              FontSet.medium, "ミッション %d", m + 1);
    const int slot = level * MissionsPerLevel + m;
    // The slot is checked against the save array's size, so a level beyond the stored ranks shows
    // no rank captions.
    if (level >= 0 && slot < SaveMissionRankCount) {
      DrawTextWithFont(215 * s, (184 + 21 * m) * s, GetMissionRankCaption(SaveData.missionRanks[slot]), white,
                       FontSet.small, 0, 0);
    }
  }

  MissionTextLines lines;
  // For an out-of-range level or mission, the goal and rank lines are not drawn.
  if (!FormatMissionTexts(level, RaceSetup.mission, &lines)) return;
  DrawTextWithFont(370 * s, 180 * s, lines.goal[0], white, FontSet.small, 0, 0);
  DrawTextWithFont(370 * s, 195 * s, lines.goal[1], white, FontSet.small, 0, 0);
  for (int i = 0; i < 4; ++i)
    DrawTextWithFont(370 * s, (225 + 15 * i) * s, lines.ranks[i], white, FontSet.small, 0, 0);
}
