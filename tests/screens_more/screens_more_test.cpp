// The shops, the Time Attack ranking, the Free Drive settings, the Mission Run screens and the
// staff credits as the main loop runs their updates, without a window: keys in, cursors, race
// choices, save data and scene switches out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "screens/figure_shop.h"
#include "screens/free_drive_settings.h"
#include "screens/front_end.h"
#include "screens/kart_shop.h"
#include "screens/mission_run_level_select.h"
#include "screens/mission_run_mission_select.h"
#include "screens/scenes.h"
#include "screens/staff_credits.h"
#include "screens/time_attack_ranking.h"

namespace {

// Purchases write "save.dat" into the working directory: one scratch folder for this process.
void EnterScratchFolder() {
  // Runs once per process: the static flag skips later calls, and a failed ASSERT returns before
  // the flag is set, so the next SetUp tries again.
  static bool entered = false;
  if (entered) return;
  // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array; being
  // static, it also outlives the exit handler that reads it.
  static char folder[] = "/tmp/screens_more_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // After this, every relative "save.dat" that the screens write or the helpers read resolves
  // inside the scratch folder.
  ASSERT_EQ(chdir(folder), 0);
  // The lambda captures nothing and reaches the static array directly, so it can be passed to
  // atexit as a plain function pointer.
  std::atexit([] { std::filesystem::remove_all(folder); });
  entered = true;
}

class ScreensMoreTest : public ::testing::Test {
 protected:
  // The screens keep their state in globals, so each of them is reset here. Table-driven tests
  // also call SetUp again for each case, so that no case sees the last one's cursor, money or save
  // file.
  void SetUp() override {
    // This must come before the remove below; otherwise the remove would act on the starting
    // working directory.
    EnterScratchFolder();
    // Clearing the file lets ReadSaveFile report whether the current case, alone, wrote a save.
    std::remove("save.dat");
    ResetSceneControlForTesting();
    ResetFrontEndForTesting();
    ResetShopsForTesting();
    ResetRaceSetup();
    GameSettings = GameSettingsRecord{};
    ScreenSize = ScreenSizeRecord{};
    FillDefaultSaveData(&SaveData);
    UnlockedMissionLevel = 0;
    StaffCreditsScroll = StaffCreditsScrollRecord{};
  }

  // One main-loop frame of a scene with these keys freshly down (all others up), then the fade.
  // The keys are released again after the frame, so the same key counts in the next one.
  static void Frame(void (*update)(), std::initializer_list<KeyCode> keys = {}) {
    // The previous frame's trailing clear left `now` all zero, so copying it gives an all-up
    // `previous`. Every listed key is therefore a fresh press, even one already given last frame.
    for (int i = 0; i < 256; ++i) KeyState.previous[i] = KeyState.now[i];
    for (auto& k : KeyState.now) k = 0;
    for (KeyCode k : keys) KeyState.now[static_cast<int>(k)] = 1;
    // The update runs before the fade step, the same order as the main loop. A frame that starts a
    // fade-out has therefore already taken one fade step when Frame returns.
    update();
    // Copying `now` into `previous` before clearing it makes code that reads KeyState directly
    // afterwards see the keys as held, not fresh.
    for (int i = 0; i < 256; ++i) KeyState.previous[i] = KeyState.now[i];
    for (auto& k : KeyState.now) k = 0;
    // The fade step also drives the scene switch, so a switch shows up in SceneControl.current
    // only through this call.
    AdvanceScreenFade();
  }

  // Frames without keys until the current scene is no longer `from`; the number of frames run.
  static int RunUntilSwitch(void (*update)(), SceneId from) {
    int n = 0;
    // The 100-frame cap stops a scene that never switches from looping forever; in that case the
    // count returned is 100.
    while (SceneControl.current == from && n < 100) {
      Frame(update);
      ++n;
    }
    return n;
  }

  // The save file as a record, or nothing when there is none.
  static bool ReadSaveFile(SaveDataRecord* record) {
    std::ifstream in("save.dat", std::ios::binary);
    if (!in) return false;
    // Reads the whole file as raw bytes; the double parentheses keep the first argument from being
    // parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a Loaded result counts; a missing, short or unparsable file all give false, and the
    // record is meaningful only on true.
    return ParseSaveData(bytes.data(), bytes.size(), record) == SaveLoadResult::Loaded;
  }
};

// --- Shops ---

TEST_F(ScreensMoreTest, ShopCursorsWrapOverTheirGrids) {
  struct Case {
    void (*update)();
    int from;
    KeyCode key;
    int to;
  };
  // The figure results fit four rows of six: Up from 2 gives 2-6+24=20, and Down from 20 gives
  // 26-24=2. The kart results fit two rows of four: Up from 1 gives 1-4+8=5. Left and Right step
  // through the whole list and wrap at its ends, for example 0 to 23 and 7 to 0.
  const Case cases[] = {
      {UpdateFigureShop, 2, KeyCode::Up, 20},     {UpdateFigureShop, 20, KeyCode::Down, 2},
      {UpdateFigureShop, 23, KeyCode::Right, 0},  {UpdateFigureShop, 6, KeyCode::Left, 5},
      {UpdateFigureShop, 0, KeyCode::Left, 23},   {UpdateFigureShop, 11, KeyCode::Right, 12},
      {UpdateKartShop, 1, KeyCode::Up, 5},        {UpdateKartShop, 6, KeyCode::Down, 2},
      {UpdateKartShop, 0, KeyCode::Left, 7},      {UpdateKartShop, 3, KeyCode::Right, 4},
      {UpdateKartShop, 7, KeyCode::Right, 0},     {UpdateKartShop, 5, KeyCode::Up, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.update == UpdateFigureShop ? "figure " : "kart ") << c.from);
    // Resets the globals so each case starts from a new save with no notice and an idle fade.
    SetUp();
    MenuCursor = c.from;
    Frame(c.update, {c.key});
    EXPECT_EQ(MenuCursor, c.to);
  }
}

TEST_F(ScreensMoreTest, ShopPurchasesAndRefusals) {
  struct Case {
    bool kartShop;
    int item;
    int64_t money;
    bool owned;
    ShopMessageKind notice;
    int64_t moneyAfter;
  };
  // Prices come from the list checked in the next test. For example, figure 11 costs 300000, so
  // 1000000 leaves 700000; figure 22 costs 2000000, so 2000001 leaves 1; kart 6 costs 800000, so
  // 5000000 leaves 4200000.
  const Case cases[] = {
      // Short of money wins over sold out.
      {false, 0, 199999, true, ShopMessageKind::NotEnoughMoney, 199999},
      {false, 0, 200000, true, ShopMessageKind::SoldOut, 200000},
      {false, 8, 299999, false, ShopMessageKind::NotEnoughMoney, 299999},
      // Exactly the price buys and leaves nothing.
      {false, 8, 300000, false, ShopMessageKind::None, 0},
      {false, 15, 200000, false, ShopMessageKind::None, 0},
      {false, 11, 1000000, false, ShopMessageKind::None, 700000},
      {false, 12, 1999999, false, ShopMessageKind::NotEnoughMoney, 1999999},
      {false, 22, 2000001, false, ShopMessageKind::None, 1},
      {false, 13, 800000, false, ShopMessageKind::None, 0},
      {false, 23, 900000, false, ShopMessageKind::None, 100000},
      {false, 19, 300000, false, ShopMessageKind::None, 0},
      {true, 0, 100, true, ShopMessageKind::NotEnoughMoney, 100},
      {true, 2, 250000, true, ShopMessageKind::SoldOut, 250000},
      {true, 3, 320000, false, ShopMessageKind::None, 0},
      {true, 7, 799999, false, ShopMessageKind::NotEnoughMoney, 799999},
      {true, 6, 5000000, false, ShopMessageKind::None, 4200000},
      // Money below zero (a damaged save) never buys.
      {true, 4, -1, false, ShopMessageKind::NotEnoughMoney, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.kartShop ? "kart " : "figure ") << c.item << " money " << c.money);
    SetUp();
    // Points into the in-memory save, so the same pointer shows both the state set before the
    // press and the state after it.
    uint8_t* owned = c.kartShop ? &SaveData.kartOwned[c.item] : &SaveData.figureOwned[c.item];
    *owned = c.owned ? 1 : 0;
    SaveData.money = c.money;
    MenuCursor = c.item;
    Frame(c.kartShop ? UpdateKartShop : UpdateFigureShop, {KeyCode::Z});
    EXPECT_EQ(ShopMessage.kind, c.notice);
    // The expectations count the notice down from 120, one step per idle frame, including the
    // frame that raises it; that is why a refusal reads 119 here.
    EXPECT_EQ(ShopMessage.timer, c.notice == ShopMessageKind::None ? 0 : 119);
    EXPECT_EQ(SaveData.money, c.moneyAfter);
    const bool bought = c.notice == ShopMessageKind::None;
    EXPECT_EQ(*owned, (c.owned || bought) ? 1 : 0);
    SaveDataRecord file;
    // SetUp deleted any earlier file, so a file exists now only if this case's press bought
    // something.
    EXPECT_EQ(ReadSaveFile(&file), bought) << "save.dat is written by a purchase only";
    if (bought) {
      EXPECT_EQ(file.money, c.moneyAfter);
      EXPECT_EQ(c.kartShop ? file.kartOwned[c.item] : file.figureOwned[c.item], 1);
    }
    // Buying or refusing never starts a scene switch.
    EXPECT_EQ(SceneControl.fade, FadeState::Idle);
  }
}

// The price each shop shows and charges is the one on the price list.
TEST_F(ScreensMoreTest, ShopPricesAreTheListedOnes) {
  // Twenty-four figure prices in cursor order; the two rows of twelve show the pattern repeating
  // from index 12.
  const int64_t figurePrices[FigureCount] = {200000, 200000, 200000, 200000,  200000, 200000, 300000, 300000,
                                             300000, 300000, 300000, 300000,  2000000, 800000, 200000, 200000,
                                             200000, 200000, 300000, 300000,  300000, 300000, 2000000, 800000};
  const int64_t kartPrices[KartCatalogCount] = {250000, 250000, 250000, 320000, 320000, 320000, 800000, 800000};
  for (int n = 0; n < FigureCount; ++n) {
    EXPECT_EQ(GetFigurePrice(n), figurePrices[n]) << n;
    // The caption is a fixed prefix, the plain decimal price with no separators, and a fixed
    // suffix.
    EXPECT_EQ(std::string(GetFigurePriceText(n)), "価格 " + std::to_string(figurePrices[n]) + "円") << n;
  }
  for (int t = 0; t < KartCatalogCount; ++t) {
    EXPECT_EQ(KartCatalog[t].price, kartPrices[t]) << t;
    EXPECT_EQ(std::string(GetKartPriceText(t)), "価格 " + std::to_string(kartPrices[t]) + "円") << t;
  }
  // An index outside the list (24 figures, 0..23; karts from 0) gives an empty caption, not a
  // crash.
  EXPECT_STREQ(GetFigurePriceText(24), "");
  EXPECT_STREQ(GetKartPriceText(-1), "");
}

TEST_F(ScreensMoreTest, ShopNoticeShowsFor119FramesAndOnlyWhileIdle) {
  SceneControl.current = SceneId::FigureShop;
  SaveData.money = 0;
  // Figure 8 costs 300000, and with no money the Z press below is refused.
  MenuCursor = 8;
  Frame(UpdateFigureShop, {KeyCode::Z});
  // After the Z frame the timer is 119. These 118 idle frames bring it to 1, so the notice is
  // still up.
  for (int i = 0; i < 118; ++i) Frame(UpdateFigureShop);
  EXPECT_EQ(ShopMessage.kind, ShopMessageKind::NotEnoughMoney);
  // This frame takes the timer to 0, and the notice kind returns to None with it.
  Frame(UpdateFigureShop);
  EXPECT_EQ(ShopMessage.kind, ShopMessageKind::None);

  // A refusal, then a purchase: the notice runs on, the purchase leaves it alone.
  Frame(UpdateFigureShop, {KeyCode::Z});
  // The refusal reset the timer to 119, and ten idle frames bring it to 109.
  for (int i = 0; i < 10; ++i) Frame(UpdateFigureShop);
  SaveData.money = 300000;
  // A purchase does not touch the notice; its frame still counts it down, to 108, which is 120
  // minus 12 frames.
  Frame(UpdateFigureShop, {KeyCode::Z});
  EXPECT_EQ(SaveData.figureOwned[8], 1);
  EXPECT_EQ(SaveData.money, 0);
  EXPECT_EQ(ShopMessage.kind, ShopMessageKind::NotEnoughMoney);
  EXPECT_EQ(ShopMessage.timer, 120 - 12);
  // Held Z buys nothing more and the press does not repeat.
  SaveData.money = 900000;
  // This loop sets keys by hand, with no fade step. `previous` still holds Z from the purchase
  // frame, so Z reads as held on every pass. A fresh press would raise a SoldOut notice for the
  // now-owned figure and reset the timer; the 5-step countdown shows that no press was taken.
  for (int i = 0; i < 5; ++i) {
    for (auto& k : KeyState.now) k = 0;
    KeyState.now[static_cast<int>(KeyCode::Z)] = 1;
    UpdateFigureShop();
    for (int j = 0; j < 256; ++j) KeyState.previous[j] = KeyState.now[j];
  }
  EXPECT_EQ(SaveData.money, 900000);
  EXPECT_EQ(ShopMessage.timer, 120 - 12 - 5);

  // Left while the notice runs, it waits for the next shop's idle frames; the kart shop shows
  // it with its own text (the draw picks it by kind).
  Frame(UpdateFigureShop, {KeyCode::Enter});
  const int left = ShopMessage.timer;
  // A scene switch takes 25 frames after the frame that starts the fade-out, here and in the tests
  // below. The notice does not count down during any of them.
  EXPECT_EQ(RunUntilSwitch(UpdateFigureShop, SceneId::FigureShop), 25);
  EXPECT_EQ(ShopMessage.timer, left);
  SceneControl.current = SceneId::KartShop;
  // The kart shop is entered by hand with a full fade-in. Its update counts the notice only on
  // idle frames: 27 fade steps from 255 pass before the 28th update finds the fade idle.
  SceneControl.fade = FadeState::FadeIn;
  SceneControl.fadeAlpha = 255;
  for (int i = 0; i < 27; ++i) Frame(UpdateKartShop);
  EXPECT_EQ(ShopMessage.timer, left);
  Frame(UpdateKartShop);
  EXPECT_EQ(ShopMessage.timer, left - 1);
}

TEST_F(ScreensMoreTest, ShopsLeaveWithEnterForTheTitle) {
  for (bool kartShop : {false, true}) {
    SCOPED_TRACE(kartShop ? "kart shop" : "figure shop");
    SetUp();
    void (*update)() = kartShop ? UpdateKartShop : UpdateFigureShop;
    const SceneId scene = kartShop ? SceneId::KartShop : SceneId::FigureShop;
    SceneControl.current = scene;
    // If the shops took their target from `next`, the switch would go to CupSelect; the check
    // below shows it goes to the title regardless.
    SceneControl.next = SceneId::CupSelect;  // left over; the shops do not use it
    TitleMenuShown = 1;
    RaceSetup.playerKart = 1;
    // Kart 6 is unowned, which shows that leaving the kart shop copies the cursor into the
    // player's kart without checking ownership.
    MenuCursor = 6;  // kart 6 is not owned in a new save
    // X does nothing in either shop; only Enter leaves.
    Frame(update, {KeyCode::X});
    EXPECT_EQ(SceneControl.fade, FadeState::Idle);
    Frame(update, {KeyCode::Enter});
    EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
    EXPECT_EQ(RaceSetup.playerKart, kartShop ? 6 : 1);
    // While fading out, both shops ignore the cursor and the buy key: the cursor stays at 6 and no
    // notice appears.
    Frame(update, {KeyCode::Right, KeyCode::Z});  // nothing while the fade runs
    EXPECT_EQ(MenuCursor, 6);
    EXPECT_EQ(ShopMessage.kind, ShopMessageKind::None);
    EXPECT_EQ(RunUntilSwitch(update, scene), 24);
    EXPECT_EQ(SceneControl.current, SceneId::Title);
    EXPECT_EQ(SceneControl.next, SceneId::CupSelect);
    // The switch resets the menu cursor to 0 but leaves the title's menu flag as it was.
    EXPECT_EQ(MenuCursor, 0);
    EXPECT_EQ(TitleMenuShown, 1);
  }
}

// --- Time Attack ranking ---

TEST_F(ScreensMoreTest, RankingTimesSplitIntoMinutesSecondsAndHundredths) {
  struct Case {
    int64_t time;
    int64_t m, s, h;
  };
  // The expected parts give 10,000,000 units per second (834500000 is 83.45 s) and 600,000,000 per
  // minute. The cap splits as 99 min, 59 s, with 9999999 left over, which truncates to 99
  // hundredths. Hundredths are truncated, not rounded: 99999 gives 0, and 61×166666=10166626 gives
  // 1 s with 166626 left, which is 1 hundredth.
  const Case cases[] = {
      {834500000, 1, 23, 45},           // 1:23.45
      {7200000000, 12, 0, 0},           // exactly 12 minutes
      {59999999999, 99, 59, 99},        // the cap, an empty record
      {0, 0, 0, 0},
      {99999, 0, 0, 0},                 // below a hundredth
      {166666 * 61, 0, 1, 1},           // 61 frames, 1.0166 s
  };
  for (const Case& c : cases) {
    const RankingTimeParts t = SplitRankingTime(c.time);
    EXPECT_EQ(t.minutes, c.m) << c.time;
    EXPECT_EQ(t.seconds, c.s) << c.time;
    EXPECT_EQ(t.hundredths, c.h) << c.time;
  }
  EXPECT_STREQ(GetRankingCourseCaption(0), "マウンテンカップ コース1");
  EXPECT_STREQ(GetRankingCourseCaption(7), "砂漠カップ コース2");
  EXPECT_STREQ(GetRankingCourseCaption(11), "海岸カップ コース3");
  // There are twelve courses, indices 0..11; index 12 has no caption.
  EXPECT_STREQ(GetRankingCourseCaption(12), "");
}

TEST_F(ScreensMoreTest, RankingCourseClampsAndOnlyXLeaves) {
  SceneControl.current = SceneId::TimeAttackRanking;
  // The course index clamps at both ends, with no wrap: Left at 0 stays 0, and 14 Rights stop at
  // 11.
  Frame(UpdateTimeAttackRanking, {KeyCode::Left});
  EXPECT_EQ(RaceSetup.courseIndex, 0);
  for (int i = 0; i < 14; ++i) Frame(UpdateTimeAttackRanking, {KeyCode::Right});
  EXPECT_EQ(RaceSetup.courseIndex, 11);
  // Left and Right in the same frame leave the index unchanged at the top bound.
  Frame(UpdateTimeAttackRanking, {KeyCode::Left, KeyCode::Right});
  EXPECT_EQ(RaceSetup.courseIndex, 11);
  // Enter, Up, Down and Z neither start a fade nor move the course; X is the only exit.
  Frame(UpdateTimeAttackRanking, {KeyCode::Enter, KeyCode::Up, KeyCode::Down, KeyCode::Z});
  EXPECT_EQ(SceneControl.fade, FadeState::Idle);
  EXPECT_EQ(RaceSetup.courseIndex, 11);
  // A nonzero cursor shows that the switch below resets it to 0.
  MenuCursor = 6;
  Frame(UpdateTimeAttackRanking, {KeyCode::X});
  EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
  // Once the fade-out runs, Left no longer moves the course.
  Frame(UpdateTimeAttackRanking, {KeyCode::Left});
  EXPECT_EQ(RaceSetup.courseIndex, 11);
  EXPECT_EQ(RunUntilSwitch(UpdateTimeAttackRanking, SceneId::TimeAttackRanking), 24);
  EXPECT_EQ(SceneControl.current, SceneId::Title);
  EXPECT_EQ(MenuCursor, 0);
}

// --- Free Drive settings ---

class FreeDriveTest : public ScreensMoreTest {
 protected:
  void SetUp() override {
    ScreensMoreTest::SetUp();
    // What the title's Free Drive entry leaves.
    RaceSetup.freeDrive = 1;
    RaceSetup.engineClass = EngineClass::Class150cc;
    RaceSetup.kartCount = 12;
    RaceSetup.laps = 3;
    RaceSetup.timeOfDay = TimeOfDay::Morning;
    RaceSetup.mirror = 0;
    SceneControl.current = SceneId::FreeDriveSettings;
  }
  static std::string Row(FreeDriveRow row) {
    // A 96-byte buffer; FormatFreeDriveRow is given its size, and the result is read back as a C
    // string.
    char text[96];
    FormatFreeDriveRow(row, text, sizeof text);
    return text;
  }
};

TEST_F(FreeDriveTest, ValuesStayWithinTheirBounds) {
  struct Case {
    int row;
    KeyCode key;
    int presses;
    const char* caption;
  };
  // From the starting values: the engine class steps 150 to 100 and stops there, and 4 Rights stop
  // at 250. Opponents are shown as kart count minus one, so 11 Lefts from 12 karts reach 0
  // opponents, and 1 Right stays at 11. Laps run 2 to 9 in these cases, the time of day stops at
  // its last choice after enough Rights, and mirror mode stops at on instead of toggling.
  const Case cases[] = {
      {0, KeyCode::Left, 3, "排気量 100cc"},        {0, KeyCode::Right, 4, "排気量 250cc"},
      {0, KeyCode::Right, 1, "排気量 200cc"},       {1, KeyCode::Left, 11, "COM 0人 + 自分"},
      {1, KeyCode::Left, 20, "COM 0人 + 自分"},     {1, KeyCode::Right, 1, "COM 11人 + 自分"},
      {2, KeyCode::Left, 5, "ラップ数 2周"},        {2, KeyCode::Right, 9, "ラップ数 9周"},
      {3, KeyCode::Left, 1, "コース時間帯 朝"},     {3, KeyCode::Right, 2, "コース時間帯 夕方"},
      {3, KeyCode::Right, 3, "コース時間帯 夜"},    {3, KeyCode::Right, 6, "コース時間帯 真夜中"},
      {4, KeyCode::Left, 1, "ミラーモード オフ"},   {4, KeyCode::Right, 3, "ミラーモード オン"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " presses " << c.presses);
    SetUp();
    MenuCursor = c.row;
    for (int i = 0; i < c.presses; ++i) Frame(UpdateFreeDriveSettings, {c.key});
    EXPECT_EQ(Row(static_cast<FreeDriveRow>(c.row)), c.caption);
    // Left and Right change only the value; they never move the row cursor.
    EXPECT_EQ(MenuCursor, c.row);
  }
  // The bounds themselves, on the race choices.
  SetUp();
  MenuCursor = 1;
  for (int i = 0; i < 20; ++i) Frame(UpdateFreeDriveSettings, {KeyCode::Left});
  // One kart is the player alone, which the caption shows as zero opponents.
  EXPECT_EQ(RaceSetup.kartCount, 1);
  MenuCursor = 2;
  for (int i = 0; i < 20; ++i) Frame(UpdateFreeDriveSettings, {KeyCode::Right});
  EXPECT_EQ(RaceSetup.laps, 9);
}

TEST_F(FreeDriveTest, CursorClampsAndTheValueChangedIsTheRowReached) {
  // The row cursor clamps: Up at row 0 stays at 0.
  Frame(UpdateFreeDriveSettings, {KeyCode::Up});
  EXPECT_EQ(MenuCursor, 0);
  // Down moves the cursor before Left is applied, so Left changes row 1's value (karts 12 to 11)
  // and leaves the engine class untouched.
  Frame(UpdateFreeDriveSettings, {KeyCode::Down, KeyCode::Left});  // row 1 reached first
  EXPECT_EQ(MenuCursor, 1);
  EXPECT_EQ(RaceSetup.kartCount, 11);
  EXPECT_EQ(RaceSetup.engineClass, EngineClass::Class150cc);
  // Six Downs from row 1 stop at row 4, the last row.
  for (int i = 0; i < 6; ++i) Frame(UpdateFreeDriveSettings, {KeyCode::Down});
  EXPECT_EQ(MenuCursor, 4);
  // Up reaches row 3 first, so Right sets the time of day from Morning to Noon and mirror mode
  // stays off.
  Frame(UpdateFreeDriveSettings, {KeyCode::Up, KeyCode::Right});
  EXPECT_EQ(RaceSetup.timeOfDay, TimeOfDay::Noon);
  EXPECT_EQ(RaceSetup.mirror, 0);
  // The flag is set again whenever it is found cleared.
  RaceSetup.freeDrive = 0;
  Frame(UpdateFreeDriveSettings);
  EXPECT_EQ(RaceSetup.freeDrive, 1);
}

TEST_F(FreeDriveTest, EnterGoesOnXGoesBackAndBothAtOnceGoBack) {
  struct Case {
    std::initializer_list<KeyCode> keys;
    SceneId next;
  };
  // When Enter and X are both pressed, X wins and the scene goes back to the title.
  const Case cases[] = {
      {{KeyCode::Enter}, SceneId::FigureSelect},
      {{KeyCode::X}, SceneId::Title},
      {{KeyCode::Enter, KeyCode::X}, SceneId::Title},
  };
  for (const Case& c : cases) {
    SetUp();
    MenuCursor = 3;
    // Changes the time of day first, so the checks below can show that the change survives the
    // exit.
    Frame(UpdateFreeDriveSettings, {KeyCode::Right});
    // A nonzero rotation shows that every exit resets the figure preview.
    FigurePreviewRotation = Vector3{1, 2, 3};
    Frame(UpdateFreeDriveSettings, c.keys);
    EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
    // Both the value keys and the cursor keys are ignored while fading out.
    Frame(UpdateFreeDriveSettings, {KeyCode::Right, KeyCode::Down});  // fading: ignored
    EXPECT_EQ(RaceSetup.timeOfDay, TimeOfDay::Noon);
    EXPECT_EQ(RunUntilSwitch(UpdateFreeDriveSettings, SceneId::FreeDriveSettings), 24);
    EXPECT_EQ(SceneControl.current, c.next);
    EXPECT_EQ(MenuCursor, 0);
    EXPECT_EQ(FigurePreviewRotation.x, 0.0f);
    EXPECT_EQ(FigurePreviewRotation.y, 0.0f);
    EXPECT_EQ(FigurePreviewRotation.z, 0.0f);
    EXPECT_EQ(RaceSetup.timeOfDay, TimeOfDay::Noon);  // kept for the race
  }
}

// --- Mission Run level select ---

TEST_F(ScreensMoreTest, MissionLevelsUnlockByTheirOwnRanksAlone) {
  using R = MissionRank;
  struct Case {
    const char* name;
    std::vector<R> ranks;  // from index 0
    int unlocked;
  };
  // MissionRank values are used by name only, and the cases store them as bytes in the save.
  const R C = R::C, B = R::B, A = R::A, D = R::D, N = R::None;
  // Ranks are stored five per level, in order. Levels 1 to 3 each unlock the next index when all
  // five of their ranks are C or better, and level 4 needs all five at A. A D or an unplayed
  // mission blocks its level, and each level is judged on its own ranks, so level 2 alone unlocks
  // index 2. The highest qualifying level wins, and level 5's ranks add nothing.
  const Case cases[] = {
      {"new save", {}, 0},
      {"level 1 C or better", {C, C, B, A, C}, 1},
      {"one D in level 1", {C, C, D, A, C}, 0},
      {"one unplayed in level 1", {C, C, N, A, C}, 0},
      {"levels 1-3 C", {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C}, 3},
      {"level 4 one B", {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, A, A, A, A, B}, 3},
      {"level 4 all A", {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, A, A, A, A, A}, 4},
      {"level 2 without level 1", {N, N, N, N, N, C, C, C, C, C}, 2},
      {"level 4 alone", {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, A, A, A, A, A}, 4},
      {"level 5 unlocks nothing",
       {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, A, A, A, A, A}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (size_t i = 0; i < c.ranks.size(); ++i) SaveData.missionRanks[i] = static_cast<uint8_t>(c.ranks[i]);
    EXPECT_EQ(ComputeUnlockedMissionLevel(), c.unlocked);
    // The cursor cannot pass the highest unlocked level.
    SceneControl.current = SceneId::MissionRunLevelSelect;
    // Six Downs would go past every level, so the cursor ends at the unlocked bound. The update
    // also stores that bound in UnlockedMissionLevel itself.
    for (int i = 0; i < 6; ++i) Frame(UpdateMissionRunLevelSelect, {KeyCode::Down});
    EXPECT_EQ(UnlockedMissionLevel, c.unlocked);
    EXPECT_EQ(MenuCursor, c.unlocked);
  }
}

TEST_F(ScreensMoreTest, MissionLevelEnterStoresTheLevelReachedThisFrame) {
  struct Case {
    int cursor;
    std::initializer_list<KeyCode> keys;
    int stored;
  };
  // All fifteen ranks of levels 1 to 3 are B, so index 3 is unlocked. The cursor move and Enter
  // are handled in the same frame, and the stored level is the one after the move, clamped to the
  // range 0..3.
  const Case cases[] = {
      {3, {KeyCode::Down, KeyCode::Enter}, 3},  // already on the highest: stays
      {2, {KeyCode::Up, KeyCode::Enter}, 1},
      {0, {KeyCode::Up, KeyCode::Enter}, 0},
      {2, {KeyCode::Down, KeyCode::Enter}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    SetUp();
    for (int i = 0; i < 15; ++i) SaveData.missionRanks[i] = static_cast<uint8_t>(MissionRank::B);
    SceneControl.current = SceneId::MissionRunLevelSelect;
    MenuCursor = c.cursor;
    Frame(UpdateMissionRunLevelSelect, c.keys);
    EXPECT_EQ(RaceSetup.missionLevel, c.stored);
    EXPECT_EQ(SceneControl.next, SceneId::MissionRunMissionSelect);
    // A nonzero yaw shows that the switch resets the preview rotation.
    FigurePreviewRotation = Vector3{0, 1, 0};
    EXPECT_EQ(RunUntilSwitch(UpdateMissionRunLevelSelect, SceneId::MissionRunLevelSelect), 25);
    EXPECT_EQ(SceneControl.current, SceneId::MissionRunMissionSelect);
    EXPECT_EQ(MenuCursor, 0);
    EXPECT_EQ(FigurePreviewRotation.y, 0.0f);
  }
}

TEST_F(ScreensMoreTest, MissionLevelCursorFallsToTheUnlockedLevelEvenWhileFading) {
  SceneControl.current = SceneId::MissionRunLevelSelect;
  SceneControl.fade = FadeState::FadeIn;
  SceneControl.fadeAlpha = 255;
  // The clamp applies even during a fade-in. A new save unlocks only index 0, so a leftover cursor
  // of 4 drops to 0 on the first frame.
  MenuCursor = 4;  // from a save whose ranks were lowered since
  Frame(UpdateMissionRunLevelSelect);
  EXPECT_EQ(MenuCursor, 0);
  // X goes back to the title.
  SetUp();
  SceneControl.current = SceneId::MissionRunLevelSelect;
  Frame(UpdateMissionRunLevelSelect, {KeyCode::X});
  EXPECT_EQ(SceneControl.next, SceneId::Title);
  RunUntilSwitch(UpdateMissionRunLevelSelect, SceneId::MissionRunLevelSelect);
  EXPECT_EQ(SceneControl.current, SceneId::Title);
}

// --- Mission Run mission select ---

TEST_F(ScreensMoreTest, MissionTextsMatchTheRatingLimits) {
  struct Case {
    int level, mission;
    const char* goal1;
    const char* goal2;
    const char* ranks[4];
  };
  // In each case the A, B and C limits rise in that order, and the D line reuses the C limit,
  // stated as "or more" instead of "within".
  const Case cases[] = {
      {0, 0, "赤い壁に当たらず", "ゴールを目指せ!!", {"7秒以内 ランクA", "8秒以内 ランクB", "10秒以内 ランクC", "10秒以上 ランクD"}},
      {0, 3, "竜巻に当たらず", "ゴールを目指せ!!", {"24秒以内 ランクA", "27秒以内 ランクB", "30秒以内 ランクC", "30秒以上 ランクD"}},
      {0, 4, "コースにあるダイヤを", "20個集めろ!!", {"34秒以内 ランクA", "36秒以内 ランクB", "40秒以内 ランクC", "40秒以上 ランクD"}},
      {1, 1, "緑コマに当たらず", "ゴールを目指せ!!", {"13秒以内 ランクA", "14秒以内 ランクB", "15秒以内 ランクC", "15秒以上 ランクD"}},
      {2, 2, "65秒以内に", "ゴールを目指せ!!", {"65秒以内 ランクA", "68秒以内 ランクB", "70秒以内 ランクC", "70秒以上 ランクD"}},
      {3, 4, "コースにあるダイヤを", "144個集めろ!!", {"55秒以内 ランクA", "56秒以内 ランクB", "57秒以内 ランクC", "57秒以上 ランクD"}},
      {4, 2, "149秒以内に", "ゴールを目指せ!!", {"149秒以内 ランクA", "150秒以内 ランクB", "151秒以内 ランクC", "151秒以上 ランクD"}},
      {4, 4, "コースにあるダイヤを", "256個集めろ!!", {"175秒以内 ランクA", "176秒以内 ランクB", "177秒以内 ランクC", "177秒以上 ランクD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level + 1 << " mission " << c.mission + 1);
    MissionTextLines lines;
    ASSERT_TRUE(FormatMissionTexts(c.level, c.mission, &lines));
    EXPECT_STREQ(lines.goal[0], c.goal1);
    EXPECT_STREQ(lines.goal[1], c.goal2);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(lines.ranks[i], c.ranks[i]);
  }
  MissionTextLines lines;
  // A level or mission outside 0..4 returns false and clears the lines, which the checks read as
  // empty strings.
  for (auto [level, mission] : {std::pair{5, 0}, std::pair{-1, 0}, std::pair{0, 5}, std::pair{0, -1}}) {
    EXPECT_FALSE(FormatMissionTexts(level, mission, &lines));
    EXPECT_STREQ(lines.goal[0], "");
    EXPECT_STREQ(lines.ranks[3], "");
  }
  const char* captions[] = {"ランク - ", "ランク D ", "ランク C ", "ランク B ", "ランク A ", ""};
  // Indices 0 to 4 give a caption for unplayed and for ranks D to A; index 5 is out of range and
  // gives an empty caption.
  for (int r = 0; r < 6; ++r) EXPECT_STREQ(GetMissionRankCaption(r), captions[r]);
}

TEST_F(ScreensMoreTest, MissionCursorIsTheRaceChoiceAndTheExitsSetTheCursors) {
  SceneControl.current = SceneId::MissionRunMissionSelect;
  RaceSetup.missionLevel = 2;
  RaceSetup.mission = 3;  // kept from an earlier level
  // The mission cursor starts from the stored race choice, 3 here. The first Down reaches 4 and
  // the second clamps there.
  Frame(UpdateMissionRunMissionSelect, {KeyCode::Down});
  Frame(UpdateMissionRunMissionSelect, {KeyCode::Down});
  EXPECT_EQ(RaceSetup.mission, 4);
  // Up clamps at mission 0.
  for (int i = 0; i < 6; ++i) Frame(UpdateMissionRunMissionSelect, {KeyCode::Up});
  EXPECT_EQ(RaceSetup.mission, 0);

  // X: back to the level select with its cursor on this level.
  MenuCursor = 9;
  FigurePreviewRotation = Vector3{0, 2, 0};
  Frame(UpdateMissionRunMissionSelect, {KeyCode::X});
  EXPECT_EQ(RunUntilSwitch(UpdateMissionRunMissionSelect, SceneId::MissionRunMissionSelect), 25);
  EXPECT_EQ(SceneControl.current, SceneId::MissionRunLevelSelect);
  EXPECT_EQ(MenuCursor, 2);
  EXPECT_EQ(FigurePreviewRotation.y, 0.0f);

  // Enter: on to figure select, whose cursor is left as it is.
  SceneControl.current = SceneId::MissionRunMissionSelect;
  // Sets the fade idle by hand so the update takes input at once, whatever fade state the earlier
  // switch left.
  SceneControl.fade = FadeState::Idle;
  MenuCursor = 9;
  // Down is applied before Enter, so the mission stored is 1.
  Frame(UpdateMissionRunMissionSelect, {KeyCode::Down, KeyCode::Enter});
  EXPECT_EQ(RaceSetup.mission, 1);
  RunUntilSwitch(UpdateMissionRunMissionSelect, SceneId::MissionRunMissionSelect);
  EXPECT_EQ(SceneControl.current, SceneId::FigureSelect);
  // The Enter exit does not touch the cursor, so figure select gets 9 as it was.
  EXPECT_EQ(MenuCursor, 9);
}

// --- Staff credits ---

// Where a line stands in its n-th frame (counted from 1) and the frame it is replaced in.
TEST_F(ScreensMoreTest, CreditLinesRiseStandAndLeaveOnTime) {
  struct Probe {
    int frame, y;
  };
  struct Case {
    bool large;
    std::vector<Probe> probes;
    int replacedIn;
  };
  // At 640x360 a line rises 2 px a frame from 360 and stops at half height, 180, in frame 90. It
  // holds 100 frames, then climbs 5 px a frame: frame 234 is 175-44×5=-45, and frame 235 brings
  // the next line. At 1280x720 the steps are 5 and 10 px: 720-72×5=360, then 350-44×10=-90, and
  // the next line comes in frame 217.
  const Case cases[] = {
      {false, {{1, 358}, {89, 182}, {90, 180}, {189, 180}, {190, 175}, {234, -45}}, 235},
      {true, {{1, 715}, {72, 360}, {171, 360}, {172, 350}, {216, -90}}, 217},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.large ? "1280x720" : "640x360");
    SetUp();
    // Both the resolution setting and the screen size are set, so the result holds whichever of
    // the two the credits read.
    GameSettings.resolution = c.large ? 1 : 0;
    ScreenSize = c.large ? ScreenSizeRecord{1280, 720} : ScreenSizeRecord{640, 360};
    SceneControl.current = SceneId::StaffCredits;
    StaffCreditsScroll = {0, ScreenSize.height, 0};
    size_t next = 0;
    int frame = 0;
    while (StaffCreditsScroll.line == 0 && frame < 1000) {
      Frame(UpdateStaffCredits);
      ++frame;
      if (next < c.probes.size() && c.probes[next].frame == frame) {
        EXPECT_EQ(StaffCreditsScroll.y, c.probes[next].y) << "frame " << frame;
        ++next;
      }
    }
    EXPECT_EQ(next, c.probes.size());
    EXPECT_EQ(frame, c.replacedIn);
    EXPECT_EQ(StaffCreditsScroll.line, 1);
    // The next line starts over: back at the screen height with its hold counter at 0.
    EXPECT_EQ(StaffCreditsScroll.y, ScreenSize.height);
    EXPECT_EQ(StaffCreditsScroll.hold, 0);
    // The next line starts over from the bottom edge in the same way.
    for (int i = 0; i < c.replacedIn; ++i) Frame(UpdateStaffCredits);
    EXPECT_EQ(StaffCreditsScroll.line, 2);
  }
}

TEST_F(ScreensMoreTest, CreditsBlankPassHoldsAFaintVeilThenFadeToTheTitle) {
  SceneControl.current = SceneId::StaffCredits;
  HideFrameRate = 1;
  TitleMenuShown = 1;
  // The last line, just before it leaves.
  StaffCreditsScroll = {15, -45, 100};
  Frame(UpdateStaffCredits);
  EXPECT_EQ(StaffCreditsScroll.line, 16);
  EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
  // The update restarts the fade-out at alpha 10 while the fade step runs after it in the same
  // frame, so alpha reads 10.
  EXPECT_EQ(SceneControl.fadeAlpha, 10);
  int frames = 1;
  while (StaffCreditsScroll.line == 16 && frames < 1000) {
    // Enter and X are fresh presses on every frame here, yet the blank pass can't be skipped and
    // never switches the scene early.
    Frame(UpdateStaffCredits, {KeyCode::Enter, KeyCode::X});
    ++frames;
    if (StaffCreditsScroll.line == 16) {
      EXPECT_EQ(SceneControl.fadeAlpha, 10);
      EXPECT_EQ(SceneControl.current, SceneId::StaffCredits);
    }
  }
  EXPECT_EQ(frames, 1 + 235);
  EXPECT_EQ(StaffCreditsScroll.line, 17);
  EXPECT_EQ(SceneControl.fadeAlpha, 20);  // the pass's last restart, and one step since
  EXPECT_EQ(RunUntilSwitch(UpdateStaffCredits, SceneId::StaffCredits), 24);
  EXPECT_EQ(SceneControl.current, SceneId::Title);
  // Leaving the credits clears the title's menu flag and the frame-rate hiding flag.
  EXPECT_EQ(TitleMenuShown, 0);
  EXPECT_EQ(HideFrameRate, 0);
}

TEST_F(ScreensMoreTest, CreditsStartTheirFadeWhateverTheFadeState) {
  // A fade still running in when the blank pass begins is replaced by the fade-out.
  SceneControl.current = SceneId::StaffCredits;
  SceneControl.fade = FadeState::FadeIn;
  SceneControl.fadeAlpha = 200;
  StaffCreditsScroll = {16, 100, 100};
  Frame(UpdateStaffCredits);
  EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
  EXPECT_EQ(SceneControl.fadeAlpha, 10);
  // These checks read the credit text table directly, at indices 0 and 14.
  EXPECT_EQ(std::string(StaffCreditLines[0]), "【スタッフクレジット】");
  EXPECT_EQ(std::string(StaffCreditLines[14]), "楽しんでくれた人はうれしいです。");
}

}  // namespace
