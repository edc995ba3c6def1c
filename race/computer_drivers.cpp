// Computer drivers: straight at the next route point (plus a random offset), heading turning after.
#include <cmath>

#include "common/race_choices.h"
#include "kit/math.h"
#include "race/course_package.h"
#include "race/driving.h"
#include "race/items_logic.h"
#include "race/race_records.h"

namespace {

// Compared with |dx| + |dz|, not true distance: dx 20 and dz 9 give 29, so the point is reached.
constexpr float ReachDistance = 30.0f;
// Radians per frame the drawn heading may turn.
constexpr float HeadingStep = 0.05f;
// Fraction of the remaining tilt taken each frame: a gap of 0.2 closes by 0.03.
constexpr float TiltFollow = 0.15f;
constexpr float KartRadius = 5.0f;
constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 6.283185307179586;

// The point driven to; a route without points (never given for races with computer karts)
// reads point 0 of whatever the table held.
Vector3 RoutePoint(int k) {
  int t = KartTable.routeTarget[k];
  // An out-of-range target reads point 0.
  if (t < 0 || t >= RouteCapacity) t = 0;
  return {RouteTable.x[t] + KartTable.routeOffset[k].x, 0, RouteTable.z[t] + KartTable.routeOffset[k].z};
}

float AngleToward(int k, Vector3 p) {
  const float dz = p.z - KartTable.position[k].z;
  const float dx = p.x - KartTable.position[k].x;
  // Angle in the XZ plane from +x toward +z, the same convention as the cos and sin in Move.
  return static_cast<float>(std::atan2(static_cast<double>(dz), static_cast<double>(dx)));
}

bool Racing() { return RaceState.phase == RacePhase::Go || RaceState.phase == RacePhase::Racing; }

void Move(int k) {
  Vector3& position = KartTable.position[k];
  Vector3& velocity = KartTable.velocity[k];
  // Speed grows only on the ground, unhit, not jumping and not frozen.
  if (KartTable.hitState[k] == KartHitState::None && KartTable.onGround[k] == 1 && KartTable.jumpFlight[k] == 0 &&
      KartTable.frozen[k] == 0)
    KartTable.speed[k] += KartTable.acceleration[k];
  // Saved before moving, so UpdateComputerKart can take this frame's z step.
  KartTable.previousPosition[k] = position;
  // During jump flight the velocity is left as it is.
  if (KartTable.jumpFlight[k] == 0) {
    // Once the player has finished the race flow lets the motion die away.
    if (RaceState.finished == 0) {
      const double angle = static_cast<double>(KartTable.routeAngle[k]);
      velocity.x = static_cast<float>(std::cos(angle)) * KartTable.speed[k];
      velocity.z = static_cast<float>(std::sin(angle)) * KartTable.speed[k];
    }
  }
  MoveKartByVelocity(k);
}

void TestReach(int k) {
  const Vector3 p = RoutePoint(k);
  if (std::fabs(p.x - KartTable.position[k].x) + std::fabs(p.z - KartTable.position[k].z) > ReachDistance) return;
  // Each reached point moves to the next and draws a new random offset, a smaller one in demo
  // races.
  KartTable.routeTarget[k] += 1;
  if (RaceSetup.demo == 1) {
    KartTable.routeOffset[k].x = static_cast<float>(GetRandomInt(10) - 5);
    KartTable.routeOffset[k].z = static_cast<float>(GetRandomInt(10) - 5);
  } else {
    KartTable.routeOffset[k].x = static_cast<float>(GetRandomInt(80) - 40);
    KartTable.routeOffset[k].z = static_cast<float>(GetRandomInt(80) - 40);
  }
  // Wraps past the last point back to 0.
  if (KartTable.routeTarget[k] >= RouteTable.count) KartTable.routeTarget[k] = 0;
  if (KartTable.routeTarget[k] < 0) KartTable.routeTarget[k] = RouteTable.count - 1;
}

// The drawn heading turns toward the point at 0.05 a frame, the short way round.
void TurnHeading(int k) {
  float a = AngleToward(k, RoutePoint(k));
  float h = KartTable.rotation[k].y;
  // When the two angles are more than π apart, both are shifted a full turn the opposite ways, so
  // the sign of d picks the shorter direction; the heading stored is the shifted one.
  if (static_cast<double>(h) - Pi > static_cast<double>(a)) {
    a = static_cast<float>(a + TwoPi);
    h = static_cast<float>(h - TwoPi);
  } else if (static_cast<double>(a) > static_cast<double>(h) + Pi) {
    a = static_cast<float>(a - TwoPi);
    h = static_cast<float>(h + TwoPi);
  }
  const float d = h - a;
  // Steps at most 0.05 a frame and snaps to the target once within it.
  if (d > HeadingStep) {
    KartTable.rotation[k].y = h - HeadingStep;
  } else if (d < -HeadingStep) {
    KartTable.rotation[k].y = h + HeadingStep;
  } else {
    KartTable.rotation[k].y = a;
  }
}

}  // namespace

void UpdateComputerKart(int kart) {
  if (kart < 0 || kart >= MaxKarts) return;
  const int k = kart;
  // The aim follows the current point every frame, before moving.
  KartTable.routeAngle[k] = AngleToward(k, RoutePoint(k));
  if (Racing()) Move(k);
  // The z step feeds UpdateCheckpoints, where a positive step at next = n + 1 completes a lap.
  KartTable.stepZ[k] = KartTable.position[k].z - KartTable.previousPosition[k].z;
  UpdateComputerSpeedState(k);
  UpdateComputerItems(k);
  // Tested after moving, so a point reached this frame is replaced at once.
  TestReach(k);
  if (KartTable.hitState[k] == KartHitState::None && KartTable.onGround[k] == 1 && KartTable.jumpFlight[k] == 0 &&
      Racing())
    TurnHeading(k);
  // The tilt target starts at the current tilt; only a landing in course collision changes it, so
  // an airborne kart keeps its tilt.
  KartTable.tiltTarget[k].x = KartTable.rotation[k].x;
  KartTable.tiltTarget[k].z = KartTable.rotation[k].z;
  // No course collision during jump flight.
  if (KartTable.jumpFlight[k] == 0) CollideWithCourse(CourseCollisionKind::Kart, k, KartRadius);
  KartTable.rotation[k].x += (KartTable.tiltTarget[k].x - KartTable.rotation[k].x) * TiltFollow;
  KartTable.rotation[k].z += (KartTable.tiltTarget[k].z - KartTable.rotation[k].z) * TiltFollow;
}
