#pragma once
// The player's progress and its file "save.dat" (1060 bytes, little-endian).
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int SaveFileSize = 1060;
constexpr uint16_t SaveVersionCurrent = 0x0116;  // written into a new file
constexpr uint16_t SaveVersionOldest = 0x0100;
constexpr int SaveTimeGroups = 24;  // by course index; 12..23 unused
constexpr int SaveTimesPerGroup = 5;
constexpr int SaveMissionRankCount = 50;  // level * 5 + mission; 25..49 unused

struct SaveDataRecord {
  char magic[8] = {};
  uint16_t version = 0;  // kept as read; 0x0116 for a new file
  int64_t money = 0;     // yen
  int64_t bestTimes[SaveTimeGroups][SaveTimesPerGroup] = {};  // RaceTime, each group ascending
  uint8_t figureOwned[24] = {};
  uint8_t kartOwned[8] = {};
  uint8_t missionRanks[SaveMissionRankCount] = {};  // MissionRank values
};
extern SaveDataRecord SaveData;

enum class SaveDataAccess : int32_t { LoadOrCreate = 0, Write = 1 };

// LoadOrCreate: read "save.dat", or fill the defaults and create it. A wrong magic or version
// shows the save box and ends the program with -1. Write: rewrite the file whole; a failure
// keeps the old file and the change in memory, is reported and play goes on.
void AccessSaveData(SaveDataAccess mode);

// The defaults of a new file.
void FillDefaultSaveData(SaveDataRecord* record);

// Inner steps of AccessSaveData, for tests.
enum class SaveLoadResult { Loaded, Created, CreatedUnsaved, BadMagic, BadVersion };
// Removes the temporary file of a save that was cut short, then reads or creates the file.
SaveLoadResult LoadOrCreateSaveData();
// True when "save.dat" now holds the record: written to a temporary file beside it, synced and
// renamed over it; a "save.dat" that is a symbolic link is written through to the file it leads
// to, and stays a link. On failure the reason goes to standard error and the save box is shown.
bool WriteSaveData();
// Reads a file image into the record: Loaded, BadMagic or BadVersion (also when the image is too
// short to hold them). Fields after the version that a short image does not hold whole take the
// values of a new file; bytes beyond 1060 are not looked at.
SaveLoadResult ParseSaveData(const uint8_t* bytes, size_t size, SaveDataRecord* record);
// The 1060 bytes of the file image of a record.
void SerializeSaveData(const SaveDataRecord& record, uint8_t out[SaveFileSize]);

extern const char* const SaveErrorText;

// File operations the save code goes through; tests replace them to make one step fail.
struct SaveFileOps {
  FILE* (*open)(const char* path, const char* mode);
  size_t (*read)(void* buffer, size_t size, size_t count, FILE* file);
  size_t (*write)(const void* buffer, size_t size, size_t count, FILE* file);
  int (*flush)(FILE* file);
  int (*sync)(FILE* file);                    // to the disk
  int (*truncate)(FILE* file, long length);  // in-place writes only
  int (*close)(FILE* file);
  int (*rename)(const char* from, const char* to);
  int (*remove)(const char* path);
  int (*exists)(const char* path);  // 1 when something is there
};
const SaveFileOps& DefaultSaveFileOps();
// nullptr restores the defaults.
void SetSaveFileOpsForTesting(const SaveFileOps* ops);
