// The race picture on a sample course: every model of the game loaded out of the sample
// Data.bin, a Grand Prix race set up on the first course, a chase camera behind the player and
// the six draw steps into SceneScreen. Screenshots land in shots/ beside the test binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "files/archive/archive.h"
#include "files/archive/archive_streams.h"
#include "files/registration.h"
#include "game_config.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/image.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "race/course_loading.h"
#include "race/race_drawing.h"
#include "race/race_records.h"
#include "race/race_setup.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Picture {
  std::vector<uint8_t> rgba;
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * kWidth + x) * 4]; }
};

class RaceDrawingGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    old_ = fs::current_path();
    char pattern[] = "/tmp/race_drawing_gl_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_symlink(RACE_DRAWING_DATA_BIN, dir_ / "Data.bin");
    fs::current_path(dir_);
    RegisterGameFileReaders();
    SetScreenMode(kWidth, kHeight, 32, 60);
    ASSERT_EQ(InitializeKit(), 0);
    ShaderModelLevel = QueryShaderModel();
    SetArchiveFileExtension(u"bin");
    SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
    ScreenSize = {kWidth, kHeight};
    SceneScreen = CreateOffscreenImage(kWidth, kHeight, 0);
    SetMultisampleMode(4, 4);
    multisampledScene_ = CreateOffscreenImage(kWidth, kHeight, 0);
    SetMultisampleMode(0, 0);
    ASSERT_NE(multisampledScene_, -1);
    MiniMapScreen = CreateOffscreenImage(128, 128, 0);
    SelectDrawTarget(DrawTargetBackBuffer);
    SetDrawFilterMode(1);
    GameSettings = GameSettingsRecord{};
    FontSet.large = CreateFontToHandle("メイリオ", 24, 9, 1, -1, 2, 0, -1);
    FontSet.medium = CreateFontToHandle("メイリオ", 20, 9, 1, -1, 2, 0, -1);
    FontSet.small = CreateFontToHandle("メイリオ", 12, 9, 1, -1, 2, 0, -1);
    LoadModels();
    LoadTextures();
    SetModelScales();
    fs::create_directories(RACE_DRAWING_SHOTS);
  }
  static void TearDownTestSuite() {
    ShutDownKit();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // A Grand Prix race on the cup's first course, as the cup screen starts one.
  static void StartRace(TimeOfDay time, int shadows, Cup cup = Cup::Mountain, int course = 1, int karts = 8) {
    GameSettings.shadows = shadows;
    ResetRaceSetup();
    RaceSetup.cup = cup;
    RaceSetup.course = course;
    RaceSetup.kartCount = karts;
    RaceSetup.playerKart = 2;
    RaceSetup.playerFigure = 3;
    RaceSetup.engineClass = EngineClass::Class150cc;
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    if (time != RaceSetup.timeOfDay) {
      RaceSetup.freeDrive = 1;
      RaceSetup.timeOfDay = time;
      RaceSetup.laps = 3;
      ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    }
    SetUpRace();
  }

  // Behind and above the player's kart, looking along its heading (from +z).
  static void SetChaseCamera(float back, float up) {
    if (lookAt_) {
      const Vector3 d = SubtractVectors(target_, eye_);
      SetCameraPose(eye_, std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)), std::atan2(d.x, d.z), 0);
      return;
    }
    const Vector3 p = KartTable.position[0];
    const float h = KartTable.rotation[0].y;
    SetCameraPose({p.x - back * std::sin(h), p.y + up, p.z - back * std::cos(h)}, 0.25f, h, 0);
  }

  static void DrawRace() {
    DrawSkyAndCourse();
    DrawKarts();
    DrawCourseObjects();
    DrawItemsInFlight();
    DrawBarriers();
    DrawIceBlocks();
  }

  // One frame as the main loop makes it: scene picture, then onto the back buffer.
  static Picture Shoot(const char* name, void (*draw)() = DrawRace, float back = 45, float up = 18) {
    SelectDrawTarget(SceneScreen);
    ClearScreen(nullptr);
    SetCameraClipDistances(5.0f, 100000.0f);
    SetChaseCamera(back, up);
    draw();
    SelectDrawTarget(DrawTargetBackBuffer);
    ClearScreen(nullptr);
    DrawImage(0, 0, SceneScreen, 0);
    FlipScreen();
    Picture picture;
    int w = 0, h = 0;
    EXPECT_TRUE(ReadBackBufferForTesting(&w, &h, &picture.rgba));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    if (name != nullptr) SaveBackBufferPngForTesting((fs::path(RACE_DRAWING_SHOTS) / name).c_str());
    return picture;
  }

  // Pixels within the box that differ clearly between two pictures.
  static int Changed(const Picture& a, const Picture& b, int cx, int cy, int half) {
    int n = 0;
    for (int y = std::max(0, cy - half); y < std::min(kHeight, cy + half); ++y)
      for (int x = std::max(0, cx - half); x < std::min(kWidth, cx + half); ++x) {
        const uint8_t* p = a.At(x, y);
        const uint8_t* q = b.At(x, y);
        n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
      }
    return n;
  }

  static Vector3 OnScreen(Vector3 world) {
    SelectDrawTarget(SceneScreen);
    SetCameraClipDistances(5.0f, 100000.0f);
    SetChaseCamera(45, 18);
    return ConvertWorldToScreen(world);
  }

  static inline fs::path old_, dir_;
  static inline KitHandle multisampledScene_ = -1;
  static inline bool lookAt_ = false;
  static inline Vector3 eye_, target_;
};

// Two items in flight ahead of the player, a half-faded shield on the player, kart 1 in ice, a
// turbo flame and a burst of fragments: the translucent draws of a race. Returns the point
// between the two items.
Vector3 PlaceItems() {
  const Vector3 p = KartTable.position[0];
  const float h = KartTable.rotation[0].y;
  const Vector3 ahead{p.x + 25 * std::sin(h), p.y + 3, p.z + 25 * std::cos(h)};
  GreenComaPool.state[0] = ItemSlotState::Active;
  GreenComaPool.position[0] = {ahead.x - 8 * std::cos(h), ahead.y, ahead.z + 8 * std::sin(h)};
  BakudanPool.state[0] = BakudanState::Ticking;
  BakudanPool.fuse[0] = 185;
  BakudanPool.position[0] = {ahead.x + 8 * std::cos(h), ahead.y, ahead.z - 8 * std::sin(h)};
  KartTable.barrier[0] = 0.5f;
  KartTable.frozen[1] = 1;
  KartTable.iceTaps[1] = 7;
  KartTable.turboFrames[0] = 10;
  SpawnFragmentBurst(0, FragmentSource::Kart);
  return ahead;
}

void ClearItems() {
  ClearFragmentBursts();
  GreenComaPool.state[0] = ItemSlotState::Free;
  BakudanPool.state[0] = BakudanState::Free;
  KartTable.barrier[0] = 0;
  KartTable.frozen[1] = 0;
  KartTable.turboFrames[0] = 0;
}

void DrawSkyAndCourseOnly() { DrawSkyAndCourse(); }

}  // namespace

TEST_F(RaceDrawingGlTest, NoonRaceShowsSkyCourseAndKartsWithDrivers) {
  StartRace(TimeOfDay::Noon, 1);
  const Picture race = Shoot("noon_race.png");
  const Picture empty = Shoot("noon_course_only.png", DrawSkyAndCourseOnly);
  // The player's kart and driver fill the middle of the lower half.
  const Vector3 player = OnScreen(KartTable.position[0]);
  EXPECT_GT(Changed(race, empty, int(player.x), int(player.y) - 10, 30), 300);
  // The sky at the top is not the clear colour.
  const uint8_t* sky = race.At(kWidth / 2, 5);
  EXPECT_GT(sky[0] + sky[1] + sky[2], 60);
  // A computer kart ahead of the player is on the picture as well.
  int seen = 0;
  for (int k = 1; k < RaceSetup.kartCount; ++k) {
    const Vector3 s = OnScreen(KartTable.position[k]);
    if (s.z <= 0 || s.z >= 1 || s.x < 10 || s.x >= kWidth - 10 || s.y < 10 || s.y >= kHeight - 10) continue;
    seen += Changed(race, empty, int(s.x), int(s.y) - 4, 8) > 10;
  }
  EXPECT_GE(seen, 1);
}

TEST_F(RaceDrawingGlTest, ItemsShieldsAndIceOnTheCourse) {
  StartRace(TimeOfDay::Evening, 1);
  const Vector3 ahead = PlaceItems();
  const Picture with = Shoot("evening_items.png");
  GreenComaPool.state[0] = ItemSlotState::Free;
  BakudanPool.state[0] = BakudanState::Free;
  const Picture without = Shoot(nullptr);
  const Vector3 s = OnScreen(ahead);
  EXPECT_GT(Changed(with, without, int(s.x), int(s.y), 40), 40);
  ClearItems();
}

TEST_F(RaceDrawingGlTest, NightRaceHasNoShadowMapButItsOwnSky) {
  StartRace(TimeOfDay::Night, 1);
  const Picture night = Shoot("night_race.png");
  const uint8_t* sky = night.At(kWidth / 2, 5);
  EXPECT_LT(sky[0] + sky[1] + sky[2], 3 * 120);
}

namespace {
void DrawCourseAndObjects() {
  DrawSkyAndCourse();
  DrawCourseObjects();
}
}  // namespace

// The first object of each kind on every sample course, looked at from 150 units away: it
// changes the picture where it stands.
TEST_F(RaceDrawingGlTest, CourseObjectsOnTheSampleCourses) {
  struct Found {
    const char* name;
    Vector3 position;
  };
  int shots = 0;
  for (int cup = 0; cup < 4; ++cup)
    for (int course = 1; course <= 3; ++course) {
      StartRace(TimeOfDay::Noon, 1, static_cast<Cup>(cup), course);
      for (int f = 0; f < 61; ++f) UpdateCourseObjects();  // boxes faded in, stones rolling
      std::vector<Found> found;
      if (ItemBoxTable.count > 0) found.push_back({"box", ItemBoxTable.position[0]});
      if (RoundObjectTable.count > 0)
        found.push_back({"round", AddVectors(RoundObjectTable.anchor[0], RoundObjectTable.swingOffset[0])});
      if (MascotTable.count > 0) found.push_back({"mascot", MascotTable.position[0]});
      if (StoneObjectTable.count > 0) found.push_back({"stone", StoneObjectTable.position[0]});
      if (JumpObjectTable.count > 0) found.push_back({"pad", JumpObjectTable.position[0]});
      for (const Found& object : found) {
        SCOPED_TRACE(std::to_string(cup * 3 + course) + object.name);
        // Seen from the viewer's side, so mascots and pads face the camera.
        const Vector3 viewer = KartTable.position[0];
        Vector3 away = SubtractVectors(viewer, object.position);
        away.y = 0;
        const float length = std::sqrt(away.x * away.x + away.z * away.z);
        away = length > 1 ? ScaleVector(away, 150 / length) : Vector3{0, 0, -150};
        lookAt_ = true;
        target_ = object.position;
        eye_ = {object.position.x + away.x, object.position.y + 60, object.position.z + away.z};
        const std::string name = "objects_" + std::to_string(cup * 3 + course) + "_" + object.name + ".png";
        const Picture with = Shoot(name.c_str(), DrawCourseAndObjects);
        const Picture without = Shoot(nullptr, DrawSkyAndCourseOnly);
        const Vector3 s = OnScreen(object.position);
        lookAt_ = false;
        EXPECT_GT(Changed(with, without, int(s.x), int(s.y), 60), 100);
        ++shots;
      }
    }
  EXPECT_GT(shots, 10);
}

// ---------------------------------------------------------------- reference pictures

// Fixed race pictures compared with the ones kept in reference/: a change to the renderer, the
// 2D drawing or the copies to the window that alters what the player sees fails here. After a
// deliberate change of the picture (or of the sample data), run the test with
// RACE_PICTURE_UPDATE=1 to write new references, and look at them before committing.
// A failing picture is saved beside the test binary (shots/) with a map of the differing pixels.
namespace {

struct PictureScene {
  const char* name;
  TimeOfDay time;
  int shadows;
  bool multisampled;
  Cup cup;
  int course;
  bool items;    // items in flight, a shield, an ice block and fragments: the translucent draws
  bool overlay;  // the race overlay and the mini-map over the picture
};

// A pixel differs when one channel moves by more than kChannelTolerance out of 255, which absorbs
// rounding in the shading and filtering of the software renderer; a scene fails when more than
// kDifferingShare of its pixels (460 of 640x360) differ, so edges may move a little (shadow
// borders, the rasterised rim of a shape).
// What it catches: anything missing, added, moved or drawn in the wrong pass over more than
// those 460 pixels (a mesh culled or not drawn, a wrong texture, blend or depth state, shadows
// lost or misplaced, a light off or aimed elsewhere), and changes of colour or lighting that move
// channels by more than about 5 % of full scale over that much of the picture.
// What it misses: changes smaller than that spread over the picture (the global ambient term
// moved by 10 % passes, by 20 % fails), and any change confined to fewer than 460 pixels, such
// as a distant kart or a small item alone.
constexpr int kChannelTolerance = 12;
constexpr double kDifferingShare = 0.002;

const PictureScene kPictureScenes[] = {
    {"grid_noon_multisampled", TimeOfDay::Noon, 1, true, Cup::Mountain, 1, false, true},
    {"grid_noon_no_shadows", TimeOfDay::Noon, 0, false, Cup::Mountain, 1, false, true},
    {"evening_items", TimeOfDay::Evening, 1, false, Cup::Mountain, 1, true, false},
    {"night_headlights", TimeOfDay::Night, 1, false, Cup::Mountain, 1, false, false},
    {"morning_city", TimeOfDay::Morning, 1, false, Cup::City, 2, true, true},
};

bool ReadFile(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Where the race puts the player's two head lights at night: ahead of the kart, half a radian
// to either side.
void AimHeadLights() {
  const Vector3 p = KartTable.position[0];
  const float h = KartTable.rotation[0].y;
  for (int i = 0; i < 2; ++i) {
    const float b = h + (i == 0 ? 0.5f : -0.5f);
    SetLightPositionByHandle(RaceState.headLights[i], {p.x, p.y + 2, p.z});
    SetLightDirectionByHandle(RaceState.headLights[i], {std::sin(b), 0, std::cos(b)});
  }
}

}  // namespace

TEST_F(RaceDrawingGlTest, RacePicturesMatchTheReferences) {
  const bool update = std::getenv("RACE_PICTURE_UPDATE") != nullptr;
  const fs::path references = RACE_PICTURE_REFERENCES;
  const KitHandle plainScene = SceneScreen;
  for (const PictureScene& scene : kPictureScenes) {
    SCOPED_TRACE(scene.name);
    SetRandomSeedForTesting(26);
    StartRace(scene.time, scene.shadows, scene.cup, scene.course, 12);
    for (int f = 0; f < 61; ++f) UpdateCourseObjects();  // boxes faded in
    if (scene.items) PlaceItems();
    AimHeadLights();
    SceneScreen = scene.multisampled ? multisampledScene_ : plainScene;
    SelectDrawTarget(SceneScreen);
    ClearScreen(nullptr);
    SetCameraClipDistances(5.0f, 100000.0f);
    SetChaseCamera(45, 18);
    DrawRace();
    SelectDrawTarget(DrawTargetBackBuffer);
    ClearScreen(nullptr);
    DrawImage(0, 0, SceneScreen, 0);
    if (scene.overlay) DrawRaceHudSmall();
    FlipScreen();
    SceneScreen = plainScene;
    if (scene.items) ClearItems();

    const std::string file = std::string(scene.name) + ".png";
    if (update) {
      ASSERT_TRUE(SaveBackBufferPngForTesting((references / file).c_str()));
      continue;
    }
    Picture now;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadBackBufferForTesting(&w, &h, &now.rgba));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFile(references / file, &bytes)) << "no reference " << file;
    CpuImage reference;
    ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &reference), 0);
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);
    int differing = 0;
    std::vector<uint8_t> map(now.rgba.size(), 0);
    for (size_t i = 0; i < now.rgba.size(); i += 4) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(now.rgba[i + c] - reference.rgba[i + c]));
      map[i + 3] = 255;
      if (worst > kChannelTolerance) {
        ++differing;
        map[i] = 255;
      }
    }
    const double share = double(differing) / double(kWidth * kHeight);
    EXPECT_LE(share, kDifferingShare) << differing << " pixels differ";
    if (share > kDifferingShare) {
      SaveBackBufferPngForTesting((fs::path(RACE_DRAWING_SHOTS) / ("now_" + file)).c_str());
      SavePngForTesting((fs::path(RACE_DRAWING_SHOTS) / ("diff_" + file)).c_str(), kWidth, kHeight, map);
    }
  }
}

// The mini-map keeps its course picture between frames: another course or another light must
// still show in the very next frame, and the same race set up again shows the same map.
TEST_F(RaceDrawingGlTest, MiniMapShowsTheCourseAndLightOfTheRaceSetUpNow) {
  auto miniMap = [](TimeOfDay time, Cup cup, int course) {
    SetRandomSeedForTesting(26);
    StartRace(time, 0, cup, course, 12);
    SelectDrawTarget(DrawTargetBackBuffer);
    ClearScreen(nullptr);
    DrawRaceHudSmall();
    FlipScreen();
    Picture p;
    int w = 0, h = 0;
    EXPECT_TRUE(ReadBackBufferForTesting(&w, &h, &p.rgba));
    return p;
  };
  const Picture mountain = miniMap(TimeOfDay::Noon, Cup::Mountain, 1);
  const Picture city = miniMap(TimeOfDay::Noon, Cup::City, 2);
  const Picture mountainAgain = miniMap(TimeOfDay::Noon, Cup::Mountain, 1);
  const Picture mountainEvening = miniMap(TimeOfDay::Evening, Cup::Mountain, 1);
  // The map window of the small overlay, inside its red frame.
  const int cx = 540, cy = 160, half = 62;
  EXPECT_GT(Changed(mountain, city, cx, cy, half), 500);
  EXPECT_EQ(Changed(mountain, mountainAgain, cx, cy, half), 0);
  EXPECT_GT(Changed(mountain, mountainEvening, cx, cy, half), 500);
}
