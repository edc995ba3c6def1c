#pragma once
// The race's referee: clock, countdown, cameras and lights, checkpoints, laps and positions,
// the results and the race scene's exits.
#include <cstdint>
#include "common/race_choices.h"
#include "race/race_records.h"
#include "race/race_scene.h"

// Once a frame in the race scene, paused or not (the scene's step after the updates).
// Declared also in race/race_scene.h.
void UpdateRace();

// Called by the kart update at the end of its frame: gates and laps of every kart of the
// race, then (after the kart bumps) the race order.
void UpdateCheckpoints();
void UpdateRacePositions();

// Result settlement: the Time Attack top five and the Mission Run rank, each written to
// "save.dat" only when it improves.
void RecordTimeAttackTime();
void RateMissionRun();

// Prize money of a Grand Prix race, yen, by engine class and the player's final place.
extern const int64_t GrandPrixPrizeTable[EngineClassCount][MaxKarts];

// MissionLimits and MissionTable are declared in race/race_scene.h.

// The prize of a place (0 = 1st) in a class; 0 outside the table.
int64_t GetGrandPrixPrize(EngineClass engineClass, int32_t racePosition);
// The rank a run earns: D when failed, else by the mission's time limits.
MissionRank GetMissionRank(int32_t missionLevel, int32_t mission, int32_t missionFailed, RaceTime time);
