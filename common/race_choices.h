#pragma once
// The race choices the front-end fills and the race reads, and the enumerations both share.
#include <cstdint>

enum class EngineClass : int32_t { Class100cc = 0, Class150cc = 1, Class200cc = 2, Class250cc = 3 };
enum class Cup : int32_t { Mountain = 0, City = 1, Desert = 2, Coast = 3 };
enum class TimeOfDay : int32_t { Morning = 0, Noon = 1, Evening = 2, Night = 3, Midnight = 4 };
enum class MissionRank : int32_t { None = 0, D = 1, C = 2, B = 3, A = 4 };

constexpr int EngineClassCount = 4;
constexpr int CupCount = 4;
constexpr int CoursesPerCup = 3;
constexpr int TimeOfDayCount = 5;
constexpr int MissionLevelCount = 5;
constexpr int MissionsPerLevel = 5;

// Grand Prix when none of timeAttack, freeDrive and missionRun is set; the course loader
// tests missionRun first, then timeAttack, then freeDrive. All 0 at program start.
struct RaceSetupRecord {
  int32_t timeAttack = 0;
  int32_t freeDrive = 0;
  int32_t missionRun = 0;
  int32_t demo = 0;                      // the attract demo race runs
  Cup cup = Cup::Mountain;
  int32_t course = 0;                    // 1..3; 4 once a Grand Prix cup is over
  int32_t courseIndex = 0;               // cup * 3 + course - 1 of the last course folder loaded
  EngineClass engineClass = EngineClass::Class100cc;
  int32_t kartCount = 0;                 // 1..12, the player's kart included
  int32_t laps = 0;
  TimeOfDay timeOfDay = TimeOfDay::Morning;
  int32_t mirror = 0;
  int32_t& playerFigure;                 // the same storage as the race's KartTable.figure[0]
  int32_t playerKart = 0;                // kart type 0..7
  int32_t missionLevel = 0;              // 0..4
  int32_t mission = 0;                   // 0..4
};
// Defined by the race (race/race_choices.cpp), beside the kart table that holds the player's figure.
extern RaceSetupRecord RaceSetup;

// Every field back to 0, as at program start (the player's figure included).
void ResetRaceSetup();
// Night or midnight: the karts light their head lamps.
inline bool IsNightRace() {
  return RaceSetup.timeOfDay == TimeOfDay::Night || RaceSetup.timeOfDay == TimeOfDay::Midnight;
}
