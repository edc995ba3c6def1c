// Free Drive at night and mirrored, raced at 1280x720 from its settings to the results; and the
// attract demo that an idle title starts, left with Enter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player.h"
#include "screen_lines.h"

namespace player {
namespace {

// 200cc, 3 computer drivers, 2 laps, night, mirrored; kart 1 on the second City course.
TEST(FreeDrive, AtNightMirroredFromTheSettingsToTheResults) {
  Scenario s;
  s.large = true;
  AddTitleEntry(&s.steps, 2);
  const SceneId settings = SceneId::FreeDriveSettings;
  s.steps.push_back({settings, Key(KeyCode::Right), "defaults"});
  s.steps.push_back({settings, Key(KeyCode::Down)});
  AddPresses(&s.steps, settings, KeyCode::Left, 8);
  s.steps.push_back({settings, Key(KeyCode::Down)});
  s.steps.push_back({settings, Key(KeyCode::Left)});
  s.steps.push_back({settings, Key(KeyCode::Down)});
  AddPresses(&s.steps, settings, KeyCode::Right, 3);
  s.steps.push_back({settings, Key(KeyCode::Down)});
  s.steps.push_back({settings, Key(KeyCode::Right)});
  s.steps.push_back({settings, Key(KeyCode::Enter), "chosen"});
  s.steps.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  s.steps.push_back({SceneId::KartSelect, Key(KeyCode::Right)});
  s.steps.push_back({SceneId::KartSelect, Key(KeyCode::Enter)});
  s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Right)});
  s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Down)});
  s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  s.steps.push_back({SceneId::Title, Key(KeyCode::Escape), "after"});
  const Played played = Play("free_drive", s);
  const game_run::RunFacts& run = played.run;
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), "0,9,2,3,4,5,0,");
  ASSERT_EQ(run.Fact("races"), 1);

  const Layout at{2};
  auto settingsScreen = [&](const std::vector<const char*>& rows, int cursor) {
    std::vector<std::string> lines = {at.Text("large", kCentred, 50, "white", "フリードライブ"),
                                      at.Text("small", kCentred, 97, "white", "カーソル上下左右で項目指定"),
                                      at.Text("small", kCentred, 112, "white", "Enterキーで決定")};
    for (int row = 0; row < 5; ++row)
      lines.push_back(at.Text("medium", kCentred, 155 + 25 * row, row == cursor ? "blue" : "white", rows[row]));
    return lines;
  };
  ExpectTexts(played.Screen("defaults"),
              settingsScreen({"排気量 150cc", "COM 11人 + 自分", "ラップ数 3周", "コース時間帯 朝", "ミラーモード オフ"}, 0),
              "defaults");
  ExpectTexts(played.Screen("chosen"),
              settingsScreen({"排気量 200cc", "COM 3人 + 自分", "ラップ数 2周", "コース時間帯 夜", "ミラーモード オン"}, 4),
              "chosen");

  EXPECT_EQ(run.Fact("race1.freeDrive"), 1);
  EXPECT_EQ(run.Fact("race1.engineClass"), 2);
  EXPECT_EQ(run.Fact("race1.kartCount"), 4);
  EXPECT_EQ(run.Fact("race1.laps"), 2);
  EXPECT_EQ(run.Fact("race1.timeOfDay"), 3);
  EXPECT_EQ(run.Fact("race1.mirror"), 1);
  EXPECT_EQ(run.Fact("race1.courseIndex"), 4);
  EXPECT_EQ(run.Fact("race1.playerKart"), 1);
  // The race picture reaches the screen mirrored; the overlay over it reads the right way.
  EXPECT_EQ(run.Fact("race1.mirroredPicture"), 1);
  ExpectTexts(played.Screen("race1.countdown"),
              {at.Text("large", 10, 10, "white", "タイム 00:00.00"), at.Text("large", 450, 10, "white", "ラップ 1/2"),
               at.Text("large", kCentred, 50, "white", "シティカップ コース2")},
              "race1.countdown");
  const long long place = run.Fact("race1.place");
  ASSERT_GE(place, 0);
  ASSERT_LT(place, 4);
  ExpectTexts(played.Screen("race1.results"),
              {at.Text("large", 10, 10, "white", "タイム " + TimeText(run.Fact("race1.time"))),
               at.Text("large", 450, 10, "white", "ラップ 2/2"),
               at.Text("large", kCentred, 50, "white", "あなたの順位 " + std::to_string(place + 1) + "位"),
               at.Text("medium", kCentred, 250, "white", "Enterキーを押してください。")},
              "race1.results");
  // A Free Drive keeps nothing: the file is the new player's.
  EXPECT_EQ(played.save.raw, NewSaveFile(0));
}

// Nobody touches a key: after 1800 idle frames of the title the demo race runs with its caption
// and nothing of the overlay; Enter brings the title back with its prompt.
TEST(AttractDemo, StartsOnAnIdleTitleAndEndsWithEnter) {
  Scenario s;
  s.steps = {
      {SceneId::Race, Key(KeyCode::Enter), "demo", 300},
      {SceneId::Title, Key(KeyCode::Escape), "title after the demo"},
  };
  const Played played = Play("attract_demo", s);
  const game_run::RunFacts& run = played.run;
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), "0,5,0,");
  EXPECT_EQ(run.Fact("race1.demo"), 1);
  EXPECT_EQ(run.Fact("race1.kartCount"), 12);
  EXPECT_EQ(run.Fact("race1.engineClass"), 1);
  const Layout at;
  ExpectTexts(played.Screen("demo"), {at.Text("large", kCentred, 280, "white", "DEMOMODE")}, "demo");
  ExpectTexts(played.Screen("title after the demo"), TitlePrompt(at), "title after the demo");
  EXPECT_EQ(played.save.raw, NewSaveFile(0));
}

}  // namespace
}  // namespace player
