// Course objects frame by frame: boxes returning, swinging obstacles pushing karts and items,
// stones rolling and fading, jump pads launching and targets landing.
#include <gtest/gtest.h>

#include <cmath>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "race/race_drawing.h"
#include "race/race_records.h"

namespace {

// Every test starts from emptied race, kart, item and course object tables, with two karts 5000
// out on opposite diagonals so objects near the origin only touch karts a test moves.
class CourseObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRaceSetup();
    GameSettings = GameSettingsRecord{};
    ResetKartTable();
    ResetItemPools();
    ResetCourseObjectCounts();
    RaceSetup.kartCount = 2;
    KartTable.position[0] = {5000, 0, 5000};
    KartTable.position[1] = {-5000, 0, -5000};
  }
};

TEST_F(CourseObjectsTest, ItemBoxHiddenFor256FramesThenFadesInOver60) {
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::ItemBox, {0, 0, 0}, 0));
  // Under 60 updates the box is still fading in; after 61 it is fully shown.
  for (int f = 0; f < 59; ++f) UpdateCourseObjects();
  EXPECT_LT(ItemBoxTable.fadeIn[0], 1.0f);
  UpdateCourseObjects();
  UpdateCourseObjects();
  EXPECT_FLOAT_EQ(ItemBoxTable.fadeIn[0], 1.0f);
  // The box turns 0.05 about x and z each frame, fading frames included: 61 × 0.05 = 3.05.
  EXPECT_NEAR(ItemBoxTable.rotation[0].x, 61 * 0.05f, 1e-4f);
  EXPECT_FLOAT_EQ(ItemBoxTable.rotation[0].x, ItemBoxTable.rotation[0].z);

  ItemBoxTable.taken[0] = 1;  // taken in this frame
  const Vector3 turned = ItemBoxTable.rotation[0];
  // While taken, respawn counts up one per frame and the box stops turning.
  for (int f = 0; f < 255; ++f) UpdateCourseObjects();
  EXPECT_EQ(ItemBoxTable.taken[0], 1);
  EXPECT_EQ(ItemBoxTable.respawn[0], 255);
  EXPECT_FLOAT_EQ(ItemBoxTable.rotation[0].x, turned.x);
  // The 256th frame returns the box with taken and respawn at 0 and the fade-in restarting from 0.
  UpdateCourseObjects();
  EXPECT_EQ(ItemBoxTable.taken[0], 0);
  EXPECT_EQ(ItemBoxTable.respawn[0], 0);
  EXPECT_EQ(ItemBoxTable.fadeIn[0], 0.0f);
}

TEST_F(CourseObjectsTest, RoundObstacleSwingsAndPushesKartsByHalfTheOverlap) {
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::RoundObjectX, {0, 0, 0}, 0));
  // The numbers fit a push radius of 105 measured at position plus velocity: from 100, or from 95
  // moving 5, the overlap is 5 and the kart moves out 2.5.
  struct Case {
    Vector3 position, velocity;
    float expectX, expectZ;
  };
  // The first frame's centre is the anchor (swing angle 0).
  const Case cases[] = {
      {{100, 0, 0}, {0, 0, 0}, 102.5f, 0},       // overlap 5
      {{95, 0, 0}, {5, 0, 0}, 97.5f, 0},         // measured from the next position
      {{0, 0, 105}, {0, 0, 0}, 0, 105},          // on the rim: pushed by 0
      {{0, 0, 106}, {0, 0, 0}, 0, 106},          // outside
      {{0, 7, 0}, {0, 0, 0}, 0, 0},              // at the centre nothing moves
  };
  for (const Case& c : cases) {
    // x + z differs per case (100, 95, 105, 106, 0) and names the failing one.
    SCOPED_TRACE(c.position.x + c.position.z);
    // Kept at 0 so the obstacle stays on its anchor for every case.
    RoundObjectTable.swingAngle[0] = 0;
    KartTable.position[0] = c.position;
    KartTable.velocity[0] = c.velocity;
    UpdateCourseObjects();
    EXPECT_FLOAT_EQ(KartTable.position[0].x, c.expectX);
    EXPECT_FLOAT_EQ(KartTable.position[0].z, c.expectZ);
    EXPECT_EQ(RoundObjectTable.swingOffset[0].x, 0.0f);
  }
  // A quarter swing later (30 frames) the obstacle is 80 along x.
  RoundObjectTable.swingAngle[0] = 0;
  // The first update uses angle 0, so the 31st uses the angle after 30 frames, where the offset
  // peaks at 80.
  for (int f = 0; f < 31; ++f) UpdateCourseObjects();
  EXPECT_NEAR(RoundObjectTable.swingOffset[0].x, 80.0f, 1e-3f);
  EXPECT_EQ(RoundObjectTable.swingOffset[0].z, 0.0f);
}

TEST_F(CourseObjectsTest, RoundObstacleThrowsItemsOutAndPushesOilButNotIceOrUfos) {
  // Within the same radius, coma and bakudan slots, even fading or exploding ones, get speed 5
  // away from the centre; oil moves out by half its overlap (95 overlaps by 10 and ends at 100)
  // keeping its height; ice balls and UFOs keep their velocity.
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::RoundObjectZ, {0, 0, 0}, 0));
  GreenComaPool.state[3] = ItemSlotState::Fading;
  GreenComaPool.position[3] = {0, 0, 50};
  BakudanPool.state[1] = BakudanState::Exploding;
  BakudanPool.position[1] = {-60, 0, 0};
  TatumakiPool.state[0] = ItemSlotState::Active;
  TatumakiPool.position[0] = {0, 0, 200};
  OilPool.state[2] = ItemSlotState::Active;
  OilPool.position[2] = {95, 3, 0};
  IceBallPool.state[0] = ItemSlotState::Active;
  IceBallPool.position[0] = {10, 0, 0};
  IceBallPool.velocity[0] = {1, 0, 1};
  UfoPool.state[0] = UfoState::Chasing;
  UfoPool.position[0] = {10, 0, 0};
  UfoPool.velocity[0] = {1, 0, 1};
  UpdateCourseObjects();
  EXPECT_NEAR(GreenComaPool.velocity[3].x, 0.0f, 1e-5f);
  EXPECT_NEAR(GreenComaPool.velocity[3].z, 5.0f, 1e-5f);
  EXPECT_NEAR(BakudanPool.velocity[1].x, -5.0f, 1e-5f);
  EXPECT_EQ(TatumakiPool.velocity[0].z, 0.0f);  // outside the circle
  EXPECT_FLOAT_EQ(OilPool.position[2].x, 100.0f);
  EXPECT_EQ(OilPool.position[2].y, 3.0f);
  EXPECT_EQ(IceBallPool.velocity[0].x, 1.0f);
  EXPECT_EQ(UfoPool.velocity[0].x, 1.0f);
}

// Expected yaws equal atan2(dx, dz) of object minus viewer: the mascot at +z gives 0, the pad at
// +x gives pi/2, and the mascot seen from kart 1 at z 200 gives pi.
TEST_F(CourseObjectsTest, MascotsAndPadsFaceTheViewer) {
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::Mascot, {0, 0, 100}, 0));
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::JumpObject, {100, 0, 0}, 0));
  KartTable.position[0] = {0, 0, 0};
  KartTable.position[1] = {0, 0, 200};
  UpdateCourseObjects();
  EXPECT_NEAR(MascotTable.yaw[0], 0.0f, 1e-6f);          // viewer straight behind along -z
  EXPECT_NEAR(JumpObjectTable.yaw[0], 1.5707964f, 1e-6f);
  RaceSetup.demo = 1;  // the demo's camera follows kart 1
  UpdateCourseObjects();
  EXPECT_NEAR(MascotTable.yaw[0], 3.1415927f, 1e-6f);
}

// Per roll frame the stone moves 2 down x and y and turns 0.2 about z; a kart within 40 is spun
// even if shielded, flying or dashing and loses its dash, while one already spinning is left
// alone.
TEST_F(CourseObjectsTest, StoneRollsSpinsKartsThenFadesAndStartsAgain) {
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::StoneObjectX, {100, 50, 0}, 3));
  KartTable.position[0] = {98, 10, 0};     // within 40 after the first step, shielded
  KartTable.barrier[0] = 1.0f;
  KartTable.jumpFlight[0] = 1;
  KartTable.dashState[0] = DashState::Dash;
  KartTable.position[1] = {60, 48, 0};     // already spinning: left alone
  KartTable.hitState[1] = KartHitState::Spinning;
  KartTable.spin[1] = {0, 2, 0};
  UpdateCourseObjects();
  EXPECT_EQ(StoneObjectTable.position[0].x, 98.0f);
  EXPECT_EQ(StoneObjectTable.position[0].y, 48.0f);
  EXPECT_FLOAT_EQ(StoneObjectTable.rotation[0].z, 0.2f);
  EXPECT_EQ(KartTable.hitState[0], KartHitState::Spinning);
  EXPECT_EQ(KartTable.dashState[0], DashState::None);
  EXPECT_EQ(KartTable.spin[1].y, 2.0f);

  UpdateCourseObjects();
  UpdateCourseObjects();  // the third roll frame reaches 0 and starts the fade at once
  EXPECT_EQ(StoneObjectTable.framesLeft[0], 0);
  EXPECT_NEAR(StoneObjectTable.opacity[0], 1.0f - 1.0f / 30, 1e-6f);
  // Fade frames take 1/30 each: 29 of them leave 1/30; the 30th restores full opacity, the roll
  // time and the start position.
  for (int f = 0; f < 28; ++f) UpdateCourseObjects();
  EXPECT_GT(StoneObjectTable.opacity[0], 0.0f);
  EXPECT_EQ(StoneObjectTable.framesLeft[0], 0);
  UpdateCourseObjects();
  EXPECT_EQ(StoneObjectTable.opacity[0], 1.0f);
  EXPECT_EQ(StoneObjectTable.framesLeft[0], 3);
  EXPECT_EQ(StoneObjectTable.position[0].x, 100.0f);
}

// With no roll time the fade starts at once, so opacity is back to 1 on frames 30, 60 and 90, and
// a kart standing on the stone is never spun.
TEST_F(CourseObjectsTest, StoneWithoutRollTimeOnlyFades) {
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::StoneObjectZ, {0, 0, 0}, 0));
  KartTable.position[0] = {0, 0, 0};
  int reappeared = 0;
  for (int f = 0; f < 90; ++f) {
    UpdateCourseObjects();
    EXPECT_EQ(StoneObjectTable.position[0].z, 0.0f);
    reappeared += StoneObjectTable.opacity[0] == 1.0f;
  }
  EXPECT_EQ(reappeared, 3);
  EXPECT_EQ(KartTable.hitState[0], KartHitState::None);
}

// Pads and targets pair in placement order: pad 0 with the target at x 1000, pad 1 with the one at
// z 500.
TEST_F(CourseObjectsTest, PadLaunchesTowardItsTargetAndAnyTargetLands) {
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::JumpObject, {0, 0, 0}, 0));
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::JumpTarget, {1000, 0, 0}, 0));
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::JumpObject, {0, 0, 3000}, 0));
  ASSERT_TRUE(PlaceCourseObject(CourseObjectKind::JumpTarget, {0, 0, 500}, 0));
  KartTable.position[0] = {100, 0, 0};
  // The flight lasts 180 frames over the 900 left to the target, so x speed is 900 / 180 = 5.
  UpdateCourseObjects();
  EXPECT_EQ(KartTable.jumpFlight[0], 1);
  EXPECT_EQ(KartTable.jumpFrames[0], 180);
  EXPECT_FLOAT_EQ(KartTable.jumpDeltaX[0], 900.0f);
  EXPECT_FLOAT_EQ(KartTable.velocity[0].x, 5.0f);
  EXPECT_FLOAT_EQ(KartTable.velocity[0].y, -5.5125f);
  EXPECT_EQ(KartTable.velocity[0].z, 0.0f);

  // Still over the pad while flying: not launched again.
  KartTable.velocity[0] = {1, 2, 3};
  UpdateCourseObjects();
  EXPECT_EQ(KartTable.velocity[0].y, 2.0f);

  // Pad 1's target lands a kart flying from pad 0.
  KartTable.position[0] = {0, 140, 500};
  // Landing on any target clears the flight and sets y velocity to -9.
  UpdateCourseObjects();
  EXPECT_EQ(KartTable.jumpFlight[0], 0);
  EXPECT_EQ(KartTable.velocity[0].y, -9.0f);
}

}  // namespace
