#pragma once
// Writes data archives in any version 0 to 6 (our packer for tests, tools and the sample data).
// Add files by archive path and bytes, then write with the options. Output is deterministic:
// entries are ordered by name, directories breadth first.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/archive/archive_key.h"
#include "game_config.h"

// 2025-01-01 00:00:00 UTC as a Windows file time: the time of entries added without one.
inline constexpr uint64_t kArchiveWriterDefaultTime = 133801632000000000ull;

struct ArchiveWriteOptions {
  int version = 6;        // 0 to 6
  int codePage = 932;     // of the names: 932, 1200 (UTF-16LE) or 65001 (UTF-8); 932 below version 4
  bool compress = true;   // LZ where it pays (versions 2 and up)
  bool fallbackKey = false;  // scramble with the fallback key instead of one derived from keyString
  std::string keyString = GAME_ARCHIVE_KEY_UTF8;  // empty: no key string (the filler key)
};

// Where a field of the written archive lies (absolute offset, size in bytes), for tests that
// damage archives field by field.
struct ArchiveFieldPlace {
  std::string name;  // e.g. "header.HeadSize", "dir[1].FileCount", "entry[2].DataAddress", "name[2].WordCount"
  uint64_t offset;
  uint32_t size;
  bool isDirectoryEntry = false;  // for entry fields
  bool isCompressedFile = false;  // for entry fields
};

struct ArchiveLayout {
  uint32_t version = 0;
  uint64_t headerSize = 0;
  uint64_t headerBlockOffset = 0;  // NameTableOffset
  uint64_t headSize = 0;
  uint64_t dataStart = 0;
  ArchiveKey key{};
  struct FileData {
    std::string path;
    uint64_t offset;      // absolute
    uint64_t storedSize;  // bytes in the archive
    uint64_t dataSize;
    bool compressed;
  };
  std::vector<FileData> files;
  std::vector<ArchiveFieldPlace> fields;
  const ArchiveFieldPlace* Find(std::string_view name) const;
};

// The key phase of the byte at an absolute offset of a written archive.
uint64_t ArchivePhaseAt(const ArchiveLayout& layout, uint64_t offset);
// Overwrites plain bytes at an absolute offset of a scrambled archive (scrambling them in place).
void PatchArchiveBytes(std::vector<uint8_t>* archive, const ArchiveLayout& layout, uint64_t offset,
                       const void* plain, size_t count);
void PatchArchiveValue(std::vector<uint8_t>* archive, const ArchiveLayout& layout, const ArchiveFieldPlace& field,
                       uint64_t value);

class ArchiveWriter {
 public:
  ArchiveWriter();
  ~ArchiveWriter();
  // path: UTF-8, "\" or "/" between components; folders are made as needed. false (with error)
  // for an empty component, "." or "..", or a clash between a file and a folder of one name.
  bool AddFile(std::string_view path, std::vector<uint8_t> bytes, uint64_t writeTime = 0,
               std::string* error = nullptr);
  bool AddDirectory(std::string_view path, std::string* error = nullptr);
  size_t FileCount() const;

  // false (with error) for bad options, names that do not convert to the code page or collide
  // after upper-casing, or sizes the version cannot hold.
  bool Write(const ArchiveWriteOptions& options, std::vector<uint8_t>* out, std::string* error,
             ArchiveLayout* layout = nullptr) const;
  bool WriteToFile(const ArchiveWriteOptions& options, const std::string& filePath, std::string* error) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
  size_t files_ = 0;
};
