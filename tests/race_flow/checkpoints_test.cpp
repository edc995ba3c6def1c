// Gates, laps, the finish and the race order, on a round course: gate k is the spoke at angle
// 2 pi k / N, listed from the outer end to the inner one, and karts go round anticlockwise,
// so they cross gate 0 at angle 0 moving toward +z.
#include <cmath>

#include "flow_fixture.h"

namespace {

using flow_test::Playing;

constexpr double TwoPi = 6.283185307179586;

class CheckpointTest : public flow_test::RaceFlowFixture {
 protected:
  void SetUp() override {
    RaceFlowFixture::SetUp();
    RaceState.phase = RacePhase::Racing;
  }
  void MakeRoundCourse(int gates) {
    CheckpointTable.count = gates;
    for (int k = 0; k < gates; ++k) {
      const double a = TwoPi * k / gates;
      CheckpointTable.x1[k] = static_cast<float>(150 * std::cos(a));
      CheckpointTable.z1[k] = static_cast<float>(150 * std::sin(a));
      CheckpointTable.x2[k] = static_cast<float>(50 * std::cos(a));
      CheckpointTable.z2[k] = static_cast<float>(50 * std::sin(a));
    }
  }
  // Every kart of the race on the grid: just before gate 0, at set-up values.
  void Grid(int karts) {
    RaceSetup.kartCount = karts;
    for (int i = 0; i < karts; ++i) {
      angle_[i] = -0.05;
      Place(i, angle_[i]);
      KartTable.stepZ[i] = 0;
      KartTable.lap[i] = 1;
      KartTable.nextCheckpoint[i] = 0;
      KartTable.progress[i] = -1;
      KartTable.racePosition[i] = karts - 1 - i;
    }
  }
  void Place(int kart, double angle) {
    const float z = static_cast<float>(100 * std::sin(angle));
    KartTable.stepZ[kart] = z - KartTable.position[kart].z;
    KartTable.position[kart] = {static_cast<float>(100 * std::cos(angle)), 0, z};
  }
  // Moves a kart round by the angle in steps of 0.02 radians (backward when negative),
  // one UpdateCheckpoints per step.
  void Drive(int kart, double by) {
    const int steps = static_cast<int>(std::lround(std::fabs(by) / 0.02));
    for (int s = 0; s < steps; ++s) {
      angle_[kart] += by > 0 ? 0.02 : -0.02;
      for (int i = 0; i < RaceSetup.kartCount; ++i) KartTable.stepZ[i] = 0;
      Place(kart, angle_[kart]);
      UpdateCheckpoints();
    }
  }
  double angle_[MaxKarts] = {};
};

TEST_F(CheckpointTest, TenGatesThreeLapsFinishAtTheThirtyFirstCrossing) {
  SoundsOn();
  MakeRoundCourse(10);
  Grid(1);
  const KitHandle music = Music(MusicSlot::CourseBgm);
  SetSoundFrequency(44100, music);
  PlaySoundHandle(music, PlayType::Loop, 1);

  Drive(0, 0.1);  // over the start line: no lap yet
  EXPECT_EQ(KartTable.nextCheckpoint[0], 1);
  EXPECT_EQ(KartTable.progress[0], 0);
  EXPECT_EQ(KartTable.lap[0], 1);

  Drive(0, TwoPi);  // lap 2
  EXPECT_EQ(KartTable.lap[0], 2);
  EXPECT_EQ(KartTable.progress[0], 10);
  EXPECT_EQ(GetSoundFrequency(music), 44100);

  Drive(0, TwoPi);  // lap 3 of 3: the final-lap music
  EXPECT_EQ(KartTable.lap[0], 3);
  EXPECT_EQ(GetSoundFrequency(music), 50000);
  EXPECT_TRUE(Playing(music));
  EXPECT_EQ(RaceState.finished, 0);

  Drive(0, TwoPi - 0.2);  // just before the line
  EXPECT_EQ(RaceState.finished, 0);
  EXPECT_EQ(KartTable.progress[0], 29);
  Drive(0, 0.2);
  EXPECT_EQ(RaceState.finished, 1);
  EXPECT_EQ(KartTable.progress[0], 30);
  EXPECT_EQ(KartTable.lap[0], 3);  // shown as 3 of 3
  EXPECT_FALSE(Playing(music));
  EXPECT_TRUE(Playing(Effect(SoundEffectSlot::CourseFinish)));

  // Driving on changes the laps no more and finishes nothing twice.
  StopSound(Effect(SoundEffectSlot::CourseFinish));
  Drive(0, TwoPi);
  EXPECT_EQ(KartTable.lap[0], 4);
  EXPECT_FALSE(Playing(Effect(SoundEffectSlot::CourseFinish)));
}

TEST_F(CheckpointTest, FinalLapMusicOnlyForThePlayer) {
  SoundsOn();
  MakeRoundCourse(8);
  Grid(2);
  const KitHandle music = Music(MusicSlot::CourseBgm);
  SetSoundFrequency(44100, music);
  PlaySoundHandle(music, PlayType::Loop, 1);

  Drive(1, 0.1 + 2 * TwoPi);  // the computer kart starts its third lap first
  EXPECT_EQ(KartTable.lap[1], 3);
  EXPECT_EQ(GetSoundFrequency(music), 44100);

  Drive(0, 0.1 + 2 * TwoPi);
  EXPECT_EQ(KartTable.lap[0], 3);
  EXPECT_EQ(GetSoundFrequency(music), 50000);

  Drive(1, TwoPi);  // the computer kart finishes: nothing ends
  EXPECT_EQ(KartTable.lap[1], 4);
  EXPECT_EQ(RaceState.finished, 0);
}

TEST_F(CheckpointTest, OneLapRaceFinishesWithoutTheMusicSettings) {
  // Music and effects off: the handles name nothing and the finish still counts.
  MakeRoundCourse(6);
  Grid(1);
  RaceSetup.laps = 1;
  Drive(0, 0.1 + TwoPi);
  EXPECT_EQ(RaceState.finished, 1);
  EXPECT_EQ(KartTable.lap[0], 1);
  EXPECT_EQ(KartTable.progress[0], 6);
}

TEST_F(CheckpointTest, TheAttractDemoCountsLapsButNeverFinishes) {
  MakeRoundCourse(6);
  Grid(3);
  RaceSetup.demo = 1;
  RaceSetup.laps = 2;
  for (int i = 0; i < 3; ++i) Drive(i, 0.1 + 3 * TwoPi);
  EXPECT_EQ(RaceState.finished, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(KartTable.lap[i], 4);
}

TEST_F(CheckpointTest, ReversingUndoesGatesAndTheLap) {
  MakeRoundCourse(10);
  Grid(1);
  Drive(0, 0.1 + TwoPi);  // lap 2 has begun
  ASSERT_EQ(KartTable.lap[0], 2);
  ASSERT_EQ(KartTable.nextCheckpoint[0], 1);
  ASSERT_EQ(KartTable.progress[0], 10);

  Drive(0, -0.2);  // back over the finish line
  EXPECT_EQ(KartTable.nextCheckpoint[0], 10);
  EXPECT_EQ(KartTable.lap[0], 1);
  EXPECT_EQ(KartTable.progress[0], 9);

  Drive(0, -TwoPi / 10);  // and back over gate 9
  EXPECT_EQ(KartTable.nextCheckpoint[0], 9);
  EXPECT_EQ(KartTable.progress[0], 8);

  Drive(0, TwoPi / 10 + 0.2);  // forward again: the same lap once more
  EXPECT_EQ(KartTable.nextCheckpoint[0], 1);
  EXPECT_EQ(KartTable.lap[0], 2);
  EXPECT_EQ(KartTable.progress[0], 10);
}

TEST_F(CheckpointTest, CrossingTheLineWithoutMovingTowardPlusZWaitsForTheLap) {
  MakeRoundCourse(10);
  Grid(1);
  Drive(0, 0.1 + TwoPi - 0.2);
  ASSERT_EQ(KartTable.nextCheckpoint[0], 10);
  // Pushed over the line while moving toward -z (a bump, say): the lap is not counted yet.
  KartTable.position[0] = {100, 0, 3};
  KartTable.stepZ[0] = -1;
  UpdateCheckpoints();
  EXPECT_EQ(KartTable.nextCheckpoint[0], 11);
  EXPECT_EQ(KartTable.progress[0], 10);
  EXPECT_EQ(KartTable.lap[0], 1);
  KartTable.stepZ[0] = 0;
  UpdateCheckpoints();  // standing: still waiting, no gate passed twice
  EXPECT_EQ(KartTable.nextCheckpoint[0], 11);
  EXPECT_EQ(KartTable.progress[0], 10);
  KartTable.position[0] = {100, 0, 4};
  KartTable.stepZ[0] = 1;
  UpdateCheckpoints();
  EXPECT_EQ(KartTable.nextCheckpoint[0], 1);
  EXPECT_EQ(KartTable.lap[0], 2);
  EXPECT_EQ(KartTable.progress[0], 10);

  // Back behind the line before the lap was completed: the crossing is undone.
  Grid(1);
  Drive(0, 0.1 + TwoPi - 0.2);
  KartTable.position[0] = {100, 0, 3};
  KartTable.stepZ[0] = -1;
  UpdateCheckpoints();
  ASSERT_EQ(KartTable.nextCheckpoint[0], 11);
  KartTable.position[0] = {100, 0, -3};
  KartTable.stepZ[0] = 0;
  UpdateCheckpoints();
  EXPECT_EQ(KartTable.nextCheckpoint[0], 10);
  EXPECT_EQ(KartTable.progress[0], 9);
  EXPECT_EQ(KartTable.lap[0], 1);
}

TEST_F(CheckpointTest, ReversingFromTheGridPastTheLastGate) {
  MakeRoundCourse(10);
  Grid(1);
  Drive(0, -0.6);  // back over gate 9 without ever crossing the start line
  EXPECT_EQ(KartTable.nextCheckpoint[0], 9);
  EXPECT_EQ(KartTable.progress[0], -2);
  EXPECT_EQ(KartTable.lap[0], 0);
  Drive(0, 0.7);  // forward over gates 9 and 0: where a normal start leaves the kart
  EXPECT_EQ(KartTable.nextCheckpoint[0], 1);
  EXPECT_EQ(KartTable.progress[0], 0);
  EXPECT_EQ(KartTable.lap[0], 1);
}

TEST_F(CheckpointTest, GateDistanceIsTheSideOfTheLastGate) {
  MakeRoundCourse(4);
  Grid(1);
  Drive(0, 0.3);  // past gate 0 by 0.25 radians
  const float expected = -100.0f * static_cast<float>(100 * std::sin(0.25));
  EXPECT_NEAR(KartTable.gateDistance[0], expected, 1.0f);
  EXPECT_LT(KartTable.gateDistance[0], 0);
}

TEST_F(CheckpointTest, RaceOrderByGatesThenDistancePastTheLast) {
  struct Case {
    const char* what;
    int karts;
    int progress[4];
    float distance[4];
    int expected[4];
  };
  const Case cases[] = {
      {"more gates first", 3, {5, 7, 6}, {0, 0, 0}, {2, 0, 1}},
      {"equal gates: further past the gate first", 3, {4, 4, 4}, {-10, -30, -20}, {2, 0, 1}},
      {"equal gates and distance share a place", 4, {3, 3, 2, 3}, {-5, -5, -9, -1}, {0, 0, 3, 2}},
      {"one kart", 1, {9}, {-3}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaceSetup.kartCount = c.karts;
    for (int i = 0; i < c.karts; ++i) {
      KartTable.progress[i] = c.progress[i];
      KartTable.gateDistance[i] = c.distance[i];
      KartTable.racePosition[i] = 99;
    }
    UpdateRacePositions();
    for (int i = 0; i < c.karts; ++i) EXPECT_EQ(KartTable.racePosition[i], c.expected[i]) << "kart " << i;
  }
}

TEST_F(CheckpointTest, RaceOrderStandsBeforeGoAndFreezesAtThePlayersFinish) {
  RaceSetup.kartCount = 2;
  KartTable.progress[0] = 1;
  KartTable.progress[1] = 0;
  KartTable.racePosition[0] = 1;
  KartTable.racePosition[1] = 0;
  RaceState.phase = RacePhase::Countdown;
  UpdateRacePositions();
  EXPECT_EQ(KartTable.racePosition[0], 1);
  RaceState.phase = RacePhase::Racing;
  RaceState.finished = 1;
  UpdateRacePositions();
  EXPECT_EQ(KartTable.racePosition[0], 1);
  RaceState.phase = RacePhase::Go;
  RaceState.finished = 0;
  UpdateRacePositions();
  EXPECT_EQ(KartTable.racePosition[0], 0);
  EXPECT_EQ(KartTable.racePosition[1], 1);
}

}  // namespace
