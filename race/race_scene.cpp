#include "race/race_scene.h"

#include "race/race_state.h"

void UpdateRaceScene() {
  if (RaceState.paused == 0) UpdateKarts();
  // Any of these steps may pause the race; the flag is looked at again before each.
  if (RaceState.paused == 0) {
    if (RaceState.phase >= RacePhase::Go) {
      UpdateItemsInFlight();
      if (RaceState.paused == 0) UpdateCourseObjects();
    } else {
      UpdateCourseObjects();
    }
  }
  UpdateRace();
}
