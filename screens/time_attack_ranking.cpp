// Time Attack ranking: the five best times stored for one of the 12 courses; Left and Right
// change the course, X goes back to the title. The title music plays on.
#include "screens/time_attack_ranking.h"

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/draw2d.h"
#include "kit/text.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

namespace {

// The caption table and the Right-key limit both use this product, so RaceSetup.courseIndex stays
// within 0..kCourseCount-1 while these keys change it.
constexpr int kCourseCount = CupCount * CoursesPerCup;

// Listed cup by cup in threes, so index 4 is the second course of the second cup.
const char* const kCourseCaptions[kCourseCount] = {
    "マウンテンカップ コース1", "マウンテンカップ コース2", "マウンテンカップ コース3",
    "シティカップ コース1",     "シティカップ コース2",     "シティカップ コース3",
    "砂漠カップ コース1",       "砂漠カップ コース2",       "砂漠カップ コース3",
    "海岸カップ コース1",       "海岸カップ コース2",       "海岸カップ コース3",
};

// Left and Right stop at the ends without wrapping, but the cursor sound plays even when the index
// did not move. X starts the fade-out that UpdateTimeAttackRanking turns into the switch to the
// title.
void TakeRankingKeys() {
  if (TakeKeyPress(KeyCode::Left)) {
    if (RaceSetup.courseIndex > 0) --RaceSetup.courseIndex;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Right)) {
    if (RaceSetup.courseIndex < kCourseCount - 1) ++RaceSetup.courseIndex;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::X)) {
    SceneControl.fade = FadeState::FadeOut;
    SceneControl.fadeAlpha = 0;
    PlayCursorConfirmSound();
  }
}

}  // namespace

// An index out of range gives an empty string rather than null, so the result can go straight to
// the text calls.
const char* GetRankingCourseCaption(int courseIndex) {
  return courseIndex >= 0 && courseIndex < kCourseCount ? kCourseCaptions[courseIndex] : "";
}

// One minute is 600,000,000 units and one second is 10,000,000 units, so the last field counts
// steps of 100,000 units. Example: 754,300,000 gives 1 minute, 75 % 60 = 15 seconds and 7543 % 100
// = 43 hundredths, which draws as 01:15.43.
RankingTimeParts SplitRankingTime(int64_t time) {
  return {time / 600000000, (time / 10000000) % 60, (time / 100000) % 100};
}

void UpdateTimeAttackRanking() {
  // Keys are ignored while either fade runs, so a second X cannot restart the fade-out.
  if (SceneControl.fade == FadeState::Idle) TakeRankingKeys();
  if (IsSceneFadeEnded()) {
    MenuCursor = 0;
    SceneControl.current = SceneId::Title;
  }
}

void DrawTimeAttackRanking() {
  // Every y position is written for 360 lines and doubled on the large layout.
  const int s = IsLargeLayout() ? 2 : 1;
  const PackedColor white = MakeColor(255, 255, 255);
  DrawImage(0, 0, TextureHandle(TextureSlot::TimeAttackRankingFrame), 0);

  const char* heading = "タイムアタックランキング";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), 50 * s, heading, white, FontSet.large, 0, 0);
  const int course = RaceSetup.courseIndex;
  const char* caption = GetRankingCourseCaption(course);
  DrawTextWithFont(GetCentredTextX(caption, FontSet.medium), 100 * s, caption, white, FontSet.medium, 0, 0);

  // The save data's group count, not kCourseCount, bounds the bestTimes row index.
  if (course >= 0 && course < SaveTimeGroups) {
    // The first three places get their own colours, and fourth and fifth are white.
    const PackedColor placeColours[SaveTimesPerGroup] = {MakeColor(255, 200, 40), MakeColor(200, 200, 200),
                                                         MakeColor(140, 70, 0), white, white};
    for (int p = 1; p <= SaveTimesPerGroup; ++p) {
      const RankingTimeParts t = SplitRankingTime(SaveData.bestTimes[course][p - 1]);
      const char* format = "%d位 %02lld:%02lld.%02lld";
      // These are widened to long long to match the %lld conversions in the format.
      const long long m = t.minutes, sec = t.seconds, h = t.hundredths;
      const int width = GetFormattedTextWidth(FontSet.medium, format, p, m, sec, h);
      // Rows are 25 units apart, so place 3 sits at y 210 on the small layout and at 420 on the
      // large one. The row is centred by measuring the same formatted string first.
      DrawFormattedTextWithFont(ScreenSize.width / 2 - width / 2, (160 + 25 * (p - 1)) * s, placeColours[p - 1],
                                FontSet.medium, format, p, m, sec, h);
    }
  }

  const char* hint = "カーソル左右キーでコース選択";
  DrawTextWithFont(GetCentredTextX(hint, FontSet.small), 290 * s, hint, white, FontSet.small, 0, 0);
  const char* back = "Xキーで戻る";
  DrawTextWithFont(GetCentredTextX(back, FontSet.small), 305 * s, back, white, FontSet.small, 0, 0);
}
