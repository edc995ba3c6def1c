/*
 * Shared gtest fixture for the item tests. SetUp fixes the random seed, resets the race setup,
 * kart table, item pools, star strike, fragment bursts and global records, then enters the Racing
 * phase with four karts. SetKartCount parks every kart slot 1000 units apart along x, so nothing
 * touches until a test moves a kart. The Place helpers drop one still object into a pool slot, and
 * LiveBursts counts the bursts in use.
 */
#pragma once
// A race with no course model: karts parked far apart, every pool free, sounds off.
#include <gtest/gtest.h>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/math.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/course_package.h"
#include "race/items_logic.h"
#include "race/race_records.h"

class ItemsTest : public ::testing::Test {
 public:
  void SetUp() override {
    SetRandomSeedForTesting(4242);
    ResetRaceSetup();
    ResetKartTable();
    ResetItemPools();
    StarStrike = StarStrikeRecord{};
    ClearFragmentBursts();
    RaceState = RaceStateRecord{};
    RaceResult = RaceResultRecord{};
    GameSettings = GameSettingsRecord{};
    MissionInfo.goal = 0;
    KeyState = KeyStateRecord{};
    ItemBoxTable.count = 0;
    CourseGraphics.courseModel = 0;
    RaceState.phase = RacePhase::Racing;
    // Runs last, after RaceSetup and RaceState are reset, so the kart count and parked positions
    // it sets are not wiped.
    SetKartCount(4);
  }

  static void SetKartCount(int count) {
    RaceSetup.kartCount = count;
    // Every slot up to MaxKarts is reset and parked, not just the first count: kart 0 sits at x
    // 1000 and kart 3 at x 4000, with race positions in slot order.
    for (int k = 0; k < MaxKarts; ++k) {
      ResetKartForRace(k);
      KartTable.position[k] = {1000.0f * (k + 1), 0, 0};
      KartTable.racePosition[k] = k;
    }
  }

  static int LiveBursts() {
    int n = 0;
    for (const FragmentBurst& b : FragmentBurstPool) n += b.state != 0;
    return n;
  }

  // An object of the pool at `position`, Active (ticking for a bomb), standing still.
  static void PlaceShell(ItemSlotPool& pool, int slot, Vector3 position, int owner = 0) {
    pool.position[slot] = position;
    pool.velocity[slot] = {0, 0, 0};
    pool.rotation[slot] = {0, 0, 0};
    pool.age[slot] = 0;
    pool.opacity[slot] = 1.0f;
    pool.target[slot] = -1;
    pool.owner[slot] = owner;
    pool.state[slot] = ItemSlotState::Active;
  }
  static void PlaceOil(int slot, Vector3 position) {
    OilPool.position[slot] = position;
    OilPool.velocity[slot] = {0, 0, 0};
    OilPool.age[slot] = 0;
    OilPool.opacity[slot] = 1.0f;
    OilPool.state[slot] = ItemSlotState::Active;
  }
  static void PlaceBomb(int slot, Vector3 position) {
    BakudanPool.position[slot] = position;
    BakudanPool.velocity[slot] = {0, 0, 0};
    BakudanPool.fuse[slot] = 0;
    BakudanPool.opacity[slot] = 1.0f;
    BakudanPool.blastScale[slot] = 0.5f;
    BakudanPool.state[slot] = BakudanState::Ticking;
  }
};
