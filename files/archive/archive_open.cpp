// Opening an archive file: key and fallback key, header by version, header block, and the
// checks that make every later lookup safe.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "files/archive/archive.h"
#include "kit/files.h"
#include "kit/strings.h"

// ---- File source ----

ArchiveFileSource* ArchiveFileSource::Open(const char16_t* path) {
  // A null or empty path is rejected before any path resolution.
  if (path == nullptr || path[0] == 0) return nullptr;
  std::string real;
  if (!ResolveKitPath(path, &real)) return nullptr;
  int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Only regular files are accepted, because the source's size is taken from the file status.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto* source = new (std::nothrow) ArchiveFileSource();
  if (source == nullptr) {
    ::close(fd);
    return nullptr;
  }
  source->fd_ = fd;
  source->size_ = static_cast<uint64_t>(st.st_size);
  return source;
}

ArchiveFileSource::~ArchiveFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t ArchiveFileSource::ReadAt(uint64_t offset, void* buffer, uint64_t count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    // Reads at most 1 GiB per call. An interrupted call is retried, and end of file (a zero
    // return) stops the loop with the count read so far.
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 30));
    ssize_t n = ::pread(fd_, out + done, chunk, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

// ---- Records ----

ArchiveEntryInfo ReadArchiveEntry(const ArchiveState* state, const uint8_t* entry) {
  ArchiveEntryInfo info{};
  uint32_t version = state->header.Version;
  if (state->is64) {
    ArchiveFileEntry64 e;
    std::memcpy(&e, entry, sizeof e);
    info = {e.NameOffset, e.Attributes, e.CreationTime, e.LastWriteTime, e.DataAddress, e.DataSize,
            e.CompressedSize, false, false};
    // In the 64-bit layout, kArchiveStored in CompressedSize marks stored data.
    info.compressed = e.CompressedSize != kArchiveStored;
  } else {
    ArchiveFileEntry32 e{};
    // Older versions have shorter entries. Only the version's entry size is copied into a zeroed
    // struct, so missing fields read as 0.
    std::memcpy(&e, entry, ArchiveFileEntrySize(version));
    info = {e.NameOffset, e.Attributes, e.CreationTime, e.LastWriteTime, e.DataAddress, e.DataSize,
            kArchiveStored, false, false};
    // 32-bit entries before version 2 are never compressed; later ones use all ones as the
    // uncompressed mark.
    info.compressed = version >= 2 && e.CompressedSize != 0xFFFFFFFFu;
    if (info.compressed) info.CompressedSize = e.CompressedSize;
  }
  // From here kArchiveStored marks uncompressed data in both layouts.
  if (!info.compressed) info.CompressedSize = kArchiveStored;
  info.isDirectory = (info.Attributes & kArchiveAttributeDirectory) != 0;
  return info;
}

ArchiveDirectoryInfo ReadArchiveDirectory(const ArchiveState* state, const uint8_t* directory) {
  if (state->is64) {
    ArchiveDirectoryRecord64 d;
    std::memcpy(&d, directory, sizeof d);
    return {d.ParentDirectoryOffset, d.FileCount, d.FirstFileEntryOffset};
  }
  ArchiveDirectoryRecord32 d;
  std::memcpy(&d, directory, sizeof d);
  // The 32-bit root's all-ones parent becomes kArchiveStored, so root tests work the same way for
  // both layouts.
  return {d.ParentDirectoryOffset == 0xFFFFFFFFu ? kArchiveStored : d.ParentDirectoryOffset, d.FileCount,
          d.FirstFileEntryOffset};
}

// The name record lies at the entry's name offset within the name table.
const ArchiveNameRecord* GetArchiveEntryName(const ArchiveState* state, const uint8_t* entry) {
  return reinterpret_cast<const ArchiveNameRecord*>(state->nameTable + ReadArchiveEntry(state, entry).NameOffset);
}

// ---- Key string ----

int SetArchiveKey(const char16_t* keyString) {
  // A null key string clears the stored key string.
  if (keyString == nullptr) return StoreArchiveKeyString(nullptr);
  InitializeCharacterCodes();
  char narrow[4096];
  // The key string is converted to code page 932. A failed conversion leaves an empty string, and
  // an empty string clears the stored key.
  if (ConvertCodePage(keyString, CodePageWide, narrow, CodePageShiftJis, sizeof narrow) < 0) narrow[0] = '\0';
  // Forces termination even when the conversion filled the whole buffer.
  narrow[sizeof narrow - 1] = '\0';
  return StoreArchiveKeyString(narrow);
}

// ---- Validation ----

namespace {

// Written so that no sum can overflow: offset limit-1 with length 2 fails on 2 <= 1 instead of
// wrapping.
bool Fits(uint64_t offset, uint64_t length, uint64_t limit) { return offset <= limit && length <= limit - offset; }

}  // namespace

// Walks the whole directory tree from the root and checks every record it reads against the header
// block, or file data against archiveSize, before any lookup uses it. Returns 0 when everything
// fits, else -1.
int ValidateArchiveHeaderBlock(const ArchiveState* state, uint64_t archiveSize) {
  const ArchiveHeaderFields& h = state->header;
  const uint32_t version = h.Version;
  const uint64_t block = h.HeadSize;
  const uint64_t entrySize = ArchiveFileEntrySize(version);
  const uint64_t dirSize = ArchiveDirectoryRecordSize(version);
  const int cp = state->codePage;
  // unit is the byte width of one code unit in the name code page; the terminator check below uses
  // it.
  const uint64_t unit = (cp == 1200 || cp == 1201) ? 2 : (cp == 32766 || cp == 32767) ? 4 : 1;
  if (h.FileTableOffset > block || h.DirectoryTableOffset > block) return -1;
  const uint64_t fileSpan = block - h.FileTableOffset;
  const uint64_t dirSpan = block - h.DirectoryTableOffset;
  if (dirSpan < dirSize) return -1;
  // Root: the first record, without a parent.
  if (ReadArchiveDirectory(state, state->directoryTable).ParentDirectoryOffset != kArchiveStored) return -1;
  // Every entry of the file table is walked at most once in total, so a damaged tree cannot make
  // the walk quadratic.
  uint64_t entryBudget = fileSpan / entrySize;
  // The root's offset 0 starts as visited, so no entry can point back to it.
  std::unordered_set<uint64_t> visited{0};
  std::vector<uint64_t> pending{0};
  while (!pending.empty()) {
    uint64_t dirOffset = pending.back();
    pending.pop_back();
    ArchiveDirectoryInfo dir = ReadArchiveDirectory(state, state->directoryTable + dirOffset);
    // FileCount is at most the budget, which is at most fileSpan / entrySize, so FileCount *
    // entrySize below cannot overflow.
    if (dir.FileCount > entryBudget) return -1;
    entryBudget -= dir.FileCount;
    if (!Fits(dir.FirstFileEntryOffset, dir.FileCount * entrySize, fileSpan)) return -1;
    for (uint64_t i = 0; i < dir.FileCount; ++i) {
      const uint8_t* raw = state->fileTable + dir.FirstFileEntryOffset + i * entrySize;
      ArchiveEntryInfo e = ReadArchiveEntry(state, raw);
      if (!Fits(e.NameOffset, sizeof(ArchiveNameRecord), block)) return -1;
      ArchiveNameRecord name;
      std::memcpy(&name, state->nameTable + e.NameOffset, sizeof name);
      // A name record is its head followed by two copies of WordCount four-byte words, the
      // upper-cased copy first, so 8 * WordCount bytes must fit.
      if (name.WordCount == 0 || !Fits(e.NameOffset + sizeof name, 8ull * name.WordCount, block)) return -1;
      // Both copies of the name end in a zero code unit, so every scan of them stops inside.
      const uint8_t* upper = state->nameTable + e.NameOffset + sizeof name;
      // Example: with WordCount 2 and one-byte units, bytes 7 and 15 after the head must both be
      // zero.
      for (uint64_t k = 1; k <= unit; ++k)
        if (upper[4ull * name.WordCount - k] != 0 || upper[8ull * name.WordCount - k] != 0) return -1;
      if (e.isDirectory) {
        uint64_t child = e.DataAddress;
        if (!Fits(child, dirSize, dirSpan)) return -1;
        if (!visited.insert(child).second) return -1;  // a loop, or a directory reached twice
        // Each child must name the directory that lists it as its parent, so ".." goes back along
        // the same path.
        if (ReadArchiveDirectory(state, state->directoryTable + child).ParentDirectoryOffset != dirOffset) return -1;
        pending.push_back(child);
      } else {
        if (e.DataSize > 0xFFFFFFFFull) return -1;  // one file's data is held in 32-bit sizes
        uint64_t stored = e.compressed ? e.CompressedSize : e.DataSize;
        if (stored > 0xFFFFFFFFull) return -1;
        // Checked in two steps, so the sum of the data start and address is known to fit before
        // the stored length is added to it.
        if (!Fits(h.DataStartAddress, e.DataAddress, archiveSize)) return -1;
        if (!Fits(h.DataStartAddress + e.DataAddress, stored, archiveSize)) return -1;
      }
    }
  }
  return 0;
}

// ---- Open and close ----

const char* DescribeArchiveOpenFailure(ArchiveOpenFailure failure) {
  switch (failure) {
    case ArchiveOpenFailure::None: return "no failure";
    case ArchiveOpenFailure::CannotOpen: return "cannot be opened";
    case ArchiveOpenFailure::Empty: return "is empty";
    case ArchiveOpenFailure::CutInHeader: return "is cut short: shorter than an archive header";
    case ArchiveOpenFailure::NotAnArchive: return "is not an archive, or was written with another key";
    case ArchiveOpenFailure::NewerVersion: return "has an archive version above 6";
    case ArchiveOpenFailure::CutInTables: return "is cut short, or its header is damaged: its tables lie past its end";
    case ArchiveOpenFailure::CutInData: return "is cut short, or damaged: file data lies past its end";
    case ArchiveOpenFailure::DamagedTables: return "has damaged tables";
    case ArchiveOpenFailure::OutOfMemory: return "cannot be read: out of memory";
  }
  // Any value outside the listed failures gets the generic text.
  return "is damaged";
}

// Resets every field but frees nothing, so callers must free the stream or header block first.
int ClearArchiveState(ArchiveState* state) {
  if (state == nullptr) return -1;
  *state = ArchiveState{};
  return 0;
}

namespace {

// Fills the header fields from the unscrambled header bytes; false for a version above 6.
bool ParseHeader(const uint8_t* raw, ArchiveState* state) {
  uint16_t version;
  std::memcpy(&version, raw + 2, 2);
  if (version > kArchiveMaxVersion) return false;
  ArchiveHeaderFields& h = state->header;
  // Version 6 is read directly in the 64-bit layout. Older versions copy only their header size
  // into a zeroed 32-bit header, and versions below 4 default to code page 932.
  if (version == 6) {
    std::memcpy(&h, raw, sizeof h);
  } else {
    ArchiveHeader32 x{};
    std::memcpy(&x, raw, ArchiveHeaderSize(version));
    h = {x.Signature, x.Version, x.HeadSize, x.DataStartAddress, x.NameTableOffset, x.FileTableOffset,
         x.DirectoryTableOffset, version >= 4 ? x.CodePage : 932u};
  }
  state->is64 = version == 6;
  state->codePage = ArchiveNameCodePage(version, h.CodePage);
  return true;
}

}  // namespace

// Reads and checks the signature (derived key, then the fallback key) and the header.
int ReadArchiveHeaderFromSource(ArchiveState* state, ArchiveReadSource* source) {
  // Records why the open failed, then returns -1.
  auto fail = [&](ArchiveOpenFailure why) {
    state->openFailure = why;
    return -1;
  };
  if (source->Size() == 0) return fail(ArchiveOpenFailure::Empty);
  if (source->Size() < 4) return fail(ArchiveOpenFailure::CutInHeader);
  uint8_t raw[48] = {};
  // The derived key is tried first on the signature. On a short read or a wrong signature, the
  // fallback key replaces it in the state and is kept for the rest of the archive.
  bool ok = ReadWithArchiveKey(raw, 4, source, 0, state->key, 0) == 0;
  uint16_t signature;
  std::memcpy(&signature, raw, 2);
  if (!ok || signature != kArchiveSignature) {
    SetFallbackArchiveKey(&state->key);
    if (ReadWithArchiveKey(raw, 4, source, 0, state->key, 0) != 0) return fail(ArchiveOpenFailure::CutInHeader);
    std::memcpy(&signature, raw, 2);
    if (signature != kArchiveSignature) return fail(ArchiveOpenFailure::NotAnArchive);
  }
  uint16_t version;
  std::memcpy(&version, raw + 2, 2);
  // The version is checked before it is used to pick the header size to read.
  if (version > kArchiveMaxVersion) return fail(ArchiveOpenFailure::NewerVersion);
  // The rest of the header is read at offset 4 and phase 4, continuing the key from where the
  // first four bytes stopped.
  if (ReadWithArchiveKey(raw + 4, ArchiveHeaderSize(version) - 4, source, 4, state->key, 4) != 0)
    return fail(ArchiveOpenFailure::CutInHeader);
  return ParseHeader(raw, state) ? 0 : fail(ArchiveOpenFailure::NewerVersion);
}

// Reads the header block into an owned buffer and checks it.
int ReadArchiveHeaderBlockFromSource(ArchiveState* state, ArchiveReadSource* source) {
  const ArchiveHeaderFields& h = state->header;
  uint64_t size = source->Size();
  // Bounds are checked against the source size before allocating, so a damaged size field cannot
  // ask for more memory than the file holds.
  if (!Fits(h.NameTableOffset, h.HeadSize, size)) {
    state->openFailure = ArchiveOpenFailure::CutInTables;
    return -1;
  }
  if (h.FileTableOffset > h.HeadSize || h.DirectoryTableOffset > h.HeadSize) {
    state->openFailure = ArchiveOpenFailure::DamagedTables;
    return -1;
  }
  uint8_t* block = static_cast<uint8_t*>(AllocateKitMemory(h.HeadSize ? h.HeadSize : 1, __FILE__, __LINE__));
  if (block == nullptr) {
    state->openFailure = ArchiveOpenFailure::OutOfMemory;
    return -1;
  }
  // Region-phase versions scramble the block from phase 0. Older ones use the block's absolute
  // offset, which matches a whole-image XOR that starts at phase 0.
  uint64_t phase = ArchiveUsesRegionPhases(h.Version) ? 0 : h.NameTableOffset;
  if (ReadWithArchiveKey(block, h.HeadSize, source, h.NameTableOffset, state->key, phase) != 0) {
    FreeKitMemory(block);
    state->openFailure = ArchiveOpenFailure::CutInTables;
    return -1;
  }
  // The table pointers are set before validation because validation reads through them.
  state->headerBlock = block;
  state->ownsHeaderBlock = true;
  state->nameTable = block;
  state->fileTable = block + h.FileTableOffset;
  state->directoryTable = block + h.DirectoryTableOffset;
  state->currentDirectory = state->directoryTable;
  if (ValidateArchiveHeaderBlock(state, size) != 0) {
    // Sound tables whose data runs past the end: the file was cut short.
    state->openFailure = ValidateArchiveHeaderBlock(state, ~uint64_t{0}) == 0 ? ArchiveOpenFailure::CutInData
                                                                             : ArchiveOpenFailure::DamagedTables;
    FreeKitMemory(block);
    state->headerBlock = nullptr;
    state->ownsHeaderBlock = false;
    // After a failure, no pointer into the freed block is left behind.
    state->nameTable = state->fileTable = state->directoryTable = state->currentDirectory = nullptr;
    return -1;
  }
  return 0;
}

int OpenArchiveFromFile(ArchiveState* state, const char16_t* path, const char* keyString) {
  if (state == nullptr || state->stream != nullptr || state->image != nullptr) return -1;
  ArchiveFileSource* source = ArchiveFileSource::Open(path);
  if (source == nullptr) {
    state->openFailure = ArchiveOpenFailure::CannotOpen;
    return -1;
  }
  // The state is cleared only after the file has opened, so a CannotOpen failure leaves its other
  // fields as they were.
  ClearArchiveState(state);
  state->path = path;
  DeriveArchiveKey(keyString, &state->key);
  // A failure keeps only the reason: the source is deleted and the state cleared.
  if (ReadArchiveHeaderFromSource(state, source) != 0 || ReadArchiveHeaderBlockFromSource(state, source) != 0) {
    const ArchiveOpenFailure why = state->openFailure;
    delete source;
    ClearArchiveState(state);
    state->openFailure = why;
    return -1;
  }
  // From here the state owns the source, and CloseArchive deletes it.
  state->stream = source;
  return 0;
}
