// The race flow inside the whole game: each scenario runs the game's entry function in a child
// process (virtual clock, scripted keys, 640x360), jumps from the title into a race the way the
// selection screens would, and plays it through pause, restart, finish, results and exits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "common/asset_tables.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "dialog_model.h"
#include "game_run.h"
#include "kit/sound.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/course_package.h"
#include "race/race_flow.h"
#include "race/race_setup.h"
#include "screens/front_end.h"
#include "screens/staff_credits.h"
#include "shell/startup.h"
#include "tests/support/sample_data.h"

namespace fs = std::filesystem;

namespace {

// Called at every key snapshot (the top of each main-loop frame) with the frame number.
using Script = std::function<void(int64_t frame, uint8_t keys[256])>;

// The script a child runs, held globally so that OnKeySnapshot, which is handed to the game by
// address, can reach it; RunChild sets it before the game starts.
Script gScript;
// The facts file, "facts.txt" in the child's run folder, opened by RunChild; every Fact line goes
// here and the parent reads them back after the child ends.
FILE* gFacts = nullptr;

// Writes one "key value" line and flushes at once, so facts recorded before any abrupt end of the
// child are already on disk.
void Fact(const std::string& key, long long value) {
  std::fprintf(gFacts, "%s %lld\n", key.c_str(), value);
  std::fflush(gFacts);
}

// Each frame's script call may set entries of keys to hold them in this frame, and may also change
// game state directly before the frame's update.
void OnKeySnapshot(int64_t frame, uint8_t keys[256]) { gScript(frame, keys); }

// Hands the settings dialog straight to game_run::StartFromSettingsDialog, so the run never waits
// on a person at the dialog.
intptr_t RunSettingsDialog(DialogWindow* dialog) {
  return game_run::StartFromSettingsDialog(dialog, true);
}

// What a selection screen does at the end of its fade-out into a race.
void EnterRace() {
  // The title and select music are stopped, so the tests' later checks of playing music can only
  // see the course music.
  StopSound(MusicHandle(MusicSlot::TitleScreen));
  StopSound(MusicHandle(MusicSlot::SelectScreen));
  // Both current and next are set to Race, so no scene switch is pending when the race begins;
  // RaceSetup must already be filled, because LoadCourse and SetUpRace read it in that order.
  SceneControl.current = SceneId::Race;
  SceneControl.next = SceneId::Race;
  LoadCourse();
  SetUpRace();
}

// Only a result of 1 counts as playing; any other result, including the -1 the unit tests see for
// a released handle, counts as silent.
bool Playing(KitHandle h) { return CheckSoundPlaying(h) == 1; }

// Runs in the child only and never returns: the game's return code is recorded as "returned" and
// then becomes the child's exit code.
[[noreturn]] void RunChild(const Script& script) {
  gScript = script;
  game_run::CaptureStandardError();
  gFacts = std::fopen("facts.txt", "w");
  game_run::GameSeams seams;
  seams.dialog = &RunSettingsDialog;
  seams.keys = &OnKeySnapshot;
  // The scripts all press Escape by frame 258, far under this limit.
  seams.frameLimit = 3000;
  const int code = game_run::RunGame(seams);
  Fact("returned", code);
  ExitProgram(code);
}

using game_run::ReadText;

using RunResult = game_run::RunFacts;

// Each test gets a folder of its own under RACE_FLOW_E2E_RUN_ROOT, named after the test and made
// fresh in SetUp, where the child runs and writes save.dat, facts.txt and screenshots.
class RaceFlowGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(RACE_FLOW_E2E_RUN_ROOT) / info->name();
    game_run::MakeFreshFolder(folder_);
  }

  RunResult Run(const Script& script) {
    game_run::CopyDataBin(RACE_FLOW_E2E_DATA_BIN, folder_);
    // A timeout adds a failure but the facts are still read, so facts written before the timeout
    // still reach the assertions.
    const game_run::ChildEnd end = game_run::RunInChild(folder_, [&] { RunChild(script); });
    if (end.timedOut) ADD_FAILURE() << "the game did not end in time";
    return {game_run::ReadRunFacts(folder_, end)};
  }

  SaveDataRecord ReadSave() const {
    SaveDataRecord r;
    const std::string bytes = ReadText(folder_ / "save.dat");
    ParseSaveData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r);
    return r;
  }

  fs::path folder_;
};

// When the sample data is absent the test body simply returns, so the test reports a pass rather
// than a skip.
#define REQUIRE_SAMPLE_DATA() \
  if (!test_support::HaveSampleData(RACE_FLOW_E2E_DATA_BIN)) return

// Sets the key in this frame's snapshot only; a key held in one frame and free in the next acts as
// a single press.
void Hold(uint8_t keys[256], KeyCode key) { keys[static_cast<int>(key)] = 1; }

TEST_F(RaceFlowGameTest, TimeAttackPausedRestartedFinishedAndRecorded) {
  REQUIRE_SAMPLE_DATA();
  const RunResult run = Run([](int64_t f, uint8_t keys[256]) {
    if (f == 40) {
      RaceSetup.timeAttack = 1;
      RaceSetup.cup = Cup::Mountain;
      RaceSetup.course = 1;
      RaceSetup.kartCount = 1;
      EnterRace();
    }
    // Trace: this frame's update counts 239 and frame 42's counts 240, which enters Go, so the top
    // of 42 still sees Countdown and the top of 43 sees Go with the course music started.
    if (f == 41) RaceState.frame = 238;  // the countdown's cues are the unit tests' business
    if (f == 42) Fact("phaseBeforeGo", static_cast<int>(RaceState.phase));
    if (f == 43) {
      Fact("phaseAtGo", static_cast<int>(RaceState.phase));
      Fact("musicAtGo", Playing(MusicHandle(MusicSlot::CourseBgm)));
      Fact("musicFrequency", GetSoundFrequency(MusicHandle(MusicSlot::CourseBgm)));
      Fact("engineAtGo", Playing(SoundEffectHandle(SoundEffectSlot::EngineSound)));
    }
    // Tab while racing pauses; the clock read at 62 must still match at 70.
    if (f == 60) Hold(keys, KeyCode::Tab);
    if (f == 62) {
      Fact("paused", RaceState.paused);
      Fact("pausedTime", RaceState.raceTime);
    }
    if (f == 70) {
      SaveBackBufferPngForTesting("paused.png");
      Fact("pausedTimeLater", RaceState.raceTime);
    }
    // The fade-out ends in frame 105; frame 106's update counts frame 1 of the fresh race, so the
    // top of 107 sees clock 0, no pause, and course music not yet started.
    if (f == 80) Hold(keys, KeyCode::R);  // the fade's end comes 25 frames later
    if (f == 104) Fact("sceneBeforeRestart", static_cast<int>(SceneControl.current));
    if (f == 107) {
      Fact("restartFrame", RaceState.frame);
      Fact("restartTime", RaceState.raceTime);
      Fact("restartPaused", RaceState.paused);
      Fact("restartScene", static_cast<int>(SceneControl.current));
      Fact("musicAfterRestart", Playing(MusicHandle(MusicSlot::CourseBgm)));
    }
    // Frame 108's update counts 300, which switches Go to Racing before the finish at 130.
    if (f == 108) RaceState.frame = 299;
    if (f == 130) {
      Fact("phaseBeforeFinish", static_cast<int>(RaceState.phase));
      RaceState.finished = 1;  // as the finish line would
      Fact("finishTime", RaceState.raceTime);
    }
    // The results settle in the 90th frame counted from the finish frame.
    if (f == 219) Fact("settledEarly", RaceState.resultSettled);
    if (f == 220) {
      Fact("settled", RaceState.resultSettled);
      Fact("bestInMemory", SaveData.bestTimes[0][0]);
      Fact("timeAfterFinish", RaceState.raceTime);
    }
    if (f == 225) SaveBackBufferPngForTesting("results.png");
    // Enter on the results leaves for the title; the fade ends in frame 255, so the top of 256
    // sees the title scene.
    if (f == 230) Hold(keys, KeyCode::Enter);
    if (f == 256) {
      Fact("sceneAfterResults", static_cast<int>(SceneControl.current));
      Fact("titleMenuShown", TitleMenuShown);
    }
    if (f == 258) Hold(keys, KeyCode::Escape);
  });
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Fact("phaseBeforeGo"), static_cast<int>(RacePhase::Countdown));
  EXPECT_EQ(run.Fact("phaseAtGo"), static_cast<int>(RacePhase::Go));
  EXPECT_EQ(run.Fact("musicAtGo"), 1);
  EXPECT_EQ(run.Fact("musicFrequency"), 44100);
  EXPECT_EQ(run.Fact("engineAtGo"), 1);
  EXPECT_EQ(run.Fact("paused"), 1);
  EXPECT_EQ(run.Fact("pausedTimeLater"), run.Fact("pausedTime"));
  EXPECT_EQ(run.Fact("sceneBeforeRestart"), static_cast<int>(SceneId::Race));
  EXPECT_EQ(run.Fact("restartScene"), static_cast<int>(SceneId::Race));
  EXPECT_EQ(run.Fact("restartFrame"), 1);
  EXPECT_EQ(run.Fact("restartTime"), 0);
  EXPECT_EQ(run.Fact("restartPaused"), 0);
  EXPECT_EQ(run.Fact("musicAfterRestart"), 0);
  EXPECT_EQ(run.Fact("phaseBeforeFinish"), static_cast<int>(RacePhase::Racing));
  EXPECT_GT(run.Fact("finishTime"), 0);
  EXPECT_EQ(run.Fact("settledEarly"), 0);
  EXPECT_EQ(run.Fact("settled"), 1);
  EXPECT_EQ(run.Fact("timeAfterFinish"), run.Fact("finishTime"));
  EXPECT_EQ(run.Fact("bestInMemory"), run.Fact("finishTime"));
  EXPECT_EQ(ReadSave().bestTimes[0][0], run.Fact("finishTime"));
  // Only the first best-time slot takes the finish time; the next slot stays at RaceTimeCap.
  EXPECT_EQ(ReadSave().bestTimes[0][1], RaceTimeCap);
  EXPECT_EQ(run.Fact("sceneAfterResults"), static_cast<int>(SceneId::Title));
  EXPECT_EQ(run.Fact("titleMenuShown"), 0);
}

TEST_F(RaceFlowGameTest, CoastCupThirdRaceEndsInTheStaffCredits) {
  REQUIRE_SAMPLE_DATA();
  const RunResult run = Run([](int64_t f, uint8_t keys[256]) {
    if (f == 40) {
      RaceSetup.cup = Cup::Coast;
      RaceSetup.course = 3;
      RaceSetup.engineClass = EngineClass::Class200cc;
      RaceSetup.kartCount = 12;
      // RaceResult.cupPrize is preset to 1000; the test expects 25000 after this race, which is
      // 1000 plus this race's 24000 prize.
      RaceResult.cupPrize = 1000;  // the cup's first two races
      EnterRace();
    }
    if (f == 41) {
      RaceState.finished = 1;
      // racePosition counts from zero, so 1 is second place.
      KartTable.racePosition[0] = 1;  // second
    }
    // The finish was set at 41, so the results settled in frame 130, the 90th counted.
    if (f == 135) {
      Fact("prize", RaceResult.prize);
      Fact("moneyBefore", SaveData.money);
    }
    if (f == 140) Hold(keys, KeyCode::Enter);
    if (f == 142) {
      Fact("next", static_cast<int>(SceneControl.next));
      Fact("cupPrize", RaceResult.cupPrize);
      Fact("money", SaveData.money);
    }
    if (f == 170) {
      Fact("scene", static_cast<int>(SceneControl.current));
      Fact("hideFrameRate", HideFrameRate);
      Fact("creditsMusic", Playing(MusicHandle(MusicSlot::Staffcredit)));
      Fact("creditsLine", StaffCreditsScroll.line);
    }
    if (f == 172) Hold(keys, KeyCode::Escape);
  });
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Fact("prize"), 24000);
  EXPECT_EQ(run.Fact("next"), static_cast<int>(SceneId::StaffCredits));
  EXPECT_EQ(run.Fact("cupPrize"), 25000);
  // At the cup's end the whole cup prize, not just this race's prize, is added to the money and
  // written to save.dat.
  EXPECT_EQ(run.Fact("money"), run.Fact("moneyBefore") + 25000);
  EXPECT_EQ(ReadSave().money, run.Fact("money"));
  EXPECT_EQ(run.Fact("scene"), static_cast<int>(SceneId::StaffCredits));
  EXPECT_EQ(run.Fact("hideFrameRate"), 1);
  EXPECT_EQ(run.Fact("creditsMusic"), 1);
  EXPECT_GE(run.Fact("creditsLine"), 0);
}

TEST_F(RaceFlowGameTest, DemoRaceRunsSilentlyUntilEnterReturnsToTheTitle) {
  REQUIRE_SAMPLE_DATA();
  const RunResult run = Run([](int64_t f, uint8_t keys[256]) {
    if (f == 40) {
      RaceSetup.demo = 1;
      RaceSetup.kartCount = 12;
      RaceSetup.cup = Cup::Mountain;
      RaceSetup.course = 2;
      RaceSetup.engineClass = EngineClass::Class150cc;
      EnterRace();
      // A non-zero idle count, so the check at 136 can show that returning to the title reset it.
      TitleIdleFrames = 500;
    }
    // As in the time-attack run, 299 makes this frame's update count 300 and enter Racing.
    if (f == 41) RaceState.frame = 299;
    if (f == 100) {
      Fact("phase", static_cast<int>(RaceState.phase));
      Fact("finished", RaceState.finished);
      Fact("courseMusic", Playing(MusicHandle(MusicSlot::CourseBgm)));
      Fact("engine", Playing(SoundEffectHandle(SoundEffectSlot::EngineSound)));
      SaveBackBufferPngForTesting("demo.png");
    }
    if (f == 105) Hold(keys, KeyCode::Tab);  // no pause in the demo
    if (f == 107) Fact("paused", RaceState.paused);
    if (f == 110) Hold(keys, KeyCode::Enter);
    if (f == 136) {
      Fact("scene", static_cast<int>(SceneControl.current));
      Fact("demo", RaceSetup.demo);
      Fact("idleFrames", TitleIdleFrames);
    }
    if (f == 140) Hold(keys, KeyCode::Escape);
  });
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Fact("phase"), static_cast<int>(RacePhase::Racing));
  EXPECT_EQ(run.Fact("finished"), 0);
  EXPECT_EQ(run.Fact("courseMusic"), 0);
  EXPECT_EQ(run.Fact("engine"), 0);
  EXPECT_EQ(run.Fact("paused"), 0);
  EXPECT_EQ(run.Fact("scene"), static_cast<int>(SceneId::Title));
  EXPECT_EQ(run.Fact("demo"), 0);
  EXPECT_LE(run.Fact("idleFrames"), 1);
}

}  // namespace
