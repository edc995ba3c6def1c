// Loading progress, the failure poll and the order of the failure boxes.
#include <gtest/gtest.h>

#include <memory>

#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "handle_table.h"
#include "kit/testing.h"
#include "shell/loading_screen.h"

namespace {

// Registers a new kit object with the given load state. These tests use 0 for loaded, 1 for still
// pending and -1 for failed. Model is used as the handle kind for every table here.
KitHandle MakeHandle(int loadState) {
  auto object = std::make_shared<KitObject>();
  object->loadState = loadState;
  return AddKitObject(HandleKind::Model, object);
}

class LoadingScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKitForTesting();
    ResetLoadingStateForTesting();
    ClearAssetTablesForTesting();
    GameSettings = GameSettingsRecord{};
    // Every table loaded and usable.
    const KitHandle usable = MakeHandle(0);
    for (KitHandle& h : ModelTable) h = usable;
    for (KitHandle& h : BackgroundModelTable) h = usable;
    for (KitHandle& h : TextureTable) h = usable;
    for (KitHandle& h : MusicTable) h = usable;
    for (KitHandle& h : SoundEffectTable) h = usable;
  }
  void TearDown() override {
    // Teardown clears the tables before resetting the kit, so no table is left holding the handle
    // set up above.
    ClearAssetTablesForTesting();
    ResetKitForTesting();
  }
};

TEST_F(LoadingScreenTest, ProgressFromPendingCount) {
  struct Row {
    int total, pending, done;
    float progress;
  };
  // done = total - pending and progress = done / total. For example, 104 total with 52 pending
  // gives 52 done and 0.5; 3 total with 2 pending gives 1 done and 1/3.
  const Row rows[] = {{104, 104, 0, 0.0f}, {104, 52, 52, 0.5f}, {104, 0, 104, 1.0f}, {3, 2, 1, 1.0f / 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pending);
    LoadingState.totalRequests = row.total;
    UpdateLoadingProgress(row.pending);
    EXPECT_EQ(LoadingState.doneRequests, row.done);
    EXPECT_FLOAT_EQ(LoadingState.progress, row.progress);
  }
}

TEST_F(LoadingScreenTest, LayoutByResolution) {
  const LoadingLayout small = GetLoadingLayout(0);
  const LoadingLayout large = GetLoadingLayout(1);
  EXPECT_EQ(small.width, 640);
  EXPECT_EQ(small.mascotY, 284);
  EXPECT_EQ(small.waitY, 184);
  EXPECT_EQ(small.barY1, 344);
  EXPECT_EQ(small.barY2, 360);
  EXPECT_EQ(small.textCenterX, 320);
  EXPECT_EQ(small.textY, 345);
  EXPECT_EQ(large.width, 1280);
  // The large layout does not simply double the small one: mascotY is 284 against 628. barY2
  // equals the screen height, 360 and 720, and textCenterX is half the width.
  EXPECT_EQ(large.mascotY, 628);
  EXPECT_EQ(large.waitY, 528);
  EXPECT_EQ(large.barY1, 688);
  EXPECT_EQ(large.barY2, 720);
  EXPECT_EQ(large.textCenterX, 640);
  EXPECT_EQ(large.textY, 690);
}

TEST_F(LoadingScreenTest, FirstFailedClassInFixedOrder) {
  const char* models = "モデルの読み込みに失敗しました。";
  const char* textures = "テクスチャの読み込みに失敗しました。";
  const char* music = "音楽データの読み込みに失敗しました。";
  const char* effects = "効果音データの読み込みに失敗しました。";
  struct Row {
    int32_t music, effects, textures, models, backgrounds;
    const char* text;
  };
  // -1 marks a failed class and 0 a sound one. Only the first failed class is reported, in the
  // order models (background models included), textures, music, sound effects.
  const Row rows[] = {
      {0, 0, 0, 0, 0, nullptr},
      {-1, -1, -1, -1, 0, models},
      {-1, -1, -1, 0, -1, models},  // background models count as models
      {-1, -1, -1, 0, 0, textures},
      {-1, -1, 0, 0, 0, music},
      {0, -1, 0, 0, 0, effects},
      {-1, 0, 0, 0, 0, music},
  };
  for (const Row& row : rows) {
    LoadingStateRecord state;
    state.musicFailed = row.music;
    state.soundEffectsFailed = row.effects;
    state.texturesFailed = row.textures;
    state.modelsFailed = row.models;
    state.backgroundModelsFailed = row.backgrounds;
    const char* text = GetLoadFailureText(state);
    // With no failure the text is null, so the pointer itself is checked. ASSERT_NE stops the test
    // before EXPECT_STREQ could read a null.
    if (!row.text) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, row.text);
    }
  }
}

TEST_F(LoadingScreenTest, PollMarksEachClassAndKeepsTheMark) {
  // Music and sound effects are switched on so that their tables are polled too.
  GameSettings.music = 1;
  GameSettings.soundEffects = 1;
  PollLoadFailures();
  EXPECT_EQ(GetLoadFailureText(LoadingState), nullptr);

  TextureTable[22] = MakeHandle(-1);
  MusicTable[3] = MakeHandle(1);  // still pending is no failure
  PollLoadFailures();
  EXPECT_EQ(LoadingState.texturesFailed, -1);
  EXPECT_EQ(LoadingState.musicFailed, 0);
  EXPECT_EQ(LoadingState.modelsFailed, 0);

  BackgroundModelTable[4] = MakeHandle(-1);
  SoundEffectTable[0] = MakeHandle(-1);
  TextureTable[22] = MakeHandle(0);  // a mark once set stays set
  PollLoadFailures();
  EXPECT_EQ(LoadingState.texturesFailed, -1);
  EXPECT_EQ(LoadingState.backgroundModelsFailed, -1);
  // A failed background model sets only its own mark, yet the failure text still reports it as a
  // model failure.
  EXPECT_EQ(LoadingState.modelsFailed, 0);
  EXPECT_EQ(LoadingState.soundEffectsFailed, -1);
}

TEST_F(LoadingScreenTest, SwitchedOffTablesAreNotPolled) {
  // Empty tables (0 is no handle) would read as failed if they were looked at.
  for (KitHandle& h : MusicTable) h = 0;
  for (KitHandle& h : SoundEffectTable) h = 0;
  PollLoadFailures();
  EXPECT_EQ(LoadingState.musicFailed, 0);
  EXPECT_EQ(LoadingState.soundEffectsFailed, 0);
  // Switching music on makes the poll read the empty music table, which then counts as failed.
  // Sound effects are still off, so their table stays unread.
  GameSettings.music = 1;
  PollLoadFailures();
  EXPECT_EQ(LoadingState.musicFailed, -1);
  EXPECT_EQ(LoadingState.soundEffectsFailed, 0);
}

}  // namespace
