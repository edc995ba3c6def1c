// Every sample course: a race set up on it places each kart on the road, behind gate 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "course_gen.h"
#include "kit/collision.h"
#include "kit/model.h"
#include "race/course_loading.h"
#include "race/race_setup.h"

namespace fs = std::filesystem;

namespace {

// Writes generated course packages under a per-process temporary directory and makes that the
// working directory, so LoadCoursePackage finds Data by a relative path. The pid keeps parallel
// runs apart.
class SampleCourses : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("race_samples_" + std::to_string(getpid()));
    // Clears leftovers from an earlier run with the same pid.
    fs::remove_all(dir_);
    ASSERT_EQ(coursegen::WriteCoursePackages((dir_ / "Data").string()), 0);
    fs::current_path(dir_);
    GameSettings = GameSettingsRecord{};
    FillDefaultSaveData(&SaveData);
  }
  void TearDown() override {
    // Restores the working directory before deleting the one in use.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

}  // namespace

TEST_F(SampleCourses, EveryKartStartsOnTheRoadBehindGateZero) {
  int packages = 0;
  for (const coursegen::PackageId& id : coursegen::ListPackages()) {
    SCOPED_TRACE(id.folder);
    ResetRaceSetup();
    RaceSetup.playerFigure = 2;
    if (id.mission) {
      RaceSetup.missionRun = 1;
      RaceSetup.missionLevel = id.level;
      RaceSetup.mission = id.index;
      RaceSetup.kartCount = 1;
    } else {
      // Grand prix folders carry a two-digit course number at offset 18: n = 5 gives cup 1, course
      // 2.
      const int n = std::stoi(id.folder.substr(18, 2));
      RaceSetup.cup = static_cast<Cup>((n - 1) / 3);
      RaceSetup.course = (n - 1) % 3 + 1;
      RaceSetup.kartCount = 12;
    }
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    SetUpRace();
    ++packages;

    const float x1 = CheckpointTable.x1[0], z1 = CheckpointTable.z1[0];
    const float x2 = CheckpointTable.x2[0], z2 = CheckpointTable.z2[0];
    // Equal x ends would make the division by x2 - x1 below undefined.
    ASSERT_NE(x1, x2) << "gate 0 must cross the karts' path toward +z";
    for (int k = 0; k < RaceSetup.kartCount; ++k) {
      SCOPED_TRACE(k);
      const Vector3 p = KartTable.position[k];
      CollisionHit hit;
      // Casts a line from 50 above to 50 below the kart against the road frame; hitFlag 1 means
      // road was found.
      ASSERT_EQ(CheckModelLineCollision(&hit, CourseGraphics.courseModel, static_cast<int>(CourseModelFrame::RoadFrame),
                                        {p.x, p.y + 50, p.z}, {p.x, p.y - 50, p.z}),
                0);
      EXPECT_EQ(hit.hitFlag, 1) << "no road under (" << p.x << ", " << p.z << ")";
      // Driving toward +z crosses gate 0 between its ends.
      EXPECT_GE(p.x, std::min(x1, x2));
      EXPECT_LE(p.x, std::max(x1, x2));
      // Interpolates the gate's z at the kart's x. A gate from (0, 10) to (20, 30) gives 15 at x =
      // 5, and the kart's z must be below that.
      const float gateZ = z1 + (p.x - x1) * (z2 - z1) / (x2 - x1);
      EXPECT_LT(p.z, gateZ);
    }
  }
  EXPECT_EQ(packages, 37);
}
