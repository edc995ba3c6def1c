// Items through whole races on the sample courses: eleven computer karts take boxes, use what
// they get and hit each other; nothing leaves the numbers or the pools' states.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../support/sample_courses.h"
#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "course_gen.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/items_logic.h"
#include "race/race_flow.h"
#include "race/race_scene.h"
#include "race/race_setup.h"

namespace fs = std::filesystem;

namespace {

// True only when all three components are finite; a NaN or infinity on any axis fails.
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class SampleItemsTest : public ::testing::Test {
 protected:
  // The sample courses are written once for the whole suite into dir_ and deleted with it after
  // the last test.
  static void SetUpTestSuite() { test_support::WriteSampleCourses("race_items_samples", &dir_); }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override {
    old_ = fs::current_path();
    // Each test runs with the sample directory as its working directory; TearDown restores the
    // previous one.
    fs::current_path(dir_);
    SetRandomSeedForTesting(777);
    ResetSceneControlForTesting();
    SceneControl.current = SceneControl.next = SceneId::Race;
    ClearAssetTablesForTesting();
    GameSettings = GameSettingsRecord{};
    FillDefaultSaveData(&SaveData);
    KeyState = KeyStateRecord{};
  }
  void TearDown() override {
    // Removed while still inside the sample directory, so this deletes the save file written
    // there.
    fs::remove("save.dat");
    fs::current_path(old_);
  }

  // One frame of the race scene's updates in the main loop's order.
  static void Frame() {
    UpdateRaceScene();
    // Copying now into previous after the update lets the next frame tell a fresh press from a
    // held key.
    for (int i = 0; i < 256; ++i) KeyState.previous[i] = KeyState.now[i];
  }

  static fs::path dir_;
  fs::path old_;
};
fs::path SampleItemsTest::dir_;

}  // namespace

TEST_F(SampleItemsTest, ComputerKartsUseTheirItemsOnEveryCup) {
  for (int course : {2, 4, 8, 11}) {
    SCOPED_TRACE(course);
    ResetRaceSetup();
    RaceSetup.demo = 1;  // kart 0 drives itself too
    // Courses number from 1, three per cup: course 8 gives cup (8-1)/3 = 2 and course (8-1)%3+1 =
    // 2.
    RaceSetup.cup = static_cast<Cup>((course - 1) / 3);
    RaceSetup.course = (course - 1) % 3 + 1;
    RaceSetup.kartCount = MaxKarts;
    RaceSetup.engineClass = EngineClass::Class200cc;
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    SetUpRace();
    ASSERT_GT(ItemBoxTable.count, 0);
    int received[MaxKarts] = {}, used[ItemKindCount] = {}, hits = 0;
    HeldItemState holder[MaxKarts] = {};
    KartHitState hit[MaxKarts] = {};
    for (int f = 0; f < 4000; ++f) {
      for (int k = 0; k < MaxKarts; ++k) {
        // Snapshot before the frame, so the changes made during it can be counted below.
        holder[k] = KartTable.holderState[k];
        hit[k] = KartTable.hitState[k];
      }
      Frame();
      for (int k = 0; k < MaxKarts; ++k) {
        // Roulette to Ready counts one item received; Ready to anything else counts one use, filed
        // under the held item kind read after the frame.
        if (holder[k] == HeldItemState::Roulette && KartTable.holderState[k] == HeldItemState::Ready) ++received[k];
        if (holder[k] == HeldItemState::Ready && KartTable.holderState[k] != HeldItemState::Ready)
          ++used[static_cast<int>(KartTable.heldItem[k])];
        // A hit is counted once, when a kart leaves the None hit state.
        if (hit[k] == KartHitState::None && KartTable.hitState[k] != KartHitState::None) ++hits;
        ASSERT_TRUE(Finite(KartTable.position[k])) << "kart " << k << " frame " << f;
        // No kart may ever hold more than two extra uses.
        ASSERT_LE(KartTable.extraUses[k], 2);
      }
      for (int s = 0; s < ItemPoolSize; ++s) {
        ASSERT_TRUE(GreenComaPool.state[s] == ItemSlotState::Free || Finite(GreenComaPool.position[s]));
        ASSERT_TRUE(MagnetComaPool.state[s] == ItemSlotState::Free || Finite(MagnetComaPool.position[s]));
        ASSERT_TRUE(UfoPool.state[s] == UfoState::Free || Finite(UfoPool.position[s]));
        // Bomb states must stay within 0 to 2 on every frame.
        ASSERT_GE(static_cast<int>(BakudanPool.state[s]), 0);
        ASSERT_LE(static_cast<int>(BakudanPool.state[s]), 2);
      }
    }
    int items = 0, kinds = 0;
    for (int k = 0; k < MaxKarts; ++k) items += received[k];
    // kinds counts each item kind used at least once over the 4000 frames.
    for (int i = 0; i < ItemKindCount; ++i) kinds += used[i] > 0;
    EXPECT_GE(items, 8) << "items received";
    EXPECT_GE(kinds, 3) << "kinds used";
    EXPECT_GT(hits, 0);
  }
}
