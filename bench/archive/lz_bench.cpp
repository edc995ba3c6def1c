// Unscramble + LZ decode of generated data, next to zlib's uncompress of the same data.
// Speeds are MB/s of decoded output; the table at the end gives the ratio per member.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/archive/archive_key.h"
#include "files/lz/lz.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kMemberSize = 4 << 20;

Bytes TextLike() {
  static const char* words[] = {"kart ", "course ", "item ", "the ", "lap ", "boost ", "drift ", "and ",
                                "\xE3\x82\xAF\xE3\x83\xAB\xE3\x83\xAA\xE3\x83\x8A ", "mission ", "star\r\n",
                                "0.25 ", "1024 ", "checkpoint ", "Grand Prix ", "time attack "};
  std::mt19937 rng(11);
  Bytes r;
  while (r.size() < kMemberSize) {
    const char* w = words[rng() % 16];
    r.insert(r.end(), w, w + std::strlen(w));
  }
  r.resize(kMemberSize);
  return r;
}

Bytes BinaryLike() {
  // Vertex records: positions on a grid, normals, UVs, indices; like a model file.
  std::mt19937 rng(12);
  Bytes r;
  uint32_t i = 0;
  while (r.size() < kMemberSize) {
    float v[8] = {static_cast<float>(i % 64) * 0.5f, 0.0f, static_cast<float>(i / 64) * 0.5f, 0.0f, 1.0f, 0.0f,
                  static_cast<float>(i % 64) / 63.0f, static_cast<float>(rng() % 4) * 0.25f};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
    r.insert(r.end(), p, p + sizeof v);
    uint16_t idx[6] = {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 64),
                       static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 65), static_cast<uint16_t>(i + 64)};
    p = reinterpret_cast<const uint8_t*>(idx);
    r.insert(r.end(), p, p + sizeof idx);
    ++i;
  }
  r.resize(kMemberSize);
  return r;
}

Bytes PcmLike() {
  // 16-bit stereo: a few tones with a little noise, as in engine sounds and music.
  std::mt19937 rng(13);
  Bytes r(kMemberSize);
  for (size_t i = 0; i + 3 < r.size(); i += 4) {
    double t = static_cast<double>(i / 4);
    int16_t l = static_cast<int16_t>(6000 * std::sin(t * 0.031) + 2500 * std::sin(t * 0.0077) + (rng() % 9) - 4);
    int16_t rr = static_cast<int16_t>(l / 2 + 3000 * std::sin(t * 0.013));
    std::memcpy(&r[i], &l, 2);
    std::memcpy(&r[i + 2], &rr, 2);
  }
  return r;
}

Bytes DxtLike() {
  // DXT1 blocks of a texture with smooth areas: repeated endpoint pairs, varied indices.
  std::mt19937 rng(14);
  Bytes r;
  uint16_t c0 = 0x7BEF, c1 = 0x39E7;
  while (r.size() < kMemberSize) {
    if (rng() % 16 == 0) {
      c0 = static_cast<uint16_t>(rng());
      c1 = static_cast<uint16_t>(c0 - (rng() % 2048));
    }
    uint32_t idx = rng() % 4 == 0 ? 0x55555555u : rng() % 2 ? 0u : static_cast<uint32_t>(rng());
    uint8_t block[8];
    std::memcpy(block, &c0, 2);
    std::memcpy(block + 2, &c1, 2);
    std::memcpy(block + 4, &idx, 4);
    r.insert(r.end(), block, block + 8);
  }
  r.resize(kMemberSize);
  return r;
}

struct Member {
  Bytes plain;
  Bytes lzScrambled;
  Bytes zlib;
};

ArchiveKey BenchKey() {
  ArchiveKey k;
  DeriveArchiveKey("Sorubel", &k);
  return k;
}

std::map<std::string, Member>& Members() {
  static std::map<std::string, Member> members = [] {
    std::map<std::string, Member> m;
    std::pair<const char*, Bytes> inputs[] = {
        {"text", TextLike()}, {"binary", BinaryLike()}, {"pcm", PcmLike()}, {"dxt", DxtLike()}};
    ArchiveKey key = BenchKey();
    for (auto& [name, data] : inputs) {
      Member mem;
      mem.plain = data;
      CompressLz(data.data(), data.size(), &mem.lzScrambled);
      XorWithArchiveKey(mem.lzScrambled.data(), mem.lzScrambled.size(), data.size(), key);
      uLongf zsize = compressBound(data.size());
      mem.zlib.resize(zsize);
      compress2(mem.zlib.data(), &zsize, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
      mem.zlib.resize(zsize);
      std::fprintf(stderr, "%-7s %8zu bytes: lz %8zu (%.1f%%), zlib %8zu (%.1f%%)\n", name, data.size(),
                   mem.lzScrambled.size(), 100.0 * mem.lzScrambled.size() / data.size(), mem.zlib.size(),
                   100.0 * mem.zlib.size() / data.size());
      m[name] = std::move(mem);
    }
    return m;
  }();
  return members;
}

void BM_LzUnscrambleDecode(benchmark::State& state, const std::string& name) {
  const Member& m = Members().at(name);
  ArchiveKey key = BenchKey();
  Bytes work(m.lzScrambled.size());
  Bytes out(m.plain.size());
  for (auto _ : state) {
    std::memcpy(work.data(), m.lzScrambled.data(), work.size());
    XorWithArchiveKey(work.data(), work.size(), m.plain.size(), key);
    int64_t n = DecompressLzBounded(work.data(), work.size(), out.data(), out.size());
    if (n != static_cast<int64_t>(out.size())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != m.plain) state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.plain.size()));
}

void BM_ZlibUncompress(benchmark::State& state, const std::string& name) {
  const Member& m = Members().at(name);
  Bytes out(m.plain.size());
  for (auto _ : state) {
    uLongf n = out.size();
    if (uncompress(out.data(), &n, m.zlib.data(), m.zlib.size()) != Z_OK) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.plain.size()));
}

// Prints the usual table, then the ratio of the two decoders per member.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end() || r.error_occurred) continue;
      speeds_[r.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-8s %14s %14s %8s\n", "member", "lz+key MB/s", "zlib MB/s", "ratio");
    for (const char* name : {"text", "binary", "pcm", "dxt"}) {
      double lz = Find(std::string("BM_LzUnscrambleDecode/") + name);
      double z = Find(std::string("BM_ZlibUncompress/") + name);
      if (lz <= 0 || z <= 0) continue;
      std::printf("%-8s %14.0f %14.0f %7.2fx\n", name, lz / 1e6, z / 1e6, lz / z);
    }
  }

 private:
  double Find(const std::string& prefix) const {
    for (const auto& [k, v] : speeds_)
      if (k.rfind(prefix, 0) == 0) return v;
    return 0;
  }
  std::map<std::string, double> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const char* name : {"text", "binary", "pcm", "dxt"}) {
    benchmark::RegisterBenchmark((std::string("BM_LzUnscrambleDecode/") + name).c_str(), BM_LzUnscrambleDecode,
                                 std::string(name))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_ZlibUncompress/") + name).c_str(), BM_ZlibUncompress,
                                 std::string(name))->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  Members();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
