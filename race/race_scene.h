#pragma once
// The race as the rest of the game sees it: starting one, the scene's steps in the order the
// main loop calls them each frame, and the few race records the front end reads or resets.
// Outside the race this is the one race header there is.
#include <cstdint>
#include "common/race_choices.h"

// Starting a race (the front end and the attract demo): the course RaceSetup names, then the
// first frame's state. Declared also in race/course_loading.h and race/race_setup.h.
void LoadCourse();
void SetUpRace();
// The kit's shader-model level, stored by start-up; head lights need 300 or more.
extern int32_t ShaderModelLevel;

// The updates of one frame in order: karts, items in flight (from phase Go on), course objects,
// each skipped while the race is paused, then the race flow, which runs paused or not.
void UpdateRaceScene();

// Updates, skipped while the race is paused (items only from phase Go on).
void UpdateKarts();
void UpdateItemsInFlight();
void UpdateCourseObjects();
// The race flow: runs every frame, paused or not.
void UpdateRace();

// 3D drawing into SceneScreen.
void DrawSkyAndCourse();
// Its two halves, in that order (the race frame benchmark times them apart).
void DrawSky();
void DrawCourse();
void DrawKarts();
void DrawCourseObjects();
void DrawItemsInFlight();
void DrawBarriers();
void DrawIceBlocks();

// On the back buffer, unmirrored: the overlay of a race, or the caption of the attract demo.
void DrawRaceHudSmall();
void DrawRaceHudLarge();
void DrawDemoCaption();

// The result of the race and of the Grand Prix cup so far.
struct RaceResultRecord {
  int64_t prize = 0;     // yen of this Grand Prix race
  int64_t cupPrize = 0;  // sum of the cup's races so far
  MissionRank missionRank = MissionRank::None;
  int32_t missionFailed = 0;
};
extern RaceResultRecord RaceResult;

// Mission Run time limits in seconds for ranks A, B and C, by level and mission.
struct MissionLimits {
  int32_t a, b, c;
};
extern const MissionLimits MissionTable[MissionLevelCount][MissionsPerLevel];
