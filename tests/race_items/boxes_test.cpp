// Item boxes, the roulette of the player and the computer karts, and the lottery table.
#include <vector>

#include "items_fixture.h"

namespace {

using BoxesTest = ItemsTest;

// The draws GetRandomInt(max) will give from the fixture's seed, without spending them.
std::vector<int> PeekDraws(const std::vector<int>& maxima) {
  // Reseeding both before and after makes this a peek: the code under test then starts from the
  // same sequence. The result matches its draws only if it asks for the same maxima in the same
  // order.
  SetRandomSeedForTesting(4242);
  std::vector<int> draws;
  for (int m : maxima) draws.push_back(GetRandomInt(m));
  SetRandomSeedForTesting(4242);
  return draws;
}

// Puts a box in the table as an untaken box and grows count so the box is scanned. The count only
// grows: PlaceBox(2) followed by PlaceBox(0) leaves count at 3.
void PlaceBox(int box, Vector3 position) {
  ItemBoxTable.position[box] = position;
  ItemBoxTable.taken[box] = 0;
  // A nonzero respawn lets a test see that taking the box resets it to 0.
  ItemBoxTable.respawn[box] = 7;
  if (ItemBoxTable.count <= box) ItemBoxTable.count = box + 1;
}

}  // namespace

// Each rung's upperBound is inclusive. In row 0, draw 260 is still GreenComa and 261 is
// MagnetComa. Draw 840 is Oil with no extra uses, while 841 is Oil with two.
TEST_F(BoxesTest, LotteryBoundsAreInclusive) {
  using K = ItemKind;
  struct Case {
    int row, draw;
    ItemKind kind;
    int extra;
  };
  // Each case gives row, draw, expected kind and expected extra uses, taken at or just past a
  // bound.
  const Case cases[] = {
      {0, 0, K::GreenComa, 0},   {0, 260, K::GreenComa, 0},  {0, 261, K::MagnetComa, 0},
      {0, 840, K::Oil, 0},       {0, 841, K::Oil, 2},        {0, 999, K::Oil, 2},
      {1, 240, K::GreenComa, 2}, {1, 951, K::Tatumaki, 0},   {2, 901, K::Barrier, 0},
      {3, 871, K::UFO, 0},       {4, 941, K::Star, 0},       {4, 961, K::IceBall, 0},
      {5, 871, K::TurboBoostEngine, 0}, {5, 900, K::TurboBoostEngine, 0}, {6, 341, K::Bakudan, 0},
      {7, 821, K::TurboBoostEngineX, 0}, {8, 920, K::UFO, 0}, {9, 891, K::Star, 0},
      {10, 0, K::GreenComa, 2},  {10, 200, K::GreenComa, 2}, {10, 201, K::MagnetComa, 2},
      {11, 200, K::MagnetComa, 2}, {11, 201, K::TurboBoostEngine, 0}, {11, 971, K::IceBall, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " draw " << c.draw);
    const ItemLotteryRung* rung = FindLotteryRung(c.row, c.draw);
    ASSERT_NE(rung, nullptr);
    EXPECT_EQ(rung->kind, c.kind);
    EXPECT_EQ(rung->extraUses, c.extra);
  }
  // Rows below 0 or at 12 give null rather than a rung, so the test expects rows 0 to 11 only.
  EXPECT_EQ(FindLotteryRung(-1, 0), nullptr);
  EXPECT_EQ(FindLotteryRung(12, 0), nullptr);
}

// Bounds rise strictly and the last is 999, so any draw up to 999 lands on some rung of every row.
TEST_F(BoxesTest, LotteryRowsCoverEveryDrawAndKeepTheirKinds) {
  for (int row = 0; row < ItemLotteryRows; ++row) {
    SCOPED_TRACE(row);
    const ItemLotteryRow& ladder = ItemLotteryTable[row];
    ASSERT_GT(ladder.count, 1);
    ASSERT_LE(ladder.count, ItemLotteryMaxRungs);
    EXPECT_EQ(ladder.rungs[ladder.count - 1].upperBound, 999);
    for (int i = 0; i < ladder.count; ++i) {
      const ItemLotteryRung& r = ladder.rungs[i];
      if (i > 0) {
        EXPECT_GT(r.upperBound, ladder.rungs[i - 1].upperBound);
      }
      // Only these three kinds may carry extra uses, and then exactly two.
      const bool triple = r.kind == ItemKind::GreenComa || r.kind == ItemKind::MagnetComa || r.kind == ItemKind::Oil;
      EXPECT_TRUE(r.extraUses == 0 || (r.extraUses == 2 && triple));
      // Oil appears only before row 6, UFO only in rows 3 to 8, and Star only from row 4 on.
      EXPECT_FALSE(row >= 6 && r.kind == ItemKind::Oil);
      EXPECT_FALSE((row <= 2 || row >= 9) && r.kind == ItemKind::UFO);
      EXPECT_FALSE(row <= 3 && r.kind == ItemKind::Star);
    }
  }
}

TEST_F(BoxesTest, LotteryOutsideTheRowsChangesNothing) {
  // Race position 12 is past the last row, so the lottery finds no rung and must leave the held
  // item and its uses untouched.
  KartTable.racePosition[2] = 12;
  KartTable.heldItem[2] = ItemKind::Star;
  KartTable.extraUses[2] = 2;
  RollItemLottery(2);
  EXPECT_EQ(KartTable.heldItem[2], ItemKind::Star);
  EXPECT_EQ(KartTable.extraUses[2], 2);
}

TEST_F(BoxesTest, PickUpWithinTheRadiusStartsTheRoulette) {
  // Kart 0 exactly at the radius, kart 1 just outside another box.
  KartTable.position[0] = {0, 0, 0};
  // At 13.333332 the box touches, the same distance the touch test counts as inside
  // ShellTouchRadius.
  PlaceBox(0, {0, 13.333332f, 0});
  KartTable.position[1] = {500, 0, 0};
  // At 13.34 units away the box is just outside the radius.
  PlaceBox(1, {513.34f, 0, 0});
  CollectItemBoxes();
  EXPECT_EQ(ItemBoxTable.taken[0], 1);
  // Taking a box resets its respawn from the 7 set by PlaceBox to 0.
  EXPECT_EQ(ItemBoxTable.respawn[0], 0);
  EXPECT_EQ(ItemBoxTable.taken[1], 0);
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Roulette);
  // The pick-up gives kart 0 a fixed roulette of 120 frames, with no draw.
  EXPECT_EQ(KartTable.rouletteLength[0], 120);
  EXPECT_EQ(KartTable.holderState[1], HeldItemState::Empty);
  // One burst for the one box broken.
  EXPECT_EQ(LiveBursts(), 1);
}

TEST_F(BoxesTest, LowerKartWinsABoxAndOneKartTakesSeveral) {
  // Karts are scanned from the lowest index. Kart 2 is nearer box 0 (4 against 5) and box 2 (about
  // 7.07 against 7.81), yet kart 1 takes all three.
  KartTable.position[1] = {0, 0, 0};
  KartTable.position[2] = {1, 0, 0};
  PlaceBox(0, {5, 0, 0});
  PlaceBox(1, {-5, 0, 0});
  PlaceBox(2, {6, 0, 5});
  // Every burst busy, so the pieces draw no numbers here.
  for (FragmentBurst& b : FragmentBurstPool) b.state = 1;
  // The draws are one roulette length, three direction draws, and a last draw that must still be
  // unspent afterwards.
  const std::vector<int> draws = PeekDraws({240, 2, 2, 2, 1000000});
  CollectItemBoxes();
  for (int b = 0; b < 3; ++b) EXPECT_EQ(ItemBoxTable.taken[b], 1);
  EXPECT_EQ(KartTable.holderState[1], HeldItemState::Roulette);
  EXPECT_EQ(KartTable.holderState[2], HeldItemState::Empty);
  // Only the first box gave kart 1 its roulette: one length draw and three direction draws.
  EXPECT_EQ(KartTable.rouletteLength[1], draws[0] + 240);
  // Later checks override earlier ones, so backward is 1 when the second direction draw is 1 or
  // the third is 2, else 0.
  int backward = 0;
  if (draws[1] == 0) backward = 0;
  if (draws[2] == 1) backward = 1;
  if (draws[3] == 2) backward = 1;
  EXPECT_EQ(KartTable.throwBackward[1], backward);
  // The fifth peeked draw being next proves the second and third boxes drew nothing.
  EXPECT_EQ(GetRandomInt(1000000), draws[4]);
}

// A kart whose holder is Ready still takes the box, but its item stays as it was.
TEST_F(BoxesTest, FullHolderWastesTheBox) {
  KartTable.position[0] = {0, 0, 0};
  KartTable.holderState[0] = HeldItemState::Ready;
  KartTable.heldItem[0] = ItemKind::Star;
  PlaceBox(0, {3, 0, 0});
  CollectItemBoxes();
  EXPECT_EQ(ItemBoxTable.taken[0], 1);
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Ready);
  EXPECT_EQ(KartTable.heldItem[0], ItemKind::Star);
}

TEST_F(BoxesTest, PlayerRouletteRunsItsLengthEvenWhileFlying) {
  KartTable.holderState[0] = HeldItemState::Roulette;
  KartTable.rouletteLength[0] = 120;
  KartTable.jumpFlight[0] = 1;
  KartTable.racePosition[0] = 0;
  // Being in a jump does not pause the player roulette: 119 steps leave it running.
  for (int f = 1; f < 120; ++f) UpdatePlayerRoulette();
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Roulette);
  // Peek before the last step, which spends this lottery draw.
  const ItemLotteryRung* rung = FindLotteryRung(0, PeekDraws({999})[0]);
  UpdatePlayerRoulette();
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Ready);
  EXPECT_EQ(KartTable.heldItem[0], rung->kind);
  // The repeat counter for the kind received goes from 0 to 1.
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(rung->kind)], 1);
}

TEST_F(BoxesTest, ThirdKindInARowIsRedrawn) {
  // Row 11 gives a kind from the first draw; with two of them received already it is redrawn
  // until another kind comes, and the counters say what the pass over the kinds left.
  KartTable.racePosition[0] = 11;
  // Eight draws are peeked so the loop below can find the first one that gives a kind other than
  // the first.
  const std::vector<int> draws = PeekDraws({999, 999, 999, 999, 999, 999, 999, 999});
  const ItemKind first = FindLotteryRung(11, draws[0])->kind;
  ItemKind replacement = first;
  for (size_t i = 1; i < draws.size() && replacement == first; ++i)
    replacement = FindLotteryRung(11, draws[i])->kind;
  ASSERT_NE(replacement, first);
  // Every other counter is set to 1 so the checks below can see which ones the redraw pass clears.
  for (int j = 0; j < ItemKindCount; ++j) RaceState.itemRepeat[j] = 1;
  RaceState.itemRepeat[static_cast<int>(first)] = 2;
  RaceState.itemRepeat[static_cast<int>(replacement)] = 0;
  KartTable.holderState[0] = HeldItemState::Roulette;
  KartTable.rouletteLength[0] = 1;
  UpdatePlayerRoulette();
  EXPECT_EQ(KartTable.heldItem[0], replacement);
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(first)], 0);
  // The replacement's counter ends at 1 only when its kind has a higher index than the first. With
  // first 3 and replacement 5 it is 1; with replacement 1 it is 0.
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(replacement)], replacement > first ? 1 : 0);
  for (int j = 0; j < ItemKindCount; ++j)
    if (j != static_cast<int>(first) && j != static_cast<int>(replacement)) {
      EXPECT_EQ(RaceState.itemRepeat[j], 0) << j;
    }
}

TEST_F(BoxesTest, SecondKindInARowIsKept) {
  // The row 0 draw of this kind has been received once already, so a second one is allowed.
  KartTable.racePosition[0] = 0;
  const ItemKind kind = FindLotteryRung(0, PeekDraws({999})[0])->kind;
  RaceState.itemRepeat[static_cast<int>(kind)] = 1;
  KartTable.holderState[0] = HeldItemState::Roulette;
  KartTable.rouletteLength[0] = 1;
  UpdatePlayerRoulette();
  EXPECT_EQ(KartTable.heldItem[0], kind);
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(kind)], 2);
}

TEST_F(BoxesTest, ComputerRouletteWaitsOutAJumpAndDrawsItsDirection) {
  KartTable.holderState[3] = HeldItemState::Roulette;
  KartTable.rouletteLength[3] = 2;
  KartTable.racePosition[3] = 5;
  KartTable.throwBackward[3] = 1;
  KartTable.jumpFlight[3] = 1;
  // While jumpFlight is set the computer roulette does not count frames.
  for (int f = 0; f < 10; ++f) UpdateComputerRoulette(3);
  EXPECT_EQ(KartTable.rouletteFrames[3], 0);
  KartTable.jumpFlight[3] = 0;
  // With length 2, the first counted step leaves the roulette running.
  UpdateComputerRoulette(3);
  EXPECT_EQ(KartTable.holderState[3], HeldItemState::Roulette);
  // The lottery draw comes first, then three direction draws.
  const std::vector<int> draws = PeekDraws({999, 2, 2, 2});
  UpdateComputerRoulette(3);
  EXPECT_EQ(KartTable.holderState[3], HeldItemState::Ready);
  // A finished computer roulette waits 60 frames before the item can be used.
  EXPECT_EQ(KartTable.itemUseDelay[3], 60);
  EXPECT_EQ(KartTable.heldItem[3], FindLotteryRung(5, draws[0])->kind);
  // Starting from the preset 1, backward is 1 if the third draw is 2; otherwise it is 0 if the
  // second is 1 or the first is 0; otherwise it stays 1.
  int backward = 1;
  if (draws[1] == 0) backward = 0;
  if (draws[2] == 1) backward = 0;  // unlike the pick-up's draws
  if (draws[3] == 2) backward = 1;
  EXPECT_EQ(KartTable.throwBackward[3], backward);
}

TEST_F(BoxesTest, DemoKartZeroHasTheShortRouletteAndNoRepeatRule) {
  RaceSetup.demo = 1;
  KartTable.position[0] = {0, 0, 0};
  PlaceBox(0, {0, 0, 3});
  CollectItemBoxes();
  // Kart 0 in a demo gets the same fixed 120 frames as the player.
  EXPECT_EQ(KartTable.rouletteLength[0], 120);
  // Driven as a computer kart: its roulette ends through the computer step.
  KartTable.racePosition[0] = 0;
  // All three counters are set to 2. The Oil counter being left at 2 shows the computer step does
  // not apply the repeat rule.
  RaceState.itemRepeat[static_cast<int>(ItemKind::Oil)] = 2;
  RaceState.itemRepeat[static_cast<int>(ItemKind::GreenComa)] = 2;
  RaceState.itemRepeat[static_cast<int>(ItemKind::MagnetComa)] = 2;
  for (int f = 0; f < 120; ++f) UpdateComputerRoulette(0);
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Ready);
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(ItemKind::Oil)], 2);
}
