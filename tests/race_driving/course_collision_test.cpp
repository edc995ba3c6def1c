// Spheres against small course models: wall pushes, ground rules by kind, dash and goal pads.
#include <cmath>

#include "driving_fixture.h"
#include "race/driving.h"

using namespace driving_fixture;

namespace {

// Road at y 0 for x below 30, a wall at x = 20 facing the road, and beyond it, with no road
// under them, a dash pad (x 40..60, z 0..10) and a goal (x 40..60, z 50..60) at y 0.5.
Frames FlatCourse() {
  Frames f;
  AddFloor(&f[0], -100, -100, 30, 100, 0);
  AddWallFacingMinusX(&f[1], 20, -100, 100, -10, 30);
  AddFloor(&f[2], 40, 0, 60, 10, 0.5f);
  AddFloor(&f[4], 40, 50, 60, 60, 0.5f);
  return f;
}

class CourseCollision : public DrivingTest {};

}  // namespace

TEST_F(CourseCollision, PlayerIsPushedOutOfAWallInOneCallAndPaysForEveryPush) {
  LoadCourseModel(FlatCourse());
  // 2.5 units into the wall: three one-unit pushes.
  KartTable.position[0] = {17.5f, 0, 0};
  KartTable.speed[0] = 1.0f;
  CollideWithCourse(CourseCollisionKind::PlayerKart, 7, 5.0f);  // the index is not used
  EXPECT_FLOAT_EQ(KartTable.position[0].x, 14.5f);
  EXPECT_FLOAT_EQ(KartTable.speed[0], 1.0f * 0.9f * 0.9f * 0.9f);
  EXPECT_EQ(KartTable.onGround[0], 1);
  EXPECT_EQ(RaceResult.missionFailed, 0);
}

TEST_F(CourseCollision, ComputerKartAndThrownItemsGetOnePushACall) {
  LoadCourseModel(FlatCourse());
  RaceSetup.kartCount = 3;
  KartTable.position[2] = {17.5f, 0, 0};
  KartTable.speed[2] = 1.0f;
  CollideWithCourse(CourseCollisionKind::Kart, 2, 5.0f);
  EXPECT_FLOAT_EQ(KartTable.position[2].x, 16.5f);
  EXPECT_FLOAT_EQ(KartTable.speed[2], 1.0f);
  CollideWithCourse(CourseCollisionKind::Kart, 2, 5.0f);
  CollideWithCourse(CourseCollisionKind::Kart, 2, 5.0f);
  EXPECT_FLOAT_EQ(KartTable.position[2].x, 14.5f);
  CollideWithCourse(CourseCollisionKind::Kart, 2, 5.0f);
  EXPECT_FLOAT_EQ(KartTable.position[2].x, 14.5f);  // free now

  // A shell is reflected at each push, again in the next call while it still touches.
  GreenComaPool.position[9] = {16.0f, 0, 0};
  GreenComaPool.velocity[9] = {2, 0, 1};
  CollideWithCourse(CourseCollisionKind::GreenComa, 9, 5.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.position[9].x, 15.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.velocity[9].x, -2.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.velocity[9].z, 1.0f);
  CollideWithCourse(CourseCollisionKind::GreenComa, 9, 5.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.position[9].x, 14.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.velocity[9].x, 2.0f);

  // The item's wall query reaches as far as its speed, the touch test only its radius.
  IceBallPool.position[0] = {10.0f, 0, 0};
  IceBallPool.velocity[0] = {8, 0, 0};
  CollideWithCourse(CourseCollisionKind::IceBall, 0, 5.0f);
  EXPECT_FLOAT_EQ(IceBallPool.position[0].x, 10.0f);
  EXPECT_FLOAT_EQ(IceBallPool.velocity[0].x, 8.0f);
}

TEST_F(CourseCollision, OilAndStonesAreNeverPushedOutOfWalls) {
  LoadCourseModel(FlatCourse());
  OilPool.position[3] = {18.0f, 2, 0};
  OilPool.velocity[3] = {0, -1, 0};
  CollideWithCourse(CourseCollisionKind::Oil, 3, 5.0f);
  EXPECT_FLOAT_EQ(OilPool.position[3].x, 18.0f);
  EXPECT_FLOAT_EQ(OilPool.position[3].y, 0.0f);
  EXPECT_FLOAT_EQ(OilPool.velocity[3].y, 0.0f);

  // A stone rests 25 above the first polygon found: the road (frame 0) before the wall.
  StoneObjectTable.position[1] = {18.0f, 20, 0};
  CollideWithCourse(CourseCollisionKind::Stone, 1, 25.0f);
  EXPECT_FLOAT_EQ(StoneObjectTable.position[1].x, 18.0f);
  EXPECT_FLOAT_EQ(StoneObjectTable.position[1].y, 25.0f);
}

TEST_F(CourseCollision, StoneRestsOnAWallWhenThatIsTheFirstPolygonFound) {
  Frames f;
  AddWallFacingMinusX(&f[1], 20, -100, 100, -10, 30);
  LoadCourseModel(f);
  StoneObjectTable.position[0] = {10.0f, 12.0f, 3.0f};
  CollideWithCourse(CourseCollisionKind::Stone, 0, 25.0f);
  // The wall's nearest point to the centre lies at the centre's own height.
  EXPECT_FLOAT_EQ(StoneObjectTable.position[0].y, 37.0f);
  EXPECT_FLOAT_EQ(StoneObjectTable.position[0].x, 10.0f);
}

TEST_F(CourseCollision, GroundRulesByKind) {
  LoadCourseModel(FlatCourse());
  struct Case {
    const char* name;
    CourseCollisionKind kind;
    Vector3 position, velocity;
    Vector3 wantPosition, wantVelocity;
    int wantOnGround;  // -1: not a kart
  };
  const Case cases[] = {
      {"player falling onto the road", CourseCollisionKind::PlayerKart, {0, 3, 0}, {0.5f, -0.5f, 0}, {0, 0, 0}, {0.5f, 0, 0}, 1},
      {"player still rising", CourseCollisionKind::PlayerKart, {0, 3, 0}, {0, 2.9f, 0}, {0, 3, 0}, {0, 2.9f, 0}, 0},
      {"player at the limit", CourseCollisionKind::PlayerKart, {0, 3, 0}, {0, 0.001f, 0}, {0, 3, 0}, {0, 0.001f, 0}, 0},
      {"player out of reach", CourseCollisionKind::PlayerKart, {0, 6, 0}, {0, -1, 0}, {0, 6, 0}, {0, -1, 0}, 0},
      {"kart rising slowly", CourseCollisionKind::Kart, {0, 3, 0}, {0, 1.0f, 0}, {0, 0, 0}, {0, 0, 0}, 1},
      {"kart rising fast", CourseCollisionKind::Kart, {0, 3, 0}, {0, 1.01f, 0}, {0, 3, 0}, {0, 1.01f, 0}, 0},
      {"kart ignores the goal", CourseCollisionKind::Kart, {50, 3, 55}, {0, -1, 0}, {50, 3, 55}, {0, -1, 0}, 0},
      {"bakudan bounces", CourseCollisionKind::Bakudan, {0, 3, 0}, {2, -3, 1}, {0, 5, 0}, {1.6f, 2.4f, 0.8f}, -1},
      {"shell rests on the road", CourseCollisionKind::MagnetComa, {0, 4, 0}, {1, 3, 0}, {0, 0, 0}, {1, 0, 0}, -1},
      {"whirlwind", CourseCollisionKind::Tatumaki, {0, 4, 0}, {1, -2, 0}, {0, 0, 0}, {1, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vector3* pos = nullptr;
    Vector3* vel = nullptr;
    int kart = -1;
    switch (c.kind) {
      case CourseCollisionKind::PlayerKart: kart = 0; break;
      case CourseCollisionKind::Kart: kart = 4; break;
      case CourseCollisionKind::Bakudan: pos = &BakudanPool.position[5], vel = &BakudanPool.velocity[5]; break;
      case CourseCollisionKind::MagnetComa: pos = &MagnetComaPool.position[5], vel = &MagnetComaPool.velocity[5]; break;
      default: pos = &TatumakiPool.position[5], vel = &TatumakiPool.velocity[5]; break;
    }
    if (kart >= 0) {
      pos = &KartTable.position[kart];
      vel = &KartTable.velocity[kart];
      KartTable.onGround[kart] = 1 - c.wantOnGround;
    }
    *pos = c.position;
    *vel = c.velocity;
    CollideWithCourse(c.kind, kart >= 0 ? kart : 5, 5.0f);
    EXPECT_FLOAT_EQ(pos->x, c.wantPosition.x);
    EXPECT_FLOAT_EQ(pos->y, c.wantPosition.y);
    EXPECT_FLOAT_EQ(pos->z, c.wantPosition.z);
    EXPECT_FLOAT_EQ(vel->x, c.wantVelocity.x);
    EXPECT_FLOAT_EQ(vel->y, c.wantVelocity.y);
    EXPECT_FLOAT_EQ(vel->z, c.wantVelocity.z);
    if (kart >= 0) {
      EXPECT_EQ(KartTable.onGround[kart], c.wantOnGround);
    }
  }
}

TEST_F(CourseCollision, FirstRoadPolygonDecidesForThePlayer) {
  // A vertical road polygon listed before the flat one: nothing is accepted.
  Frames f;
  AddWallFacingMinusX(&f[0], 3, -10, 10, -5, 10);
  AddFloor(&f[0], -100, -100, 100, 100, 0);
  LoadCourseModel(f);
  KartTable.position[0] = {0, 2, -5};
  KartTable.velocity[0] = {0, -0.05f, 0};
  CollideWithCourse(CourseCollisionKind::PlayerKart, 0, 5.0f);
  EXPECT_EQ(KartTable.onGround[0], 0);
  EXPECT_FLOAT_EQ(KartTable.position[0].y, 2.0f);

  // A computer kart takes it all the same: no test of the normal, nudged by its horizontal part.
  KartTable.position[1] = {0, 2, -5};
  KartTable.velocity[1] = {0, -0.05f, 0};
  CollideWithCourse(CourseCollisionKind::Kart, 1, 5.0f);
  EXPECT_EQ(KartTable.onGround[1], 1);
  EXPECT_FLOAT_EQ(KartTable.position[1].x, -1.0f);
  EXPECT_FLOAT_EQ(KartTable.position[1].y, 2.0f);  // the nearest point lies at the centre's height
}

TEST_F(CourseCollision, KartsOnASlopeTiltAndComputerKartsAreNudged) {
  // A slope rising toward +x: normal (-s, c, 0).
  Frames f;
  f[0].push_back({{-50, -25, -50}, {-50, -25, 50}, {50, 25, 50}});
  f[0].push_back({{-50, -25, -50}, {50, 25, 50}, {50, 25, -50}});
  LoadCourseModel(f);
  const float len = std::sqrt(1.0f + 0.25f);
  const float nx = -0.5f / len, ny = 1.0f / len;
  for (int kart : {0, 3}) {
    SCOPED_TRACE(kart);
    KartTable.position[kart] = {0, 2, 7};
    KartTable.velocity[kart] = {0, 0, 0};
    CollideWithCourse(kart == 0 ? CourseCollisionKind::PlayerKart : CourseCollisionKind::Kart, kart, 5.0f);
    EXPECT_EQ(KartTable.onGround[kart], 1);
    EXPECT_NEAR(KartTable.tiltTarget[kart].x, 0.0f, 1e-6);
    EXPECT_NEAR(KartTable.tiltTarget[kart].z, -nx, 1e-6);
    // The nearest point of the plane from (0, 2, 7): 2 * ny along the normal, down the slope.
    const float foot = 2 * ny;
    EXPECT_NEAR(KartTable.position[kart].y, 2 - foot * ny, 1e-5);
    EXPECT_NEAR(KartTable.position[kart].x, kart == 0 ? 0 : nx, 1e-5);  // only y comes from the hit
    EXPECT_FLOAT_EQ(KartTable.position[kart].z, 7.0f);
  }
}

TEST_F(CourseCollision, DashAndGoalPads) {
  LoadCourseModel(FlatCourse());
  RaceSetup.missionRun = 1;
  struct Case {
    const char* name;
    Vector3 position;
    int failed, finished;
    int wantFinished;
    DashState wantDash;
  };
  const Case cases[] = {
      {"dash pad", {50, 2, 5}, 0, 0, 0, DashState::Dash},
      {"goal finishes", {50, 2, 55}, 0, 0, 1, DashState::Dash},
      {"goal of a failed run only dashes", {50, 2, 55}, 1, 0, 0, DashState::Dash},
      {"goal after the finish", {50, 2, 55}, 0, 1, 1, DashState::Dash},
      {"road", {-50, 2, 55}, 0, 0, 0, DashState::DashFade},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KartTable.position[0] = c.position;
    KartTable.velocity[0] = {};
    KartTable.dashState[0] = DashState::DashFade;
    KartTable.dashFrames[0] = 12;
    RaceResult.missionFailed = c.failed;
    RaceState.finished = c.finished;
    CollideWithCourse(CourseCollisionKind::PlayerKart, 0, 5.0f);
    EXPECT_EQ(KartTable.onGround[0], 1);
    EXPECT_EQ(RaceState.finished, c.wantFinished);
    EXPECT_EQ(KartTable.dashState[0], c.wantDash);
    EXPECT_EQ(KartTable.dashFrames[0], c.wantDash == DashState::Dash ? 0 : 12);
    EXPECT_FLOAT_EQ(KartTable.position[0].y, c.position.x > 0 ? 0.5f : 0.0f);
  }

  // A computer kart dashes on a dash pad too.
  KartTable.position[2] = {50, 2, 5};
  KartTable.velocity[2] = {};
  CollideWithCourse(CourseCollisionKind::Kart, 2, 5.0f);
  EXPECT_EQ(KartTable.dashState[2], DashState::Dash);
}

TEST_F(CourseCollision, AvoidWallsMissionFailsAtTheFirstContactOnly) {
  LoadCourseModel(FlatCourse());
  RaceSetup.missionRun = 1;
  MissionInfo.goal = static_cast<int32_t>(MissionGoal::AvoidWalls);
  KartTable.position[0] = {16.0f, 0, 0};
  KartTable.speed[0] = 2.0f;
  CollideWithCourse(CourseCollisionKind::PlayerKart, 0, 5.0f);
  EXPECT_EQ(RaceResult.missionFailed, 1);
  EXPECT_EQ(RaceState.finished, 1);
  // 4 from the wall, then exactly 5, which still touches: two pushes.
  EXPECT_FLOAT_EQ(KartTable.position[0].x, 14.0f);
  EXPECT_FLOAT_EQ(KartTable.speed[0], 2.0f * 0.9f * 0.9f);

  // Later contacts cost only speed.
  RaceState.finished = 0;
  RaceResult.missionFailed = 1;
  KartTable.position[0] = {16.0f, 0, 0};
  CollideWithCourse(CourseCollisionKind::PlayerKart, 0, 5.0f);
  EXPECT_EQ(RaceState.finished, 0);
  EXPECT_FLOAT_EQ(KartTable.speed[0], 2.0f * 0.9f * 0.9f * 0.9f * 0.9f);

  // Other missions never fail at a wall.
  MissionInfo.goal = static_cast<int32_t>(MissionGoal::AvoidItems);
  RaceResult.missionFailed = 0;
  KartTable.position[0] = {16.0f, 0, 0};
  CollideWithCourse(CourseCollisionKind::PlayerKart, 0, 5.0f);
  EXPECT_EQ(RaceResult.missionFailed, 0);
}

TEST_F(CourseCollision, PlayerInACornerIsPushedUntilFreeOfBothWalls) {
  Frames f = FlatCourse();
  // A second wall at z = 20 facing -z.
  f[1].push_back({{-100, -10, 20}, {100, 30, 20}, {100, -10, 20}});
  f[1].push_back({{-100, -10, 20}, {100, 30, 20}, {-100, 30, 20}});
  LoadCourseModel(f);
  KartTable.position[0] = {17.0f, 0, 17.0f};
  KartTable.speed[0] = 1.0f;
  CollideWithCourse(CourseCollisionKind::PlayerKart, 0, 5.0f);
  EXPECT_LE(KartTable.position[0].x, 15.0f);
  EXPECT_LE(KartTable.position[0].z, 15.0f);
  EXPECT_LT(KartTable.speed[0], 1.0f);
}

TEST_F(CourseCollision, NothingHappensOutOfRangeOrWithoutGround) {
  LoadCourseModel(FlatCourse());
  // No ground within the radius: the position is kept as it is.
  GreenComaPool.position[0] = {0, 50, 0};
  GreenComaPool.velocity[0] = {1, -1, 0};
  CollideWithCourse(CourseCollisionKind::GreenComa, 0, 5.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.position[0].y, 50.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.velocity[0].y, -1.0f);
  // Indexes beyond the tables are ignored.
  CollideWithCourse(CourseCollisionKind::Kart, MaxKarts, 5.0f);
  CollideWithCourse(CourseCollisionKind::Oil, -1, 5.0f);
  CollideWithCourse(CourseCollisionKind::Stone, StoneObjectCapacity, 25.0f);
  CollideWithCourse(static_cast<CourseCollisionKind>(42), 0, 5.0f);
}
