// The shops, the Time Attack ranking, the Free Drive settings, the Mission Run screens and the
// staff credits driven through the real game: each scenario runs the game's entry function in
// a child process in its own folder (with a prepared "save.dat"), on the virtual clock,
// pressing keys as the screens come up and saving screenshots; the test reads back what the
// child saw and the save file it left.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/sound.h"
#include "play_scenario.h"
#include "screens/figure_shop.h"
#include "screens/front_end.h"
#include "screens/staff_credits.h"
#include "tests/support/sample_data.h"

namespace fs = std::filesystem;

namespace {

using game_run::AddPresses;
using game_run::AddTitleEntry;
using game_run::Key;
using game_run::kNoKey;
using game_run::Scenario;
using game_run::Step;

// --- The child's side ---

void Fact(const std::string& key, long long value) { game_run::WriteFact(key, value); }

void RecordSceneEntry(SceneId scene) {
  const std::string at = "at" + std::to_string(static_cast<int>(scene)) + ".";
  Fact(at + "menuCursor", MenuCursor);
  Fact(at + "titleMenuShown", TitleMenuShown);
  Fact(at + "hideFrameRate", HideFrameRate);
  Fact(at + "titleMusic", CheckSoundPlaying(MusicHandle(MusicSlot::TitleScreen)));
  Fact(at + "selectMusic", CheckSoundPlaying(MusicHandle(MusicSlot::SelectScreen)));
  Fact(at + "creditsMusic", CheckSoundPlaying(MusicHandle(MusicSlot::Staffcredit)));
  Fact(at + "shopMessage", static_cast<int>(ShopMessage.kind));
  game_run::WriteRaceChoices(at);
  if (scene == SceneId::Race) game_run::WriteRaceChoices("race.");
}

// What the race does when it hands over to the credits after the Coast cup, with the fade
// that brings the credits in.
void EnterStaffCredits() {
  SceneControl.current = SceneId::StaffCredits;
  SceneControl.fade = FadeState::FadeIn;
  SceneControl.fadeAlpha = 255;
  StopSound(MusicHandle(MusicSlot::TitleScreen));
  StaffCreditsScroll = {0, ScreenSize.height, 0};
  HideFrameRate = 1;
  PlaySoundHandle(MusicHandle(MusicSlot::Staffcredit), PlayType::Background, 1);
}

// --- The test's side ---

using game_run::ReadText;

using RunResult = game_run::RunFacts;

class ScreensMoreRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveSampleData(SCREENS_MORE_E2E_DATA_BIN)) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(SCREENS_MORE_E2E_RUN_ROOT) / info->name();
    FillDefaultSaveData(&save_);
  }

  // Starts from `save_`; a picture of each step's screen is saved under its name.
  RunResult Run(Scenario scenario) {
    uint8_t bytes[SaveFileSize];
    SerializeSaveData(save_, bytes);
    scenario.sceneEntered = &RecordSceneEntry;
    return game_run::PlayScenario(folder_, SCREENS_MORE_E2E_DATA_BIN, scenario,
                                  std::string(reinterpret_cast<const char*>(bytes), SaveFileSize));
  }

  // The save file the run left.
  SaveDataRecord SavedAfterRun() const {
    const std::string text = ReadText(folder_ / "save.dat");
    SaveDataRecord record;
    EXPECT_EQ(ParseSaveData(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &record),
              SaveLoadResult::Loaded);
    return record;
  }

  void ExpectShots(std::initializer_list<const char*> shots) const {
    for (const char* shot : shots) EXPECT_TRUE(fs::exists(folder_ / shot)) << shot;
  }

  fs::path folder_;
  SaveDataRecord save_;
};

// Both shops and the ranking: a sold-out kart, a bought kart, a bought figure, a refused and a
// sold-out figure, the ranking on two courses; then Esc.
std::vector<Step> ShopsAndRankingRoad() {
  std::vector<Step> steps;
  // The ranking starts from the course index of the last race: here, set before the title.
  steps.push_back({SceneId::Title, kNoKey, "", 1, [] { RaceSetup.courseIndex = 2; }});
  AddTitleEntry(&steps, 4, false);
  const SceneId kart = SceneId::KartShop;
  steps.push_back({kart, Key(KeyCode::Right), "kart_shop.png", 30});
  steps.push_back({kart, Key(KeyCode::Right)});
  steps.push_back({kart, Key(KeyCode::Z)});  // kart 2, owned
  steps.push_back({kart, Key(KeyCode::Right), "kart_shop_sold_out.png", 20});
  steps.push_back({kart, Key(KeyCode::Z), "", 130});  // kart 3, 320000; the notice is gone
  steps.push_back({kart, Key(KeyCode::Enter), "kart_shop_bought.png", 20});
  AddTitleEntry(&steps, 5, true);
  const SceneId figure = SceneId::FigureShop;
  steps.push_back({figure, Key(KeyCode::Down), "figure_shop.png", 30});
  AddPresses(&steps, figure, KeyCode::Right, 2);
  steps.push_back({figure, Key(KeyCode::Z)});  // figure 8, 300000
  AddPresses(&steps, figure, KeyCode::Right, 3);
  steps.push_back({figure, Key(KeyCode::Right), "figure_shop_bought.png", 20});
  steps.push_back({figure, Key(KeyCode::Z)});  // figure 12, 2000000
  steps.push_back({figure, Key(KeyCode::Up), "figure_shop_short.png", 20});
  steps.push_back({figure, Key(KeyCode::Z)});  // figure 6, owned
  steps.push_back({figure, Key(KeyCode::Enter), "figure_shop_sold_out.png", 20});
  AddTitleEntry(&steps, 6, true);
  const SceneId ranking = SceneId::TimeAttackRanking;
  steps.push_back({ranking, Key(KeyCode::Right), "ranking.png", 20});
  steps.push_back({ranking, Key(KeyCode::X), "ranking_next.png", 20});
  steps.push_back({SceneId::Title, Key(KeyCode::Escape), "title_after.png", 20});
  return steps;
}

void PrepareShopsAndRanking(SaveDataRecord* save) {
  save->money = 1000000;
  // Records on courses 2 and 3, the slowest row of course 2 left empty.
  save->bestTimes[2][0] = 834500000;  // 1:23.45
  save->bestTimes[2][1] = 901200000;
  save->bestTimes[2][2] = 7200000000;  // 12:00.00
  save->bestTimes[2][3] = 7254300000;
  save->bestTimes[3][0] = 612300000;
}

void ExpectShopsAndRanking(const RunResult& run, const SaveDataRecord& saved) {
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), "0,7,0,6,0,8,0,");
  // Kart 3 and figure 8 were bought: 1000000 - 320000 - 300000.
  EXPECT_EQ(saved.money, 380000);
  EXPECT_EQ(saved.kartOwned[3], 1);
  EXPECT_EQ(saved.figureOwned[8], 1);
  EXPECT_EQ(saved.figureOwned[12], 0);
  // Leaving the kart shop made kart 3 the player's; the title came back with its menu.
  EXPECT_EQ(run.Fact("at6.playerKart"), 3);
  EXPECT_EQ(run.Fact("at6.shopMessage"), 0);
  EXPECT_EQ(run.Fact("at0.titleMenuShown"), 1);
  EXPECT_EQ(run.Fact("at0.menuCursor"), 0);
  // The ranking opens on the course index of the last race (0 at start) and keeps the title
  // music; the shops played the select music and stopped it on leaving.
  EXPECT_EQ(run.Fact("at8.courseIndex"), 2);
  EXPECT_EQ(run.Fact("at8.titleMusic"), 1);
  EXPECT_EQ(run.Fact("at8.selectMusic"), 0);
}

TEST_F(ScreensMoreRunTest, ShopsAndRankingLarge) {
  PrepareShopsAndRanking(&save_);
  Scenario scenario;
  scenario.steps = ShopsAndRankingRoad();
  const RunResult run = Run(scenario);
  ExpectShopsAndRanking(run, SavedAfterRun());
  ExpectShots({"kart_shop.png", "kart_shop_sold_out.png", "kart_shop_bought.png", "figure_shop.png",
               "figure_shop_bought.png", "figure_shop_short.png", "figure_shop_sold_out.png", "ranking.png",
               "ranking_next.png"});
}

TEST_F(ScreensMoreRunTest, ShopsAndRankingSmallWithAntiAliasing) {
  PrepareShopsAndRanking(&save_);
  Scenario scenario;
  scenario.settings.small = true;
  scenario.settings.antiAliasing = true;
  scenario.steps = ShopsAndRankingRoad();
  const RunResult run = Run(scenario);
  ExpectShopsAndRanking(run, SavedAfterRun());
}

// Free Drive: 200cc, 9 karts, 5 laps, night, mirror; to figure select and back (the values
// stay), then on to figure select again and, when asked, to the race on City course 2.
std::vector<Step> FreeDriveRoad(bool toRace) {
  std::vector<Step> steps;
  AddTitleEntry(&steps, 2, false);
  const SceneId settings = SceneId::FreeDriveSettings;
  steps.push_back({settings, Key(KeyCode::Right), "free_drive.png", 30});
  steps.push_back({settings, Key(KeyCode::Down)});
  AddPresses(&steps, settings, KeyCode::Left, 3);
  steps.push_back({settings, Key(KeyCode::Down)});
  AddPresses(&steps, settings, KeyCode::Right, 2);
  steps.push_back({settings, Key(KeyCode::Down)});
  AddPresses(&steps, settings, KeyCode::Right, 3);
  steps.push_back({settings, Key(KeyCode::Down)});
  steps.push_back({settings, Key(KeyCode::Right)});
  steps.push_back({settings, Key(KeyCode::Enter), "free_drive_set.png", 20});
  steps.push_back({SceneId::FigureSelect, Key(KeyCode::X)});
  steps.push_back({settings, Key(KeyCode::Enter), "free_drive_back.png", 20});
  if (!toRace) {
    steps.push_back({SceneId::FigureSelect, Key(KeyCode::Escape)});
    return steps;
  }
  steps.push_back({SceneId::FigureSelect, Key(KeyCode::Right)});
  steps.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  steps.push_back({SceneId::KartSelect, Key(KeyCode::Enter)});
  steps.push_back({SceneId::CupSelect, Key(KeyCode::Right)});
  steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  steps.push_back({SceneId::CupSelect, Key(KeyCode::Down)});
  steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  steps.push_back({SceneId::Race, kNoKey, "free_drive_race.png", 30});
  steps.push_back({SceneId::Race, Key(KeyCode::Escape)});
  return steps;
}

// The choices as figure select gets them, the second time.
void ExpectFreeDriveChoices(const RunResult& run) {
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Fact("at9.selectMusic"), 1);
  EXPECT_EQ(run.Fact("at9.menuCursor"), 0);
  EXPECT_EQ(run.Fact("at2.engineClass"), 2);
  EXPECT_EQ(run.Fact("at2.kartCount"), 9);
  EXPECT_EQ(run.Fact("at2.laps"), 5);
  EXPECT_EQ(run.Fact("at2.timeOfDay"), 3);
  EXPECT_EQ(run.Fact("at2.mirror"), 1);
}

void ExpectFreeDriveRace(const RunResult& run) {
  ExpectFreeDriveChoices(run);
  EXPECT_EQ(run.Scenes(), "0,9,2,9,2,3,4,5,");
  EXPECT_EQ(run.Fact("race.freeDrive"), 1);
  EXPECT_EQ(run.Fact("race.engineClass"), 2);
  EXPECT_EQ(run.Fact("race.kartCount"), 9);
  EXPECT_EQ(run.Fact("race.laps"), 5);
  EXPECT_EQ(run.Fact("race.timeOfDay"), 3);
  EXPECT_EQ(run.Fact("race.mirror"), 1);
  EXPECT_EQ(run.Fact("race.playerFigure"), 1);
  EXPECT_EQ(run.Fact("at5.courseIndex"), 4);
}

// The race itself is driven at 640x360 only, where it is cheap to draw.
TEST_F(ScreensMoreRunTest, FreeDriveSettingsLarge) {
  Scenario scenario;
  scenario.steps = FreeDriveRoad(false);
  const RunResult run = Run(scenario);
  ExpectFreeDriveChoices(run);
  EXPECT_EQ(run.Scenes(), "0,9,2,9,2,");
  ExpectShots({"free_drive.png", "free_drive_set.png", "free_drive_back.png"});
}

TEST_F(ScreensMoreRunTest, FreeDriveSettingsReachTheRaceSmall) {
  Scenario scenario;
  scenario.settings.small = true;
  scenario.steps = FreeDriveRoad(true);
  ExpectFreeDriveRace(Run(scenario));
  ExpectShots({"free_drive.png", "free_drive_set.png", "free_drive_back.png", "free_drive_race.png"});
}

// Mission Run with level 1 cleared at C or better: level 2, mission 4, back to the level
// select (cursor on level 2), level 1 mission 4, then (when asked) the race from figure select.
std::vector<Step> MissionRunRoad(bool toRace) {
  std::vector<Step> steps;
  AddTitleEntry(&steps, 3, false);
  const SceneId levels = SceneId::MissionRunLevelSelect;
  const SceneId missions = SceneId::MissionRunMissionSelect;
  steps.push_back({levels, Key(KeyCode::Down), "levels.png", 30});
  steps.push_back({levels, Key(KeyCode::Down)});  // level 3 is locked: stays on level 2
  steps.push_back({levels, Key(KeyCode::Enter), "levels_2.png", 20});
  AddPresses(&steps, missions, KeyCode::Down, 3);
  steps.push_back({missions, Key(KeyCode::X), "missions.png", 20});
  steps.push_back({levels, Key(KeyCode::Up), "levels_back.png", 20});
  steps.push_back({levels, Key(KeyCode::Enter)});
  steps.push_back({missions, Key(KeyCode::Enter), "missions_level1.png", 20});
  if (!toRace) {
    steps.push_back({SceneId::FigureSelect, Key(KeyCode::Escape)});
    return steps;
  }
  steps.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  steps.push_back({SceneId::Race, kNoKey, "mission_race.png", 30});
  steps.push_back({SceneId::Race, Key(KeyCode::Escape)});
  return steps;
}

void PrepareMissionRun(SaveDataRecord* save) {
  const uint8_t ranks[] = {2, 2, 3, 4, 2, 1, 0, 0, 4, 0};
  for (size_t i = 0; i < sizeof ranks; ++i) save->missionRanks[i] = ranks[i];
}

void ExpectMissionChoices(const RunResult& run) {
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Fact("at10.selectMusic"), 1);
  // The level select came back with its cursor on level 2.
  EXPECT_EQ(run.Fact("at10.menuCursor"), 1);
  EXPECT_EQ(run.Fact("at11.mission"), 3);  // the second visit keeps the mission
  EXPECT_EQ(run.Fact("at2.missionLevel"), 0);
  EXPECT_EQ(run.Fact("at2.mission"), 3);
}

void ExpectMissionRun(const RunResult& run) {
  ExpectMissionChoices(run);
  EXPECT_EQ(run.Scenes(), "0,10,11,10,11,2,5,");
  EXPECT_EQ(run.Fact("race.missionRun"), 1);
  EXPECT_EQ(run.Fact("at5.missionLevel"), 0);
  EXPECT_EQ(run.Fact("at5.mission"), 3);
  EXPECT_EQ(run.Fact("race.kartCount"), 1);
  EXPECT_EQ(run.Fact("at5.playerKart"), 0);
}

TEST_F(ScreensMoreRunTest, MissionRunLevelsAndMissionsLarge) {
  PrepareMissionRun(&save_);
  Scenario scenario;
  scenario.steps = MissionRunRoad(false);
  const RunResult run = Run(scenario);
  ExpectMissionChoices(run);
  EXPECT_EQ(run.Scenes(), "0,10,11,10,11,2,");
  ExpectShots({"levels.png", "levels_2.png", "missions.png", "levels_back.png", "missions_level1.png"});
}

TEST_F(ScreensMoreRunTest, MissionRunLevelsAndMissionsToTheRaceSmall) {
  PrepareMissionRun(&save_);
  Scenario scenario;
  scenario.settings.small = true;
  scenario.steps = MissionRunRoad(true);
  ExpectMissionRun(Run(scenario));
  ExpectShots({"levels.png", "missions.png", "missions_level1.png", "mission_race.png"});
}

// The credits as the race hands over to them: the first lines, then (skipping ahead) the last
// line, the blank pass and back to the title without its menu; keys do nothing meanwhile.
TEST_F(ScreensMoreRunTest, StaffCreditsRunToTheTitleSmall) {
  Scenario scenario;
  scenario.settings.small = true;
  const SceneId credits = SceneId::StaffCredits;
  scenario.steps = {
      {SceneId::Title, Key(KeyCode::Enter)},
      {SceneId::Title, kNoKey, "", 6, EnterStaffCredits},
      {credits, Key(KeyCode::Enter), "credits_rising.png", 40},
      {credits, Key(KeyCode::X), "credits_middle.png", 40},
      {credits, kNoKey, "credits_line3.png", 680, [] { StaffCreditsScroll = {15, ScreenSize.height, 0}; }},
      {credits, kNoKey, "credits_last.png", 90},
      {credits, kNoKey, "credits_blank.png", 260, nullptr, true},
      {SceneId::Title, Key(KeyCode::Escape), "title_after_credits.png", 20},
  };
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), "0,12,0,");
  EXPECT_EQ(run.Fact("at12.creditsMusic"), 1);
  EXPECT_EQ(run.Fact("at0.titleMenuShown"), 0);
  EXPECT_EQ(run.Fact("at0.hideFrameRate"), 0);
  EXPECT_EQ(run.Fact("at0.creditsMusic"), 0);
  // From the jump to line 15: its 235 frames and the blank pass's, then the fade-out's frames
  // from opacity 20 to 250, seen one frame later.
  EXPECT_EQ(run.Fact("scenes.0,12,0,") - run.Fact("step4"), 2 * 235 + 23 + 1);
  ExpectShots({"credits_rising.png", "credits_middle.png", "credits_line3.png", "credits_last.png",
               "credits_blank.png", "title_after_credits.png"});
}

// The widest credit lines at 1280x720, standing at the middle.
TEST_F(ScreensMoreRunTest, StaffCreditsLinesFitLarge) {
  Scenario scenario;
  const SceneId credits = SceneId::StaffCredits;
  scenario.steps = {
      {SceneId::Title, kNoKey, "", 6, EnterStaffCredits},
      {credits, kNoKey, "", 1, [] { StaffCreditsScroll = {4, 360, 1}; }},
      {credits, kNoKey, "credits_line4_large.png", 2, [] { StaffCreditsScroll = {7, 360, 1}; }},
      {credits, Key(KeyCode::Escape), "credits_line7_large.png", 2},
  };
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), "0,12,");
  ExpectShots({"credits_line4_large.png", "credits_line7_large.png"});
}

}  // namespace
