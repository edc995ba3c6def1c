// Computer drivers: route following, the heading's turn, the reach test and offsets; kart bumps.
#include <algorithm>
#include <cmath>

#include "driving_fixture.h"
#include "race/driving.h"

using namespace driving_fixture;

namespace {

constexpr float HalfPi = 1.5707964f;

class ComputerDrivers : public DrivingTest {
 protected:
  // Each test starts on a flat floor 2000 across at height 0, racing with two karts. Kart 1 is
  // grounded and faces HalfPi, and the route has three points. The looping tests call SetUp and
  // TearDown for every case, so one case's changes do not leak into the next.
  void SetUp() override {
    DrivingTest::SetUp();
    Frames f;
    AddFloor(&f[0], -1000, -1000, 1000, 1000, 0);
    LoadCourseModel(f);
    RaceSetup.kartCount = 2;
    RaceState.phase = RacePhase::Racing;
    KartTable.onGround[1] = 1;
    KartTable.topSpeed[1] = 30;
    KartTable.rotation[1].y = HalfPi;
    RouteTable.count = 3;
    RouteTable.x[0] = 100, RouteTable.z[0] = 0;
    RouteTable.x[1] = 500, RouteTable.z[1] = 500;
    RouteTable.x[2] = -500, RouteTable.z[2] = 0;
  }
};

}  // namespace

// The heading moves at most 0.05 a frame. From pi/2, 31 steps leave about 0.0708, more than one
// step. After frame 31 only about 0.0208 is left, so frame 32 snaps onto 0 instead of
// overshooting.
TEST_F(ComputerDrivers, HeadingTurnsTowardThePointAtAFixedRate) {
  // Standing at the origin, point 0 along +x: the motion points there at once, the heading
  // needs 32 frames from pi/2, the last step landing exactly on 0.
  for (int f = 1; f <= 32; ++f) {
    UpdateComputerKart(1);
    EXPECT_EQ(KartTable.routeAngle[1], 0.0f);
    if (f < 32) {
      EXPECT_NEAR(KartTable.rotation[1].y, HalfPi - 0.05f * f, 1e-5) << f;
    }
  }
  EXPECT_EQ(KartTable.rotation[1].y, 0.0f);
  EXPECT_EQ(KartTable.position[1].x, 0.0f);  // no acceleration, no speed

  // From heading 3.0 toward -3.0 it turns the short way, through pi.
  RouteTable.x[0] = 100 * std::cos(-3.0f);
  RouteTable.z[0] = 100 * std::sin(-3.0f);
  KartTable.rotation[1].y = 3.0f;
  UpdateComputerKart(1);
  // Point 0 now lies at angle -3.0. From 3.0 the raw gap of -6.0 wraps to about +0.283, so the
  // heading steps up to 3.05 and is then brought back by 2 pi.
  EXPECT_NEAR(KartTable.rotation[1].y, 3.05f - 6.2831855f, 1e-5);
  for (int f = 2; f <= 5; ++f) UpdateComputerKart(1);
  EXPECT_NEAR(KartTable.rotation[1].y, 3.05f - 6.2831855f + 4 * 0.05f, 1e-5);
  // After four more steps the heading is about -3.0332. The last 0.0332 is under one step, so this
  // frame lands exactly on routeAngle.
  UpdateComputerKart(1);
  EXPECT_EQ(KartTable.rotation[1].y, KartTable.routeAngle[1]);
}

// Each setter alone must keep the heading at HalfPi: a spinning hit, leaving the ground, or the
// countdown.
TEST_F(ComputerDrivers, HeadingHeldWhileHitOffTheGroundOrBeforeTheStart) {
  struct Case {
    const char* name;
    void (*set)();
  };
  const Case cases[] = {
      {"hit", [] { KartTable.hitState[1] = KartHitState::Spinning; }},
      {"off the ground", [] { KartTable.onGround[1] = 0; }},
      {"countdown", [] { RaceState.phase = RacePhase::Countdown; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.set();
    UpdateComputerKart(1);
    EXPECT_EQ(KartTable.rotation[1].y, HalfPi);
    TearDown();
  }
  // Frozen only: no acceleration, but the heading turns.
  SetUp();
  KartTable.frozen[1] = 1;
  KartTable.acceleration[1] = 0.1f;
  UpdateComputerKart(1);
  EXPECT_LT(KartTable.rotation[1].y, HalfPi);
  // A frozen kart keeps speed 0 although acceleration is 0.1.
  EXPECT_EQ(KartTable.speed[1], 0.0f);
}

// Speed gains 0.5 a frame and is capped at 3.0. The move adds this frame's gain to the capped
// speed of the frame before. Frame 6 moves 3.0, and from frame 7 every move is 3.5. Point 0 at (0,
// 1000) lies straight along +z from (0, -200), so x stays near 0.
TEST_F(ComputerDrivers, AcceleratesAlongTheRouteAngleUpToTheCap) {
  KartTable.acceleration[1] = 0.5f;
  KartTable.position[1] = {0, 0, -200};
  RouteTable.x[0] = 0;
  RouteTable.z[0] = 1000;
  float lastZ = -200;
  for (int f = 1; f <= 20; ++f) {
    UpdateComputerKart(1);
    // The move uses the capped speed of the frame before plus this frame's gain.
    const float moved = KartTable.position[1].z - lastZ;
    EXPECT_NEAR(moved, std::min(0.5f * f, 3.0f + 0.5f), 1e-4) << f;
    EXPECT_FLOAT_EQ(KartTable.stepZ[1], moved);
    EXPECT_LE(KartTable.speed[1], 3.0f);
    lastZ = KartTable.position[1].z;
  }
  EXPECT_NEAR(KartTable.position[1].x, 0.0f, 1e-3);
  EXPECT_EQ(KartTable.position[1].y, 0.0f);

  // Once the player has finished the motion is no longer steered.
  RaceState.finished = 1;
  // Once the player has finished, the stored velocity is applied unchanged: x moves by exactly 1
  // and z by 0.
  KartTable.velocity[1] = {1, 0, 0};
  const Vector3 before = KartTable.position[1];
  UpdateComputerKart(1);
  EXPECT_FLOAT_EQ(KartTable.position[1].x, before.x + 1);
  EXPECT_FLOAT_EQ(KartTable.position[1].z, before.z);
}

// The case values fit a reach test on the sum of the absolute x and z differences. (80, -10) to
// point 0 at (100, 0) gives 20 + 10 = 30, which reaches. 79.5 gives 30.5, which does not. Offsets
// are random, so each case is drawn 50 times against its limit: 40 in a race, 5 in the demo, 0
// when the point is not reached.
TEST_F(ComputerDrivers, ReachTestAdvancesAndWrapsTheRoute) {
  struct Case {
    const char* name;
    int target;
    Vector3 position;
    RacePhase phase;
    int demo;
    int wantTarget;
    float offsetLimit;
  };
  const Case cases[] = {
      {"exactly 30 reaches", 0, {80, 0, -10}, RacePhase::Racing, 0, 1, 40},
      {"beyond 30 does not", 0, {79.5f, 0, -10}, RacePhase::Racing, 0, 0, 0},
      {"the last point wraps to 0", 2, {-500, 0, 20}, RacePhase::Racing, 0, 0, 40},
      {"also before the start", 0, {100, 0, 0}, RacePhase::Countdown, 0, 1, 40},
      {"the demo draws small offsets", 0, {100, 0, 0}, RacePhase::Racing, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    KartTable.routeTarget[1] = c.target;
    KartTable.position[1] = c.position;
    KartTable.previousPosition[1] = c.position;
    RaceState.phase = c.phase;
    RaceSetup.demo = c.demo;
    for (int draw = 0; draw < 50; ++draw) {
      // The target, offset and position are reset before every draw, because the call advances the
      // target and may move the kart.
      KartTable.routeTarget[1] = c.target;
      KartTable.routeOffset[1] = {};
      KartTable.position[1] = c.position;
      UpdateComputerKart(1);
      EXPECT_EQ(KartTable.routeTarget[1], c.wantTarget);
      EXPECT_LE(std::fabs(KartTable.routeOffset[1].x), c.offsetLimit);
      EXPECT_LE(std::fabs(KartTable.routeOffset[1].z), c.offsetLimit);
      EXPECT_EQ(KartTable.routeOffset[1].y, 0.0f);
    }
    TearDown();
  }

  // A route of one point: reached, wrapped to 0 and circled, a new offset at every pass.
  RouteTable.count = 1;
  KartTable.routeTarget[1] = 0;
  KartTable.position[1] = {100, 0, 0};
  // With one point, target 0 plus one wraps straight back to 0.
  UpdateComputerKart(1);
  EXPECT_EQ(KartTable.routeTarget[1], 0);
}

TEST_F(ComputerDrivers, LaunchedKartRisesAndFallsInPlace) {
  KartTable.hitState[1] = KartHitState::Launched;
  KartTable.speed[1] = 0;
  KartTable.velocity[1] = {0, 3, 0};
  KartTable.acceleration[1] = 0.5f;
  KartTable.position[1] = {300, 0, 300};
  float top = 0;
  // The loop runs at least two frames because kart 1 starts grounded from SetUp. It stops when the
  // kart is down again, or at 200 frames.
  for (int f = 0; f < 200 && (f < 2 || KartTable.onGround[1] == 0); ++f) {
    UpdateComputerKart(1);
    top = std::max(top, KartTable.position[1].y);
  }
  EXPECT_GT(top, 50.0f);
  EXPECT_EQ(KartTable.onGround[1], 1);
  // With speed 0 only y changes, so x and z stay at 300.
  EXPECT_EQ(KartTable.position[1].x, 300.0f);
  EXPECT_EQ(KartTable.position[1].z, 300.0f);
  EXPECT_EQ(KartTable.position[1].y, 0.0f);
}

TEST_F(ComputerDrivers, NeighbouringKartsArePushedApartHalfEach) {
  RaceSetup.kartCount = 4;
  struct Case {
    const char* name;
    Vector3 a, b;
    Vector3 wantA, wantB;
  };
  // Each kart moves half the overlap along the line between them. Ten apart becomes 13.333332
  // apart, each side moving about 1.6667. At the bump distance or beyond, or at one shared point
  // with no direction, nothing moves.
  const float push = (13.333332f - 10.0f) * 0.5f;
  const Case cases[] = {
      {"10 apart on flat ground", {0, 0, 0}, {10, 0, 0}, {-push, 0, 0}, {10 + push, 0, 0}},
      {"exactly at the bump distance", {0, 0, 0}, {0, 0, 13.333332f}, {0, 0, 0}, {0, 0, 13.333332f}},
      {"farther", {0, 0, 0}, {0, 0, 20}, {0, 0, 0}, {0, 0, 20}},
      {"one above the other", {5, 0, 5}, {5, 10, 5}, {5, -push, 5}, {5, 10 + push, 5}},
      {"at the same place", {7, 0, 7}, {7, 0, 7}, {7, 0, 7}, {7, 0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on pair (0,1) and again on pair (2,3), so the result does not depend on which
    // indexes are used.
    for (int pair : {0, 2}) {
      KartTable.position[pair] = c.a;
      KartTable.position[pair + 1] = c.b;
      // Keep the other pair far away.
      KartTable.position[2 - pair] = {1000, 0, 1000};
      KartTable.position[3 - pair] = {-1000, 0, -1000};
      CollideKarts();
      EXPECT_FLOAT_EQ(KartTable.position[pair].x, c.wantA.x);
      EXPECT_FLOAT_EQ(KartTable.position[pair].y, c.wantA.y);
      EXPECT_FLOAT_EQ(KartTable.position[pair].z, c.wantA.z);
      EXPECT_FLOAT_EQ(KartTable.position[pair + 1].x, c.wantB.x);
      EXPECT_FLOAT_EQ(KartTable.position[pair + 1].y, c.wantB.y);
      EXPECT_FLOAT_EQ(KartTable.position[pair + 1].z, c.wantB.z);
    }
  }

  // Karts beyond the race's count are neither read nor moved.
  RaceSetup.kartCount = 1;
  // Kart 1 would be pushed if counted, since it is only 1 unit from kart 0.
  KartTable.position[0] = {0, 0, 0};
  KartTable.position[1] = {1, 0, 0};
  CollideKarts();
  EXPECT_EQ(KartTable.position[0].x, 0.0f);
  EXPECT_EQ(KartTable.position[1].x, 1.0f);
}
