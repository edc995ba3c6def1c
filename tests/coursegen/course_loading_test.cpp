// Every generated package loads through the race's course loader without a failure box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "course_gen.h"
#include "kit/model.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/race_records.h"

namespace fs = std::filesystem;

namespace {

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
