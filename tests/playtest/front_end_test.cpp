// The front-end screens as a player reads them, at both resolutions: the title's prompt and
// every menu entry, every engine class, figure select, every kart of kart select and every cup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_texts.h"
#include "player.h"
#include "screen_lines.h"

namespace player {
namespace {

// Describes one title menu entry: `caption` is the row of the list and `description` is the line
// shown above the list while that row is highlighted.
struct MenuEntry {
  const char* caption;
  const char* description;
};
// These are in on-screen order, so index i is both the row drawn at y 140 + 25*i and the cursor
// position; the eight entries match the eight cursor positions the test walks.
const MenuEntry kTitleMenu[] = {
    {"グランプリ", "1カップ3コース走り1位を目指してゴールをします。"},
    {"タイムアタック", "最速タイムに挑戦します。"},
    {"フリードライブ", "排気量、ラップ数など自由に指定しレースをします。"},
    {"ミッションラン", "様々なミッションに挑戦!!"},
    {"カートショップ", "レースで優勝しお金を貯め、カートを購入します。"},
    {"フィギュアショップ", "レースで優勝しお金を貯め、フィギュアを購入します。"},
    {"タイムアタックランキング", "タイムアタックのランキングを見ます。"},
    {"おしまい", "ゲームを終了します。"},
};

// Texts for one engine class: the list row, and the tagline and description shown while the cursor
// is on it.
struct EngineClassTexts {
  const char* caption;
  const char* tagline;
  const char* description;
};
// Index equals the cursor row on the engine class screen, so index 2 (200cc) is what the later
// Enter picks.
const EngineClassTexts kEngineClasses[] = {
    {"100cc", "みんなゆっくり～", "ビギナー向けのモードです。"},
    {"150cc", "まあまあ速い", "中級者向けのモードです。"},
    {"200cc", "とても速い!!", "上級者向けのモードです。"},
    {"250cc", "は、は、速すぎる!!!", "エキスパート専用のモードです。"},
};


// The bool parameter picks the large screen when true: the run sets `large`, and expected lines
// are built with Layout 2 instead of 1.
class FrontEndTexts : public ::testing::TestWithParam<bool> {};

TEST_P(FrontEndTexts, TitleEngineClassFigureKartAndCupScreens) {
  const Layout at{GetParam() ? 2 : 1};
  Scenario s;
  s.large = GetParam();
  // Each named step records the screen as it stands when its key is pressed, so "prompt" is the
  // title before Enter and "menu0" shows cursor 0.
  s.steps.push_back({SceneId::Title, Key(KeyCode::Enter), "prompt"});
  for (int i = 0; i < 7; ++i) s.steps.push_back({SceneId::Title, Key(KeyCode::Down), "menu" + std::to_string(i)});
  // After seven Downs the cursor is on row 7, so this Up records "menu7" and moves to 6; six more
  // Ups bring it back to 0.
  s.steps.push_back({SceneId::Title, Key(KeyCode::Up), "menu7"});
  AddPresses(&s.steps, SceneId::Title, KeyCode::Up, 6);
  s.steps.push_back({SceneId::Title, Key(KeyCode::Enter)});  // Grand Prix
  // Same scheme: Downs record class0 to class2, and the Up records class3 and leaves the cursor on
  // 2.
  for (int c = 0; c < 3; ++c)
    s.steps.push_back({SceneId::EngineClassSelect, Key(KeyCode::Down), "class" + std::to_string(c)});
  s.steps.push_back({SceneId::EngineClassSelect, Key(KeyCode::Up), "class3"});
  s.steps.push_back({SceneId::EngineClassSelect, Key(KeyCode::Enter)});  // 200cc
  s.steps.push_back({SceneId::FigureSelect, Key(KeyCode::Enter), "figures"});
  // Eight Rights record karts 0 to 7, and the eighth wraps back to kart 0.
  for (int k = 0; k < 8; ++k) s.steps.push_back({SceneId::KartSelect, Key(KeyCode::Right), "kart" + std::to_string(k)});
  s.steps.push_back({SceneId::KartSelect, Key(KeyCode::Enter)});  // kart 0 again
  for (int c = 0; c < 4; ++c) s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Right), "cup" + std::to_string(c)});
  // Escape on cup select ends the run, so the scene list stops there with no race.
  s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Escape)});
  const Played played = Play(std::string("front_end_") + (s.large ? "large" : "small"), s);
  ASSERT_EQ(played.run.exitCode, 0) << played.run.errors;
  EXPECT_EQ(played.run.Scenes(), "0,1,2,3,4,");

  ExpectTexts(played.Screen("prompt"), TitlePrompt(at), "prompt");

  // Each expected menu screen has the highlighted entry's description, all eight captions with
  // only the cursor row blue, and the shared footer.
  for (int cursor = 0; cursor < 8; ++cursor) {
    std::vector<std::string> want = {at.Text("small", kCentred, 100, "white", kTitleMenu[cursor].description)};
    for (int i = 0; i < 8; ++i)
      want.push_back(at.Text("medium", kCentred, 140 + 25 * i, i == cursor ? "blue" : "white", kTitleMenu[i].caption));
    for (const std::string& line : TitleFooter(at)) want.push_back(line);
    ExpectTexts(played.Screen("menu" + std::to_string(cursor)), want, "menu" + std::to_string(cursor));
  }

  for (int cursor = 0; cursor < 4; ++cursor) {
    std::vector<std::string> want = {at.Text("large", kCentred, 50, "white", "排気量セレクト"),
                                     at.Text("small", kCentred, 100, "white", kEngineClasses[cursor].tagline),
                                     at.Text("small", kCentred, 120, "white", kEngineClasses[cursor].description)};
    for (int i = 0; i < 4; ++i)
      want.push_back(
          at.Text("medium", kCentred, 165 + 25 * i, i == cursor ? "blue" : "white", kEngineClasses[i].caption));
    ExpectTexts(played.Screen("class" + std::to_string(cursor)), want, "class" + std::to_string(cursor));
  }

  ExpectTexts(played.Screen("figures"), {at.Text("large", kCentred, 50, "white", "フィギュアセレクト")}, "figures");

  // A new save owns karts 0 to 2: a locked kart shows neither its name nor its ratings.
  for (int kart = 0; kart < 8; ++kart) {
    std::vector<std::string> want = {at.Text("large", kCentred, 50, "white", "カートセレクト")};
    if (kart < 3) {
      want.push_back(at.Text("small", kCentred, 100, "white", kKarts[kart].name));
      for (int row = 0; row < 3; ++row) {
        // Rating rows stack 15 apart from y 120, with the label at x 200 and the stars at x 300.
        want.push_back(at.Text("small", 200, 120 + 15 * row, "white", kRatingLabels[row]));
        want.push_back(at.Text("small", 300, 120 + 15 * row, "#FFBF1F", kKarts[kart].stars[row]));
      }
    }
    ExpectTexts(played.Screen("kart" + std::to_string(kart)), want, "kart" + std::to_string(kart));
  }

  for (int cup = 0; cup < 4; ++cup)
    ExpectTexts(played.Screen("cup" + std::to_string(cup)),
                {at.Text("large", kCentred, 50, "white", "カップセレクト"),
                 at.Text("large", kCentred, 125, "white", kCupNames[cup])},
                "cup" + std::to_string(cup));
}

// The name function makes the instances read Small and Large instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(BothResolutions, FrontEndTexts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Large" : "Small"; });

}  // namespace
}  // namespace player
