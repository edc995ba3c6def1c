// Both shops emptied by a player who brought exactly the price of everything not owned: each
// item's texts and price as shown before Z, the notice after it, the money falling to 0 yen and
// every item owned in "save.dat"; then the last figure bought races a Time Attack in the kart
// the kart shop was left on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_texts.h"
#include "player.h"
#include "screen_lines.h"

namespace player {
namespace {

const int64_t kKartPrices[8] = {250000, 250000, 250000, 320000, 320000, 320000, 800000, 800000};
const int64_t kFigurePrices[24] = {200000, 200000, 200000, 200000,  200000, 200000, 300000, 300000,
                                   300000, 300000, 300000, 300000,  2000000, 800000, 200000, 200000,
                                   200000, 200000, 300000, 300000,  300000, 300000, 2000000, 800000};

// The price of every kart and figure a new player does not own.
constexpr int64_t kEverything = 320000 * 3 + 800000 * 2 + 300000 * 8 + 2000000 * 2 + 800000 * 2;

bool OwnedByANewPlayer(bool kart, int item) {
  return kart ? item < 3 : (item < 8 || (item >= 14 && item < 18));
}

std::vector<std::string> KartShop(const Layout& at, int kart, int64_t money, const char* notice) {
  std::vector<std::string> lines = {at.Text("large", kCentred, 25, "white", "カートショップ"),
                                    at.Text("small", kCentred, 60, "white", "Enterキーで戻る。"),
                                    at.Text("small", 150, 100, "white", kKarts[kart].name),
                                    at.Text("small", 300, 140, "white", "Zキー : カートを買う。"),
                                    at.Text("small", 300, 80, "white", "現在の所持金 " + std::to_string(money) + "円"),
                                    at.Text("small", 300, 100, "white", "価格 " + std::to_string(kKartPrices[kart]) + "円")};
  for (int row = 0; row < 3; ++row) {
    lines.push_back(at.Text("small", 100, 120 + 15 * row, "white", kRatingLabels[row]));
    lines.push_back(at.Text("small", 200, 120 + 15 * row, "#FFBF1F", kKarts[kart].stars[row]));
  }
  if (notice != nullptr) lines.push_back(at.Text("small", 300, 160, "white", notice));
  return lines;
}

std::vector<std::string> FigureShop(const Layout& at, int figure, int64_t money, const char* notice) {
  std::vector<std::string> lines = {
      at.Text("large", kCentred, 50, "white", "フィギュアショップ"),
      at.Text("small", kCentred, 80, "white", "Enterキーで戻る。"),
      at.Text("small", 100, 300, "white", "Zキー : フィギュアを買う。"),
      at.Text("small", 360, 100, "white", "現在の所持金 " + std::to_string(money) + "円"),
      at.Text("small", 360, 120, "white", "価格 " + std::to_string(kFigurePrices[figure]) + "円")};
  if (notice != nullptr) lines.push_back(at.Text("small", 100, 320, "white", notice));
  return lines;
}

// For each item: Z with the item's screen saved, the notice 10 frames later, then on to the
// next item once the notice has gone (it shows for 119 frames).
void BuyEachInTurn(std::vector<Step>* steps, SceneId shop, const char* name, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string item = name + std::to_string(i);
    steps->push_back({shop, Key(KeyCode::Z), item});
    steps->push_back({shop, kNoKey, item + " after", 10});
    steps->push_back({shop, Key(KeyCode::Right), "", 120});
  }
}

TEST(Shops, BothSoldOutToAPlayerWithTheExactSum) {
  Scenario s;
  AddTitleEntry(&s.steps, 4);
  BuyEachInTurn(&s.steps, SceneId::KartShop, "kart", 8);
  s.steps.push_back({SceneId::KartShop, Key(KeyCode::Left)});  // leaves with kart 7 chosen
  s.steps.push_back({SceneId::KartShop, Key(KeyCode::Enter)});
  AddTitleEntry(&s.steps, 5, true);
  BuyEachInTurn(&s.steps, SceneId::FigureShop, "figure", 24);
  // Nothing left to buy and no money: short of money comes before sold out.
  s.steps.push_back({SceneId::FigureShop, Key(KeyCode::Z)});
  s.steps.push_back({SceneId::FigureShop, Key(KeyCode::Enter), "figure0 again", 10});
  // What was bought is raced: a Time Attack with the last figure and the kart the shop left.
  AddTitleEntry(&s.steps, 1, true);
  s.steps.push_back({SceneId::FigureSelect, Key(KeyCode::Left)});
  s.steps.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  s.steps.push_back({SceneId::Title, Key(KeyCode::Escape)});
  const Played played = Play("shops", s, NewSaveFile(kEverything));
  ASSERT_EQ(played.run.exitCode, 0) << played.run.errors;
  EXPECT_EQ(played.run.Scenes(), "0,7,0,6,0,2,4,5,0,");

  const Layout at;
  int64_t money = kEverything;
  for (int kart = 0; kart < 8; ++kart) {
    const std::string item = "kart" + std::to_string(kart);
    ExpectTexts(played.Screen(item), KartShop(at, kart, money, nullptr), item);
    const bool owned = OwnedByANewPlayer(true, kart);
    if (!owned) money -= kKartPrices[kart];
    ExpectTexts(played.Screen(item + " after"),
                KartShop(at, kart, money, owned ? "このカートは売り切れです。" : nullptr), item + " after");
  }
  for (int figure = 0; figure < 24; ++figure) {
    const std::string item = "figure" + std::to_string(figure);
    ExpectTexts(played.Screen(item), FigureShop(at, figure, money, nullptr), item);
    const bool owned = OwnedByANewPlayer(false, figure);
    if (!owned) money -= kFigurePrices[figure];
    ExpectTexts(played.Screen(item + " after"),
                FigureShop(at, figure, money, owned ? "このフィギュアは売り切れです。" : nullptr), item + " after");
  }
  EXPECT_EQ(money, 0);
  ExpectTexts(played.Screen("figure0 again"), FigureShop(at, 0, 0, "所持金が足りません。"), "figure0 again");

  EXPECT_EQ(played.run.Fact("race1.playerFigure"), 23);
  EXPECT_EQ(played.run.Fact("race1.playerKart"), 7);
  const int64_t time = played.run.Fact("race1.time");
  ASSERT_GT(time, 0);

  std::string save = NewSaveFile(0);
  for (int k = 0; k < 8; ++k) save[1002 + size_t(k)] = 1;
  for (int f = 0; f < 24; ++f) save[978 + size_t(f)] = 1;
  PutInt64(&save, 18, time);
  EXPECT_EQ(played.save.raw, save);
}

}  // namespace
}  // namespace player
