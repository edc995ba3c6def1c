#pragma once
// On-disk records of the data archive (little-endian, unaligned inside the header block).
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "archive records are read in place");

inline constexpr uint16_t kArchiveSignature = 0x5844;  // "DX"
inline constexpr uint16_t kArchiveMaxVersion = 6;
inline constexpr uint64_t kArchiveAttributeDirectory = 0x10;
inline constexpr uint64_t kArchiveNoParent32 = 0xFFFFFFFFu;
inline constexpr uint64_t kArchiveNoParent64 = 0xFFFFFFFFFFFFFFFFull;

#pragma pack(push, 1)
struct ArchiveHeader32 {
  uint16_t Signature;
  uint16_t Version;
  uint32_t HeadSize;
  uint32_t DataStartAddress;
  uint32_t NameTableOffset;
  uint32_t FileTableOffset;
  uint32_t DirectoryTableOffset;
  uint32_t CodePage;  // versions 4 and 5 only
};

struct ArchiveHeader64 {
  uint16_t Signature;
  uint16_t Version;
  uint32_t HeadSize;
  uint64_t DataStartAddress;
  uint64_t NameTableOffset;
  uint64_t FileTableOffset;
  uint64_t DirectoryTableOffset;
  uint64_t CodePage;
};

struct ArchiveFileEntry32 {
  uint32_t NameOffset;
  uint32_t Attributes;
  uint64_t CreationTime;
  uint64_t LastAccessTime;
  uint64_t LastWriteTime;
  uint32_t DataAddress;
  uint32_t DataSize;
  uint32_t CompressedSize;  // versions 2 to 5 only (the entry is 40 bytes in versions 0 and 1)
};

struct ArchiveFileEntry64 {
  uint64_t NameOffset;
  uint64_t Attributes;
  uint64_t CreationTime;
  uint64_t LastAccessTime;
  uint64_t LastWriteTime;
  uint64_t DataAddress;
  uint64_t DataSize;
  uint64_t CompressedSize;
};

struct ArchiveDirectoryRecord32 {
  uint32_t DirectoryAddress;
  uint32_t ParentDirectoryOffset;
  uint32_t FileCount;
  uint32_t FirstFileEntryOffset;
};

struct ArchiveDirectoryRecord64 {
  uint64_t DirectoryAddress;
  uint64_t ParentDirectoryOffset;
  uint64_t FileCount;
  uint64_t FirstFileEntryOffset;
};

// Followed by UpperName and StoredName, 4 * WordCount bytes each.
struct ArchiveNameRecord {
  uint16_t WordCount;
  uint16_t Parity;
};
#pragma pack(pop)

static_assert(sizeof(ArchiveHeader32) == 28 && sizeof(ArchiveHeader64) == 48);
static_assert(sizeof(ArchiveFileEntry32) == 44 && sizeof(ArchiveFileEntry64) == 64);
static_assert(sizeof(ArchiveDirectoryRecord32) == 16 && sizeof(ArchiveDirectoryRecord64) == 32);

inline constexpr uint32_t ArchiveHeaderSize(uint32_t version) { return version <= 3 ? 24 : version <= 5 ? 28 : 48; }
inline constexpr uint32_t ArchiveFileEntrySize(uint32_t version) { return version <= 1 ? 40 : version <= 5 ? 44 : 64; }
inline constexpr uint32_t ArchiveDirectoryRecordSize(uint32_t version) { return version <= 5 ? 16 : 32; }
// Versions 5 and 6 key the header block from 0 and each file from its DataSize.
inline constexpr bool ArchiveUsesRegionPhases(uint32_t version) { return version >= 5; }

// The code page of the names by the version's rule.
inline int ArchiveNameCodePage(uint32_t version, uint64_t codePageField) {
  if (version < 4) return 932;
  if (codePageField > 0xFFFFFFFFull) return 932;
  switch (codePageField) {
    case 932: case 936: case 949: case 950: case 1200: case 1201: case 32766: case 32767: case 65001:
      return static_cast<int>(codePageField);
    default:
      return 932;
  }
}
