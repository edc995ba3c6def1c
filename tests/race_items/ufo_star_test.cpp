// The UFO that hunts the race leader and the Star strike series.
#include "items_fixture.h"

namespace {

using UfoStarTest = ItemsTest;

// Puts a UFO in the state UseTest expects after a kart uses one: 30 above the owner, Rising, blast
// scale 0.5 and no speed yet.
void LaunchUfo(int slot, int owner) {
  const Vector3 p = KartTable.position[owner];
  UfoPool.position[slot] = {p.x, p.y + 30, p.z};
  UfoPool.rotation[slot] = {0, 0, 0};
  UfoPool.owner[slot] = owner;
  UfoPool.target[slot] = 0;
  UfoPool.timer[slot] = 0;
  UfoPool.opacity[slot] = 1.0f;
  UfoPool.speed[slot] = 0;
  UfoPool.blastScale[slot] = 0.5f;
  UfoPool.state[slot] = UfoState::Rising;
}

void SetLeader(int leader) {
  // The leader gets race position 0 and every other kart k+1, so only one kart leads: SetLeader(2)
  // with four karts gives positions 1, 2, 0, 4.
  for (int k = 0; k < RaceSetup.kartCount; ++k) KartTable.racePosition[k] = k == leader ? 0 : k + 1;
}

// Frames until the slot is in `state` (or the limit).
int RunUfoUntil(int slot, UfoState state, int limit = 2000) {
  int frames = 0;
  // Stops at the limit if the state is never reached, so a caller can spot a timeout by the
  // returned count.
  while (UfoPool.state[slot] != state && frames < limit) {
    UpdateItemsInFlight();
    ++frames;
  }
  return frames;
}

}  // namespace

TEST_F(UfoStarTest, LeaderUsingAUfoIsHitByItItself) {
  SetLeader(2);
  KartTable.position[2] = {0, 0, 0};
  LaunchUfo(0, 2);
  // For 59 updates the UFO keeps rising while its user drives 1 along x after each one.
  for (int f = 1; f < 60; ++f) {
    UpdateItemsInFlight();
    KartTable.position[2].x += 1;  // the UFO hovers above its user as it drives
    ASSERT_EQ(UfoPool.state[0], UfoState::Rising) << f;
  }
  UpdateItemsInFlight();
  EXPECT_EQ(UfoPool.position[0].x, 59.0f);  // placed above the user, then the chase moved it
  EXPECT_EQ(UfoPool.state[0], UfoState::Descending);  // it is already within 40 of its target
  EXPECT_EQ(UfoPool.target[0], 2);
  // The descent onto the leader and the blast take under 20 more updates.
  EXPECT_LT(RunUfoUntil(0, UfoState::Exploding), 20);
  EXPECT_EQ(KartTable.hitState[2], KartHitState::Launched);
  EXPECT_EQ(LiveBursts(), 1);
  EXPECT_EQ(RunUfoUntil(0, UfoState::Free), 60);  // 61 exploding frames in all
}

TEST_F(UfoStarTest, UfoFollowsTheLeaderOfTheMoment) {
  SetLeader(1);
  KartTable.position[1] = {3000, 0, 0};
  KartTable.position[3] = {-3000, 0, 0};
  LaunchUfo(0, 0);
  // Rising lasts 60 updates before the chase starts.
  EXPECT_EQ(RunUfoUntil(0, UfoState::Chasing), 60);
  for (int f = 0; f < 100; ++f) UpdateItemsInFlight();
  EXPECT_GT(UfoPool.velocity[0].x, 0);
  const float speed = UfoPool.speed[0];
  EXPECT_NEAR(speed, 101 * 0.0125f, 1e-4);  // 100cc gain from 0 over 101 chase frames
  SetLeader(3);
  UpdateItemsInFlight();
  EXPECT_EQ(UfoPool.target[0], 3);
  EXPECT_LT(UfoPool.velocity[0].x, 0);
  // A new leader on the other side flips the velocity at unchanged speed: 101 x 0.0125 = 1.2625
  // one way, then the same the other way.
  EXPECT_NEAR(UfoPool.velocity[0].x, -speed, 1e-4);
  // Vertically it makes for 30 above the leader.
  EXPECT_NEAR(UfoPool.position[0].y, 30.0f, 1.0f);
}

TEST_F(UfoStarTest, ShieldedLeaderSurvivesTheBlastAndKartsAroundDoNot) {
  SetLeader(0);
  KartTable.position[0] = {0, 0, 0};
  // A barrier above zero protects the leader from the blast.
  KartTable.barrier[0] = 1.0f;
  KartTable.position[1] = {30, 0, 30};  // within 50
  KartTable.position[2] = {40, 0, 30};  // 50 away
  // From the blast at the origin kart 1 is about 42.4 away, kart 2 exactly 50 and kart 3 about
  // 50.8; the expectations show that the reach of 50 includes its edge.
  KartTable.position[3] = {41, 0, 30};
  LaunchUfo(0, 1);
  // Jumps straight to Exploding at the origin to test a single blast update.
  UfoPool.state[0] = UfoState::Exploding;
  UfoPool.position[0] = {0, 0, 0};
  UpdateItemsInFlight();
  EXPECT_EQ(KartTable.hitState[0], KartHitState::None);
  EXPECT_EQ(KartTable.hitState[1], KartHitState::Launched);
  EXPECT_EQ(KartTable.hitState[2], KartHitState::Launched);
  EXPECT_EQ(KartTable.hitState[3], KartHitState::None);
  // One exploding update grows the blast scale by 0.025 from 0.5.
  EXPECT_FLOAT_EQ(UfoPool.blastScale[0], 0.525f);
}

TEST_F(UfoStarTest, UfoWithoutALeaderWaits) {
  // No kart holds race position 0, so there is no leader and the UFO keeps waiting.
  for (int k = 0; k < RaceSetup.kartCount; ++k) KartTable.racePosition[k] = k + 1;
  LaunchUfo(0, 0);
  for (int f = 0; f < 200; ++f) UpdateItemsInFlight();
  EXPECT_EQ(UfoPool.state[0], UfoState::SeekLeader);
}

TEST_F(UfoStarTest, StarStrikesLevelGroundOnItsTwentyThirdFrameAndNeverItsUser) {
  SetKartCount(2);
  KartTable.position[1] = {50, 0, 50};
  StarStrike.state = StarState::PickTarget;
  StarStrike.owner = 0;
  int frames = 0;
  // Counts updates until the first strike lands on level ground.
  while (StarStrike.strikes == 0 && frames < 100) {
    UpdateItemsInFlight();
    ++frames;
  }
  EXPECT_EQ(frames, 23);
  EXPECT_EQ(StarStrike.target, 1);
  // After a strike the series goes back to picking a target.
  EXPECT_EQ(StarStrike.state, StarState::PickTarget);
  EXPECT_EQ(KartTable.hitState[1], KartHitState::Spinning);
  EXPECT_EQ(KartTable.hitState[0], KartHitState::None);
  EXPECT_EQ(LiveBursts(), 1);
}

TEST_F(UfoStarTest, StarOnSpinningAndShieldedKarts) {
  struct Case {
    const char* name;
    KartHitState before;
    float barrier;
    KartHitState after;
    float spinAfter;
  };
  // A vulnerable kart is set spinning with its spin cleared; a spinning or launched kart is set
  // spinning but keeps its spin of 1.5; a shield blocks the hit. Every case but the shielded one
  // loses its dash.
  const Case cases[] = {
      {"vulnerable", KartHitState::None, 0, KartHitState::Spinning, 0},
      {"already spinning", KartHitState::Spinning, 0, KartHitState::Spinning, 1.5f},
      {"launched", KartHitState::Launched, 0, KartHitState::Spinning, 1.5f},
      {"shielded", KartHitState::None, 0.5f, KartHitState::None, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SetKartCount(2);
    KartTable.hitState[1] = c.before;
    KartTable.barrier[1] = c.barrier;
    KartTable.spin[1] = {0, 1.5f, 0};
    KartTable.dashState[1] = DashState::Dash;
    StarStrike.state = StarState::Falling;
    StarStrike.owner = 0;
    StarStrike.target = 1;
    StarStrike.strikes = 4;
    StarStrike.timer = 0;
    // Starting 28 above kart 1, the star lands on this single update and raises strikes from 4 to
    // 5.
    StarStrike.position = {0, KartTable.position[1].y + 28, 0};
    UpdateItemsInFlight();
    EXPECT_EQ(StarStrike.strikes, 5);
    EXPECT_EQ(KartTable.hitState[1], c.after);
    EXPECT_EQ(KartTable.spin[1].y, c.spinAfter);
    EXPECT_EQ(KartTable.dashState[1], c.barrier > 0 ? DashState::Dash : DashState::None);
    EXPECT_EQ(LiveBursts(), 1);
  }
}

TEST_F(UfoStarTest, StarSeriesEndsAfterFiftyStrikes) {
  // With five karts and the star owned by kart 3, the series is expected to leave 50 bursts, reset
  // the count to 0 and never hit its owner.
  SetKartCount(5);
  StarStrike.state = StarState::PickTarget;
  StarStrike.owner = 3;
  StarStrike.strikes = 0;
  int frames = 0;
  while (StarStrike.state != StarState::Idle && frames < 5000) {
    UpdateItemsInFlight();
    ++frames;
  }
  EXPECT_EQ(StarStrike.state, StarState::Idle);
  EXPECT_EQ(StarStrike.strikes, 0);
  EXPECT_EQ(LiveBursts(), 50);
  EXPECT_EQ(KartTable.hitState[3], KartHitState::None);
}

TEST_F(UfoStarTest, StarMovesOnFromATargetItCannotReach) {
  SetKartCount(2);
  // A kart in a jump flight cannot be struck: the star falls for 60 updates, then picks again with
  // no strike counted.
  KartTable.jumpFlight[1] = 1;
  StarStrike.state = StarState::PickTarget;
  StarStrike.owner = 0;
  for (int f = 0; f < 59; ++f) UpdateItemsInFlight();
  EXPECT_EQ(StarStrike.state, StarState::Falling);
  UpdateItemsInFlight();
  EXPECT_EQ(StarStrike.state, StarState::PickTarget);
  EXPECT_EQ(StarStrike.strikes, 0);
}

TEST_F(UfoStarTest, StarWithNobodyElseToStrikeEnds) {
  // With its owner the only kart, the series ends at once and clears strikes from 7 to 0.
  SetKartCount(1);
  StarStrike.state = StarState::PickTarget;
  StarStrike.owner = 0;
  StarStrike.strikes = 7;
  UpdateItemsInFlight();
  EXPECT_EQ(StarStrike.state, StarState::Idle);
  EXPECT_EQ(StarStrike.strikes, 0);
}
