// Items in flight: motion, life and fading of every pool, the bomb's fuse, the pools' order.
#include "items_fixture.h"

namespace {

using FlightTest = ItemsTest;

// Maps the three other thrown kinds to their pools. Any other kind, GreenComa included, gets
// GreenComaPool.
ItemSlotPool& PoolOf(ItemKind kind) {
  switch (kind) {
    case ItemKind::MagnetComa: return MagnetComaPool;
    case ItemKind::Tatumaki: return TatumakiPool;
    case ItemKind::IceBall: return IceBallPool;
    default: return GreenComaPool;
  }
}

}  // namespace

TEST_F(FlightTest, ThrownObjectOneActiveFrame) {
  PlaceShell(GreenComaPool, 3, {0, 100, 0});
  GreenComaPool.velocity[3] = {3, -8.98f, 1.5f};
  // Gravity takes 0.05 from the vertical velocity, giving -9.03, before it is clamped and the
  // shell moves.
  UpdateItemsInFlight();
  EXPECT_FLOAT_EQ(GreenComaPool.velocity[3].y, -9.0f);  // -9.03 floored before the move
  EXPECT_FLOAT_EQ(GreenComaPool.position[3].x, 3.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.position[3].y, 91.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.position[3].z, 1.5f);
  // The spin is the product of the x and z velocities over 45: 3 × 1.5 / 45 = 0.1.
  EXPECT_FLOAT_EQ(GreenComaPool.rotation[3].y, 3 * 1.5f / 45);
  EXPECT_EQ(GreenComaPool.age[3], 1);
  EXPECT_EQ(GreenComaPool.state[3], ItemSlotState::Active);
}

TEST_F(FlightTest, LifeOfEachThrownKindInAndOutOfMissionRun) {
  struct Case {
    ItemKind kind;
    int missionRun;
    int framesActive;  // frames until Fading; 0 = never within the run
  };
  const Case cases[] = {
      {ItemKind::GreenComa, 0, 901},  {ItemKind::MagnetComa, 0, 1201}, {ItemKind::Tatumaki, 0, 901},
      {ItemKind::IceBall, 0, 901},    {ItemKind::GreenComa, 1, 0},     {ItemKind::Tatumaki, 1, 0},
      {ItemKind::MagnetComa, 1, 1201}, {ItemKind::IceBall, 1, 901},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " mission " << c.missionRun);
    ResetItemPools();
    RaceSetup.missionRun = c.missionRun;
    // With no karts, nothing can end a life early.
    RaceSetup.kartCount = 0;
    ItemSlotPool& pool = PoolOf(c.kind);
    PlaceShell(pool, 0, {0, 0, 0});
    int frames = 0;
    // The 2000-frame cap ends the loop for kinds that never age.
    while (pool.state[0] == ItemSlotState::Active && frames < 2000) {
      UpdateItemsInFlight();
      ++frames;
    }
    // A GreenComa stays Active for 901 updates and a MagnetComa for 1201. In Mission Run,
    // GreenComa and Tatumaki never leave Active.
    EXPECT_EQ(frames, c.framesActive == 0 ? 2000 : c.framesActive);
    if (c.framesActive == 0) {
      EXPECT_EQ(pool.age[0], 0);
      continue;
    }
    // Opacity is still full when fading begins.
    EXPECT_EQ(pool.opacity[0], 1.0f);
    int fading = 0;
    while (pool.state[0] == ItemSlotState::Fading) {
      UpdateItemsInFlight();
      ++fading;
    }
    // Each pool takes 61 updates to go from Fading to Free.
    EXPECT_EQ(fading, 61);
    EXPECT_EQ(pool.state[0], ItemSlotState::Free);
  }
}

TEST_F(FlightTest, FadingShellSlidesAndPassesThroughKarts) {
  PlaceShell(GreenComaPool, 0, {0, 0, 0});
  GreenComaPool.state[0] = ItemSlotState::Fading;
  GreenComaPool.velocity[0] = {2, 0, 1};
  KartTable.position[0] = {2, -0.05f, 1};  // where the shell arrives
  // A fading shell moves first and then loses 1% of its velocity: 2 → 1.98, 1 → 0.99. The spin
  // uses the damped values.
  UpdateItemsInFlight();
  EXPECT_FLOAT_EQ(GreenComaPool.position[0].x, 2.0f);
  EXPECT_FLOAT_EQ(GreenComaPool.velocity[0].x, 1.98f);
  EXPECT_FLOAT_EQ(GreenComaPool.velocity[0].z, 0.99f);
  EXPECT_FLOAT_EQ(GreenComaPool.rotation[0].y, 1.98f * 0.99f / 45);
  EXPECT_FLOAT_EQ(GreenComaPool.opacity[0], 1.0f - 1.0f / 60);
  // The kart sits where the shell lands, but a fading shell hits nothing.
  EXPECT_EQ(KartTable.hitState[0], KartHitState::None);
  EXPECT_EQ(GreenComaPool.state[0], ItemSlotState::Fading);
}

TEST_F(FlightTest, OilOnlyFallsAndFadesAfter1800Frames) {
  RaceSetup.kartCount = 0;
  RaceSetup.missionRun = 1;  // oil ages in Mission Run too
  PlaceOil(5, {10, 0, 20});
  OilPool.velocity[5] = {4, 0, 4};
  // Oil ignores its x and z velocity. From rest it only gains the 0.05 of gravity.
  UpdateItemsInFlight();
  EXPECT_EQ(OilPool.position[5].x, 10.0f);
  EXPECT_EQ(OilPool.position[5].z, 20.0f);
  EXPECT_FLOAT_EQ(OilPool.position[5].y, -0.05f);
  // The floor comes after the move: -9.03 is moved by, then stored as -9.
  OilPool.velocity[5].y = -8.98f;
  const float y = OilPool.position[5].y;
  UpdateItemsInFlight();
  EXPECT_FLOAT_EQ(OilPool.position[5].y, y - 9.03f);
  EXPECT_EQ(OilPool.velocity[5].y, -9.0f);
  // The count starts at 2 for the two updates already made; oil fades on the 1801st.
  int frames = 2;
  while (OilPool.state[5] == ItemSlotState::Active) {
    UpdateItemsInFlight();
    ++frames;
  }
  EXPECT_EQ(frames, 1801);
  EXPECT_EQ(OilPool.state[5], ItemSlotState::Fading);
}

TEST_F(FlightTest, OilClearedByAKartInItsLastFrameStaysGone) {
  PlaceOil(0, {0, 0, 0});
  // At age 1800 this is the oil's last active frame. A shielded kart on it frees the slot instead
  // of letting it fade.
  OilPool.age[0] = 1800;
  KartTable.barrier[0] = 1.0f;
  KartTable.position[0] = {0, 0, 0};
  UpdateItemsInFlight();
  EXPECT_EQ(OilPool.state[0], ItemSlotState::Free);
}

TEST_F(FlightTest, BombExplodesAfterItsThreeHundredthFuseFrame) {
  RaceSetup.kartCount = 0;
  PlaceBomb(7, {0, 0, 0});
  for (int i = 0; i < 300; ++i) UpdateItemsInFlight();
  // The fuse counts one per update and stays Ticking through 300.
  EXPECT_EQ(BakudanPool.fuse[7], 300);
  EXPECT_EQ(BakudanPool.state[7], BakudanState::Ticking);
  UpdateItemsInFlight();
  EXPECT_EQ(BakudanPool.fuse[7], 301);
  EXPECT_EQ(BakudanPool.state[7], BakudanState::Exploding);
  // The first exploding step runs in the same frame.
  EXPECT_FLOAT_EQ(BakudanPool.opacity[7], 1.0f - 1.0f / 60);
  // The blast scale after one exploding step is 0.525.
  EXPECT_FLOAT_EQ(BakudanPool.blastScale[7], 0.525f);
  const Vector3 at = BakudanPool.position[7];
  int frames = 1;
  while (BakudanPool.state[7] == BakudanState::Exploding) {
    UpdateItemsInFlight();
    ++frames;
  }
  // Exploding lasts 61 frames, counting the one that started it.
  EXPECT_EQ(frames, 61);
  EXPECT_EQ(BakudanPool.position[7].y, at.y);  // an explosion does not move
}

TEST_F(FlightTest, EarlierPoolHitsFirstInTheFrame) {
  // A shell and a whirlwind reach kart 1 in the same frame: the shell (earlier pool) spins it,
  // so the whirlwind no longer launches it.
  KartTable.position[1] = {0, 0, 0};
  // Both start 5 from the kart and 0.05 up, which the fall removes this frame.
  PlaceShell(GreenComaPool, 0, {5, 0.05f, 0});
  PlaceShell(TatumakiPool, 0, {-5, 0.05f, 0});
  UpdateItemsInFlight();
  EXPECT_EQ(KartTable.hitState[1], KartHitState::Spinning);
  EXPECT_EQ(GreenComaPool.state[0], ItemSlotState::Free);
  // The whirlwind stays Active because it meets a kart that is already spinning.
  EXPECT_EQ(TatumakiPool.state[0], ItemSlotState::Active);
}

TEST_F(FlightTest, DiamondsTurnOnlyInMissionRun) {
  DiamondPool.present[2] = 1;
  DiamondPool.position[2] = {500, 0, 500};
  DiamondPool.rotation[2] = {0, 1, 0};
  UpdateItemsInFlight();
  EXPECT_EQ(DiamondPool.rotation[2].y, 1.0f);
  RaceSetup.missionRun = 1;
  UpdateItemsInFlight();
  // In Mission Run, diamonds turn by 0.125 a frame, 1 → 0.875.
  EXPECT_FLOAT_EQ(DiamondPool.rotation[2].y, 0.875f);
}
