// The audio output with SDL's dummy driver: voices run on the kit's clock.
#include <gtest/gtest.h>

#include <cstdlib>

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
  EXPECT_FALSE(IsAudioDeviceOpen());
  auto wav = MakeConstantWav(44100, 44100, 1000);  // one second
  KitHandle shot = LoadSoundFromMemory(wav.data(), wav.size(), 3);
  KitHandle loop = LoadSoundFromMemory(wav.data(), wav.size(), 3);
  ASSERT_EQ(PlaySoundHandle(shot, PlayType::Background, 1), 0);
  ASSERT_EQ(PlaySoundHandle(loop, PlayType::Loop, 1), 0);
  WaitMilliseconds(999);
  EXPECT_EQ(CheckSoundPlaying(shot), 1);
  WaitMilliseconds(1);
  EXPECT_EQ(CheckSoundPlaying(shot), 0);
  WaitMilliseconds(60 * 1000);
  EXPECT_EQ(CheckSoundPlaying(loop), 1);
  StopAudioDevice();
  EXPECT_EQ(CheckSoundPlaying(loop), 0) << "the output stops every voice";
  ClearKitHandles();
  UseVirtualClockForTesting(false);
}

}  // namespace
