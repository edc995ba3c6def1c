// Open + read 4 KB + close of a file inside a "Data.bin" of 1,000 files, per call, next to the
// same on a plain file on disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "files/archive/archive_streams.h"
#include "game_config.h"
#include "kit/files.h"
#include "kit/strings.h"
#include "kit/testing.h"

namespace {

constexpr int kFiles = 1000;
constexpr size_t kFileSize = 16 * 1024;

struct Setup {
  std::filesystem::path dir;
  std::vector<std::u16string> inArchive;
  std::vector<std::u16string> onDisk;
  Setup() {
    dir = std::filesystem::temp_directory_path() / ("archive-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Loose");
    ArchiveWriter w;
    std::vector<uint8_t> bytes(kFileSize);
    for (int i = 0; i < kFiles; ++i) {
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>((k * 31 + static_cast<size_t>(i)) % 97);
      std::string name = "File" + std::to_string(i) + ".bin";
      // Even files compressed, odd files stored (random bytes do not compress).
      if (i % 2) {
        uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 1;
        for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
      }
      w.AddFile("Folder" + std::to_string(i % 10) + "\\" + name, bytes);
      std::ofstream(dir / "Loose" / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      inArchive.push_back(Utf8ToUtf16("Data\\Folder" + std::to_string(i % 10) + "\\" + name));
      onDisk.push_back(Utf8ToUtf16("Loose\\" + name));
    }
    std::string error;
    w.WriteToFile(ArchiveWriteOptions{}, (dir / "Data.bin").string(), &error);
    SetWorkingDirectoryForTesting(dir.string(), u"C:\\GAME");
    InstallArchiveStreamFunctions();
    SetArchiveFileExtension(u"bin");
    SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
  }
  ~Setup() { std::filesystem::remove_all(dir); }
};

Setup& Data() {
  static Setup s;
  return s;
}

void OpenReadClose(benchmark::State& state, const std::vector<std::u16string>& paths, int parity) {
  std::vector<uint8_t> buf(4096);
  size_t i = static_cast<size_t>(parity);
  for (auto _ : state) {
    StreamHandle s = OpenStream(paths[i].c_str(), 0, 1, 0);
    if (s == 0 || ReadStream(buf.data(), 1, 4096, s) != 4096) state.SkipWithError("read failed");
    CloseStream(s);
    i = (i + 2) % paths.size();
  }
}

void BM_ArchiveCompressed(benchmark::State& state) { OpenReadClose(state, Data().inArchive, 0); }
void BM_ArchiveStored(benchmark::State& state) { OpenReadClose(state, Data().inArchive, 1); }
void BM_PlainFile(benchmark::State& state) { OpenReadClose(state, Data().onDisk, 1); }

BENCHMARK(BM_ArchiveCompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveStored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
