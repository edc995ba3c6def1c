// 2D throughput under the offscreen driver: sprites a 60 fps frame can hold, text characters
// drawn per millisecond. Runs in a temporary folder (the kit's instance lock).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "gl_state.h"
#include "kit/draw2d.h"
#include "kit/image.h"
#include "kit/system.h"
#include "kit/text.h"

namespace {

// Stays -1 until main loads the picture after the kit starts.
KitHandle gPicture = -1;

// A 256 x 256 picture with alpha, through the kit's own loader (uncompressed 32-bit DDS).
KitHandle MakePicture() {
  const int n = 256;
  // A 128-byte header of zeros, filled in by put. Pixel bytes are appended after it.
  std::vector<uint8_t> f(128, 0);
  // Writes v little-endian into the four bytes starting at offset at.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  f[0] = 'D'; f[1] = 'D'; f[2] = 'S'; f[3] = ' ';
  put(4, 124); put(8, 0x100F); put(12, n); put(16, n); put(76, 32); put(80, 0x41); put(88, 32);
  put(92, 0x00FF0000); put(96, 0x0000FF00); put(100, 0x000000FF); put(104, 0xFF000000); put(108, 0x1000);
  // 256 x 256 pixels of four bytes each, 262,144 bytes after the header.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      f.push_back(uint8_t(x));
      f.push_back(uint8_t(y));
      f.push_back(uint8_t(x ^ y));
      f.push_back(uint8_t((x + y) / 2));
    }
  // Written to the current folder, which main has set to the temporary one.
  FILE* fp = std::fopen("bench.dds", "wb");
  std::fwrite(f.data(), 1, f.size(), fp);
  std::fclose(fp);
  return LoadImageFile("bench.dds", 0);
}

void BM_SpritesPerFrame(benchmark::State& state) {
  const int sprites = int(state.range(0));
  uint32_t seed = 1;
  std::vector<int> xy(size_t(sprites) * 2);
  for (auto& v : xy) {
    seed = seed * 1664525u + 1013904223u;
    // seed >> 20 is 0..4095, reduced here to 0..599. The y value is further reduced to 0..339 at
    // draw time.
    v = int(seed >> 20) % 600;
  }
  SetDrawFilterMode(1);
  for (auto _ : state) {
    ClearScreen(nullptr);
    for (int i = 0; i < sprites; ++i)
      DrawImageRegion(xy[i * 2], xy[i * 2 + 1] % 340, (i * 32) % 224, (i * 16) % 224, 32, 32, gPicture, 1, i & 1);
    FlipScreen();
  }
  // Waits for queued GL work so that it falls inside the real time used for the rate.
  glFinish();
  // kIsRate divides by elapsed seconds. For example, 2000 sprites over 100 frames in 2 s gives
  // 2000 × 100 / 60 / 2 ≈ 1667 sprites per 1/60 s.
  state.counters["sprites_per_60fps_frame"] =
      benchmark::Counter(double(sprites) * state.iterations() / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpritesPerFrame)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotatedSpritesPerFrame(benchmark::State& state) {
  const int sprites = int(state.range(0));
  for (auto _ : state) {
    ClearScreen(nullptr);
    for (int i = 0; i < sprites; ++i)
      DrawRotatedImageRegionF(float(i * 7 % 640), float(i * 13 % 360), 0, 0, 64, 64, 1.0 + (i % 3) * 0.25, i * 0.1,
                              gPicture, 1, 0);
    FlipScreen();
  }
  glFinish();
  state.counters["sprites_per_60fps_frame"] =
      benchmark::Counter(double(sprites) * state.iterations() / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RotatedSpritesPerFrame)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextCharacters(benchmark::State& state) {
  const int type = int(state.range(0));
  KitHandle font = CreateFontToHandle("メイリオ", 24, 9, type, -1, 2, 0, -1);
  const char* line = "タイム 01:23.45 ラップ 2/3 読み込み中... 100％";
  const int chars = CountCharacters(line);
  DrawTextWithFont(0, 0, line, MakeColor(255, 255, 255), font);  // glyphs into the atlas first
  for (auto _ : state) {
    ClearScreen(nullptr);
    // 20 lines drawn 17 pixels apart.
    for (int i = 0; i < 20; ++i) DrawTextWithFont(4, i * 17, line, MakeColor(255, 255, 255), font);
    FlipScreen();
  }
  glFinish();
  // Characters per second divided by 1000 gives characters per millisecond.
  state.counters["chars_per_ms"] =
      benchmark::Counter(double(chars) * 20 * state.iterations() / 1000.0, benchmark::Counter::kIsRate);
  DeleteHandle(font);
}
BENCHMARK(BM_TextCharacters)->Arg(1)->Arg(35)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextMeasure(benchmark::State& state) {
  KitHandle font = CreateFontToHandle("メイリオ", 24, 9, 35, -1, 2, 0, -1);
  const char* line = "タイム 01:23.45 ラップ 2/3 読み込み中... 100％";
  const int chars = CountCharacters(line);
  // Measuring draws nothing, so no glFinish is needed.
  for (auto _ : state) benchmark::DoNotOptimize(GetTextWidth(line, chars, font));
  state.counters["chars_per_ms"] =
      benchmark::Counter(double(chars) * state.iterations() / 1000.0, benchmark::Counter::kIsRate);
  DeleteHandle(font);
}
BENCHMARK(BM_TextMeasure);

}  // namespace

int main(int argc, char** argv) {
  // The 0 keeps any driver the caller has already set.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char tmpl[] = "/tmp/bench_draw2d_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::current_path(tmpl);
  // The screen mode is set before InitializeKit.
  SetScreenMode(640, 360, 32, 60);
  if (InitializeKit() != 0) return 1;
  gPicture = MakePicture();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutDownKit();
  // Leaves the temporary folder before removing it.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(tmpl);
  return 0;
}
