/*
 * Builds the first frame of a race from RaceSetup and the loaded course. SetUpRace runs the steps
 * in order: figures for the computer karts, a progress reset, grid positions and statistics for
 * each kart, the item pools, then the Mission Run objects. The stat tables give the player's kart
 * its values by kart type and engine class, while computer karts get a top speed that grows with
 * their grid slot. Figure drawing shares FigureTaken with the set-up, which marks the player's
 * figure before drawing so that no computer kart takes it.
 */
#include "race/race_setup.h"

#include "common/race_choices.h"
#include "common/save_data.h"
#include "kit/math.h"
#include "race/course_package.h"

// Two cells break their column's pattern (type 0 at 200cc, type 3 at 250cc); they are meant.
const KartStats KartStatTable[KartTypeCount][EngineClassCount] = {
    {{23, 0.02f, 0.003f}, {31, 0.024f, 0.0033f}, {39, 0.028f, 0.0033f}, {57, 0.04f, 0.0045f}},
    {{22, 0.03f, 0.0025f}, {30, 0.036f, 0.00275f}, {38, 0.042f, 0.003125f}, {56, 0.06f, 0.00375f}},
    {{25, 0.015f, 0.0025f}, {33, 0.018f, 0.00275f}, {41, 0.021f, 0.003125f}, {59, 0.03f, 0.00375f}},
    {{26, 0.025f, 0.00175f}, {34, 0.03f, 0.001925f}, {42, 0.035f, 0.0021875f}, {60, 0.05f, 0.003f}},
    {{24, 0.03f, 0.0025f}, {32, 0.036f, 0.00275f}, {40, 0.042f, 0.003125f}, {58, 0.06f, 0.00375f}},
    {{23, 0.025f, 0.0035f}, {31, 0.03f, 0.00385f}, {39, 0.035f, 0.004375f}, {57, 0.05f, 0.00525f}},
    {{23, 0.035f, 0.0035f}, {31, 0.042f, 0.00385f}, {39, 0.049f, 0.004375f}, {57, 0.07f, 0.00525f}},
    {{24, 0.025f, 0.004f}, {32, 0.03f, 0.0044f}, {40, 0.035f, 0.005f}, {58, 0.05f, 0.006f}},
};

// turboXBonus is 32 at 250cc, below 200cc's 40: meant.
const KartBonuses PlayerBonusTable[EngineClassCount] = {{15, 10, 20}, {20, 14, 28}, {25, 20, 40}, {28, 24, 32}};

// Rows are by engine class, and step is added to base once per grid slot, so karts further back
// get a higher top speed; for example, class 0 at slot 3 gets 10 + 3 × 1.0 = 13.
const ComStats ComStatTable[EngineClassCount] = {
    {10, 1.0f, 0.02f, 0.003f, {12.5f, 7, 9}},
    {20, 1.15f, 0.025f, 0.003f, {17.5f, 9, 11}},
    {30, 1.3f, 0.03f, 0.003f, {22.5f, 12, 14}},
    {45, 1.5f, 0.05f, 0.005f, {27, 20, 22}},
};

namespace {

// The attract demo: every kart alike; the 250cc step is 1.45.
constexpr float DemoBase = 30;
constexpr float DemoStep[EngineClassCount] = {1.0f, 1.15f, 1.3f, 1.45f};
// Its step of 0 is never read, because demo top speeds use DemoStep for the class instead.
constexpr ComStats DemoStats = {DemoBase, 0, 0.03f, 0.003f, {22.5f, 12, 14}};

constexpr float HalfPi = 1.5707964f;

int ClassIndex() {
  const int c = static_cast<int>(RaceSetup.engineClass);
  // An out-of-range engine class clamps to the first or last column instead of reading past the
  // tables.
  return c < 0 ? 0 : c >= EngineClassCount ? EngineClassCount - 1 : c;
}

int ClampedKartCount() {
  const int n = RaceSetup.kartCount;
  // The kart count clamps to 1..MaxKarts, so there is always a kart 0.
  return n < 1 ? 1 : n > MaxKarts ? MaxKarts : n;
}

bool IsOwned(int figure) { return SaveData.figureOwned[figure] != 0; }

void ClearFigures(int first) {
  for (int k = first; k < MaxKarts; ++k) KartTable.figure[k] = 0;
  // Every taken mark is cleared, including the one for kart 0's figure, which the callers mark
  // again when needed.
  for (int32_t& taken : FigureTaken) taken = 0;
}

void GiveComputerStats(int kart, const ComStats& stats, float topSpeed) {
  KartTable.topSpeed[kart] = topSpeed;
  KartTable.acceleration[kart] = stats.acceleration;
  KartTable.handling[kart] = stats.handling;
  KartTable.dashBonus[kart] = stats.bonuses.dashBonus;
  KartTable.turboBonus[kart] = stats.bonuses.turboBonus;
  KartTable.turboXBonus[kart] = stats.bonuses.turboXBonus;
  KartTable.rotation[kart] = {0, HalfPi, 0};  // computer headings are measured from +x
}

void PlaceMissionObjects() {
  // A negative or oversized count from the course is clamped to the list's capacity.
  const int count = CourseObjectList.count < 0 ? 0
                    : CourseObjectList.count > CourseObjectLineCapacity ? CourseObjectLineCapacity
                                                                        : CourseObjectList.count;
  for (int i = 0; i < count; ++i) {
    const Vector3 position = CourseObjectList.position[i];
    switch (static_cast<CourseObjectKind>(CourseObjectList.kind[i])) {
      case CourseObjectKind::MissionGreenComa:
      case CourseObjectKind::MissionTatumaki: {
        const bool shell = CourseObjectList.kind[i] == static_cast<int32_t>(CourseObjectKind::MissionGreenComa);
        ItemSlotPool& pool = shell ? GreenComaPool : TatumakiPool;
        // Each counter is both the next slot to fill and the number already placed, starting from
        // its current value; placements beyond ItemPoolSize are dropped.
        int32_t& n = shell ? MissionGreenComaCount : MissionTatumakiCount;
        if (n >= ItemPoolSize) break;
        pool.state[n] = ItemSlotState::Active;
        pool.position[n] = position;
        pool.velocity[n] = {1.2f, 0, 1.2f};
        pool.throwHeading[n] = 0;
        pool.age[n] = 0;
        pool.opacity[n] = 1;
        ++n;
        break;
      }
      case CourseObjectKind::Diamond:
        // This is the same counter the overlay prints for a diamond-collecting mission.
        if (DiamondsLeft >= ItemPoolSize) break;
        DiamondPool.present[DiamondsLeft] = 1;
        DiamondPool.position[DiamondsLeft] = position;
        DiamondPool.rotation[DiamondsLeft] = {0, 0, 0};
        ++DiamondsLeft;
        break;
      default:
        break;
    }
  }
}

}  // namespace

Vector3 GetStartGridOffset(int slot) {
  // Four karts per row sit 20 apart in x; each slot moves 4 further back, and each new row adds 12
  // more, so slot 5 lands at (20, 0, -32).
  return {20.0f * static_cast<float>(slot % 4), 0, -static_cast<float>(4 * slot + 12 * (slot / 4))};
}

void DrawComputerFigures(int kartCount) {
  // Only the upper bound is clamped; a count of 1 or less draws nothing.
  if (kartCount > MaxKarts) kartCount = MaxKarts;
  for (int entry = 1; entry < kartCount; ++entry) {
    // What may be drawn: an owned figure no kart drives yet; when none is left, any owned
    // figure; when nothing is owned, any figure.
    bool freeOwned = false, anyOwned = false;
    // The flags are recomputed for each entry, because the previous entry may have taken the last
    // free owned figure.
    for (int f = 0; f < FigureCount; ++f) {
      anyOwned = anyOwned || IsOwned(f);
      freeOwned = freeOwned || (IsOwned(f) && FigureTaken[f] != 1);
    }
    auto acceptable = [&](int f) {
      if (!anyOwned) return true;
      return IsOwned(f) && (!freeOwned || FigureTaken[f] != 1);
    };
    int figure = -1;
    // Random draws continue until one is acceptable; r is range-checked before it is used as an
    // index.
    for (int tries = 0; tries < 100000 && figure < 0; ++tries) {
      const int r = GetRandomInt(FigureCount - 1);
      if (r >= 0 && r < FigureCount && acceptable(r)) figure = r;
    }
    for (int f = 0; f < FigureCount && figure < 0; ++f)
      if (acceptable(f)) figure = f;  // the generator never hit one: take the first
    KartTable.figure[entry] = figure;
    // The figure is marked as taken so later entries avoid it while free owned figures remain.
    FigureTaken[figure] = 1;
  }
}

void SetUpRace() {
  const int kartCount = ClampedKartCount();
  const int cls = ClassIndex();
  const bool demo = RaceSetup.demo == 1;

  // 1. Computer figures.
  if (RaceSetup.course == 1 && RaceSetup.freeDrive != 1 && !demo) {
    ClearFigures(1);
    // The player's figure is marked first so no computer kart draws it.
    if (KartTable.figure[0] >= 0 && KartTable.figure[0] < FigureCount) FigureTaken[KartTable.figure[0]] = 1;
    DrawComputerFigures(kartCount);
  } else if (RaceSetup.freeDrive == 1) {
    ClearFigures(1);
    if (KartTable.figure[0] >= 0 && KartTable.figure[0] < FigureCount) FigureTaken[KartTable.figure[0]] = 1;
    DrawComputerFigures(kartCount);
  } else if (demo) {
    ClearFigures(0);  // kart 0 is driven by figure 0
    DrawComputerFigures(kartCount);
  }

  // 2. Progress and results.
  ResetRaceProgress();

  // 3. Grid, statistics and per-kart state, from the last kart to the player's.
  for (int i = kartCount - 1; i >= 0; --i) {
    // Karts are placed from the last index down, so kart kartCount-1 takes slot 0 at the start
    // position and the player takes the rearmost slot; with 8 karts, kart 7 is at slot 0 and kart
    // 0 at slot 7.
    const int slot = kartCount - 1 - i;
    const Vector3 at = AddVectors(CourseInfo.startPosition, GetStartGridOffset(slot));
    KartTable.position[i] = at;
    KartTable.previousPosition[i] = at;
    ResetKartForRace(i);
    RaceState.rearView = 0;
    // The demo branch is tested first, so in the demo kart 0 also gets computer statistics and no
    // player reset.
    if (demo) {
      GiveComputerStats(i, DemoStats, DemoBase + static_cast<float>(slot) * DemoStep[cls]);
      KartTable.racePosition[i] = 11 - i;
    } else if (i >= 1) {
      const ComStats& stats = ComStatTable[cls];
      GiveComputerStats(i, stats, stats.base + static_cast<float>(slot) * stats.step);
      // Computer starting positions count down from 11 by index, while the player starts at
      // position kartCount-1.
      KartTable.racePosition[i] = 11 - i;
    } else {
      int kart = RaceSetup.playerKart;
      // An out-of-range kart type clamps to the table.
      kart = kart < 0 ? 0 : kart >= KartTypeCount ? KartTypeCount - 1 : kart;
      const KartStats& stats = KartStatTable[kart][cls];
      KartTable.topSpeed[0] = stats.topSpeed;
      KartTable.acceleration[0] = stats.acceleration;
      KartTable.handling[0] = stats.handling;
      KartTable.dashBonus[0] = PlayerBonusTable[cls].dashBonus;
      KartTable.turboBonus[0] = PlayerBonusTable[cls].turboBonus;
      KartTable.turboXBonus[0] = PlayerBonusTable[cls].turboXBonus;
      KartTable.rotation[0] = {0, 0, 0};  // the player's heading is measured from +z
      KartTable.racePosition[0] = kartCount - 1;
      // Only a race with a player resets the clock, the camera and the start boost here.
      ResetPlayerRaceState();
    }
  }

  // 4. Item pools; 5. Mission Run placements.
  ResetItemPools();
  // Only Mission Runs place course objects into the item and diamond pools.
  if (RaceSetup.missionRun == 1) PlaceMissionObjects();
}
