// Plain files under the pseudo-drive working directory, finds, the stream table, data files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/datafile.h"
#include "kit/files.h"
#include "kit/strings.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit_internal.h"

namespace fs = std::filesystem;

namespace {
// Parent directories are created first because the fixture writes nested paths into an empty temp
// folder. The ofstream is a temporary that closes at the end of the statement, so the bytes are on
// disk before any later open.
void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Each UTF-16 code unit is written low byte first, with an optional FF FE mark in front. For
// example, u"12" without the mark gives 31 00 32 00, which is the exact byte layout the data-file
// tests feed in.
std::string Utf16Le(std::u16string_view s, bool bom) {
  std::string b;
  if (bom) b += "\xFF\xFE";
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c & 0xFF));
    b.push_back(static_cast<char>(c >> 8));
  }
  return b;
}

// A game folder with mixed-case names, shown as C:\GAME.
class KitFiles : public ::testing::Test {
 protected:
  // Each test gets its own folder: mkdtemp replaces the Xs of the template in place. Twin holds
  // two names that differ only by case, and Folder is an empty directory. The real root is then
  // shown to the kit as C:\GAME.
  void SetUp() override {
    ResetKitForTesting();
    char tmpl[] = "/tmp/kitfilesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    WriteFile(root_ / "Data/Course/Course01/Info.txt", "info");
    WriteFile(root_ / "Data/Kart/Kart1.mv1", "MV11");
    WriteFile(root_ / "Twin/abc.txt", "lower");
    WriteFile(root_ / "Twin/ABC.txt", "upper");
    WriteFile(root_ / "four.bin", "1234");
    fs::create_directories(root_ / "Folder");
    SetWorkingDirectoryForTesting(root_.string(), u"C:\\GAME");
  }
  // The reset comes before the removal, so the next test starts without the injected working
  // directory. After a reset the kit shows the process's own folder, as the pseudo-drive test
  // checks.
  void TearDown() override {
    ResetKitForTesting();
    fs::remove_all(root_);
  }
  std::string ReadAll(const char16_t* path) {
    KitReadOnlyFile* f = OpenReadOnlyFile(path, 0, 1, 0);
    if (!f) return "<none>";
    std::string s(64, '\0');
    int64_t n = ReadReadOnlyFile(s.data(), 1, s.size(), f);
    CloseReadOnlyFile(f);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
  }
  fs::path root_;
};

TEST_F(KitFiles, PathsResolveBelowTheShownDirectory) {
  char16_t cwd[64];
  // The size is passed in bytes (sizeof a char16_t array), and the return is the length in units.
  // C:\GAME gives 7, and a buffer of 4 units keeps 3 of them plus the terminator, hence C:\.
  EXPECT_EQ(QueryCurrentDirectory(cwd, sizeof cwd), 7);
  EXPECT_EQ(std::u16string(cwd), u"C:\\GAME");
  char16_t small[4];
  QueryCurrentDirectory(small, sizeof small);
  EXPECT_EQ(std::u16string(small), u"C:\\");

  // Matching ignores case, accepts either slash, dot segments and doubled separators, and takes
  // relative, drive-absolute or \-rooted forms. When names differ only by case, an exact spelling
  // wins and any other spelling is refused. Other folders, other drives, UNC paths and the empty
  // path all fail.
  struct Case {
    const char16_t* path;
    const char* content;  // "<none>": the open fails
  } cases[] = {
      {u"Data\\Course\\Course01\\Info.txt", "info"},
      {u"DATA\\COURSE\\COURSE01\\INFO.TXT", "info"},
      {u"C:\\GAME\\DATA\\KART\\KART1.MV1", "MV11"},
      {u"c:/game/data/kart/kart1.mv1", "MV11"},
      {u"\\GAME\\Data/Kart\\Kart1.mv1", "MV11"},
      {u"C:\\GAME\\.\\DATA\\..\\DATA\\KART\\KART1.MV1", "MV11"},
      {u"Data\\\\Kart\\Kart1.mv1", "MV11"},
      {u"Twin\\abc.txt", "lower"},  // exact names need no guess
      {u"TWIN\\ABC.txt", "upper"},
      {u"twin\\Abc.txt", "<none>"},  // two candidates: ambiguous
      {u"TWIN\\ABC.TXT", "<none>"},
      {u"Folder", "<none>"},         // a directory is never a file
      {u"Data\\Missing.txt", "<none>"},
      {u"C:\\OTHER\\four.bin", "<none>"},  // outside the shown folder
      {u"D:\\GAME\\four.bin", "<none>"},
      {u"\\\\server\\share\\four.bin", "<none>"},
      {u"", "<none>"},
  };
  // The trace labels any failure with its path converted to UTF-8.
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    EXPECT_EQ(ReadAll(c.path), c.content);
  }
  EXPECT_EQ(OpenReadOnlyFile(nullptr, 0, 1, 0), nullptr);
}

// With an empty shown name the real folder itself is shown, behind a Z: pseudo-drive.
TEST_F(KitFiles, PseudoDriveOverTheRealFolder) {
  // The shown form of a real folder, upper-cased as the archive routing does it.
  SetWorkingDirectoryForTesting(root_.string(), u"");
  char16_t cwd[512];
  QueryCurrentDirectory(cwd, sizeof cwd);
  std::string shown = Utf16ToUtf8(cwd);
  // For example, /tmp/kitfilesAB12CD is expected as Z:\tmp\kitfilesAB12CD: "Z:" followed by the
  // native path with every / turned into \.
  std::string expected = "Z:" + root_.string();
  for (char& ch : expected)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(shown, expected);
  std::string upper = shown + "\\DATA\\COURSE\\COURSE01\\INFO.TXT";
  // The real temp-folder part is upper-cased too, yet the path still resolves.
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(ReadAll(Utf8ToUtf16(upper).c_str()), "info");

  // Without injection the process's own folder is shown; above it names are taken as they are.
  ResetKitForTesting();
  // After a reset the shown directory is the process's current path, in the same Z: form.
  QueryCurrentDirectory(cwd, sizeof cwd);
  std::string real = fs::current_path().string();
  for (char& ch : real)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(Utf16ToUtf8(cwd), "Z:" + real);
  // A Z: path that names a file above the shown folder is taken as it is.
  std::string absolute = "Z:" + (root_ / "Data\\Kart\\Kart1.mv1").string();
  EXPECT_EQ(ReadAll(Utf8ToUtf16(absolute).c_str()), "MV11");
  // A native path with forward slashes and no drive also opens.
  std::string nativeForm = (root_ / "four.bin").string();
  EXPECT_EQ(ReadAll(Utf8ToUtf16(nativeForm).c_str()), "1234");
}

// A file name or a missing directory is refused with -1. On success the path is appended to the
// shown directory in the spelling given, and later relative opens, .. included, resolve from
// there.
TEST_F(KitFiles, ChangeDirectory) {
  EXPECT_EQ(ChangeCurrentDirectory(u"four.bin"), -1);
  EXPECT_EQ(ChangeCurrentDirectory(u"Nowhere"), -1);
  ASSERT_EQ(ChangeCurrentDirectory(u"DATA\\kart"), 0);
  char16_t cwd[64];
  QueryCurrentDirectory(cwd, sizeof cwd);
  EXPECT_EQ(std::u16string(cwd), u"C:\\GAME\\DATA\\kart");
  EXPECT_EQ(ReadAll(u"KART1.MV1"), "MV11");
  EXPECT_EQ(ReadAll(u"..\\..\\four.bin"), "1234");
  // Through the table's directory slots.
  EXPECT_EQ(SetStreamDirectory(u"C:\\GAME"), 0);
  char16_t viaSlot[64];
  // This reads back through the stream table's directory slot, which is still the plain-file one,
  // so it returns the C:\GAME set just above.
  EXPECT_EQ(GetStreamDirectorySized(viaSlot, sizeof viaSlot), 0);
  EXPECT_EQ(std::u16string(viaSlot), u"C:\\GAME");
}

TEST_F(KitFiles, ReadsClampAndTheEndFlagComesOneReadLate) {
  KitReadOnlyFile* f = OpenReadOnlyFile(u"four.bin", 0, 1, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GetReadOnlyFileSize(f), 4);
  EXPECT_EQ(CheckReadOnlyFileIdle(f), 1);
  char buf[16];
  // A request for 10 one-byte elements from the 4-byte file returns 4. As in C stdio, the end flag
  // is set only by a later read that finds nothing, and a seek clears it.
  EXPECT_EQ(ReadReadOnlyFile(buf, 1, 10, f), 4);
  EXPECT_EQ(CheckReadOnlyFileEof(f), 0) << "a read that ends at the end sets nothing";
  EXPECT_EQ(ReadReadOnlyFile(buf, 1, 10, f), 0);
  EXPECT_EQ(CheckReadOnlyFileEof(f), -1);
  // Origin 0 is the start of the file, and a negative target clamps to 0.
  EXPECT_EQ(SeekReadOnlyFile(f, -5, 0), 0);
  EXPECT_EQ(CheckReadOnlyFileEof(f), 0);
  EXPECT_EQ(TellReadOnlyFile(f), 0);
  // Only one 3-byte element fits in 4 bytes, yet the position moves to 4, not 3: the partial tail
  // byte is used up as well.
  EXPECT_EQ(ReadReadOnlyFile(buf, 3, 2, f), 1) << "whole elements only";
  EXPECT_EQ(TellReadOnlyFile(f), 4);
  // Origin 1 is the current position, and a target past the end clamps to the size.
  EXPECT_EQ(SeekReadOnlyFile(f, 100, 1), 0);
  EXPECT_EQ(TellReadOnlyFile(f), 4);
  // Origin 2 is the end, so -1 lands on the last byte, '4'.
  EXPECT_EQ(SeekReadOnlyFile(f, -1, 2), 0);
  EXPECT_EQ(ReadReadOnlyFile(buf, 1, 1, f), 1);
  EXPECT_EQ(buf[0], '4');
  // INT64_MIN from the current position clamps to 0 without the sum overflowing.
  EXPECT_EQ(SeekReadOnlyFile(f, INT64_MIN, 1), 0);
  EXPECT_EQ(TellReadOnlyFile(f), 0);
  // An unknown origin fails and changes nothing.
  EXPECT_EQ(SeekReadOnlyFile(f, 0, 7), -1);
  EXPECT_EQ(ReadReadOnlyFile(buf, 0, 5, f), 0);
  EXPECT_EQ(CloseReadOnlyFile(f), 0);
  EXPECT_EQ(ReadReadOnlyFile(buf, 1, 1, nullptr), -1);
  EXPECT_EQ(CloseReadOnlyFile(nullptr), -1);
}

// Each listing starts with . and .., then the entries follow in name order. A second close of the
// same find handle fails.
TEST_F(KitFiles, FindsListMatchesInAFixedOrder) {
  KitFindData d;
  // The lower-case data matches the on-disk Data.
  KitFindHandle f = FindFirstReadOnlyFile(u"data\\*", &d);
  ASSERT_NE(f, -1);
  std::vector<std::pair<std::u16string, int>> got;
  do got.emplace_back(d.name, d.isDirectory);
  while (FindNextReadOnlyFile(f, &d) == 0);
  EXPECT_EQ(CloseReadOnlyFind(f), 0);
  EXPECT_EQ(CloseReadOnlyFind(f), -1);
  std::vector<std::pair<std::u16string, int>> expected = {{u".", 1}, {u"..", 1}, {u"Course", 1}, {u"Kart", 1}};
  EXPECT_EQ(got, expected);

  // The extension pattern matches regardless of case, while the name comes back in its on-disk
  // spelling with its size of 4 bytes. The year check only shows that a real modification date was
  // filled in.
  f = FindFirstReadOnlyFile(u"C:\\GAME\\DATA\\KART\\*.MV1", &d);
  ASSERT_NE(f, -1);
  EXPECT_EQ(std::u16string(d.name), u"Kart1.mv1");
  EXPECT_EQ(d.isDirectory, 0);
  EXPECT_EQ(d.size, 4u);
  EXPECT_GE(d.lastWriteDate.year, 2020);
  EXPECT_EQ(FindNextReadOnlyFile(f, &d), -1);
  CloseReadOnlyFind(f);

  // ? matches exactly one character.
  f = FindFirstReadOnlyFile(u"f?ur.*", &d);
  ASSERT_NE(f, -1);
  EXPECT_EQ(std::u16string(d.name), u"four.bin");
  CloseReadOnlyFind(f);
  EXPECT_EQ(FindFirstReadOnlyFile(u"*.xyz", &d), -1);
  EXPECT_EQ(FindFirstReadOnlyFile(u"Nowhere\\*", &d), -1);
  EXPECT_EQ(FindNextReadOnlyFile(12345, &d), -1);
}

// A file time counts 100 ns ticks since 1601-01-01, and 11644473600 seconds separate that from the
// Unix epoch. 946782245 is 2000-01-01 plus 1 day and 11045 s, that is 03:04:05. The extra 1234
// ticks, under a second, are dropped. With TZ set to UTC, the local date equals the UTC date.
TEST(KitFileTime, ConvertsFromWindowsFileTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  KitDateTime t;
  // 2000-01-02 03:04:05 UTC.
  uint64_t ft = (946782245ull + 11644473600ull) * 10000000ull + 1234;
  ASSERT_EQ(ConvertFileTimeToLocalDate(ft, &t), 0);
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 2);
  EXPECT_EQ(t.hour, 3);
  EXPECT_EQ(t.minute, 4);
  EXPECT_EQ(t.second, 5);
  EXPECT_EQ(ConvertFileTimeToLocalDate(ft, nullptr), -1);
}

// --- The stream table ---
int gFakeOpens = 0;
// Counts its calls and always returns 77, so the test can see that OpenStream went through the
// plugged table.
StreamHandle FakeOpen(const char16_t*, int, int, int) { return ++gFakeOpens, 77; }
int FakeClose(StreamHandle) { return 0; }
int64_t FakeTell(StreamHandle) { return 5; }
int FakeSeek(StreamHandle, int64_t, int) { return 0; }
// Writes 'F' and reports one element whatever was asked, which marks the read as coming from the
// fake.
int64_t FakeRead(void* d, uint32_t, uint32_t, StreamHandle) {
  static_cast<char*>(d)[0] = 'F';
  return 1;
}
int FakeEof(StreamHandle) { return 0; }
int FakeIdle(StreamHandle) { return 1; }
int FakeSetDir(const char16_t*) { return 0; }
int FakeGetDir(char16_t* d) { return d[0] = 0, 0; }
int FakeGetDirSized(char16_t* d, uint32_t) { return d[0] = 0, 0; }
KitFindHandle FakeFindFirst(const char16_t*, KitFindData*) { return -1; }
int FakeFindNext(KitFindHandle, KitFindData*) { return -1; }
int FakeCloseFind(KitFindHandle) { return 0; }

TEST_F(KitFiles, StreamTableDispatchesToWhateverIsPlugged) {
  // Plain files fill the table until something else plugs in.
  StreamHandle s = OpenStream(u"Data\\Kart\\Kart1.mv1", 0, 1, 0);
  // A failed open returns 0, so 0 is never a live stream.
  ASSERT_NE(s, 0u);
  char buf[8] = {};
  EXPECT_EQ(ReadStream(buf, 1, 8, s), 4);
  EXPECT_EQ(TellStream(s), 4);
  EXPECT_EQ(ReadStream(buf, 1, 8, s), 0);
  EXPECT_EQ(CheckStreamEof(s), -1);
  EXPECT_EQ(SeekStream(s, 1, 0), 0);
  EXPECT_EQ(CheckStreamIdle(s), 1);
  EXPECT_EQ(CloseStream(s), 0);
  EXPECT_EQ(OpenStream(u"Data\\none", 0, 1, 0), 0u);
  EXPECT_EQ(CloseStream(0), -1);
  std::vector<uint8_t> whole;
  // The whole-file reader takes a narrow path and goes through the same plain table.
  ASSERT_TRUE(ReadKitFileWhole("Data\\Kart\\Kart1.mv1", &whole));
  EXPECT_EQ(std::string(whole.begin(), whole.end()), "MV11");
  EXPECT_FALSE(ReadKitFileWhole("Data\\Kart\\Kart2.mv1", &whole));

  // Aggregate initialisation fills the slots in declaration order, so this list must follow the
  // member order of StreamFunctionTable.
  StreamFunctionTable fake = {FakeOpen, FakeClose, FakeTell, FakeSeek, FakeRead,
                              FakeEof, FakeIdle, FakeSetDir, FakeGetDir, FakeGetDirSized,
                              FakeFindFirst, FakeFindNext, FakeCloseFind};
  gFakeOpens = 0;
  StreamFunctionTable broken = fake;
  // A table with a null read slot is refused with -1.
  broken.read = nullptr;
  EXPECT_EQ(SetFileStreamFunctions(&broken), -1);
  ASSERT_EQ(SetFileStreamFunctions(&fake), 0);
  EXPECT_EQ(OpenStream(u"anything", 0, 1, 0), 77u);
  EXPECT_EQ(gFakeOpens, 1);
  EXPECT_EQ(ReadStream(buf, 1, 1, 77), 1);
  EXPECT_EQ(buf[0], 'F');
  EXPECT_EQ(GetFileStreamFunctions().open, &FakeOpen);
  // Passing nullptr puts the plain-file functions back.
  ASSERT_EQ(SetFileStreamFunctions(nullptr), 0);
  EXPECT_EQ(GetFileStreamFunctions().open, GetPlainStreamFunctions().open);
}

// --- Data files ---
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::u16string> lines;  // then the end
};

// Lines end only at CR LF, so a lone CR or LF stays in the line. A line longer than the buffer is
// cut at size minus one: 130 x's in a 128-unit buffer come back as 127 and then 3. When exactly
// 127 units precede CR LF, the cut falls just before it, so an empty line follows. FF FE is
// skipped only at the very start, and an odd trailing byte is dropped.
TEST_F(KitFiles, DataFileLines) {
  std::u16string x130(130, u'x');
  std::u16string x127(127, u'x');
  LineCase cases[] = {
      {"BOM and CR LF", Utf16Le(u"12\r\n34\r\n", true), {u"12", u"34"}},
      {"no BOM, last line without CR LF", Utf16Le(u"A\r\nB", false), {u"A", u"B"}},
      {"lone LF stays in the line", Utf16Le(u"1\n2\r\n3", true), {u"1\n2", u"3"}},
      {"lone CR stays in the line", Utf16Le(u"1\r2\r\n", true), {u"1\r2"}},
      {"CR at the very end", Utf16Le(u"7\r", true), {u"7\r"}},
      {"127-unit cut", Utf16Le(x130 + u"\r\nY", true), {x127, u"xxx", u"Y"}},
      {"exactly 127 then CR LF", Utf16Le(x127 + u"\r\nZ", true), {x127, u"", u"Z"}},
      {"empty lines", Utf16Le(u"\r\n\r\n5", true), {u"", u"", u"5"}},
      {"BOM only", Utf16Le(u"", true), {}},
      {"empty file", "", {}},
      {"odd trailing byte", Utf16Le(u"ab", true) + "c", {u"ab"}},
      {"BOM later is text", Utf16Le(u"a\r\n\uFEFFb", true), {u"a", u"\uFEFFb"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(root_ / "Data/Course/Course01/Lines.txt", c.bytes);
    // The path is narrow, 0 means failure, and a live handle is positive.
    KitHandle h = OpenDataFile("Data\\Course\\Course01\\Lines.txt", 0);
    ASSERT_GT(h, 0);
    char16_t buf[128];
    for (const std::u16string& expected : c.lines) {
      ASSERT_EQ(ReadDataFileLine(buf, 128, h), 0);
      EXPECT_EQ(std::u16string(buf), expected);
    }
    // At the end the buffer keeps the last line, however often it is read.
    std::u16string last = c.lines.empty() ? u"keep" : c.lines.back();
    // For files with no lines, the buffer is preset so the test can show that a read at the end
    // leaves it untouched.
    if (c.lines.empty()) CopyWideString(buf, u"keep");
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(ReadDataFileLine(buf, 128, h), -1);
      EXPECT_EQ(std::u16string(buf), last);
    }
    EXPECT_EQ(DeleteHandle(h), 0);
  }
}

TEST_F(KitFiles, DataFileSeekSmallBufferAndFailures) {
  WriteFile(root_ / "Data/Course/Course01/Route.txt", Utf16Le(u"3\r\n10 20\r\n", true));
  // A missing file and a null path both return handle 0.
  EXPECT_EQ(OpenDataFile("Data\\Course\\Course01\\Nope.txt", 0), 0);
  EXPECT_EQ(OpenDataFile(nullptr, 0), 0);
  KitHandle h = OpenDataFile("DATA\\COURSE\\COURSE01\\ROUTE.TXT", 0);
  ASSERT_GT(h, 0);
  char16_t buf[128];
  ASSERT_EQ(ReadDataFileLine(buf, 128, h), 0);
  EXPECT_EQ(std::u16string(buf), u"3");
  // Offset 0 with origin 0 rewinds to the start of the file.
  EXPECT_EQ(SeekDataFile(h, 0, 0), 0);
  ASSERT_EQ(ReadDataFileLine(buf, 128, h), 0);
  EXPECT_EQ(std::u16string(buf), u"3") << "the BOM is skipped again after a rewind";
  char16_t tiny[4];
  // A 4-unit buffer holds 3 units plus the terminator, so the line comes back cut to "10 ".
  ASSERT_EQ(ReadDataFileLine(tiny, 4, h), 0);
  EXPECT_EQ(std::u16string(tiny), u"10 ");
  // A zero-sized buffer cannot even hold the terminator and is refused.
  EXPECT_EQ(ReadDataFileLine(buf, 0, h), -1);
  // Offset 3 falls in the middle of a code unit. The loop below must still come to an end.
  EXPECT_EQ(SeekDataFile(h, 3, 0), 0);  // odd offset: never reads past the end
  while (ReadDataFileLine(buf, 128, h) == 0) {
  }
  EXPECT_EQ(DeleteHandle(h), 0);
  // Once deleted, the handle is refused by every data-file call.
  EXPECT_EQ(ReadDataFileLine(buf, 128, h), -1);
  EXPECT_EQ(SeekDataFile(h, 0, 0), -1);
}
}  // namespace
