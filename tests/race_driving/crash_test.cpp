// The crash the player hears when his kart meets a wall or another kart, and the order in which
// a row of touching karts is pushed apart.
#include <cmath>

#include "driving_fixture.h"
#include "handle_table.h"
#include "kit/sound.h"
#include "kit/testing.h"
#include "race/driving.h"
#include "common/asset_tables.h"
#include "sound_internal.h"
#include "../support/test_sound.h"

using namespace driving_fixture;

namespace {

constexpr float kBump = 13.333332f;

// How many of the crash sound's play buffers are playing: one per start, up to three.
int CrashesHeard() {
  auto s = FindKitObjectAs<SoundObject>(SoundEffectHandle(SoundEffectSlot::KartCrash), HandleKind::Sound);
  if (!s) return 0;
  int playing = 0;
  for (const SoundVoice& v : s->voices) playing += v.playing ? 1 : 0;
  return playing;
}

class Crash : public DrivingTest {
 protected:
  void SetUp() override {
    ResetKitForTesting();
    ClearAssetTablesForTesting();
    DrivingTest::SetUp();
  }
  void TearDown() override {
    DrivingTest::TearDown();
    ClearAssetTablesForTesting();
  }
  // Effects on: every table sound is one the test can hear; off: the tables hold 0.
  void Sounds(bool on) {
    GameSettings.soundEffects = on ? 1 : 0;
    if (on) SoundEffectTable[static_cast<int>(SoundEffectSlot::KartCrash)] = test_support::MakeTestSound();
  }
};

}  // namespace

TEST_F(Crash, HeardWhileThePlayersKartTouchesAnother) {
  struct Case {
    const char* name;
    Vector3 karts[3];
    int demo;
    bool effects;
    int heard;
  };
  const Vector3 far{500, 0, 500};
  const Case cases[] = {
      {"player 10 from kart 1", {{0, 0, 0}, {10, 0, 0}, far}, 0, true, 1},
      {"exactly at the bump distance", {{0, 0, 0}, {0, 0, kBump}, far}, 0, true, 1},
      {"just beyond it", {{0, 0, 0}, {0, 0, 13.34f}, far}, 0, true, 0},
      {"player between two karts", {{0, 0, 0}, {-9, 0, 0}, {9, 0, 0}}, 0, true, 2},
      {"two computer karts", {far, {0, 0, 0}, {10, 0, 0}}, 0, true, 0},
      {"one above the other", {{0, 5, 0}, {0, -5, 0}, far}, 0, true, 1},
      {"attract demo", {{0, 0, 0}, {10, 0, 0}, far}, 1, true, 0},
      {"effects off", {{0, 0, 0}, {10, 0, 0}, far}, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Sounds(c.effects);
    RaceSetup.kartCount = 3;
    RaceSetup.demo = c.demo;
    for (int k = 0; k < 3; ++k) KartTable.position[k] = c.karts[k];
    CollideKarts();
    EXPECT_EQ(CrashesHeard(), c.heard);
    TearDown();
  }
}

TEST_F(Crash, HeardAtEveryPushOutOfAWall) {
  // Road at y 0, a wall at x = 20 facing it.
  Frames course;
  AddFloor(&course[0], -100, -100, 30, 100, 0);
  AddWallFacingMinusX(&course[1], 20, -100, 100, -10, 30);
  struct Case {
    const char* name;
    CourseCollisionKind kind;
    float x;
    bool effects;
    int heard;
  };
  const Case cases[] = {
      {"player 2.5 into the wall: three pushes", CourseCollisionKind::PlayerKart, 17.5f, true, 3},
      {"player 0.5 into it: one push", CourseCollisionKind::PlayerKart, 15.5f, true, 1},
      {"player clear of it", CourseCollisionKind::PlayerKart, 14.5f, true, 0},
      {"computer kart in the wall", CourseCollisionKind::Kart, 17.5f, true, 0},
      {"effects off", CourseCollisionKind::PlayerKart, 17.5f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    LoadCourseModel(course);
    Sounds(c.effects);
    RaceSetup.kartCount = 2;
    const int kart = c.kind == CourseCollisionKind::PlayerKart ? 0 : 1;
    KartTable.position[kart] = {c.x, 0, 0};
    KartTable.speed[kart] = 1;
    CollideWithCourse(c.kind, kart, 5.0f);
    EXPECT_EQ(CrashesHeard(), c.heard);
    TearDown();
  }
}

// Three karts in a row 8 apart: the pairs are pushed one after another in index order within
// the frame, each push seen by the next pair, so where the row ends depends on which kart has
// which index.
TEST_F(Crash, RowOfThreeIsPushedApartInIndexOrder) {
  struct Case {
    const char* name;
    float x[3];     // kart 0, 1, 2 before
    float want[3];  // and after one frame
  };
  const Case cases[] = {
      // (0,1) pushes 0 and 1 apart to the bump distance; (1,2) then pushes 1 back toward 0.
      {"karts 0, 1, 2 from the left", {0, 8, 16}, {-2.666666f, 6.666667f, 19.999999f}},
      // The same moves from the other end of the row.
      {"karts 2, 1, 0 from the left", {16, 8, 0}, {18.666666f, 9.333333f, -3.999999f}},
      // Kart 0 in the middle: (0,1) and (0,2) push it right and back, so (1,0) and (2,0) find
      // it too close again and push it twice more.
      {"kart 0 in the middle", {8, 0, 16}, {7.666667f, -4.666666f, 21.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceSetup.kartCount = 3;
    for (int k = 0; k < 3; ++k) KartTable.position[k] = {c.x[k], 0, 0};
    CollideKarts();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(KartTable.position[k].x, c.want[k], 1e-4) << "kart " << k;
      EXPECT_EQ(KartTable.position[k].y, 0.0f);
      EXPECT_EQ(KartTable.position[k].z, 0.0f);
    }
  }
}
