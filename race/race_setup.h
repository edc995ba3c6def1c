#pragma once
// Turning a loaded course and the race choices into the first frame of a race.
#include "race/race_records.h"

struct KartStats {
  float topSpeed, acceleration, handling;
};
// The player's kart by kart type and engine class.
extern const KartStats KartStatTable[KartTypeCount][EngineClassCount];

struct KartBonuses {
  float dashBonus, turboBonus, turboXBonus;
};
extern const KartBonuses PlayerBonusTable[EngineClassCount];

// Computer karts of a normal race: topSpeed = base + slot * step.
struct ComStats {
  float base, step, acceleration, handling;
  KartBonuses bonuses;
};
extern const ComStats ComStatTable[EngineClassCount];

// Slot j of the start grid relative to the start position.
Vector3 GetStartGridOffset(int slot);

// Draws a figure for each computer kart 1..kartCount-1 that no kart of the race drives yet.
// Ends even when too few figures are owned: then owned figures repeat, and with none owned
// at all any figure is taken.
void DrawComputerFigures(int kartCount);

// Figures, progress and results, grid and statistics, item pools, Mission Run placements.
void SetUpRace();
