// Sound decoding, the mixer and the sound handles; samples are pulled from the mixer directly.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "handle_table.h"
#include "kit/sound.h"
#include "sound_internal.h"
#include "test_files.h"

namespace {

// Scale from a 16-bit sample to the mixer's float output: 16384 is heard as 16384 * kUnit = 0.5,
// so expected levels below are written as a sample value times kUnit.
constexpr float kUnit = 1.0f / 32768.0f;

// Pulls frames straight from the shared mixer as the audio device would; the buffer holds two
// floats per frame, left then right, so frame f sits at out[2 * f].
std::vector<float> Render(int64_t frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  RenderSoundOutput(out.data(), frames);
  return out;
}

// Three play buffers by default, the count the handle tests below rely on when they overlap plays
// of one sound.
KitHandle Load(const std::vector<uint8_t>& bytes, int buffers = 3) {
  return LoadSoundFromMemory(bytes.data(), bytes.size(), buffers);
}

// Sample i holds i * stepValue, so a value read from the output names the position that was
// played; callers keep frames * stepValue within int16, as Ramp(3000, 10) peaks at 29990.
std::vector<int16_t> Ramp(int frames, int stepValue) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[i] = static_cast<int16_t>(i * stepValue);
  return s;
}

// Handles, voices and the sound clock are shared by the whole process, so after each test every
// voice is stopped, every handle dropped and the test clock cleared.
class SoundTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetSoundClock(nullptr);
    StopAllSoundVoices();
    ClearKitHandles();
  }
};

// ---------------------------------------------------------------- decoding

TEST(SoundDecode, WavFormatsKeepRateChannelsAndSamples) {
  const std::vector<int16_t> pattern = {0, 16384, -16384, 32767, -32768, 256, -256, 1000};
  struct Case {
    int channels, bits, rate;
  };
  for (Case c : {Case{1, 8, 11025}, Case{1, 16, 22050}, Case{2, 8, 8000}, Case{2, 16, 44100}, Case{2, 16, 48000}}) {
    SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.bits << "bit " << c.rate);
    SoundData d;
    auto wav = MakeWav(c.channels, c.bits, c.rate, pattern);
    ASSERT_TRUE(DecodeSoundFile(wav.data(), wav.size(), &d));
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.frames, static_cast<int64_t>(pattern.size()) / c.channels);
    ASSERT_EQ(d.samples.size(), pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
      // An 8-bit file keeps only the top byte, so the decoded value is that byte times 256: 1000
      // becomes 3 * 256 = 768, while -256 stays -256.
      int16_t want = c.bits == 8 ? static_cast<int16_t>((pattern[i] >> 8) * 256) : pattern[i];
      EXPECT_EQ(d.samples[i], want) << i;
    }
  }
}

TEST(SoundDecode, WavChunkLayouts) {
  // 100 mono 16-bit frames of i * 10, so sample i reads back as i * 10 whatever chunks surround
  // the data.
  auto base = MakeWav(1, 16, 22050, Ramp(100, 10));
  // An odd-sized chunk (padded) ahead of the format chunk.
  std::vector<uint8_t> withList(base.begin(), base.begin() + 12);
  // The LIST chunk declares 3 bytes of body; the zero after them is the pad byte that keeps the
  // next chunk on an even offset, so a reader must skip 4 bytes, not 3.
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  withList.insert(withList.end(), std::begin(list), std::end(list));
  withList.insert(withList.end(), base.begin() + 12, base.end());
  // Extensible format naming PCM.
  std::vector<uint8_t> ext(base.begin(), base.begin() + 16);
  const uint8_t fmt[] = {40, 0, 0, 0, 0xFE, 0xFF, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
                         22, 0, 16, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  ext.insert(ext.end(), std::begin(fmt), std::end(fmt));
  // Byte 36 is where MakeWav's data chunk starts (12-byte RIFF header, then an 8-byte fmt header
  // and 16-byte body), so the original fmt chunk is replaced, not kept.
  ext.insert(ext.end(), base.begin() + 36, base.end());
  // A data chunk claiming more than the file holds keeps the whole frames that are there.
  auto cut = base;
  // The data holds 200 bytes; cutting 21 leaves 179, which is 89 whole 2-byte frames plus one
  // stray byte that must be dropped.
  cut.resize(cut.size() - 21);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t frames;
  };
  for (const Case& c : {Case{"list", withList, 100}, Case{"extensible", ext, 100}, Case{"cut", cut, 89}}) {
    SCOPED_TRACE(c.name);
    SoundData d;
    ASSERT_TRUE(DecodeSoundFile(c.bytes.data(), c.bytes.size(), &d));
    EXPECT_EQ(d.frames, c.frames);
    EXPECT_EQ(d.rate, 22050);
    EXPECT_EQ(d.samples[99 < c.frames ? 99 : c.frames - 1], (99 < c.frames ? 99 : c.frames - 1) * 10);
  }
}

TEST_F(SoundTest, DamagedWavFailsCleanly) {
  const auto good = MakeWav(2, 16, 44100, Ramp(64, 100));
  // Copies the good file and overwrites bytes at a header offset: 12 is the fmt chunk id, 16 its
  // size, 20 the coding, 22 channels, 24 rate, 32 block size, 34 bits, 40 the data size.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    auto b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  auto prefix = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The 47-byte prefix is the 44-byte header plus 3 data bytes, short of one 4-byte stereo frame;
  // the 24-bit case also sets block size 6 to match, so only the depth is refused; block size 2
  // contradicts stereo 16-bit, which needs 4.
  const Case cases[] = {
      {"empty", {}},
      {"riff only", prefix(4)},
      {"header only", prefix(12)},
      {"fmt cut", prefix(28)},
      {"no data chunk", prefix(36)},
      {"data without a whole frame", prefix(47)},
      {"no fmt chunk", patched(12, {'x', 'm', 't', ' '})},
      {"float coding", patched(20, {3, 0})},
      {"0 channels", patched(22, {0, 0})},
      {"6 channels", patched(22, {6, 0})},
      {"rate 0", patched(24, {0, 0, 0, 0})},
      {"24-bit", patched(32, {6, 0, 24, 0})},
      {"12-bit", patched(34, {12, 0})},
      {"block size wrong", patched(32, {2, 0})},
      {"fmt size too small", patched(16, {8, 0, 0, 0})},
      {"fmt size huge", patched(16, {0xF0, 0xFF, 0xFF, 0xFF})},
      {"data size 0", patched(40, {0, 0, 0, 0})},
      {"not RIFF", patched(0, {'R', 'I', 'F', 'X'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundData d;
    EXPECT_FALSE(DecodeSoundFile(c.bytes.data(), c.bytes.size(), &d));
    EXPECT_EQ(LoadSoundFromMemory(c.bytes.data(), c.bytes.size(), 3), -1);
  }
  // Every prefix: never a crash, never more frames than the whole file.
  for (size_t n = 0; n < good.size(); ++n) {
    SoundData d;
    if (DecodeSoundFile(good.data(), n, &d)) {
      EXPECT_LE(d.frames, 64);
    }
  }
}

TEST(SoundDecode, Mp3DecodesToItsLengthAndRate) {
  struct Case {
    int channels, rate, frames;
  };
  // 5000 frames is not a whole number of 1152-frame MP3 frames, so the trim has to cut inside one.
  for (Case c : {Case{1, 22050, 11025}, Case{2, 44100, 44100}, Case{2, 32000, 5000}}) {
    SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.rate);
    auto mp3 = MakeMp3(c.channels, c.rate, c.frames);
    ASSERT_FALSE(mp3.empty());
    SoundData d;
    ASSERT_TRUE(DecodeSoundFile(mp3.data(), mp3.size(), &d));
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.frames, c.frames);  // encoder delay and padding are trimmed
    EXPECT_EQ(d.samples.size(), static_cast<size_t>(d.frames) * c.channels);
    // The tone is really there: 440 Hz at amplitude 8000 has an RMS near 5650.
    double sum = 0;
    // Index i * channels sums only the first channel, the one MakeMp3 fills with the 440 Hz tone.
    for (int64_t i = 0; i < d.frames; ++i) sum += std::pow(d.samples[static_cast<size_t>(i * c.channels)], 2.0);
    // A sine of amplitude 8000 has an RMS of 8000 / sqrt(2), about 5657; 600 either way leaves
    // room for lossy coding.
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(d.frames)), 5657, 600);
  }
}

TEST_F(SoundTest, DamagedMp3FailsCleanly) {
  auto good = MakeMp3(2, 44100, 44100);
  std::vector<uint8_t> noise(8192);
  // A fixed seed and a linear congruential step give the same noise on every run; each byte comes
  // from the top 8 bits of the state.
  uint32_t x = 12345;
  for (auto& b : noise) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  std::vector<uint8_t> text(3000, 'a');
  std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"zeros", std::vector<uint8_t>(4096, 0)},
      {"noise", noise},
      {"text", text},
      {"ID3 header claiming more than there is", id3},
      {"first bytes only", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundData d;
    EXPECT_FALSE(DecodeSoundFile(c.bytes.data(), c.bytes.size(), &d));
    EXPECT_EQ(LoadSoundFromMemory(c.bytes.data(), c.bytes.size(), 3), -1);
  }
  // Cut or damaged in the middle: whatever decodes, never a crash or more than the whole.
  for (size_t n : {good.size() / 3, good.size() / 2, good.size() - 1}) {
    SoundData d;
    if (DecodeSoundFile(good.data(), n, &d)) {
      EXPECT_LE(d.frames, 44100);
    }
  }
  auto scrambled = good;
  // Flips bits in every 97th byte past the first 400, damaging frames all through the file; the
  // bound allows one extra 1152-frame MP3 frame beyond the true length.
  for (size_t i = 400; i < scrambled.size(); i += 97) scrambled[i] ^= 0x5A;
  SoundData d;
  if (DecodeSoundFile(scrambled.data(), scrambled.size(), &d)) {
    EXPECT_LE(d.frames, 44100 + 1152);
  }
}

// ---------------------------------------------------------------- the mixer

std::shared_ptr<SoundData> MakeData(int channels, int rate, std::vector<int16_t> samples) {
  // Builds decoded data without a file; frames is the sample count divided by channels, so the
  // samples must make whole frames.
  auto d = std::make_shared<SoundData>();
  d->channels = channels;
  d->rate = rate;
  d->frames = static_cast<int64_t>(samples.size()) / channels;
  d->samples = std::move(samples);
  return d;
}

SoundVoice MakeVoice(std::shared_ptr<const SoundData> d, int frequency, bool loop) {
  SoundVoice v;
  v.data = std::move(d);
  v.frequency = frequency;
  v.loop = loop;
  v.playing = true;
  return v;
}

TEST(SoundMixer, OneShotEndsAfterItsDuration) {
  struct Case {
    int rate, frames, frequency;
    int64_t outFrames;
  };
  // outFrames is how long the voice lasts at the 44100 output rate these cases assume: frames *
  // 44100 / frequency. 2205 frames at 22050 last 4410, 4410 at 88200 last 2205, and one frame at
  // 11025 lasts 4; the frequency sets the speed, not the file's rate.
  const Case cases[] = {
      {44100, 4410, 44100, 4410},
      {22050, 2205, 22050, 4410},  // a low-rate file lasts as long as its own time
      {44100, 4410, 88200, 2205},  // double frequency: half the duration
      {44100, 4410, 22050, 8820},
      {11025, 1, 11025, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.frames << " at " << c.frequency);
    SoundVoice v[1] = {MakeVoice(MakeData(1, c.rate, std::vector<int16_t>(c.frames, 100)), c.frequency, false)};
    std::vector<float> out(static_cast<size_t>(c.outFrames + 10) * 2, 0.0f);
    // One frame short of the duration the voice still plays, and a single further frame ends it,
    // so the end is exact to the frame.
    MixSoundVoices(v, out.data(), c.outFrames - 1, kSoundOutputRate);
    EXPECT_TRUE(v[0].playing);
    MixSoundVoices(v, out.data(), 1, kSoundOutputRate);
    EXPECT_FALSE(v[0].playing);
  }
}

TEST(SoundMixer, InterpolatesLoopsAndKeepsChannels) {
  // Half rate over a ramp: every other output frame lies halfway between two samples.
  SoundVoice ramp[1] = {MakeVoice(MakeData(1, 44100, Ramp(100, 100)), 22050, false)};
  std::vector<float> out(20, 0.0f);
  MixSoundVoices(ramp, out.data(), 10, kSoundOutputRate);
  for (int f = 0; f < 10; ++f) {
    EXPECT_FLOAT_EQ(out[2 * f], 50.0f * f * kUnit) << f;
    EXPECT_FLOAT_EQ(out[2 * f + 1], out[2 * f]) << "mono goes to both sides";
  }
  // A loop wraps to its start without ever stopping.
  SoundVoice loop[1] = {MakeVoice(MakeData(1, 44100, Ramp(100, 10)), 44100, true)};
  std::vector<float> many(2000, 0.0f);
  MixSoundVoices(loop, many.data(), 1000, kSoundOutputRate);
  EXPECT_TRUE(loop[0].playing);
  // At equal rates frame f plays sample f % 100, valued (f % 100) * 10; steps of 37 land at many
  // offsets across the ten wraps.
  for (int f = 0; f < 1000; f += 37) EXPECT_FLOAT_EQ(many[2 * f], (f % 100) * 10 * kUnit) << f;
  // Stereo keeps left and right apart.
  SoundVoice stereo[1] = {MakeVoice(MakeData(2, 44100, {1000, -2000, 3000, -4000}), 44100, false)};
  std::vector<float> two(4, 0.0f);
  MixSoundVoices(stereo, two.data(), 2, kSoundOutputRate);
  EXPECT_FLOAT_EQ(two[0], 1000 * kUnit);
  EXPECT_FLOAT_EQ(two[1], -2000 * kUnit);
  EXPECT_FLOAT_EQ(two[2], 3000 * kUnit);
  EXPECT_FLOAT_EQ(two[3], -4000 * kUnit);
}

// AdvanceSoundVoices, which has no output buffer, must move voices exactly as mixing does; both
// run over the same uneven blocks, so any per-block rounding difference shows in the positions.
TEST(SoundMixer, AdvancingMatchesMixing) {
  auto shortOne = MakeData(1, 22050, Ramp(777, 1));
  auto stereo = MakeData(2, 44100, std::vector<int16_t>(2 * 5000, 7));
  // Frequencies range from very slow (100) to faster than the output (200000, skipping samples)
  // and include 31337, which does not divide the output rate evenly.
  std::vector<SoundVoice> mixed = {
      MakeVoice(shortOne, 100, false),    MakeVoice(shortOne, 200000, false), MakeVoice(shortOne, 31337, true),
      MakeVoice(stereo, 44100, false),    MakeVoice(stereo, 50000, true),     MakeVoice(shortOne, 200000, true),
  };
  std::vector<SoundVoice> advanced = mixed;
  std::vector<float> out(2 * 1000);
  for (int block : {1000, 1, 999, 517, 1000, 1000, 3}) {
    MixSoundVoices(mixed, out.data(), block, kSoundOutputRate);
    AdvanceSoundVoices(advanced, block, kSoundOutputRate);
    for (size_t i = 0; i < mixed.size(); ++i) {
      EXPECT_EQ(mixed[i].playing, advanced[i].playing) << i;
      if (mixed[i].playing) {
        EXPECT_EQ(mixed[i].position, advanced[i].position) << i;
      }
    }
  }
}

// ---------------------------------------------------------------- sound handles

TEST_F(SoundTest, BadHandlesAreRefused) {
  KitHandle deleted = Load(MakeConstantWav(44100, 100, 1));
  ASSERT_GT(deleted, 0);
  ASSERT_TRUE(RemoveKitObject(deleted));
  // A live handle of another kind must not be taken for a sound.
  KitHandle otherKind = AddKitObject(HandleKind::Font, std::make_shared<KitObject>());
  // Zero, negative, removed, wrong-kind and never-issued handles: every sound call answers -1.
  for (KitHandle h : {KitHandle{0}, KitHandle{-1}, deleted, otherKind, KitHandle{0x7FFFFFFF}}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(DuplicateSound(h, 3), -1);
    EXPECT_EQ(PlaySoundHandle(h, PlayType::Background, 1), -1);
    EXPECT_EQ(StopSound(h), -1);
    EXPECT_EQ(CheckSoundPlaying(h), -1);
    EXPECT_EQ(SetSoundVolume(255, h), -1);
    EXPECT_EQ(SetSoundFrequency(44100, h), -1);
    EXPECT_EQ(GetSoundFrequency(h), -1);
    EXPECT_EQ(SetSoundPosition(0, h), -1);
  }
  KitHandle good = Load(MakeConstantWav(44100, 100, 1));
  // Raw PlayType values 0 and 2 are refused even on a good handle, and the refused plays leave it
  // silent.
  EXPECT_EQ(PlaySoundHandle(good, static_cast<PlayType>(2), 1), -1);
  EXPECT_EQ(PlaySoundHandle(good, static_cast<PlayType>(0), 1), -1);
  EXPECT_EQ(CheckSoundPlaying(good), 0);
}

// Output level in units of one voice of a constant sound of value 1000.
int VoicesHeard(const std::vector<float>& out, size_t frame) {
  return static_cast<int>(std::lround(out[2 * frame] / (1000 * kUnit)));
}

TEST_F(SoundTest, ThreePlayBuffersAndAFourthPlayRestartsTheOldest) {
  // 1000 frames played at the file's own rate, so each play lasts 1000 output frames.
  KitHandle h = Load(MakeConstantWav(44100, 1000, 1000));
  ASSERT_GT(h, 0);
  EXPECT_EQ(PlaySoundHandle(h, PlayType::Background, 1), 0);  // A at 0
  EXPECT_EQ(VoicesHeard(Render(100), 50), 1);
  EXPECT_EQ(PlaySoundHandle(h, PlayType::Background, 1), 0);  // B at 100
  EXPECT_EQ(VoicesHeard(Render(100), 50), 2);
  EXPECT_EQ(PlaySoundHandle(h, PlayType::Background, 1), 0);  // C at 200
  EXPECT_EQ(VoicesHeard(Render(100), 50), 3);
  // With all three buffers busy, this play reuses the one started first, A, and restarts it at
  // 300.
  EXPECT_EQ(PlaySoundHandle(h, PlayType::Background, 1), 0);  // D at 300 takes A's buffer
  // B ends at 1100, C at 1200, D at 1300.
  auto out = Render(1100);
  EXPECT_EQ(VoicesHeard(out, 0), 3);
  EXPECT_EQ(VoicesHeard(out, 799), 3);
  EXPECT_EQ(VoicesHeard(out, 800), 2);
  EXPECT_EQ(VoicesHeard(out, 899), 2);
  EXPECT_EQ(VoicesHeard(out, 900), 1);
  EXPECT_EQ(VoicesHeard(out, 999), 1);
  EXPECT_EQ(CheckSoundPlaying(h), 0);
  EXPECT_EQ(VoicesHeard(out, 1000), 0);
}

TEST_F(SoundTest, LoopStopAndResume) {
  KitHandle h = Load(MakeWav(1, 16, 44100, Ramp(1000, 10)));
  EXPECT_EQ(PlaySoundHandle(h, PlayType::Loop, 1), 0);
  // Ten full laps of 1000 frames and 250 more leave the loop at frame 250.
  Render(10 * 1000 + 250);
  EXPECT_EQ(CheckSoundPlaying(h), 1);
  EXPECT_EQ(StopSound(h), 0);  // stopped at frame 250
  EXPECT_EQ(CheckSoundPlaying(h), 0);
  EXPECT_EQ(VoicesHeard(Render(10), 5), 0);
  EXPECT_EQ(StopSound(h), 0);  // stopping a silent sound is fine
  // Not from the start: it goes on where it stopped; while playing, another such play adds nothing.
  EXPECT_EQ(PlaySoundHandle(h, PlayType::Loop, 0), 0);
  EXPECT_EQ(PlaySoundHandle(h, PlayType::Loop, 0), 0);
  auto out = Render(1);
  EXPECT_FLOAT_EQ(out[0], 2500 * kUnit);
  StopSound(h);
  EXPECT_EQ(PlaySoundHandle(h, PlayType::Loop, 1), 0);
  // Play with 1 starts over at frame 0, whose value is 0.
  EXPECT_FLOAT_EQ(Render(1)[0], 0.0f);
}

TEST_F(SoundTest, VolumeScalesPlayingAndLaterPlays) {
  KitHandle h = Load(MakeConstantWav(44100, 50000, 1000));
  ASSERT_EQ(PlaySoundHandle(h, PlayType::Loop, 1), 0);
  struct Case {
    int volume;
    float gain;
  };
  // Gain is volume / 255 with the volume held to 0..255, so 300 plays like 255 and -5 like 0; each
  // setting reaches the voice already playing.
  for (Case c : {Case{255, 1.0f}, Case{127, 127.0f / 255}, Case{0, 0.0f}, Case{300, 1.0f}, Case{-5, 0.0f}}) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(SetSoundVolume(c.volume, h), 0);
    auto out = Render(4);
    EXPECT_FLOAT_EQ(out[6], 1000 * kUnit * c.gain);
    EXPECT_FLOAT_EQ(out[7], 1000 * kUnit * c.gain);
  }
  SetSoundVolume(127, h);
  StopSound(h);
  PlaySoundHandle(h, PlayType::Background, 1);
  // The volume set before the stop still holds for a later play.
  EXPECT_FLOAT_EQ(Render(1)[0], 1000 * kUnit * 127.0f / 255);
}

TEST_F(SoundTest, FrequencyDefaultsSettingAndLimits) {
  KitHandle h = Load(MakeConstantWav(22050, 2205, 1000));
  EXPECT_EQ(GetSoundFrequency(h), 22050);
  struct Case {
    int set, get;
  };
  // Settings are held to 100..200000: 99, 0 and -1 give 100, anything higher gives 200000, and the
  // call still returns 0.
  for (Case c : {Case{44100, 44100}, Case{50000, 50000}, Case{100, 100}, Case{200000, 200000}, Case{99, 100},
                 Case{0, 100}, Case{-1, 100}, Case{200001, 200000}, Case{2000000000, 200000}}) {
    EXPECT_EQ(SetSoundFrequency(c.set, h), 0);
    EXPECT_EQ(GetSoundFrequency(h), c.get) << c.set;
  }
  // At twice the file's rate a play lasts half as long (100 ms -> 50 ms).
  SetSoundFrequency(44100, h);
  PlaySoundHandle(h, PlayType::Background, 1);
  Render(2204);
  EXPECT_EQ(CheckSoundPlaying(h), 1);
  Render(1);
  EXPECT_EQ(CheckSoundPlaying(h), 0);
  // A change reaches a voice already playing (engine pitch every frame).
  KitHandle ramp = Load(MakeWav(1, 16, 44100, Ramp(1000, 10)));
  PlaySoundHandle(ramp, PlayType::Loop, 1);
  Render(10);
  // After 10 frames the loop is at position 10; doubling the speed makes the next frames read
  // positions 10, 12 and 14, valued 100, 120 and 140.
  SetSoundFrequency(88200, ramp);
  auto out = Render(3);
  EXPECT_FLOAT_EQ(out[0], 100 * kUnit);
  EXPECT_FLOAT_EQ(out[2], 120 * kUnit);
  EXPECT_FLOAT_EQ(out[4], 140 * kUnit);
}

TEST_F(SoundTest, RewindWhilePlayingForTheFinalLap) {
  KitHandle music = Load(MakeWav(1, 16, 44100, Ramp(3000, 10)));
  PlaySoundHandle(music, PlayType::Loop, 1);
  Render(2500);
  ASSERT_EQ(GetSoundFrequency(music), 44100);
  // Rewinding and a new frequency take effect on the next frame, which reads sample 0, value 0.
  EXPECT_EQ(SetSoundPosition(0, music), 0);
  EXPECT_EQ(SetSoundFrequency(50000, music), 0);
  EXPECT_EQ(GetSoundFrequency(music), 50000);
  auto out = Render(1);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_EQ(CheckSoundPlaying(music), 1);
  // Positions count file frames: 1000 reads the ramp value 10000.
  EXPECT_EQ(SetSoundPosition(1000, music), 0);
  EXPECT_FLOAT_EQ(Render(1)[0], 10000 * kUnit);
  // This 3000-frame file takes positions 0 to 2999; -1 and 3000 are refused.
  EXPECT_EQ(SetSoundPosition(-1, music), -1);
  EXPECT_EQ(SetSoundPosition(3000, music), -1);
  // Not playing: the position is where the next play that is not from the start begins.
  StopSound(music);
  EXPECT_EQ(SetSoundPosition(2000, music), 0);
  PlaySoundHandle(music, PlayType::Background, 0);
  EXPECT_FLOAT_EQ(Render(1)[0], 20000 * kUnit);
}

TEST_F(SoundTest, ManyDuplicatesLoopTogether) {
  KitHandle ufo = Load(MakeConstantWav(22050, 500, 100));
  ASSERT_GT(ufo, 0);
  SetSoundFrequency(30000, ufo);
  SetSoundVolume(10, ufo);
  std::vector<KitHandle> copies;
  for (int i = 0; i < 256; ++i) copies.push_back(DuplicateSound(ufo, 3));
  for (KitHandle c : copies) {
    ASSERT_GT(c, 0);
    EXPECT_NE(c, ufo);
    EXPECT_EQ(GetSoundFrequency(c), 22050) << "a copy starts from the file's own settings";
  }
  // Each copy starts silent and its volume rises to 255 while it loops, so the change reaches a
  // playing voice; 256 such voices sum to 256 * 100.
  for (KitHandle c : copies) {
    SetSoundVolume(0, c);
    ASSERT_EQ(PlaySoundHandle(c, PlayType::Loop, 1), 0);
    SetSoundVolume(255, c);
  }
  RemoveKitObject(ufo);  // the copies keep the samples
  auto out = Render(5000);
  for (KitHandle c : copies) EXPECT_EQ(CheckSoundPlaying(c), 1);
  // A lap of 500 frames at 22050 lasts 1000 output frames, so frame 4999 is in the fifth lap; 1e-4
  // allows float error from summing 256 voices.
  EXPECT_NEAR(out[2 * 4999], 256 * 100 * kUnit, 1e-4);
  for (int i = 0; i < 128; ++i) StopSound(copies[static_cast<size_t>(i)]);
  EXPECT_NEAR(Render(1)[0], 128 * 100 * kUnit, 1e-4);
  EXPECT_EQ(DuplicateSound(0, 3), -1);
  // Handle 0 and the removed original both refuse duplication.
  EXPECT_EQ(DuplicateSound(ufo, 3), -1);
}

TEST_F(SoundTest, DuplicateOfALoadingSoundBecomesUsableWithIt) {
  auto source = MakeSoundObject(3);
  // loadState 1 marks the source as still loading; a copy made now shares that state and cannot
  // play.
  source->loadState = 1;
  KitHandle loading = AddKitObject(HandleKind::Sound, source);
  KitHandle copy = DuplicateSound(loading, 3);
  ASSERT_GT(copy, 0);
  EXPECT_EQ(FindKitObject(copy, HandleKind::Sound)->loadState.load(), 1);
  EXPECT_EQ(PlaySoundHandle(copy, PlayType::Background, 1), -1);
  auto data = std::make_shared<SoundData>();
  auto wav = MakeConstantWav(44100, 10, 5);
  ASSERT_TRUE(DecodeSoundFile(wav.data(), wav.size(), data.get()));
  // Finishing the source with decoded data makes the copy ready too, state 0, and playable.
  EXPECT_TRUE(FinishSoundSource(*source->source, data));
  EXPECT_EQ(FindKitObject(copy, HandleKind::Sound)->loadState.load(), 0);
  EXPECT_EQ(PlaySoundHandle(copy, PlayType::Background, 1), 0);
  // A failed source gives no copies.
  auto failed = MakeSoundObject(3);
  KitHandle bad = AddKitObject(HandleKind::Sound, failed);
  // The copy is made before its source finishes; finishing with nullptr fails both, so the copy
  // reads -1 and no new copy can be made.
  KitHandle lateCopy = DuplicateSound(bad, 3);
  FinishSoundSource(*failed->source, nullptr);
  EXPECT_EQ(FindKitObject(lateCopy, HandleKind::Sound)->loadState.load(), -1);
  EXPECT_EQ(DuplicateSound(bad, 3), -1);
}

// Milliseconds of the clock that SetSoundClock installs; the test moves time by changing this
// value.
int64_t gFakeMs = 0;
int64_t FakeClock() { return gFakeMs; }

TEST_F(SoundTest, WithoutADeviceVoicesRunOnTheClock) {
  gFakeMs = 5000;
  SetSoundClock(FakeClock);
  // 4410 frames at 44100 last 100 ms, and the fast one at 88200 lasts 50 ms; with no device,
  // whether a sound plays is judged from the clock alone.
  KitHandle shot = Load(MakeConstantWav(44100, 4410, 1));  // 100 ms
  KitHandle fast = Load(MakeConstantWav(44100, 4410, 1));
  KitHandle loop = Load(MakeConstantWav(44100, 4410, 1));
  SetSoundFrequency(88200, fast);  // 50 ms
  PlaySoundHandle(shot, PlayType::Background, 1);
  PlaySoundHandle(fast, PlayType::Background, 1);
  PlaySoundHandle(loop, PlayType::Loop, 1);
  // At 49 ms the fast shot still plays and at 50 ms it has ended, so the end is exact to the
  // millisecond.
  gFakeMs += 49;
  EXPECT_EQ(CheckSoundPlaying(fast), 1);
  gFakeMs += 1;
  EXPECT_EQ(CheckSoundPlaying(fast), 0);
  gFakeMs += 49;
  EXPECT_EQ(CheckSoundPlaying(shot), 1);
  gFakeMs += 1;
  EXPECT_EQ(CheckSoundPlaying(shot), 0);
  gFakeMs += 3600 * 1000;
  EXPECT_EQ(CheckSoundPlaying(loop), 1);
  // A play starts at the time of the call, not at the last look.
  gFakeMs += 1000;
  PlaySoundHandle(shot, PlayType::Background, 1);
  // 1000 ms passed since the last look, yet the 100 ms shot still plays 99 ms after the call.
  gFakeMs += 99;
  EXPECT_EQ(CheckSoundPlaying(shot), 1);
}

TEST_F(SoundTest, RemovedWhilePlayingFallsSilent) {
  KitHandle h = Load(MakeConstantWav(44100, 10000, 1000));
  PlaySoundHandle(h, PlayType::Loop, 1);
  // Removing the handle while it loops takes its voice out of the next render.
  EXPECT_EQ(VoicesHeard(Render(10), 5), 1);
  RemoveKitObject(h);
  EXPECT_EQ(VoicesHeard(Render(10), 5), 0);
}

TEST_F(SoundTest, CallsWhileTheDeviceMixes) {
  KitHandle h = Load(MakeConstantWav(44100, 300, 1000));
  std::atomic<bool> done{false};
  // Renders 256 frames at a time on its own thread, as the device callback would, until the main
  // loop is done.
  std::thread device([&] {
    std::vector<float> out(2 * 256);
    while (!done) RenderSoundOutput(out.data(), 256);
  });
  // Every call below runs while the mixer renders: frequencies climb from 100 to 100050, volumes
  // cycle through 0..255, each seventh round stops the sound and each third round loops it.
  for (int i = 0; i < 2000; ++i) {
    PlaySoundHandle(h, i % 3 ? PlayType::Background : PlayType::Loop, 1);
    SetSoundFrequency(100 + i * 50, h);
    SetSoundVolume(i % 256, h);
    if (i % 7 == 0) StopSound(h);
    CheckSoundPlaying(h);
  }
  done = true;
  device.join();
  EXPECT_EQ(StopSound(h), 0);
}

}  // namespace
