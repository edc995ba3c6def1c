#include "player.h"

#include <cmath>
#include <cstdio>

#include "common/display.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/race_records.h"

namespace fs = std::filesystem;

namespace player {

namespace {

using game_run::SaveScreenTexts;

// --- The child's side ---

int gRaces = 0;       // races started
bool gInRace = false;
int gLastRaceFrame = 0;
RacePlan gPlan;
int gRaceFrame = 0;   // frames of the current race since the countdown
int gSettledFrames = 0;
int gRouteTarget = 0;
bool gSawLap2 = false;
std::vector<DrawnText> gCredits;
bool gCreditsSaved = false;

void Fact(const std::string& key, long long value) { game_run::WriteFact(key, value); }

std::string RaceName() { return "race" + std::to_string(gRaces); }
void RaceFact(const std::string& what, long long value) { Fact(RaceName() + "." + what, value); }

void StartOfRace(const std::function<RacePlan(int race)>& plan) {
  ++gRaces;
  gInRace = true;
  gRaceFrame = 0;
  gSettledFrames = 0;
  gRouteTarget = 0;
  gSawLap2 = false;
  gPlan = plan ? plan(gRaces) : RacePlan{};
  game_run::WriteRaceChoices(RaceName() + ".");
  RaceFact("money", SaveData.money);
}

// Toward the next route point, the way a player would: Z held, Left or Right while the point
// lies more than a little to one side; an item in hand is used; ice is broken by Z presses.
void Steer(uint8_t keys[256]) {
  if (RouteTable.count <= 0) return;
  const bool lapped = RaceSetup.missionRun != 1;  // a Mission Run's route ends at its goal
  const Vector3 p = KartTable.position[0];
  float dx = RouteTable.x[gRouteTarget] - p.x, dz = RouteTable.z[gRouteTarget] - p.z;
  for (int i = 0; i < RouteTable.count && std::fabs(dx) + std::fabs(dz) <= 60; ++i) {
    if (!lapped && gRouteTarget + 1 >= RouteTable.count) break;
    gRouteTarget = (gRouteTarget + 1) % RouteTable.count;
    dx = RouteTable.x[gRouteTarget] - p.x, dz = RouteTable.z[gRouteTarget] - p.z;
  }
  double diff = std::atan2(dx, dz) - KartTable.rotation[0].y;
  while (diff > M_PI) diff -= 2 * M_PI;
  while (diff < -M_PI) diff += 2 * M_PI;
  // Z held; frozen in ice, Z pressed again and again breaks the ice.
  keys[Key(KeyCode::Z)] = KartTable.frozen[0] == 0 || gRaceFrame % 2 == 0;
  // Left lowers the heading, in a mirrored race raises it.
  const bool mirror = RaceSetup.mirror == 1;
  if (diff < -0.08) keys[Key(mirror ? KeyCode::Right : KeyCode::Left)] = 1;
  if (diff > 0.08) keys[Key(mirror ? KeyCode::Left : KeyCode::Right)] = 1;
  if (KartTable.holderState[0] == HeldItemState::Ready && gRaceFrame % 2 == 0) keys[Key(KeyCode::C)] = 1;
}

bool SceneScreenDrawnMirrored() {
  for (const DrawnPicture& p : GetLastDrawnFrameForTesting().pictures)
    if (p.image == SceneScreen && p.target == DrawTargetBackBuffer) return p.mirror == 1;
  return false;
}

void Race(uint8_t keys[256]) {
  if (RaceSetup.demo == 1) return;
  if (RaceState.phase == RacePhase::Countdown) {
    if (RaceState.frame == 100) SaveScreenTexts(RaceName() + ".countdown");
    return;
  }
  ++gRaceFrame;
  if (!gSawLap2 && KartTable.lap[0] == 2) {
    gSawLap2 = true;
    SaveScreenTexts(RaceName() + ".lap2");
    RaceFact("lap2.time", RaceState.raceTime);
  }
  if (gPlan.pauseAt >= 0 && gRaceFrame >= gPlan.pauseAt && gRaceFrame <= gPlan.pauseAt + 12) {
    if (gRaceFrame == gPlan.pauseAt) keys[Key(KeyCode::Tab)] = 1;
    if (gRaceFrame == gPlan.pauseAt + 10) {
      SaveScreenTexts(RaceName() + ".paused");
      RaceFact("paused", RaceState.paused);
      RaceFact("pausedTime", RaceState.raceTime);
    }
    if (gRaceFrame == gPlan.pauseAt + 12) keys[gPlan.pauseKey] = 1;
    return;
  }
  if (gRaceFrame % 600 == 0) {  // where the kart was, for a run that goes wrong
    const std::string at = "at" + std::to_string(gRaceFrame) + ".";
    RaceFact(at + "lap", KartTable.lap[0]);
    RaceFact(at + "x", static_cast<long long>(KartTable.position[0].x));
    RaceFact(at + "z", static_cast<long long>(KartTable.position[0].z));
    RaceFact(at + "speed", static_cast<long long>(KartTable.speed[0] * 100));
  }
  if (RaceState.finished == 0) {
    if (gRaceFrame > gPlan.startDelay) Steer(keys);
    return;
  }
  if (RaceState.resultSettled != 1 || SceneControl.fade != FadeState::Idle) return;
  ++gSettledFrames;
  if (gSettledFrames == 20) {
    SaveScreenTexts(RaceName() + ".results");
    RaceFact("place", KartTable.racePosition[0]);
    RaceFact("prize", RaceResult.prize);
    RaceFact("cupPrize", RaceResult.cupPrize);
    RaceFact("time", RaceState.raceTime);
    RaceFact("missionRank", static_cast<int>(RaceResult.missionRank));
    RaceFact("missionFailed", RaceResult.missionFailed);
    RaceFact("mirroredPicture", SceneScreenDrawnMirrored());
    RaceFact("frames", gRaceFrame);
  }
  if (gSettledFrames == 30) keys[gPlan.resultKey] = 1;
}

// Each credit line once, as it stands in the middle of the screen.
void WatchCredits() {
  for (const DrawnText& t : GetLastDrawnFrameForTesting().texts) {
    if (t.y != ScreenSize.height / 2) continue;
    if (gCredits.empty() || gCredits.back().text != t.text) gCredits.push_back(t);
  }
}

void SaveCredits() {
  if (gCredits.empty() || gCreditsSaved) return;
  game_run::SaveScreenTexts("credits", gCredits);
  gCreditsSaved = true;
}

// Races counted and the credits watched in every frame, whatever the steps wait for.
void WatchFrame(const std::function<RacePlan(int race)>& plan) {
  const SceneId scene = SceneControl.current;
  if (scene == SceneId::StaffCredits) WatchCredits();
  else SaveCredits();
  if (scene == SceneId::Race) {
    // A set-up starts the countdown again: the next race of a cup, a restart or a retry.
    if (!gInRace || RaceState.frame < gLastRaceFrame) StartOfRace(plan);
    gLastRaceFrame = RaceState.frame;
  } else {
    gInRace = false;
  }
}

}  // namespace

// --- The test's side ---

int64_t SaveBytes::Int64(size_t at) const {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | uint8_t(raw.at(at + size_t(i)));
  return static_cast<int64_t>(v);
}

void PutInt64(std::string* bytes, size_t at, int64_t value) {
  for (int i = 0; i < 8; ++i) (*bytes)[at + size_t(i)] = char(uint64_t(value) >> (8 * i));
}

std::string NewSaveFile(int64_t money) {
  std::string b(1060, '\0');
  b.replace(0, 8, "SAVETW02");
  b[8] = 0x16;
  b[9] = 0x01;
  PutInt64(&b, 10, money);
  for (int i = 0; i < 120; ++i) PutInt64(&b, 18 + size_t(i) * 8, 59999999999);
  for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17}) b[978 + size_t(f)] = 1;
  for (int k : {0, 1, 2}) b[1002 + size_t(k)] = 1;
  return b;
}

const std::vector<std::string>& Played::Screen(const std::string& name) const {
  static const std::vector<std::string> none;
  auto it = screens.find(name);
  return it == screens.end() ? none : it->second;
}

Played Play(const std::string& name, const Scenario& scenario, const std::string& saveFile) {
  game_run::Scenario run;
  run.settings.small = !scenario.large;
  run.randomSeed = 5;
  run.frameLimit = scenario.frameLimit;
  run.headless = true;
  run.steps = scenario.steps;
  run.everyFrame = [plan = scenario.plan](int64_t, uint8_t*) { WatchFrame(plan); };
  run.race = &Race;
  run.ended = [] {
    SaveCredits();
    Fact("races", gRaces);
  };
  const fs::path folder = fs::path(PLAYTEST_RUN_ROOT) / name;
  Played played;
  played.run = game_run::PlayScenario(folder, PLAYTEST_DATA_BIN, run, saveFile, std::chrono::seconds(900));
  played.screens = game_run::ReadScreenTexts(folder);
  played.save.raw = game_run::ReadText(folder / "save.dat");
  return played;
}

std::string TimeText(int64_t t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", static_cast<long long>(t / 600000000),
                static_cast<long long>(t / 10000000 % 60), static_cast<long long>(t / 100000 % 100));
  return text;
}

}  // namespace player
