// Every generated package loads through the race's course loader without a failure box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "course_gen.h"
#include "course_rules.h"
#include "kit/model.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/items.h"
#include "race/race_flow.h"
#include "race/race_records.h"
#include "race/race_scene.h"
#include "race/race_setup.h"
#include "screens/mission_run_mission_select.h"

namespace fs = std::filesystem;

namespace {

void ChooseMission(const coursegen::PackageId& id) {
  ResetRaceSetup();
  RaceSetup.missionRun = 1;
  RaceSetup.missionLevel = id.level;
  RaceSetup.mission = id.index;
  RaceSetup.kartCount = 1;
}

class GeneratedCourseLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("coursegen_loading_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    ASSERT_EQ(coursegen::WriteCoursePackages((dir_ / "Data").string()), 0);
    fs::current_path(dir_);
    ResetRaceSetup();
    GameSettings = GameSettingsRecord{};
    GameSettings.shadows = 0;
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

}  // namespace

TEST_F(GeneratedCourseLoading, EveryPackageLoadsThroughTheCourseLoader) {
  for (const coursegen::PackageId& id : coursegen::ListPackages()) {
    ResetRaceSetup();
    if (id.mission) {
      RaceSetup.missionRun = 1;
      RaceSetup.missionLevel = id.level;
      RaceSetup.mission = id.index;
    } else {
      const int n = std::stoi(id.folder.substr(18, 2));
      RaceSetup.cup = static_cast<Cup>((n - 1) / 3);
      RaceSetup.course = (n - 1) % 3 + 1;
    }
    ASSERT_EQ(ChooseCourseFolder(), id.folder);
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None) << id.folder;
    const ModelGeometry* course = GetModelGeometry(CourseGraphics.courseModel);
    ASSERT_NE(course, nullptr) << id.folder;
    EXPECT_EQ(course->frames.size(), 5u) << id.folder;
    EXPECT_NE(GetModelGeometry(CourseGraphics.mapModel), nullptr) << id.folder;
    EXPECT_GE(CheckpointTable.count, 2) << id.folder;
    EXPECT_GE(RouteTable.count, 2) << id.folder;
    EXPECT_EQ(RaceSetup.laps, id.mission ? 1 : 3) << id.folder;
    // Gate 0 is crossed toward +z: the grid's first slot lies before it (z negated on load).
    const float side = (CourseInfo.startPosition.z - CheckpointTable.z1[0]) * (CheckpointTable.x2[0] - CheckpointTable.x1[0]) -
                       (CourseInfo.startPosition.x - CheckpointTable.x1[0]) * (CheckpointTable.z2[0] - CheckpointTable.z1[0]);
    EXPECT_GT(side, 0) << id.folder;
    if (id.mission) {
      EXPECT_GE(static_cast<int>(RaceSetup.engineClass), 0) << id.folder;
    }
  }
}

// The moving shells and whirlwinds of every mission, run by the race's own item step for half a
// minute with the kart out of their way, stay on the road: no open end, and nothing falls
// through the goal (the validator runs its own model of them for a minute).
TEST_F(GeneratedCourseLoading, MissionShellsAndWhirlwindsStayOnTheirCourse) {
  for (const coursegen::PackageId& id : coursegen::ListPackages()) {
    if (!id.mission) continue;
    ChooseMission(id);
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None) << id.folder;
    SetUpRace();
    struct Mover {
      ItemSlotPool* pool;
      int count;
    } movers[2] = {{&GreenComaPool, MissionGreenComaCount}, {&TatumakiPool, MissionTatumakiCount}};
    for (int frame = 0; frame < 60 * 30; ++frame) {
      KartTable.position[0] = {0, 100000, 0};  // far above: never touched
      UpdateItemsInFlight();
      for (const Mover& m : movers)
        for (int slot = 0; slot < m.count; ++slot) {
          const Vector3 p = m.pool->position[slot];
          ASSERT_EQ(m.pool->state[slot], ItemSlotState::Active) << id.folder << " slot " << slot;
          // The mission roads are flat at height 0.
          ASSERT_GT(p.y, -6.0f) << id.folder << " slot " << slot << " falls at frame " << frame << " near (" << p.x
                                << ", " << p.z << ")";
        }
    }
  }
}

// The generator sizes each mission by the limits the rating applies and places the diamonds the
// mission select promises: its tables are the game's.
TEST(GeneratedMissionTables, AreTheGamesOwn) {
  for (int level = 0; level < 5; ++level) {
    EXPECT_EQ(coursegen::MissionDiamondCount(level), MissionDiamondGoals[level]) << "level " << level + 1;
    for (int mission = 0; mission < 5; ++mission) {
      const coursegen::MissionLimit mine = coursegen::GetMissionLimit(level, mission);
      const MissionLimits& game = MissionTable[level][mission];
      EXPECT_EQ(mine.a, game.a) << level + 1 << "-" << mission + 1;
      EXPECT_EQ(mine.b, game.b) << level + 1 << "-" << mission + 1;
      EXPECT_EQ(mine.c, game.c) << level + 1 << "-" << mission + 1;
    }
  }
}
