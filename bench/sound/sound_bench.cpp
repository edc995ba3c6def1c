// Mixer cost as a fraction of real time: 1.0 would take all of one core to keep up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "sound_internal.h"

namespace {

constexpr int kBlock = 1024;  // frames per device callback

std::shared_ptr<SoundData> MakeTone(int channels, int rate, int frames) {
  auto d = std::make_shared<SoundData>();
  d->channels = channels;
  d->rate = rate;
  d->frames = frames;
  d->samples.resize(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < d->samples.size(); ++i)
    d->samples[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
  return d;
}

// Voices at many rates, mono and stereo, all looping (the worst case keeps every voice busy).
void BM_MixVoices(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto mono = MakeTone(1, 22050, 22050);
  auto stereo = MakeTone(2, 44100, 44100 * 4);
  std::vector<SoundVoice> voices(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    SoundVoice& v = voices[static_cast<size_t>(i)];
    v.data = i % 4 == 0 ? stereo : mono;
    v.frequency = 100 + (i * 4999) % 200000;
    v.gain = 0.5f;
    v.loop = true;
    v.playing = true;
  }
  std::vector<float> out(2 * kBlock);
  double spent = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::fill(out.begin(), out.end(), 0.0f);
    MixSoundVoices(voices, out.data(), kBlock, kSoundOutputRate);
    benchmark::DoNotOptimize(out.data());
    spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double blockSeconds = static_cast<double>(kBlock) / kSoundOutputRate;
  state.counters["realtime_fraction"] = spent / (blockSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MixVoices)->Arg(1)->Arg(40)->Arg(256);

}  // namespace
