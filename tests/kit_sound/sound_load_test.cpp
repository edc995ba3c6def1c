// LoadSound through the kit's file access, at once and on the loader threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "handle_table.h"
#include "kit/async.h"
#include "kit/sound.h"
#include "kit/testing.h"
#include "sound_internal.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in its own temporary directory whose Data/Sound holds a good WAV and MP3, a WAV
// with a bad channel count and an MP3 of filler bytes; the old working directory comes back
// afterwards.
class SoundLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts every test from a reset kit, so no handles or loader state carry over from an earlier
    // test.
    ResetKitForTesting();
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("kit_sound_load_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "Data" / "Sound");
    // The load paths are relative, so the working directory moves into the temporary one.
    fs::current_path(dir_);
    Write("Data/Sound/Tone.wav", MakeConstantWav(22050, 2205, 1000));
    Write("Data/Sound/Tune.mp3", MakeMp3(2, 44100, 4410));
    auto damaged = MakeConstantWav(22050, 100, 1);
    // Byte 22 of a WAV header is the channel count.
    damaged[22] = 9;  // nine channels
    Write("Data/Sound/Damaged.wav", damaged);
    Write("Data/Sound/Noise.mp3", std::vector<uint8_t>(2000, 0x55));
  }
  void TearDown() override {
    ResetKitForTesting();  // joins the loader threads
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path old_, dir_;
};

TEST_F(SoundLoadTest, LoadsAtOnceWhenLoadingIsNotInTheBackground) {
  // The paths are written with backslashes, and the test expects them to find these files.
  KitHandle wav = LoadSound("Data\\Sound\\Tone.wav", 3);
  KitHandle mp3 = LoadSound("Data\\Sound\\Tune.mp3", 3, -1);
  ASSERT_GT(wav, 0);
  ASSERT_GT(mp3, 0);
  // Load state 0 means ready; without background loading a sound is ready as soon as LoadSound
  // returns.
  EXPECT_EQ(GetHandleLoadState(wav), 0);
  EXPECT_EQ(GetSoundFrequency(wav), 22050);
  EXPECT_EQ(GetSoundFrequency(mp3), 44100);
  EXPECT_EQ(PlaySoundHandle(mp3, PlayType::Background, 1), 0);
  EXPECT_EQ(CheckSoundPlaying(mp3), 1);
  // Damaged, undecodable, absent and empty names all give -1 at once.
  for (const char* bad : {"Data\\Sound\\Damaged.wav", "Data\\Sound\\Noise.mp3", "Data\\Sound\\Missing.wav", ""}) {
    EXPECT_EQ(LoadSound(bad, 3), -1) << bad;
  }
  EXPECT_EQ(LoadSound(nullptr, 3), -1);
}

TEST_F(SoundLoadTest, BackgroundLoadsBecomeUsableOrFailed) {
  // While background loading is on, every load returns a handle at once, even for files that will
  // fail; switching it off does not drop loads already queued.
  SetAsyncLoading(1);
  KitHandle good = LoadSound("Data\\Sound\\Tune.mp3", 3);
  KitHandle damaged = LoadSound("Data\\Sound\\Damaged.wav", 3);
  KitHandle missing = LoadSound("Data\\Sound\\Missing.wav", 3);
  SetAsyncLoading(0);
  for (KitHandle h : {good, damaged, missing}) ASSERT_GT(h, 0);
  KitHandle copy = DuplicateSound(good, 3);  // may still be loading: it follows its source
  ASSERT_GT(copy, 0);
  // Waits up to about ten seconds of real time for the loader threads to finish.
  for (int i = 0; i < 10000 && GetPendingLoadCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(GetPendingLoadCount(), 0);
  EXPECT_EQ(GetHandleLoadState(good), 0);
  EXPECT_EQ(GetHandleLoadState(copy), 0);
  // A failure shows only in the load state, -1, and such a handle then refuses play and copies.
  EXPECT_EQ(GetHandleLoadState(damaged), -1);
  EXPECT_EQ(GetHandleLoadState(missing), -1);
  EXPECT_EQ(PlaySoundHandle(copy, PlayType::Loop, 1), 0);
  EXPECT_EQ(PlaySoundHandle(damaged, PlayType::Loop, 1), -1);
  EXPECT_EQ(DuplicateSound(damaged, 3), -1);
}

}  // namespace
