// MV1 load time of writer-made models of several sizes and of the sample data's models,
// each next to the time to LZ-decode the same file, so the reader's own cost shows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

#include "files/lz/lz.h"
#include "files/mv1/mv1.h"
#include "generate.h"
#include "tools/mv1_writer/mv1_writer.h"

namespace {

// A wavy grid of n x n quads split over four frames, with a skinned strip.
std::vector<uint8_t> GridModel(int n) {
  mv1w::Model model;
  model.materials.resize(2);
  model.materials[0].name = "a";
  model.materials[1].name = "b";
  for (int f = 0; f < 4; ++f) {
    mv1w::Frame frame;
    frame.name = "part" + std::to_string(f);
    // Frame 0 is the root, and the other three frames are its children.
    frame.parent = f == 0 ? -1 : 0;
    frame.translation = {static_cast<float>(f), 0, 0};
    // Odd frames use quantised positions and S16 normals, even frames float and F32, so both
    // encodings get read.
    frame.positions = f % 2 ? mv1w::PositionEncoding::Quantised : mv1w::PositionEncoding::Float;
    frame.normals = f % 2 ? mv1w::NormalEncoding::S16 : mv1w::NormalEncoding::F32;
    mv1w::Mesh mesh;
    mesh.material = f % 2;
    // Each frame has side = n / 2 + 1 vertices per side, giving (n / 2)² quads, and four frames
    // make n² quads. For n = 64: 33 × 33 vertices and 1,024 quads per frame, 4,096 in all.
    const int side = n / 2 + 1;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        mv1w::Vertex v;
        v.position = {static_cast<float>(x), std::sin(x * 0.3f) * std::cos(y * 0.2f), static_cast<float>(y)};
        v.u = static_cast<float>(x) / side;
        v.v = static_cast<float>(y) / side;
        // Only frame 3 is skinned, with each vertex weighted half to bone 0 and half to bone 1.
        // The bones assigned below give that frame those two bones.
        if (f == 3) v.weights = {{0, 0.5f}, {1, 0.5f}};
        mesh.vertices.push_back(v);
      }
    for (int y = 0; y + 1 < side; ++y)
      for (int x = 0; x + 1 < side; ++x) {
        uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
        mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
      }
    if (f == 3) frame.bones = {mv1w::Bone{0, std::nullopt}, mv1w::Bone{1, std::nullopt}};
    frame.meshes.push_back(std::move(mesh));
    model.frames.push_back(std::move(frame));
  }
  return mv1w::WriteMv1(model);
}

void LoadFile(benchmark::State& state, const std::vector<uint8_t>& file) {
  ModelLoadSettings settings;
  // The loader reads from file's bytes, so file must stay alive through the loop.
  settings.fileImage = file.data();
  settings.fileSize = file.size();
  for (auto _ : state) {
    KitHandle h = LoadMv1ModelBase(settings, 0);
    if (h == -1) {
      // Stops at the first failure rather than timing failing loads.
      state.SkipWithError("load failed");
      break;
    }
    DestroyKitHandle(h);
  }
  // The rate counts file bytes read, not the size of the model built.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void DecodeFile(benchmark::State& state, const std::vector<uint8_t>& file) {
  // Both calls skip the first four bytes of the file. out is sized once, from the decoded size the
  // LZ data reports.
  std::vector<uint8_t> out(static_cast<size_t>(QueryLzDecodedSize(file.data() + 4, file.size() - 4)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecompressLzBounded(file.data() + 4, file.size() - 4, out.data(), out.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

// The model is written each time the benchmark function runs, outside the timed loop.
void LoadGrid(benchmark::State& state) { LoadFile(state, GridModel(static_cast<int>(state.range(0)))); }
void DecodeGrid(benchmark::State& state) { DecodeFile(state, GridModel(static_cast<int>(state.range(0)))); }
BENCHMARK(LoadGrid)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeGrid)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// Every model file of the sample data, loaded and decoded in turn.
const datagen::FileSet& SampleModels() {
  // Generated once, and both sample-data benchmarks iterate the same set.
  static const datagen::FileSet models = [] {
    datagen::FileSet files;
    datagen::GenerateModels(&files, nullptr);
    return files;
  }();
  return models;
}

void LoadSampleData(benchmark::State& state) {
  ModelLoadSettings settings;
  int64_t bytes = 0, failed = 0;
  SampleModels();  // generated outside the timing
  for (auto _ : state) {
    for (const auto& [path, file] : SampleModels()) {
      settings.fileImage = file.data();
      settings.fileSize = file.size();
      KitHandle h = LoadMv1ModelBase(settings, 0);
      if (h != -1) DestroyKitHandle(h);
      else ++failed;
      // bytes also accumulates over all iterations, so it is passed to SetBytesProcessed as a
      // total.
      bytes += static_cast<int64_t>(file.size());
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["models"] = static_cast<double>(SampleModels().size());
  state.counters["failed"] = static_cast<double>(failed);
}

void DecodeSampleData(benchmark::State& state) {
  int64_t bytes = 0;
  std::vector<uint8_t> out;
  SampleModels();
  for (auto _ : state) {
    for (const auto& [path, file] : SampleModels()) {
      // The resize is inside the timed loop, once per file.
      out.resize(static_cast<size_t>(QueryLzDecodedSize(file.data() + 4, file.size() - 4)));
      benchmark::DoNotOptimize(DecompressLzBounded(file.data() + 4, file.size() - 4, out.data(), out.size()));
      bytes += static_cast<int64_t>(file.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(LoadSampleData)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeSampleData)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main with the standard flag handling.
BENCHMARK_MAIN();
