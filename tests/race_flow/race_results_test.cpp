// Prize money, the Time Attack top five and Mission Run ranks, with what reaches "save.dat".
#include "flow_fixture.h"

namespace {

// An empty best-time slot holds the capped clock value, so a time equal to it never counts as
// recorded.
constexpr RaceTime Empty = RaceTimeCap;
// RaceTime counts ten million units per second: Seconds(60) is 600,000,000.
constexpr RaceTime Seconds(int64_t s) { return s * 10000000; }

class ResultsTest : public flow_test::RaceFlowFixture {};

// Each class's first and last paying places (0 and 11), places just outside them (-1 and 12) and a
// class value past the table all pin the prize lookup; the out-of-range ones pay 0.
TEST_F(ResultsTest, PrizeTableCorners) {
  struct Case {
    EngineClass cls;
    int position;
    int64_t prize;
  };
  const Case cases[] = {
      {EngineClass::Class100cc, 0, 2000},  {EngineClass::Class100cc, 11, 20},
      {EngineClass::Class150cc, 5, 1000},  {EngineClass::Class200cc, 1, 24000},
      {EngineClass::Class250cc, 0, 60000}, {EngineClass::Class250cc, 11, 1000},
      {EngineClass::Class200cc, -1, 0},    {EngineClass::Class200cc, 12, 0},
      {static_cast<EngineClass>(4), 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetGrandPrixPrize(c.cls, c.position), c.prize)
        << "class " << static_cast<int>(c.cls) << " position " << c.position;
}

// A new time goes after every stored time equal to it: 65 s into {60, 65, 65, empty, empty} lands
// at entry 3.
TEST_F(ResultsTest, TimeAttackInsertsBelowEqualTimesAndDropsTheFifth) {
  struct Case {
    const char* what;
    RaceTime stored[5];
    RaceTime time;
    RaceTime expected[5];
    bool written;
  };
  const RaceTime m100 = Seconds(60), m105 = Seconds(65);
  const Case cases[] = {
      {"equal times: below them", {m100, m105, m105, Empty, Empty}, m105, {m100, m105, m105, m105, Empty}, true},
      {"a new best", {m100, m105, Empty, Empty, Empty}, Seconds(50), {Seconds(50), m100, m105, Empty, Empty}, true},
      {"the old fifth is dropped",
       {Seconds(1), Seconds(2), Seconds(3), Seconds(4), Seconds(5)},
       Seconds(3) - 1,
       {Seconds(1), Seconds(2), Seconds(3) - 1, Seconds(3), Seconds(4)},
       true},
      {"slower than all five",
       {Seconds(1), Seconds(2), Seconds(3), Seconds(4), Seconds(5)},
       Seconds(6),
       {Seconds(1), Seconds(2), Seconds(3), Seconds(4), Seconds(5)},
       false},
      {"the capped clock never enters an empty table", {Empty, Empty, Empty, Empty, Empty}, Empty,
       {Empty, Empty, Empty, Empty, Empty}, false},
      {"first time on an empty table", {Empty, Empty, Empty, Empty, Empty}, Empty - 1,
       {Empty - 1, Empty, Empty, Empty, Empty}, true},
  };
  // Each case rebuilds the save data and course index, so no case depends on the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first lets SaveFileExists show whether this case itself wrote it.
    std::filesystem::remove("save.dat");
    FillDefaultSaveData(&SaveData);
    RaceSetup.courseIndex = 4;
    // RaceSetup.courseIndex 4 selects row 4 of bestTimes, the only row the recorder may touch.
    for (int k = 0; k < 5; ++k) SaveData.bestTimes[4][k] = c.stored[k];
    RaceState.raceTime = c.time;
    RecordTimeAttackTime();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(SaveData.bestTimes[4][k], c.expected[k]) << "entry " << k;
    EXPECT_EQ(SaveData.bestTimes[3][0], Empty);  // other courses untouched
    // The file is written only when the table changed, as the unchanged cases expect.
    ASSERT_EQ(SaveFileExists(), c.written);
    if (c.written) {
      // Reading the file back checks that the written table matches the one in memory.
      for (int k = 0; k < 5; ++k) EXPECT_EQ(ReadSaveFile().bestTimes[4][k], c.expected[k]);
    }
  }
}

// For level 0 mission 0 the limits are 7, 8 and 10 seconds, each inclusive: 7 s is A, one unit
// past it is B, and 10 s plus one unit falls to D. A failed run is D whatever its time.
TEST_F(ResultsTest, MissionRanksAtTheLimits) {
  struct Case {
    int level, mission, failed;
    RaceTime time;
    MissionRank rank;
  };
  const Case cases[] = {
      {0, 0, 0, Seconds(7), MissionRank::A},
      {0, 0, 0, Seconds(7) + 1, MissionRank::B},
      {0, 0, 0, Seconds(8), MissionRank::B},
      {0, 0, 0, 480 * RaceTimePerFrame, MissionRank::B},  // 480 frames, just under 8 seconds
      {0, 0, 0, Seconds(8) + 1, MissionRank::C},
      {0, 0, 0, Seconds(10), MissionRank::C},
      {0, 0, 0, Seconds(10) + 1, MissionRank::D},
      {0, 0, 1, Seconds(1), MissionRank::D},
      {4, 4, 0, Seconds(175), MissionRank::A},
      {4, 4, 0, Seconds(177) + 1, MissionRank::D},
      {2, 3, 0, Seconds(36), MissionRank::B},
      {1, 2, 0, Seconds(60), MissionRank::C},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetMissionRank(c.level, c.mission, c.failed, c.time), c.rank)
        << "level " << c.level << " mission " << c.mission << " time " << c.time;
}

// Stored ranks are small integers with 0 for none, 1 for D and 4 for A. A run replaces the stored
// one only when its number is higher.
TEST_F(ResultsTest, MissionRankIsStoredOnlyWhenBetter) {
  struct Case {
    const char* what;
    int stored;
    int failed;
    RaceTime time;
    MissionRank shown;
    int kept;
    bool written;
  };
  const Case cases[] = {
      {"failed after a stored B: D shown, B kept", 3, 1, Seconds(5), MissionRank::D, 3, false},
      {"failed with nothing stored: D stored", 0, 1, Seconds(5), MissionRank::D, 1, true},
      {"equal rank: nothing written", 2, 0, Seconds(37), MissionRank::C, 2, false},
      {"better rank replaces", 2, 0, Seconds(20), MissionRank::A, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("save.dat");
    RaceSetup.missionLevel = 2;
    RaceSetup.mission = 1;  // limits 34 / 36 / 38
    SaveData.missionRanks[11] = static_cast<uint8_t>(c.stored);
    RaceResult.missionFailed = c.failed;
    RaceState.raceTime = c.time;
    RateMissionRun();
    EXPECT_EQ(RaceResult.missionRank, c.shown);
    EXPECT_EQ(SaveData.missionRanks[11], c.kept);
    ASSERT_EQ(SaveFileExists(), c.written);
    if (c.written) {
      EXPECT_EQ(ReadSaveFile().missionRanks[11], c.kept);
    }
  }
}

}  // namespace

namespace {

// A mission index past the table still shows D, but nothing is stored and no file appears.
TEST_F(ResultsTest, AMissionOutsideTheTableStoresNothing) {
  RaceSetup.missionLevel = 0;
  RaceSetup.mission = 5;  // would be level 2's first mission
  RaceState.raceTime = Seconds(1);
  RateMissionRun();
  EXPECT_EQ(RaceResult.missionRank, MissionRank::D);
  // Every rank slot is checked, so a write to any neighbouring index would show here.
  for (uint8_t rank : SaveData.missionRanks) EXPECT_EQ(rank, 0);
  EXPECT_FALSE(SaveFileExists());
}

}  // namespace
