// The race records: the numbers and capacities other parts of the game rely on, and what each
// reset leaves standing.
#include <gtest/gtest.h>

#include "common/race_choices.h"
#include "race/race_records.h"

// Pins capacities, enum values and time units. long long is needed for RaceTimeCap, 59999999999,
// which does not fit in 32 bits; at 166666 ticks a frame, the cap is about 360000 frames.
TEST(RaceRecords, FixedNumbers) {
  struct Case {
    const char* what;
    long long value, expected;
  };
  const Case cases[] = {
      {"MaxKarts", MaxKarts, 12},
      {"item pool slots", ItemPoolSize, 256},
      {"item kinds", ItemKindCount, 11},
      {"ItemKind::IceBall", static_cast<int>(ItemKind::IceBall), 10},
      {"ItemKind::UFO", static_cast<int>(ItemKind::UFO), 8},
      {"ItemKind::TurboBoostEngineX", static_cast<int>(ItemKind::TurboBoostEngineX), 7},
      {"DashState::StartDashFade", static_cast<int>(DashState::StartDashFade), 4},
      {"KartHitState::Launched", static_cast<int>(KartHitState::Launched), 2},
      {"HeldItemState::Ready", static_cast<int>(HeldItemState::Ready), 2},
      {"RacePhase::Countdown", static_cast<int>(RacePhase::Countdown), 1},
      {"RacePhase::Racing", static_cast<int>(RacePhase::Racing), 3},
      {"StartBoost::TooEarly", static_cast<int>(StartBoost::TooEarly), 2},
      {"UfoState::Exploding", static_cast<int>(UfoState::Exploding), 5},
      {"StarState::Falling", static_cast<int>(StarState::Falling), 2},
      {"BakudanState::Exploding", static_cast<int>(BakudanState::Exploding), 2},
      {"ItemSlotState::Fading", static_cast<int>(ItemSlotState::Fading), 2},
      {"FragmentSource::Ufo", static_cast<int>(FragmentSource::Ufo), 4},
      {"fragment bursts", FragmentBurstCount, 256},
      {"pieces per burst", FragmentPiecesPerBurst, 32},
      {"item boxes", ItemBoxCapacity, 256},
      {"round obstacles", RoundObjectCapacity, 64},
      {"mascots", MascotCapacity, 64},
      {"stones", StoneObjectCapacity, 64},
      {"jump pads", JumpObjectCapacity, 3},
      {"jump targets", JumpTargetCapacity, 3},
      {"CourseObjectKind::Diamond", static_cast<int>(CourseObjectKind::Diamond), 66},
      {"CourseObjectKind::JumpTarget", static_cast<int>(CourseObjectKind::JumpTarget), 7},
      {"race time cap", RaceTimeCap, 59999999999LL},
      {"ticks a frame", RaceTimePerFrame, 166666},
      {"TimeOfDay::Midnight", static_cast<int>(TimeOfDay::Midnight), 4},
      {"MissionRank::A", static_cast<int>(MissionRank::A), 4},
      {"EngineClass::Class250cc", static_cast<int>(EngineClass::Class250cc), 3},
      {"Cup::Coast", static_cast<int>(Cup::Coast), 3},
  };
  // Each mismatch is reported with its label, and the loop still checks every case.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
  // RaceTime must be eight bytes and signed, so RaceTime(-1) compares below zero; both checks run
  // at compile time.
  static_assert(sizeof(RaceTime) == 8 && RaceTime(-1) < 0, "RaceTime is a signed 64-bit count");
  static_assert(sizeof(ItemKind) == 4 && sizeof(DashState) == 4 && sizeof(KartHitState) == 4);
}

// playerFigure and KartTable.figure[0] are one object. Writes through either name show in the
// other, and their addresses are equal, so anything that resets kart 0's figure also resets the
// player's choice.
TEST(RaceRecords, PlayerFigureIsKartZerosFigure) {
  KartTable.figure[0] = 7;
  EXPECT_EQ(RaceSetup.playerFigure, 7);
  RaceSetup.playerFigure = 19;
  EXPECT_EQ(KartTable.figure[0], 19);
  EXPECT_EQ(&RaceSetup.playerFigure, &KartTable.figure[0]);
}

// ResetItemPools only marks slots free, clears diamond presence and star state, and zeroes the
// mission counters. Positions, blast scales and strike counts survive, so code that takes a slot
// must set every field it reads.
TEST(RaceRecords, ItemPoolResetFreesSlotsAndKeepsTheirOtherFields) {
  GreenComaPool.state[3] = ItemSlotState::Active;
  GreenComaPool.position[3] = {1, 2, 3};
  // Slot 255 is the last of 256, which checks that the reset reaches the end of the pool.
  BakudanPool.state[255] = BakudanState::Exploding;
  BakudanPool.blastScale[255] = 0.75f;
  UfoPool.state[0] = UfoState::Chasing;
  IceBallPool.state[9] = ItemSlotState::Fading;
  OilPool.state[1] = ItemSlotState::Active;
  MagnetComaPool.state[2] = ItemSlotState::Active;
  TatumakiPool.state[4] = ItemSlotState::Active;
  DiamondPool.present[17] = 1;
  StarStrike.state = StarState::Falling;
  StarStrike.strikes = 12;
  MissionGreenComaCount = 3;
  MissionTatumakiCount = 2;
  DiamondsLeft = 20;

  ResetItemPools();

  // ASSERT stops at the first bad slot instead of reporting up to 256 failures per pool.
  for (int i = 0; i < ItemPoolSize; ++i) {
    ASSERT_EQ(GreenComaPool.state[i], ItemSlotState::Free);
    ASSERT_EQ(MagnetComaPool.state[i], ItemSlotState::Free);
    ASSERT_EQ(OilPool.state[i], ItemSlotState::Free);
    ASSERT_EQ(TatumakiPool.state[i], ItemSlotState::Free);
    ASSERT_EQ(IceBallPool.state[i], ItemSlotState::Free);
    ASSERT_EQ(BakudanPool.state[i], BakudanState::Free);
    ASSERT_EQ(UfoPool.state[i], UfoState::Free);
    ASSERT_EQ(DiamondPool.present[i], 0);
  }
  EXPECT_EQ(StarStrike.state, StarState::Idle);
  EXPECT_EQ(MissionGreenComaCount, 0);
  EXPECT_EQ(MissionTatumakiCount, 0);
  EXPECT_EQ(DiamondsLeft, 0);
  // A slot's next occupant finds what the last one left.
  EXPECT_EQ(GreenComaPool.position[3].z, 3.0f);
  EXPECT_EQ(BakudanPool.blastScale[255], 0.75f);
  EXPECT_EQ(StarStrike.strikes, 12);
}

// ResetRaceProgress returns phase, frame and finish state to a fresh countdown and clears the
// mission outcome. It leaves prizes, pause and race time untouched.
TEST(RaceRecords, ProgressResetLeavesPrizesAndPause) {
  RaceState.phase = RacePhase::Racing;
  RaceState.frame = 300;
  RaceState.finished = 1;
  RaceState.finishFade = 1;
  RaceState.postFinishFrames = 75;
  RaceState.resultSettled = 1;
  RaceState.paused = 1;
  RaceState.raceTime = 1234;
  RaceResult = {.prize = 24000, .cupPrize = 48000, .missionRank = MissionRank::B, .missionFailed = 1};

  ResetRaceProgress();

  EXPECT_EQ(RaceState.phase, RacePhase::Countdown);
  EXPECT_EQ(RaceState.frame, 0);
  EXPECT_EQ(RaceState.finished, 0);
  EXPECT_EQ(RaceState.finishFade, 0.0f);
  EXPECT_EQ(RaceState.postFinishFrames, 0);
  EXPECT_EQ(RaceState.resultSettled, 0);
  EXPECT_EQ(RaceResult.missionFailed, 0);
  EXPECT_EQ(RaceResult.missionRank, MissionRank::None);
  EXPECT_EQ(RaceResult.prize, 24000);
  EXPECT_EQ(RaceResult.cupPrize, 48000);
  EXPECT_EQ(RaceState.paused, 1);
  EXPECT_EQ(RaceState.raceTime, 1234);  // a player value, not progress
}

// ResetPlayerRaceState zeroes the repeat counts for kinds 0 to 8 (UFO) and keeps Star and IceBall.
// With 11 kinds and IceBall at 10, Star must be 9. It also zeroes race time, start boost and
// camera angles.
TEST(RaceRecords, PlayerResetKeepsStarAndIceBallRuns) {
  for (int kind = 0; kind < ItemKindCount; ++kind) RaceState.itemRepeat[kind] = 2;
  RaceState.raceTime = RaceTimeCap;
  RaceState.startBoost = StartBoost::Good;
  RaceState.cameraAngles = {0, 1.5f, 0};

  ResetPlayerRaceState();

  for (int kind = 0; kind <= static_cast<int>(ItemKind::UFO); ++kind) EXPECT_EQ(RaceState.itemRepeat[kind], 0) << kind;
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(ItemKind::Star)], 2);
  EXPECT_EQ(RaceState.itemRepeat[static_cast<int>(ItemKind::IceBall)], 2);
  EXPECT_EQ(RaceState.raceTime, 0);
  EXPECT_EQ(RaceState.startBoost, StartBoost::None);
  EXPECT_EQ(RaceState.cameraAngles.y, 0.0f);
}

TEST(RaceRecords, KartResetLeavesWhatOwnPartsWrite) {
  // Clearing the whole table first means fields not set below begin at their reset values.
  ResetKartTable();
  KartTable.iceTaps[5] = 7;
  KartTable.itemUseDelay[5] = 60;
  KartTable.jumpGravity[5] = 1.225f;
  KartTable.gateDistance[5] = -3;
  KartTable.figure[5] = 21;
  KartTable.hitState[5] = KartHitState::Launched;
  KartTable.progress[5] = 40;
  KartTable.onGround[5] = 0;
  KartTable.heldItem[5] = ItemKind::Star;
  KartTable.holderState[5] = HeldItemState::Ready;

  // Puts kart 5 back to race start: no hit, progress -1, lap 1, on the ground, holding GreenComa
  // with an empty holder. Ice taps, item delay, jump gravity, gate distance and figure keep their
  // values.
  ResetKartForRace(5);

  EXPECT_EQ(KartTable.hitState[5], KartHitState::None);
  EXPECT_EQ(KartTable.progress[5], -1);
  EXPECT_EQ(KartTable.lap[5], 1);
  EXPECT_EQ(KartTable.onGround[5], 1);
  EXPECT_EQ(KartTable.heldItem[5], ItemKind::GreenComa);
  EXPECT_EQ(KartTable.holderState[5], HeldItemState::Empty);
  EXPECT_EQ(KartTable.iceTaps[5], 7);
  EXPECT_EQ(KartTable.itemUseDelay[5], 60);
  EXPECT_EQ(KartTable.jumpGravity[5], 1.225f);
  EXPECT_EQ(KartTable.gateDistance[5], -3.0f);
  EXPECT_EQ(KartTable.figure[5], 21);
  // Out-of-range karts are ignored.
  ResetKartForRace(-1);
  ResetKartForRace(MaxKarts);
}

// PlaceCourseObject returns true when it stores the object, and false when the kind's table is
// full or the kind is not placed this way.
TEST(RaceRecords, CourseObjectsStopAtCapacityAndPairPads) {
  ResetCourseObjectCounts();
  for (int i = 0; i < JumpObjectCapacity; ++i) EXPECT_TRUE(PlaceCourseObject(CourseObjectKind::JumpObject, {float(i), 0, 0}, 0));
  // A fourth pad is refused and the count stays at the capacity of 3.
  EXPECT_FALSE(PlaceCourseObject(CourseObjectKind::JumpObject, {9, 9, 9}, 0));
  EXPECT_EQ(JumpObjectTable.count, 3);
  EXPECT_EQ(JumpObjectTable.position[2].x, 2.0f);
  EXPECT_TRUE(PlaceCourseObject(CourseObjectKind::JumpTarget, {5, 0, 0}, 0));
  EXPECT_TRUE(IsJumpPadUsable(0));
  // One target means only pad 0 has a partner; pad 1 exists but cannot be used.
  EXPECT_FALSE(IsJumpPadUsable(1));  // no second target: inert

  for (int i = 0; i < RoundObjectCapacity; ++i)
    ASSERT_TRUE(PlaceCourseObject(i % 2 ? CourseObjectKind::RoundObjectZ : CourseObjectKind::RoundObjectX, {}, 0));
  EXPECT_FALSE(PlaceCourseObject(CourseObjectKind::RoundObjectX, {}, 0));
  // The X and Z variants share one table and are told apart by kind 1 and 2. Alternating fills all
  // 64 slots before the 65th is refused.
  EXPECT_EQ(RoundObjectTable.kind[0], 1);
  EXPECT_EQ(RoundObjectTable.kind[1], 2);

  // The last argument sets both the lifetime and the frame countdown, and opacity starts at 1.
  EXPECT_TRUE(PlaceCourseObject(CourseObjectKind::StoneObjectZ, {1, 2, 3}, 90));
  EXPECT_EQ(StoneObjectTable.kind[0], 2);
  EXPECT_EQ(StoneObjectTable.lifetime[0], 90);
  EXPECT_EQ(StoneObjectTable.framesLeft[0], 90);
  EXPECT_EQ(StoneObjectTable.opacity[0], 1.0f);

  EXPECT_FALSE(PlaceCourseObject(CourseObjectKind::Diamond, {}, 0));  // placed by the set-up
  EXPECT_FALSE(PlaceCourseObject(static_cast<CourseObjectKind>(8), {}, 0));

  // Counts for all six tables return to zero.
  ResetCourseObjectCounts();
  EXPECT_EQ(JumpObjectTable.count + JumpTargetTable.count + RoundObjectTable.count + StoneObjectTable.count +
                MascotTable.count + ItemBoxTable.count,
            0);
}

TEST(RaceRecords, FragmentClearFreesEveryBurst) {
  FragmentBurstPool[0].state = 1;
  FragmentBurstPool[255].state = 5;
  FragmentBurstPool[255].age = 30;
  // Zeroes every burst's state but leaves age, the same way the item pool reset behaves.
  ClearFragmentBursts();
  for (const FragmentBurst& b : FragmentBurstPool) ASSERT_EQ(b.state, 0);
  EXPECT_EQ(FragmentBurstPool[255].age, 30);
}
