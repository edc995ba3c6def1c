// kit-snapshot sound OUT.wav [MUSIC.mp3 [LOOP.wav]]: an MP3 and a looping WAV played together
// through the kit's mixer, the WAV swept from 100 to 200000 Hz, written as 16-bit stereo.
// Without input files it makes its own: a short tune encoded to MP3 and an engine-like hum.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "kit/sound.h"
#include "snapshot.h"
#include "sound_writer.h"
#include "sound_internal.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSeconds = 6;
constexpr int kBlock = 441;  // 10 ms between frequency steps

// Four bars of a plucked arpeggio, stereo 44100 Hz, encoded with LAME.
std::vector<uint8_t> MakeTuneMp3() {
  // Four seconds at 44100 Hz, split into sixteen notes of 11025 frames (a quarter second each), so
  // the eight-note table plays twice.
  const int rate = 44100;
  const int frames = rate * 4;
  const double notes[] = {261.63, 329.63, 392.00, 523.25, 220.00, 261.63, 329.63, 440.00};
  std::vector<int16_t> left(frames), right(frames);
  const int noteFrames = frames / 16;
  for (int i = 0; i < frames; ++i) {
    int n = i / noteFrames;
    double t = static_cast<double>(i % noteFrames) / rate;
    double f = notes[n % 8];
    // Each note decays as exp(-6t) from its own start. The second sine adds the octave at 30%.
    double env = std::exp(-t * 6.0);
    double v = env * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t));
    // The bass plays an octave below the first note of each group of four, and its phase runs from
    // frame 0 instead of restarting per note. Notes 4 to 7 use notes[4] = 220 Hz, so the bass is
    // 110 Hz.
    double bass = 0.5 * std::sin(2 * kPi * notes[(n / 4) * 4 % 8] / 2 * static_cast<double>(i) / rate);
    // Clamped to ±32767 before the cast. The two channels mix melody and bass in different
    // amounts.
    left[i] = static_cast<int16_t>(std::clamp(9000 * v + 4000 * bass, -32767.0, 32767.0));
    right[i] = static_cast<int16_t>(std::clamp(7000 * v + 5000 * bass, -32767.0, 32767.0));
  }
  return EncodeMp3File(2, rate, left.data(), right.data(), frames, Mp3Settings{128, -1});
}

// Half a second of a buzzing hum that loops cleanly (whole periods), mono 22050 Hz.
std::vector<uint8_t> MakeHumWav() {
  const int rate = 22050;
  // 11025 frames. Both 110 Hz and 220 Hz complete whole periods in half a second (55 and 110), so
  // the loop joins without a step.
  const int frames = rate / 2;
  std::vector<int16_t> s(frames);
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    // A sawtooth from -1 to 1 at 110 Hz.
    double saw = std::fmod(t * 110.0, 1.0) * 2 - 1;
    s[i] = static_cast<int16_t>(6000 * saw + 3000 * std::sin(2 * kPi * 220 * t));
  }
  return WriteWavFile(1, 16, rate, s);
}

// Reads the whole file in binary mode. An empty file still counts as read.
bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// Gets the music and the loop from files or makes them, starts both looping, and pulls kSeconds of
// mixer output in kBlock steps while moving the loop's frequency. The output is written as a
// 16-bit stereo WAV, and its peak and RMS are reported.
int SnapshotSound(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kit-snapshot sound OUT.wav [MUSIC.mp3 [LOOP.wav]]\n");
    return 2;
  }
  std::vector<uint8_t> musicBytes, loopBytes;
  // With a path given, a read failure aborts. Without one the generated MP3 is used, and an empty
  // result counts as a failure.
  if (argc >= 3 ? !ReadFile(argv[2], &musicBytes) : (musicBytes = MakeTuneMp3()).empty()) {
    std::fprintf(stderr, "kit-snapshot sound: cannot read the music\n");
    return 1;
  }
  if (argc >= 4 ? !ReadFile(argv[3], &loopBytes) : (loopBytes = MakeHumWav()).empty()) {
    std::fprintf(stderr, "kit-snapshot sound: cannot read the loop\n");
    return 1;
  }
  KitHandle music = LoadSoundFromMemory(musicBytes.data(), musicBytes.size(), 3);
  KitHandle loop = LoadSoundFromMemory(loopBytes.data(), loopBytes.size(), 3);
  // -1 is the handle for a failed load.
  if (music == -1 || loop == -1) {
    std::fprintf(stderr, "kit-snapshot sound: %s does not decode\n", music == -1 ? "the music" : "the loop");
    return 1;
  }
  std::printf("music %d Hz, loop %d Hz\n", GetSoundFrequency(music), GetSoundFrequency(loop));
  SetSoundVolume(200, music);
  SetSoundVolume(160, loop);
  PlaySoundHandle(music, PlayType::Loop, 1);
  PlaySoundHandle(loop, PlayType::Loop, 1);

  // Counted in frames; the stored samples are twice as many, because the output is stereo.
  const int64_t total = static_cast<int64_t>(kSoundOutputRate) * kSeconds;
  std::vector<int16_t> pcm;
  pcm.reserve(static_cast<size_t>(total) * 2);
  std::vector<float> block(2 * kBlock);
  double peak = 0, sumSquares = 0;
  for (int64_t done = 0; done < total; done += kBlock) {
    // Exponential sweep, so each octave takes the same time.
    double t = static_cast<double>(done) / static_cast<double>(total - kBlock);
    int frequency = static_cast<int>(std::lround(kMinSoundFrequency * std::pow(2000.0, std::min(t, 1.0))));
    SetSoundFrequency(frequency, loop);
    // The last block is shorter when the total is not a multiple of kBlock.
    int64_t n = std::min<int64_t>(kBlock, total - done);
    RenderSoundOutput(block.data(), n);
    for (int64_t i = 0; i < 2 * n; ++i) {
      // Samples are clamped to [-1, 1] before measuring and converting, so the peak stays at or
      // below 1 and the 16-bit value within ±32767.
      float x = std::clamp(block[static_cast<size_t>(i)], -1.0f, 1.0f);
      peak = std::max(peak, static_cast<double>(std::fabs(x)));
      sumSquares += static_cast<double>(x) * x;
      pcm.push_back(static_cast<int16_t>(std::lround(x * 32767.0f)));
    }
  }
  std::printf("swept the loop to %d Hz; music still playing: %d\n", GetSoundFrequency(loop),
              CheckSoundPlaying(music));
  std::vector<uint8_t> wav = WriteWavFile(2, 16, kSoundOutputRate, pcm);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  if (!out) {
    std::fprintf(stderr, "kit-snapshot sound: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wrote %s: %d s, peak %.3f, rms %.3f\n", argv[1], kSeconds, peak,
              std::sqrt(sumSquares / static_cast<double>(pcm.size())));
  return 0;
}
