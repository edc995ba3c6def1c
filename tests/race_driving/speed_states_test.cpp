// Speed states: the dash machine and its caps, turbo, hit spin, ice and barrier.
#include <algorithm>

#include "driving_fixture.h"
#include "race/driving.h"

using namespace driving_fixture;

namespace {

// Gives karts 0 and 1 the same figures so cases can run the player's and the computer's step; caps
// are in tenths, so 31 gives 3.1, plus the 20 dash bonus 5.1, plus 14 turbo 4.5, plus 24 turbo X
// 5.5, and bonuses add: dash with turbo is (31 + 20 + 14) / 10 = 6.5.
class SpeedStates : public DrivingTest {
 protected:
  void SetUp() override {
    DrivingTest::SetUp();
    for (int k : {0, 1}) {
      KartTable.topSpeed[k] = 31;
      KartTable.dashBonus[k] = 20;
      KartTable.turboBonus[k] = 14;
      KartTable.turboXBonus[k] = 24;
    }
  }
  // One frame of the state step, with `gain` of throttle before it (as the player's step does).
  void Frame(int kart, float gain) {
    // Adding the gain first lets the state step's cap clip it.
    KartTable.speed[kart] += gain;
    // Kart 0 takes the player's speed step and any other kart the computer's.
    if (kart == 0) {
      UpdatePlayerSpeedState();
    } else {
      UpdateComputerSpeedState(kart);
    }
  }
};

}  // namespace

TEST_F(SpeedStates, DashRaisesTheCapForThirtyFramesThenFades) {
  for (int kart : {0, 1}) {
    SCOPED_TRACE(kart);
    KartTable.speed[kart] = 3.1f;
    KartTable.dashState[kart] = DashState::Dash;
    KartTable.dashFrames[kart] = 0;
    // Each dash frame adds 0.05 on top of the gain, capped at 5.1; from 3.1, thirty frames of 0.06
    // reach 4.9, just under the cap.
    for (int f = 1; f <= 30; ++f) {
      const float before = KartTable.speed[kart];
      Frame(kart, 0.01f);
      EXPECT_FLOAT_EQ(KartTable.speed[kart], std::min(before + 0.01f + 0.05f, 5.1f)) << f;
      if (f < 30) {
        EXPECT_EQ(KartTable.dashState[kart], DashState::Dash);
        EXPECT_FLOAT_EQ(KartTable.dashExtra[kart], 20.0f);
      }
    }
    // The 30th frame hands over to the fade, whose row runs at once.
    EXPECT_EQ(KartTable.dashState[kart], DashState::DashFade);
    // The fade lowers the extra cap by 0.2 a frame, so from 19.8 it reaches 0 after about 99 more
    // frames, the bound checked below.
    EXPECT_FLOAT_EQ(KartTable.dashExtra[kart], 19.8f);
    int fadeFrames = 0;
    while (KartTable.dashState[kart] == DashState::DashFade && fadeFrames < 200) {
      const float extra = KartTable.dashExtra[kart];
      Frame(kart, 1.0f);
      // A gain of 1 always overshoots, so speed equals the cap built from the extra read before
      // this frame's decrement: 19.8 gives 5.08.
      EXPECT_FLOAT_EQ(KartTable.speed[kart], static_cast<float>((31.0f + extra) / 10.0));
      ++fadeFrames;
    }
    EXPECT_EQ(KartTable.dashState[kart], DashState::None);
    EXPECT_EQ(KartTable.dashExtra[kart], 0.0f);
    EXPECT_GE(fadeFrames, 99);
    EXPECT_LE(fadeFrames, 100);
    // With the fade over, the cap is back at 3.1.
    Frame(kart, 1.0f);
    EXPECT_FLOAT_EQ(KartTable.speed[kart], 3.1f);
  }
}

TEST_F(SpeedStates, CapsByStateAndTurbo) {
  struct Case {
    const char* name;
    int kart;
    DashState state;
    int turboFrames, turboKind;
    float wantCap;
  };
  const Case cases[] = {
      {"none", 0, DashState::None, 0, 0, 3.1f},
      {"none with turbo", 0, DashState::None, 5, 0, 4.5f},
      {"none with turbo X", 0, DashState::None, 5, 1, 5.5f},
      {"dash with turbo", 0, DashState::Dash, 5, 0, 6.5f},
      {"start dash ignores turbo", 0, DashState::StartDash, 5, 0, 5.1f},
      {"player's last turbo frame is counted down first", 0, DashState::None, 1, 0, 3.1f},
      {"computer's last turbo frame still counts", 1, DashState::None, 1, 0, 4.5f},
      {"computer in a dash with turbo X", 1, DashState::Dash, 3, 1, 7.5f},
      {"demo kart 0 in a start dash is capped", 1, DashState::StartDash, 0, 0, 5.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KartTable.dashState[c.kart] = c.state;
    KartTable.dashFrames[c.kart] = 0;
    KartTable.turboFrames[c.kart] = c.turboFrames;
    KartTable.turboKind[c.kart] = c.turboKind;
    // Speed 50 is above every cap, so what remains after the frame is the cap itself.
    KartTable.speed[c.kart] = 50;
    Frame(c.kart, 0);
    EXPECT_FLOAT_EQ(KartTable.speed[c.kart], c.wantCap);
    // The turbo count drops by one per frame and stops at 0; the player's step counts down before
    // it caps and the computer's after, as the two one-frame rows show.
    EXPECT_EQ(KartTable.turboFrames[c.kart], std::max(0, c.turboFrames - 1));
  }
}

TEST_F(SpeedStates, StartDashGainsForOneHundredTwentyFrames) {
  // With no throttle at all, 120 frames still carry speed from 0 to the 5.1 dash cap before the
  // fade takes over at 19.8.
  KartTable.dashState[0] = DashState::StartDash;
  KartTable.speed[0] = 0;
  for (int f = 1; f <= 120; ++f) Frame(0, 0);
  EXPECT_FLOAT_EQ(KartTable.speed[0], 5.1f);
  EXPECT_EQ(KartTable.dashState[0], DashState::StartDashFade);
  EXPECT_FLOAT_EQ(KartTable.dashExtra[0], 19.8f);
}

TEST_F(SpeedStates, HitSpinLastsFiftyFramesAndEndsTheDash) {
  for (int kart : {0, 1}) {
    SCOPED_TRACE(kart);
    KartTable.hitState[kart] = KartHitState::Spinning;
    KartTable.dashState[kart] = DashState::Dash;
    KartTable.dashExtra[kart] = 20;
    KartTable.speed[kart] = 4.0f;
    // The first spinning frame ends the dash, takes speed from 4.0 to 3.925 and sets the spin.
    Frame(kart, 0);
    EXPECT_EQ(KartTable.dashState[kart], DashState::DashFade);
    EXPECT_FLOAT_EQ(KartTable.speed[kart], 3.925f);
    EXPECT_FLOAT_EQ(KartTable.spin[kart].y, -0.25132742f);
    // Frames 2 to 49 keep spinning; the 50th ends the hit and zeroes the spin.
    for (int f = 2; f < 50; ++f) Frame(kart, 0);
    EXPECT_EQ(KartTable.hitState[kart], KartHitState::Spinning);
    Frame(kart, 0);
    EXPECT_EQ(KartTable.hitState[kart], KartHitState::None);
    EXPECT_EQ(KartTable.spin[kart].y, 0.0f);
  }
  // Hit with no extra cap left: DashFade hands over to None in the same frame.
  KartTable.hitState[0] = KartHitState::Launched;
  KartTable.dashState[0] = DashState::None;
  KartTable.dashExtra[0] = 0;
  KartTable.speed[0] = 0;
  Frame(0, 0);
  EXPECT_EQ(KartTable.dashState[0], DashState::None);
  EXPECT_EQ(KartTable.speed[0], 0.0f);
}

TEST_F(SpeedStates, JumpFlightPausesSpinDashAndTurbo) {
  for (int kart : {0, 1}) {
    SCOPED_TRACE(kart);
    KartTable.jumpFlight[kart] = 1;
    KartTable.turboFrames[kart] = 100;
    KartTable.hitState[kart] = KartHitState::Spinning;
    KartTable.dashState[kart] = DashState::Dash;
    KartTable.barrier[kart] = 1.0f;
    KartTable.speed[kart] = 30;  // untouched by any cap during the flight
    // In flight the turbo count, spin, dash state and speed stay as they were, but the barrier
    // still wears down by 1/600 per frame and sets the glow colour.
    Frame(kart, 0);
    EXPECT_EQ(KartTable.turboFrames[kart], 100);
    EXPECT_EQ(KartTable.spin[kart].y, 0.0f);
    EXPECT_EQ(KartTable.dashState[kart], DashState::Dash);
    EXPECT_EQ(KartTable.speed[kart], 30.0f);
    EXPECT_FLOAT_EQ(KartTable.barrier[kart], 1.0f - 1.0f / 600.0f);
    EXPECT_FLOAT_EQ(KartTable.glowColour[kart].x, 10.0f);
    EXPECT_FLOAT_EQ(KartTable.glowColour[kart].z, 1.0f);
  }
}

TEST_F(SpeedStates, PlayerBreaksTheIceWithTwentyPresses) {
  KartTable.frozen[0] = 1;
  KartTable.iceTaps[0] = 0;
  KartTable.speed[0] = 1.0f;
  const int z = static_cast<int>(KeyCode::Z);
  // Holding Z is one press.
  KeyState.now[z] = 1;
  // Five frames with Z held count one tap, while the frozen kart's speed is multiplied by 0.96
  // every frame.
  for (int f = 0; f < 5; ++f) Frame(0, 0);
  EXPECT_EQ(KartTable.iceTaps[0], 1);
  EXPECT_FLOAT_EQ(KartTable.speed[0], 1.0f * 0.96f * 0.96f * 0.96f * 0.96f * 0.96f);
  for (int press = 2; press <= 20; ++press) {
    EXPECT_EQ(KartTable.frozen[0], 1);
    // Clearing previous while now stays set makes each frame a new press; the twentieth frees the
    // kart.
    KeyState.previous[z] = 0;
    Frame(0, 0);
  }
  EXPECT_EQ(KartTable.iceTaps[0], 20);
  EXPECT_EQ(KartTable.frozen[0], 0);
}

TEST_F(SpeedStates, FrozenComputerKartIsFreedByChance) {
  KartTable.frozen[1] = 1;
  KartTable.iceTaps[1] = 0;
  int frames = 0;
  // Computer taps come by chance, at most one per frame, so freeing takes at least 20 frames; the
  // loop gives up after 100000.
  while (KartTable.frozen[1] == 1 && frames < 100000) {
    Frame(1, 0);
    ++frames;
  }
  EXPECT_EQ(KartTable.frozen[1], 0);
  EXPECT_EQ(KartTable.iceTaps[1], 20);
  EXPECT_GE(frames, 20);
}
