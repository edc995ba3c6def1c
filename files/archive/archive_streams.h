#pragma once
// The archive layer behind the kit's stream table: path routing into archives, the shared table
// of open archives, the open-stream table, and reading files inside archives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/archive/archive.h"
#include "kit/files.h"

inline constexpr int kArchiveTableSize = 4096;
inline constexpr int kOpenStreamTableSize = 32768;
inline constexpr uintptr_t kStreamHandleTag = 0xF0000000u;

// A file opened inside an archive.
struct ArchiveFileState {
  ArchiveState* archive = nullptr;
  ArchiveEntryInfo entry{};
  uint8_t* decoded = nullptr;  // the whole data of a compressed file
  bool eof = false;
  uint64_t position = 0;
};

// --- Layer ---
int InitArchiveLayer();  // 0, -1 when already started
int TermArchiveLayer();  // 0, -1 when not started
// Puts the 13 functions below into the kit's stream table.
int InstallArchiveStreamFunctions();
// 1 to 63 units: the extension of archive files; null, empty or longer: back to "DXA".
int SetArchiveFileExtension(const char16_t* extension);

// --- The 13 slots ---
StreamHandle OpenArchiveStream(const char16_t* path, int useCache, int unused, int async);
int CloseArchiveStream(StreamHandle handle);
int64_t TellArchiveStream(StreamHandle handle);
int SeekArchiveStream(StreamHandle handle, int64_t offset, int origin);
int64_t ReadArchiveStream(void* dest, uint32_t elementSize, uint32_t count, StreamHandle handle);
int CheckArchiveStreamEof(StreamHandle handle);
int CheckArchiveStreamIdle(StreamHandle handle);
int SetArchiveStreamDirectory(const char16_t* path);
int GetArchiveStreamDirectory(char16_t* dest);
int GetArchiveStreamDirectorySized(char16_t* dest, uint32_t destBytes);
KitFindHandle FindFirstArchiveStreamFile(const char16_t* pattern, KitFindData* out);
int FindNextArchiveStreamFile(KitFindHandle find, KitFindData* out);
int CloseArchiveStreamFind(KitFindHandle find);

// --- Routing ---
// The absolute, upper-case form of a path with backslashes (null: the current directory).
std::u16string MakeUpperFullPathString(const char16_t* path);
// The same into dest of destBytes bytes; -1 (dest empty) when it does not fit: never cut.
int MakeUpperFullPath(const char16_t* path, char16_t* dest, size_t destBytes);
// 0 with the archive's table index (one reference taken) and the rest of the path in the
// archive's code page, terminated; -1 when the path lies in no archive.
int FindArchiveForPath(const char16_t* path, int* archiveIndex, std::string* innerPath);
int OpenSharedArchive(const char16_t* archivePath, void* image, uint64_t imageSize, int copy, int keepScrambled,
                      int cachedIndex, int preload, int async);
void CloseUnusedArchives();
// Gives back one reference (never below 0).
void ReleaseArchiveReference(int archiveIndex);
ArchiveState* GetSharedArchiveState(int archiveIndex);

// --- Files inside an archive ---
int OpenFileInArchive(ArchiveFileState* file, ArchiveState* archive, const void* innerPath, int async);
uint64_t ReadFileInArchive(ArchiveFileState* file, void* dest, uint64_t count);
int SeekFileInArchive(ArchiveFileState* file, int64_t offset, int origin);
int CloseFileInArchive(ArchiveFileState* file);
// 1: no step is pending. The asynchronous flag defers nothing here: a deferred unscrambling
// could write into a buffer its caller had already freed.
int CompleteArchiveFileAsyncStep(ArchiveFileState* file);

// --- Listing inside an archive ---
struct ArchiveFindRecord;
ArchiveFindRecord* FindFirstArchiveEntry(ArchiveState* state, const void* pattern, KitFindData* out);
int FindNextArchiveEntry(ArchiveFindRecord* find, KitFindData* out);
void FreeArchiveFindRecord(ArchiveFindRecord* find);
void AdvanceArchiveFind(ArchiveFindRecord* find);
int SplitArchivePath(const ArchiveState* state, const void* path, void* name, size_t nameBytes, void* directory,
                     size_t directoryBytes);
int MatchArchiveWildcard(const ArchiveState* state, const void* name, const void* pattern);

// The layer's lock (recursive), for the listing's routing and walk.
void LockArchiveLayer();
void UnlockArchiveLayer();

// --- For tests and tools ---
int GetArchiveReferenceCount(int archiveIndex);  // -1 for an unused entry
int GetArchiveTableCount();
int GetOpenStreamCount();
// Closes every stream and archive and forgets the cache and the extension.
void ResetArchiveLayerForTesting();
