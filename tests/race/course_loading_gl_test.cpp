// Course loading with a started kit: the shadow map is made only with shadows on and only in
// daylight, and the race's release of it leaves nothing behind at night.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "course_fixture.h"
#include "handle_table.h"
#include "kit/system.h"
#include "race/course_loading.h"
#include "race/race_records.h"

namespace fs = std::filesystem;
using namespace course_fixture;

namespace {

class CourseLoadingGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char pattern[] = "/tmp/course_load_gl_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    SetScreenMode(64, 48, 32, 60);
    ASSERT_EQ(InitializeKit(), 0);
    ShaderModelLevel = QueryShaderModel();
    ResetRaceSetup();
    RaceSetup.freeDrive = 1;
    RaceSetup.laps = 3;
    RaceSetup.cup = Cup::Mountain;
    RaceSetup.course = 1;
    GameSettings = GameSettingsRecord{};
    GameSettings.shadows = 1;
    CourseGraphics = CourseGraphicsRecord{};
    RaceState.headLights[0] = RaceState.headLights[1] = -1;
    WritePackage("Data/Course/Course01");
  }
  void TearDown() override {
    ShutDownKit();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

}  // namespace

TEST_F(CourseLoadingGlTest, ShadowMapOnlyInDaylight) {
  struct Step {
    TimeOfDay time;
    int shadows;
    bool newMap;
  };
  const Step steps[] = {
      {TimeOfDay::Night, 1, false}, {TimeOfDay::Noon, 1, true},     {TimeOfDay::Midnight, 1, false},
      {TimeOfDay::Evening, 1, true}, {TimeOfDay::Morning, 0, false}, {TimeOfDay::Morning, 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.time));
    RaceSetup.timeOfDay = s.time;
    GameSettings.shadows = s.shadows;
    const KitHandle before = CourseGraphics.shadowMap;
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    if (s.newMap) {
      EXPECT_NE(CourseGraphics.shadowMap, before);
      EXPECT_EQ(GetKitHandleKind(CourseGraphics.shadowMap), HandleKind::ShadowMap);
      DeleteHandle(CourseGraphics.shadowMap);  // as the race does when its closing fade ends
    } else {
      EXPECT_EQ(CourseGraphics.shadowMap, before);
    }
  }
  // The night loads made head lights at shader level 300.
  EXPECT_GE(ShaderModelLevel, 300);
  EXPECT_EQ(GetKitHandleKind(RaceState.headLights[0]), HandleKind::Light);

  // A Mission Run still gets its (empty) map.
  RaceSetup.freeDrive = 0;
  RaceSetup.missionRun = 1;
  WritePackage("Data/MissionRun/Level1/Mission1");
  WriteText("Data/MissionRun/Level1/Mission1/MissionRunInfo.txt", {u"1", u"0"});
  ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
  EXPECT_EQ(RaceSetup.timeOfDay, TimeOfDay::Noon);
  EXPECT_EQ(GetKitHandleKind(CourseGraphics.shadowMap), HandleKind::ShadowMap);
}
