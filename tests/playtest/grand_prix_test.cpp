// Every Grand Prix cup played from the title through its three races to the last results, the
// prize money on the results panels and in "save.dat"; the Coast cup on through the staff
// credits back to the title; and a cup left from the pause panel, which earns nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_texts.h"
#include "player.h"
#include "screen_lines.h"

namespace player {
namespace {

// Yen for places 1 to 12, by engine class.
const int64_t kPrizes[4][12] = {
    {2000, 1200, 800, 500, 300, 200, 120, 100, 80, 50, 30, 20},
    {10000, 6000, 4000, 3000, 2000, 1000, 800, 600, 500, 300, 200, 100},
    {30000, 24000, 15000, 9000, 7500, 5000, 3000, 2400, 1500, 900, 750, 500},
    {60000, 48000, 30000, 18000, 15000, 10000, 6000, 4800, 3000, 1800, 1500, 1000},
};

const char* const kCreditLines[] = {
    "【スタッフクレジット】",
    "プログラム : クルリナ2 制作",
    "ゲームデザイン : クルリナ2 制作",
    "音楽 : フリー音楽素材サイトの皆様",
    "効果音 : フリー効果音素材の皆様 (一部自作)",
    "【アプリ開発ソフト】",
    "C++ (GCC / CMake)",
    "ゲームプログラミングキット (SDL2 / OpenGL)",
    "【画像制作】",
    "GIMP",
    "LogoShader",
    "【効果音制作】",
    "効果音エディタ_D",
    "楽しんで頂けましたか？",
    "楽しんでくれた人はうれしいです。",
    "遊んでくれてありがとう!! クルリナ2 制作",
};

// Title, Grand Prix, the engine class, figure 0, the kart and the cup.
std::vector<Step> ToTheCup(int engineClass, int kart, int cup) {
  std::vector<Step> steps;
  AddTitleEntry(&steps, 0);
  AddPresses(&steps, SceneId::EngineClassSelect, KeyCode::Down, engineClass);
  steps.push_back({SceneId::EngineClassSelect, Key(KeyCode::Enter)});
  steps.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  AddPresses(&steps, SceneId::KartSelect, KeyCode::Right, kart);
  steps.push_back({SceneId::KartSelect, Key(KeyCode::Enter)});
  AddPresses(&steps, SceneId::CupSelect, KeyCode::Right, cup);
  steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  return steps;
}

// The cup of the same number at the engine class of the same number, with the kart of that
// number (karts 0 to 2 are owned); the first race is paused and resumed, and in the Desert cup
// the second race starts 20 seconds late.
class GrandPrixCup : public ::testing::TestWithParam<int> {};

TEST_P(GrandPrixCup, FromTheTitleToTheLastResultsAndTheMoneySaved) {
  const int cup = GetParam();
  const int engineClass = cup;
  const bool credits = cup == 3;
  Scenario s;
  s.frameLimit = 80000;
  s.steps = ToTheCup(engineClass, cup % 3, cup);
  s.steps.push_back({SceneId::Title, Key(KeyCode::Escape), "after the cup"});
  s.plan = [cup](int race) {
    RacePlan plan;
    if (race == 1) plan.pauseAt = 200;
    if (race == 2 && cup == 2) plan.startDelay = 1200;
    return plan;
  };
  const Played played = Play("grand_prix_" + std::to_string(cup), s);
  const game_run::RunFacts& run = played.run;
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Scenes(), credits ? "0,1,2,3,4,5,12,0," : "0,1,2,3,4,5,0,");
  ASSERT_EQ(run.Fact("races"), 3);

  const Layout at;
  int64_t cupPrize = 0;
  for (int race = 1; race <= 3; ++race) {
    const std::string r = "race" + std::to_string(race);
    SCOPED_TRACE(r);
    EXPECT_EQ(run.Fact(r + ".cup"), cup);
    EXPECT_EQ(run.Fact(r + ".course"), race);
    EXPECT_EQ(run.Fact(r + ".engineClass"), engineClass);
    EXPECT_EQ(run.Fact(r + ".kartCount"), 12);
    EXPECT_EQ(run.Fact(r + ".playerKart"), cup % 3);
    const std::string laps = std::to_string(run.Fact(r + ".laps"));
    const std::string cupTitle = std::string(kCupNames[cup]) + " " + std::to_string(race) + "/3";
    ExpectTexts(played.Screen(r + ".countdown"),
                {at.Text("large", 10, 10, "white", "タイム 00:00.00"),
                 at.Text("large", 450, 10, "white", "ラップ 1/" + laps),
                 at.Text("large", kCentred, 50, "white", cupTitle)},
                r + ".countdown");
    ExpectTexts(played.Screen(r + ".lap2"),
                {at.Text("large", 10, 10, "white", "タイム " + TimeText(run.Fact(r + ".lap2.time"))),
                 at.Text("large", 450, 10, "white", "ラップ 2/" + laps)},
                r + ".lap2");
    const long long place = run.Fact(r + ".place");
    ASSERT_GE(place, 0);
    ASSERT_LT(place, 12);
    const int64_t prize = kPrizes[engineClass][place];
    ExpectTexts(played.Screen(r + ".results"),
                {at.Text("large", 10, 10, "white", "タイム " + TimeText(run.Fact(r + ".time"))),
                 at.Text("large", 450, 10, "white", "ラップ " + laps + "/" + laps),
                 at.Text("large", kCentred, 50, "white", "あなたの順位 " + std::to_string(place + 1) + "位"),
                 at.Text("large", kCentred, 100, "white", std::to_string(prize) + "円をもらった!!"),
                 at.Text("medium", kCentred, 250, "white", "Enterキーを押してください。")},
                r + ".results");
    EXPECT_EQ(run.Fact(r + ".cupPrize"), cupPrize);
    cupPrize += prize;
    EXPECT_EQ(run.Fact(r + ".money"), 0);  // the money comes at the cup's end
  }
  // The pause panel of a Grand Prix names no restart.
  ExpectTexts(played.Screen("race1.paused"),
              {at.Text("large", 10, 10, "white", "タイム " + TimeText(run.Fact("race1.pausedTime"))),
               at.Text("large", 450, 10, "white", "ラップ 1/" + std::to_string(run.Fact("race1.laps"))),
               at.Text("medium", kCentred, 220, "white", "一時停止中"),
               at.Text("small", kCentred, 255, "white", "Tabキー 一時停止解除"),
               at.Text("small", kCentred, 270, "white", "Xキー タイトル画面へ戻る")},
              "race1.paused");
  EXPECT_EQ(run.Fact("race1.paused"), 1);

  // The cup's prizes were saved together; nothing else of the new player's file changed.
  std::string want = NewSaveFile(cupPrize);
  ASSERT_EQ(played.save.raw.size(), 1060u);
  EXPECT_EQ(played.save.Money(), cupPrize);
  EXPECT_EQ(played.save.raw, want);

  ExpectTexts(played.Screen("after the cup"), TitlePrompt(at), "after the cup");
  if (credits) {
    std::vector<std::string> lines;
    for (const char* line : kCreditLines) lines.push_back(at.Text("medium", kCentred, 180, "white", line));
    EXPECT_EQ(played.Screen("credits"), lines);
  } else {
    EXPECT_TRUE(played.Screen("credits").empty());
  }
}

std::string CupName(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"Mountain100cc", "City150cc", "Desert200cc", "Coast250cc"};
  return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(EveryCup, GrandPrixCup, ::testing::Values(0, 1, 2, 3), CupName);

// X on the pause panel leaves the cup at once: the title comes back and no money is paid.
TEST(GrandPrixPaused, LeftFromThePausePanelEarnsNothing) {
  Scenario s;
  s.steps = ToTheCup(0, 0, 1);
  s.steps.push_back({SceneId::Title, Key(KeyCode::Escape), "after the pause"});
  s.plan = [](int) {
    RacePlan plan;
    plan.pauseAt = 300;
    plan.pauseKey = Key(KeyCode::X);
    return plan;
  };
  const Played played = Play("grand_prix_left", s);
  ASSERT_EQ(played.run.exitCode, 0) << played.run.errors;
  EXPECT_EQ(played.run.Scenes(), "0,1,2,3,4,5,0,");
  EXPECT_EQ(played.run.Fact("races"), 1);
  EXPECT_EQ(played.run.Fact("race1.paused"), 1);
  EXPECT_EQ(played.run.Fact("race1.place"), -1000);  // never settled
  ExpectTexts(played.Screen("after the pause"), TitlePrompt(Layout{}), "after the pause");
  EXPECT_EQ(played.save.raw, NewSaveFile(0));
}

}  // namespace
}  // namespace player
