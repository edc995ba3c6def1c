// Loading compressed archive members (copy, unscramble, LZ decode) next to zlib's uncompress and
// LZ4's decoder on the same bytes: four kinds of generated data, and the real members of the
// sample Data.bin grouped by kind. The members are read from archive images kept scrambled in
// memory, through the archive's own member loader. Speeds are MB/s of decoded output; the table
// at the end gives the median of the repetitions (5 unless --benchmark_repetitions says).
#include <benchmark/benchmark.h>
#include <zlib.h>
#ifdef GAME_BENCH_HAVE_LZ4
#include <lz4.h>
#include <lz4hc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/median_reporter.h"
#include "archive_writer.h"
#include "files/archive/archive.h"
#include "game_config.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Each generated input is exactly 4 << 20 = 4,194,304 bytes. The generators either overshoot and
// trim, or fill a buffer of that size in place.
constexpr size_t kMemberSize = 4 << 20;

// Appends words drawn uniformly from the table with a fixed seed, so every run gets the same
// bytes. The final resize cuts the last word short.
Bytes TextLike() {
  static const char* words[] = {"kart ", "course ", "item ", "the ", "lap ", "boost ", "drift ", "and ",
                                "\xE3\x82\xAF\xE3\x83\xAB\xE3\x83\xAA\xE3\x83\x8A ", "mission ", "star\r\n",
                                "0.25 ", "1024 ", "checkpoint ", "Grand Prix ", "time attack "};
  std::mt19937 rng(11);
  Bytes r;
  while (r.size() < kMemberSize) {
    // rng() % 16 relies on the table holding exactly 16 words. A word added without changing the
    // modulus is never picked.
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
  // Record i lies at column i % 64 and row i / 64 of a grid. A record is 8 floats (32 bytes) plus
  // 6 indices (12 bytes), so 44 bytes, and about 95,326 records are written before the trim.
  uint32_t i = 0;
  while (r.size() < kMemberSize) {
    float v[8] = {static_cast<float>(i % 64) * 0.5f, 0.0f, static_cast<float>(i / 64) * 0.5f, 0.0f, 1.0f, 0.0f,
                  static_cast<float>(i % 64) / 63.0f, static_cast<float>(rng() % 4) * 0.25f};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
    r.insert(r.end(), p, p + sizeof v);
    // The casts keep only the low 16 bits, so past record 65,535 the index values wrap around. The
    // cell's two triangles are i, i+1, i+64 and i+1, i+65, i+64.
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
  // Each step writes one 4-byte frame, left sample then right. The size is a multiple of 4, so
  // every byte is written. t counts frames, not bytes.
  for (size_t i = 0; i + 3 < r.size(); i += 4) {
    double t = static_cast<double>(i / 4);
    // The two tones peak at 6000 + 2500 and the noise adds -4..4, so the left sample stays within
    // about ±8,504 and the int16 cast does not wrap.
    int16_t l = static_cast<int16_t>(6000 * std::sin(t * 0.031) + 2500 * std::sin(t * 0.0077) + (rng() % 9) - 4);
    // The right channel is half the left plus a third tone, so it stays within about ±7,252.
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
  // Consecutive blocks share this endpoint pair until a 1-in-16 draw replaces it. c1 is then c0
  // minus 0..2047, wrapping as uint16.
  uint16_t c0 = 0x7BEF, c1 = 0x39E7;
  while (r.size() < kMemberSize) {
    if (rng() % 16 == 0) {
      c0 = static_cast<uint16_t>(rng());
      c1 = static_cast<uint16_t>(c0 - (rng() % 2048));
    }
    // About one block in four gets 0x55555555, three in eight get 0 and three in eight get a
    // random index word. Each rng() call draws a new number.
    uint32_t idx = rng() % 4 == 0 ? 0x55555555u : rng() % 2 ? 0u : static_cast<uint32_t>(rng());
    uint8_t block[8];
    std::memcpy(block, &c0, 2);
    std::memcpy(block + 2, &c1, 2);
    std::memcpy(block + 4, &idx, 4);
    r.insert(r.end(), block, block + 8);
  }
  // 8-byte blocks fill the size exactly, so this resize changes nothing here.
  r.resize(kMemberSize);
  return r;
}

// An archive image opened in memory, kept scrambled (the image is never written).
struct OpenImage {
  // The archive bytes as written. Open passes this buffer's data pointer to the loader.
  Bytes image;
  ArchiveState state;
  // Each OpenImage closes its own state. For the two statics below, that happens at program exit.
  ~OpenImage() { CloseArchive(&state); }
};

// One compressed archive member, with the same plain bytes recompressed by zlib and, when built
// with LZ4, by LZ4 HC. Without LZ4, lz4 stays empty.
struct Member {
  ArchiveEntryInfo entry;
  Bytes zlib;
  Bytes lz4;
};

struct Group {
  std::string id;     // benchmark name part
  std::string label;  // in the table
  // Points at one of the static OpenImage objects in GeneratedGroups or SampleDataGroups, which
  // outlive every group.
  const OpenImage* archive = nullptr;
  std::vector<Member> members;
  // Sums over benchmarked members only: plain size, the archive's own compressed size, and the
  // zlib and LZ4 sizes. lz4Bytes stays 0 without LZ4, and the table prints that as "-".
  uint64_t plainBytes = 0, lzBytes = 0, zlibBytes = 0, lz4Bytes = 0;
  size_t stored = 0;  // members the archive keeps uncompressed (not benchmarked)
  // Size of the biggest plain member. It sizes the single output buffer that each benchmark
  // decodes every member into.
  size_t largest = 0;
};

bool Open(OpenImage* a) {
  // True only when the loader returns 0. The key passed is the build's UTF-8 archive key.
  return OpenArchiveFromMemory(&a->state, a->image.data(), a->image.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr) == 0;
}

// Adds a compressed member: its plain bytes come from the archive, the other two codecs
// compress them at their default levels.
bool AddMember(Group* g, const ArchiveEntryInfo& e) {
  // Stored members are counted but not loaded. They still report success, so a group is not
  // dropped because of them.
  if (!e.compressed) {
    ++g->stored;
    return true;
  }
  // The loader takes a non-const state while the group holds a const pointer. The output goes only
  // into plain.
  ArchiveState* state = const_cast<ArchiveState*>(&g->archive->state);
  Bytes plain(e.DataSize);
  if (LoadArchiveFileData(state, e, plain.data(), plain.size()) != 0) return false;
  Member m{e, {}, {}};
  // compressBound gives the worst-case size. compress2 overwrites zsize with the bytes actually
  // written, and the resize below trims to that.
  uLongf zsize = compressBound(plain.size());
  m.zlib.resize(zsize);
  if (compress2(m.zlib.data(), &zsize, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  m.zlib.resize(zsize);
#ifdef GAME_BENCH_HAVE_LZ4
  // Same pattern as zlib: a worst-case buffer, then a shrink to the returned length. A result of 0
  // or less is rejected below.
  m.lz4.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
  int n = LZ4_compress_HC(reinterpret_cast<const char*>(plain.data()), reinterpret_cast<char*>(m.lz4.data()),
                          static_cast<int>(plain.size()), static_cast<int>(m.lz4.size()), LZ4HC_CLEVEL_DEFAULT);
  if (n <= 0) return false;
  m.lz4.resize(static_cast<size_t>(n));
  g->lz4Bytes += m.lz4.size();
#endif
  g->plainBytes += plain.size();
  // This size comes from the entry, so it is the archive writer's compressed size, not a new
  // compression.
  g->lzBytes += e.CompressedSize;
  g->zlibBytes += m.zlib.size();
  if (plain.size() > g->largest) g->largest = plain.size();
  g->members.push_back(std::move(m));
  return true;
}

std::vector<Group> GeneratedGroups() {
  // Static so the image and state stay alive after return. The groups point at it, and the
  // benchmarks load from it later.
  static OpenImage archive;
  std::pair<const char*, Bytes> inputs[] = {
      {"text", TextLike()}, {"binary", BinaryLike()}, {"pcm", PcmLike()}, {"dxt", DxtLike()}};
  ArchiveWriter w;
  for (auto& [name, data] : inputs) w.AddFile(name, data);
  std::string error;
  // If writing or opening fails, there are no generated groups at all, and only sample-data groups
  // can run.
  if (!w.Write(ArchiveWriteOptions{}, &archive.image, &error) || !Open(&archive)) {
    std::fprintf(stderr, "generated archive: %s\n", error.c_str());
    return {};
  }
  std::vector<Group> groups;
  for (auto& [name, data] : inputs) {
    // Aggregate order is id, label, archive, members, and the counters start at zero. For "pcm"
    // this gives id "pcm" and label "generated pcm".
    Group g{name, std::string("generated ") + name, &archive, {}};
    const uint8_t* raw = FindArchiveFileEntry(&archive.state, name);
    // A group whose member fails to load is dropped. One whose member the writer stored
    // uncompressed is kept with no members and appears in the table as all stored.
    if (raw == nullptr || !AddMember(&g, ReadArchiveEntry(&archive.state, raw))) {
      std::fprintf(stderr, "%s: did not load\n", g.label.c_str());
      continue;
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

const char* KindOf(const std::string& extension) {
  static const std::map<std::string, const char*> kinds = {
      {"MV1", "models"}, {"MQO", "models"}, {"TXT", "course text"}, {"DDS", "pictures"},
      {"BMP", "pictures"}, {"PNG", "pictures"}, {"WAV", "sounds"}, {"MP3", "sounds"}};
  auto it = kinds.find(extension);
  // Unknown extensions, and the empty extension of names without a dot, fall into "other".
  return it == kinds.end() ? "other" : it->second;
}

// Every file below dir, by the upper-case extension of its name.
bool WalkFiles(const ArchiveState* s, const uint8_t* dir, std::map<std::string, std::vector<ArchiveEntryInfo>>* out) {
  // The directory's file entries are FileCount consecutive records of a version-dependent stride,
  // starting at its offset into the file table.
  ArchiveDirectoryInfo d = ReadArchiveDirectory(s, dir);
  const uint64_t stride = ArchiveFileEntrySize(s->header.Version);
  for (uint64_t i = 0; i < d.FileCount; ++i) {
    const uint8_t* raw = s->fileTable + d.FirstFileEntryOffset + i * stride;
    ArchiveEntryInfo e = ReadArchiveEntry(s, raw);
    if (e.isDirectory) {
      // A directory entry's DataAddress is an offset into the directory table. The subtree's files
      // go into the same map. WalkFiles always returns true, so the result is not checked.
      WalkFiles(s, s->directoryTable + e.DataAddress, out);
      continue;
    }
    const ArchiveNameRecord* name = GetArchiveEntryName(s, raw);
    std::string upper(reinterpret_cast<const char*>(ArchiveUpperName(name)));
    // With no dot, the key is the empty string. The last dot counts, so "A.B.MV1" gives "MV1".
    size_t dot = upper.rfind('.');
    (*out)[dot == std::string::npos ? std::string() : upper.substr(dot + 1)].push_back(e);
  }
  return true;
}

std::vector<Group> SampleDataGroups() {
  static OpenImage archive;
  std::ifstream in(GAME_BENCH_SAMPLE_DATA, std::ios::binary);
  // Reads the whole file. A missing file leaves the image empty, which is caught below before the
  // loader is called.
  archive.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (archive.image.empty() || !Open(&archive)) {
    std::fprintf(stderr, "%s: not found or not readable; only generated data\n", GAME_BENCH_SAMPLE_DATA);
    return {};
  }
  std::map<std::string, std::vector<ArchiveEntryInfo>> byExtension;
  WalkFiles(&archive.state, ArchiveRootDirectory(&archive.state), &byExtension);
  std::vector<Group> groups;
  for (auto& [extension, entries] : byExtension) {
    std::string lower;
    // ASCII-only lower-casing (adds 32 to A..Z). For example, "MV1" gives id "Data.bin-mv1" and
    // label "Data.bin models .mv1".
    for (char c : extension) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    Group g{"Data.bin-" + lower, std::string("Data.bin ") + KindOf(extension) + " ." + lower, &archive, {}};
    bool ok = true;
    // The && stops loading at the first failure, and the whole extension group is then dropped.
    for (const ArchiveEntryInfo& e : entries) ok = ok && AddMember(&g, e);
    if (!ok) {
      std::fprintf(stderr, "%s: a member did not load\n", g.label.c_str());
      continue;
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

std::vector<Group>& Groups() {
  // Built once on first call, generated groups first. Nothing changes the vector afterwards, so
  // the Group pointers handed to the benchmarks stay valid.
  static std::vector<Group> groups = [] {
    std::vector<Group> all = GeneratedGroups();
    for (Group& g : SampleDataGroups()) all.push_back(std::move(g));
    return all;
  }();
  return groups;
}

void BM_LoadMembers(benchmark::State& state, const Group* g) {
  // One buffer the size of the largest member. Every member is decoded into its start in turn,
  // overwriting the previous one.
  Bytes out(g->largest);
  ArchiveState* archive = const_cast<ArchiveState*>(&g->archive->state);
  for (auto _ : state) {
    for (const Member& m : g->members)
      if (LoadArchiveFileData(archive, m.entry, out.data(), out.size()) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counting plainBytes per iteration makes the reported rate decoded bytes per second, the same
  // measure the zlib and LZ4 benchmarks use.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->plainBytes));
}

void BM_ZlibUncompress(benchmark::State& state, const Group* g) {
  Bytes out(g->largest);
  for (auto _ : state) {
    for (const Member& m : g->members) {
      // uncompress reads n as the capacity on entry and sets it to the decoded length, so n is
      // reset before each member.
      uLongf n = out.size();
      if (uncompress(out.data(), &n, m.zlib.data(), m.zlib.size()) != Z_OK) state.SkipWithError("zlib failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->plainBytes));
}

#ifdef GAME_BENCH_HAVE_LZ4
void BM_Lz4Decompress(benchmark::State& state, const Group* g) {
  Bytes out(g->largest);
  for (auto _ : state) {
    for (const Member& m : g->members) {
      // LZ4_decompress_safe returns a negative value on malformed input or a too-small output
      // buffer.
      if (LZ4_decompress_safe(reinterpret_cast<const char*>(m.lz4.data()), reinterpret_cast<char*>(out.data()),
                              static_cast<int>(m.lz4.size()), static_cast<int>(out.size())) < 0)
        state.SkipWithError("lz4 failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->plainBytes));
}
#endif

// The usual report, then per group the sizes, the median speeds and the ratios.
class RatioReporter : public bench_support::MedianReporter {
 public:
  void Finalize() override {
    MedianReporter::Finalize();
    size_t repetitions = 0;
    // The table heading shows the largest repetition count over all groups.
    for (const Group& g : Groups()) repetitions = std::max(repetitions, Repetitions("LoadMembers/" + g.id));
    std::printf("\nMedian of %zu repetitions, MB/s of decoded output (CPU time); sizes in %% of the plain bytes.\n",
                repetitions);
    std::printf("%-28s %7s %10s %6s %6s %6s %9s %9s %9s %9s %9s\n", "group", "members", "bytes", "lz", "zlib", "lz4",
                "lz+key", "zlib", "lz4", "vs zlib", "vs lz4");
    for (const Group& g : Groups()) {
      // A speed of 0 means no median was recorded, as for LZ4 when it is not built in.
      double lz = Speed("LoadMembers/", g), z = Speed("ZlibUncompress/", g), l4 = Speed("Lz4Decompress/", g);
      // Checked before pct, which divides by plainBytes and would divide by zero for a group with
      // no compressed members.
      if (g.members.empty()) {
        std::printf("%-28s %7zu  every member stored: LZ does not pay\n", g.label.c_str(), g.stored);
        continue;
      }
      // For example, lzBytes 1,048,576 of plainBytes 4,194,304 prints 25.0%.
      auto pct = [&](uint64_t n) { return 100.0 * static_cast<double>(n) / static_cast<double>(g.plainBytes); };
      std::printf("%-28s %7zu %10llu %5.1f%% %5.1f%%", g.label.c_str(), g.members.size(),
                  static_cast<unsigned long long>(g.plainBytes), pct(g.lzBytes), pct(g.zlibBytes));
      if (g.lz4Bytes) std::printf(" %5.1f%%", pct(g.lz4Bytes));
      else std::printf(" %6s", "-");
      std::printf(" %9.0f %9.0f", lz, z);
      if (l4 > 0) std::printf(" %9.0f", l4);
      else std::printf(" %9s", "-");
      // Above 1, the archive loader decodes faster: 1200 MB/s against 400 MB/s prints 3.00x. Each
      // ratio is printed only when the other speed is known.
      if (z > 0) std::printf(" %8.2fx", lz / z);
      if (l4 > 0) std::printf(" %8.2fx", lz / l4);
      std::printf("\n");
    }
  }

 private:
  double Speed(const std::string& prefix, const Group& g) const {
    double s = MedianSeconds(prefix + g.id);
    // Decoded megabytes per second: 4,194,304 bytes in a median of 0.002 s gives about 2,097.
    return s > 0 ? static_cast<double>(g.plainBytes) / s / 1e6 : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Groups() first runs here, so every archive is built and every member recompressed before any
  // benchmark starts. Groups with no compressed members get no benchmarks.
  for (const Group& g : Groups()) {
    if (g.members.empty()) continue;
    // Names are a prefix plus the group id, the same strings that Speed and Repetitions look up.
    benchmark::RegisterBenchmark(("LoadMembers/" + g.id).c_str(), BM_LoadMembers, &g)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ZlibUncompress/" + g.id).c_str(), BM_ZlibUncompress, &g)
        ->Unit(benchmark::kMillisecond);
#ifdef GAME_BENCH_HAVE_LZ4
    benchmark::RegisterBenchmark(("Lz4Decompress/" + g.id).c_str(), BM_Lz4Decompress, &g)
        ->Unit(benchmark::kMillisecond);
#endif
  }
  // args gains the default repetition flag unless the command line gives one.
  std::vector<char*> args = bench_support::WithDefaultRepetitions(argc, argv, "--benchmark_repetitions=5");
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  // Checked after Initialize, so the flags are parsed first. With no groups at all, nothing runs.
  if (Groups().empty()) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
