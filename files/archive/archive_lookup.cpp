// Name records, the directory walk and file lookup inside an open archive.
#include <cstddef>
#include <cstring>
#include <vector>

#include "files/archive/archive.h"
#include "kit/strings.h"

namespace {

// Byte width of one code unit of the code page, or 1 when the code page reports none.
int UnitBytes(int codePage) {
  int n = GetCodeUnitBytes(codePage);
  return n > 0 ? n : 1;
}

// One character of a path: its byte offset and width, and whether it is '\\' or '/'.
struct PathChar {
  size_t offset;
  uint32_t bytes;
  uint32_t code;  // the unit value of a one-unit character, else 0x10000 or more
  bool separator;
};

// Reads a terminated path character by character in one code page (its unit size and whether
// it has double-byte characters looked up once, not per character).
class PathReader {
 public:
  explicit PathReader(int codePage)
      : codePage_(codePage), unit_(UnitBytes(codePage)), doubleByte_(unit_ == 1 && IsDoubleByteCodePage(codePage)) {}

  // The character at offset; bytes 0 at the terminator.
  PathChar Next(const uint8_t* p, size_t offset) const {
    // One-byte units are read directly; wider code units are read through the code page.
    uint32_t u = unit_ == 1 ? p[offset] : ReadCodeUnit(p + offset, codePage_);
    if (u == 0) return {offset, 0, 0, false};
    // Every lead byte of the double-byte code pages is 0x81 or above.
    if (doubleByte_ && u >= 0x80 && IsLeadByte(p[offset], codePage_) && p[offset + 1] != 0)
      return {offset, 2, 0x10000u | (u << 8) | p[offset + 1], false};
    return {offset, static_cast<uint32_t>(unit_), u, u == '\\' || u == '/'};
  }

 private:
  int codePage_;
  int unit_;
  bool doubleByte_;
};

// Collects all characters up to the terminator, each with its byte offset, so callers can find
// where each component starts.
std::vector<PathChar> SplitChars(const void* path, int codePage) {
  std::vector<PathChar> chars;
  const PathReader reader(codePage);
  const uint8_t* p = static_cast<const uint8_t*>(path);
  size_t offset = 0;
  for (;;) {
    PathChar c = reader.Next(p, offset);
    if (c.bytes == 0) break;
    chars.push_back(c);
    offset += c.bytes;
  }
  return chars;
}

bool HasSeparator(const std::vector<PathChar>& chars) {
  for (const PathChar& c : chars)
    if (c.separator) return true;
  return false;
}

// The first matching entry of the current directory, directories or files only. Only the name
// offset and the attributes of each entry are read: a scan of a large folder stays cheap.
const uint8_t* FindInCurrent(const ArchiveState* state, const ArchiveNameLookup& record, bool wantDirectory) {
  ArchiveDirectoryInfo dir = ReadArchiveDirectory(state, state->currentDirectory);
  const uint64_t stride = ArchiveFileEntrySize(state->header.Version);
  const uint8_t* entry = state->fileTable + dir.FirstFileEntryOffset;
  for (uint64_t i = 0; i < dir.FileCount; ++i, entry += stride) {
    uint64_t nameOffset, attributes;
    if (state->is64) {
      // Fields are read by memcpy at their offsets, so no alignment is assumed for the entry.
      std::memcpy(&nameOffset, entry + offsetof(ArchiveFileEntry64, NameOffset), 8);
      std::memcpy(&attributes, entry + offsetof(ArchiveFileEntry64, Attributes), 8);
    } else {
      uint32_t n, a;
      std::memcpy(&n, entry + offsetof(ArchiveFileEntry32, NameOffset), 4);
      std::memcpy(&a, entry + offsetof(ArchiveFileEntry32, Attributes), 4);
      nameOffset = n;
      attributes = a;
    }
    // A file and a directory with the same name are told apart here by the attribute bit.
    if (((attributes & kArchiveAttributeDirectory) != 0) != wantDirectory) continue;
    const auto* name = reinterpret_cast<const ArchiveNameRecord*>(state->nameTable + nameOffset);
    if (ArchiveNameMatches(name, record)) return entry;
  }
  return nullptr;
}

// Walks a path that holds a separator. failedAtLast tells whether a failure was at the path's
// last component (one separator at the very end does not count as a further component).
int WalkPath(ArchiveState* state, const uint8_t* path, const std::vector<PathChar>& chars, int restore,
             ArchiveNameLookup* record, bool* failedAtLast) {
  const uint8_t* saved = state->currentDirectory;
  ArchiveNameLookup local;
  ArchiveNameLookup* rec = record ? record : &local;
  size_t pos = 0;
  *failedAtLast = false;
  while (pos < chars.size()) {
    if (chars[pos].separator) {
      // A leading separator restarts the walk at the root, so "\\A" resolves from the root
      // whatever the current directory is.
      state->currentDirectory = ArchiveRootDirectory(state);  // an empty component
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < chars.size() && !chars[end].separator) ++end;
    // Example: "A\\B" has three characters. The component "B" ends at 3, and 3 >= 2 makes it the
    // last. In "A\\B\\" it also ends at 3, and 3 >= 3 holds, so the trailing separator is ignored.
    bool isLast = end >= chars.size() - 1;
    // Builds the lookup for this component only, because BuildArchiveNameLookup stops at the
    // separator. rec keeps the last component built, for the caller.
    bool built = BuildArchiveNameLookup(state->codePage, path + chars[pos].offset, rec, nullptr) == 0;
    if (!built || EnterArchiveSubdirectory(state, *rec) != 0) {
      // With restore 0 the current directory stays at the directory where the walk stopped.
      // FindArchiveFileEntry relies on this to look for the last component as a file.
      if (restore) state->currentDirectory = saved;
      *failedAtLast = built && isLast;  // an over-long name is never looked up cut
      return -1;
    }
    if (end >= chars.size() - 1) break;  // the end of the path, or a separator that ends it
    pos = end + 1;
  }
  return 0;
}

}  // namespace

// Upper-cases a-z, copies every other character unchanged, and stops at the terminator or the
// first separator. Returns -1 when the component exceeds kArchiveMaxComponentBytes, and the record
// then holds only the part that fitted.
int BuildArchiveNameLookup(int codePage, const void* path, ArchiveNameLookup* record, size_t* byteLength) {
  // Zeroing first makes the padding after the name zero, and ArchiveNameMatches compares that
  // padding word by word.
  std::memset(record->name, 0, sizeof record->name);
  const uint8_t* p = static_cast<const uint8_t*>(path);
  const PathReader reader(codePage);
  size_t n = 0;
  int result = 0;
  for (;;) {
    PathChar c = reader.Next(p, n);
    if (c.bytes == 0 || c.separator) break;
    if (n + c.bytes > kArchiveMaxComponentBytes) {
      result = -1;
      break;
    }
    if (c.code >= 'a' && c.code <= 'z') {
      WriteCodeUnit(record->name + n, c.code - ('a' - 'A'), codePage);
    } else {
      std::memcpy(record->name + n, p + n, c.bytes);  // a double-byte character is never touched
    }
    n += c.bytes;
  }
  uint16_t parity = 0;
  // Parity is the sum of the name's bytes modulo 65536.
  for (size_t i = 0; i < n; ++i) parity = static_cast<uint16_t>(parity + record->name[i]);
  record->Parity = parity;
  // Example: 8 bytes give 3 words and 5 bytes give 2, so at least one zero byte always follows the
  // name.
  record->WordCount = static_cast<uint16_t>(n / 4 + 1);
  if (byteLength) *byteLength = n;
  return result;
}

int MakeArchiveNameRecord(const ArchiveState* state, ArchiveNameLookup* record, const void* path,
                          size_t* byteLength) {
  return BuildArchiveNameLookup(state->codePage, path, record, byteLength);
}

// The word count and parity reject most names before any words are compared. The compare uses the
// stored upper-cased copy, so case never matters for a-z.
bool ArchiveNameMatches(const ArchiveNameRecord* name, const ArchiveNameLookup& record) {
  ArchiveNameRecord head;
  std::memcpy(&head, name, sizeof head);
  if (head.WordCount != record.WordCount || head.Parity != record.Parity) return false;
  const uint8_t* upper = ArchiveUpperName(name);
  for (uint32_t w = 0; w < record.WordCount; ++w) {
    uint32_t a, b;
    std::memcpy(&a, upper + 4 * w, 4);
    std::memcpy(&b, record.name + 4 * w, 4);
    if (a != b) return false;
  }
  return true;
}

// Searches only the directory entries of the current directory; on a miss the current directory is
// left unchanged.
int EnterArchiveSubdirectory(ArchiveState* state, const ArchiveNameLookup& record) {
  CompleteArchivePreload(state);
  const uint8_t* entry = FindInCurrent(state, record, true);
  if (entry == nullptr) return -1;
  // A directory entry's data address is an offset into the directory table.
  state->currentDirectory = state->directoryTable + ReadArchiveEntry(state, entry).DataAddress;
  return 0;
}

int ChangeArchiveDirectory(ArchiveState* state, const void* path, int restore, ArchiveNameLookup* record) {
  CompleteArchivePreload(state);
  const uint8_t* p = static_cast<const uint8_t*>(path);
  std::vector<PathChar> chars = SplitChars(path, state->codePage);
  // A lone "." keeps the current directory, a lone separator goes to the root, and ".." moves to
  // the parent and fails at the root.
  if (chars.size() == 1 && chars[0].code == '.') return 0;
  if (chars.size() == 1 && chars[0].separator) {
    state->currentDirectory = ArchiveRootDirectory(state);
    return 0;
  }
  if (chars.size() == 2 && chars[0].code == '.' && chars[1].code == '.') {
    ArchiveDirectoryInfo dir = ReadArchiveDirectory(state, state->currentDirectory);
    if (dir.ParentDirectoryOffset == kArchiveStored) return -1;
    state->currentDirectory = state->directoryTable + dir.ParentDirectoryOffset;
    return 0;
  }
  // A single component never changes the current directory on failure, whatever restore says.
  if (!HasSeparator(chars)) {
    ArchiveNameLookup local;
    ArchiveNameLookup* rec = record ? record : &local;
    if (BuildArchiveNameLookup(state->codePage, p, rec, nullptr) != 0) return -1;
    return EnterArchiveSubdirectory(state, *rec);
  }
  bool failedAtLast = false;
  return WalkPath(state, p, chars, restore, record, &failedAtLast);
}

// Returns the file entry (never a directory) for a path taken relative to the current directory.
// The current directory is always restored before returning.
const uint8_t* FindArchiveFileEntry(ArchiveState* state, const void* path) {
  if (state == nullptr || path == nullptr || state->directoryTable == nullptr) return nullptr;
  CompleteArchivePreload(state);
  const uint8_t* p = static_cast<const uint8_t*>(path);
  const uint8_t* saved = state->currentDirectory;
  std::vector<PathChar> chars = SplitChars(path, state->codePage);
  ArchiveNameLookup record;
  const uint8_t* found = nullptr;
  if (!HasSeparator(chars)) {
    if (BuildArchiveNameLookup(state->codePage, p, &record, nullptr) == 0) found = FindInCurrent(state, record, false);
  } else {
    // Only a failure at the last component, with its lookup built, leaves the walk in that
    // component's parent and the record holding its name. An earlier failure finds nothing.
    bool failedAtLast = false;
    // Success means the last component is a directory: no file.
    if (WalkPath(state, p, chars, 0, &record, &failedAtLast) != 0 && failedAtLast)
      found = FindInCurrent(state, record, false);
  }
  state->currentDirectory = saved;
  return found;
}

// Typed view that returns null when the archive uses the 64-bit layout; FindArchiveFileEntry64
// below does the reverse.
const ArchiveFileEntry32* FindArchiveFileEntry32(ArchiveState* state, const void* path) {
  if (state == nullptr || state->is64) return nullptr;
  return reinterpret_cast<const ArchiveFileEntry32*>(FindArchiveFileEntry(state, path));
}

const ArchiveFileEntry64* FindArchiveFileEntry64(ArchiveState* state, const void* path) {
  if (state == nullptr || !state->is64) return nullptr;
  return reinterpret_cast<const ArchiveFileEntry64*>(FindArchiveFileEntry(state, path));
}

int GetArchiveFileLocation(ArchiveState* state, int pathCodePage, const void* path, uint32_t* offset,
                           uint32_t* size) {
  if (state == nullptr || path == nullptr) return -1;
  CompleteArchivePreload(state);
  std::vector<uint8_t> converted;
  if (pathCodePage != state->codePage) {
    // A path in another code page is first converted into a 4096-byte buffer, and a failed
    // conversion fails the lookup.
    converted.assign(4096, 0);
    if (ConvertCodePage(path, pathCodePage, converted.data(), state->codePage, converted.size()) < 0) return -1;
    path = converted.data();
  }
  const uint8_t* entry = FindArchiveFileEntry(state, path);
  if (entry == nullptr) return -1;
  ArchiveEntryInfo e = ReadArchiveEntry(state, entry);
  // The offset is absolute within the archive: the data start plus the entry's data address. Like
  // the size, it is narrowed to 32 bits.
  if (offset) *offset = static_cast<uint32_t>(state->header.DataStartAddress + e.DataAddress);
  if (size) *size = static_cast<uint32_t>(e.DataSize);
  return 0;
}
