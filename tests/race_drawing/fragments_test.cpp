// Fragment bursts: where the pieces start, the order of random draws, the 60-frame life,
// the full pool and the pause.
#include <gtest/gtest.h>

#include "kit/math.h"
#include "kit/testing.h"
#include "race/race_drawing.h"
#include "race/race_records.h"

namespace {

// Each test starts with no bursts, reset karts and item pools, and the race unpaused so updates
// advance.
class FragmentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFragmentBursts();
    ResetKartTable();
    ResetItemPools();
    RaceState.paused = 0;
  }
};

// Reseeding with 77 replays the spawn's draws: each piece takes six in turn (velocity x, y, z,
// then spin x, y, z), and all of the first burst's pieces come before the second's.
TEST_F(FragmentsTest, PiecesStartFiveAboveTheSourceWithSixDrawsEach) {
  KartTable.position[2] = {10, 20, 30};
  UfoPool.position[7] = {-1, -2, -3};
  SetRandomSeedForTesting(77);
  SpawnFragmentBurst(2, FragmentSource::Kart);
  SpawnFragmentBurst(7, FragmentSource::Ufo);

  SetRandomSeedForTesting(77);
  for (int b = 0; b < 2; ++b) {
    const FragmentBurst& burst = FragmentBurstPool[b];
    for (int p = 0; p < FragmentPiecesPerBurst; ++p) {
      const float vx = static_cast<float>(GetRandomInt(6000) - 3000) / 1000.0f;
      const float vy = static_cast<float>(GetRandomInt(2000) + 1000) / 1000.0f;
      const float vz = static_cast<float>(GetRandomInt(6000) - 3000) / 1000.0f;
      const float sx = static_cast<float>(GetRandomInt(4000) - 2000) / 10000.0f;
      const float sy = static_cast<float>(GetRandomInt(4000) - 2000) / 10000.0f;
      const float sz = static_cast<float>(GetRandomInt(4000) - 2000) / 10000.0f;
      ASSERT_EQ(burst.velocity[p].x, vx);
      ASSERT_EQ(burst.velocity[p].y, vy);
      ASSERT_EQ(burst.velocity[p].z, vz);
      ASSERT_EQ(burst.spin[p].x, sx);
      ASSERT_EQ(burst.spin[p].y, sy);
      ASSERT_EQ(burst.spin[p].z, sz);
      ASSERT_GE(vy, 1.0f);
      ASSERT_LE(vy, 3.0f);
    }
  }
  // state records the source kind: Kart gives 1, Ufo 5, and below GreenComa 2 and MagnetComa 3.
  EXPECT_EQ(FragmentBurstPool[0].state, 1);
  EXPECT_EQ(FragmentBurstPool[1].state, 5);
  // Pieces start at the source plus 5 in y: kart y 20 gives 25, and the UFO at (-1,-2,-3) gives y
  // 3 and keeps z -3.
  EXPECT_EQ(FragmentBurstPool[0].position[31].y, 25.0f);
  EXPECT_EQ(FragmentBurstPool[1].position[0].y, 3.0f);
  EXPECT_EQ(FragmentBurstPool[1].position[0].z, -3.0f);
}

TEST_F(FragmentsTest, LowestFreeBurstAndAFullPoolShowsNothing) {
  for (int i = 0; i < FragmentBurstCount; ++i) SpawnFragmentBurst(0, FragmentSource::GreenComa);
  for (const FragmentBurst& burst : FragmentBurstPool) ASSERT_EQ(burst.state, 2);
  SetRandomSeedForTesting(5);
  SpawnFragmentBurst(0, FragmentSource::Bakudan);
  // The draw after the refused spawn equals the first draw of a fresh seed 5, so a full pool takes
  // no draws.
  const int32_t next = GetRandomInt(1000000);
  SetRandomSeedForTesting(5);
  EXPECT_EQ(GetRandomInt(1000000), next);  // no draws taken
  // Freeing slot 9 makes it the lowest free burst, which the next spawn takes.
  FragmentBurstPool[9].state = 0;
  SpawnFragmentBurst(0, FragmentSource::MagnetComa);
  EXPECT_EQ(FragmentBurstPool[9].state, 3);
  // A source index outside its table starts nothing.
  ClearFragmentBursts();
  SpawnFragmentBurst(MaxKarts, FragmentSource::Kart);
  SpawnFragmentBurst(-1, FragmentSource::Bakudan);
  for (const FragmentBurst& burst : FragmentBurstPool) ASSERT_EQ(burst.state, 0);
}

TEST_F(FragmentsTest, PiecesFallForSixtyUnpausedFrames) {
  SpawnFragmentBurst(0, FragmentSource::Kart);
  FragmentBurst& burst = FragmentBurstPool[0];
  burst.velocity[0] = {1, 2, -1};
  burst.spin[0] = {0.1f, 0, 0};
  // One frame adds velocity to position (x 0 to 1, y 5 to 7), damps x velocity by 0.995, takes 0.2
  // off y velocity, adds spin to rotation and ages the burst by 1.
  UpdateAndDrawFragments();
  EXPECT_EQ(burst.position[0].x, 1.0f);
  EXPECT_EQ(burst.position[0].y, 7.0f);
  EXPECT_FLOAT_EQ(burst.velocity[0].x, 0.995f);
  EXPECT_FLOAT_EQ(burst.velocity[0].y, 1.8f);
  EXPECT_FLOAT_EQ(burst.rotation[0].x, 0.1f);
  EXPECT_EQ(burst.age, 1);

  RaceState.paused = 1;
  const Vector3 held = burst.position[0];
  // Paused frames change neither age nor position.
  for (int f = 0; f < 100; ++f) UpdateAndDrawFragments();
  EXPECT_EQ(burst.age, 1);
  EXPECT_EQ(burst.position[0].y, held.y);

  RaceState.paused = 0;
  for (int f = 0; f < 58; ++f) UpdateAndDrawFragments();
  EXPECT_EQ(burst.state, 1);
  // Age 1 plus 58 frames is 59, still live; the 60th frame frees the burst.
  UpdateAndDrawFragments();
  EXPECT_EQ(burst.state, 0);
  EXPECT_EQ(burst.age, 60);
}

}  // namespace
