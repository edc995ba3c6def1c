// A player's sessions through the whole game: each scenario runs the game's entry function in a
// child process in its own folder (virtual clock, 640x360 unless said), presses the menu keys as
// the screens come up, drives every race toward the route with Z held, uses items when it holds
// one, confirms the results and reads back what the child saw.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/asset_tables.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "dialog_model.h"
#include "game_run.h"
#include "kit/sound.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/race_records.h"
#include "screens/front_end.h"
#include "shell/settings_dialog.h"
#include "shell/startup.h"

namespace fs = std::filesystem;

// AddressSanitizer reads this hook at start-up; the string turns its leak report off for every
// process of this test binary, child runs included.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// A step with this key presses nothing: OnKeySnapshot skips the key write, so the step only waits,
// may save its shot, and records its facts.
constexpr int kNoKey = -1;

// Press a key once the scene has shown for `wait` frames with no fade running.
struct Step {
  // The scene that must be current, with no fade running, for the step to count its waiting
  // snapshots.
  SceneId scene;
  // An index into the 256-entry key array, set to 1 for the one snapshot on which the step fires;
  // kNoKey sets nothing.
  int key;
  // The file name without ".png", saved from the back buffer before the key is pressed; null saves
  // nothing.
  const char* shot = nullptr;
  // Consecutive qualifying snapshots before the press: with 6 the key goes down on the sixth in a
  // row. The value kRichStep also fills the purse.
  int wait = 6;
};

// A wait of this value marks the step before which the player's purse is filled (a few cups'
// worth of prize money, which one scenario cannot afford to race for).
constexpr int kRichStep = 21;

// Everything one child run needs; RunChild copies it into gScenario, which Race, OnKeySnapshot and
// RunSettingsDialog read.
struct Scenario {
  bool large = false;
  // Handed to the runner as its frame limit; a run that has not ended by then stops there.
  int frameLimit = 20000;
  // A race frame count at which Race sets RaceState.finished itself; the default is far beyond any
  // real race, so the race ends at the line.
  int driveFrames = 1000000;  // frames driven before the finish is declared (cheap runs)
  // When set, Race moves RaceState.frame forward on the first snapshot of each race.
  bool skipCountdown = false;
  // The pause sequence never lets go of the race: after X the race is not driven again.
  int pauseFrame = -1;  // Tab at this race frame of the first race, then X on the pause panel
  std::vector<Step> steps;
};

// KeyCode values serve directly as indexes into the 256-entry key array.
int K(KeyCode k) { return static_cast<int>(k); }

// --- The child's side ---

Scenario gScenario;
// Opened by RunChild before the game starts; Fact writes through it, so no fact may be written
// before then.
FILE* gFacts = nullptr;
// Index of the next step; it moves only when a step fires, and its final value becomes the "steps"
// fact the test compares with the step count.
size_t gStep = 0;
// Counts consecutive snapshots in the step's scene with no fade; any other snapshot resets it to
// 0.
int gIdle = 0;
// Also the number in every race fact key.
int gRaces = 0;         // races started
int gRaceFrame = 0;     // frames of the current race since the countdown ended
int gSettledFrames = 0;
int gRouteTarget = 0;
// Cleared when the scene leaves Race, after the results Enter, after the pause X, and when the
// race restarts; the next race-scene snapshot then starts a new race.
bool gInRace = false;

// One "key value" line per fact, flushed at once so the lines written so far are in the file even
// if the child times out or dies.
void Fact(const std::string& key, long long value) {
  std::fprintf(gFacts, "%s %lld\n", key.c_str(), value);
  std::fflush(gFacts);
}

// Uses the current gRaces, so it is meaningful only after StartOfRace: in the second race, "place"
// becomes "race2.place".
std::string RaceKey(const char* what) { return "race" + std::to_string(gRaces) + "." + what; }

// Writes name plus ".png", e.g. "race1_results.png".
void Shot(const std::string& name) { SaveBackBufferPngForTesting((name + ".png").c_str()); }

// Counts the race, zeroes the per-race counters and records the race's setup and the purse as it
// stood at the start.
void StartOfRace() {
  ++gRaces;
  gRaceFrame = 0;
  gSettledFrames = 0;
  gRouteTarget = 0;
  Fact(RaceKey("cup"), static_cast<int>(RaceSetup.cup));
  Fact(RaceKey("course"), RaceSetup.course);
  Fact(RaceKey("kartCount"), RaceSetup.kartCount);
  Fact(RaceKey("laps"), RaceSetup.laps);
  Fact(RaceKey("mirror"), RaceSetup.mirror);
  Fact(RaceKey("timeOfDay"), static_cast<int>(RaceSetup.timeOfDay));
  Fact(RaceKey("missionRun"), RaceSetup.missionRun);
  Fact(RaceKey("timeAttack"), RaceSetup.timeAttack);
  Fact(RaceKey("freeDrive"), RaceSetup.freeDrive);
  Fact(RaceKey("demo"), RaceSetup.demo);
  Fact(RaceKey("money"), SaveData.money);
  Fact(RaceKey("playerFigure"), RaceSetup.playerFigure);
  Fact(RaceKey("playerKart"), RaceSetup.playerKart);
  Fact(RaceKey("missionGoal"), MissionInfo.goal);
  Fact(RaceKey("missionLevel"), RaceSetup.missionLevel);
  Fact(RaceKey("mission"), RaceSetup.mission);
  Fact(RaceKey("engineClass"), static_cast<int>(RaceSetup.engineClass));
}

// Picks the first route point more than 60 away (x and z distances added), wrapping past the last
// point; the loop is bounded by the point count, so if every point lies within 60 it stops after
// one round.
void Steer(uint8_t keys[256]) {
  if (RouteTable.count <= 0) return;
  const Vector3 p = KartTable.position[0];
  float dx = RouteTable.x[gRouteTarget] - p.x, dz = RouteTable.z[gRouteTarget] - p.z;
  for (int i = 0; i < RouteTable.count && std::fabs(dx) + std::fabs(dz) <= 60; ++i) {
    gRouteTarget = (gRouteTarget + 1) % RouteTable.count;
    dx = RouteTable.x[gRouteTarget] - p.x, dz = RouteTable.z[gRouteTarget] - p.z;
  }
  // atan2(dx, dz) makes heading 0 point along +z. With dx = 10, dz = 10 the bearing is 0.785; with
  // rotation.y 0.5 the difference 0.285 is above 0.08, so Right. A difference of 3.5 wraps to 3.5
  // - 6.283 = -2.78 and turns Left.
  double diff = std::atan2(dx, dz) - KartTable.rotation[0].y;
  while (diff > M_PI) diff -= 2 * M_PI;
  while (diff < -M_PI) diff += 2 * M_PI;
  // Z goes down on every driven frame.
  keys[K(KeyCode::Z)] = 1;
  // Left lowers the heading, in a mirrored race raises it.
  const bool mirror = RaceSetup.mirror == 1;
  // With PLAYTEST_NO_STEER set, -1 is below -0.08, so Left (Right when mirrored) is held on every
  // frame.
  if (std::getenv("PLAYTEST_NO_STEER") != nullptr) diff = -1;  // straight into the wall
  // Within ±0.08 radians neither turn key is pressed.
  if (diff < -0.08) keys[K(mirror ? KeyCode::Right : KeyCode::Left)] = 1;
  if (diff > 0.08) keys[K(mirror ? KeyCode::Left : KeyCode::Right)] = 1;
  // An item held: use it (C pressed on every other frame).
  if (KartTable.holderState[0] == HeldItemState::Ready && (gRaceFrame % 2) == 0) {
    keys[K(KeyCode::C)] = 1;
    // Written on each press frame under the same key, so a held item can write several lines.
    Fact(RaceKey("itemUsed"), static_cast<int>(KartTable.heldItem[0]));
  }
}

// The order matters: race detection first, then demo and countdown exits, then shots and samples,
// the pause sequence, driving, and last the results.
void Race(uint8_t keys[256]) {
  if (!gInRace) {
    // While the race scene fades out after the results or a quit, no new race may be counted.
    if (SceneControl.fade == FadeState::FadeOut) return;  // the race just left
    gInRace = true;
    StartOfRace();
    if (gScenario.skipCountdown) RaceState.frame = 238;  // the countdown's cues are the race tests' business
  }
  // A demo race is counted by StartOfRace but not driven.
  if (RaceSetup.demo == 1) return;
  // Countdown frames do not advance gRaceFrame, so frame 1 is the first frame after it.
  if (RaceState.phase == RacePhase::Countdown) return;
  ++gRaceFrame;
  const std::string r = "race" + std::to_string(gRaces);
  if (gRaceFrame == 30) Shot(r + "_start");
  if (gRaceFrame == 900) Shot(r + "_mid");
  if (std::getenv("PLAYTEST_MORE_SHOTS") != nullptr && gRaceFrame % 60 == 0 && gRaceFrame <= 1200)
    Shot(r + "_f" + std::to_string(gRaceFrame));
  // The first test expects course music and the engine sound on, title music off, at this frame.
  if (gRaceFrame == 30) {
    Fact(RaceKey("courseMusic"), CheckSoundPlaying(MusicHandle(MusicSlot::CourseBgm)));
    Fact(RaceKey("engine"), CheckSoundPlaying(SoundEffectHandle(SoundEffectSlot::EngineSound)));
    Fact(RaceKey("titleMusic"), CheckSoundPlaying(MusicHandle(MusicSlot::TitleScreen)));
    Fact(RaceKey("selectMusic"), CheckSoundPlaying(MusicHandle(MusicSlot::SelectScreen)));
  }
  // Samples every 600 frames, or every 60 with PLAYTEST_NO_STEER; at frame 1200 of the first race
  // the keys read "race1.at1200.lap" and so on.
  if (gRaceFrame % (std::getenv("PLAYTEST_NO_STEER") ? 60 : 600) == 0) {
    const std::string t = r + ".at" + std::to_string(gRaceFrame);
    Fact(t + ".lap", KartTable.lap[0]);
    Fact(t + ".progress", KartTable.progress[0]);
    Fact(t + ".place", KartTable.racePosition[0]);
    Fact(t + ".speed", static_cast<long long>(KartTable.speed[0] * 100));
    Fact(t + ".failed", RaceResult.missionFailed);
  }
  // Applies to the first race only, and from pauseFrame on it returns early every frame, so
  // nothing below runs again in that race.
  if (gRaces == 1 && gScenario.pauseFrame >= 0 && gRaceFrame >= gScenario.pauseFrame) {
    if (gRaceFrame == gScenario.pauseFrame) keys[K(KeyCode::Tab)] = 1;
    if (gRaceFrame == gScenario.pauseFrame + 10) {
      Fact(RaceKey("paused"), RaceState.paused);
      Shot(r + "_paused");
    }
    if (gRaceFrame == gScenario.pauseFrame + 12) {
      keys[K(KeyCode::X)] = 1;
      // X leaves the race from the pause panel; clearing the flag lets the fade-out check wait
      // until the scene has gone.
      gInRace = false;
    }
    return;
  }
  if (RaceState.finished == 0) {
    // With the default DriveFrames of 150, frame 150 ends the race here and the results follow.
    if (gRaceFrame >= gScenario.driveFrames) {
      RaceState.finished = 1;  // as the finish line would
      Fact(RaceKey("declaredFinish"), 1);
    } else {
      Steer(keys);
    }
    return;
  }
  // The results are taken only once the result has settled and no fade is running; both must hold
  // on each counted frame.
  if (RaceState.resultSettled != 1 || SceneControl.fade != FadeState::Idle) return;
  // Twenty settled frames before reading the results and saving the shot.
  if (++gSettledFrames == 20) {
    Fact(RaceKey("place"), KartTable.racePosition[0]);
    Fact(RaceKey("prize"), RaceResult.prize);
    Fact(RaceKey("cupPrize"), RaceResult.cupPrize);
    Fact(RaceKey("time"), RaceState.raceTime);
    Fact(RaceKey("missionRank"), static_cast<int>(RaceResult.missionRank));
    Fact(RaceKey("missionFailed"), RaceResult.missionFailed);
    Fact(RaceKey("frames"), gRaceFrame);
    Fact(RaceKey("lap"), KartTable.lap[0]);
    Shot(r + "_results");
  }
  // Ten settled frames after the shot, Enter confirms the results and the next race-scene snapshot
  // counts as a new race.
  if (gSettledFrames == 30) {
    keys[K(KeyCode::Enter)] = 1;
    gInRace = false;
  }
}

// Called once per key snapshot with the snapshot's index; it either plays the race or works
// through the steps, never both in one call.
void OnKeySnapshot(int64_t call, uint8_t keys[256]) {
  const SceneId scene = SceneControl.current;
  if (scene == SceneId::Race) {
    // A restart into the next race: the race scene stays, the race begins again.
    if (gInRace && RaceState.frame <= 1 && gRaceFrame > 0) gInRace = false;
    // A step aimed at the Race scene, as in the demo test, keeps Race from running so the step can
    // count its wait in the race.
    if (!(gStep < gScenario.steps.size() && gScenario.steps[gStep].scene == SceneId::Race)) {
      Race(keys);
      return;
    }
  } else {
    gInRace = false;
  }
  // Once every step has fired, menus get no presses at all.
  if (gStep >= gScenario.steps.size()) return;
  const Step& step = gScenario.steps[gStep];
  if (scene != step.scene || SceneControl.fade != FadeState::Idle) {
    gIdle = 0;
    return;
  }
  // E.g. wait 20: nineteen snapshots pass and the twentieth presses.
  if (++gIdle < step.wait) return;
  gIdle = 0;
  // Money is added before the press, so a shop purchase on this step can pay for it.
  if (step.wait == kRichStep) SaveData.money += 300000;
  if (step.shot != nullptr) Shot(step.shot);
  if (step.key != kNoKey) keys[step.key] = 1;
  // The fact holds the snapshot index at which the step fired.
  Fact("step" + std::to_string(gStep), call);
  Fact("step" + std::to_string(gStep) + ".money", SaveData.money);
  Fact("step" + std::to_string(gStep) + ".cursor", MenuCursor);
  Fact("step" + std::to_string(gStep) + ".figure", RaceSetup.playerFigure);
  ++gStep;
}

// Fills in the settings dialog without a user: resolution entry 1 for a large scenario, else 0,
// then the start button; the dialog's result is returned as it stands after that.
intptr_t RunSettingsDialog(DialogWindow* dialog) {
  // With PLAYTEST_HIGH_SPEC set, the high-spec button is pressed and the frame-rate check toggled
  // first.
  if (std::getenv("PLAYTEST_HIGH_SPEC") != nullptr) {
    SendDialogCommand(dialog, SettingsHighSpecButton);
    ToggleDialogCheck(GetDlgItem(dialog, SettingsShowFrameRateCheck));
  }
  SetDialogComboSelection(GetDlgItem(dialog, SettingsResolutionList), gScenario.large ? 1 : 0);
  SendDialogCommand(dialog, SettingsStartButton);
  return dialog->result;
}

// The whole child process: it plays the game once and leaves through ExitProgram, so it never
// returns to the caller.
[[noreturn]] void RunChild(const Scenario& scenario) {
  gScenario = scenario;
  // Standard error is captured before the game starts, so the runner can report it back.
  game_run::CaptureStandardError();
  // Opened relative to the working directory.
  gFacts = std::fopen("facts.txt", "w");
  game_run::GameSeams seams;
  // A fixed local hour and random seed are given so each run of a scenario sees the same
  // time-of-day and random choices.
  seams.localHour = 12;
  seams.seedRandom = true;
  seams.randomSeed = 5;
  seams.dialog = &RunSettingsDialog;
  seams.keys = &OnKeySnapshot;
  seams.frameLimit = scenario.frameLimit;
  const int code = game_run::RunGame(seams);
  // These three facts are written only if RunGame returns; a run stopped by its timeout has none
  // of them.
  Fact("returned", code);
  Fact("steps", static_cast<long long>(gStep));
  Fact("races", gRaces);
  ExitProgram(code);
}

// --- The test's side ---

using game_run::ReadText;

using RunResult = game_run::RunFacts;

// Each test gets its own folder named after the test, with a fresh copy of the sample Data.bin,
// and runs its scenario there in a child process.
class PlaytestGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the sample data the test is skipped rather than failed.
    if (!fs::exists(PLAYTEST_DATA_BIN)) GTEST_SKIP() << "no sample data: build the sample_data target";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(PLAYTEST_RUN_ROOT) / info->name();
    // Made fresh before the data file is copied in, so every run starts with no save.dat of its
    // own.
    game_run::MakeFreshFolder(folder_);
    game_run::CopyDataBin(PLAYTEST_DATA_BIN, folder_);
  }

  // A child over 1800 seconds counts as a failure, but whatever facts it wrote are still read and
  // returned.
  RunResult Run(const Scenario& scenario) {
    const game_run::ChildEnd end =
        game_run::RunInChild(folder_, [&] { RunChild(scenario); }, std::chrono::seconds(1800));
    if (end.timedOut) ADD_FAILURE() << "the game did not end in time";
    return {game_run::ReadRunFacts(folder_, end)};
  }

  // Parses the save.dat the child wrote; an empty or missing file is handed to ParseSaveData with
  // size 0.
  SaveDataRecord ReadSave() const {
    SaveDataRecord r;
    const std::string bytes = ReadText(folder_ / "save.dat");
    ParseSaveData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r);
    return r;
  }

  fs::path folder_;
};

// PLAYTEST_DRIVE_FRAMES wins when set, read with atoi; else a PLAYTEST_FULL_RACES value starting
// with '1' gives 1000000, and anything else 150.
int DriveFrames() {
  if (const char* frames = std::getenv("PLAYTEST_DRIVE_FRAMES")) return std::atoi(frames);
  const char* full = std::getenv("PLAYTEST_FULL_RACES");
  return full != nullptr && full[0] == '1' ? 1000000 : 150;
}

// A 100cc Grand Prix cup, its money spent on a figure, the figure raced in a Time Attack and the
// time on the ranking.
TEST_F(PlaytestGame, GrandPrixCupShopFigureAndTimeAttackRanking) {
  Scenario s;
  s.driveFrames = DriveFrames();
  // The countdown is skipped only for declared-finish runs; full races keep it.
  s.skipCountdown = s.driveFrames < 1000000;
  s.frameLimit = 60000;
  s.steps = {
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Enter)},  // Grand Prix
      {SceneId::EngineClassSelect, K(KeyCode::Enter)},
      {SceneId::FigureSelect, K(KeyCode::Enter)},
      {SceneId::KartSelect, K(KeyCode::Enter)},
      {SceneId::CupSelect, K(KeyCode::Enter)},
      // After the cup: the title's prompt.
      {SceneId::Title, K(KeyCode::Enter), "after_cup"},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Enter)},  // figure shop
  };
  for (int i = 0; i < 8; ++i) s.steps.push_back({SceneId::FigureShop, K(KeyCode::Right)});
  s.steps.push_back({SceneId::FigureShop, K(KeyCode::Z), nullptr, kRichStep});  // figure 8
  s.steps.push_back({SceneId::FigureShop, K(KeyCode::Enter), "shop_bought", 20});
  s.steps.push_back({SceneId::Title, K(KeyCode::Down)});   // the shop left the cursor on entry 0
  s.steps.push_back({SceneId::Title, K(KeyCode::Enter)});  // Time Attack
  for (int i = 0; i < 8; ++i) s.steps.push_back({SceneId::FigureSelect, K(KeyCode::Right)});
  s.steps.push_back({SceneId::FigureSelect, K(KeyCode::Enter), "figure8", 20});
  s.steps.push_back({SceneId::CupSelect, K(KeyCode::Enter)});
  s.steps.push_back({SceneId::CupSelect, K(KeyCode::Enter)});
  s.steps.push_back({SceneId::Title, K(KeyCode::Enter)});
  for (int i = 0; i < 6; ++i) s.steps.push_back({SceneId::Title, K(KeyCode::Down)});
  s.steps.push_back({SceneId::Title, K(KeyCode::Enter)});
  // The ranking is left with Escape after a 20-snapshot wait and its shot.
  s.steps.push_back({SceneId::TimeAttackRanking, K(KeyCode::Escape), "ranking", 20});
  const RunResult run = Run(s);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Fact("steps"), static_cast<long long>(s.steps.size()));
  // Three cup races plus the Time Attack; an assertion, since the loops and race4 facts below need
  // them.
  ASSERT_EQ(run.Fact("races"), 4);
  long long cupPrize = 0;
  // cupPrize is expected to hold the prizes of the races before: with prizes 1000, 800 and 600 the
  // races expect 0, 1000 and 1800, and the sum is 2400.
  for (int race = 1; race <= 3; ++race) {
    const std::string r = "race" + std::to_string(race) + ".";
    SCOPED_TRACE(r);
    EXPECT_EQ(run.Fact(r + "cup"), static_cast<int>(Cup::Mountain));
    EXPECT_EQ(run.Fact(r + "course"), race);
    EXPECT_EQ(run.Fact(r + "kartCount"), 12);
    EXPECT_EQ(run.Fact(r + "courseMusic"), 1);
    EXPECT_EQ(run.Fact(r + "engine"), 1);
    EXPECT_EQ(run.Fact(r + "titleMusic"), 0);
    EXPECT_EQ(run.Fact(r + "cupPrize"), cupPrize);
    EXPECT_GT(run.Fact(r + "prize"), 0);
    cupPrize += run.Fact(r + "prize");
  }
  // The cup's money reached the save; the figure shop took 300000 of it (and of the purse the
  // scenario filled) and marked figure 8 owned; the figure raced the Time Attack.
  const SaveDataRecord save = ReadSave();
  // The purse at the Time Attack's start is the whole cup's prize, the purse filled by 300000 and
  // the shop taking 300000 cancelling out.
  EXPECT_EQ(run.Fact("race4.money"), cupPrize);
  EXPECT_EQ(save.money, cupPrize);
  EXPECT_EQ(save.figureOwned[8], 1);
  EXPECT_EQ(run.Fact("race4.timeAttack"), 1);
  EXPECT_EQ(run.Fact("race4.playerFigure"), 8);
  EXPECT_GT(run.Fact("race4.time"), 0);
  // The first ranking slot of the first course must hold exactly the Time Attack's time.
  EXPECT_EQ(save.bestTimes[0][0], run.Fact("race4.time"));
}

TEST_F(PlaytestGame, DISABLED_FreeDriveFourKartsAtNightMirrored) {
  Scenario s;
  s.driveFrames = DriveFrames();
  s.steps = {
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Enter)},  // Free Drive
      {SceneId::FreeDriveSettings, K(KeyCode::Down)},
  };
  for (int i = 0; i < 8; ++i) s.steps.push_back({SceneId::FreeDriveSettings, K(KeyCode::Left)});  // 4 karts
  s.steps.push_back({SceneId::FreeDriveSettings, K(KeyCode::Down)});
  s.steps.push_back({SceneId::FreeDriveSettings, K(KeyCode::Down)});
  for (int i = 0; i < 3; ++i) s.steps.push_back({SceneId::FreeDriveSettings, K(KeyCode::Right)});  // Night
  s.steps.push_back({SceneId::FreeDriveSettings, K(KeyCode::Down)});
  s.steps.push_back({SceneId::FreeDriveSettings, K(KeyCode::Right)});  // mirror on
  s.steps.push_back({SceneId::FreeDriveSettings, K(KeyCode::Enter), "free_settings", 20});
  s.steps.push_back({SceneId::FigureSelect, K(KeyCode::Enter)});
  s.steps.push_back({SceneId::KartSelect, K(KeyCode::Enter)});
  s.steps.push_back({SceneId::CupSelect, K(KeyCode::Right)});
  s.steps.push_back({SceneId::CupSelect, K(KeyCode::Enter)});  // City cup
  s.steps.push_back({SceneId::CupSelect, K(KeyCode::Enter), "free_course"});
  s.steps.push_back({SceneId::Title, K(KeyCode::Escape), "free_title", 20});
  const RunResult run = Run(s);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // These scenarios check only the exit code and print every fact for reading by hand.
  for (const auto& [k, v] : run.facts) std::printf("%s %lld\n", k.c_str(), v);
}

TEST_F(PlaytestGame, DISABLED_MissionRunToItsRank) {
  Scenario s;
  s.driveFrames = DriveFrames();
  s.steps = {
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Enter)},  // Mission Run
      {SceneId::MissionRunLevelSelect, K(KeyCode::Enter), "levels", 20},
  };
  // PLAYTEST_MISSION: the mission of level 1 played (1..5).
  const int mission = std::getenv("PLAYTEST_MISSION") ? std::atoi(std::getenv("PLAYTEST_MISSION")) : 1;
  // Mission 3 gives two Down presses; a value of 1 or below gives none.
  for (int i = 1; i < mission; ++i) s.steps.push_back({SceneId::MissionRunMissionSelect, K(KeyCode::Down)});
  const std::vector<Step> rest = {
      {SceneId::MissionRunMissionSelect, K(KeyCode::Enter), "missions", 20},
      {SceneId::FigureSelect, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::MissionRunLevelSelect, K(KeyCode::Enter)},
      {SceneId::MissionRunMissionSelect, K(KeyCode::Escape), "missions_after", 20},
  };
  s.steps.insert(s.steps.end(), rest.begin(), rest.end());
  const RunResult run = Run(s);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const auto& [k, v] : run.facts) std::printf("%s %lld\n", k.c_str(), v);
}

TEST_F(PlaytestGame, DISABLED_TimeAttackRecordOnTheRankingLarge) {
  Scenario s;
  s.large = true;
  s.driveFrames = DriveFrames();
  s.steps = {
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Enter)},  // Time Attack
      {SceneId::FigureSelect, K(KeyCode::Enter)},
      {SceneId::CupSelect, K(KeyCode::Enter)},
      {SceneId::CupSelect, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Enter)},
  };
  for (int i = 0; i < 6; ++i) s.steps.push_back({SceneId::Title, K(KeyCode::Down)});
  s.steps.push_back({SceneId::Title, K(KeyCode::Enter)});
  s.steps.push_back({SceneId::TimeAttackRanking, K(KeyCode::Escape), "ranking", 20});
  const RunResult run = Run(s);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const auto& [k, v] : run.facts) std::printf("%s %lld\n", k.c_str(), v);
}

// A Grand Prix left from the pause panel, a kart bought in the kart shop and the Time Attack
// raced with the kart under the shop's cursor.
TEST_F(PlaytestGame, DISABLED_GrandPrixQuitThenKartShopAndTimeAttack) {
  Scenario s;
  s.driveFrames = DriveFrames();
  s.pauseFrame = 100;
  s.large = true;
  s.steps = {
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Enter)},  // Grand Prix
      {SceneId::EngineClassSelect, K(KeyCode::Enter)},
      {SceneId::FigureSelect, K(KeyCode::Enter)},
      {SceneId::KartSelect, K(KeyCode::Enter)},
      {SceneId::CupSelect, K(KeyCode::Right)},
      {SceneId::CupSelect, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Enter), "quit_title"},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Enter)},  // kart shop
      {SceneId::KartShop, K(KeyCode::Right), "kartshop", 20},
      {SceneId::KartShop, K(KeyCode::Right)},
      {SceneId::KartShop, K(KeyCode::Z), nullptr, kRichStep},
      {SceneId::KartShop, K(KeyCode::Enter), "kartshop_bought", 20},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Enter)},  // Time Attack
      {SceneId::FigureSelect, K(KeyCode::Enter)},
      {SceneId::CupSelect, K(KeyCode::Enter)},
      {SceneId::CupSelect, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Escape)},
  };
  const RunResult run = Run(s);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const auto& [k, v] : run.facts) std::printf("%s %lld\n", k.c_str(), v);
}

// The Coast cup raced through to the staff credits, which run to their end and the title.
TEST_F(PlaytestGame, DISABLED_CoastCupToTheStaffCredits) {
  Scenario s;
  s.driveFrames = DriveFrames();
  s.skipCountdown = true;
  s.steps = {
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Enter)},  // Grand Prix
      {SceneId::EngineClassSelect, K(KeyCode::Enter)},
      {SceneId::FigureSelect, K(KeyCode::Enter)},
      {SceneId::KartSelect, K(KeyCode::Enter)},
      {SceneId::CupSelect, K(KeyCode::Left)},
      {SceneId::CupSelect, K(KeyCode::Enter)},
      {SceneId::StaffCredits, kNoKey, "credits", 120},
      {SceneId::Title, K(KeyCode::Enter), "credits_title", 20},
      {SceneId::Title, K(KeyCode::Escape), "credits_menu", 20},
  };
  const RunResult run = Run(s);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const auto& [k, v] : run.facts) std::printf("%s %lld\n", k.c_str(), v);
}

// A Time Attack on the course of the cup and the course number in PLAYTEST_CUP and PLAYTEST_COURSE
// (by hand: which course does the route driver get round?).
TEST_F(PlaytestGame, DISABLED_TimeAttackOnAChosenCourse) {
  Scenario s;
  s.driveFrames = DriveFrames();
  const int cup = std::getenv("PLAYTEST_CUP") ? std::atoi(std::getenv("PLAYTEST_CUP")) : 0;
  const int course = std::getenv("PLAYTEST_COURSE") ? std::atoi(std::getenv("PLAYTEST_COURSE")) : 1;
  s.steps = {
      {SceneId::Title, K(KeyCode::Enter)},
      {SceneId::Title, K(KeyCode::Down)},
      {SceneId::Title, K(KeyCode::Enter)},  // Time Attack
      {SceneId::FigureSelect, K(KeyCode::Enter)},
  };
  // Cup 2 gives two Right presses from the first cup; course 3 gives two Downs.
  for (int i = 0; i < cup; ++i) s.steps.push_back({SceneId::CupSelect, K(KeyCode::Right)});
  s.steps.push_back({SceneId::CupSelect, K(KeyCode::Enter)});
  for (int i = 1; i < course; ++i) s.steps.push_back({SceneId::CupSelect, K(KeyCode::Down)});
  s.steps.push_back({SceneId::CupSelect, K(KeyCode::Enter)});
  s.steps.push_back({SceneId::Title, K(KeyCode::Escape)});
  const RunResult run = Run(s);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const auto& [k, v] : run.facts) std::printf("%s %lld\n", k.c_str(), v);
}

TEST_F(PlaytestGame, DISABLED_AttractDemoLeftWithEnter) {
  Scenario s;
  s.steps = {
      {SceneId::Race, K(KeyCode::Enter), "demo", 200},
      {SceneId::Title, K(KeyCode::Escape), "demo_title", 20},
  };
  const RunResult run = Run(s);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const auto& [k, v] : run.facts) std::printf("%s %lld\n", k.c_str(), v);
}

}  // namespace
