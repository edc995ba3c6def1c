// Item boxes, the roulette of each kart and the lottery that gives karts at the back
// stronger items.
#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/math.h"
#include "kit/sound.h"
#include "race/items_logic.h"
#include "race/race_drawing.h"
#include "race/race_records.h"

namespace {

// Short names keep the rows of the lottery table readable.
constexpr ItemKind GC = ItemKind::GreenComa;
constexpr ItemKind MC = ItemKind::MagnetComa;
constexpr ItemKind Oil = ItemKind::Oil;
constexpr ItemKind Bak = ItemKind::Bakudan;
constexpr ItemKind Tat = ItemKind::Tatumaki;
constexpr ItemKind Bar = ItemKind::Barrier;
constexpr ItemKind Turbo = ItemKind::TurboBoostEngine;
constexpr ItemKind TurboX = ItemKind::TurboBoostEngineX;
constexpr ItemKind Ufo = ItemKind::UFO;
constexpr ItemKind Star = ItemKind::Star;
constexpr ItemKind Ice = ItemKind::IceBall;

// kartCount is clamped to 0..MaxKarts, so the loops never index past KartTable.
int RacingKartCount() {
  const int n = RaceSetup.kartCount;
  return n < 0 ? 0 : (n > MaxKarts ? MaxKarts : n);
}

}  // namespace

// Rows by race position; each rung (inclusive upper bound of a 0..999 draw, kind, extra uses).
const ItemLotteryRow ItemLotteryTable[ItemLotteryRows] = {
    {4, {{260, GC, 0}, {480, MC, 0}, {840, Oil, 0}, {999, Oil, 2}}},
    {8, {{160, GC, 0}, {240, GC, 2}, {380, MC, 0}, {450, MC, 2}, {740, Oil, 0}, {880, Oil, 2},
         {950, Bak, 0}, {999, Tat, 0}}},
    {10, {{150, GC, 0}, {220, GC, 2}, {330, MC, 0}, {400, MC, 2}, {680, Oil, 0}, {780, Oil, 2},
          {840, Bak, 0}, {900, Tat, 0}, {950, Bar, 0}, {999, Ice, 0}}},
    {11, {{130, GC, 0}, {200, GC, 2}, {310, MC, 0}, {380, MC, 2}, {600, Oil, 0}, {700, Oil, 2},
          {760, Bak, 0}, {810, Tat, 0}, {870, Bar, 0}, {940, Ufo, 0}, {999, Ice, 0}}},
    {12, {{120, GC, 0}, {180, GC, 2}, {280, MC, 0}, {350, MC, 2}, {520, Oil, 0}, {670, Oil, 2},
          {760, Bak, 0}, {810, Tat, 0}, {870, Bar, 0}, {940, Ufo, 0}, {960, Star, 0},
          {999, Ice, 0}}},
    {13, {{110, GC, 0}, {170, GC, 2}, {270, MC, 0}, {340, MC, 2}, {480, Oil, 0}, {640, Oil, 2},
          {720, Bak, 0}, {800, Tat, 0}, {870, Bar, 0}, {900, Turbo, 0}, {940, Ufo, 0},
          {960, Star, 0}, {999, Ice, 0}}},
    {11, {{110, GC, 0}, {170, GC, 2}, {270, MC, 0}, {340, MC, 2}, {500, Bak, 0}, {660, Tat, 0},
          {760, Bar, 0}, {840, Turbo, 0}, {920, Ufo, 0}, {940, Star, 0}, {999, Ice, 0}}},
    {12, {{100, GC, 0}, {160, GC, 2}, {260, MC, 0}, {330, MC, 2}, {480, Bak, 0}, {630, Tat, 0},
          {720, Bar, 0}, {820, Turbo, 0}, {870, TurboX, 0}, {900, Ufo, 0}, {920, Star, 0},
          {999, Ice, 0}}},
    {12, {{100, GC, 0}, {160, GC, 2}, {260, MC, 0}, {330, MC, 2}, {480, Bak, 0}, {610, Tat, 0},
          {700, Bar, 0}, {810, Turbo, 0}, {870, TurboX, 0}, {920, Ufo, 0}, {940, Star, 0},
          {999, Ice, 0}}},
    {11, {{100, GC, 0}, {160, GC, 2}, {260, MC, 0}, {330, MC, 2}, {450, Bak, 0}, {600, Tat, 0},
          {680, Bar, 0}, {800, Turbo, 0}, {890, TurboX, 0}, {910, Star, 0}, {999, Ice, 0}}},
    {9, {{200, GC, 2}, {350, MC, 2}, {440, Bak, 0}, {500, Tat, 0}, {560, Bar, 0}, {690, Turbo, 0},
         {900, TurboX, 0}, {920, Star, 0}, {999, Ice, 0}}},
    {5, {{200, MC, 2}, {600, Turbo, 0}, {950, TurboX, 0}, {970, Star, 0}, {999, Ice, 0}}},
};

// Returns the first rung whose upper bound reaches the draw. For example, a draw of 500 on row 0
// passes 260 and 480 and stops at 840, giving Oil with no extra uses. A row outside the table, or
// a draw above the last bound, gives nullptr.
const ItemLotteryRung* FindLotteryRung(int row, int draw) {
  if (row < 0 || row >= ItemLotteryRows) return nullptr;
  const ItemLotteryRow& ladder = ItemLotteryTable[row];
  for (int i = 0; i < ladder.count; ++i)
    if (ladder.rungs[i].upperBound >= draw) return &ladder.rungs[i];
  return nullptr;
}

// The row is the kart's race position. When no rung is found, the held item and extra uses stay as
// they were.
void RollItemLottery(int kart) {
  if (kart < 0 || kart >= MaxKarts) return;
  const int draw = GetRandomInt(999);
  const ItemLotteryRung* rung = FindLotteryRung(KartTable.racePosition[kart], draw);
  if (rung == nullptr) return;
  KartTable.heldItem[kart] = rung->kind;
  KartTable.extraUses[kart] = rung->extraUses;
}

// Makes three separate draws, and each may overwrite the one before; when none matches,
// throwBackward keeps its old value. Computers call this with 1 when they take a box and with 0
// when their roulette ends.
void DrawThrowDirection(int kart, int32_t secondValue) {
  if (GetRandomInt(2) == 0) KartTable.throwBackward[kart] = 0;
  if (GetRandomInt(2) == 1) KartTable.throwBackward[kart] = secondValue;
  if (GetRandomInt(2) == 2) KartTable.throwBackward[kart] = 1;
}

// Each frame, every kart is tested against every untaken box. A touched box is always taken, so
// once one box has started a roulette, any further box the same kart touches that frame is wasted.
void CollectItemBoxes() {
  const int karts = RacingKartCount();
  int boxes = ItemBoxTable.count;
  if (boxes < 0) boxes = 0;
  if (boxes > ItemBoxCapacity) boxes = ItemBoxCapacity;
  for (int k = 0; k < karts; ++k) {
    for (int j = 0; j < boxes; ++j) {
      if (ItemBoxTable.taken[j] == 1) continue;
      if (!IsTouching(KartTable.position[k], ItemBoxTable.position[j], ItemBoxTouchRadius)) continue;
      ItemBoxTable.taken[j] = 1;
      ItemBoxTable.respawn[j] = 0;
      SpawnFragmentBurst(k, FragmentSource::Kart);
      if (GameSettings.soundEffects == 1 && k == 0 && RaceSetup.demo == 0)
        PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::Itembox), PlayType::Background, 1);
      if (KartTable.holderState[k] != HeldItemState::Empty) continue;  // the box is wasted
      KartTable.holderState[k] = HeldItemState::Roulette;
      KartTable.rouletteFrames[k] = 0;
      if (k == 0) {
        // The player's roulette has a fixed length; a computer's lasts 240 frames plus a random
        // draw.
        KartTable.rouletteLength[k] = PlayerRouletteLength;
      } else {
        KartTable.rouletteLength[k] = GetRandomInt(240) + 240;
        DrawThrowDirection(k, 1);
      }
    }
  }
}

// Counts frames up to rouletteLength, then draws the item and applies the repeat rule. itemRepeat
// holds, for each kind, how many times in a row the player has drawn it, and every other kind's
// count is zeroed. For example, a third GreenComa in a row brings its count to 3, so the lottery
// is rerun until another kind comes, and the count returns to 0.
void UpdatePlayerRoulette() {
  KartTableRecord& t = KartTable;
  if (t.holderState[0] != HeldItemState::Roulette) return;
  t.rouletteFrames[0] += 1;
  if (t.rouletteFrames[0] < t.rouletteLength[0]) return;
  RollItemLottery(0);
  // Never the same kind three times in a row.
  const bool rowValid = t.racePosition[0] >= 0 && t.racePosition[0] < ItemLotteryRows;
  for (int j = 0; j < ItemKindCount; ++j) {
    if (static_cast<int>(t.heldItem[0]) == j) {
      RaceState.itemRepeat[j] += 1;
      if (RaceState.itemRepeat[j] >= 3) {
        while (rowValid && static_cast<int>(t.heldItem[0]) == j) RollItemLottery(0);
        RaceState.itemRepeat[j] = 0;
      }
    } else {
      RaceState.itemRepeat[j] = 0;
    }
  }
  t.holderState[0] = HeldItemState::Ready;
}

// Works like the player's roulette but without the repeat rule. Frames do not advance while the
// kart is in jump flight. On the last frame the kart also gets a throw direction and must wait
// ComputerItemUseDelay before using the item.
void UpdateComputerRoulette(int kart) {
  KartTableRecord& t = KartTable;
  if (t.holderState[kart] != HeldItemState::Roulette) return;
  if (t.jumpFlight[kart] != 1) t.rouletteFrames[kart] += 1;
  if (t.rouletteFrames[kart] < t.rouletteLength[kart]) return;
  RollItemLottery(kart);
  DrawThrowDirection(kart, 0);
  t.holderState[kart] = HeldItemState::Ready;
  t.itemUseDelay[kart] = ComputerItemUseDelay;
}
