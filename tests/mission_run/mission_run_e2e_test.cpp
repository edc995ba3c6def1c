// Mission Run played as a player would, through the whole game: from the title to level 1's
// second mission (reach the goal without touching a green top) and its fifth (collect the
// diamonds the mission select promises), each driven to its end and rated. The driver looks at
// the race as the screen shows it: the route ahead, the tops it must get round, the diamonds.
// The run draws headless; with MISSION_RUN_SHOTS set it draws on GL and keeps pictures of the
// races and their results in its folder: at 640x360 with the default settings, or with
// MISSION_RUN_SHOTS=large at 1280x720 with the high-spec settings (smoothed course textures)
// and the frame rate shown.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/testing.h"
#include "play_scenario.h"
#include "race/course_loading.h"
#include "race/items.h"
#include "race/race_records.h"
#include "screens/mission_run_mission_select.h"
#include "tests/support/sample_data.h"

namespace fs = std::filesystem;

namespace {

using game_run::Key;
using game_run::Step;

// Title, Mission Run, level 1, then `downs` presses on the mission select before Enter, figure 1.
std::vector<Step> ToMission(int downs) {
  std::vector<Step> s;
  game_run::AddTitleEntry(&s, 3);
  s.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::Enter)});
  game_run::AddPresses(&s, SceneId::MissionRunMissionSelect, KeyCode::Down, downs);
  s.push_back({SceneId::MissionRunMissionSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  return s;
}

// --- The child's side ---

int gRaces = 0;
bool gInRace = false;
int gRaceFrame = 0, gSettled = 0, gRouteTarget = 0;
double gClosestTop = 1e9;
bool gShots = false, gLarge = false;

void Shot(const std::string& name) {
  if (gShots) SaveBackBufferPngForTesting((name + ".png").c_str());
}

void Fact(const std::string& key, long long value) {
  game_run::WriteFact("race" + std::to_string(gRaces) + "." + key, value);
}

float Heading(Vector3 from, Vector3 to) { return std::atan2(to.x - from.x, to.z - from.z); }

// Throttle on, turned toward `want` (Left lowers the heading).
void SteerTo(float want, uint8_t keys[256]) {
  double diff = want - KartTable.rotation[0].y;
  while (diff > M_PI) diff -= 2 * M_PI;
  while (diff < -M_PI) diff += 2 * M_PI;
  keys[Key(KeyCode::Z)] = 1;
  if (diff < -0.06) keys[Key(KeyCode::Left)] = 1;
  if (diff > 0.06) keys[Key(KeyCode::Right)] = 1;
}

// The next route point more than 60 away.
Vector3 RouteAhead() {
  const Vector3 p = KartTable.position[0];
  for (int i = 0; i < RouteTable.count; ++i) {
    const float dx = RouteTable.x[gRouteTarget] - p.x, dz = RouteTable.z[gRouteTarget] - p.z;
    if (std::fabs(dx) + std::fabs(dz) > 60 || gRouteTarget + 1 >= RouteTable.count) break;
    ++gRouteTarget;
  }
  return {RouteTable.x[gRouteTarget], p.y, RouteTable.z[gRouteTarget]};
}

// Where a moving top will be in t frames (it runs straight until a wall turns it).
Vector3 TopIn(int slot, float t) {
  const Vector3 p = GreenComaPool.position[slot], v = GreenComaPool.velocity[slot];
  return {p.x + v.x * t, p.y, p.z + v.z * t};
}

// Avoid-the-tops driving: follow the route, but for every heading tried (the route's, then
// further to either side) look a second ahead; take the first along which no top comes within
// reach, and brake when none is clear.
void AvoidTops(uint8_t keys[256]) {
  const Vector3 p = KartTable.position[0];
  const float route = Heading(p, RouteAhead());
  const float step = std::max(KartTable.speed[0] / 10, 1.5f);
  for (int s = 0; s < MissionGreenComaCount; ++s)
    gClosestTop = std::min(gClosestTop, double(std::hypot(GreenComaPool.position[s].x - p.x,
                                                          GreenComaPool.position[s].z - p.z)));
  for (float turn : {0.0f, 0.35f, -0.35f, 0.7f, -0.7f}) {
    const float h = route + turn;
    bool clear = true;
    for (int t = 1; t <= 60 && clear; ++t) {
      const Vector3 k{p.x + std::sin(h) * step * t, p.y, p.z + std::cos(h) * step * t};
      for (int s = 0; s < MissionGreenComaCount && clear; ++s) {
        const Vector3 top = TopIn(s, float(t));
        clear = std::hypot(top.x - k.x, top.z - k.z) > 26;
      }
    }
    if (clear) {
      SteerTo(h, keys);
      return;
    }
  }
  keys[Key(KeyCode::X)] = 1;  // nothing clear: let them pass
}

// Collect-the-diamonds driving: straight at the first diamond still there (they lie along
// the run in order), else along the route.
void CollectDiamonds(uint8_t keys[256]) {
  const Vector3 p = KartTable.position[0];
  for (int d = 0; d < ItemPoolSize; ++d)
    if (DiamondPool.present[d] == 1) {
      SteerTo(Heading(p, DiamondPool.position[d]), keys);
      return;
    }
  SteerTo(Heading(p, RouteAhead()), keys);
}

void Race(uint8_t keys[256]) {
  if (!gInRace) {
    if (SceneControl.fade == FadeState::FadeOut) return;  // the race just left
    gInRace = true;
    ++gRaces;
    gRaceFrame = gSettled = gRouteTarget = 0;
    gClosestTop = 1e9;
    Fact("missionLevel", RaceSetup.missionLevel);
    Fact("mission", RaceSetup.mission);
    Fact("goal", MissionInfo.goal);
    Fact("tops", MissionGreenComaCount);
    Fact("diamonds", DiamondsLeft);
  }
  if (RaceState.phase == RacePhase::Countdown) return;
  ++gRaceFrame;
  if (gRaceFrame == 120) Shot("race" + std::to_string(gRaces));
  if (RaceState.finished == 0) {
    if (MissionInfo.goal == static_cast<int>(MissionGoal::CollectDiamonds)) CollectDiamonds(keys);
    else AvoidTops(keys);
    return;
  }
  if (RaceState.resultSettled != 1 || SceneControl.fade != FadeState::Idle) return;
  if (++gSettled == 20) {
    Fact("failed", RaceResult.missionFailed);
    Fact("rank", static_cast<int>(RaceResult.missionRank));
    Fact("frames", gRaceFrame);
    Fact("diamondsLeft", DiamondsLeft);
    Fact("closestTop", static_cast<long long>(gClosestTop));
    int onCourse = 0;
    for (int s = 0; s < MissionGreenComaCount; ++s)
      onCourse += GreenComaPool.state[s] == ItemSlotState::Active && GreenComaPool.position[s].y > -5 ? 1 : 0;
    Fact("topsOnCourse", onCourse);
    Shot("race" + std::to_string(gRaces) + "_results");
  }
  if (gSettled == 30) {
    keys[Key(KeyCode::Enter)] = 1;
    gInRace = false;
  }
}

// The game as the player meets it: to mission 2, its race, after its results the title's prompt
// and on to mission 5 (the cursor stays on mission 2), its race, then Esc on the title.
game_run::Scenario PlayedMissions() {
  game_run::Scenario scenario;
  scenario.steps = ToMission(1);
  for (const Step& s : ToMission(3)) scenario.steps.push_back(s);
  scenario.steps.push_back({SceneId::Title, Key(KeyCode::Enter)});
  scenario.steps.push_back({SceneId::Title, Key(KeyCode::Escape), "", 1});
  const char* shots = std::getenv("MISSION_RUN_SHOTS");
  gShots = shots != nullptr;
  gLarge = gShots && std::string(shots) == "large";
  scenario.headless = !gShots;
  scenario.settings.small = !gLarge;
  scenario.settings.highSpec = gLarge;
  scenario.settings.showFrameRate = gLarge;
  scenario.frameLimit = 12000;
  scenario.everyFrame = [](int64_t, uint8_t*) {
    if (SceneControl.current != SceneId::Race) gInRace = false;
  };
  scenario.race = &Race;
  scenario.ended = [] { game_run::WriteFact("races", gRaces); };
  return scenario;
}

TEST(MissionRunPlayed, LevelOneAvoidTheTopsThenCollectTheDiamondsAsPromised) {
  if (!test_support::HaveSampleData(MISSION_RUN_E2E_DATA_BIN)) return;
  const game_run::RunFacts run =
      game_run::PlayScenario(fs::path(MISSION_RUN_E2E_RUN_ROOT) / "LevelOne", MISSION_RUN_E2E_DATA_BIN,
                             PlayedMissions(), "", std::chrono::seconds(900));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  ASSERT_EQ(run.Fact("races"), 2);

  // Mission 2: three green tops stay on the course and come near; the goal is reached without
  // touching one, within the times that give a rank.
  EXPECT_EQ(run.Fact("race1.mission"), 1);
  EXPECT_EQ(run.Fact("race1.goal"), static_cast<int>(MissionGoal::AvoidItems));
  EXPECT_EQ(run.Fact("race1.tops"), 3);
  EXPECT_EQ(run.Fact("race1.failed"), 0);
  EXPECT_GE(run.Fact("race1.rank"), static_cast<int>(MissionRank::C));
  EXPECT_EQ(run.Fact("race1.topsOnCourse"), 3);
  EXPECT_LT(run.Fact("race1.closestTop"), 60) << "the tops were never in the way";

  // Mission 5: as many diamonds on the course as the mission select names, all collected.
  EXPECT_EQ(run.Fact("race2.mission"), 4);
  EXPECT_EQ(run.Fact("race2.goal"), static_cast<int>(MissionGoal::CollectDiamonds));
  EXPECT_EQ(run.Fact("race2.diamonds"), MissionDiamondGoals[0]);
  EXPECT_EQ(run.Fact("race2.diamondsLeft"), 0);
  EXPECT_EQ(run.Fact("race2.failed"), 0);
  EXPECT_GE(run.Fact("race2.rank"), static_cast<int>(MissionRank::C));
}

}  // namespace
