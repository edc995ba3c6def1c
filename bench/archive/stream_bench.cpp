// Open + read 4 KB + close, per call: a file inside a "Data.bin" of 1,000 files through the kit's
// stream functions, next to the same bytes as loose files read with plain open/read/close, with
// fopen/fread/fclose, and through the kit's plain-file path (which first looks for an archive
// that could hold the path). The table at the end gives medians and the ratio to open/read/close.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/median_reporter.h"
#include "archive_writer.h"
#include "files/archive/archive_streams.h"
#include "game_config.h"
#include "kit/files.h"
#include "kit/strings.h"
#include "kit/testing.h"

namespace {

// 1000 files spread over 10 folders of 100. Each file is 16 KB, and each call reads only its first
// 4 KB.
constexpr int kFiles = 1000;
constexpr size_t kFileSize = 16 * 1024;
constexpr size_t kReadSize = 4096;

struct Setup {
  std::filesystem::path dir;
  std::vector<std::u16string> inArchive;
  std::vector<std::u16string> onDisk;  // kit paths of the loose files
  std::vector<std::string> realPaths;  // the same files for the C library
  Setup() {
    // The process id keeps concurrent runs in separate folders.
    dir = std::filesystem::temp_directory_path() / ("archive-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Loose");
    ArchiveWriter w;
    std::vector<uint8_t> bytes(kFileSize);
    for (int i = 0; i < kFiles; ++i) {
      // Every file is first filled with this repeating pattern, which compresses. Even files keep
      // it, and odd files overwrite it below.
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>((k * 31 + static_cast<size_t>(i)) % 97);
      std::string name = "File" + std::to_string(i) + ".bin";
      // Even files compressed, odd files stored (random bytes do not compress).
      if (i % 2) {
        uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 1;
        // A per-file LCG whose top byte fills each odd file.
        for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
      }
      // File i goes into Folder(i % 10), so File23.bin lands in Folder3.
      w.AddFile("Folder" + std::to_string(i % 10) + "\\" + name, bytes);
      std::ofstream(dir / "Loose" / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // Kit paths start with "Data\\", the archive's file name without the extension set below.
      // Index i in each vector names the same file.
      inArchive.push_back(Utf8ToUtf16("Data\\Folder" + std::to_string(i % 10) + "\\" + name));
      onDisk.push_back(Utf8ToUtf16("Loose\\" + name));
      realPaths.push_back((dir / "Loose" / name).string());
    }
    std::string error;
    w.WriteToFile(ArchiveWriteOptions{}, (dir / "Data.bin").string(), &error);
    // The archive is written before the kit is pointed at the folder and given the extension and
    // key.
    SetWorkingDirectoryForTesting(dir.string(), u"C:\\GAME");
    InstallArchiveStreamFunctions();
    SetArchiveFileExtension(u"bin");
    SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
  }
  // Runs at program exit, since the only Setup is the static in Data().
  ~Setup() { std::filesystem::remove_all(dir); }
};

Setup& Data() {
  static Setup s;
  return s;
}

// parity 1 walks the odd files: stored in the archive, random bytes on disk.
void KitOpenReadClose(benchmark::State& state, const std::vector<std::u16string>& paths, int parity) {
  std::vector<uint8_t> buf(kReadSize);
  // Stepping by 2 over an even count keeps i on one parity: parity 1 visits 1, 3, ..., 999, then 1
  // again.
  size_t i = static_cast<size_t>(parity);
  for (auto _ : state) {
    StreamHandle s = OpenStream(paths[i].c_str(), 0, 1, 0);
    // Items are one byte each, so a full read returns kReadSize.
    if (s == 0 || ReadStream(buf.data(), 1, kReadSize, s) != static_cast<int64_t>(kReadSize))
      state.SkipWithError("read failed");
    CloseStream(s);
    i = (i + 2) % paths.size();
  }
}

void BM_ArchiveCompressed(benchmark::State& state) { KitOpenReadClose(state, Data().inArchive, 0); }
void BM_ArchiveStored(benchmark::State& state) { KitOpenReadClose(state, Data().inArchive, 1); }
// Walks the odd loose files, the same files in the same order as the open/read and fopen/fread
// benchmarks.
void BM_KitPlainFile(benchmark::State& state) { KitOpenReadClose(state, Data().onDisk, 1); }

void BM_PosixOpenReadClose(benchmark::State& state) {
  const std::vector<std::string>& paths = Data().realPaths;
  std::vector<uint8_t> buf(kReadSize);
  // Starts at 1 and steps by 2, matching parity 1 of the kit benchmarks.
  size_t i = 1;
  for (auto _ : state) {
    int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, buf.data(), kReadSize) != static_cast<ssize_t>(kReadSize)) state.SkipWithError("read failed");
    ::close(fd);
    i = (i + 2) % paths.size();
  }
}

void BM_StdioOpenReadClose(benchmark::State& state) {
  const std::vector<std::string>& paths = Data().realPaths;
  std::vector<uint8_t> buf(kReadSize);
  size_t i = 1;
  for (auto _ : state) {
    FILE* f = std::fopen(paths[i].c_str(), "rb");
    if (f == nullptr || std::fread(buf.data(), 1, kReadSize, f) != kReadSize) state.SkipWithError("read failed");
    if (f) std::fclose(f);
    i = (i + 2) % paths.size();
  }
}

// Benchmarks run in registration order. The table's row order comes from rows below.
BENCHMARK(BM_PosixOpenReadClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdioOpenReadClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveStored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveCompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitPlainFile)->Unit(benchmark::kMicrosecond);

class RatioReporter : public bench_support::MedianReporter {
 public:
  void Finalize() override {
    MedianReporter::Finalize();
    double posix = MedianSeconds("BM_PosixOpenReadClose");
    std::printf("\nOpen + read 4 KB + close, median of %zu repetitions (CPU time per call)\n",
                Repetitions("BM_PosixOpenReadClose"));
    std::printf("%-44s %9s %12s\n", "", "us", "vs open/read/close");
    const std::pair<const char*, const char*> rows[] = {
        {"BM_PosixOpenReadClose", "open/read/close, loose file"},
        {"BM_StdioOpenReadClose", "fopen/fread/fclose, loose file"},
        {"BM_ArchiveStored", "kit streams, stored member of Data.bin"},
        {"BM_ArchiveCompressed", "kit streams, compressed member (16 KB)"},
        {"BM_KitPlainFile", "kit streams, loose file"},
    };
    for (const auto& [name, label] : rows) {
      double s = MedianSeconds(name);
      // Rows with no median, such as benchmarks left out by a filter, are skipped.
      if (s <= 0) continue;
      std::printf("%-44s %9.2f", label, s * 1e6);
      // Time relative to open/read/close: 3.0 us against 1.5 us prints 2.00x.
      if (posix > 0) std::printf(" %11.2fx", s / posix);
      std::printf("\n");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench_support::WithDefaultRepetitions(argc, argv, "--benchmark_repetitions=5");
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  // Builds the files and configures the kit after flag parsing and before any benchmark, so setup
  // is never timed.
  Data();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
