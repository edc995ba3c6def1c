// The player's kart driven through the real game: from the title into a Time Attack race on the
// first course, then steered by its keys toward the route points (Z held, Left or Right by the
// angle) in a child process on the virtual clock. The child records the kart's progress and
// whether it ever left the road; screenshots show it under way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "common/race_choices.h"
#include "common/scene_control.h"
#include "dialog_model.h"
#include "game_run.h"
#include "kit/collision.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/race_records.h"
#include "shell/startup.h"
#include "tests/support/sample_data.h"

namespace fs = std::filesystem;

namespace {

constexpr int RacingFrames = 720;  // frames driven after the start signal

// --- The child's side ---

FILE* gFacts = nullptr;
int gMenuStep = 0, gIdle = 0;
int gRaceFrames = 0, gOffRoad = 0, gRouteTarget = 0, gMinSpeedLate = 1000000;

void Fact(const std::string& key, long long value) {
  std::fprintf(gFacts, "%s %lld\n", key.c_str(), value);
  std::fflush(gFacts);
}

bool OverTheRoad(Vector3 p) {
  for (int frame : {0, 2, 4}) {
    CollisionHit hit;
    CheckModelLineCollision(&hit, CourseGraphics.courseModel, frame, {p.x, p.y + 30, p.z}, {p.x, p.y - 30, p.z});
    if (hit.hitFlag == 1) return true;
  }
  return false;
}

// Title: Enter (menu), Down (Time Attack), Enter; figure: Enter; cup: Enter; course: Enter.
void DriveMenus(uint8_t keys[256]) {
  static const struct {
    SceneId scene;
    KeyCode key;
  } steps[] = {{SceneId::Title, KeyCode::Enter},       {SceneId::Title, KeyCode::Down},
               {SceneId::Title, KeyCode::Enter},       {SceneId::FigureSelect, KeyCode::Enter},
               {SceneId::CupSelect, KeyCode::Enter},   {SceneId::CupSelect, KeyCode::Enter}};
  if (gMenuStep >= 6) return;
  if (SceneControl.current != steps[gMenuStep].scene || SceneControl.fade != FadeState::Idle) {
    gIdle = 0;
    return;
  }
  if (++gIdle < 6) return;
  keys[static_cast<int>(steps[gMenuStep].key)] = 1;
  ++gMenuStep;
  gIdle = 0;
}

// Steers toward the next route point the way a player would: Z held, Left or Right while the
// point lies more than a little to one side.
void DriveKart(uint8_t keys[256]) {
  const Vector3 p = KartTable.position[0];
  if (RouteTable.count <= 0) return;
  float dx = RouteTable.x[gRouteTarget] - p.x, dz = RouteTable.z[gRouteTarget] - p.z;
  if (std::fabs(dx) + std::fabs(dz) <= 60) {
    gRouteTarget = (gRouteTarget + 1) % RouteTable.count;
    dx = RouteTable.x[gRouteTarget] - p.x, dz = RouteTable.z[gRouteTarget] - p.z;
  }
  // The player's heading h points along (sin h, cos h); Left lowers it.
  double diff = std::atan2(dx, dz) - KartTable.rotation[0].y;
  while (diff > M_PI) diff -= 2 * M_PI;
  while (diff < -M_PI) diff += 2 * M_PI;
  keys[static_cast<int>(KeyCode::Z)] = 1;
  if (diff < -0.08) keys[static_cast<int>(KeyCode::Left)] = 1;
  if (diff > 0.08) keys[static_cast<int>(KeyCode::Right)] = 1;
}

void OnKeySnapshot(int64_t, uint8_t keys[256]) {
  DriveMenus(keys);
  if (SceneControl.current != SceneId::Race || RaceState.phase == RacePhase::Countdown) return;
  if (gRaceFrames == 0) {
    Fact("timeAttack", RaceSetup.timeAttack);
    Fact("kartCount", RaceSetup.kartCount);
    Fact("startZ", static_cast<long long>(KartTable.position[0].z));
  }
  ++gRaceFrames;
  if (!OverTheRoad(KartTable.position[0])) ++gOffRoad;
  if (gRaceFrames > 300 && RaceState.finished == 0)
    gMinSpeedLate = std::min(gMinSpeedLate, static_cast<int>(KartTable.speed[0] * 1000));
  if (gRaceFrames == 120) Fact("zAt120", static_cast<long long>(KartTable.position[0].z));
  if (gRaceFrames == 300) SaveBackBufferPngForTesting("driving_300.png");
  if (gRaceFrames == RacingFrames) {
    SaveBackBufferPngForTesting("driving_end.png");
    Fact("progress", KartTable.progress[0]);
    Fact("lap", KartTable.lap[0]);
    Fact("offRoad", gOffRoad);
    Fact("minSpeedLate", gMinSpeedLate);
    Fact("topSpeed", static_cast<long long>(KartTable.topSpeed[0] * 100));
    Fact("gates", CheckpointTable.count);
    keys[static_cast<int>(KeyCode::Escape)] = 1;
    return;
  }
  if (RaceState.finished == 0) DriveKart(keys);
}

intptr_t RunSettingsDialog(DialogWindow* dialog) {
  return game_run::StartFromSettingsDialog(dialog, true);  // 640x360: cheaper
}

[[noreturn]] void RunChild() {
  game_run::CaptureStandardError();
  gFacts = std::fopen("facts.txt", "w");
  game_run::GameSeams seams;
  seams.seedRandom = true;
  seams.randomSeed = 11;
  seams.dialog = &RunSettingsDialog;
  seams.keys = &OnKeySnapshot;
  seams.frameLimit = 3000;
  const int code = game_run::RunGame(seams);
  Fact("returned", code);
  ExitProgram(code);
}

using game_run::ReadText;

}  // namespace

TEST(DrivingRun, PlayerSteersRoundTheFirstCourseOnTheRoad) {
  if (!test_support::HaveSampleData(DRIVING_E2E_DATA_BIN)) return;
  const fs::path folder = fs::path(DRIVING_E2E_RUN_ROOT) / "PlayerSteersRoundTheFirstCourse";
  game_run::MakeFreshFolder(folder);
  game_run::CopyDataBin(DRIVING_E2E_DATA_BIN, folder);
  const game_run::ChildEnd end = game_run::RunInChild(folder, [] { RunChild(); });
  if (end.timedOut) FAIL() << "the game did not end in time";
  std::map<std::string, long long> facts = game_run::ReadNumberFacts(folder / "facts.txt");
  auto fact = [&](const char* k) { return facts.count(k) ? facts[k] : -1000; };

  ASSERT_TRUE(end.Exited());
  EXPECT_EQ(WEXITSTATUS(end.status), 0) << ReadText(folder / "stderr.txt");
  EXPECT_EQ(fact("timeAttack"), 1);
  EXPECT_EQ(fact("kartCount"), 1);
  ASSERT_NE(fact("progress"), -1000) << "the race did not run " << RacingFrames << " frames";
  // Off the grid toward +z at once, then round the course gate by gate, never off the road.
  EXPECT_GT(fact("zAt120") - fact("startZ"), 50);
  EXPECT_EQ(fact("offRoad"), 0);
  EXPECT_GE(fact("progress"), 5) << "of " << fact("gates") << " gates a lap";
  EXPECT_GT(fact("minSpeedLate"), 0);
  EXPECT_TRUE(fs::exists(folder / "driving_end.png"));
}
