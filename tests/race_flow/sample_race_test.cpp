// Whole races on the sample courses, without drawing: the race scene's update steps in the main
// loop's order, the player's kart steered along the route by held keys, from the countdown to
// the results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "../support/sample_courses.h"
#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "course_gen.h"
#include "generate.h"
#include "kit/sound.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/items.h"
#include "race/race_flow.h"
#include "race/race_scene.h"
#include "race/race_setup.h"
#include "sound_internal.h"

namespace fs = std::filesystem;

namespace {

class SampleRaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::WriteSampleCourses("race_flow_samples", &dir_); }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir_);
    fs::remove("save.dat");
    SetRandomSeedForTesting(4242);
    ResetSceneControlForTesting();
    SceneControl.current = SceneControl.next = SceneId::Race;
    ClearAssetTablesForTesting();
    GameSettings = GameSettingsRecord{};
    FillDefaultSaveData(&SaveData);
    KeyState = KeyStateRecord{};
  }
  void TearDown() override {
    fs::remove("save.dat");
    fs::current_path(old_);
  }

  void StartRace(int course, int karts) {
    RaceSetup.cup = static_cast<Cup>((course - 1) / 3);
    RaceSetup.course = (course - 1) % 3 + 1;
    RaceSetup.kartCount = karts;
    ASSERT_EQ(LoadCoursePackage(), CourseLoadFailure::None);
    SetUpRace();
  }

  // Held keys for the player: the throttle (tapped while frozen in ice, which only fresh
  // presses break), and a turn toward the route point after the nearest one.
  void Steer(uint8_t keys[256]) {
    ++tick_;
    keys[static_cast<int>(KeyCode::Z)] = KartTable.frozen[0] == 1 ? tick_ % 2 : 1;
    const Vector3 p = KartTable.position[0];
    int nearest = 0;
    float best = 1e30f;
    for (int r = 0; r < RouteTable.count; ++r) {
      const float dx = RouteTable.x[r] - p.x, dz = RouteTable.z[r] - p.z;
      if (dx * dx + dz * dz < best) {
        best = dx * dx + dz * dz;
        nearest = r;
      }
    }
    const int target = (nearest + 1) % RouteTable.count;
    const double want = std::atan2(RouteTable.x[target] - p.x, RouteTable.z[target] - p.z);
    double turn = want - KartTable.rotation[0].y;
    while (turn > M_PI) turn -= 2 * M_PI;
    while (turn < -M_PI) turn += 2 * M_PI;
    if (turn > 0.03) keys[static_cast<int>(KeyCode::Right)] = 1;
    if (turn < -0.03) keys[static_cast<int>(KeyCode::Left)] = 1;
  }

  // One frame of the race scene as the main loop runs it, drawing aside.
  void Frame(KeyCode press = KeyCode::Escape) {
    std::memset(KeyState.now, 0, sizeof KeyState.now);
    Steer(KeyState.now);
    if (press != KeyCode::Escape) KeyState.now[static_cast<int>(press)] = 1;
    UpdateRaceScene();
    for (int i = 0; i < 256; ++i) KeyState.previous[i] = static_cast<int8_t>(KeyState.now[i]);
    AdvanceScreenFade();
  }

  static fs::path dir_;
  fs::path old_;
  int tick_ = 0;
};
fs::path SampleRaceTest::dir_;

TEST_F(SampleRaceTest, TimeAttackFromTheCountdownToTheRecordedTime) {
  for (int course : {1, 5, 9, 12}) {  // one of each cup
    SCOPED_TRACE(course);
    ResetRaceSetup();
    RaceSetup.timeAttack = 1;
    StartRace(course, 1);
    const int gates = CheckpointTable.count;
    const int laps = RaceSetup.laps;
    ASSERT_GE(laps, 1);
    int frames = 0, lapFrames[8] = {};
    while (RaceState.finished == 0 && frames < 20000) {
      Frame();
      ++frames;
      if (KartTable.lap[0] >= 1 && KartTable.lap[0] < 8 && lapFrames[KartTable.lap[0]] == 0)
        lapFrames[KartTable.lap[0]] = frames;
    }
    ASSERT_EQ(RaceState.finished, 1) << "progress " << KartTable.progress[0] << " of " << gates * laps;
    EXPECT_EQ(KartTable.progress[0], gates * laps);
    EXPECT_EQ(KartTable.lap[0], laps);
    // The clock ran from the first frame of Go up to the finish frame, which it missed: the
    // finish line is crossed in the kart update, before the clock.
    const RaceTime finishTime = RaceState.raceTime;
    EXPECT_EQ(finishTime, (frames - 241) * RaceTimePerFrame);
    for (int l = 2; l <= laps; ++l) EXPECT_GT(lapFrames[l], lapFrames[l - 1]) << "lap " << l;

    for (int f = 2; f < 90; ++f) Frame();  // the finish frame was the first
    EXPECT_EQ(RaceState.resultSettled, 0);
    EXPECT_FALSE(fs::exists("save.dat"));
    Frame();
    EXPECT_EQ(RaceState.resultSettled, 1);
    EXPECT_EQ(RaceState.raceTime, finishTime);
    EXPECT_EQ(SaveData.bestTimes[RaceSetup.courseIndex][0], finishTime);
    EXPECT_TRUE(fs::exists("save.dat"));
    Frame(KeyCode::Enter);
    EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
    EXPECT_EQ(SceneControl.next, SceneId::Title);
    ResetSceneControlForTesting();
    fs::remove("save.dat");
  }
}

TEST_F(SampleRaceTest, GrandPrixPlaceAndPrizeAgainstElevenComputerKarts) {
  ResetRaceSetup();
  RaceSetup.engineClass = EngineClass::Class100cc;
  StartRace(2, MaxKarts);
  RaceSetup.laps = 1;  // one lap shows the order as well as three
  int frames = 0;
  bool ordered = true;
  while (RaceState.finished == 0 && frames < 30000) {
    Frame();
    ++frames;
    if (RaceState.phase >= RacePhase::Go && RaceState.finished == 0) {
      // Places follow gates passed: no kart with fewer gates ahead of one with more.
      for (int i = 0; i < MaxKarts; ++i)
        for (int j = 0; j < MaxKarts; ++j)
          if (KartTable.progress[i] > KartTable.progress[j] && KartTable.racePosition[i] >= KartTable.racePosition[j])
            ordered = false;
    }
  }
  ASSERT_EQ(RaceState.finished, 1) << "progress " << KartTable.progress[0] << " lap " << KartTable.lap[0]
                                   << " at " << KartTable.position[0].x << ", " << KartTable.position[0].z;
  EXPECT_TRUE(ordered);
  const int place = KartTable.racePosition[0];
  int ahead = 0;
  for (int k = 1; k < MaxKarts; ++k) ahead += KartTable.progress[k] > KartTable.progress[0] ? 1 : 0;
  EXPECT_GE(place, ahead);
  for (int f = 0; f < 90; ++f) Frame();
  ASSERT_EQ(RaceState.resultSettled, 1);
  EXPECT_EQ(KartTable.racePosition[0], place);  // frozen at the finish
  EXPECT_EQ(RaceResult.prize, GrandPrixPrizeTable[0][place]);
  EXPECT_FALSE(fs::exists("save.dat"));  // only the cup's end writes
}

// The sample sounds, loaded as start-up loads them, mixed as the audio device pulls them during
// a 12-kart race with items and music: no sample of the mix reaches full scale, where the device
// would clip it.
TEST_F(SampleRaceTest, TwelveKartRaceWithItemsAndMusicMixesBelowFullScale) {
  datagen::FileSet sounds;
  datagen::GenerateSounds(&sounds);
  for (const auto& [path, bytes] : sounds) {
    std::string file = path;
    for (char& ch : file)
      if (ch == '\\') ch = '/';
    fs::create_directories(fs::path(file).parent_path());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr) << file;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  GameSettings.music = GameSettings.soundEffects = 1;
  LoadMusic();
  LoadSoundEffects();
  for (int i = 0; i < UfoSoundCount; ++i) UfoSoundTable[i] = DuplicateSound(SoundEffectHandle(SoundEffectSlot::UFO), 3);
  SetSoundClock(nullptr);  // the voices move only as the mix is pulled

  ResetRaceSetup();
  RaceSetup.engineClass = EngineClass::Class150cc;
  StartRace(2, MaxKarts);
  constexpr int kPerFrame = kSoundOutputRate / 60;
  std::vector<float> mix(size_t(kPerFrame) * 2);
  float peak = 0;
  long long clipped = 0, samples = 0;
  int itemFrames = 0;
  for (int frame = 0; frame < 60 * 75 && RaceState.finished == 0; ++frame) {
    Frame();
    RenderSoundOutput(mix.data(), kPerFrame);
    for (float v : mix) {
      peak = std::max(peak, std::fabs(v));
      clipped += std::fabs(v) >= 1.0f ? 1 : 0;
    }
    samples += static_cast<long long>(mix.size());
    bool flying = false;
    for (int slot = 0; slot < ItemPoolSize && !flying; ++slot)
      flying = GreenComaPool.state[slot] != ItemSlotState::Free || BakudanPool.state[slot] != BakudanState::Free ||
               UfoPool.state[slot] != UfoState::Free || OilPool.state[slot] != ItemSlotState::Free;
    itemFrames += flying ? 1 : 0;
  }
  std::printf("race mix: peak %.3f, %lld of %lld samples at full scale, items out in %d frames\n", peak, clipped,
              samples, itemFrames);
  EXPECT_GT(itemFrames, 600) << "the computer karts used few items";
  EXPECT_GT(peak, 0.2f) << "the race was nearly silent";
  EXPECT_EQ(clipped, 0) << "peak " << peak;
  StopAllSoundVoices();
  ClearAssetTablesForTesting();
}

}  // namespace
