// Race steps not written yet; this file goes away when they are.
#include "race/race_flow.h"
#include "race/race_scene.h"

void UpdateRace() {}
void UpdateCheckpoints() {}
void UpdateRacePositions() {}
void RecordTimeAttackTime() {}
void RateMissionRun() {}

const int64_t GrandPrixPrizeTable[EngineClassCount][MaxKarts] = {};
const MissionLimits MissionTable[MissionLevelCount][MissionsPerLevel] = {};
