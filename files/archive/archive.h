#pragma once
// An open data archive: its header, header block (name, file and directory tables), key and
// the place its bytes come from (a file, or an image in memory). Offsets, counts and sizes of
// the archive are checked once at open; after that lookups rely on them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/archive/archive_format.h"
#include "files/archive/archive_key.h"

// Positional reads on one descriptor of an archive file, shared by every stream of the archive.
class ArchiveFileSource : public ArchiveReadSource {
 public:
  // The kit path (UTF-16, resolved through the kit's working directory and case rules).
  static ArchiveFileSource* Open(const char16_t* path);
  ~ArchiveFileSource() override;
  int64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) override;
  uint64_t Size() const override { return size_; }

 private:
  ArchiveFileSource() = default;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Normalised copy of the header fields: the 64-bit record holds both layouts.
using ArchiveHeaderFields = ArchiveHeader64;

// Why the last open of an archive failed.
enum class ArchiveOpenFailure {
  None,
  CannotOpen,    // missing, not a plain file, or not readable
  Empty,
  CutInHeader,   // shorter than its header
  NotAnArchive,  // no archive under the key or the fallback key
  NewerVersion,
  CutInTables,   // the header places its tables past the end: cut short, or a damaged header
  CutInData,     // a file's data lies past the end: cut short, or a damaged entry
  DamagedTables,
  OutOfMemory,
};
// One line of text saying what is wrong with the archive file.
const char* DescribeArchiveOpenFailure(ArchiveOpenFailure failure);

struct ArchiveState {
  bool is64 = false;                  // 64-bit layout (version 6)
  ArchiveHeaderFields header{};       // unscrambled
  int codePage = 0;                   // of the names
  ArchiveFileSource* stream = nullptr;  // file mode
  uint8_t* image = nullptr;           // memory modes
  uint8_t* headerBlock = nullptr;
  bool ownsHeaderBlock = false;
  const uint8_t* fileTable = nullptr;
  const uint8_t* directoryTable = nullptr;
  const uint8_t* nameTable = nullptr;
  const uint8_t* currentDirectory = nullptr;
  std::u16string path;  // of the archive file; empty for an image without a path
  ArchiveKey key{};
  // Memory modes.
  bool memory = false;
  bool openedFromMemory = false;
  uint64_t imageSize = 0;
  bool copied = false;
  bool keepScrambled = false;
  uint8_t* callerImage = nullptr;
  bool preloadPending = false;
  ArchiveFileSource* preloadStream = nullptr;
  ArchiveOpenFailure openFailure = ArchiveOpenFailure::None;  // kept after a failed open
};

// One file entry of either layout, widened.
struct ArchiveEntryInfo {
  uint64_t NameOffset;
  uint64_t Attributes;
  uint64_t CreationTime;
  uint64_t LastWriteTime;
  uint64_t DataAddress;
  uint64_t DataSize;
  uint64_t CompressedSize;  // kArchiveStored when stored
  bool isDirectory;
  bool compressed;
};
inline constexpr uint64_t kArchiveStored = ~uint64_t{0};

struct ArchiveDirectoryInfo {
  uint64_t ParentDirectoryOffset;  // kArchiveStored (all ones) at the root
  uint64_t FileCount;
  uint64_t FirstFileEntryOffset;
};

ArchiveEntryInfo ReadArchiveEntry(const ArchiveState* state, const uint8_t* entry);
ArchiveDirectoryInfo ReadArchiveDirectory(const ArchiveState* state, const uint8_t* directory);
const ArchiveNameRecord* GetArchiveEntryName(const ArchiveState* state, const uint8_t* entry);
inline const uint8_t* ArchiveUpperName(const ArchiveNameRecord* r) { return reinterpret_cast<const uint8_t*>(r + 1); }
inline const uint8_t* ArchiveStoredName(const ArchiveNameRecord* r) { return ArchiveUpperName(r) + 4u * r->WordCount; }
inline const uint8_t* ArchiveRootDirectory(const ArchiveState* state) { return state->directoryTable; }

// --- Key string ---
// Converts the wide key string to code page 932 and stores it (null clears it). Returns 0.
int SetArchiveKey(const char16_t* keyString);

// --- Opening and closing ---
int ClearArchiveState(ArchiveState* state);
// 0, or -1 when the file cannot be opened, is no archive under either key, has a version above 6,
// or any of its offsets, counts or sizes is out of range; state->openFailure then says which.
int OpenArchiveFromFile(ArchiveState* state, const char16_t* path, const char* keyString);
int CloseArchive(ArchiveState* state);
int CloseAndClearArchive(ArchiveState* state);

// Checks the header block against the header and the archive's size: every table, name record,
// directory record, parent link and data extent. 0 or -1.
int ValidateArchiveHeaderBlock(const ArchiveState* state, uint64_t archiveSize);

// --- Lookup ---
// A path component as it is compared with the name table.
struct ArchiveNameLookup {
  uint8_t name[1024];
  uint16_t Parity;
  uint16_t WordCount;
};
inline constexpr size_t kArchiveMaxComponentBytes = 1020;

// Builds the lookup record of the first component of path (terminated, in codePage): a-z
// upper-cased per character, zero padded. byteLength gets the component's length. -1 when the
// component is longer than 1,020 bytes.
int BuildArchiveNameLookup(int codePage, const void* path, ArchiveNameLookup* record, size_t* byteLength);
int MakeArchiveNameRecord(const ArchiveState* state, ArchiveNameLookup* record, const void* path,
                          size_t* byteLength);
bool ArchiveNameMatches(const ArchiveNameRecord* name, const ArchiveNameLookup& record);
int EnterArchiveSubdirectory(ArchiveState* state, const ArchiveNameLookup& record);
int ChangeArchiveDirectory(ArchiveState* state, const void* path, int restore, ArchiveNameLookup* record);
const ArchiveFileEntry32* FindArchiveFileEntry32(ArchiveState* state, const void* path);
const ArchiveFileEntry64* FindArchiveFileEntry64(ArchiveState* state, const void* path);
// Either layout: the entry, or null.
const uint8_t* FindArchiveFileEntry(ArchiveState* state, const void* path);
int GetArchiveFileLocation(ArchiveState* state, int pathCodePage, const void* path, uint32_t* offset,
                           uint32_t* size);

// Waits for a pending whole-file preload (memory modes). Returns 1 when none is pending.
int CompleteArchivePreload(ArchiveState* state);

// --- Memory modes ---
// Opens an image: in place (copy 0, keep 0: unscrambled in the caller's buffer while open and
// scrambled back at close), copy (copy 1: an owned copy), keep scrambled (copy 0, keep 1: the
// caller's buffer is never written). The image is checked before any byte of it is changed.
int OpenArchiveFromMemory(ArchiveState* state, void* image, uint64_t imageSize, int copy, int keepScrambled,
                          const char* keyString, const char16_t* path);
// Reads the whole archive file into an owned image (finished at once, whatever async says).
int PreloadArchiveFromFile(ArchiveState* state, const char16_t* path, const char* keyString, int async);
void* GetArchiveMemoryImage(ArchiveState* state);
// Applies the key to the stored bytes of every file below the directory, in the image.
int XorArchiveFileData32(ArchiveState* state, const uint8_t* directory);
int XorArchiveFileData64(ArchiveState* state, const uint8_t* directory);

// Shared by the file and memory opens: header (derived key, then the fallback key) and the
// owned, checked header block, read through the key from any source.
int ReadArchiveHeaderFromSource(ArchiveState* state, ArchiveReadSource* source);
int ReadArchiveHeaderBlockFromSource(ArchiveState* state, ArchiveReadSource* source);

// --- File data (any mode) ---
// Reads n stored bytes of an uncompressed file from its position on, unscrambled. 0 or -1
// (a short read of a truncated archive is an error).
int ReadArchiveStoredBytes(ArchiveState* state, const ArchiveEntryInfo& entry, uint64_t position, void* dest,
                           uint64_t n);
// 0 when a file's DataSize can be trusted for an allocation: stored bytes always (the open
// checked them), an LZ stream when its header decodes to exactly DataSize. -1 for damage.
int CheckArchiveFileSize(ArchiveState* state, const ArchiveEntryInfo& entry);
// The whole decoded data of a file (DataSize bytes into dest of destSize bytes): stored bytes
// are copied, an LZ stream is unscrambled and decoded, and must decode to exactly DataSize.
int LoadArchiveFileData(ArchiveState* state, const ArchiveEntryInfo& entry, void* dest, uint64_t destSize);
