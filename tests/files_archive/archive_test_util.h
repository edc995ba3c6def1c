/*
 * Test helpers that make repeatable payloads, look up and load archive entries by a UTF-8 path,
 * and give each test a scratch folder. Text and Noise depend only on their size and seed, so a
 * test can rebuild the same bytes to compare against what it loads. Find and Load first turn the
 * path into the archive's code page, so they need an archive state that has already been opened.
 * TempFolder clears its folder both when it is built and when it is destroyed.
 */
#pragma once
// Helpers shared by the archive tests.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "files/archive/archive.h"
#include "kit/strings.h"

using Bytes = std::vector<uint8_t>;

// Each step of the multiply-and-add state picks one of the six words from bits 16 and up. The last
// word is cut at n bytes, and n = 0 gives an empty result.
inline Bytes Text(size_t n, int seed) {
  std::string s;
  static const char* w[] = {"kart ", "course ", "lap ", "item ", "star ", "drift\n"};
  unsigned x = static_cast<unsigned>(seed) * 2654435761u + 1;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += w[(x >> 16) % 6];
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

inline Bytes Noise(size_t n, int seed) {
  Bytes b(n);
  // The seed + 1 keeps seed 0 from giving a zero state, which the shift-xor steps would leave at
  // zero and turn into all-zero bytes.
  uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(seed + 1);
  for (auto& v : b) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = static_cast<uint8_t>(x);
  }
  return b;
}

// A path (UTF-8, "\" separators) in the archive's code page, terminated.
inline Bytes ToArchivePath(const ArchiveState& state, const std::string& utf8) {
  // The zero fill leaves the converted path terminated, with room for four bytes per input byte.
  // The vector keeps its full size, trailing zeros included.
  Bytes out(utf8.size() * 4 + 8, 0);
  // A failed conversion returns an empty vector, which Find treats as not found.
  if (ConvertCodePage(utf8.c_str(), CodePageUtf8, out.data(), state.codePage, out.size()) < 0) return {};
  return out;
}

inline const uint8_t* Find(ArchiveState* state, const std::string& utf8) {
  Bytes p = ToArchivePath(*state, utf8);
  if (p.empty()) return nullptr;
  return FindArchiveFileEntry(state, p.data());
}

inline std::optional<Bytes> Load(ArchiveState* state, const std::string& utf8) {
  const uint8_t* entry = Find(state, utf8);
  if (entry == nullptr) return std::nullopt;
  ArchiveEntryInfo e = ReadArchiveEntry(state, entry);
  Bytes out(e.DataSize);
  // The buffer takes the entry's DataSize. A nonzero result from the loader gives nullopt, as a
  // missing entry does.
  if (LoadArchiveFileData(state, e, out.data(), out.size()) != 0) return std::nullopt;
  return out;
}

// A fresh temporary folder, removed at the end of the test.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const std::string& name) {
    path = std::filesystem::temp_directory_path() /
           ("archive-test-" + name + "-" + std::to_string(::getpid()));
    // This clears anything left behind by an earlier run with the same name and id.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path Write(const std::string& rel, const Bytes& bytes) const {
    std::filesystem::path p = path / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
};

// The kit path of a real file outside the working directory: the pseudo-drive form.
inline std::u16string KitPathOf(const std::filesystem::path& p) { return Utf8ToUtf16("Z:" + p.string()); }
