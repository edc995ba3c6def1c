#pragma once
// One race's progress and result.
#include <cstdint>
#include "common/race_choices.h"
#include "kit/types.h"
#include "race/items.h"
#include "race/race_scene.h"  // RaceResultRecord

// 100-nanosecond ticks.
using RaceTime = int64_t;
constexpr RaceTime RaceTimePerFrame = 166666;
// The clock's cap, shown as 99:59.99; also an empty Time Attack record.
constexpr RaceTime RaceTimeCap = 59999999999;

enum class RacePhase : int32_t { Countdown = 1, Go = 2, Racing = 3 };
enum class StartBoost : int32_t { None = 0, Good = 1, TooEarly = 2 };

struct RaceStateRecord {
  RacePhase phase = RacePhase::Countdown;
  int32_t frame = 0;  // counted in Countdown and Go; stops at 300
  int32_t finished = 0;
  float finishFade = 0;  // 0..1, the finish banner's scale
  int32_t postFinishFrames = 0;
  int32_t resultSettled = 0;
  int32_t paused = 0;
  RaceTime raceTime = 0;
  StartBoost startBoost = StartBoost::None;
  Vector3 cameraPosition;
  Vector3 cameraAngles;  // y: camera yaw
  int32_t rearView = 0;
  float speedDisplay = 0;
  double speedNeedle = 0;
  int32_t speedDigits[3] = {};  // ones, tens, hundreds
  int32_t braking = 0;
  int32_t itemRepeat[ItemKindCount] = {};  // the player's run of each kind received
  KitHandle headLights[2] = {-1, -1};       // spot lights of a night race
  Vector3 headLightPositions[2];
};
extern RaceStateRecord RaceState;

// The race set-up's reset of the progress and result: phase Countdown, frame, finished,
// postFinishFrames, finishFade, resultSettled, missionFailed 0 and missionRank None.
// prize, cupPrize and paused are left as they are.
void ResetRaceProgress();
// The player's own values at a set-up with a player: race time, camera, start boost and the
// repeat counters of kinds 0..8 (the Star and IceBall counters outlive the race).
void ResetPlayerRaceState();
