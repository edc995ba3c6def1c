// The front-end driven through the real game: each scenario runs the game's entry function in
// a child process in its own folder, on the virtual clock, pressing keys as the screens come
// up and saving a screenshot of each screen; the test reads back what the child saw.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/asset_tables.h"
#include "common/scene_control.h"
#include "kit/sound.h"
#include "play_scenario.h"
#include "screens/front_end.h"
#include "tests/support/sample_data.h"

namespace fs = std::filesystem;

namespace {

using game_run::Key;
using game_run::kNoKey;
using game_run::Scenario;
using game_run::Step;

// --- The child's side ---

size_t gPressed = 0;
bool gJustPressed = false;

void Fact(const std::string& key, long long value) { game_run::WriteFact(key, value); }

// The frame after a press: what its update played.
void AfterPress(int64_t, uint8_t*) {
  if (!gJustPressed) return;
  gJustPressed = false;
  const std::string step = "step" + std::to_string(gPressed);
  Fact(step + ".cursor1", CheckSoundPlaying(SoundEffectHandle(SoundEffectSlot::Cursor1)));
  Fact(step + ".cursor2", CheckSoundPlaying(SoundEffectHandle(SoundEffectSlot::Cursor2)));
}

void RecordRaceStart(SceneId scene) {
  if (scene != SceneId::Race) return;
  game_run::WriteRaceChoices("race.");
  Fact("race.titleIdleFrames", TitleIdleFrames);
  Fact("race.selectMusic", CheckSoundPlaying(MusicHandle(MusicSlot::SelectScreen)));
  Fact("race.titleMusic", CheckSoundPlaying(MusicHandle(MusicSlot::TitleScreen)));
}

void RecordStep(size_t index) {
  gPressed = index;
  gJustPressed = true;
  const std::string step = "step" + std::to_string(index);
  Fact(step + ".selectMusic", CheckSoundPlaying(MusicHandle(MusicSlot::SelectScreen)));
  Fact(step + ".cursor", MenuCursor);
}

// --- The test's side ---

using RunResult = game_run::RunFacts;

class ScreensRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveSampleData(SCREENS_E2E_DATA_BIN)) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(SCREENS_E2E_RUN_ROOT) / info->name();
  }

  // A picture of each step's screen is saved under its name.
  RunResult Run(Scenario scenario) {
    scenario.everyFrame = &AfterPress;
    scenario.sceneEntered = &RecordRaceStart;
    scenario.stepTaken = &RecordStep;
    return game_run::PlayScenario(folder_, SCREENS_E2E_DATA_BIN, scenario);
  }

  bool Shot(const char* name) const { return fs::exists(folder_ / name); }

  fs::path folder_;
};

// Title to a Grand Prix race: City cup, 150cc, figure 1, kart 2.
std::vector<Step> GrandPrixRoad() {
  return {
      {SceneId::Title, Key(KeyCode::Enter), "title_prompt.png"},
      {SceneId::Title, Key(KeyCode::Enter), "title_menu.png"},
      {SceneId::EngineClassSelect, Key(KeyCode::Down)},
      {SceneId::EngineClassSelect, Key(KeyCode::Enter), "engine_class.png", 40},
      {SceneId::FigureSelect, Key(KeyCode::Down)},
      {SceneId::FigureSelect, Key(KeyCode::Right)},
      {SceneId::FigureSelect, Key(KeyCode::Right)},
      {SceneId::FigureSelect, Key(KeyCode::Enter), "figure_locked.png", 20},  // stays
      {SceneId::FigureSelect, Key(KeyCode::Up)},
      {SceneId::FigureSelect, Key(KeyCode::Left)},
      {SceneId::FigureSelect, Key(KeyCode::Enter), "figure.png", 30},
      {SceneId::KartSelect, Key(KeyCode::Right)},
      {SceneId::KartSelect, Key(KeyCode::Right)},
      {SceneId::KartSelect, Key(KeyCode::Right), "kart.png", 30},
      {SceneId::KartSelect, Key(KeyCode::Left), "kart_locked.png", 20},
      {SceneId::KartSelect, Key(KeyCode::Enter)},
      {SceneId::CupSelect, Key(KeyCode::Right)},
      {SceneId::CupSelect, Key(KeyCode::Enter), "cup.png"},
      {SceneId::Race, kNoKey, "race.png", 60},
      {SceneId::Race, Key(KeyCode::Escape)},
  };
}

void ExpectGrandPrixRace(const RunResult& run) {
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), "0,1,2,3,4,5,");
  EXPECT_EQ(run.Fact("step1.selectMusic"), 0);  // the title menu
  EXPECT_EQ(run.Fact("step2.selectMusic"), 1);  // engine class select
  EXPECT_EQ(run.Fact("step7.cursor"), 8);       // Enter on a locked figure kept the screen
  EXPECT_EQ(run.Fact("step8.cursor"), 8);
  EXPECT_EQ(run.Fact("race.cup"), 1);
  EXPECT_EQ(run.Fact("race.course"), 1);
  EXPECT_EQ(run.Fact("race.courseIndex"), 3);
  EXPECT_EQ(run.Fact("race.engineClass"), 1);
  EXPECT_EQ(run.Fact("race.kartCount"), 12);
  EXPECT_EQ(run.Fact("race.playerFigure"), 1);
  EXPECT_EQ(run.Fact("race.playerKart"), 2);
  EXPECT_EQ(run.Fact("race.demo"), 0);
  EXPECT_EQ(run.Fact("race.selectMusic"), 0);
}

TEST_F(ScreensRunTest, GrandPrixFromTheTitleLarge) {
  Scenario scenario;
  scenario.steps = GrandPrixRoad();
  const RunResult run = Run(scenario);
  ExpectGrandPrixRace(run);
  for (const char* shot : {"title_prompt.png", "title_menu.png", "engine_class.png", "figure.png", "kart.png",
                           "cup.png", "race.png"})
    EXPECT_TRUE(Shot(shot)) << shot;
}

TEST_F(ScreensRunTest, GrandPrixFromTheTitleSmallWithAntiAliasing) {
  Scenario scenario;
  scenario.settings.small = true;
  scenario.settings.antiAliasing = true;
  scenario.steps = GrandPrixRoad();
  ExpectGrandPrixRace(Run(scenario));
}

// Title to a Time Attack race: figure select, then the cup step, back once from the course step,
// City and course 3. At 18:00 the title shows its night picture.
TEST_F(ScreensRunTest, TimeAttackThroughTheCourseStep) {
  Scenario scenario;
  scenario.hour = 18;
  scenario.steps = {
      {SceneId::Title, Key(KeyCode::Enter), "title_night.png"},
      {SceneId::Title, Key(KeyCode::Down)},
      {SceneId::Title, Key(KeyCode::Enter)},
      {SceneId::FigureSelect, Key(KeyCode::Enter)},
      {SceneId::CupSelect, Key(KeyCode::Right)},
      {SceneId::CupSelect, Key(KeyCode::Enter)},
      {SceneId::CupSelect, Key(KeyCode::Down)},
      {SceneId::CupSelect, Key(KeyCode::X), "course.png"},
      {SceneId::CupSelect, Key(KeyCode::Right), "cup_again.png"},
      {SceneId::CupSelect, Key(KeyCode::Enter)},
      {SceneId::CupSelect, Key(KeyCode::Down)},
      {SceneId::CupSelect, Key(KeyCode::Enter)},
      {SceneId::Race, kNoKey, "time_attack_race.png", 30},
      {SceneId::Race, Key(KeyCode::Escape)},
  };
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), "0,2,4,5,");
  EXPECT_EQ(run.Fact("race.timeAttack"), 1);
  EXPECT_EQ(run.Fact("race.courseIndex"), 5);
  EXPECT_EQ(run.Fact("race.engineClass"), 2);
  EXPECT_EQ(run.Fact("race.kartCount"), 1);
  EXPECT_EQ(run.Fact("race.playerKart"), 0);
  EXPECT_EQ(run.Fact("race.playerFigure"), 0);
}

// Nobody presses a key: the attract demo starts after 1800 idle frames on the title.
TEST_F(ScreensRunTest, IdleTitleStartsTheDemo) {
  Scenario scenario;
  scenario.settings.small = true;  // 1800 frames of the title: the cheaper layout
  scenario.steps = {
      {SceneId::Race, kNoKey, "demo.png", 30},
      {SceneId::Race, Key(KeyCode::Escape)},
  };
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), "0,5,");
  // 27 frames of the start-up fade are counted too; the demo fade ends 25 frames later.
  EXPECT_EQ(run.Fact("scenes.0,5,"), 1799 + 25 + 1);
  EXPECT_EQ(run.Fact("race.demo"), 1);
  EXPECT_EQ(run.Fact("race.kartCount"), 12);
  EXPECT_EQ(run.Fact("race.engineClass"), 1);
  EXPECT_EQ(run.Fact("race.titleIdleFrames"), 0);
  EXPECT_EQ(run.Fact("race.titleMusic"), 1);  // the demo stops no music
}

// The last menu entry ends the program with code 0; the cursor sound plays at both ends too.
TEST_F(ScreensRunTest, LastMenuEntryEndsTheGame) {
  Scenario scenario;
  scenario.steps = {{SceneId::Title, Key(KeyCode::Enter)}, {SceneId::Title, Key(KeyCode::Up)}};
  for (int i = 0; i < 8; ++i) scenario.steps.push_back({SceneId::Title, Key(KeyCode::Down)});
  scenario.steps.push_back({SceneId::Title, Key(KeyCode::Enter)});
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Fact("returned"), -1000);  // the entry function never returned
  EXPECT_EQ(run.Scenes(), "0,");
  EXPECT_EQ(run.Fact("step0.cursor2"), 1);  // Enter on the prompt
  EXPECT_EQ(run.Fact("step1.cursor1"), 1);  // Up on the first entry
  EXPECT_EQ(run.Fact("step9.cursor1"), 1);  // Down on the last entry
  EXPECT_EQ(run.Fact("step9.cursor"), 7);
}

}  // namespace
