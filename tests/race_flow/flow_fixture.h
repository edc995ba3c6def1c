#pragma once
// Records of a race in a known state, sounds that can be watched, a save folder of its own,
// and frames run the way the main loop runs them (keys held, presses, previous keys).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "handle_table.h"
#include "kit/sound.h"
#include "kit/testing.h"
#include "race/course_loading.h"
#include "race/course_package.h"
#include "race/race_flow.h"
#include "screens/front_end.h"
#include "sound_internal.h"
#include "../support/test_sound.h"

namespace flow_test {

using test_support::MakeTestSound;

inline int SoundVolume(KitHandle h) {
  auto s = FindKitObjectAs<SoundObject>(h, HandleKind::Sound);
  return s ? s->volume : -1;
}

inline bool Playing(KitHandle h) { return CheckSoundPlaying(h) == 1; }

class RaceFlowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char pattern[] = "/tmp/race_flow_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    ResetKitForTesting();
    SetRandomSeedForTesting(777);
    ResetSceneControlForTesting();
    SceneControl.current = SceneId::Race;
    SceneControl.next = SceneId::Race;
    ClearAssetTablesForTesting();
    GameSettings = GameSettingsRecord{};
    ResetRaceSetup();
    ResetKartTable();
    RaceState = RaceStateRecord{};
    RaceResult = RaceResultRecord{};
    FillDefaultSaveData(&SaveData);
    HideFrameRate = 0;
    TitleMenuShown = 1;
    TitleIdleFrames = 0;
    ShaderModelLevel = 300;
    CheckpointTable.count = 0;
    RaceSetup.kartCount = 1;
    RaceSetup.laps = 3;
    RaceSetup.course = 1;
    RaceSetup.timeOfDay = TimeOfDay::Noon;
  }
  void TearDown() override {
    ResetKitForTesting();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // Sound effects and music on, each slot a sound of its own.
  void SoundsOn() {
    GameSettings.music = 1;
    GameSettings.soundEffects = 1;
    for (KitHandle& h : MusicTable) h = MakeTestSound();
    for (KitHandle& h : SoundEffectTable) h = MakeTestSound();
    for (KitHandle& h : UfoSoundTable) h = MakeTestSound();
  }
  static KitHandle Effect(SoundEffectSlot slot) { return SoundEffectHandle(slot); }
  static KitHandle Music(MusicSlot slot) { return MusicHandle(slot); }

  // One race frame: keys held now (a key not held in the frame before counts as a press),
  // UpdateRace, then the main loop's copy of the keys and its fade step.
  void Frame(std::initializer_list<KeyCode> held = {}, bool fade = true) {
    std::memset(KeyState.now, 0, sizeof KeyState.now);
    for (KeyCode k : held) KeyState.now[static_cast<int>(k)] = 1;
    UpdateRace();
    for (int i = 0; i < 256; ++i) KeyState.previous[i] = static_cast<int8_t>(KeyState.now[i]);
    if (fade) AdvanceScreenFade();
  }
  void Frames(int n, std::initializer_list<KeyCode> held = {}) {
    for (int i = 0; i < n; ++i) Frame(held);
  }
  // A press in a frame of its own, the key released before it.
  void Press(KeyCode key) {
    Frame({});
    Frame({key});
  }

  // Completed writes of "save.dat" since the test began, and what the file holds.
  static bool SaveFileExists() { return std::filesystem::exists("save.dat"); }
  static SaveDataRecord ReadSaveFile() {
    SaveDataRecord r;
    FILE* f = std::fopen("save.dat", "rb");
    uint8_t bytes[SaveFileSize] = {};
    size_t n = f ? std::fread(bytes, 1, sizeof bytes, f) : 0;
    if (f) std::fclose(f);
    ParseSaveData(bytes, n, &r);
    return r;
  }

  std::filesystem::path old_, dir_;
};

}  // namespace flow_test
