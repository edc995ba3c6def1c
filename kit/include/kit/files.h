#pragma once
// The kit's file access: plain read-only files and finds, the current directory, and the
// table of stream functions through which every kit file read goes (the game's file formats
// library plugs its archive layer in there). Paths are UTF-16; "\" and "/" both separate
// components.
//
// The working directory is shown behind a pseudo-drive ("Z:\home\me\game" for
// /home/me/game), so drive-letter path logic works unchanged; below the working directory the
// letter case of each component is resolved against the disk (two names that differ only in
// case make the path an error).
#include <cstddef>
#include <cstdint>
#include <string>
#include "kit/system.h"

// --- Plain read-only files ---
struct KitReadOnlyFile;  // opaque

// Opens for shared reading; null when it does not exist, is a directory or cannot be read.
// useCache, the ignored flag and async are accepted as the callers pass them.
KitReadOnlyFile* OpenReadOnlyFile(const char16_t* path, int useCache, int unused, int async);
// Whole elements read, clamped at the end of the file; a read that finds nothing left sets
// the end flag. -1 for a null file.
int64_t ReadReadOnlyFile(void* dest, uint64_t elementSize, uint64_t count, KitReadOnlyFile* file);
// origin 0 start, 1 current, 2 end; clamped into the file; clears the end flag. 0 or -1.
int SeekReadOnlyFile(KitReadOnlyFile* file, int64_t offset, int origin);
// Where a seek in a file of `size` bytes lands: offset from the start (origin 1: from position,
// 2: from the end), held to 0..size, also when the sum overflows. Shared by every file kind.
int64_t ClampedSeekTarget(int64_t position, int64_t size, int64_t offset, int origin);
int64_t TellReadOnlyFile(KitReadOnlyFile* file);
int CheckReadOnlyFileEof(KitReadOnlyFile* file);   // -1 once a read met the end, else 0
int CheckReadOnlyFileIdle(KitReadOnlyFile* file);  // 1: no read pending (reads are synchronous)
int CloseReadOnlyFile(KitReadOnlyFile* file);      // 0, -1 for null
int64_t GetReadOnlyFileSize(KitReadOnlyFile* file);

// --- Plain finds ---
// One found file. Dates are local time.
struct KitFindData {
  char16_t name[260];
  int32_t isDirectory;  // 1 for a directory
  uint64_t size;
  KitDateTime creationDate;
  KitDateTime lastWriteDate;
};
using KitFindHandle = intptr_t;  // -1: none

// pattern: a directory path and a name with "*" and "?" (matched without regard to a-z case).
// Lists "." and ".." too, as the system's find does. -1 when nothing matches.
KitFindHandle FindFirstReadOnlyFile(const char16_t* pattern, KitFindData* out);
int FindNextReadOnlyFile(KitFindHandle find, KitFindData* out);  // 0, -1 when no more
int CloseReadOnlyFind(KitFindHandle find);                       // 0, -1 for a bad find

// --- Current directory (pseudo-drive form) ---
// Copies the current directory (no trailing separator except at a drive root) into dest,
// cut and terminated within destBytes bytes. Returns its full length in units, -1 on failure.
int QueryCurrentDirectory(char16_t* dest, size_t destBytes);
// Relative or absolute; 0, -1 when it is no directory.
int ChangeCurrentDirectory(const char16_t* path);
// The real file-system path a kit path names (case resolved below the working directory).
// false when it cannot be resolved (missing component, ambiguous case). Used by the kit itself.
bool ResolveKitPath(const char16_t* path, std::string* out);

// Windows file time (100-ns ticks since 1601-01-01 UTC) to local date and time. 0 or -1.
int ConvertFileTimeToLocalDate(uint64_t fileTime, KitDateTime* out);

// --- The stream table ---
using StreamHandle = uintptr_t;  // 0: the open failed

struct StreamFunctionTable {
  StreamHandle (*open)(const char16_t* path, int useCache, int unused, int async);  // 0 failure
  int (*close)(StreamHandle stream);
  int64_t (*tell)(StreamHandle stream);
  int (*seek)(StreamHandle stream, int64_t offset, int origin);
  int64_t (*read)(void* dest, uint32_t elementSize, uint32_t count, StreamHandle stream);
  int (*checkEof)(StreamHandle stream);   // -1 once a read met the end, else 0
  int (*checkIdle)(StreamHandle stream);  // 1 no read pending, 0 one runs
  int (*setDirectory)(const char16_t* path);
  int (*getDirectory)(char16_t* dest);
  int (*getDirectorySized)(char16_t* dest, uint32_t destBytes);
  KitFindHandle (*findFirst)(const char16_t* pattern, KitFindData* out);
  int (*findNext)(KitFindHandle find, KitFindData* out);
  int (*closeFind)(KitFindHandle find);
};

// Installs all 13 slots (null: back to the plain files). Returns 0, -1 when a slot is null.
int SetFileStreamFunctions(const StreamFunctionTable* table);
StreamFunctionTable GetFileStreamFunctions();
// The plain-file table (what the slots hold until the archive layer plugs in).
const StreamFunctionTable& GetPlainStreamFunctions();

// Dispatchers through the table. Bad handles give -1 (0 from OpenStream).
StreamHandle OpenStream(const char16_t* path, int useCache, int unused, int async);
int CloseStream(StreamHandle stream);
int64_t TellStream(StreamHandle stream);
int SeekStream(StreamHandle stream, int64_t offset, int origin);
int64_t ReadStream(void* dest, uint32_t elementSize, uint32_t count, StreamHandle stream);
int CheckStreamEof(StreamHandle stream);
int CheckStreamIdle(StreamHandle stream);
int SetStreamDirectory(const char16_t* path);
int GetStreamDirectory(char16_t* dest);  // dest must hold the whole directory
int GetStreamDirectorySized(char16_t* dest, uint32_t destBytes);
KitFindHandle FindFirstStreamFile(const char16_t* pattern, KitFindData* out);
int FindNextStreamFile(KitFindHandle find, KitFindData* out);
int CloseStreamFind(KitFindHandle find);
