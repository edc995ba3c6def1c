// Race set-up: the grid, the statistics, the computer figure draw and what is left untouched.
#include <gtest/gtest.h>

#include <set>

#include "common/race_choices.h"
#include "common/save_data.h"
#include "kit/testing.h"
#include "race/course_package.h"
#include "race/race_setup.h"

namespace {

// Each test starts from the same random seed, a reset set-up and kart table, a default save, a
// course start at (100, 5, -250) and an empty course object list, so exact grid positions and
// figure draws can be expected.
class RaceSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeding before any set-up makes the figure draw repeat from run to run.
    SetRandomSeedForTesting(12345);
    ResetRaceSetup();
    ResetKartTable();
    FillDefaultSaveData(&SaveData);
    CourseInfo.startPosition = {100, 5, -250};
    CourseObjectList.count = 0;
  }
  // Sets only the course, class and kart count. The demo, freeDrive and playerKart fields keep
  // whatever an earlier step left, so tests that switch modes clear those flags by hand.
  void GrandPrix(int course, EngineClass cls, int kartCount = 12) {
    RaceSetup.course = course;
    RaceSetup.engineClass = cls;
    RaceSetup.kartCount = kartCount;
  }
};

}  // namespace

// Slots run in rows of four, counted back from the last kart. With s = kartCount - 1 - kart, x
// grows 20 and z drops 4 for each place in a row, and z drops 28 for each row. Kart 4 of 12 has s
// = 7, which is place 3 of row 1, so its offset is (60, -12 - 28) = (60, -40).
TEST_F(RaceSetupTest, GridSlotsFromTheLastKartToThePlayer) {
  struct Case {
    int kartCount, kart;
    float dx, dz;
  };
  const Case cases[] = {
      {1, 0, 0, 0},                                                    // Time Attack: the start itself
      {4, 3, 0, 0},   {4, 2, 20, -4},  {4, 1, 40, -8},  {4, 0, 60, -12},
      {12, 11, 0, 0}, {12, 8, 60, -12}, {12, 7, 0, -28}, {12, 4, 60, -40},
      {12, 3, 0, -56}, {12, 1, 40, -64}, {12, 0, 60, -68},
  };
  for (const Case& c : cases) {
    // Labels each failure with its case, since all cases share one test.
    SCOPED_TRACE(testing::Message() << c.kartCount << " karts, kart " << c.kart);
    GrandPrix(2, EngineClass::Class150cc, c.kartCount);
    SetUpRace();
    EXPECT_EQ(KartTable.position[c.kart].x, 100 + c.dx);
    // Only x and z move. Height stays at the start's 5, and the previous position starts equal to
    // the current one.
    EXPECT_EQ(KartTable.position[c.kart].y, 5.0f);
    EXPECT_EQ(KartTable.position[c.kart].z, -250 + c.dz);
    EXPECT_EQ(KartTable.previousPosition[c.kart].z, KartTable.position[c.kart].z);
  }
}

// Player statistics come from an 8-type by 4-class table. Across the classes, top speed adds 8, 16
// and 34 to the base, acceleration scales by 1.2, 1.4 and 2, and handling mostly by 1.1, 1.25 and
// 1.5. EXPECT_EQ needs the exact floats, so any value scaled at run time would have to land on the
// same bits.
TEST_F(RaceSetupTest, PlayerStatisticsByTypeAndClass) {
  // top speed / acceleration / handling, typed again here from the design table.
  const float table[8][4][3] = {
      {{23, 0.02f, 0.003f}, {31, 0.024f, 0.0033f}, {39, 0.028f, 0.0033f}, {57, 0.04f, 0.0045f}},
      {{22, 0.03f, 0.0025f}, {30, 0.036f, 0.00275f}, {38, 0.042f, 0.003125f}, {56, 0.06f, 0.00375f}},
      {{25, 0.015f, 0.0025f}, {33, 0.018f, 0.00275f}, {41, 0.021f, 0.003125f}, {59, 0.03f, 0.00375f}},
      {{26, 0.025f, 0.00175f}, {34, 0.03f, 0.001925f}, {42, 0.035f, 0.0021875f}, {60, 0.05f, 0.003f}},
      {{24, 0.03f, 0.0025f}, {32, 0.036f, 0.00275f}, {40, 0.042f, 0.003125f}, {58, 0.06f, 0.00375f}},
      {{23, 0.025f, 0.0035f}, {31, 0.03f, 0.00385f}, {39, 0.035f, 0.004375f}, {57, 0.05f, 0.00525f}},
      {{23, 0.035f, 0.0035f}, {31, 0.042f, 0.00385f}, {39, 0.049f, 0.004375f}, {57, 0.07f, 0.00525f}},
      {{24, 0.025f, 0.004f}, {32, 0.03f, 0.0044f}, {40, 0.035f, 0.005f}, {58, 0.05f, 0.006f}},
  };
  // The dash, turbo and turbo X bonuses depend only on class, so every type at one class expects
  // the same row.
  const float bonuses[4][3] = {{15, 10, 20}, {20, 14, 28}, {25, 20, 40}, {28, 24, 32}};
  for (int type = 0; type < 8; ++type)
    for (int cls = 0; cls < 4; ++cls) {
      SCOPED_TRACE(testing::Message() << "type " << type << " class " << cls);
      // One kart isolates kart 0. Class indexes 0 to 3 run up to Class250cc, which the records
      // test pins at 3.
      GrandPrix(2, static_cast<EngineClass>(cls), 1);
      RaceSetup.playerKart = type;
      SetUpRace();
      EXPECT_EQ(KartTable.topSpeed[0], table[type][cls][0]);
      EXPECT_EQ(KartTable.acceleration[0], table[type][cls][1]);
      EXPECT_EQ(KartTable.handling[0], table[type][cls][2]);
      EXPECT_EQ(KartTable.dashBonus[0], bonuses[cls][0]);
      EXPECT_EQ(KartTable.turboBonus[0], bonuses[cls][1]);
      EXPECT_EQ(KartTable.turboXBonus[0], bonuses[cls][2]);
    }
  // These two cells break the handling pattern. 0.003 × 1.25 would give 0.00375, but the cell
  // holds 0.0033; 0.00175 × 1.5 would give 0.002625, but the cell holds 0.003.
  EXPECT_EQ(KartStatTable[0][2].handling, 0.0033f);  // the two irregular cells
  EXPECT_EQ(KartStatTable[3][3].handling, 0.003f);
}

// Kart 0 takes the player's entry: type 3 at 150cc is 34. Computer speed rises toward the front:
// kart 11 gets 20 and kart 1 gets 31.5, which is 1.15 for each of the ten slots between them.
TEST_F(RaceSetupTest, ComputerAndDemoStatistics) {
  GrandPrix(1, EngineClass::Class150cc);
  RaceSetup.playerKart = 3;
  SetUpRace();
  EXPECT_FLOAT_EQ(KartTable.topSpeed[11], 20);
  EXPECT_FLOAT_EQ(KartTable.topSpeed[1], 31.5f);
  EXPECT_EQ(KartTable.acceleration[5], 0.025f);
  EXPECT_EQ(KartTable.dashBonus[5], 17.5f);
  EXPECT_EQ(KartTable.turboXBonus[5], 11.0f);
  EXPECT_EQ(KartTable.topSpeed[0], 34.0f);
  EXPECT_EQ(KartTable.rotation[0].y, 0.0f);
  // Outside the demo, kart 0 keeps heading 0 while computer karts face a quarter turn. The race
  // position here is 11 minus the kart index.
  EXPECT_FLOAT_EQ(KartTable.rotation[4].y, 1.5707964f);
  EXPECT_EQ(KartTable.racePosition[0], 11);
  EXPECT_EQ(KartTable.racePosition[1], 10);

  GrandPrix(1, EngineClass::Class250cc);
  SetUpRace();
  // At 250cc the base becomes 45 with 1.5 a slot, so kart 1 gets 45 + 10 × 1.5 = 60.
  EXPECT_FLOAT_EQ(KartTable.topSpeed[1], 45 + 10 * 1.5f);

  // The attract demo: kart 0 drives like the rest, 1.45 a slot at 250cc.
  RaceSetup.demo = 1;
  // GrandPrix is not called, so course 1 and twelve karts carry over.
  RaceSetup.engineClass = EngineClass::Class150cc;
  // A non-zero turn rate shows that the demo set-up zeroes kart 0's.
  KartTable.turnRate[0] = 0.5f;
  SetUpRace();
  EXPECT_FLOAT_EQ(KartTable.topSpeed[11], 30);
  // Demo kart 0 is the front computer slot: 30 + 11 × 1.15 = 42.65 at 150cc.
  EXPECT_FLOAT_EQ(KartTable.topSpeed[0], 42.65f);
  EXPECT_EQ(KartTable.acceleration[0], 0.03f);
  EXPECT_EQ(KartTable.turboXBonus[0], 14.0f);
  EXPECT_FLOAT_EQ(KartTable.rotation[0].y, 1.5707964f);
  EXPECT_EQ(KartTable.racePosition[0], 11);
  EXPECT_EQ(KartTable.turnRate[0], 0.0f);
  RaceSetup.engineClass = EngineClass::Class250cc;
  SetUpRace();
  EXPECT_FLOAT_EQ(KartTable.topSpeed[0], 30 + 11 * 1.45f);

  // Free Drive with four karts: places 8, 9, 10 and the player 3.
  RaceSetup.demo = 0;
  RaceSetup.freeDrive = 1;
  // freeDrive stays set, since GrandPrix does not touch it.
  GrandPrix(1, EngineClass::Class100cc, 4);
  SetUpRace();
  EXPECT_EQ(KartTable.racePosition[3], 8);
  EXPECT_EQ(KartTable.racePosition[2], 9);
  EXPECT_EQ(KartTable.racePosition[1], 10);
  // Computer karts keep 11 minus their index, as with twelve karts, while kart 0 gets 3.
  EXPECT_EQ(KartTable.racePosition[0], 3);
}

TEST_F(RaceSetupTest, FigureDrawIsDistinctOwnedAndNeverThePlayers) {
  RaceSetup.playerFigure = 3;
  GrandPrix(1, EngineClass::Class100cc);
  SetUpRace();
  // Seeding the set with 3 makes any computer kart that drew the player's figure fail the insert.
  std::set<int> seen{3};
  for (int k = 1; k < 12; ++k) {
    const int f = KartTable.figure[k];
    EXPECT_TRUE(SaveData.figureOwned[f]) << f;
    EXPECT_TRUE(seen.insert(f).second) << "figure " << f << " twice";
  }
  EXPECT_EQ(seen.size(), 12u);  // the 12 owned figures of a new save
  EXPECT_EQ(KartTable.figure[0], 3);

  // Race 2 of the cup keeps them; Free Drive draws anew at every set-up.
  int before[12];
  std::copy(KartTable.figure, KartTable.figure + 12, before);
  RaceSetup.course = 2;
  SetUpRace();
  EXPECT_TRUE(std::equal(before, before + 12, KartTable.figure));

  RaceSetup.freeDrive = 1;
  RaceSetup.kartCount = 4;
  SetUpRace();
  // Unused slots 4 to 11 hold figure 0, and the three computer karts still avoid the player's 3.
  for (int k = 4; k < 12; ++k) EXPECT_EQ(KartTable.figure[k], 0);
  for (int k = 1; k < 4; ++k) EXPECT_NE(KartTable.figure[k], 3);

  // The demo clears kart 0's figure and may draw figure 0 for a computer kart.
  RaceSetup.freeDrive = 0;
  RaceSetup.demo = 1;
  RaceSetup.kartCount = 12;
  SetUpRace();
  EXPECT_EQ(KartTable.figure[0], 0);
  // playerFigure shares storage with KartTable.figure[0], so clearing one clears both.
  EXPECT_EQ(RaceSetup.playerFigure, 0);
  std::set<int> demo;
  for (int k = 1; k < 12; ++k) demo.insert(KartTable.figure[k]);
  EXPECT_EQ(demo.size(), 11u);
}

// Only figures 0 to 4 are owned and the player holds 2, which leaves four owned figures for eleven
// computer karts.
TEST_F(RaceSetupTest, FigureDrawEndsWithTooFewOwned) {
  for (int f = 0; f < 24; ++f) SaveData.figureOwned[f] = f < 5 ? 1 : 0;
  RaceSetup.playerFigure = 2;
  GrandPrix(1, EngineClass::Class100cc);
  SetUpRace();
  std::set<int> firstFour;
  for (int k = 1; k < 12; ++k) {
    EXPECT_LT(KartTable.figure[k], 5) << k;  // owned ones only, repeating once used up
    if (k <= 4) firstFour.insert(KartTable.figure[k]);
  }
  // Karts 1 to 4 use up the four remaining owned figures before any repeat.
  EXPECT_EQ(firstFour, (std::set<int>{0, 1, 3, 4}));

  // With nothing owned, the set-up must still return, and each figure need only stay inside the 24
  // entries.
  for (uint8_t& owned : SaveData.figureOwned) owned = 0;
  SetUpRace();
  for (int k = 1; k < 12; ++k) EXPECT_LT(KartTable.figure[k], 24);
}

// Set-up clears mission outcome, finish, race time, oil repeats and kart 0's barrier and progress.
// It keeps prizes, pause, the Star and IceBall repeat counts, and ice taps.
TEST_F(RaceSetupTest, LeavesPrizesPauseAndTheLongItemRuns) {
  RaceResult = {.prize = 24000, .cupPrize = 48000, .missionRank = MissionRank::A, .missionFailed = 1};
  RaceState.paused = 1;
  RaceState.finished = 1;
  // Every kind starts at 2 so that each entry the set-up resets shows as 0.
  for (int32_t& n : RaceState.itemRepeat) n = 2;
  KartTable.iceTaps[0] = 5;
  KartTable.barrier[0] = 0.5f;
  RaceState.raceTime = 99;
  GrandPrix(2, EngineClass::Class200cc, 1);
  SetUpRace();
  EXPECT_EQ(RaceResult.prize, 24000);
  EXPECT_EQ(RaceResult.cupPrize, 48000);
  EXPECT_EQ(RaceResult.missionRank, MissionRank::None);
  EXPECT_EQ(RaceResult.missionFailed, 0);
  EXPECT_EQ(RaceState.paused, 1);
  EXPECT_EQ(RaceState.finished, 0);
  EXPECT_EQ(RaceState.phase, RacePhase::Countdown);
  EXPECT_EQ(RaceState.raceTime, 0);
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(ItemKind::Oil)], 0);
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(ItemKind::Star)], 2);
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(ItemKind::IceBall)], 2);
  EXPECT_EQ(KartTable.iceTaps[0], 5);
  EXPECT_EQ(KartTable.barrier[0], 0.0f);
  EXPECT_EQ(KartTable.progress[0], -1);
}

// In a mission run, the set-up reads the course object list. Mission green comas, mission tatumaki
// and diamonds go into their pools in list order, and the mascot counts toward none of the three
// totals.
TEST_F(RaceSetupTest, MissionRunPlacesShellsWhirlwindsAndDiamonds) {
  auto add = [](CourseObjectKind kind, Vector3 at) {
    // The post-increment gives each new object the old count as its index.
    const int i = CourseObjectList.count++;
    CourseObjectList.kind[i] = static_cast<int32_t>(kind);
    CourseObjectList.position[i] = at;
  };
  for (int i = 0; i < 3; ++i) add(CourseObjectKind::MissionGreenComa, {float(i), 0, 1});
  for (int i = 0; i < 20; ++i) add(CourseObjectKind::Diamond, {float(i), 2, 3});
  add(CourseObjectKind::Mascot, {});
  add(CourseObjectKind::MissionTatumaki, {9, 9, 9});
  // A stale active slot past the three shells must come back Free, which shows the pool is cleared
  // before placing.
  GreenComaPool.state[3] = ItemSlotState::Active;
  RaceSetup.missionRun = 1;
  RaceSetup.kartCount = 1;
  SetUpRace();
  EXPECT_EQ(MissionGreenComaCount, 3);
  EXPECT_EQ(MissionTatumakiCount, 1);
  EXPECT_EQ(DiamondsLeft, 20);
  EXPECT_EQ(GreenComaPool.state[2], ItemSlotState::Active);
  EXPECT_EQ(GreenComaPool.state[3], ItemSlotState::Free);
  // Placed shells start with velocity 1.2 on x and z and full opacity.
  EXPECT_EQ(GreenComaPool.velocity[1].x, 1.2f);
  EXPECT_EQ(GreenComaPool.velocity[1].z, 1.2f);
  EXPECT_EQ(GreenComaPool.opacity[1], 1.0f);
  EXPECT_EQ(TatumakiPool.position[0].z, 9.0f);
  EXPECT_EQ(DiamondPool.present[19], 1);
  // Diamonds fill slots 0 to 19; slot 20 stays absent.
  EXPECT_EQ(DiamondPool.present[20], 0);
  EXPECT_EQ(DiamondPool.position[19].x, 19.0f);

  // Not in other modes.
  RaceSetup.missionRun = 0;
  // The object list still holds every object, yet a non-mission set-up leaves diamonds and shell
  // slots empty.
  SetUpRace();
  EXPECT_EQ(DiamondsLeft, 0);
  EXPECT_EQ(GreenComaPool.state[0], ItemSlotState::Free);
}
