// The race overlay, the mini-map and the results and pause panels, drawn with the sample data's
// pictures on the offscreen kit at both resolutions. Every case saves its screenshot under
// HUD_SHOT_DIR; the checks look at where things land and which texts are there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "files/archive/archive.h"
#include "files/archive/archive_streams.h"
#include "files/registration.h"
#include "game_config.h"
#include "kit/draw2d.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "race/course_loading.h"
#include "race/course_package.h"
#include "race/race_hud.h"
#include "race/race_records.h"
#include "tests/support/sample_data.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  int r, g, b;
};

struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  Rgb At(int x, int y) const {
    const size_t i = (size_t(y) * w + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The picture behind the overlay: sky over grass, split at the middle.
constexpr Rgb kSky = {90, 140, 210};
constexpr Rgb kGrass = {50, 110, 50};
Rgb Background(int y, int h) { return y < h / 2 ? kSky : kGrass; }

// Colours the sample pictures are painted with.
constexpr Rgb kCountdownRows[4] = {{255, 80, 80}, {255, 170, 40}, {255, 240, 60}, {80, 240, 110}};
constexpr Rgb kPlayerMarker = {255, 230, 30};
constexpr Rgb kComputerMarker = {60, 150, 255};
constexpr Rgb kItemMarker = {255, 60, 60};
constexpr Rgb kRed = {255, 0, 0};

struct Span {
  int left = -1, right = -1, count = 0;
};

// White text pixels (the text colour, not its black edge) in a box.
Span WhiteSpan(const Shot& s, int x1, int y1, int x2, int y2) {
  Span span;
  for (int y = std::max(y1, 0); y < std::min(y2, s.h); ++y)
    for (int x = std::max(x1, 0); x < std::min(x2, s.w); ++x) {
      const Rgb c = s.At(x, y);
      if (c.r > 235 && c.g > 235 && c.b > 235) {
        if (span.left < 0 || x < span.left) span.left = x;
        if (x > span.right) span.right = x;
        ++span.count;
      }
    }
  return span;
}

int CountNear(const Shot& s, int x1, int y1, int x2, int y2, Rgb colour, int tolerance) {
  int n = 0;
  for (int y = std::max(y1, 0); y < std::min(y2, s.h); ++y)
    for (int x = std::max(x1, 0); x < std::min(x2, s.w); ++x) n += Near(s.At(x, y), colour, tolerance) ? 1 : 0;
  return n;
}

class RaceHudTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!test_support::HaveSampleData(HUD_DATA_BIN)) return;
    large_ = GetParam();
    k_ = large_ ? 2 : 1;
    char folder[] = "/tmp/race_hud_gl_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    previous_ = fs::current_path();
    fs::current_path(folder_);
    fs::create_symlink(HUD_DATA_BIN, folder_ / "Data.bin");
    fs::create_directories(HUD_SHOT_DIR);

    ResetKitForTesting();
    RegisterGameFileReaders();
    GameSettings = GameSettingsRecord{};
    GameSettings.resolution = static_cast<int32_t>(large_ ? ScreenResolution::Large : ScreenResolution::Small);
    ScreenSize = large_ ? ScreenSizeRecord{1280, 720} : ScreenSizeRecord{640, 360};
    SetLogOutput(0);
    SetScreenMode(ScreenSize.width, ScreenSize.height, 32, 60);
    ASSERT_EQ(InitializeKit(), 0);
    ShaderModelLevel = QueryShaderModel();
    SetArchiveFileExtension(u"bin");
    SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
    SelectDrawTarget(DrawTargetBackBuffer);
    SetDrawFilterMode(1);
    fontSize_[0] = 24 * k_;
    fontSize_[1] = 20 * k_;
    fontSize_[2] = 12 * k_;
    FontSet.large = CreateFontToHandle("メイリオ", fontSize_[0], 9, 1, -1, large_ ? 3 : 2, 0, -1);
    FontSet.medium = CreateFontToHandle("メイリオ", fontSize_[1], 9, 1, -1, large_ ? 3 : 2, 0, -1);
    FontSet.small = CreateFontToHandle("メイリオ", fontSize_[2], 9, 1, -1, large_ ? 3 : 2, 0, -1);
    ClearAssetTablesForTesting();
    LoadTextures();
    for (int i = 0; i < TextureSlotCount; ++i) ASSERT_GT(TextureTable[i], 0) << "texture slot " << i;
    MiniMapScreen = CreateOffscreenImage(128 * k_, 128 * k_, 0);
    ASSERT_GT(MiniMapScreen, 0);

    ResetRaceSetup();
    RaceSetup.freeDrive = 1;
    RaceSetup.cup = Cup::Mountain;
    RaceSetup.course = 1;
    RaceSetup.laps = 3;
    RaceSetup.timeOfDay = TimeOfDay::Noon;
    CourseGraphics = CourseGraphicsRecord{};
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    ASSERT_GT(CourseInfo.mapViewSize, 0.0f);

    ResetRaceSetup();
    ResetKartTable();
    ResetItemPools();
    RaceState = RaceStateRecord{};
    RaceResult = RaceResultRecord{};
    SaveData = SaveDataRecord{};
    RaceSetup.cup = Cup::Mountain;
    RaceSetup.course = 1;
    RaceSetup.laps = 3;
    RaceSetup.kartCount = 1;
    RaceState.phase = RacePhase::Racing;
    RaceState.frame = 300;
    KartTable.lap[0] = 1;
  }

  void TearDown() override {
    ResetKitForTesting();
    if (!folder_.empty()) {
      fs::current_path(previous_);
      fs::remove_all(folder_);
    }
  }

  int W() const { return ScreenSize.width; }
  int H() const { return ScreenSize.height; }

  // The overlay of this resolution over the plain background, flipped, read back and saved.
  Shot DrawOverlay(const std::string& name) {
    SelectDrawTarget(DrawTargetBackBuffer);
    ClearScreen(nullptr);
    FillRectangle(0, 0, W(), H() / 2, MakeColor(kSky.r, kSky.g, kSky.b));
    FillRectangle(0, H() / 2, W(), H(), MakeColor(kGrass.r, kGrass.g, kGrass.b));
    if (large_) {
      DrawRaceHudLarge();
    } else {
      DrawRaceHudSmall();
    }
    return Capture(name);
  }

  Shot Capture(const std::string& name) {
    FlipScreen();
    Shot s;
    EXPECT_TRUE(ReadBackBufferForTesting(&s.w, &s.h, &s.rgba));
    const std::string path = std::string(HUD_SHOT_DIR) + "/" + name + (large_ ? "_large" : "_small") + ".png";
    SaveBackBufferPngForTesting(path.c_str());
    return s;
  }

  // The text lies centred at y (Small coordinates) in the font of that index (0 large,
  // 1 medium, 2 small): its white pixels start and end where a centred text of its width does.
  // The whole row is searched: nothing else white may lie on it.
  void ExpectCentredText(const Shot& s, int smallY, int font, const char* text) {
    const int width = GetTextWidth(text, CountCharacters(text), Font(font));
    ExpectTextAt(s, W() / 2 - width / 2, smallY * k_, font, text, 0, W());
  }

  // The text's white ink starts just after x and ends a little before x + width (a trailing
  // 。 or . leaves part of its cell empty). Searched between x1 and x2 only.
  void ExpectTextAt(const Shot& s, int x, int y, int font, const char* text, int x1, int x2) {
    SCOPED_TRACE(text);
    const int width = GetTextWidth(text, CountCharacters(text), Font(font));
    const int size = fontSize_[font];
    const Span span = WhiteSpan(s, x1, y + size / 8, x2, y + size);
    ASSERT_GT(span.count, 0);
    const int slack = 3 * k_;
    EXPECT_GE(span.left, x - 1);
    EXPECT_LE(span.left, x + slack + size / 4);
    EXPECT_LE(span.right, x + width);
    EXPECT_GE(span.right, x + width - slack - size * 2 / 3);
  }
  void ExpectTextAt(const Shot& s, int x, int y, int font, const char* text) {
    ExpectTextAt(s, x, y, font, text, x - 10 * k_, x + GetTextWidth(text, CountCharacters(text), Font(font)) + 10 * k_);
  }

  void ExpectNoTextBand(const Shot& s, int smallY, int font) {
    const int size = fontSize_[font];
    const int y = smallY * k_;
    EXPECT_EQ(WhiteSpan(s, 0, y + size / 8, W(), y + size).count, 0) << "text at y " << y;
  }

  KitHandle Font(int font) const { return font == 0 ? FontSet.large : font == 1 ? FontSet.medium : FontSet.small; }

  bool large_ = false;
  int k_ = 1;
  int fontSize_[3] = {};
  fs::path folder_, previous_;
};

// A Grand Prix race a moment into the countdown, with twelve karts and items on the course.
TEST_P(RaceHudTest, GrandPrixCountdownShowsEveryLiveElement) {
  RaceSetup.kartCount = 12;
  RaceSetup.course = 2;
  RaceState.phase = RacePhase::Countdown;
  RaceState.frame = 100;
  RaceState.raceTime = 600000000LL * 1 + 10000000LL * 23 + 100000LL * 45;  // 01:23.45
  RaceState.speedDigits[0] = 0;  // 060: the needle at the dial's 60
  RaceState.speedDigits[1] = 6;
  RaceState.speedDigits[2] = 0;
  RaceState.speedNeedle = 6.0 / 10 - 0.7;
  KartTable.lap[0] = 2;
  KartTable.racePosition[0] = 3;
  KartTable.holderState[0] = HeldItemState::Roulette;
  KartTable.rouletteFrames[0] = 9;
  for (int i = 0; i < 12; ++i) {
    const float a = 0.5f * i;
    KartTable.position[i] = {std::cos(a) * CourseInfo.mapViewSize * 0.3f, 0, std::sin(a) * CourseInfo.mapViewSize * 0.3f};
    KartTable.rotation[i].y = a;
  }
  GreenComaPool.state[3] = ItemSlotState::Active;
  GreenComaPool.position[3] = {CourseInfo.mapViewSize * 0.1f, 0, 0};
  BakudanPool.state[0] = BakudanState::Exploding;
  BakudanPool.position[0] = {0, 0, CourseInfo.mapViewSize * 0.2f};

  const Shot s = DrawOverlay("grandprix_countdown");
  ExpectTextAt(s, 10 * k_, 10 * k_, 0, "タイム 01:23.45");
  ExpectTextAt(s, 450 * k_, 10 * k_, 0, "ラップ 2/3");
  ExpectCentredText(s, 50, 0, "マウンテンカップ 2/3");
  // Countdown row 0 in its box, nowhere left of it.
  EXPECT_GT(CountNear(s, 120 * k_, 130 * k_, 520 * k_, 230 * k_, kCountdownRows[0], 30), 100 * k_ * k_);
  EXPECT_EQ(CountNear(s, 0, 130 * k_, 118 * k_, 230 * k_, kCountdownRows[0], 30), 0);
  // The frame of the item holder and the red mini-map frame.
  EXPECT_GT(CountNear(s, 288 * k_, 290 * k_, 352 * k_, 354 * k_, {255, 200, 40}, 40), 0);
  const int x1 = large_ ? 950 : 475, y1 = large_ ? 190 : 95, x2 = large_ ? 1210 : 605;
  EXPECT_TRUE(Near(s.At(x1, y1 + 40), kRed, 0));
  const Rgb inner = s.At(x1 + 1, y1 + 40);  // under the map picture's half-transparent edge
  EXPECT_GT(inner.r, inner.g + 60);
  EXPECT_TRUE(Near(s.At(x2 - 1, y1 + 40), kRed, 0));
  EXPECT_FALSE(Near(s.At(x1 - 1, y1 + 40), kRed, 20));
  // Every kart marker: one player, eleven computers; item markers for the shell and the blast.
  EXPECT_GT(CountNear(s, x1, y1, x2, y1 + 130 * k_, kPlayerMarker, 30), 0);
  EXPECT_GT(CountNear(s, x1, y1, x2, y1 + 130 * k_, kComputerMarker, 30), 11 * 4);
  EXPECT_GT(CountNear(s, x1, y1, x2, y1 + 130 * k_, kItemMarker, 30), 2 * 4);
}

// The title and the countdown pictures over the frames around their limits.
TEST_P(RaceHudTest, CountdownRowsAndTitleFollowTheFrame) {
  struct Case {
    RacePhase phase;
    int frame;
    int row;  // -1: no picture
    bool title;
  };
  const Case cases[] = {
      {RacePhase::Countdown, 0, -1, false},   {RacePhase::Countdown, 59, -1, false},
      {RacePhase::Countdown, 60, 0, true},    {RacePhase::Countdown, 119, 0, true},
      {RacePhase::Countdown, 120, 1, true},   {RacePhase::Countdown, 180, 2, true},
      {RacePhase::Countdown, 239, 2, true},   {RacePhase::Go, 240, 3, false},
      {RacePhase::Go, 299, 3, false},         {RacePhase::Racing, 300, -1, false},
  };
  RaceSetup.timeAttack = 1;
  RaceSetup.cup = Cup::City;
  RaceSetup.course = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    RaceState.phase = c.phase;
    RaceState.frame = c.frame;
    const Shot s = DrawOverlay("countdown_" + std::to_string(c.frame));
    for (int r = 0; r < 4; ++r) {
      const int n = CountNear(s, 120 * k_, 130 * k_, 520 * k_, 230 * k_, kCountdownRows[r], 25);
      if (r == c.row) {
        EXPECT_GT(n, 100 * k_ * k_) << "row " << r;
      } else {
        EXPECT_LT(n, 20 * k_ * k_) << "row " << r;
      }
    }
    if (c.title) {
      ExpectCentredText(s, 50, 0, "シティカップ コース3");
    } else {
      ExpectNoTextBand(s, 50, 0);
    }
  }
}

// The lap or diamond count, the position picture and the item holder by mode.
TEST_P(RaceHudTest, ModesChooseCountPositionAndHolder) {
  struct Case {
    const char* name;
    int timeAttack, freeDrive, missionRun, goal, lap;
    const char* count;  // nullptr: none
    bool position, holder;
  };
  const bool holderInMission = large_;
  const Case cases[] = {
      {"grandprix_lap0", 0, 0, 0, 0, 0, "ラップ 1/3", true, true},
      {"freedrive_lap3", 0, 1, 0, 0, 3, "ラップ 3/3", true, true},
      {"timeattack", 1, 0, 0, 0, 2, "ラップ 2/3", false, false},
      {"mission_diamonds", 0, 0, 1, 3, 1, "ダイヤ 7", false, holderInMission},
      {"mission_walls", 0, 0, 1, 1, 1, nullptr, false, holderInMission},
  };
  DiamondsLeft = 7;
  KartTable.racePosition[0] = 0;
  KartTable.holderState[0] = HeldItemState::Ready;
  KartTable.heldItem[0] = ItemKind::Oil;
  KartTable.extraUses[0] = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceSetup.timeAttack = c.timeAttack;
    RaceSetup.freeDrive = c.freeDrive;
    RaceSetup.missionRun = c.missionRun;
    MissionInfo.goal = c.goal;
    KartTable.lap[0] = c.lap;
    const Shot s = DrawOverlay(std::string("mode_") + c.name);
    if (c.count != nullptr) {
      ExpectTextAt(s, 450 * k_, 10 * k_, 0, c.count);
    } else {
      EXPECT_EQ(WhiteSpan(s, 440 * k_, 10 * k_, W(), 10 * k_ + fontSize_[0]).count, 0);
    }
    // First place is painted gold; the holder's frame gold-orange with a pale line.
    const int gold = CountNear(s, 0, 260 * k_, 280 * k_, 360 * k_, {255, 215, 40}, 20);
    if (c.position) {
      EXPECT_GT(gold, 200 * k_ * k_);
    } else {
      EXPECT_EQ(gold, 0);
    }
    const int frame = CountNear(s, 288 * k_, 290 * k_, 352 * k_, 354 * k_, {255, 250, 200}, 20);
    if (c.holder) {
      EXPECT_GT(frame, 50 * k_);
    } else {
      EXPECT_EQ(frame, 0);
    }
  }
}

// The banner zooms with finishFade until the results are settled, then gives way to the panel.
TEST_P(RaceHudTest, FinishBannerScalesUntilTheResultsAreSettled) {
  RaceState.finished = 1;
  // Changed pixels beyond half the banner's width from its centre, inside its full width
  // (up to the mini-map's window, which begins at x 475).
  auto outerChanged = [this](const Shot& s) {
    int n = 0;
    for (int y = 130 * k_; y < 230 * k_; ++y)
      for (int x = 120 * k_; x < 470 * k_; ++x)
        if (std::abs(x - 320 * k_) > 105 * k_ && !Near(s.At(x, y), Background(y, H()), 6)) ++n;
    return n;
  };
  auto anyChanged = [this](const Shot& s) {
    int n = 0;
    for (int y = 130 * k_; y < 230 * k_; ++y)
      for (int x = 120 * k_; x < 470 * k_; ++x) n += Near(s.At(x, y), Background(y, H()), 6) ? 0 : 1;
    return n;
  };
  RaceState.finishFade = 0.5f;
  Shot s = DrawOverlay("finish_half");
  EXPECT_GT(anyChanged(s), 500 * k_ * k_);
  EXPECT_EQ(outerChanged(s), 0);
  RaceState.finishFade = 1.0f;
  s = DrawOverlay("finish_full");
  EXPECT_GT(outerChanged(s), 500 * k_ * k_);
  RaceState.resultSettled = 1;
  s = DrawOverlay("finish_settled");
  // Only the dark panel there now: no banner white.
  EXPECT_EQ(WhiteSpan(s, 120 * k_, 135 * k_, 520 * k_, 225 * k_).count, 0);
}

// The results panel of every mode, its texts centred at their rows.
TEST_P(RaceHudTest, ResultsPanelOfEveryMode) {
  RaceState.finished = 1;
  RaceState.resultSettled = 1;
  RaceState.finishFade = 1;
  RaceState.raceTime = 600000000LL * 2 + 10000000LL * 5 + 100000LL * 7;  // 02:05.07

  // Grand Prix, third place.
  KartTable.racePosition[0] = 2;
  RaceResult.prize = 15000;
  Shot s = DrawOverlay("results_grandprix");
  ExpectCentredText(s, 50, 0, "あなたの順位 3位");
  ExpectCentredText(s, 100, 0, "15000円をもらった!!");
  ExpectCentredText(s, 250, 1, "Enterキーを押してください。");
  // The panel darkens the sky inside it, half-transparently.
  const Rgb sky = s.At(40 * k_, 160 * k_);
  EXPECT_TRUE(Near(sky, {kSky.r / 2, kSky.g / 2, kSky.b / 2}, 4)) << sky.r << " " << sky.g << " " << sky.b;
  EXPECT_TRUE(Near(s.At(10 * k_, 160 * k_), kSky, 0));

  // Time Attack on course index 4 with two stored times: the rest read 99:59.99.
  RaceSetup.timeAttack = 1;
  RaceSetup.courseIndex = 4;
  for (int i = 0; i < 5; ++i) SaveData.bestTimes[4][i] = RaceTimeCap;
  SaveData.bestTimes[4][0] = 600000000LL;               // 01:00.00
  SaveData.bestTimes[4][1] = RaceState.raceTime;        // this race's entry
  SaveData.bestTimes[3][2] = 10000000LL;                // another course's time stays away
  s = DrawOverlay("results_timeattack");
  ExpectCentredText(s, 50, 0, "今回のタイム 02:05.07");
  ExpectCentredText(s, 100, 0, "1位 01:00.00");
  ExpectCentredText(s, 125, 0, "2位 02:05.07");
  ExpectCentredText(s, 150, 0, "3位 99:59.99");
  ExpectCentredText(s, 200, 0, "5位 99:59.99");
  ExpectCentredText(s, 250, 1, "Enterキーを押してください。");

  // Free Drive: the place only.
  RaceSetup.timeAttack = 0;
  RaceSetup.freeDrive = 1;
  KartTable.racePosition[0] = 11;
  s = DrawOverlay("results_freedrive");
  ExpectCentredText(s, 50, 0, "あなたの順位 12位");
  ExpectNoTextBand(s, 100, 0);
  ExpectCentredText(s, 250, 1, "Enterキーを押してください。");

  // Mission Run: success with a rank, failure with D, and no rank at all.
  struct Mission {
    const char* name;
    int failed;
    MissionRank rank;
    const char* verdict;
    const char* rankText;
  };
  const Mission missions[] = {
      {"results_mission_b", 0, MissionRank::B, "ミッション成功!!", "ランク B"},
      {"results_mission_failed", 1, MissionRank::D, "ミッション失敗...", "ランク D"},
      {"results_mission_none", 0, MissionRank::None, "ミッション成功!!", nullptr},
  };
  RaceSetup.freeDrive = 0;
  RaceSetup.missionRun = 1;
  for (const Mission& m : missions) {
    SCOPED_TRACE(m.name);
    RaceResult.missionFailed = m.failed;
    RaceResult.missionRank = m.rank;
    s = DrawOverlay(m.name);
    ExpectCentredText(s, 50, 1, m.verdict);
    if (m.rankText != nullptr) {
      ExpectCentredText(s, 125, 0, m.rankText);
    } else {
      ExpectNoTextBand(s, 125, 0);
    }
    ExpectCentredText(s, 200, 1, "Enterキーでタイトルへ戻る");
    ExpectCentredText(s, 225, 1, "Rキーで再挑戦");
  }
}

// The pause panel: Grand Prix offers only X; the other modes R above X.
TEST_P(RaceHudTest, PausePanelListsTheKeysOfTheMode) {
  RaceState.paused = 1;
  RaceSetup.kartCount = 4;
  Shot s = DrawOverlay("pause_grandprix");
  ExpectCentredText(s, 220, 1, "一時停止中");
  ExpectCentredText(s, 255, 2, "Tabキー 一時停止解除");
  ExpectCentredText(s, 270, 2, "Xキー タイトル画面へ戻る");
  ExpectNoTextBand(s, 285, 2);

  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    RaceSetup.timeAttack = mode == 0;
    RaceSetup.freeDrive = mode == 1;
    RaceSetup.missionRun = mode == 2;
    s = DrawOverlay("pause_mode" + std::to_string(mode));
    ExpectCentredText(s, 220, 1, "一時停止中");
    ExpectCentredText(s, 255, 2, "Tabキー 一時停止解除");
    ExpectCentredText(s, 270, 2, "Rキー スタートをやり直す");
    ExpectCentredText(s, 285, 2, "Xキー タイトル画面へ戻る");
  }
}

TEST_P(RaceHudTest, DemoCaptionIsCentred) {
  SelectDrawTarget(DrawTargetBackBuffer);
  ClearScreen(nullptr);
  DrawDemoCaption();
  const Shot s = Capture("demo_caption");
  ExpectCentredText(s, 280, 0, "DEMOMODE");
}

// Marker offsets come from the map camera: the origin at the picture's centre, a point a
// quarter of the view away at a quarter of the picture, half as far with twice the view.
TEST_P(RaceHudTest, MiniMapMarkersFollowTheMapCamera) {
  const float view = CourseInfo.mapViewSize;
  const float half = 64.0f * k_;
  RaceSetup.kartCount = 3;
  KartTable.position[0] = {0, 0, 0};
  KartTable.position[1] = {view / 4, 0, 0};
  KartTable.position[2] = {0, 0, view / 4};
  KartTable.mapMarker[5] = {-7, -7, -7};  // beyond kartCount: left alone
  IceBallPool.position[255] = {view / 4, 0, 0};  // a free slot is projected as well

  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    CourseInfo.mapViewSize = view * scale;
    DrawOverlay("minimap_zoom" + std::to_string(int(scale)));
    EXPECT_NEAR(KartTable.mapMarker[0].x, 0.0f, 0.5f);
    EXPECT_NEAR(KartTable.mapMarker[0].y, 0.0f, 0.5f);
    const float d1 = std::hypot(KartTable.mapMarker[1].x, KartTable.mapMarker[1].y);
    const float d2 = std::hypot(KartTable.mapMarker[2].x, KartTable.mapMarker[2].y);
    EXPECT_NEAR(d1, half / 2 / scale, 0.5f);
    EXPECT_NEAR(d2, half / 2 / scale, 0.5f);
    EXPECT_NEAR(IceBallPool.mapMarker[255].x, KartTable.mapMarker[1].x, 1e-3f);
    EXPECT_NEAR(IceBallPool.mapMarker[255].y, KartTable.mapMarker[1].y, 1e-3f);
  }
  EXPECT_EQ(KartTable.mapMarker[5].x, -7.0f);
}

// A mirrored race flips the map and every marker about the window's centre.
TEST_P(RaceHudTest, MiniMapMirrorsMarkersAndClipsToItsWindow) {
  const float view = CourseInfo.mapViewSize;
  const int cx = large_ ? 1080 : 540, cy = large_ ? 320 : 160;
  const int x1 = large_ ? 950 : 475, y1 = large_ ? 190 : 95, x2 = large_ ? 1210 : 605, y2 = large_ ? 450 : 225;
  RaceSetup.kartCount = 2;
  KartTable.position[0] = {view * 0.3f, 0, view * 0.1f};
  KartTable.position[1] = {view * 4, 0, 0};  // far outside the picture: cut off
  OilPool.state[9] = ItemSlotState::Fading;
  OilPool.position[9] = {-view * 0.25f, 0, -view * 0.2f};

  for (int aa = 0; aa <= 1; ++aa)
    for (int mirror = 0; mirror <= 1; ++mirror) {
      SCOPED_TRACE(aa * 2 + mirror);
      GameSettings.antiAliasing = aa;
      RaceSetup.mirror = mirror;
      const Shot s = DrawOverlay("minimap_aa" + std::to_string(aa) + "_mirror" + std::to_string(mirror));
      const Vector3 m = KartTable.mapMarker[0];
      const int px = int(mirror ? cx - m.x : cx + m.x), py = int(cy + m.y);
      const int r = 8 * k_;
      EXPECT_GT(CountNear(s, px - r, py - r, px + r, py + r, kPlayerMarker, 30), 4 * k_);
      // Nothing of it at the unmirrored place's mirror image.
      const int qx = int(mirror ? cx + m.x : cx - m.x);
      EXPECT_EQ(CountNear(s, qx - r, py - r, qx + r, py + r, kPlayerMarker, 30), 0);
      const Vector3 o = OilPool.mapMarker[9];
      const int ox = int(mirror ? cx - o.x : cx + o.x), oy = int(cy + o.y);
      EXPECT_GT(CountNear(s, ox - r, oy - r, ox + r, oy + r, kItemMarker, 30), 4 * k_);
      // The far kart's marker lies beyond the window; nothing blue leaks outside the frame.
      EXPECT_GT(std::fabs(KartTable.mapMarker[1].x), 64.0f * k_ * 2);
      EXPECT_EQ(CountNear(s, 0, 0, W(), H(), kComputerMarker, 30) -
                    CountNear(s, x1, y1, x2, y2, kComputerMarker, 30),
                0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothResolutions, RaceHudTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Large" : "Small"; });

}  // namespace
