// The player's step: the control gate, steering, throttle, brake, heading, move and mirror mode.
#include <cmath>

#include "driving_fixture.h"
#include "race/driving.h"
#include "race/race_scene.h"

using namespace driving_fixture;

namespace {

// Key codes used as indices into KeyState.now and KeyState.previous, which Keys fills each frame.
constexpr int Left = static_cast<int>(KeyCode::Left);
constexpr int Right = static_cast<int>(KeyCode::Right);
constexpr int Z = static_cast<int>(KeyCode::Z);
constexpr int X = static_cast<int>(KeyCode::X);
constexpr int Down = static_cast<int>(KeyCode::Down);
constexpr int V = static_cast<int>(KeyCode::V);

// Puts kart 0 on a flat 2000-unit square of road at height 0 in the racing phase, so each step can
// steer, throttle and land; acceleration 0.02 and handling 0.003 are the a and h the expected
// values below are built from.
class PlayerKart : public DrivingTest {
 protected:
  void SetUp() override {
    DrivingTest::SetUp();
    Frames f;
    AddFloor(&f[0], -1000, -1000, 1000, 1000, 0);
    LoadCourseModel(f);
    RaceState.phase = RacePhase::Racing;
    KartTable.onGround[0] = 1;
    KartTable.acceleration[0] = 0.02f;
    KartTable.handling[0] = 0.003f;
    KartTable.topSpeed[0] = 100;  // out of the way unless a case sets it
  }
  // Clears the previous frame as well, so each held key reads as freshly pressed and every other
  // key as up.
  void Keys(std::initializer_list<int> held) {
    for (int& k : KeyState.previous) k = 0;
    for (auto& k : KeyState.now) k = 0;
    for (int k : held) KeyState.now[k] = 1;
  }
};

}  // namespace

TEST_F(PlayerKart, SteeringThrottleAndBrakeByKeys) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    float speed;
    int turboFrames, turboKind;
    float wantSpeed, wantTurnRate, wantLean;
    int wantBraking;
  };
  // Worked values from these rows: with Z, speed becomes speed * 0.99 + a (1.0 to 1.01); coasting
  // gives speed * 0.99 - 0.05 (0.94); X takes a further 0.075 (0.875); a steering key sets the
  // turn rate to plus or minus h and the lean to plus or minus 0.05, and turbo X scales these to
  // 0.9 h and 0.035.
  const float a = 0.02f, h = 0.003f;
  const Case cases[] = {
      {"both steering keys cancel", {Left, Right, Z}, 1.0f, 0, 0, 1.0f * 0.99f + a, 0, 0, 0},
      {"left", {Left, Z}, 1.0f, 0, 0, 1.0f * 0.99f + a, -h, -0.05f, 0},
      {"right while coasting", {Right}, 1.0f, 0, 0, 1.0f * 0.99f - 0.05f, h, 0.05f, 0},
      {"no turn below the threshold", {Left}, 0.0004f, 0, 0, 0, 0, 0, 0},
      {"turn just above it", {Left}, 0.00051f, 0, 0, 0, -h, -0.05f, 0},
      {"coasting into a negative speed is capped to 0", {}, 0.03f, 0, 0, 0, 0, 0, 0},
      {"turbo without throttle", {}, 1.0f, 10, 0, 1.0f + a, 0, 0, 0},
      {"turbo with throttle", {Z}, 1.0f, 10, 0, 1.0f + 2 * a, 0, 0, 0},
      {"turbo X with throttle", {Z}, 1.0f, 10, 1, 1.0f + 3 * a, 0, 0, 0},
      {"turbo X steers less", {Left}, 1.0f, 10, 1, 1.0f * 0.99f + 2 * a, -0.9f * h, -0.035f, 0},
      {"brake", {X}, 1.0f, 0, 0, 1.0f - 0.05f - 0.075f, 0, 0, 1},
      {"brake floors at 0", {X}, 0.1f, 0, 0, 0, 0, 0, 1},
      {"brake during turbo X loses nothing", {X}, 1.0f, 10, 1, 1.0f + 2 * a, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reruns the fixture's set-up for fresh records and a fresh course model, and its
    // own TearDown frees that model before the next case loads one.
    SetUp();
    Keys(c.keys);
    KartTable.speed[0] = c.speed;
    KartTable.turboFrames[0] = c.turboFrames;
    KartTable.turboKind[0] = c.turboKind;
    UpdatePlayerKart();
    EXPECT_FLOAT_EQ(KartTable.speed[0], c.wantSpeed);
    // The move decays the turn rate and the lean once before the heading takes it.
    EXPECT_FLOAT_EQ(KartTable.turnRate[0], c.wantTurnRate * 0.9f);
    EXPECT_FLOAT_EQ(KartTable.lean[0].y, c.wantLean * 0.9f);
    // The heading starts at 0, so after one frame it and the camera's yaw equal the decayed turn
    // rate: for left, -0.003 * 0.9 = -0.0027.
    EXPECT_FLOAT_EQ(KartTable.rotation[0].y, c.wantTurnRate * 0.9f);
    EXPECT_FLOAT_EQ(RaceState.cameraAngles.y, c.wantTurnRate * 0.9f);
    // Only a held X sets the braking flag; every row without X expects it cleared.
    EXPECT_EQ(RaceState.braking, c.wantBraking);
    TearDown();
  }
}

// A first frame with the gate open sets the three flags from the held keys, so the closed-gate
// frames below have values to keep.
TEST_F(PlayerKart, GateKeepsTheLastKeyValuesWhileClosed) {
  Keys({Down, V, X, Z});
  KartTable.speed[0] = 1.0f;
  UpdatePlayerKart();
  EXPECT_EQ(KartTable.throwBackward[0], 1);
  EXPECT_EQ(RaceState.rearView, 1);
  EXPECT_EQ(RaceState.braking, 1);

  struct Closer {
    const char* name;
    void (*close)();
  };
  const Closer closers[] = {
      {"hit", [] { KartTable.hitState[0] = KartHitState::Spinning; }},
      {"in the air", [] { KartTable.onGround[0] = 0; }},
      {"countdown", [] { RaceState.phase = RacePhase::Countdown; }},
      {"finished", [] { RaceState.finished = 1; }},
      {"jump flight", [] { KartTable.jumpFlight[0] = 1; }},
      {"frozen", [] { KartTable.frozen[0] = 1; }},
  };
  // Each case opens every condition of the gate, sets the flags, then closes one; with only Left
  // held an open gate would clear braking and start a turn, so unchanged flags and a zero turn
  // rate show the keys were skipped.
  for (const Closer& c : closers) {
    SCOPED_TRACE(c.name);
    KartTable.hitState[0] = KartHitState::None;
    KartTable.onGround[0] = 1;
    RaceState.phase = RacePhase::Go;
    RaceState.finished = 0;
    KartTable.jumpFlight[0] = 0;
    KartTable.frozen[0] = 0;
    KartTable.throwBackward[0] = 1;
    RaceState.rearView = 1;
    RaceState.braking = 1;
    KartTable.turnRate[0] = 0;
    c.close();
    Keys({Left});
    KartTable.speed[0] = 1.0f;
    KartTable.position[0] = {0, 0, 0};
    UpdatePlayerKart();
    EXPECT_EQ(KartTable.throwBackward[0], 1);
    EXPECT_EQ(RaceState.rearView, 1);
    EXPECT_EQ(RaceState.braking, 1);
    EXPECT_EQ(KartTable.turnRate[0], 0.0f);
  }
}

// Speed 0 and no keys keep the turn rate at 0, so only the wrap can change the heading: 6.30 is
// past a whole turn and becomes about 0.0168, while 5.0 and -5.0 stay as they are.
TEST_F(PlayerKart, HeadingWrapsAtAWholeTurn) {
  struct Case {
    float heading, want;
  };
  const Case cases[] = {{6.30f, 6.30f - 6.2831855f}, {-6.30f, -6.30f + 6.2831855f}, {5.0f, 5.0f}, {-5.0f, -5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    KartTable.rotation[0].y = c.heading;
    KartTable.speed[0] = 0;
    Keys({});
    UpdatePlayerKart();
    EXPECT_NEAR(KartTable.rotation[0].y, c.want, 1e-6);
  }
}

TEST_F(PlayerKart, MirrorModeTurnsTheOtherWay) {
  float headings[2];
  // Each run reloads the fixture and drives the same ten frames of Left and Z, first normal, then
  // mirrored.
  for (int mirror : {0, 1}) {
    SetUp();
    RaceSetup.mirror = mirror;
    KartTable.speed[0] = 1.0f;
    KartTable.topSpeed[0] = 10;  // speed stays at 1 (cap) while Z is not needed
    for (int f = 0; f < 10; ++f) {
      Keys({Left, Z});
      // Speed is reset every frame so both runs turn at the same rate and their headings can be
      // compared exactly.
      KartTable.speed[0] = 1.0f;
      UpdatePlayerKart();
    }
    headings[mirror] = KartTable.rotation[0].y;
    EXPECT_FLOAT_EQ(RaceState.cameraAngles.y, headings[mirror]);
    EXPECT_GT(KartTable.lean[0].y * (mirror ? 1 : -1), 0);
    // Left in normal mode turns from +z toward -x.
    if (!mirror) {
      EXPECT_LT(KartTable.position[0].x, 0);
    }
    TearDown();
  }
  // Normal Left turns the heading negative, and the mirrored run ends on exactly the opposite
  // heading.
  EXPECT_LT(headings[0], 0);
  EXPECT_FLOAT_EQ(headings[1], -headings[0]);
}

// Heading 0.5 at speed 2 while coasting: speed falls to 1.95 before the move, which adds sin(0.5)
// * 1.95, about 0.935, to x and cos(0.5) * 1.95, about 1.711, to z.
TEST_F(PlayerKart, MovesAlongTheHeadingAndFallsOntoTheRoad) {
  KartTable.rotation[0].y = 0.5f;
  KartTable.speed[0] = 2.0f;
  KartTable.topSpeed[0] = 20;
  KartTable.position[0] = {0, 0, 0};
  Keys({});
  UpdatePlayerKart();
  const float s = 2.0f - 0.05f;
  EXPECT_FLOAT_EQ(KartTable.position[0].x, static_cast<float>(std::sin(0.5)) * s);
  EXPECT_FLOAT_EQ(KartTable.position[0].z, static_cast<float>(std::cos(0.5)) * s);
  // stepZ holds this frame's z movement, here the whole z since the kart started at 0.
  EXPECT_FLOAT_EQ(KartTable.stepZ[0], KartTable.position[0].z);
  EXPECT_EQ(KartTable.position[0].y, 0.0f);
  EXPECT_EQ(KartTable.onGround[0], 1);

  // During the countdown the kart drops onto the road under gravity and nothing else.
  SetUp();
  // Z and Left are held below, yet the checks expect no horizontal movement and a speed still at
  // 0.
  RaceState.phase = RacePhase::Countdown;
  KartTable.position[0] = {0, 3, 0};
  Keys({Z, Left});
  int frames = 0;
  // The kart starts on the ground from the set-up, so the frames == 0 term forces at least one
  // step; the loop gives up after 100 frames.
  while (KartTable.onGround[0] == 0 || frames == 0) {
    UpdatePlayerKart();
    if (++frames > 100) break;
    if (frames == 1) {
      EXPECT_FLOAT_EQ(KartTable.velocity[0].y, 0.0f);  // the road lies within the radius at once
    }
  }
  EXPECT_EQ(KartTable.position[0].y, 0.0f);
  EXPECT_EQ(KartTable.position[0].x, 0.0f);
  EXPECT_EQ(KartTable.position[0].z, 0.0f);
  EXPECT_EQ(KartTable.speed[0], 0.0f);
}

TEST_F(PlayerKart, JumpFlightCountsVelocityDownward) {
  KartTable.jumpFlight[0] = 1;
  KartTable.jumpGravity[0] = 1.225f;
  KartTable.jumpGravityScale[0] = 0.05f;
  KartTable.velocity[0] = {1, -3, 2};
  KartTable.position[0] = {0, 100, 0};
  KartTable.speed[0] = 7;
  KartTable.turnRate[0] = 0.1f;
  Keys({Z});
  UpdatePlayerKart();
  const float vy = -3 + 1.225f * 0.05f;
  EXPECT_FLOAT_EQ(KartTable.velocity[0].y, vy);
  EXPECT_FLOAT_EQ(KartTable.position[0].x, 1);
  EXPECT_FLOAT_EQ(KartTable.position[0].y, 100 - vy);
  EXPECT_FLOAT_EQ(KartTable.position[0].z, 2);
  EXPECT_EQ(KartTable.speed[0], 7.0f);  // no throttle, no cap
  // The speed stays 7 despite Z, and the turn rate still decays once: 0.1 * 0.9 = 0.09 for the
  // camera's yaw.
  EXPECT_FLOAT_EQ(RaceState.cameraAngles.y, 0.09f);
}

TEST_F(PlayerKart, UpdateKartsDrivesOnlyTheKartsOfTheRace) {
  RaceSetup.kartCount = 3;
  RaceState.phase = RacePhase::Go;
  // Every slot gets the same values, so only kartCount decides which karts move, and slot 3 keeps
  // z at 0.
  for (int k = 0; k < MaxKarts; ++k) {
    KartTable.position[k] = {k * 100.0f, 0, 0};
    KartTable.acceleration[k] = 0.1f;
    KartTable.topSpeed[k] = 30;
    KartTable.onGround[k] = 1;
    KartTable.rotation[k].y = k == 0 ? 0 : 1.5707964f;
  }
  RouteTable.count = 1;
  RouteTable.x[0] = 0;
  RouteTable.z[0] = 5000;
  Keys({Z});
  UpdateKarts();
  EXPECT_GT(KartTable.position[0].z, 0);
  EXPECT_GT(KartTable.position[1].z, 0);
  EXPECT_GT(KartTable.position[2].z, 0);
  EXPECT_EQ(KartTable.position[3].z, 0);

  // The attract demo drives kart 0 like the others and reads no key.
  for (int k = 0; k < 3; ++k) KartTable.position[k] = {k * 100.0f, 0, 0};
  // Kart 0 now faces +x like the computer karts; a speed of exactly its acceleration, 0.1, and a
  // zero turn rate despite Left show no key was read.
  RaceSetup.demo = 1;
  KartTable.rotation[0].y = 1.5707964f;
  KartTable.speed[0] = 0;
  Keys({Left, Z});
  UpdateKarts();
  EXPECT_FLOAT_EQ(KartTable.speed[0], 0.1f);
  EXPECT_EQ(KartTable.turnRate[0], 0.0f);
  EXPECT_GT(KartTable.position[0].z, 0);
}
