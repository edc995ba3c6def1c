/*
 * Draws the race overlay onto the back buffer at one of two sizes. DrawRaceHudSmall and
 * DrawRaceHudLarge pass a layout whose scale k of 1 or 2 multiplies nearly every position and
 * source cell. DrawRaceHud calls the parts in a fixed order, so later ones cover earlier ones:
 * speed meter, clock and laps, position and item holder, mini-map, course title, countdown and
 * finish banner, then the results and pause panels. The parts read the shared race records and
 * only draw. GetHudMode turns the RaceSetup flags into one mode, and both this file and the panels
 * branch on it.
 */
#include "race/race_hud.h"

#include <cstdarg>
#include <cstdio>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/draw2d.h"
#include "kit/text.h"
#include "race/course_package.h"
#include "race/race_records.h"

namespace {

// Positions and cells of the Small layout; the Large one doubles them (k = 2) except where a
// field below says otherwise.
struct HudLayout {
  int k;
  int rankCellHeight;  // the Rank picture is 320 wide at both sizes
  // When false, a Mission Run shows neither the held item nor its frame; of the two layouts, only
  // the Large one sets it.
  bool holderInMissionRun;
};
constexpr HudLayout kSmall = {1, 100, false};
constexpr HudLayout kLarge = {2, 200, true};

PackedColor White() { return MakeColor(255, 255, 255); }

// Integer or float placement by the anti-aliasing setting; transparency on, not mirrored.
void DrawRegion(int x, int y, int srcX, int srcY, int w, int h, KitHandle picture) {
  // A setting of 1 takes the float variant; any other value draws at integer positions.
  if (GameSettings.antiAliasing == 1) {
    DrawImageRegionF(static_cast<float>(x), static_cast<float>(y), srcX, srcY, w, h, picture, 1, 0);
  } else {
    DrawImageRegion(x, y, srcX, srcY, w, h, picture, 1, 0);
  }
}

void DrawRotatedRegion(int cx, int cy, int srcX, int srcY, int w, int h, double scale, double angle,
                       KitHandle picture) {
  if (GameSettings.antiAliasing == 1) {
    DrawRotatedImageRegionF(static_cast<float>(cx), static_cast<float>(cy), srcX, srcY, w, h, scale, angle,
                            picture, 1, 0);
  } else {
    DrawRotatedImageRegion(cx, cy, srcX, srcY, w, h, scale, angle, picture, 1, 0);
  }
}

void DrawSpeedMeter(const HudLayout& l) {
  const int k = l.k;
  const int w = ScreenSize.width, h = ScreenSize.height;
  const KitHandle meter = TextureHandle(TextureSlot::SpeedMeter);
  // The dial background is the 200k-square cell at source (160k, 40k), placed 180k from the right
  // edge and 120k from the bottom edge.
  DrawRegion(w - 180 * k, h - 120 * k, 160 * k, 40 * k, 200 * k, 200 * k, meter);
  // Hundreds, tens, ones from left to right.
  const int digitX[3] = {w - 104 * k, w - 128 * k, w - 152 * k};
  for (int i = 2; i >= 0; --i) {
    // Each digit 0..9 picks a 24k-wide cell in source row 0, so d = 7 at k = 2 starts at source x
    // 336; the cell after the ten digits, at x 240k, holds the label drawn next.
    const int d = RaceState.speedDigits[i];
    DrawRegion(digitX[i], h - 60 * k, 24 * d * k, 0, 24 * k, 40 * k, meter);
  }
  DrawRegion(w - 80 * k, h - 60 * k, 240 * k, 0, 80 * k, 40 * k, meter);
  // The needle turns about the screen's bottom-right corner by speedNeedle, drawn at scale 1 from
  // the 160k square at source (0, 40k).
  DrawRotatedRegion(w, h, 0, 40 * k, 160 * k, 160 * k, 1.0, RaceState.speedNeedle, meter);
}

void DrawClockAndLaps(const HudLayout& l, HudMode mode) {
  const int k = l.k;
  const RaceTime t = RaceState.raceTime;
  // RaceTime counts 100 ns ticks, so 600000000 ticks make a minute, 10000000 a second and 100000 a
  // hundredth; for example, 754300000 ticks shows as 01:15.43.
  DrawFormattedTextWithFont(10 * k, 10 * k, White(), FontSet.large, "タイム %02lld:%02lld.%02lld",
                            static_cast<long long>(t / 600000000), static_cast<long long>((t / 10000000) % 60),
                            static_cast<long long>((t / 100000) % 100));
  if (mode != HudMode::MissionRun) {
    const int lap = KartTable.lap[0];
    // Before a lap has been counted (lap 0 or below), the text still reads lap 1.
    if (lap <= 0) {
      DrawFormattedTextWithFont(450 * k, 10 * k, White(), FontSet.large, "ラップ 1/%d", RaceSetup.laps);
    } else {
      DrawFormattedTextWithFont(450 * k, 10 * k, White(), FontSet.large, "ラップ %d/%d", lap, RaceSetup.laps);
    }
  } else if (MissionInfo.goal == static_cast<int32_t>(MissionGoal::CollectDiamonds)) {
    DrawFormattedTextWithFont(450 * k, 10 * k, White(), FontSet.large, "ダイヤ %d", DiamondsLeft);
  }
}

void DrawPositionAndHolder(const HudLayout& l) {
  const int k = l.k;
  const bool missionRun = RaceSetup.missionRun == 1;
  // Time Attack shows neither the rank nor the item holder.
  if (RaceSetup.timeAttack == 1) return;
  if (!missionRun) {
    // The source row is racePosition times the cell height, and the position is 0-based, so third
    // place (2) reads from source y 200 at Small and 400 at Large.
    DrawRegion(0, 260 * k, 0, l.rankCellHeight * KartTable.racePosition[0], 320, l.rankCellHeight,
               TextureHandle(TextureSlot::Rank));
  }
  if (missionRun && !l.holderInMissionRun) return;
  const KitHandle items = TextureHandle(TextureSlot::Item);
  const int cell = 48 * k;
  switch (KartTable.holderState[0]) {
    case HeldItemState::Roulette:
      // The roulette moves to the next picture every 4 frames and wraps over the item kinds; for
      // example, rouletteFrames 13 shows cell 3.
      DrawRegion(296 * k, 298 * k, cell * ((KartTable.rouletteFrames[0] / 4) % ItemKindCount), 0, cell, cell, items);
      break;
    case HeldItemState::Ready:
      // The column is the held kind and the row is the number of extra uses left, each one 48k
      // cell.
      DrawRegion(296 * k, 298 * k, cell * static_cast<int>(KartTable.heldItem[0]), cell * KartTable.extraUses[0],
                 cell, cell, items);
      break;
    default:
      break;
  }
  // The frame is drawn after the item so it covers it, and it is drawn even when nothing is held.
  DrawRegion(288 * k, 290 * k, 0, 0, 64 * k, 64 * k, TextureHandle(TextureSlot::ItemWaku));
}

void DrawCourseTitle(const HudLayout& l) {
  static const char* const kGrandPrix[CupCount] = {"マウンテンカップ %d/3", "シティカップ %d/3", "砂漠カップ %d/3",
                                                   "海岸カップ %d/3"};
  static const char* const kSingleCourse[CupCount] = {"マウンテンカップ コース%d", "シティカップ コース%d",
                                                      "砂漠カップ コース%d", "海岸カップ コース%d"};
  // The title shows only during frames 60 to 239 of Countdown and Go, never in a Mission Run, and
  // never for a cup index outside the tables.
  if (RaceState.phase != RacePhase::Countdown && RaceState.phase != RacePhase::Go) return;
  if (RaceState.frame < 60 || RaceState.frame > 239 || RaceSetup.missionRun == 1) return;
  const int cup = static_cast<int>(RaceSetup.cup);
  if (cup < 0 || cup >= CupCount) return;
  const char* format = nullptr;
  // Both flags at 0 means a Grand Prix race, shown as n/3; exactly one flag set gives the
  // single-course text; any other combination draws nothing.
  if (RaceSetup.timeAttack == 0 && RaceSetup.freeDrive == 0) {
    format = kGrandPrix[cup];
  } else if (RaceSetup.timeAttack + RaceSetup.freeDrive == 1) {
    format = kSingleCourse[cup];
  }
  if (format == nullptr) return;
  // The formats are fixed texts of this file, each with one %d.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  DrawCentredFormattedText(50 * l.k, FontSet.large, format, RaceSetup.course);
#pragma GCC diagnostic pop
}

void DrawCountdownAndFinish(const HudLayout& l) {
  const int k = l.k;
  const KitHandle countDown = TextureHandle(TextureSlot::CountDown);
  if ((RaceState.phase == RacePhase::Countdown || RaceState.phase == RacePhase::Go) && RaceState.frame >= 60 &&
      RaceState.frame < 300) {
    // Each of the four source rows lasts 60 frames, so frame 150 gives row 1 at source y 100k, and
    // frames 60 to 299 cover rows 0 to 3.
    const int row = RaceState.frame / 60 - 1;
    DrawRegion(120 * k, 130 * k, 0, 100 * row * k, 400 * k, 100 * k, countDown);
  }
  if (RaceState.finished == 1 && RaceState.resultSettled == 0) {
    // The finish banner is the row at source y 400k, scaled by finishFade so it grows as that
    // value rises toward 1, and drawn until the result is settled.
    DrawRotatedRegion(320 * k, 180 * k, 0, 400 * k, 400 * k, 100 * k, static_cast<double>(RaceState.finishFade), 0.0,
                      countDown);
  }
}

void DrawRaceHud(const HudLayout& l) {
  // The mode is read once per frame and handed to the clock; the panels read it again for
  // themselves.
  const HudMode mode = GetHudMode();
  DrawSpeedMeter(l);
  DrawClockAndLaps(l, mode);
  DrawPositionAndHolder(l);
  // The mini-map has its own function for each size instead of taking k.
  if (l.k == 2) {
    DrawMiniMapLarge();
  } else {
    DrawMiniMapSmall();
  }
  DrawCourseTitle(l);
  DrawCountdownAndFinish(l);
  // Results and pause come last so they cover the whole overlay, and the pause panel lies above
  // the results.
  DrawResultsPanel(l.k == 2);
  DrawPausePanel(l.k == 2);
}

}  // namespace

HudMode GetHudMode() {
  // A Mission Run takes priority over the other flags; timeAttack and freeDrive both set, or
  // values other than 0 and 1, give None.
  if (RaceSetup.missionRun == 1) return HudMode::MissionRun;
  if (RaceSetup.timeAttack == 0 && RaceSetup.freeDrive == 0) return HudMode::GrandPrix;
  if (RaceSetup.timeAttack == 1 && RaceSetup.freeDrive == 0) return HudMode::TimeAttack;
  if (RaceSetup.freeDrive == 1 && RaceSetup.timeAttack == 0) return HudMode::FreeDrive;
  return HudMode::None;
}

void DrawCentredText(int y, KitHandle font, const char* text) {
  // The width is measured over the string's characters in the given font, and both halves use
  // integer division.
  const int width = GetTextWidth(text, CountCharacters(text), font);
  DrawTextWithFont(ScreenSize.width / 2 - width / 2, y, text, White(), font, 0, 0);
}

void DrawCentredFormattedText(int y, KitHandle font, const char* format, ...) {
  // Formatted text longer than 255 bytes is cut off by vsnprintf, which still terminates the
  // buffer.
  char text[256];
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  DrawCentredText(y, font, text);
}

void DrawRaceHudSmall() { DrawRaceHud(kSmall); }

void DrawRaceHudLarge() { DrawRaceHud(kLarge); }

void DrawDemoCaption() {
  // The caption sits at y 280, doubled to 560 at the Large resolution.
  const bool large = GameSettings.resolution == static_cast<int32_t>(ScreenResolution::Large);
  DrawCentredText(large ? 560 : 280, FontSet.large, "DEMOMODE");
}
