// Archive streams: routing of paths into archives, the shared archive table, the open-stream
// table and the file operations behind slots 0 to 9 of the kit's stream table.
#include "files/archive/archive_streams.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "kit/files.h"
#include "kit/strings.h"
#include "kit/system.h"
#include "kit/threads.h"

namespace {

struct ArchiveTableEntry {
  int32_t refCount = 0;
  ArchiveState state;
  std::u16string path;  // under which the archive is shared
};

struct OpenStreamRecord {
  bool inArchive = false;
  KitReadOnlyFile* plain = nullptr;
  int archiveIndex = -1;
  ArchiveFileState file;
};

struct PathCache {
  std::u16string archivePath;
  size_t prefixUnits = 0;  // 0: empty
  int index = -1;
};

// The lock exists from the layer's start; the start itself is guarded by a plain mutex so that
// two threads starting lazily at once cannot both create it.
std::mutex gStartMutex;
KitCriticalSection gLock;
std::atomic<bool> gStarted{false};

ArchiveTableEntry* gArchives[kArchiveTableSize];
int gArchiveCount = 0;
std::atomic<OpenStreamRecord*> gStreams[kOpenStreamTableSize];
int gStreamCount = 0;
int gLowestFreeHint = 0;
PathCache gCache;
std::u16string gExtension;
std::set<std::u16string> gReportedArchives;  // whose open failure is on standard error

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

void EnsureStarted() {
  if (!gStarted.load(std::memory_order_acquire)) InitArchiveLayer();
}

struct LayerLock {
  LayerLock() {
    EnsureStarted();
    EnterKitCriticalSection(&gLock);
  }
  ~LayerLock() { LeaveKitCriticalSection(&gLock); }
  LayerLock(const LayerLock&) = delete;
  LayerLock& operator=(const LayerLock&) = delete;
};

OpenStreamRecord* RecordOf(StreamHandle handle) {
  if ((handle & ~static_cast<uintptr_t>(0x0FFFFFFF)) != kStreamHandleTag) return nullptr;
  uintptr_t slot = handle & 0x0FFFFFFF;
  if (slot >= static_cast<uintptr_t>(kOpenStreamTableSize)) return nullptr;
  return gStreams[slot].load(std::memory_order_acquire);
}

void FreeEntry(int index) {
  ArchiveTableEntry* e = gArchives[index];
  CloseArchive(&e->state);
  delete e;
  gArchives[index] = nullptr;
  --gArchiveCount;
}

// The current directory, upper-cased, into out (which keeps its capacity from call to call).
void UpperCurrentDirectory(std::u16string* out) {
  char16_t local[512];
  int len = QueryCurrentDirectory(local, sizeof local);
  if (len < 0) {
    out->clear();
    return;
  }
  if (static_cast<size_t>(len) < std::size(local)) {
    out->assign(local, static_cast<size_t>(len));
  } else {
    // Longer than the buffer on the stack: ask again with room for it all.
    for (;;) {
      out->assign(static_cast<size_t>(len) + 1, u'\0');
      int again = QueryCurrentDirectory(out->data(), out->size() * 2);
      if (again < 0) {
        out->clear();
        return;
      }
      if (static_cast<size_t>(again) < out->size()) {
        out->resize(static_cast<size_t>(again));
        break;
      }
      len = again;
    }
  }
  for (char16_t& c : *out) c = Upper(c);
}

}  // namespace

// ---- Layer ----

void LockArchiveLayer() {
  EnsureStarted();
  EnterKitCriticalSection(&gLock);
}

void UnlockArchiveLayer() { LeaveKitCriticalSection(&gLock); }

int InitArchiveLayer() {
  std::lock_guard<std::mutex> start(gStartMutex);
  if (gStarted.load()) return -1;
  if (gLock.impl == nullptr) InitializeKitCriticalSection(&gLock);
  EnterKitCriticalSection(&gLock);
  CloseUnusedArchives();
  LeaveKitCriticalSection(&gLock);
  gStarted.store(true, std::memory_order_release);
  return 0;
}

int TermArchiveLayer() {
  std::lock_guard<std::mutex> start(gStartMutex);
  if (!gStarted.load()) return -1;
  EnterKitCriticalSection(&gLock);
  // Archives that still have open streams stay with them; a later call restarts the layer.
  CloseUnusedArchives();
  gStarted.store(false, std::memory_order_release);
  LeaveKitCriticalSection(&gLock);
  DeleteKitCriticalSection(&gLock);
  return 0;
}

int SetArchiveFileExtension(const char16_t* extension) {
  size_t len = extension ? GetWideStringLength(extension) : 0;
  LayerLock lock;
  if (len >= 1 && len <= 63) gExtension = extension;
  else gExtension.clear();
  return 0;
}

// ---- Paths ----

namespace {

// MakeUpperFullPathString into out, reusing its storage.
void BuildUpperFullPath(const char16_t* path, std::u16string* out) {
  UpperCurrentDirectory(out);
  if (path == nullptr) return;
  size_t i = 0;
  size_t keep = 0;  // ".." never removes the first keep units (a drive and its colon)
  if (IsSeparator(path[0]) && path[1] == path[0]) {
    out->assign(u"\\", 1);  // a network path: each component adds its own backslash, so it starts with two
    i = 2;
  } else if (IsSeparator(path[0])) {
    out->resize(std::min<size_t>(out->size(), 2));
    keep = out->size();
    i = 1;
  } else if (path[0] != 0 && path[1] == u':') {
    out->assign({Upper(path[0]), u':'});
    keep = 2;
    i = 2;
    if (path[2] == u'\\') i = 3;
  } else {
    while (out->size() > 3 && IsSeparator(out->back())) out->pop_back();
    if (out->size() == 3 && (*out)[1] == u':' && IsSeparator((*out)[2])) out->pop_back();
    keep = out->size() >= 2 && (*out)[1] == u':' ? 2 : 0;
  }
  // Components are [start, i) of the path; "." and ".." are resolved except at the very end.
  size_t start = i;
  for (;; ++i) {
    const bool end = path[i] == 0;
    if (!end && !IsSeparator(path[i])) continue;
    const size_t n = i - start;
    const bool dot = n == 1 && path[start] == u'.';
    const bool dotDot = n == 2 && path[start] == u'.' && path[start + 1] == u'.';
    if (n > 0 && (end || (!dot && !dotDot))) {
      out->push_back(u'\\');
      size_t from = out->size();
      out->append(path + start, n);
      for (size_t k = from; k < out->size(); ++k) (*out)[k] = Upper((*out)[k]);
    } else if (dotDot) {
      size_t cut = out->rfind(u'\\');
      if (cut != std::u16string::npos && cut >= keep) out->resize(cut);
    }
    if (end) return;
    start = i + 1;
  }
}

}  // namespace

std::u16string MakeUpperFullPathString(const char16_t* path) {
  std::u16string out;
  BuildUpperFullPath(path, &out);
  return out;
}

int MakeUpperFullPath(const char16_t* path, char16_t* dest, size_t destBytes) {
  std::u16string full = MakeUpperFullPathString(path);
  if (dest == nullptr || destBytes < 2) return -1;
  if ((full.size() + 1) * 2 > destBytes) {
    dest[0] = 0;
    return -1;
  }
  std::memcpy(dest, full.c_str(), (full.size() + 1) * 2);
  return 0;
}

// ---- Archive table ----

namespace {

// An archive file that is there but does not open says why, once: the game's own box for a
// failed load names no cause, and its log is off. A path that names no file is only a routing
// candidate, so it stays quiet.
void ReportArchiveOpenFailure(const char16_t* archivePath, ArchiveOpenFailure why) {
  if (why == ArchiveOpenFailure::CannotOpen || !gReportedArchives.insert(archivePath).second) return;
  std::string real;
  if (!ResolveKitPath(archivePath, &real)) real = Utf16ToUtf8(archivePath);
  std::fprintf(stderr, "%s: %s\n", real.c_str(), DescribeArchiveOpenFailure(why));
}

}  // namespace

int OpenSharedArchive(const char16_t* archivePath, void* image, uint64_t imageSize, int copy, int keepScrambled,
                      int cachedIndex, int preload, int async) {
  if (archivePath == nullptr) return -1;
  LayerLock lock;
  if (cachedIndex >= 0 && cachedIndex < kArchiveTableSize && gArchives[cachedIndex] &&
      gArchives[cachedIndex]->path == archivePath) {
    ++gArchives[cachedIndex]->refCount;
    return cachedIndex;
  }
  for (int i = 0; i < kArchiveTableSize; ++i) {
    if (gArchives[i] && gArchives[i]->path == archivePath) {
      ++gArchives[i]->refCount;
      return i;
    }
  }
  if (gArchiveCount >= kArchiveTableSize) CloseUnusedArchives();
  if (gArchiveCount >= kArchiveTableSize) return -1;
  auto entry = std::unique_ptr<ArchiveTableEntry>(new (std::nothrow) ArchiveTableEntry());
  if (!entry) return -1;
  const char* key = GetStoredArchiveKeyString();
  int r;
  if (image == nullptr) {
    r = preload ? PreloadArchiveFromFile(&entry->state, archivePath, key, async)
                : OpenArchiveFromFile(&entry->state, archivePath, key);
  } else {
    r = OpenArchiveFromMemory(&entry->state, image, imageSize, copy, keepScrambled, key, archivePath);
  }
  if (r != 0) {
    ReportArchiveOpenFailure(archivePath, entry->state.openFailure);
    return -1;
  }
  int index = 0;
  while (gArchives[index] != nullptr) ++index;
  entry->refCount = 1;
  entry->path = archivePath;
  gArchives[index] = entry.release();
  ++gArchiveCount;
  return index;
}

void CloseUnusedArchives() {
  for (int i = 0; i < kArchiveTableSize; ++i)
    if (gArchives[i] && gArchives[i]->refCount < 1) FreeEntry(i);
}

void ReleaseArchiveReference(int index) {
  LayerLock lock;
  if (index >= 0 && index < kArchiveTableSize && gArchives[index] && gArchives[index]->refCount > 0)
    --gArchives[index]->refCount;
}

ArchiveState* GetSharedArchiveState(int index) {
  if (index < 0 || index >= kArchiveTableSize || gArchives[index] == nullptr) return nullptr;
  return &gArchives[index]->state;
}

int GetArchiveReferenceCount(int index) {
  LayerLock lock;
  if (index < 0 || index >= kArchiveTableSize || gArchives[index] == nullptr) return -1;
  return gArchives[index]->refCount;
}

int GetArchiveTableCount() {
  LayerLock lock;
  return gArchiveCount;
}

int GetOpenStreamCount() {
  LayerLock lock;
  return gStreamCount;
}

// ---- Routing ----

namespace {

// Whether ConvertCodePage turns every ASCII character into one code unit of the same value in
// the code page (so an ASCII path needs no converter). Asked of the converter itself, once per
// code page; under the layer lock.
bool AsciiConvertsUnitForUnit(int codePage) {
  static std::map<int, bool> known;
  if (auto it = known.find(codePage); it != known.end()) return it->second;
  const int unit = GetCodeUnitBytes(codePage);
  char16_t ascii[128];
  for (int c = 1; c < 128; ++c) ascii[c - 1] = static_cast<char16_t>(c);
  ascii[127] = 0;
  uint8_t converted[128 * 4 + 8] = {};
  bool same = unit > 0 &&
              ConvertCodePage(ascii, CodePageWide, converted, codePage, sizeof converted) == 128 * unit;
  for (int c = 1; same && c < 128; ++c)
    same = ReadCodeUnit(converted + (c - 1) * unit, codePage) == static_cast<uint32_t>(c);
  known[codePage] = same;
  return same;
}

// The rest of the full path after the prefix's separator, in the archive's code page.
void InnerPath(const std::u16string& full, size_t afterSeparator, int index, std::string* inner) {
  if (inner == nullptr) return;
  const char16_t* rest = full.c_str() + afterSeparator;
  const size_t units = full.size() - afterSeparator;
  const int codePage = gArchives[index]->state.codePage;
  bool ascii = true;
  for (size_t k = 0; k < units && ascii; ++k) ascii = rest[k] < 0x80;
  if (ascii && AsciiConvertsUnitForUnit(codePage)) {
    const int unit = GetCodeUnitBytes(codePage);
    inner->assign(units * unit + 8, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(inner->data());
    for (size_t k = 0; k < units; ++k) WriteCodeUnit(out + k * unit, rest[k], codePage);
    return;
  }
  inner->assign(units * 4 + 8, '\0');
  // A path with a character the archive's code page lacks names nothing inside it.
  if (ConvertCodePage(rest, CodePageWide, inner->data(), codePage, inner->size()) < 0) inner->assign(8, '\0');
}

// The full path of the last routing, kept so that its storage is reused (under the layer lock).
std::u16string gFullPath;

}  // namespace

int FindArchiveForPath(const char16_t* path, int* archiveIndex, std::string* innerPath) {
  LayerLock lock;
  std::u16string& full = gFullPath;
  BuildUpperFullPath(path, &full);
  if (gCache.prefixUnits > 0 && full.size() > gCache.prefixUnits &&
      full.compare(0, gCache.prefixUnits, gCache.archivePath, 0, gCache.prefixUnits) == 0 &&
      IsSeparator(full[gCache.prefixUnits])) {
    int index = OpenSharedArchive(gCache.archivePath.c_str(), nullptr, 0, 0, 0, gCache.index, 0, 0);
    if (index < 0) return -1;
    if (archiveIndex) *archiveIndex = index;
    InnerPath(full, gCache.prefixUnits + 1, index, innerPath);
    return 0;
  }
  const std::u16string extension = gExtension.empty() ? std::u16string(u"DXA") : gExtension;
  std::u16string prefix;
  size_t i = 0;
  if (full.size() >= 2 && full[0] == u'\\' && full[1] == u'\\') {
    prefix = u"\\\\";
    i = 2;
  }
  for (;;) {
    size_t start = prefix.size();
    while (i < full.size() && !IsSeparator(full[i])) prefix += full[i++];
    if (i >= full.size()) return -1;  // the last component, the file name, is never tried
    if (prefix.size() == start) return -1;  // an empty component
    std::u16string candidate = prefix + u"." + extension;
    int index = OpenSharedArchive(candidate.c_str(), nullptr, 0, 0, 0, -1, 0, 0);
    if (index >= 0) {
      // The cache holds the candidate's path; its first prefix units are the directory prefix.
      gCache.archivePath = candidate;
      gCache.prefixUnits = prefix.size();
      gCache.index = index;
      if (archiveIndex) *archiveIndex = index;
      InnerPath(full, i + 1, index, innerPath);
      return 0;
    }
    prefix += u'\\';
    ++i;
  }
}

// ---- Files inside an archive ----

int OpenFileInArchive(ArchiveFileState* file, ArchiveState* archive, const void* innerPath, int async) {
  (void)async;  // the deferred steps are finished at once
  if (file == nullptr || archive == nullptr || innerPath == nullptr) return -1;
  CompleteArchivePreload(archive);
  *file = ArchiveFileState{};
  file->archive = archive;
  const uint8_t* raw = FindArchiveFileEntry(archive, innerPath);
  if (raw == nullptr) return -1;
  file->entry = ReadArchiveEntry(archive, raw);
  if (file->entry.compressed) {
    if (CheckArchiveFileSize(archive, file->entry) != 0) return -1;
    uint64_t size = file->entry.DataSize;
    file->decoded = static_cast<uint8_t*>(AllocateKitMemory(size ? size : 1, __FILE__, __LINE__));
    if (file->decoded == nullptr) return -1;
    if (LoadArchiveFileData(archive, file->entry, file->decoded, size) != 0) {
      FreeKitMemory(file->decoded);
      file->decoded = nullptr;
      return -1;
    }
  }
  return 0;
}

uint64_t ReadFileInArchive(ArchiveFileState* file, void* dest, uint64_t count) {
  if (file->eof) return 0;
  const uint64_t size = file->entry.DataSize;
  if (file->position >= size) {
    file->eof = true;
    return 0;
  }
  uint64_t n = count < size - file->position ? count : size - file->position;
  if (file->decoded != nullptr) {
    std::memcpy(dest, file->decoded + file->position, n);
  } else if (ReadArchiveStoredBytes(file->archive, file->entry, file->position, dest, n) != 0) {
    file->eof = true;  // the archive file shrank under us: report the end, never loop on it
    return 0;
  }
  file->eof = false;
  file->position += n;
  return n;
}

int SeekFileInArchive(ArchiveFileState* file, int64_t offset, int origin) {
  file->position = static_cast<uint64_t>(ClampedSeekTarget(static_cast<int64_t>(file->position),
                                                           static_cast<int64_t>(file->entry.DataSize), offset, origin));
  file->eof = false;
  return 0;
}

int CompleteArchiveFileAsyncStep(ArchiveFileState* file) {
  (void)file;  // reads and decoding finish inside the call that asked for them
  return 1;
}

int CloseFileInArchive(ArchiveFileState* file) {
  FreeKitMemory(file->decoded);
  *file = ArchiveFileState{};
  return 0;
}

// ---- Slots 0 to 9 ----

StreamHandle OpenArchiveStream(const char16_t* path, int useCache, int unused, int async) {
  (void)unused;
  if (path == nullptr) return 0;
  EnsureStarted();
  EnterKitCriticalSection(&gLock);
  if (gStreamCount >= kOpenStreamTableSize) {
    LeaveKitCriticalSection(&gLock);
    WriteKitLogUtf16(u"同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  int slot = gLowestFreeHint;
  while (gStreams[slot].load(std::memory_order_relaxed) != nullptr) ++slot;
  auto* record = new (std::nothrow) OpenStreamRecord();
  if (record == nullptr) {
    LeaveKitCriticalSection(&gLock);
    WriteKitLogUtf16(u"ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
  int index = -1;
  std::string inner;
  bool ok;
  if (FindArchiveForPath(path, &index, &inner) != 0) {
    record->plain = OpenReadOnlyFile(path, useCache, 1, async);
    ok = record->plain != nullptr;
  } else {
    // A file missing inside its archive is not looked for on disk.
    record->inArchive = true;
    record->archiveIndex = index;
    ok = OpenFileInArchive(&record->file, &gArchives[index]->state, inner.data(), async) == 0;
  }
  if (!ok) {
    if (index >= 0 && gArchives[index] && gArchives[index]->refCount > 0) --gArchives[index]->refCount;
    delete record;
    LeaveKitCriticalSection(&gLock);
    return 0;
  }
  gStreams[slot].store(record, std::memory_order_release);
  gLowestFreeHint = slot + 1;
  ++gStreamCount;
  LeaveKitCriticalSection(&gLock);
  return kStreamHandleTag | static_cast<uintptr_t>(slot);
}

int CloseArchiveStream(StreamHandle handle) {
  LayerLock lock;
  OpenStreamRecord* record = RecordOf(handle);
  if (record == nullptr) return -1;
  int slot = static_cast<int>(handle & 0x0FFFFFFF);
  if (record->inArchive) {
    ArchiveTableEntry* entry = gArchives[record->archiveIndex];
    if (entry && entry->refCount > 0) --entry->refCount;
    CloseFileInArchive(&record->file);
  } else {
    CloseReadOnlyFile(record->plain);
  }
  gStreams[slot].store(nullptr, std::memory_order_release);
  delete record;
  if (slot < gLowestFreeHint) gLowestFreeHint = slot;
  --gStreamCount;
  return 0;
}

int64_t TellArchiveStream(StreamHandle handle) {
  OpenStreamRecord* r = RecordOf(handle);
  if (r == nullptr) return -1;
  if (!r->inArchive) return TellReadOnlyFile(r->plain);
  return static_cast<int64_t>(r->file.position);
}

int SeekArchiveStream(StreamHandle handle, int64_t offset, int origin) {
  OpenStreamRecord* r = RecordOf(handle);
  if (r == nullptr) return -1;
  if (!r->inArchive) return SeekReadOnlyFile(r->plain, offset, origin);
  return SeekFileInArchive(&r->file, offset, origin);
}

int64_t ReadArchiveStream(void* dest, uint32_t elementSize, uint32_t count, StreamHandle handle) {
  OpenStreamRecord* r = RecordOf(handle);
  if (r == nullptr) return -1;
  if (!r->inArchive) return ReadReadOnlyFile(dest, elementSize, count, r->plain);
  if (elementSize == 0 || count == 0) return 0;  // nothing to read
  uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
  return static_cast<int64_t>(ReadFileInArchive(&r->file, dest, bytes) / elementSize);
}

int CheckArchiveStreamEof(StreamHandle handle) {
  OpenStreamRecord* r = RecordOf(handle);
  if (r == nullptr) return -1;
  if (!r->inArchive) return CheckReadOnlyFileEof(r->plain);
  return r->file.eof ? -1 : 0;
}

int CheckArchiveStreamIdle(StreamHandle handle) {
  OpenStreamRecord* r = RecordOf(handle);
  if (r == nullptr) return -1;
  if (!r->inArchive) return CheckReadOnlyFileIdle(r->plain);
  return 1;
}

int SetArchiveStreamDirectory(const char16_t* path) {
  ChangeCurrentDirectory(path);
  return 0;
}

int GetArchiveStreamDirectory(char16_t* dest) {
  QueryCurrentDirectory(dest, SIZE_MAX / 2);  // unbounded, as the slot is
  return 0;
}

int GetArchiveStreamDirectorySized(char16_t* dest, uint32_t destBytes) {
  QueryCurrentDirectory(dest, destBytes);
  return 0;
}

int InstallArchiveStreamFunctions() {
  static const StreamFunctionTable table = {
      OpenArchiveStream,        CloseArchiveStream,        TellArchiveStream,
      SeekArchiveStream,        ReadArchiveStream,         CheckArchiveStreamEof,
      CheckArchiveStreamIdle,   SetArchiveStreamDirectory, GetArchiveStreamDirectory,
      GetArchiveStreamDirectorySized, FindFirstArchiveStreamFile, FindNextArchiveStreamFile,
      CloseArchiveStreamFind,
  };
  return SetFileStreamFunctions(&table);
}

void ResetArchiveLayerForTesting() {
  LayerLock lock;
  for (int slot = 0; slot < kOpenStreamTableSize; ++slot) {
    OpenStreamRecord* r = gStreams[slot].load();
    if (r == nullptr) continue;
    if (r->inArchive) CloseFileInArchive(&r->file);
    else CloseReadOnlyFile(r->plain);
    delete r;
    gStreams[slot].store(nullptr);
  }
  gStreamCount = 0;
  gLowestFreeHint = 0;
  for (int i = 0; i < kArchiveTableSize; ++i)
    if (gArchives[i]) FreeEntry(i);
  gCache = PathCache{};
  gExtension.clear();
  gReportedArchives.clear();
}
