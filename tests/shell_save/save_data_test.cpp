// "save.dat": layout, version rules, short and read-only files, and a write that fails at any
// step leaving the old file whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "kit/testing.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes ReadFileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteFileBytes(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
Bytes Image(const SaveDataRecord& record) {
  Bytes bytes(SaveFileSize);
  SerializeSaveData(record, bytes.data());
  return bytes;
}
uint64_t Le(const Bytes& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t(b[at + i]) << (8 * i);
  return v;
}

// Fake file operations: one chosen call fails; FILE* are mapped to their paths.
struct Fault {
  std::string op;    // "open", "write", "flush", "sync", "close", "rename", "truncate"
  std::string path;  // the file the call concerns
  int nth = 0;       // which call of that op on that path
  int error = EIO;
};
Fault g_fault;
std::map<std::string, int> g_calls;
std::map<FILE*, std::string> g_paths;

bool Hit(const std::string& op, const std::string& path) {
  const int n = g_calls[op + ":" + path]++;
  if (g_fault.op == op && g_fault.path == path && g_fault.nth == n) {
    errno = g_fault.error;
    return true;
  }
  return false;
}
FILE* FakeOpen(const char* path, const char* mode) {
  if (Hit(std::string("open") + mode, path)) return nullptr;
  FILE* f = DefaultSaveFileOps().open(path, mode);
  if (f) g_paths[f] = path;
  return f;
}
size_t FakeWrite(const void* buffer, size_t size, size_t count, FILE* f) {
  if (Hit("write", g_paths[f])) {
    std::fwrite(buffer, 1, size * count / 2, f);  // a torn write
    return 0;
  }
  return DefaultSaveFileOps().write(buffer, size, count, f);
}
int FakeFlush(FILE* f) { return Hit("flush", g_paths[f]) ? -1 : DefaultSaveFileOps().flush(f); }
int FakeSync(FILE* f) { return Hit("sync", g_paths[f]) ? -1 : DefaultSaveFileOps().sync(f); }
int FakeTruncate(FILE* f, long n) { return Hit("truncate", g_paths[f]) ? -1 : DefaultSaveFileOps().truncate(f, n); }
int FakeClose(FILE* f) {
  const bool fail = Hit("close", g_paths[f]);
  g_paths.erase(f);
  const int result = DefaultSaveFileOps().close(f);
  return fail ? EOF : result;
}
int FakeRename(const char* from, const char* to) {
  return Hit("rename", from) ? -1 : DefaultSaveFileOps().rename(from, to);
}

SaveFileOps FakeOps() {
  SaveFileOps ops = DefaultSaveFileOps();
  ops.open = FakeOpen;
  ops.write = FakeWrite;
  ops.flush = FakeFlush;
  ops.sync = FakeSync;
  ops.truncate = FakeTruncate;
  ops.close = FakeClose;
  ops.rename = FakeRename;
  return ops;
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char pattern[] = "/tmp/save_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    SaveData = SaveDataRecord{};
    g_fault = Fault{};
    g_calls.clear();
    ops_ = FakeOps();
    SetSaveFileOpsForTesting(&ops_);
    CaptureMessageBoxesForTesting(true);
  }
  void TearDown() override {
    SetSaveFileOpsForTesting(nullptr);
    CaptureMessageBoxesForTesting(false);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  size_t Boxes() const { return GetCapturedMessageBoxesForTesting().size(); }

  fs::path old_, dir_;
  SaveFileOps ops_;
};

SaveDataRecord Defaults() {
  SaveDataRecord r;
  FillDefaultSaveData(&r);
  return r;
}

}  // namespace

TEST_F(SaveFileTest, NoFileIsCreatedWithTheDefaults) {
  EXPECT_EQ(LoadOrCreateSaveData(), SaveLoadResult::Created);
  const Bytes file = ReadFileBytes("save.dat");
  ASSERT_EQ(file.size(), 1060u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "SAVETW02");
  EXPECT_EQ(Le(file, 8, 2), 0x0116u);
  EXPECT_EQ(Le(file, 10, 8), 0u);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(Le(file, 18 + 8 * i, 8), 59999999999u) << i;
  int figures = 0, karts = 0;
  for (int i = 0; i < 24; ++i) figures += file[978 + i];
  for (int i = 0; i < 8; ++i) karts += file[1002 + i];
  EXPECT_EQ(figures, 12);
  EXPECT_EQ(karts, 3);
  EXPECT_EQ(file[978 + 7], 1);
  EXPECT_EQ(file[978 + 8], 0);
  EXPECT_EQ(file[978 + 14], 1);
  EXPECT_EQ(file[978 + 17], 1);
  EXPECT_EQ(file[978 + 18], 0);
  EXPECT_EQ(file[1002 + 2], 1);
  EXPECT_EQ(file[1002 + 3], 0);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(file[1010 + i], 0);
  EXPECT_EQ(file, Image(SaveData));
  EXPECT_FALSE(fs::exists("save.dat.tmp"));
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(SaveFileTest, VersionsInRangeAreKeptOthersRefused) {
  struct Case {
    uint16_t version;
    bool accepted;
  };
  for (const Case c : {Case{0x00FF, false}, Case{0x0100, true}, Case{0x0116, true}, Case{0x0117, false}}) {
    SCOPED_TRACE(c.version);
    SaveDataRecord r = Defaults();
    r.version = c.version;
    r.money = 777;
    const Bytes before = Image(r);
    WriteFileBytes("save.dat", before);
    SaveData = SaveDataRecord{};
    const SaveLoadResult result = LoadOrCreateSaveData();
    if (!c.accepted) {
      EXPECT_EQ(result, SaveLoadResult::BadVersion);
      EXPECT_EQ(ReadFileBytes("save.dat"), before);
      continue;
    }
    EXPECT_EQ(result, SaveLoadResult::Loaded);
    EXPECT_EQ(SaveData.version, c.version);
    EXPECT_EQ(SaveData.money, 777);
    SaveData.money = 5;
    AccessSaveData(SaveDataAccess::Write);
    const Bytes after = ReadFileBytes("save.dat");
    EXPECT_EQ(Le(after, 8, 2), c.version);
    EXPECT_EQ(Le(after, 10, 8), 5u);
  }
}

TEST_F(SaveFileTest, WrongMagicIsRefusedAndLeftAlone) {
  SaveDataRecord r = Defaults();
  std::memcpy(r.magic, "SAVETW01", 8);
  const Bytes before = Image(r);
  WriteFileBytes("save.dat", before);
  EXPECT_EQ(LoadOrCreateSaveData(), SaveLoadResult::BadMagic);
  EXPECT_EQ(ReadFileBytes("save.dat"), before);
  // Shorter than the magic: nothing to compare with but the empty record.
  WriteFileBytes("save.dat", Bytes(before.begin(), before.begin() + 5));
  EXPECT_EQ(LoadOrCreateSaveData(), SaveLoadResult::BadMagic);
}

// A short file passes when its first ten bytes are right; what it does not hold whole takes the
// value of a new file (zeros left every figure locked and every best time at 00:00.00).
TEST_F(SaveFileTest, ShortFileTakesTheNewFileValuesOfWhatItDoesNotHold) {
  SaveDataRecord onDisk = Defaults();
  onDisk.version = 0x0105;
  onDisk.money = 123456;
  onDisk.bestTimes[0][0] = 1000;
  onDisk.bestTimes[0][1] = 2000;
  onDisk.bestTimes[0][2] = 3000;
  onDisk.figureOwned[22] = 1;
  onDisk.figureOwned[23] = 1;
  onDisk.kartOwned[5] = 1;
  onDisk.missionRanks[3] = 2;
  const Bytes full = Image(onDisk);
  SaveDataRecord header = Defaults();
  header.version = 0x0105;
  SaveDataRecord twoTimes = header;  // and half of the third
  twoTimes.money = 123456;
  twoTimes.bestTimes[0][0] = 1000;
  twoTimes.bestTimes[0][1] = 2000;
  SaveDataRecord figuresButOne = onDisk;
  figuresButOne.figureOwned[23] = 0;
  figuresButOne.kartOwned[5] = 0;
  figuresButOne.missionRanks[3] = 0;
  SaveDataRecord allButTheRanks = onDisk;
  allButTheRanks.missionRanks[3] = 0;
  struct Case {
    const char* name;
    size_t size;
    const SaveDataRecord& want;
  };
  const Case cases[] = {
      {"magic and version", 10, header},
      {"two and a half best times", 18 + 8 * 2 + 4, twoTimes},
      {"all figures but the last", 1001, figuresButOne},
      {"all but the mission ranks", 1010, allButTheRanks},
      {"whole", SaveFileSize, onDisk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveData = SaveDataRecord{};  // as at start-up
    WriteFileBytes("save.dat", Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.size)));
    EXPECT_EQ(LoadOrCreateSaveData(), SaveLoadResult::Loaded);
    EXPECT_EQ(Image(SaveData), Image(c.want));
  }
  // Without the whole version, or the whole magic, there is nothing to accept.
  WriteFileBytes("save.dat", Bytes(full.begin(), full.begin() + 9));
  EXPECT_EQ(LoadOrCreateSaveData(), SaveLoadResult::BadVersion);
  WriteFileBytes("save.dat", Bytes(full.begin(), full.begin() + 7));
  EXPECT_EQ(LoadOrCreateSaveData(), SaveLoadResult::BadMagic);
}

// "save.dat" as a symbolic link: the write goes to the file the link leads to, through a
// temporary file beside that file, and the link stays (a rename over it left its target stale).
TEST_F(SaveFileTest, LinkedSaveFileIsWrittenThroughToItsTarget) {
  fs::create_directories("elsewhere");
  const fs::path absolute = dir_ / "elsewhere" / "absolute.bin";
  struct Case {
    const char* name;
    std::vector<std::pair<fs::path, fs::path>> links;  // link, what it names
    fs::path target;
    bool targetThere;
  };
  const Case cases[] = {
      {"beside it", {{"save.dat", "progress.bin"}}, "progress.bin", true},
      {"in another folder", {{"save.dat", "elsewhere/progress.bin"}}, "elsewhere/progress.bin", true},
      {"absolute", {{"save.dat", absolute}}, absolute, true},
      {"two links", {{"save.dat", "hop"}, {"hop", "elsewhere/chained.bin"}}, "elsewhere/chained.bin", true},
      {"to a file not there yet", {{"save.dat", "elsewhere/new.bin"}}, "elsewhere/new.bin", false},
  };
  SaveDataRecord old = Defaults();
  old.money = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, name] : c.links) fs::create_symlink(name, link);
    if (c.targetThere) WriteFileBytes(c.target.c_str(), Image(old));
    SaveData = SaveDataRecord{};
    EXPECT_EQ(LoadOrCreateSaveData(), c.targetThere ? SaveLoadResult::Loaded : SaveLoadResult::Created);
    SaveData.money = 777;
    EXPECT_TRUE(WriteSaveData());
    EXPECT_TRUE(fs::is_symlink("save.dat"));
    EXPECT_EQ(ReadFileBytes(c.target.c_str()), Image(SaveData));
    for (const fs::path& folder : {fs::path("."), fs::path("elsewhere")})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    for (const auto& [link, name] : c.links) fs::remove(link);
    fs::remove(c.target);
  }
  EXPECT_EQ(Boxes(), 0u);

  // Links that never end: refused and reported, the links left as they were.
  fs::create_symlink("loop", "save.dat");
  fs::create_symlink("save.dat", "loop");
  EXPECT_FALSE(WriteSaveData());
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_EQ(fs::read_symlink("save.dat"), "loop");
}

// A save killed before its rename leaves its temporary file; the next start removes it and
// reads the save as it was.
TEST_F(SaveFileTest, TheTemporaryFileOfACutShortSaveIsRemovedAtTheNextStart) {
  fs::create_directories("slot");
  SaveDataRecord kept = Defaults();
  kept.money = 4321;
  const Bytes torn(SaveFileSize / 2, 0x5A);
  struct Case {
    const char* name;
    fs::path save;       // where the save's bytes are ("" for no save yet)
    fs::path temporary;  // what the cut-short save left
    bool linked;         // save.dat a link to slot/progress.bin
  };
  const Case cases[] = {
      {"beside the save", "save.dat", "save.dat.tmp", false},
      {"no save yet", "", "save.dat.tmp", false},
      {"beside a linked save's file", "slot/progress.bin", "slot/progress.bin.tmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.linked) fs::create_symlink("slot/progress.bin", "save.dat");
    if (!c.save.empty()) WriteFileBytes(c.save.c_str(), Image(kept));
    WriteFileBytes(c.temporary.c_str(), torn);
    SaveData = SaveDataRecord{};
    EXPECT_EQ(LoadOrCreateSaveData(), c.save.empty() ? SaveLoadResult::Created : SaveLoadResult::Loaded);
    EXPECT_FALSE(fs::exists(c.temporary));
    EXPECT_EQ(SaveData.money, c.save.empty() ? 0 : 4321);
    EXPECT_EQ(ReadFileBytes(c.linked ? "slot/progress.bin" : "save.dat"), Image(SaveData));
    EXPECT_EQ(fs::is_symlink("save.dat"), c.linked);
    fs::remove("save.dat");
    fs::remove("slot/progress.bin");
  }
  // Something there by that name that is not a plain file was not made by a save: it stays.
  fs::create_directories("save.dat.tmp");
  WriteFileBytes("save.dat", Image(kept));
  EXPECT_EQ(LoadOrCreateSaveData(), SaveLoadResult::Loaded);
  EXPECT_TRUE(fs::is_directory("save.dat.tmp"));
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(SaveFileTest, FileThatCannotBeOpenedForWritingGetsDefaultsAndKeepsItsBytes) {
  SaveDataRecord r = Defaults();
  r.money = 99999;
  r.kartOwned[7] = 1;
  const Bytes before = Image(r);
  WriteFileBytes("save.dat", before);
  // Read-only: every open of save.dat for writing is refused.
  ops_.open = [](const char* path, const char* mode) -> FILE* {
    if (std::string(path) == "save.dat" && std::string(mode) != "rb") {
      errno = EACCES;
      return nullptr;
    }
    return DefaultSaveFileOps().open(path, mode);
  };
  EXPECT_EQ(LoadOrCreateSaveData(), SaveLoadResult::CreatedUnsaved);
  EXPECT_EQ(SaveData.money, 0);
  EXPECT_EQ(SaveData.kartOwned[7], 0);
  EXPECT_EQ(ReadFileBytes("save.dat"), before);
  EXPECT_FALSE(fs::exists("save.dat.tmp"));
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(GetCapturedMessageBoxesForTesting()[0].text, SaveErrorText);
  EXPECT_EQ(GetCapturedMessageBoxesForTesting()[0].caption, "クルリナ2 ver.1.16");
  EXPECT_EQ(GetCapturedMessageBoxesForTesting()[0].type, 0x10u);

  // Later changes are not written over it either.
  SaveData.money = 1;
  EXPECT_FALSE(WriteSaveData());
  EXPECT_EQ(ReadFileBytes("save.dat"), before);
}

TEST_F(SaveFileTest, FailedWriteAtAnyStepLeavesTheOldBytes) {
  const Fault faults[] = {
      {"openwb", "save.dat.tmp", 0, ENOSPC}, {"write", "save.dat.tmp", 0}, {"write", "save.dat.tmp", 1},
      {"write", "save.dat.tmp", 2},          {"write", "save.dat.tmp", 3}, {"write", "save.dat.tmp", 4},
      {"write", "save.dat.tmp", 5},          {"write", "save.dat.tmp", 6}, {"flush", "save.dat.tmp", 0},
      {"sync", "save.dat.tmp", 0},           {"close", "save.dat.tmp", 0}, {"rename", "save.dat.tmp", 0},
  };
  SaveDataRecord oldRecord = Defaults();
  oldRecord.money = 1000;
  const Bytes oldBytes = Image(oldRecord);
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.op + " #" + std::to_string(fault.nth));
    WriteFileBytes("save.dat", oldBytes);
    SaveData = oldRecord;
    SaveData.money = 2000;
    SaveData.missionRanks[24] = 4;
    g_calls.clear();
    g_fault = fault;
    const size_t boxes = Boxes();
    EXPECT_FALSE(WriteSaveData());
    EXPECT_EQ(ReadFileBytes("save.dat"), oldBytes);
    EXPECT_FALSE(fs::exists("save.dat.tmp"));
    EXPECT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(SaveData.money, 2000);  // the change stays in memory

    // The next write catches up.
    g_fault = Fault{};
    EXPECT_TRUE(WriteSaveData());
    EXPECT_EQ(ReadFileBytes("save.dat"), Image(SaveData));
  }
}

TEST_F(SaveFileTest, FolderWithoutWriteAccessRewritesTheFileInPlace) {
  Bytes old = Image(Defaults());
  old.resize(1500, 0xAB);  // longer than the record: cut back to 1060
  WriteFileBytes("save.dat", old);
  SaveData = Defaults();
  SaveData.money = 31337;
  g_fault = {"openwb", "save.dat.tmp", 0, EACCES};
  EXPECT_TRUE(WriteSaveData());
  EXPECT_EQ(ReadFileBytes("save.dat"), Image(SaveData));
  EXPECT_EQ(Boxes(), 0u);

  // No file and no folder access: nothing to fall back on.
  fs::remove("save.dat");
  g_calls.clear();
  EXPECT_FALSE(WriteSaveData());
  EXPECT_FALSE(fs::exists("save.dat"));
  EXPECT_EQ(Boxes(), 1u);
}

TEST_F(SaveFileTest, AfterAChangeTheFileEqualsTheRecord) {
  AccessSaveData(SaveDataAccess::LoadOrCreate);
  SaveData.money = -5;  // signed, little-endian
  SaveData.figureOwned[23] = 1;
  SaveData.kartOwned[6] = 1;
  SaveData.bestTimes[11][4] = 0x0102030405060708;
  SaveData.missionRanks[49] = 3;
  AccessSaveData(SaveDataAccess::Write);
  const Bytes file = ReadFileBytes("save.dat");
  EXPECT_EQ(file, Image(SaveData));
  EXPECT_EQ(Le(file, 10, 8), uint64_t(-5));
  EXPECT_EQ(file[18 + 8 * 59], 0x08);
  EXPECT_EQ(file[1059], 3);

  const SaveDataRecord written = SaveData;
  SaveData = SaveDataRecord{};
  AccessSaveData(SaveDataAccess::LoadOrCreate);
  EXPECT_EQ(Image(SaveData), Image(written));

  // Any other mode does nothing.
  fs::remove("save.dat");
  AccessSaveData(static_cast<SaveDataAccess>(2));
  EXPECT_FALSE(fs::exists("save.dat"));
}

TEST_F(SaveFileTest, BadFileEndsTheProgramWithTheBox) {
  SaveDataRecord r = Defaults();
  r.version = 0x0200;
  WriteFileBytes("save.dat", Image(r));
  // Forked, so the child works in this test's folder (no second SetUp).
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(AccessSaveData(SaveDataAccess::LoadOrCreate), ::testing::ExitedWithCode(255),
              "セーブデータの読み書きに失敗しました。");
}
