// Driving on the sample courses: the player's kart held on the throttle stays on the road, and
// computer karts get round a lap of every race course.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/sample_courses.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "course_gen.h"
#include "kit/collision.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/driving.h"
#include "race/race_records.h"
#include "race/race_setup.h"

namespace fs = std::filesystem;

namespace {

class SampleCourseDriving : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::WriteSampleCourses("race_driving_samples", &dir_); }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir_);
    GameSettings = GameSettingsRecord{};
    FillDefaultSaveData(&SaveData);
    KeyState = KeyStateRecord{};
    SetRandomSeedForTesting(5);  // the route offsets of the computer drivers
  }
  void TearDown() override { fs::current_path(old_); }

  // Sets up a race on course 1..12 with the given karts, from the first frame of the race.
  void StartRace(int course, int karts, bool timeAttack, EngineClass engine) {
    ResetRaceSetup();
    RaceSetup.engineClass = engine;
    RaceSetup.playerFigure = 2;
    RaceSetup.timeAttack = timeAttack ? 1 : 0;
    RaceSetup.cup = static_cast<Cup>((course - 1) / 3);
    RaceSetup.course = (course - 1) % 3 + 1;
    RaceSetup.kartCount = karts;
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    SetUpRace();
    RaceState.phase = RacePhase::Racing;
  }

  // True when a road, dash or goal polygon lies within the radius of the point: a kart pushed by
  // another one may stand a little beyond the road's edge until the course collision brings it
  // back in the next frames.
  static bool NearTheRoad(Vector3 p, float radius) {
    CollisionHitList hits = CheckModelSphereCollision(CourseGraphics.courseModel, -1, p, radius);
    bool near = false;
    for (int i = 0; i < hits.hitCount; ++i) near = near || hits.hits[i].frameIndex != 1;
    FreeCollisionHits(&hits);
    return near;
  }

  // True when a road, dash or goal polygon lies under the point.
  static bool OverTheRoad(Vector3 p) {
    for (int frame : {0, 2, 4}) {
      CollisionHit hit;
      CheckModelLineCollision(&hit, CourseGraphics.courseModel, frame, {p.x, p.y + 30, p.z}, {p.x, p.y - 30, p.z});
      if (hit.hitFlag == 1) return true;
    }
    return false;
  }

  static fs::path dir_;
  fs::path old_;
};
fs::path SampleCourseDriving::dir_;

// Gates crossed in order, as the lap counting sees them: the side value turns from before to
// beyond while the kart is between the gate's ends.
struct GateCounter {
  int next = 0, crossed = 0;
  bool Beyond(int g, Vector3 p) const {
    const float x1 = CheckpointTable.x1[g], z1 = CheckpointTable.z1[g];
    const float x2 = CheckpointTable.x2[g], z2 = CheckpointTable.z2[g];
    return (p.z - z1) * (x2 - x1) - (p.x - x1) * (z2 - z1) < 0;
  }
  bool Between(int g, Vector3 p) const {
    const float x1 = CheckpointTable.x1[g], z1 = CheckpointTable.z1[g];
    const float dx = CheckpointTable.x2[g] - x1, dz = CheckpointTable.z2[g] - z1;
    const float t = ((p.x - x1) * dx + (p.z - z1) * dz) / (dx * dx + dz * dz);
    return t >= -0.05f && t <= 1.05f;
  }
  void Step(Vector3 from, Vector3 to) {
    if (!Beyond(next, from) && Beyond(next, to) && Between(next, to)) {
      ++crossed;
      next = (next + 1) % CheckpointTable.count;
    }
  }
};

}  // namespace

TEST_F(SampleCourseDriving, PlayerOnTheThrottleMovesForwardAndStaysBetweenTheWalls) {
  for (int course = 1; course <= 12; ++course) {
    SCOPED_TRACE(course);
    StartRace(course, 1, true, EngineClass::Class100cc);
    const Vector3 start = KartTable.position[0];
    KeyState.now[static_cast<int>(KeyCode::Z)] = 1;
    float travelled = 0;
    int offRoad = 0;
    for (int f = 0; f < 900; ++f) {
      UpdatePlayerKart();
      const Vector3 p = KartTable.position[0];
      const float dx = p.x - KartTable.previousPosition[0].x, dz = p.z - KartTable.previousPosition[0].z;
      travelled += std::sqrt(dx * dx + dz * dz);
      if (!OverTheRoad(p)) ++offRoad;
      if (f == 90) {
        EXPECT_GT(p.z - start.z, 50.0f) << "the start points toward +z";
        EXPECT_EQ(KartTable.onGround[0], 1);
      }
    }
    EXPECT_EQ(offRoad, 0);
    EXPECT_GT(travelled, 300.0f);
    EXPECT_GE(KartTable.speed[0], 0.0f);
    EXPECT_LE(KartTable.speed[0], KartTable.topSpeed[0] / 10 + 1e-5f);
  }
}

// Steered by its keys toward the route points, the player's kart reaches the goal polygon of
// every Mission Run course that has one, and the run ends there.
TEST_F(SampleCourseDriving, PlayerReachesTheMissionGoal) {
  int goals = 0, succeeded = 0;
  for (const coursegen::PackageId& id : coursegen::ListPackages()) {
    if (!id.mission) continue;
    SCOPED_TRACE(id.folder);
    ResetRaceSetup();
    RaceSetup.playerFigure = 2;
    RaceSetup.missionRun = 1;
    RaceSetup.missionLevel = id.level;
    RaceSetup.mission = id.index;
    RaceSetup.kartCount = 1;
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    if (MissionInfo.goal == static_cast<int32_t>(MissionGoal::CollectDiamonds)) continue;
    SetUpRace();
    RaceState.phase = RacePhase::Racing;
    ++goals;
    int target = 0, frames = 0;
    for (; frames < 20000 && RaceState.finished == 0; ++frames) {
      const Vector3 p = KartTable.position[0];
      float dx = RouteTable.x[target] - p.x, dz = RouteTable.z[target] - p.z;
      if (std::fabs(dx) + std::fabs(dz) <= 60 && target + 1 < RouteTable.count) {
        ++target;
        dx = RouteTable.x[target] - p.x, dz = RouteTable.z[target] - p.z;
      }
      double diff = std::atan2(dx, dz) - KartTable.rotation[0].y;
      while (diff > M_PI) diff -= 2 * M_PI;
      while (diff < -M_PI) diff += 2 * M_PI;
      KeyState = KeyStateRecord{};
      KeyState.now[static_cast<int>(KeyCode::Z)] = 1;
      if (diff < -0.08) KeyState.now[static_cast<int>(KeyCode::Left)] = 1;
      if (diff > 0.08) KeyState.now[static_cast<int>(KeyCode::Right)] = 1;
      UpdatePlayerKart();
      ASSERT_TRUE(OverTheRoad(KartTable.position[0])) << "frame " << frames;
    }
    EXPECT_EQ(RaceState.finished, 1) << "after " << frames << " frames";
    if (RaceResult.missionFailed == 0) {
      // Finished on the goal polygon, which starts a dash as well.
      EXPECT_EQ(KartTable.dashState[0], DashState::Dash);
      ++succeeded;
    } else {
      EXPECT_EQ(MissionInfo.goal, static_cast<int32_t>(MissionGoal::AvoidWalls));
    }
  }
  EXPECT_GT(goals, 0);
  EXPECT_GT(succeeded, goals / 2);
  std::printf("%d of %d goals reached without failing the mission\n", succeeded, goals);
}

TEST_F(SampleCourseDriving, ComputerKartsGetRoundALap) {
  for (int course = 1; course <= 12; ++course) {
    SCOPED_TRACE(course);
    // The fastest class: the most wall contacts.
    StartRace(course, MaxKarts, false, EngineClass::Class250cc);
    ASSERT_GT(CheckpointTable.count, 1);
    GateCounter gates[MaxKarts];
    int offRoad[MaxKarts] = {};
    int lapped = 0;
    int frames = 0;
    for (; frames < 6000 && lapped < MaxKarts - 1; ++frames) {
      UpdatePlayerKart();  // the player's kart coasts on its grid slot
      for (int k = 1; k < MaxKarts; ++k) UpdateComputerKart(k);
      CollideKarts();
      lapped = 0;
      for (int k = 1; k < MaxKarts; ++k) {
        gates[k].Step(KartTable.previousPosition[k], KartTable.position[k]);
        if (!NearTheRoad(KartTable.position[k], 10)) ++offRoad[k];
        // The start line, every gate, and the start line again.
        if (gates[k].crossed > CheckpointTable.count) ++lapped;
      }
    }
    EXPECT_EQ(lapped, MaxKarts - 1) << "after " << frames << " frames";
    for (int k = 1; k < MaxKarts; ++k) {
      EXPECT_EQ(offRoad[k], 0) << "kart " << k;
      EXPECT_GE(gates[k].crossed, CheckpointTable.count + 1) << "kart " << k;
    }
  }
}
