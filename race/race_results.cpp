// What a settled race leaves behind: prize money, the Time Attack top five, Mission Run ranks.
#include "common/save_data.h"
#include "race/race_flow.h"

// Prize money in yen by engine class (row) and 0-based race position (column), read through
// GetGrandPrixPrize.
const int64_t GrandPrixPrizeTable[EngineClassCount][MaxKarts] = {
    {2000, 1200, 800, 500, 300, 200, 120, 100, 80, 50, 30, 20},
    {10000, 6000, 4000, 3000, 2000, 1000, 800, 600, 500, 300, 200, 100},
    {30000, 24000, 15000, 9000, 7500, 5000, 3000, 2400, 1500, 900, 750, 500},
    {60000, 48000, 30000, 18000, 15000, 10000, 6000, 4800, 3000, 1800, 1500, 1000},
};

// In every cell the limits rise from a to b to c, which is why GetMissionRank can test from A
// downward.
const MissionLimits MissionTable[MissionLevelCount][MissionsPerLevel] = {
    {{7, 8, 10}, {9, 12, 14}, {12, 14, 16}, {24, 27, 30}, {34, 36, 40}},
    {{18, 19, 20}, {13, 14, 15}, {53, 56, 60}, {14, 15, 16}, {62, 65, 68}},
    {{41, 43, 44}, {34, 36, 38}, {65, 68, 70}, {34, 36, 38}, {58, 60, 62}},
    {{20, 21, 22}, {42, 43, 44}, {86, 87, 88}, {32, 33, 34}, {55, 56, 57}},
    {{19, 20, 21}, {27, 28, 29}, {149, 150, 151}, {32, 33, 34}, {175, 176, 177}},
};

namespace {
constexpr RaceTime TicksPerSecond = 10000000;
}

int64_t GetGrandPrixPrize(EngineClass engineClass, int32_t racePosition) {
  const int cls = static_cast<int>(engineClass);
  // Any class or position outside the table earns 0 instead of reading past the table.
  if (cls < 0 || cls >= EngineClassCount || racePosition < 0 || racePosition >= MaxKarts) return 0;
  return GrandPrixPrizeTable[cls][racePosition];
}

void RecordTimeAttackTime() {
  const int group = RaceSetup.courseIndex;
  if (group < 0 || group >= SaveTimeGroups) return;
  int64_t* best = SaveData.bestTimes[group];
  const RaceTime time = RaceState.raceTime;
  int k = 0;
  while (k < SaveTimesPerGroup && !(time < best[k])) ++k;
  if (k == SaveTimesPerGroup) return;
  // Entries from k onward move down one place and the last one drops off; for example, records of
  // 50, 60, 70, 80 and 90 s with a 65 s run give k = 2 and become 50, 60, 65, 70, 80.
  for (int i = SaveTimesPerGroup - 1; i > k; --i) best[i] = best[i - 1];
  best[k] = time;
  // The save is written only when the time entered the table.
  AccessSaveData(SaveDataAccess::Write);
}

MissionRank GetMissionRank(int32_t missionLevel, int32_t mission, int32_t missionFailed, RaceTime time) {
  if (missionFailed == 1) return MissionRank::D;
  if (missionLevel < 0 || missionLevel >= MissionLevelCount || mission < 0 || mission >= MissionsPerLevel)
    return MissionRank::D;
  const MissionLimits& limits = MissionTable[missionLevel][mission];
  // Limits are whole seconds; with limits {7, 8, 10}, a run of 8.5 s misses A and B and gets C,
  // and anything over 10 s gets D.
  if (time <= limits.a * TicksPerSecond) return MissionRank::A;
  if (time <= limits.b * TicksPerSecond) return MissionRank::B;
  if (time <= limits.c * TicksPerSecond) return MissionRank::C;
  return MissionRank::D;
}

void RateMissionRun() {
  const MissionRank rank =
      GetMissionRank(RaceSetup.missionLevel, RaceSetup.mission, RaceResult.missionFailed, RaceState.raceTime);
  // The rank is stored for the results panel even when the indices are out of range, though in
  // that case nothing is saved.
  RaceResult.missionRank = rank;
  if (RaceSetup.missionLevel < 0 || RaceSetup.missionLevel >= MissionLevelCount || RaceSetup.mission < 0 ||
      RaceSetup.mission >= MissionsPerLevel)
    return;
  const int slot = RaceSetup.missionLevel * MissionsPerLevel + RaceSetup.mission;
  // The rank is saved only when its integer value beats the stored one, so a worse run keeps the
  // old best and writes nothing.
  if (static_cast<int>(rank) > SaveData.missionRanks[slot]) {
    SaveData.missionRanks[slot] = static_cast<uint8_t>(rank);
    AccessSaveData(SaveDataAccess::Write);
  }
}
