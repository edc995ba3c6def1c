// Directory listings (slots 10 to 12): inside an archive from its tree, elsewhere by the kit's
// plain find.
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "files/archive/archive_streams.h"
#include "kit/strings.h"
#include "kit/threads.h"

// One listing inside an archive: the directory it lists, the upper-cased pattern and the index of
// the next candidate. Indexes below the pseudo-entry count stand for "." and "..", and the rest
// stand for that directory's file-table entries in order.
struct ArchiveFindRecord {
  ArchiveState* state = nullptr;
  std::vector<uint8_t> pattern;  // name pattern, archive code page, a-z upper-cased, terminated
  // Points into the shared directory table and is fixed when the find starts, so later changes to
  // the archive's current directory do not move the listing.
  const uint8_t* directory = nullptr;
  uint32_t next = 0;
};

namespace {

// Holds either a plain find (plain) or an archive find (archive, plus the archive index whose
// reference is released on close), as chosen by inArchive.
struct StreamFindRecord {
  bool inArchive = false;
  int archiveIndex = -1;
  KitFindHandle plain = -1;
  ArchiveFindRecord* archive = nullptr;
};

// Live find records: every handle is checked against this set before use.
std::mutex gFindsMutex;
std::unordered_set<StreamFindRecord*> gFinds;

// A handle is the record's address. One that is not in the set, such as a closed one, gives null
// instead of being dereferenced.
StreamFindRecord* FindOf(KitFindHandle handle) {
  auto* r = reinterpret_cast<StreamFindRecord*>(handle);
  std::lock_guard<std::mutex> lock(gFindsMutex);
  return gFinds.count(r) ? r : nullptr;
}

// Byte width of one code unit of the code page, or 1 when the code page reports none.
int UnitBytes(int codePage) {
  int n = GetCodeUnitBytes(codePage);
  return n > 0 ? n : 1;
}

// An ASCII text in the archive's code page, terminated.
std::vector<uint8_t> Encode(const char* ascii, int codePage) {
  std::vector<uint8_t> out;
  uint8_t buf[4];
  for (const char* p = ascii; *p; ++p) {
    int n = PutCharacterCode(static_cast<uint8_t>(*p), codePage, buf);
    out.insert(out.end(), buf, buf + n);
  }
  // The terminator is one whole code unit of zeros, for example two zero bytes for a two-byte code
  // page, so a scan by code units stops on it.
  out.insert(out.end(), static_cast<size_t>(UnitBytes(codePage)), 0);
  return out;
}

struct Char {
  uint32_t code;
  int bytes;
};

Char At(const uint8_t* p, int codePage) {
  int bytes = 0;
  uint32_t code = GetCharacterCode(p, codePage, &bytes);
  return {code, bytes};
}

// The root has no parent and lists only "."; every other directory lists "." and "..".
int PseudoEntries(const ArchiveFindRecord* f) {
  return ReadArchiveDirectory(f->state, f->directory).ParentDirectoryOffset == kArchiveStored ? 1 : 2;
}

}  // namespace

int MatchArchiveWildcard(const ArchiveState* state, const void* nameText, const void* patternText) {
  const int cp = state->codePage;
  const uint8_t* name = static_cast<const uint8_t*>(nameText);
  const uint8_t* pattern = static_cast<const uint8_t*>(patternText);
  for (;;) {
    Char n = At(name, cp);
    Char p = At(pattern, cp);
    if (n.bytes == 0 || p.bytes == 0) return 0;  // either one used up: a match
    // Example: for name "A.TXT" and pattern "*.TXT", the star is skipped, the name is scanned to
    // its '.', both move past it, and "TXT" is then matched character by character.
    if (p.code == '*') {
      while (p.code == '*') {
        pattern += p.bytes;
        p = At(pattern, cp);
      }
      // A trailing run of stars matches whatever is left of the name.
      if (p.bytes == 0) return 0;
      // The first occurrence from here on; no later one is ever tried.
      while (n.bytes != 0 && n.code != p.code) {
        name += n.bytes;
        n = At(name, cp);
      }
      if (n.bytes == 0) return -1;
      name += n.bytes;
      pattern += p.bytes;
    } else if (p.code == '?' || p.code == n.code) {
      name += n.bytes;
      pattern += p.bytes;
    } else {
      return -1;
    }
  }
}

// Example: "DATA\\*.PNG" has its last separator at offset 4, giving name "*.PNG" and directory
// "DATA". A path with no separator, or whose last separator is at offset 0, gives an empty
// directory.
int SplitArchivePath(const ArchiveState* state, const void* pathText, void* name, size_t nameBytes, void* directory,
                     size_t directoryBytes) {
  const int cp = state->codePage;
  const int unit = UnitBytes(cp);
  const uint8_t* path = static_cast<const uint8_t*>(pathText);
  size_t offset = 0;
  size_t last = SIZE_MAX;  // offset of the last separator
  int lastBytes = 0;
  for (;;) {
    Char c = At(path + offset, cp);
    if (c.bytes == 0) break;
    // A character wider than one code unit is never taken as a separator.
    if (c.bytes == unit && (c.code == '\\' || c.code == '/' || c.code == ':')) {
      last = offset;
      lastBytes = c.bytes;
    }
    offset += static_cast<size_t>(c.bytes);
  }
  const uint8_t* namePart = last == SIZE_MAX ? path : path + last + lastBytes;
  if (name && nameBytes) CopyStringBounded(name, namePart, nameBytes, cp);
  if (directory && directoryBytes >= static_cast<size_t>(unit)) {
    size_t dirLen = (last == SIZE_MAX || last == 0) ? 0 : last;
    // A directory part that does not fit together with its terminator leaves the directory buffer
    // untouched.
    if (dirLen + static_cast<size_t>(unit) <= directoryBytes) {
      std::memcpy(directory, path, dirLen);
      std::memset(static_cast<uint8_t*>(directory) + dirLen, 0, static_cast<size_t>(unit));
    }
  }
  return 0;
}

void FreeArchiveFindRecord(ArchiveFindRecord* find) { delete find; }
void AdvanceArchiveFind(ArchiveFindRecord* find) { ++find->next; }

// Scans from f->next for the first entry whose name matches the pattern and stores its index in
// f->next without moving past it, so callers must advance it. Returns -1 when no match is left.
int FindNextArchiveEntry(ArchiveFindRecord* f, KitFindData* out) {
  ArchiveState* s = f->state;
  const ArchiveDirectoryInfo dir = ReadArchiveDirectory(s, f->directory);
  const uint64_t p = static_cast<uint64_t>(PseudoEntries(f));
  const uint64_t end = p + dir.FileCount;
  const uint64_t stride = ArchiveFileEntrySize(s->header.Version);
  static const char* kPseudo[2] = {".", ".."};
  for (uint64_t i = f->next; i < end; ++i) {
    const uint8_t* raw = nullptr;
    bool match;
    if (i < p) {
      match = MatchArchiveWildcard(s, Encode(kPseudo[i], s->codePage).data(), f->pattern.data()) == 0;
    } else {
      // File entries follow the pseudo-entries: index p is the directory's first file entry.
      raw = s->fileTable + dir.FirstFileEntryOffset + (i - p) * stride;
      // Names are matched through their upper-cased copy against the upper-cased pattern, so the
      // letters a-z match in either case.
      match = MatchArchiveWildcard(s, ArchiveUpperName(GetArchiveEntryName(s, raw)), f->pattern.data()) == 0;
    }
    if (!match) continue;
    f->next = static_cast<uint32_t>(i);
    // With no output buffer the call only positions the find on the match.
    if (out == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    if (raw == nullptr) {
      // Pseudo-names are plain ASCII, widened unit by unit; the memset above terminates them.
      for (int k = 0; kPseudo[i][k]; ++k) out->name[k] = static_cast<char16_t>(kPseudo[i][k]);
      out->isDirectory = 1;
      return 0;
    }
    ArchiveEntryInfo e = ReadArchiveEntry(s, raw);
    const ArchiveNameRecord* name = GetArchiveEntryName(s, raw);
    // The stored name is terminated inside its record (checked at open); the result is cut to 260 units.
    if (ConvertCodePage(ArchiveStoredName(name), s->codePage, out->name, CodePageWide, sizeof out->name,
                        4u * name->WordCount) < 0)
      out->name[0] = 0;
    out->isDirectory = e.isDirectory ? 1 : 0;
    out->size = e.DataSize;
    ConvertFileTimeToLocalDate(e.CreationTime, &out->creationDate);
    ConvertFileTimeToLocalDate(e.LastWriteTime, &out->lastWriteDate);
    return 0;
  }
  // An exhausted listing stays at its end, so any further call returns -1 at once.
  f->next = static_cast<uint32_t>(end);
  return -1;
}

ArchiveFindRecord* FindFirstArchiveEntry(ArchiveState* state, const void* patternText, KitFindData* out) {
  CompleteArchivePreload(state);
  auto* f = new (std::nothrow) ArchiveFindRecord();
  if (f == nullptr) return nullptr;
  const int cp = state->codePage;
  // Leaves room for the pattern plus a terminator of up to four bytes in either part.
  size_t bytes = GetStringBytes(patternText, cp) + 4;
  std::vector<uint8_t> name(bytes, 0), dir(bytes, 0);
  SplitArchivePath(state, patternText, name.data(), name.size(), dir.data(), dir.size());
  UpperCaseAsciiLetters(name.data(), cp);
  UpperCaseAsciiLetters(dir.data(), cp);
  f->state = state;
  // The current directory is changed only to locate the listed directory. The archive's current
  // directory is put back right after, and the find keeps its own pointer.
  const uint8_t* saved = state->currentDirectory;
  if (GetStringBytes(dir.data(), cp) != 0) {
    // restore=1 puts the current directory back if a multi-component path fails part-way.
    int r = ChangeArchiveDirectory(state, dir.data(), 1, nullptr);
    f->directory = state->currentDirectory;
    state->currentDirectory = saved;
    if (r != 0) {
      delete f;
      return nullptr;
    }
  } else {
    f->directory = state->currentDirectory;
  }
  f->pattern = std::move(name);
  f->next = 0;
  // A pattern with no matching entry fails the whole find, so a returned record has always written
  // a first result to out.
  if (FindNextArchiveEntry(f, out) != 0) {
    delete f;
    return nullptr;
  }
  // The first match has been reported, so the next search begins after it.
  ++f->next;
  return f;
}

KitFindHandle FindFirstArchiveStreamFile(const char16_t* pattern, KitFindData* out) {
  if (pattern == nullptr) return -1;
  // Routing and the directory walk use the layer's shared tables: under its lock.
  int index = -1;
  std::string inner;
  auto* record = new (std::nothrow) StreamFindRecord();
  if (record == nullptr) return -1;
  bool ok;
  {
    LockArchiveLayer();
    if (FindArchiveForPath(pattern, &index, &inner) != 0) {
      record->plain = FindFirstReadOnlyFile(pattern, out);
      ok = record->plain != -1;
    } else {
      record->inArchive = true;
      record->archiveIndex = index;
      ArchiveState* state = GetSharedArchiveState(index);
      record->archive = state ? FindFirstArchiveEntry(state, inner.data(), out) : nullptr;
      ok = record->archive != nullptr;
    }
    UnlockArchiveLayer();
  }
  if (!ok) {
    // A pattern routed to an archive has its index set, and that archive's reference is released
    // together with the record.
    if (index >= 0) ReleaseArchiveReference(index);
    delete record;
    return -1;
  }
  std::lock_guard<std::mutex> lock(gFindsMutex);
  gFinds.insert(record);
  return reinterpret_cast<KitFindHandle>(record);
}

int FindNextArchiveStreamFile(KitFindHandle handle, KitFindData* out) {
  StreamFindRecord* r = FindOf(handle);
  if (r == nullptr) return -1;
  if (!r->inArchive) return FindNextReadOnlyFile(r->plain, out);
  // FindNextArchiveEntry leaves next on the match it reports, so next is advanced here for the
  // following call.
  if (FindNextArchiveEntry(r->archive, out) != 0) return -1;
  AdvanceArchiveFind(r->archive);
  return 0;
}

int CloseArchiveStreamFind(KitFindHandle handle) {
  StreamFindRecord* r = FindOf(handle);
  if (r == nullptr) return -1;
  {
    std::lock_guard<std::mutex> lock(gFindsMutex);
    // The record is removed from the set before it is freed, so any later call with this handle
    // returns -1.
    gFinds.erase(r);
  }
  if (r->inArchive) {
    FreeArchiveFindRecord(r->archive);
    ReleaseArchiveReference(r->archiveIndex);
  } else {
    CloseReadOnlyFind(r->plain);
  }
  delete r;
  return 0;
}
