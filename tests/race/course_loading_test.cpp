// Course loading: models, failure boxes, time of day and the lights across a run of loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "course_fixture.h"
#include "handle_table.h"
#include "kit/model.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/race_records.h"

namespace fs = std::filesystem;
using namespace course_fixture;

namespace {

const fs::path Course01 = "Data/Course/Course01";

// A death test's child runs SetUp again in a folder of its own and never reaches TearDown.
void RemoveFolderAtExit(const fs::path& dir) {
  static std::vector<fs::path> folders;
  if (folders.empty())
    std::atexit([] {
      std::error_code ec;
      for (const fs::path& f : folders) fs::remove_all(f, ec);
    });
  folders.push_back(fs::absolute(dir));
}

class CourseLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char pattern[] = "/tmp/course_load_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    RemoveFolderAtExit(dir_);
    fs::current_path(dir_);
    ResetRaceSetup();
    RaceSetup.cup = Cup::Mountain;
    RaceSetup.course = 1;
    GameSettings = GameSettingsRecord{};
    ShaderModelLevel = 300;
    WritePackage(Course01);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

}  // namespace

TEST_F(CourseLoadingTest, LoadsModelsAndSettlesTheTimeOfDay) {
  FragmentBurstPool[7].state = 3;
  RaceSetup.timeOfDay = TimeOfDay::Midnight;
  ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
  const ModelGeometry* course = GetModelGeometry(CourseGraphics.courseModel);
  ASSERT_NE(course, nullptr);
  EXPECT_EQ(course->frames.size(), 5u);  // frames by index: the empty one counts
  ASSERT_NE(GetModelGeometry(CourseGraphics.mapModel), nullptr);
  EXPECT_EQ(RaceSetup.timeOfDay, TimeOfDay::Noon);
  EXPECT_EQ(FragmentBurstPool[7].state, 0);
  EXPECT_EQ(ItemBoxTable.count, 1);
  EXPECT_EQ(MascotTable.count, 1);

  // The previous models are replaced, not kept.
  const KitHandle oldCourse = CourseGraphics.courseModel;
  RaceSetup.demo = 1;
  ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
  EXPECT_EQ(GetModelGeometry(oldCourse), nullptr);
  EXPECT_EQ(RaceSetup.timeOfDay, TimeOfDay::Morning);

  RaceSetup.demo = 0;
  RaceSetup.freeDrive = 1;
  RaceSetup.timeOfDay = TimeOfDay::Evening;
  ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
  EXPECT_EQ(RaceSetup.timeOfDay, TimeOfDay::Evening);
}

TEST_F(CourseLoadingTest, DamagedModelsFailWithTheirBoxes) {
  WriteBytes(Course01 / "CourseModel.mqo", "Metasequoia Document\nFormat Text Ver 1.1\nObject \"x\" {\n vertex 99999999 {\n");
  EXPECT_EQ(LoadCoursePackage(), CourseLoadFailure::CourseModel);
  WritePackage(Course01);
  fs::remove(Course01 / "MapModel.mqo");
  EXPECT_EQ(LoadCoursePackage(), CourseLoadFailure::MapModel);
  EXPECT_STREQ(GetCourseLoadFailureText(CourseLoadFailure::MapModel), "2Dマップモデルの読み込みに失敗しました。");
}

TEST_F(CourseLoadingTest, FailureShowsTheBoxAndEndsWithMinusOne) {
  fs::remove(Course01 / "Route.txt");
  // Re-run in a fresh process: a forked child would wait for loader threads it does not have.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CaptureMessageBoxesForTesting(true);
        LoadCourse();
      },
      ::testing::ExitedWithCode(255), "コースルートデータの読み込みに失敗しました。");
}

TEST_F(CourseLoadingTest, HeadLightsFollowTheTimeOfDay) {
  RaceSetup.freeDrive = 1;
  KartTable.position[0] = {1, 2, 3};
  RaceState.headLights[0] = RaceState.headLights[1] = -1;

  RaceSetup.timeOfDay = TimeOfDay::Night;
  ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
  const KitHandle first[2] = {RaceState.headLights[0], RaceState.headLights[1]};
  EXPECT_EQ(GetKitHandleKind(first[0]), HandleKind::Light);
  EXPECT_EQ(GetKitHandleKind(first[1]), HandleKind::Light);

  // A second night race makes new lights and deletes the old ones.
  ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
  EXPECT_EQ(GetKitHandleKind(first[0]), HandleKind::None);
  EXPECT_EQ(GetKitHandleKind(RaceState.headLights[0]), HandleKind::Light);
  const KitHandle second = RaceState.headLights[1];

  // Noon keeps them (only switched off).
  RaceSetup.timeOfDay = TimeOfDay::Noon;
  ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
  EXPECT_EQ(RaceState.headLights[1], second);
  EXPECT_EQ(GetKitHandleKind(second), HandleKind::Light);

  // Below shader level 300 a night race makes none.
  ShaderModelLevel = 250;
  RaceSetup.timeOfDay = TimeOfDay::Midnight;
  ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
  EXPECT_EQ(RaceState.headLights[1], second);
}
