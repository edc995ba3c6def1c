// The audio output with SDL's dummy driver: voices run on the kit's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio_device.h"
#include "handle_table.h"
#include "kit/sound.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "sound_internal.h"
#include "test_files.h"

namespace {

TEST(SoundDevice, DummyDriverRunsOnTheVirtualClock) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  UseVirtualClockForTesting(true);
  ASSERT_EQ(StartAudioDevice(), 0);
  // With the dummy driver the device stays closed, so whether a voice still plays is judged by the
  // virtual clock switched on above.
  EXPECT_FALSE(IsAudioDeviceOpen());
  auto wav = MakeConstantWav(44100, 44100, 1000);  // one second
  KitHandle shot = LoadSoundFromMemory(wav.data(), wav.size(), 3);
  KitHandle loop = LoadSoundFromMemory(wav.data(), wav.size(), 3);
  ASSERT_EQ(PlaySoundHandle(shot, PlayType::Background, 1), 0);
  ASSERT_EQ(PlaySoundHandle(loop, PlayType::Loop, 1), 0);
  // 44100 frames at 44100 Hz last 1000 ms, so the shot still plays at 999 ms and has ended at
  // 1000.
  WaitMilliseconds(999);
  EXPECT_EQ(CheckSoundPlaying(shot), 1);
  WaitMilliseconds(1);
  EXPECT_EQ(CheckSoundPlaying(shot), 0);
  // A minute on, the loop still plays.
  WaitMilliseconds(60 * 1000);
  EXPECT_EQ(CheckSoundPlaying(loop), 1);
  StopAudioDevice();
  EXPECT_EQ(CheckSoundPlaying(loop), 0) << "the output stops every voice";
  ClearKitHandles();
  UseVirtualClockForTesting(false);
}

// SDL's disk driver is a real device that writes what it is given: the callback's mix arrives whole.
TEST(SoundDevice, OpenDeviceReceivesTheMix) {
  // The process id keeps concurrent test runs from writing to the same file.
  auto file = std::filesystem::temp_directory_path() / ("kit_sound_disk_" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  ASSERT_EQ(StartAudioDevice(), 0);
  // StartAudioDevice can return 0 without opening a device, so a missing disk driver skips the
  // test rather than failing it.
  if (!IsAudioDeviceOpen()) GTEST_SKIP() << "no disk audio driver in this SDL";
  // 4410 frames at 44100 Hz last 100 ms; 16384 / 32768 is 0.5.
  auto wav = MakeConstantWav(44100, 4410, 16384);  // 100 ms at half scale
  KitHandle h = LoadSoundFromMemory(wav.data(), wav.size(), 3);
  ASSERT_EQ(PlaySoundHandle(h, PlayType::Background, 1), 0);
  // Polls in real time for up to about two seconds until the play ends.
  for (int i = 0; i < 2000 && CheckSoundPlaying(h) == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(CheckSoundPlaying(h), 0);
  StopAudioDevice();
  std::ifstream in(file, std::ios::binary);
  std::vector<float> out;
  float pair[2];
  // The file holds interleaved stereo floats, and the mono sound must reach both sides alike.
  while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) {
    EXPECT_EQ(pair[0], pair[1]);
    out.push_back(pair[0]);
  }
  std::filesystem::remove(file);
  // Exactly 4410 frames at 0.5 means the whole mix reached the device at the file's rate; every
  // other frame is silence.
  EXPECT_EQ(std::count(out.begin(), out.end(), 0.5f), 4410);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), static_cast<long>(out.size()) - 4410);
  ClearKitHandles();
}

}  // namespace
