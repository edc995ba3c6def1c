/*
 * Routes every kit stream call through one replaceable table of thirteen function pointers, which
 * starts out holding thin wrappers around the plain read-only files. A mutex guards the table.
 * Each dispatcher copies the table under the lock and calls the slot after releasing it, so
 * swapping the table never waits on a running read. Dispatchers turn null handles, paths or
 * buffers into -1 (0 for OpenStream) before any slot is reached. A handle goes to whichever table
 * is current at the time of the call.
 */
#include <atomic>
#include <mutex>

#include "kit/files.h"

namespace {
// Plain files behind the slots: the stream handle is the file object's address.
KitReadOnlyFile* AsFile(StreamHandle s) { return reinterpret_cast<KitReadOnlyFile*>(s); }

// The file pointer itself becomes the handle, so a failed open maps to 0, the failure value.
StreamHandle PlainOpen(const char16_t* path, int useCache, int unused, int async) {
  return reinterpret_cast<StreamHandle>(OpenReadOnlyFile(path, useCache, unused, async));
}
int PlainClose(StreamHandle s) { return CloseReadOnlyFile(AsFile(s)); }
int64_t PlainTell(StreamHandle s) { return TellReadOnlyFile(AsFile(s)); }
int PlainSeek(StreamHandle s, int64_t offset, int origin) {
  return SeekReadOnlyFile(AsFile(s), offset, origin);
}
int64_t PlainRead(void* dest, uint32_t size, uint32_t count, StreamHandle s) {
  return ReadReadOnlyFile(dest, size, count, AsFile(s));
}
int PlainEof(StreamHandle s) { return CheckReadOnlyFileEof(AsFile(s)); }
int PlainIdle(StreamHandle s) { return CheckReadOnlyFileIdle(AsFile(s)); }
int PlainSetDirectory(const char16_t* path) {
  ChangeCurrentDirectory(path);
  return 0;
}
int PlainGetDirectory(char16_t* dest) {
  // Unbounded, as the slot is: the caller's buffer holds a whole path.
  QueryCurrentDirectory(dest, SIZE_MAX / 2);
  return 0;
}
int PlainGetDirectorySized(char16_t* dest, uint32_t destBytes) {
  QueryCurrentDirectory(dest, destBytes);
  return 0;
}
int PlainCloseFind(KitFindHandle find) {
  CloseReadOnlyFind(find);
  return 0;
}

// Initialised by position, so the order must follow the fields of StreamFunctionTable. The find
// slots take the plain find functions directly because their signatures already match.
const StreamFunctionTable kPlainTable = {
    PlainOpen,         PlainClose,        PlainTell,
    PlainSeek,         PlainRead,         PlainEof,
    PlainIdle,         PlainSetDirectory, PlainGetDirectory,
    PlainGetDirectorySized, FindFirstReadOnlyFile, FindNextReadOnlyFile,
    PlainCloseFind,
};

std::mutex gTableMutex;
StreamFunctionTable gTable = kPlainTable;

// Returns a copy, so callers use one consistent table without holding the lock.
StreamFunctionTable Current() {
  std::lock_guard<std::mutex> lock(gTableMutex);
  return gTable;
}
}  // namespace

const StreamFunctionTable& GetPlainStreamFunctions() { return kPlainTable; }

int SetFileStreamFunctions(const StreamFunctionTable* table) {
  if (table) {
    const StreamFunctionTable& t = *table;
    // Checked before locking: a table with any null slot is refused as a whole, and the current
    // table stays.
    if (!t.open || !t.close || !t.tell || !t.seek || !t.read || !t.checkEof || !t.checkIdle ||
        !t.setDirectory || !t.getDirectory || !t.getDirectorySized || !t.findFirst ||
        !t.findNext || !t.closeFind)
      return -1;
  }
  std::lock_guard<std::mutex> lock(gTableMutex);
  // Null restores the plain table.
  gTable = table ? *table : kPlainTable;
  return 0;
}

StreamFunctionTable GetFileStreamFunctions() { return Current(); }

StreamHandle OpenStream(const char16_t* path, int useCache, int unused, int async) {
  if (!path) return 0;
  return Current().open(path, useCache, unused, async);
}
int CloseStream(StreamHandle s) { return s ? Current().close(s) : -1; }
int64_t TellStream(StreamHandle s) { return s ? Current().tell(s) : -1; }
int SeekStream(StreamHandle s, int64_t offset, int origin) {
  return s ? Current().seek(s, offset, origin) : -1;
}
int64_t ReadStream(void* dest, uint32_t elementSize, uint32_t count, StreamHandle s) {
  if (!s) return -1;
  // A zero-sized read returns 0 without reaching the slot.
  if (elementSize == 0 || count == 0) return 0;
  return Current().read(dest, elementSize, count, s);
}
int CheckStreamEof(StreamHandle s) { return s ? Current().checkEof(s) : -1; }
int CheckStreamIdle(StreamHandle s) { return s ? Current().checkIdle(s) : -1; }
int SetStreamDirectory(const char16_t* path) { return path ? Current().setDirectory(path) : -1; }
int GetStreamDirectory(char16_t* dest) { return dest ? Current().getDirectory(dest) : -1; }
int GetStreamDirectorySized(char16_t* dest, uint32_t destBytes) {
  return dest ? Current().getDirectorySized(dest, destBytes) : -1;
}
KitFindHandle FindFirstStreamFile(const char16_t* pattern, KitFindData* out) {
  if (!pattern || !out) return -1;
  return Current().findFirst(pattern, out);
}
int FindNextStreamFile(KitFindHandle find, KitFindData* out) {
  // -1 is the no-find value, so it is rejected like a null handle.
  if (find == -1 || !out) return -1;
  return Current().findNext(find, out);
}
int CloseStreamFind(KitFindHandle find) { return find == -1 ? -1 : Current().closeFind(find); }
