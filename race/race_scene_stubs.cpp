// Race steps not written yet: each moves to its own file when its part of the race is built.
#include "race/race_scene.h"

void UpdateKarts() {}
void UpdateItemsInFlight() {}
void UpdateCourseObjects() {}
void UpdateRace() {}
void DrawSkyAndCourse() {}
void DrawKarts() {}
void DrawCourseObjects() {}
void DrawItemsInFlight() {}
void DrawBarriers() {}
void DrawIceBlocks() {}
void DrawRaceHudSmall() {}
void DrawRaceHudLarge() {}
void DrawDemoCaption() {}
