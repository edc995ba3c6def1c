#include "common/race_choices.h"

#include "race/kart_state.h"

// Here rather than with the record: the player's figure is entry 0 of the kart table.
RaceSetupRecord RaceSetup{.playerFigure = KartTable.figure[0]};

void ResetRaceSetup() {
  RaceSetup.timeAttack = 0;
  RaceSetup.freeDrive = 0;
  RaceSetup.missionRun = 0;
  RaceSetup.demo = 0;
  RaceSetup.cup = Cup::Mountain;
  RaceSetup.course = 0;
  RaceSetup.courseIndex = 0;
  RaceSetup.engineClass = EngineClass::Class100cc;
  RaceSetup.kartCount = 0;
  RaceSetup.laps = 0;
  RaceSetup.timeOfDay = TimeOfDay::Morning;
  RaceSetup.mirror = 0;
  RaceSetup.playerFigure = 0;
  RaceSetup.playerKart = 0;
  RaceSetup.missionLevel = 0;
  RaceSetup.mission = 0;
}
