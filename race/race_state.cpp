/*
 * Defines the race's state and result records and the two resets that the race set-up calls.
 */
#include "race/race_state.h"

RaceStateRecord RaceState;
RaceResultRecord RaceResult;

void ResetRaceProgress() {
  RaceState.phase = RacePhase::Countdown;
  RaceState.frame = 0;
  RaceState.finished = 0;
  RaceState.postFinishFrames = 0;
  RaceState.finishFade = 0;
  RaceState.resultSettled = 0;
  RaceResult.missionFailed = 0;
  RaceResult.missionRank = MissionRank::None;
}

void ResetPlayerRaceState() {
  RaceState.raceTime = 0;
  RaceState.cameraPosition = {0, 0, 0};
  RaceState.cameraAngles = {0, 0, 0};
  RaceState.startBoost = StartBoost::None;
  // The bound includes UFO; kinds after it keep their counters.
  for (int kind = 0; kind <= static_cast<int>(ItemKind::UFO); ++kind) RaceState.itemRepeat[kind] = 0;
}
