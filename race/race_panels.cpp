/*
 * Draws the two panels that end the race overlay: a results panel once the race is finished and
 * settled, with one layout per game mode, and a pause panel while the race is paused. Both turn
 * the large flag into a scale k of 2 and branch on GetHudMode, and the pause panel offers
 * different keys depending on the mode.
 */
#include "common/asset_tables.h"
#include "common/display.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "kit/draw2d.h"
#include "race/race_hud.h"
#include "race/race_records.h"

namespace {

// This is the same tick split as the overlay clock: whole minutes, seconds 0..59 and hundredths
// 0..99 of 100 ns ticks.
long long Minutes(RaceTime t) { return static_cast<long long>(t / 600000000); }
long long Seconds(RaceTime t) { return static_cast<long long>((t / 10000000) % 60); }
long long Hundredths(RaceTime t) { return static_cast<long long>((t / 100000) % 100); }

void DrawGrandPrixResults(int k) {
  // racePosition is 0-based, so the place shown adds one.
  DrawCentredFormattedText(50 * k, FontSet.large, "あなたの順位 %d位", KartTable.racePosition[0] + 1);
  DrawCentredFormattedText(100 * k, FontSet.large, "%lld円をもらった!!", static_cast<long long>(RaceResult.prize));
  DrawCentredText(250 * k, FontSet.medium, "Enterキーを押してください。");
}

void DrawTimeAttackResults(int k) {
  const RaceTime t = RaceState.raceTime;
  DrawCentredFormattedText(50 * k, FontSet.large, "今回のタイム %02lld:%02lld.%02lld", Minutes(t), Seconds(t),
                           Hundredths(t));
  const int group = RaceSetup.courseIndex;
  // An out-of-range course index shows only this race's time, with no table of records.
  if (group >= 0 && group < SaveTimeGroups) {
    for (int i = 0; i < SaveTimesPerGroup; ++i) {
      const RaceTime best = SaveData.bestTimes[group][i];
      // Rows step down 25k from 100k, so the third record sits at 150k; an empty record holds
      // RaceTimeCap and prints as 99:59.99.
      DrawCentredFormattedText((100 + 25 * i) * k, FontSet.large, "%d位 %02lld:%02lld.%02lld", i + 1, Minutes(best),
                               Seconds(best), Hundredths(best));
    }
  }
  DrawCentredText(250 * k, FontSet.medium, "Enterキーを押してください。");
}

void DrawFreeDriveResults(int k) {
  DrawCentredFormattedText(50 * k, FontSet.large, "あなたの順位 %d位", KartTable.racePosition[0] + 1);
  DrawCentredText(250 * k, FontSet.medium, "Enterキーを押してください。");
}

void DrawMissionRunResults(int k) {
  static const char* const kRanks[] = {"ランク D", "ランク C", "ランク B", "ランク A"};
  // A missionFailed value of 0 or 1 picks the line; any other value shows no line.
  if (RaceResult.missionFailed == 0) {
    DrawCentredText(50 * k, FontSet.medium, "ミッション成功!!");
  } else if (RaceResult.missionFailed == 1) {
    DrawCentredText(50 * k, FontSet.medium, "ミッション失敗...");
  }
  const int rank = static_cast<int>(RaceResult.missionRank);
  // Rank values 1 to 4 map to D through A; None or any other value draws no rank line.
  if (rank >= 1 && rank <= 4) DrawCentredText(125 * k, FontSet.large, kRanks[rank - 1]);
  DrawCentredText(200 * k, FontSet.medium, "Enterキーでタイトルへ戻る");
  DrawCentredText(225 * k, FontSet.medium, "Rキーで再挑戦");
}

}  // namespace

void DrawResultsPanel(bool large) {
  if (RaceState.finished != 1 || RaceState.resultSettled != 1) return;
  const int k = large ? 2 : 1;
  // Alpha 128 darkens the overlay behind the text, and the blend is reset before the text so the
  // text draws opaque.
  SetBlendMode(BlendMode::Alpha, 128);
  FillRectangle(25 * k, 25 * k, 615 * k, 335 * k, MakeColor(0, 0, 0));
  SetBlendMode(BlendMode::None, 0);
  switch (GetHudMode()) {
    case HudMode::GrandPrix:
      DrawGrandPrixResults(k);
      break;
    case HudMode::TimeAttack:
      DrawTimeAttackResults(k);
      break;
    case HudMode::FreeDrive:
      DrawFreeDriveResults(k);
      break;
    case HudMode::MissionRun:
      DrawMissionRunResults(k);
      break;
    case HudMode::None:
      break;
  }
}

void DrawPausePanel(bool large) {
  if (RaceState.paused != 1) return;
  const int k = large ? 2 : 1;
  // The Pause picture is drawn unscaled at the origin in both sizes, underneath the texts.
  DrawImage(0, 0, TextureHandle(TextureSlot::Pause), 1);
  DrawCentredText(220 * k, FontSet.medium, "一時停止中");
  DrawCentredText(255 * k, FontSet.small, "Tabキー 一時停止解除");
  const HudMode mode = GetHudMode();
  // A Grand Prix offers only a return to the title, other named modes also offer a restart, and
  // None shows just the resume line.
  if (mode == HudMode::GrandPrix) {
    DrawCentredText(270 * k, FontSet.small, "Xキー タイトル画面へ戻る");
  } else if (mode != HudMode::None) {
    DrawCentredText(270 * k, FontSet.small, "Rキー スタートをやり直す");
    DrawCentredText(285 * k, FontSet.small, "Xキー タイトル画面へ戻る");
  }
}
