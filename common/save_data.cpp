#include "common/save_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "kit/system.h"
#include "kit/win32.h"

SaveDataRecord SaveData;

const char* const SaveErrorText = "セーブデータの読み書きに失敗しました。";

namespace {

constexpr const char* SavePath = "save.dat";
constexpr int MaxLinkHops = 40;
constexpr const char* Caption = "クルリナ2 ver.1.16";
constexpr char SaveMagic[8] = {'S', 'A', 'V', 'E', 'T', 'W', '0', '2'};
constexpr int64_t EmptyRaceTime = 59999999999;

// The seven blocks of the file, in order: element size and count.
struct SaveBlock {
  size_t elementSize, count;
};
constexpr SaveBlock SaveBlocks[7] = {{8, 1}, {2, 1}, {8, 1}, {8, 120}, {1, 24}, {1, 8}, {1, 50}};

int SyncFile(FILE* file) { return fsync(fileno(file)); }
int TruncateFile(FILE* file, long length) { return ftruncate(fileno(file), length); }
int PathExists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 ? 1 : 0;
}

const SaveFileOps DefaultOps = {std::fopen,  std::fread,   std::fwrite, std::fflush, SyncFile,
                                TruncateFile, std::fclose, std::rename, std::remove, PathExists};
const SaveFileOps* Ops = &DefaultOps;

void PutLe(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t GetLe(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t(in[i]) << (8 * i);
  return value;
}

bool ReportWriteFailure(const char* what, int error) {
  std::fprintf(stderr, "save.dat: %s: %s; the file keeps its last saved state\n", what,
               error ? std::strerror(error) : "failed");
  MessageBoxW(GetMainWindow(), SaveErrorText, Caption, MB_ICONERROR);
  return false;
}

// Writes the seven blocks, flushes and syncs; the file stays open.
const char* WriteBlocks(FILE* file, const uint8_t* bytes) {
  for (const SaveBlock& block : SaveBlocks) {
    if (Ops->write(bytes, block.elementSize, block.count, file) != block.count) return "write";
    bytes += block.elementSize * block.count;
  }
  if (Ops->flush(file) != 0) return "flush";
  if (Ops->sync(file) != 0) return "sync";
  return nullptr;
}

// The file a write goes to: "save.dat", or the file a symbolic link there leads to (a rename
// over the link would replace it, leaving its target with the old progress). Empty when the
// links never end.
std::string SaveTarget() {
  namespace fs = std::filesystem;
  fs::path path = SavePath;
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path.string();
    fs::path next = fs::read_symlink(path, error);
    if (error) return std::string();
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::string();
}

// The folder refuses new files but the file itself is writable: rewrite it where it is.
bool WriteInPlace(const std::string& target, const uint8_t* bytes) {
  FILE* file = Ops->open(target.c_str(), "rb+");
  if (!file) return ReportWriteFailure("cannot open for writing", errno);
  const char* failed = WriteBlocks(file, bytes);
  if (!failed && Ops->truncate(file, SaveFileSize) != 0) failed = "truncate";
  const int error = errno;
  if (Ops->close(file) != 0 && !failed) failed = "close";
  return failed ? ReportWriteFailure(failed, error) : true;
}

void SyncFolder(const std::string& target) {
  const std::string folder = std::filesystem::path(target).parent_path().string();
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);  // the rename is done; a failure here only weakens durability
  close(fd);
}

// A save killed between creating its temporary file and renaming it leaves that file beside the
// save; the save itself was never touched. Only one copy of the game runs in a folder, so nothing
// is writing it now. Anything there that is not a plain file is not ours and stays.
void RemoveLeftoverTemporaryFile() {
  const std::string target = SaveTarget();
  if (target.empty()) return;
  const std::string temp = target + ".tmp";
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(temp, error))) return;
  if (Ops->remove(temp.c_str()) == 0)
    std::fprintf(stderr, "save.dat: removed %s, left by a save that was cut short\n", temp.c_str());
}

}  // namespace

const SaveFileOps& DefaultSaveFileOps() { return DefaultOps; }
void SetSaveFileOpsForTesting(const SaveFileOps* ops) { Ops = ops ? ops : &DefaultOps; }

void FillDefaultSaveData(SaveDataRecord* record) {
  std::memcpy(record->magic, SaveMagic, sizeof SaveMagic);
  record->version = SaveVersionCurrent;
  record->money = 0;
  for (auto& group : record->bestTimes)
    for (int64_t& time : group) time = EmptyRaceTime;
  for (int i = 0; i < 24; ++i) record->figureOwned[i] = (i <= 7 || (i >= 14 && i <= 17)) ? 1 : 0;
  for (int i = 0; i < 8; ++i) record->kartOwned[i] = i <= 2 ? 1 : 0;
  std::memset(record->missionRanks, 0, sizeof record->missionRanks);
}

void SerializeSaveData(const SaveDataRecord& r, uint8_t out[SaveFileSize]) {
  uint8_t* p = out;
  std::memcpy(p, r.magic, 8);
  p += 8;
  PutLe(p, r.version, 2);
  p += 2;
  PutLe(p, static_cast<uint64_t>(r.money), 8);
  p += 8;
  for (const auto& group : r.bestTimes)
    for (int64_t time : group) {
      PutLe(p, static_cast<uint64_t>(time), 8);
      p += 8;
    }
  std::memcpy(p, r.figureOwned, 24);
  p += 24;
  std::memcpy(p, r.kartOwned, 8);
  p += 8;
  std::memcpy(p, r.missionRanks, 50);
}

SaveLoadResult LoadOrCreateSaveData() {
  RemoveLeftoverTemporaryFile();
  FILE* file = Ops->open(SavePath, "rb+");
  if (!file) {
    // Missing, or there but not writable: the defaults (an existing file is never replaced).
    FillDefaultSaveData(&SaveData);
    return WriteSaveData() ? SaveLoadResult::Created : SaveLoadResult::CreatedUnsaved;
  }
  uint8_t bytes[SaveFileSize];
  const size_t got = Ops->read(bytes, 1, sizeof bytes, file);
  Ops->close(file);
  return ParseSaveData(bytes, got, &SaveData);
}

SaveLoadResult ParseSaveData(const uint8_t* bytes, size_t got, SaveDataRecord* record) {
  if (got > SaveFileSize) got = SaveFileSize;
  // The magic and the version must be there and right; every later field the file does not
  // hold whole (it is short, or its last element torn) takes its value in a new file.
  if (got < 8 || std::memcmp(bytes, SaveMagic, 8) != 0) return SaveLoadResult::BadMagic;
  if (got < 10) return SaveLoadResult::BadVersion;
  const uint16_t version = static_cast<uint16_t>(GetLe(bytes + 8, 2));
  if (static_cast<uint16_t>(version - SaveVersionOldest) > 0x16) return SaveLoadResult::BadVersion;
  SaveDataRecord r;
  FillDefaultSaveData(&r);
  r.version = version;
  size_t at = 10;  // where the block begins in the file, whatever the file holds of it
  auto take = [&](size_t size, size_t count, auto store) {
    for (size_t i = 0; i < count && at + (i + 1) * size <= got; ++i) store(i, bytes + at + i * size);
    at += size * count;
  };
  take(8, 1, [&](size_t, const uint8_t* in) { r.money = static_cast<int64_t>(GetLe(in, 8)); });
  take(8, 120, [&](size_t i, const uint8_t* in) {
    r.bestTimes[i / SaveTimesPerGroup][i % SaveTimesPerGroup] = static_cast<int64_t>(GetLe(in, 8));
  });
  take(1, 24, [&](size_t i, const uint8_t* in) { r.figureOwned[i] = *in; });
  take(1, 8, [&](size_t i, const uint8_t* in) { r.kartOwned[i] = *in; });
  take(1, 50, [&](size_t i, const uint8_t* in) { r.missionRanks[i] = *in; });
  *record = r;
  return SaveLoadResult::Loaded;
}

bool WriteSaveData() {
  uint8_t bytes[SaveFileSize];
  SerializeSaveData(SaveData, bytes);

  const std::string target = SaveTarget();
  if (target.empty()) return ReportWriteFailure("its symbolic links never end", ELOOP);
  const std::string temp = target + ".tmp";  // beside the file it replaces, on its file system

  // An existing file that cannot be written to is left alone.
  if (Ops->exists(target.c_str())) {
    FILE* probe = Ops->open(target.c_str(), "rb+");
    if (!probe) return ReportWriteFailure("exists but cannot be opened for writing", errno);
    Ops->close(probe);
  }

  errno = 0;
  FILE* file = Ops->open(temp.c_str(), "wb");
  if (!file) {
    const int error = errno;
    if ((error == EACCES || error == EPERM || error == EROFS) && Ops->exists(target.c_str()))
      return WriteInPlace(target, bytes);
    return ReportWriteFailure(("cannot create " + temp).c_str(), error);
  }
  const char* failed = WriteBlocks(file, bytes);
  int error = errno;
  if (Ops->close(file) != 0 && !failed) {
    failed = "close";
    error = errno;
  }
  if (!failed && Ops->rename(temp.c_str(), target.c_str()) != 0) {
    failed = "rename";
    error = errno;
  }
  if (failed) {
    Ops->remove(temp.c_str());
    return ReportWriteFailure(failed, error);
  }
  SyncFolder(target);
  return true;
}

void AccessSaveData(SaveDataAccess mode) {
  switch (mode) {
    case SaveDataAccess::LoadOrCreate: {
      const SaveLoadResult result = LoadOrCreateSaveData();
      if (result == SaveLoadResult::BadMagic || result == SaveLoadResult::BadVersion) {
        MessageBoxW(GetMainWindow(), SaveErrorText, Caption, MB_ICONERROR);
        ShutDownKit();
        ExitProgram(-1);
      }
      break;
    }
    case SaveDataAccess::Write:
      WriteSaveData();
      break;
    default:
      break;
  }
}
