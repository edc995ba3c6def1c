// Item objects touching karts: effects, immunity, the homing shell, the bomb, Mission Run rules.
#include <cmath>
#include <limits>

#include "items_fixture.h"

namespace {

using HitsTest = ItemsTest;

// Selects how kart 1 is set up before the hit: a barrier of 0.5, a spinning hitState, or
// jumpFlight set.
enum class Guard { Vulnerable, Shielded, Spinning, Flying };

// The slot state is stored as a plain int because the bomb pool and the other pools use different
// state enums.
struct HitCase {
  const char* name;
  ItemKind kind;
  Guard guard;
  KartHitState hitAfter;
  int frozenAfter;
  int stateAfter;  // the slot's state value
  int bursts;
};

// Places one object 3 units beside kart 1 (so it is at 3 after this frame's fall).
void PlaceObject(ItemKind kind) {
  // The last argument 0 makes kart 0 the MagnetComa's owner, which leaves kart 1 as a stranger.
  const Vector3 at = {3, 0.05f, 0};
  switch (kind) {
    case ItemKind::GreenComa: ItemsTest::PlaceShell(GreenComaPool, 0, at); break;
    case ItemKind::MagnetComa: ItemsTest::PlaceShell(MagnetComaPool, 0, at, 0); break;
    case ItemKind::Tatumaki: ItemsTest::PlaceShell(TatumakiPool, 0, at); break;
    case ItemKind::IceBall: ItemsTest::PlaceShell(IceBallPool, 0, at); break;
    case ItemKind::Oil: ItemsTest::PlaceOil(0, at); break;
    case ItemKind::Bakudan: ItemsTest::PlaceBomb(0, at); break;
    default: break;
  }
}

// Returns the raw state so every pool compares against one column. Kinds without a pool here give
// -1.
int SlotState(ItemKind kind) {
  switch (kind) {
    case ItemKind::GreenComa: return static_cast<int>(GreenComaPool.state[0]);
    case ItemKind::MagnetComa: return static_cast<int>(MagnetComaPool.state[0]);
    case ItemKind::Tatumaki: return static_cast<int>(TatumakiPool.state[0]);
    case ItemKind::IceBall: return static_cast<int>(IceBallPool.state[0]);
    case ItemKind::Oil: return static_cast<int>(OilPool.state[0]);
    case ItemKind::Bakudan: return static_cast<int>(BakudanPool.state[0]);
    default: return -1;
  }
}

}  // namespace

TEST_F(HitsTest, EachKindAgainstEachKindOfKart) {
  using K = ItemKind;
  using G = Guard;
  const KartHitState N = KartHitState::None, S = KartHitState::Spinning, L = KartHitState::Launched;
  // Ticking shares the value 1 with Active because it belongs to the bomb's own enum.
  constexpr int Free = 0, Active = 1, Exploding = 2, Ticking = 1;
  // Across the cases, a spinning kart leaves every object in place, and a flying kart is never
  // touched. A shield breaks most objects but leaves the bomb Ticking. The ice ball freezes
  // instead of spinning.
  const HitCase cases[] = {
      {"shell", K::GreenComa, G::Vulnerable, S, 0, Free, 1},
      {"shell", K::GreenComa, G::Shielded, N, 0, Free, 1},
      {"shell", K::GreenComa, G::Spinning, S, 0, Active, 0},
      {"shell", K::GreenComa, G::Flying, N, 0, Active, 0},
      {"magnet", K::MagnetComa, G::Vulnerable, S, 0, Free, 1},
      {"magnet", K::MagnetComa, G::Shielded, N, 0, Free, 1},
      {"magnet", K::MagnetComa, G::Spinning, S, 0, Active, 0},
      {"magnet", K::MagnetComa, G::Flying, N, 0, Active, 0},
      {"oil", K::Oil, G::Vulnerable, S, 0, Free, 0},
      {"oil", K::Oil, G::Shielded, N, 0, Free, 0},
      {"oil", K::Oil, G::Spinning, S, 0, Active, 0},
      {"whirlwind", K::Tatumaki, G::Vulnerable, L, 0, Active, 0},
      {"whirlwind", K::Tatumaki, G::Shielded, N, 0, Free, 0},
      {"whirlwind", K::Tatumaki, G::Spinning, S, 0, Active, 0},
      {"whirlwind", K::Tatumaki, G::Flying, N, 0, Active, 0},
      {"ice", K::IceBall, G::Vulnerable, N, 1, Free, 0},
      {"ice", K::IceBall, G::Shielded, N, 0, Free, 1},
      {"ice", K::IceBall, G::Spinning, S, 0, Active, 0},
      {"bomb", K::Bakudan, G::Vulnerable, L, 0, Exploding, 1},
      {"bomb", K::Bakudan, G::Shielded, N, 0, Ticking, 0},
      {"bomb", K::Bakudan, G::Spinning, S, 0, Ticking, 0},
      {"bomb", K::Bakudan, G::Flying, N, 0, Ticking, 0},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " guard " << static_cast<int>(c.guard));
    // Resets the fixture so each case starts clean.
    SetUp();
    KartTable.position[1] = {0, 0, 0};
    if (c.guard == G::Shielded) KartTable.barrier[1] = 0.5f;
    if (c.guard == G::Spinning) KartTable.hitState[1] = KartHitState::Spinning;
    if (c.guard == G::Flying) KartTable.jumpFlight[1] = 1;
    PlaceObject(c.kind);
    UpdateItemsInFlight();
    EXPECT_EQ(KartTable.hitState[1], c.hitAfter);
    EXPECT_EQ(KartTable.frozen[1], c.frozenAfter);
    EXPECT_EQ(SlotState(c.kind), c.stateAfter);
    EXPECT_EQ(LiveBursts(), c.bursts);
    if (c.hitAfter == L && c.guard == G::Vulnerable) {
      // A launch sets a vertical velocity of 3 and stops the kart's speed.
      EXPECT_EQ(KartTable.velocity[1].y, 3.0f);
      EXPECT_EQ(KartTable.speed[1], 0.0f);
    }
  }
}

TEST_F(HitsTest, TouchCountsTheRadiusItself) {
  struct Case {
    float distance, radius;
    bool touches;
  };
  const Case cases[] = {
      {13.333332f, ShellTouchRadius, true}, {13.34f, ShellTouchRadius, false},
      {40.0f / 3, ShellTouchRadius, false}, {10.0f, OilTouchRadius, true},
      {50.0f, BlastTouchRadius, true},      {50.01f, BlastTouchRadius, false},
      {std::numeric_limits<float>::quiet_NaN(), 50.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    // A distance equal to the radius counts, 40/3 falls just past it, and NaN never touches. Both
    // argument orders and the y axis are checked too.
    EXPECT_EQ(IsTouching({0, 0, 0}, {c.distance, 0, 0}, c.radius), c.touches);
    EXPECT_EQ(IsTouching({0, c.distance, 0}, {0, 0, 0}, c.radius), c.touches);
  }
}

TEST_F(HitsTest, OneShellHitsEveryKartTouchingItInTheFrame) {
  KartTable.position[1] = {0, 0, 0};
  KartTable.position[2] = {8, 0, 0};
  KartTable.barrier[3] = 1.0f;
  KartTable.position[3] = {4, 0, 4};
  // The shell is 4 units from each of the three karts. Kart 3's barrier spares it but still breaks
  // the shell.
  PlaceShell(GreenComaPool, 9, {4, 0.05f, 0});
  UpdateItemsInFlight();
  EXPECT_EQ(KartTable.hitState[1], KartHitState::Spinning);
  EXPECT_EQ(KartTable.hitState[2], KartHitState::Spinning);
  EXPECT_EQ(KartTable.hitState[3], KartHitState::None);
  EXPECT_EQ(GreenComaPool.state[9], ItemSlotState::Free);
  EXPECT_EQ(LiveBursts(), 3);  // one for each kart that broke it
}

TEST_F(HitsTest, WhirlwindLaunchesEveryKartOnItsWayUntilAShieldEndsIt) {
  KartTable.position[1] = {0, 0, 0};
  KartTable.position[2] = {30, 0, 0};
  KartTable.position[3] = {60, 0, 0};
  KartTable.barrier[3] = 1.0f;
  PlaceShell(TatumakiPool, 0, {-10, 0, 0});
  TatumakiPool.velocity[0] = {5, 0.05f, 0};
  // The whirlwind starts at -10 and moves 5 a frame. Twenty frames cover 100 units, enough to
  // reach the shielded kart at 60, where it ends.
  for (int i = 0; i < 20 && TatumakiPool.state[0] == ItemSlotState::Active; ++i) UpdateItemsInFlight();
  EXPECT_EQ(KartTable.hitState[1], KartHitState::Launched);
  EXPECT_EQ(KartTable.hitState[2], KartHitState::Launched);
  EXPECT_EQ(KartTable.hitState[3], KartHitState::None);
  EXPECT_EQ(TatumakiPool.state[0], ItemSlotState::Free);
}

TEST_F(HitsTest, MagnetLocksWithinManhattanEightyInXAndZOnly) {
  struct Case {
    Vector3 kart;
    int target;
  };
  // The lock distance is |dx| + |dz|, which must be below 80. For example, 40 + 39.9 = 79.9 locks,
  // while 40 + 40 = 80 does not, and a target of -1 means none.
  const Case cases[] = {
      {{40, 500, 39.9f}, 1},  // height does not count for the lock
      {{40, 0, 40}, -1},      // 80 is not below 80
      {{-79.5f, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    KartTable.position[1] = c.kart;
    PlaceShell(MagnetComaPool, 0, {0, 0.05f, 0}, 0);
    // The owner is 70 away, which is within range, but it is skipped.
    KartTable.position[0] = {0, 0, 70};  // the owner is never its own target
    UpdateItemsInFlight();
    EXPECT_EQ(MagnetComaPool.target[0], c.target);
  }
}

TEST_F(HitsTest, MagnetHomesByTheStepOfTheEngineClass) {
  const float steps[] = {4, 6, 9, 15};
  for (int engine = 0; engine < 4; ++engine) {
    SetUp();
    RaceSetup.engineClass = static_cast<EngineClass>(engine);
    KartTable.position[2] = {50, 0, 2};
    PlaceShell(MagnetComaPool, 0, {0, 0.05f, 0}, 0);
    MagnetComaPool.velocity[0] = {1, 0, 2};
    // After the move the shell is at (1, z 2), level with the kart at z 2. The homing step is
    // therefore along x only, and the velocity is then zeroed.
    UpdateItemsInFlight();
    EXPECT_EQ(MagnetComaPool.target[0], 2);
    EXPECT_FLOAT_EQ(MagnetComaPool.position[0].x, 1 + steps[engine]);  // moved, then homed
    EXPECT_FLOAT_EQ(MagnetComaPool.position[0].z, 2.0f);
    EXPECT_EQ(MagnetComaPool.velocity[0].x, 0.0f);
    EXPECT_EQ(MagnetComaPool.velocity[0].z, 0.0f);
  }
}

TEST_F(HitsTest, OwnerPushesItsOwnShellAwayUnlessShielded) {
  KartTable.position[0] = {0, 0, 0};
  KartTable.velocity[0] = {2, 0, -1};
  PlaceShell(MagnetComaPool, 0, {5, 0.05f, 0}, 0);
  UpdateItemsInFlight();
  EXPECT_EQ(KartTable.hitState[0], KartHitState::None);
  EXPECT_EQ(MagnetComaPool.state[0], ItemSlotState::Active);
  // The z line shows an angle of 0, so x gets |2| × cos 0 + 3 = 5.
  EXPECT_FLOAT_EQ(MagnetComaPool.velocity[0].x, 2 * 1 + 3);
  EXPECT_FLOAT_EQ(MagnetComaPool.velocity[0].z, 3);  // |vz| sin 0 + 3

  SetUp();
  KartTable.position[0] = {0, 0, 0};
  KartTable.barrier[0] = 0.25f;
  PlaceShell(MagnetComaPool, 0, {5, 0.05f, 0}, 0);
  UpdateItemsInFlight();
  // A shielded owner breaks its own shell with one burst.
  EXPECT_EQ(MagnetComaPool.state[0], ItemSlotState::Free);
  EXPECT_EQ(LiveBursts(), 1);
}

TEST_F(HitsTest, BlastLaunchesOnlyInItsFirstThirtyOneFrames) {
  for (int enterFrame : {1, 31, 32}) {
    SCOPED_TRACE(enterFrame);
    SetUp();
    PlaceBomb(0, {0, 0, 0});
    BakudanPool.state[0] = BakudanState::Exploding;
    for (int f = 1; f < enterFrame; ++f) UpdateItemsInFlight();
    // The kart is 49 away, inside BlastTouchRadius. Entering on frame 31 still launches it; on
    // frame 32 it does not.
    KartTable.position[1] = {0, 0, 49};
    UpdateItemsInFlight();
    EXPECT_EQ(KartTable.hitState[1], enterFrame <= 31 ? KartHitState::Launched : KartHitState::None);
  }
}

TEST_F(HitsTest, ShieldedKartDrivesThroughATickingBomb) {
  KartTable.position[1] = {0, 0, 0};
  KartTable.barrier[1] = 1.0f;
  // The bomb is 18 units from kart 2.
  KartTable.position[2] = {20, 0, 0};  // outside the contact radius, inside a blast
  PlaceBomb(0, {2, 0, 0});
  UpdateItemsInFlight();
  EXPECT_EQ(BakudanPool.state[0], BakudanState::Ticking);
  EXPECT_EQ(KartTable.hitState[2], KartHitState::None);
}

TEST_F(HitsTest, BombContactAlsoBlastsKartsAroundInTheSameFrame) {
  KartTable.position[1] = {0, 0, 0};
  KartTable.position[2] = {20, 0, 0};
  PlaceBomb(0, {2, 0, 0});
  UpdateItemsInFlight();
  EXPECT_EQ(KartTable.hitState[1], KartHitState::Launched);
  EXPECT_EQ(KartTable.hitState[2], KartHitState::Launched);
  // The bomb's own victim and the kart 18 units away are both launched in the frame of contact.
  EXPECT_EQ(LiveBursts(), 2);
}

TEST_F(HitsTest, AvoidItemsMissionFailsOnShellsAndWhirlwindsOnly) {
  struct Case {
    ItemKind kind;
    int failed;
  };
  const Case cases[] = {{ItemKind::GreenComa, 1}, {ItemKind::Tatumaki, 1}, {ItemKind::IceBall, 0},
                        {ItemKind::Oil, 0},       {ItemKind::Bakudan, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SetUp();
    RaceSetup.missionRun = 1;
    MissionInfo.goal = static_cast<int32_t>(MissionGoal::AvoidItems);
    SetKartCount(1);
    KartTable.position[0] = {0, 0, 0};
    PlaceObject(c.kind);
    UpdateItemsInFlight();
    // Each kind still hits the kart. Only GreenComa and Tatumaki fail the mission and end the run.
    EXPECT_TRUE(KartTable.hitState[0] != KartHitState::None || KartTable.frozen[0] == 1);
    EXPECT_EQ(RaceResult.missionFailed, c.failed);
    EXPECT_EQ(RaceState.finished, c.failed);
  }
}

TEST_F(HitsTest, OtherMissionGoalsIgnoreItemHits) {
  RaceSetup.missionRun = 1;
  MissionInfo.goal = static_cast<int32_t>(MissionGoal::CollectDiamonds);
  SetKartCount(1);
  KartTable.position[0] = {0, 0, 0};
  PlaceShell(GreenComaPool, 0, {3, 0.05f, 0});
  UpdateItemsInFlight();
  EXPECT_EQ(KartTable.hitState[0], KartHitState::Spinning);
  EXPECT_EQ(RaceResult.missionFailed, 0);
  EXPECT_EQ(RaceState.finished, 0);
}

TEST_F(HitsTest, LastDiamondFinishesTheRunUnlessItFailed) {
  for (int failedBefore : {0, 1}) {
    SetUp();
    RaceSetup.missionRun = 1;
    SetKartCount(1);
    RaceResult.missionFailed = failedBefore;
    DiamondPool.present[0] = DiamondPool.present[4] = 1;
    DiamondPool.position[0] = {0, 0, 12.5f};
    DiamondPool.position[4] = {0, 0, 100};
    DiamondsLeft = 2;
    KartTable.position[0] = {0, 0, 0};
    UpdateItemsInFlight();
    // The diamond 12.5 away is taken, leaving one, and the run goes on.
    EXPECT_EQ(DiamondPool.present[0], 0);
    EXPECT_EQ(DiamondsLeft, 1);
    EXPECT_EQ(RaceState.finished, 0);
    KartTable.jumpFlight[0] = 1;  // a flying kart takes nothing
    KartTable.position[0] = {0, 0, 100};
    UpdateItemsInFlight();
    EXPECT_EQ(DiamondsLeft, 1);
    KartTable.jumpFlight[0] = 0;
    UpdateItemsInFlight();
    EXPECT_EQ(DiamondsLeft, 0);
    // The last diamond ends the run only when the mission has not already failed.
    EXPECT_EQ(RaceState.finished, failedBefore == 0 ? 1 : 0);
  }
}

TEST_F(HitsTest, DistanceVolumeFromKartZero) {
  struct Case {
    Vector3 object;
    int volume;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The values fit 255 minus a tenth of |dx| + |dy| + |dz|, rounded down, with a floor of 0. For
  // example, 10 + 5 + 5 = 20 gives 253 and 2540 gives 1, while huge or NaN distances give 0.
  const Case cases[] = {
      {{100, 0, 0}, 255}, {{105, 3, 1.9f}, 255}, {{110, 0, 0}, 254}, {{90, -5, 5}, 253},
      {{100, 2540, 0}, 1}, {{100, 0, 2550}, 0},  {{100, 1e30f, 0}, 0}, {{nan, 0, 0}, 0},
  };
  KartTable.position[0] = {100, 0, 0};
  for (const Case& c : cases) EXPECT_EQ(ItemSoundVolume(c.object), c.volume) << c.object.x << "," << c.object.y;
}
