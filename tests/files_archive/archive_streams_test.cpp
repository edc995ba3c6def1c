/*
 * Tests the stream layer that routes the game's file opens into an archive. A fixture builds an
 * archive image with ArchiveWriter, writes it as Data.bin in a temporary folder beside loose
 * files, points the layer's working directory there under the name C:\GAME, and installs the
 * archive stream functions with the game's key. The tests then check path normalisation, routing
 * and reference counting, reads and seeks, failure messages, table limits, shutdown, threads,
 * directory listing, wildcards and path splitting. TearDown resets the layer, the stream
 * functions, the working directory and the key so that one test's state does not reach the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "archive_test_util.h"
#include "files/archive/archive_streams.h"
#include "game_config.h"
#include "kit/files.h"
#include "kit/testing.h"

namespace {

// Turns UTF-16 paths into UTF-8 so that gtest can compare and print them.
std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// A folder with "Data.bin" beside a loose file, seen by the layer as C:\GAME.
class ArchiveStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    files_["Kart\\Kart1.mv1"] = Text(5000, 1);        // compressed
    files_["Course\\Course01\\Info.txt"] = Text(300, 2);
    files_["Sub\\four.bin"] = {1, 2, 3, 4};            // stored (too small to pay)
    files_["Sub\\noise.bin"] = Noise(70000, 3);        // stored (incompressible)
    files_["Sub\\Mixed.Txt"] = Text(40, 4);
    // An empty entry checks reading and the end flag at size zero.
    files_["Sub\\empty.txt"] = {};
    ArchiveWriter w;
    for (const auto& [p, b] : files_) w.AddFile(p, b);
    Bytes image;
    ASSERT_TRUE(w.Write(ArchiveWriteOptions{}, &image, nullptr));
    tmp_.Write("Data.bin", image);
    tmp_.Write("readme.txt", Text(77, 9));
    tmp_.Write("Data/Missing.txt", Text(10, 9));  // a loose file the archive does not hold
    // The layer keeps global state, so it is reset before this test's working directory and
    // settings are put in place.
    ResetArchiveLayerForTesting();
    // The real files live in the temporary folder, while paths resolve as if the current directory
    // were C:\GAME.
    SetWorkingDirectoryForTesting(tmp_.path.string(), u"C:\\GAME");
    InstallArchiveStreamFunctions();
    // Only files with this extension are taken as archives; without one the default is dxa, as
    // DefaultExtensionIsDxa shows.
    SetArchiveFileExtension(u"bin");
    SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
  }
  void TearDown() override {
    ResetArchiveLayerForTesting();
    SetFileStreamFunctions(nullptr);
    SetWorkingDirectoryForTesting("", u"");
    SetArchiveKey(nullptr);
  }
  // Reads in 1000-byte chunks until ReadStream returns 0 or a negative error.
  static Bytes ReadAll(StreamHandle s) {
    Bytes out;
    uint8_t buf[1000];
    int64_t n;
    while ((n = ReadStream(buf, 1, sizeof buf, s)) > 0) out.insert(out.end(), buf, buf + n);
    return out;
  }
  // The expected bytes of each archive entry, keyed by their inner path.
  std::map<std::string, Bytes> files_;
  TempFolder tmp_{"streams"};
};

TEST(ArchivePaths, Normalisation) {
  // Relative paths resolve against C:\game, which comes out upper-cased with the rest of the path.
  SetWorkingDirectoryForTesting(std::filesystem::temp_directory_path().string(), u"C:\\game");
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"Data\\Kart\\Kart1.mv1", u"C:\\GAME\\DATA\\KART\\KART1.MV1"},
      {u"C:\\GAME\\.\\DATA\\..\\DATA\\X.TXT", u"C:\\GAME\\DATA\\X.TXT"},
      {u"C:\\..\\X", u"C:\\X"},
      {u"a\\..", u"C:\\GAME\\A\\.."},  // a final ".." stays
      {u"a\\.\\", u"C:\\GAME\\A"},
      {u"..\\x", u"C:\\X"},
      {u"\\x/y", u"C:\\X\\Y"},
      {u"\\\\server\\share\\f", u"\\\\SERVER\\SHARE\\F"},
      {u"//server/share", u"\\\\SERVER\\SHARE"},
      {u"d:foo", u"D:\\FOO"},
      {u"d:\\foo/bar", u"D:\\FOO\\BAR"},
      {u"x//y", u"C:\\GAME\\X\\Y"},
      {u"\u30C7\u30FC\u30BF\\a", u"C:\\GAME\\\u30C7\u30FC\u30BF\\A"},
  };
  // Each result is upper-cased with every separator turned into a backslash, "." dropped and ".."
  // folded except a final one; a drive-relative form such as d:foo starts at that drive's root,
  // and a UNC prefix is kept.
  for (const Case& c : cases) EXPECT_EQ(U8(MakeUpperFullPathString(c.in)), U8(c.out)) << U8(c.in);
  // A null path gives the working directory itself.
  EXPECT_EQ(U8(MakeUpperFullPathString(nullptr)), "C:\\GAME");
  char16_t small[8];
  // The result C:\GAME\DATA\KART needs 18 char16_t with its terminator, more than the 8 given, so
  // the call returns -1 rather than a cut path.
  EXPECT_EQ(MakeUpperFullPath(u"Data\\Kart", small, sizeof small), -1);  // never cut
  char16_t big[64];
  EXPECT_EQ(MakeUpperFullPath(u"Data\\Kart", big, sizeof big), 0);
  EXPECT_EQ(U8(big), "C:\\GAME\\DATA\\KART");
  // A current directory longer than any first guess at its size is taken whole.
  std::u16string deep = u"C:";
  // 120 levels make a current directory of over 1,000 characters.
  for (int i = 0; i < 120; ++i) deep += u"\\folder" + Utf8ToUtf16(std::to_string(i));
  SetWorkingDirectoryForTesting(std::filesystem::temp_directory_path().string(), deep);
  std::u16string upper = deep;
  // Only ASCII letters are upper-cased here, which is all the deep path holds.
  for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  // x\..\y folds away to y under the deep directory.
  EXPECT_EQ(U8(MakeUpperFullPathString(u"x\\..\\y")), U8(upper + u"\\Y"));
  SetWorkingDirectoryForTesting("", u"");
}

TEST_F(ArchiveStreams, RoutingAndSharing) {
  int index = -1;
  std::string inner;
  // The find locates Data.bin for the path, gives the rest upper-cased as the inner name, and
  // takes a reference that the next lines give back.
  ASSERT_EQ(FindArchiveForPath(u"Data\\Kart\\Kart1.mv1", &index, &inner), 0);
  EXPECT_STREQ(inner.c_str(), "KART\\KART1.MV1");
  EXPECT_EQ(U8(GetSharedArchiveState(index)->path), "C:\\GAME\\DATA.bin");
  ReleaseArchiveReference(index);
  StreamHandle a = OpenStream(u"Data\\Kart\\Kart1.mv1", 0, 1, 0);
  StreamHandle b = OpenStream(u"Data\\Course\\Course01\\Info.txt", 0, 1, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Two streams in the same archive share one table entry, each holding one reference.
  EXPECT_EQ(GetArchiveReferenceCount(index), 2);
  EXPECT_EQ(GetArchiveTableCount(), 1);
  EXPECT_TRUE(ReadAll(a) == files_["Kart\\Kart1.mv1"]);
  EXPECT_TRUE(ReadAll(b) == files_["Course\\Course01\\Info.txt"]);
  EXPECT_EQ(CloseStream(a), 0);
  EXPECT_EQ(CloseStream(b), 0);
  EXPECT_EQ(GetArchiveReferenceCount(index), 0);  // still open, for the next path
  EXPECT_EQ(CloseStream(a), -1);                 // closed handles are bad handles
  EXPECT_EQ(ReadStream(nullptr, 1, 1, a), -1);
  // A number that was never a handle is rejected in the same way.
  EXPECT_EQ(TellStream(0x12345), -1);
  // A file name alone is looked for on disk; so is a path under no archive.
  StreamHandle plain = OpenStream(u"readme.txt", 0, 1, 0);
  ASSERT_NE(plain, 0u);
  EXPECT_TRUE(ReadAll(plain) == Text(77, 9));
  CloseStream(plain);
  // A file missing inside the archive is not looked for on disk.
  EXPECT_EQ(OpenStream(u"Data\\Missing.txt", 0, 1, 0), 0u);
  // A folder inside the archive is not a file that can be opened.
  EXPECT_EQ(OpenStream(u"Data\\Kart", 0, 1, 0), 0u);
  EXPECT_EQ(GetArchiveReferenceCount(index), 0);
  // Failed opens leave neither a reference nor a stream behind.
  EXPECT_EQ(GetOpenStreamCount(), 0);
  // Unused archives close only when asked (the table is full, or the layer stops).
  EXPECT_EQ(GetArchiveTableCount(), 1);
  CloseUnusedArchives();
  EXPECT_EQ(GetArchiveTableCount(), 0);
  StreamHandle c = OpenStream(u"Data\\Sub\\four.bin", 0, 1, 0);  // by the cache, opened again
  EXPECT_NE(c, 0u);
  EXPECT_EQ(GetArchiveTableCount(), 1);
  CloseStream(c);
}

TEST_F(ArchiveStreams, ReadsSeeksAndEndOfFile) {
  for (const char16_t* path : {u"Data\\Sub\\four.bin", u"Data\\Sub\\noise.bin", u"Data\\Kart\\Kart1.mv1",
                               u"Data\\sub\\MIXED.txt"}) {
    SCOPED_TRACE(U8(path));
    std::string key = U8(path).substr(5);
    std::replace(key.begin(), key.end(), '/', '\\');
    // substr(5) drops "Data\"; the mixed-case path has no exact key, so its expected bytes are
    // Sub\Mixed.Txt's, which shows that lookup inside the archive ignores case.
    const Bytes& want = files_.count(key) ? files_[key] : files_["Sub\\Mixed.Txt"];
    StreamHandle s = OpenStream(path, 0, 1, 0);
    ASSERT_NE(s, 0u);
    const int64_t size = static_cast<int64_t>(want.size());
    // Ten spare bytes ask for more than the file holds.
    Bytes buf(want.size() + 10);
    // The first read to the end gives what is left without setting the end flag.
    EXPECT_EQ(ReadStream(buf.data(), 1, static_cast<uint32_t>(buf.size()), s), size);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.begin()));
    EXPECT_EQ(CheckStreamEof(s), 0);
    // Only a read that finds nothing left sets the end flag.
    EXPECT_EQ(ReadStream(buf.data(), 1, 1, s), 0);
    EXPECT_EQ(CheckStreamEof(s), -1);
    // Seeks clamp: a target before the start lands on 0 and one past the end lands on the size,
    // both returning 0. Whence values 0, 1 and 2 count from the start, the current position and
    // the end.
    EXPECT_EQ(SeekStream(s, -5, 0), 0);
    EXPECT_EQ(TellStream(s), 0);
    // A successful seek clears the end flag.
    EXPECT_EQ(CheckStreamEof(s), 0);
    EXPECT_EQ(SeekStream(s, size + 100, 0), 0);
    EXPECT_EQ(TellStream(s), size);
    EXPECT_EQ(SeekStream(s, -3, 2), 0);
    EXPECT_EQ(TellStream(s), size - 3);
    EXPECT_EQ(SeekStream(s, -1, 1), 0);
    EXPECT_EQ(TellStream(s), size - 4);
    uint8_t two[2];
    // One element of 2 bytes was read, so the returned count is 1.
    EXPECT_EQ(ReadStream(two, 2, 1, s), 1);
    EXPECT_EQ(two[0], want[size - 4]);
    EXPECT_EQ(two[1], want[size - 3]);
    // Whole elements only: 2 bytes left, elements of 3 bytes.
    EXPECT_EQ(ReadStream(buf.data(), 3, 1, s), 0);
    EXPECT_EQ(ReadStream(buf.data(), 0, 5, s), 0);  // element size 0 reads nothing
    // 1 means no read is left pending.
    EXPECT_EQ(CheckStreamIdle(s), 1);
    // Random positions.
    for (int64_t pos : {int64_t{0}, size / 3, size / 2, size - 1}) {
      SeekStream(s, pos, 0);
      uint8_t b;
      ASSERT_EQ(ReadStream(&b, 1, 1, s), 1);
      EXPECT_EQ(b, want[static_cast<size_t>(pos)]);
    }
    CloseStream(s);
  }
  // The empty entry opens, reads nothing and sets the end flag at once.
  StreamHandle e = OpenStream(u"Data\\Sub\\empty.txt", 0, 1, 0);
  ASSERT_NE(e, 0u);
  uint8_t b;
  EXPECT_EQ(ReadStream(&b, 1, 1, e), 0);
  EXPECT_EQ(CheckStreamEof(e), -1);
  CloseStream(e);
}

TEST_F(ArchiveStreams, AsynchronousFlagLeavesNothingPending) {
  for (const char16_t* path : {u"Data\\Sub\\noise.bin", u"Data\\Kart\\Kart1.mv1"}) {
    // The last argument asks for asynchronous reading, yet each read has completed by the time it
    // returns.
    StreamHandle s = OpenStream(path, 0, 1, 1);
    ASSERT_NE(s, 0u);
    Bytes got(100);
    ASSERT_EQ(ReadStream(got.data(), 1, 100, s), 100);
    EXPECT_EQ(CheckStreamIdle(s), 1);
    std::string key = U8(path).substr(5);
    // Both a stored and a compressed entry give their first 100 bytes correctly.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), files_[key].begin())) << key;
    CloseStream(s);
  }
}

TEST_F(ArchiveStreams, ArchiveCutShortWhileOpen) {
  StreamHandle s = OpenStream(u"Data\\Sub\\noise.bin", 0, 1, 0);
  ASSERT_NE(s, 0u);
  // Cutting the archive short under an open stream makes the next read come up short.
  std::filesystem::resize_file(tmp_.path / "Data.bin", 100);
  Bytes buf(1000);
  EXPECT_EQ(ReadStream(buf.data(), 1, 1000, s), 0);  // a short read is no data ...
  EXPECT_EQ(CheckStreamEof(s), -1);                  // ... and ends the stream
  CloseStream(s);
}

TEST_F(ArchiveStreams, ArchiveThatDoesNotOpenSaysWhyOnce) {
  ArchiveWriter w;
  for (const auto& [p, b] : files_) w.AddFile(p, b);
  Bytes whole;
  ASSERT_TRUE(w.Write(ArchiveWriteOptions{}, &whole, nullptr));
  // Half of the image makes an archive whose open fails; the expected message says the cut lands
  // in the data.
  tmp_.Write("Data.bin", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
  ::testing::internal::CaptureStderr();
  // Every open tries the archive again; the routing candidates that name no file stay quiet.
  EXPECT_EQ(OpenStream(u"Data\\Kart\\Kart1.mv1", 0, 1, 0), 0u);
  EXPECT_EQ(OpenStream(u"Data\\Sub\\four.bin", 0, 1, 0), 0u);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // Two failed opens print one line, so the failure is reported once for that archive path.
  EXPECT_EQ(errors, (tmp_.path / "Data.bin").string() + ": " + DescribeArchiveOpenFailure(ArchiveOpenFailure::CutInData) + "\n");
}

TEST_F(ArchiveStreams, DefaultExtensionIsDxa) {
  SetArchiveFileExtension(nullptr);
  // With the extension reset, Data.bin is no longer an archive and no loose file matches, so the
  // open fails.
  EXPECT_EQ(OpenStream(u"Data\\Sub\\four.bin", 0, 1, 0), 0u);
  std::filesystem::copy_file(tmp_.path / "Data.bin", tmp_.path / "Pack.dxa");
  // The lower-case pack in the request still finds Pack.dxa.
  StreamHandle s = OpenStream(u"pack\\Sub\\four.bin", 0, 1, 0);
  ASSERT_NE(s, 0u);
  EXPECT_TRUE(ReadAll(s) == (Bytes{1, 2, 3, 4}));
  CloseStream(s);
  SetArchiveFileExtension(std::u16string(64, u'x').c_str());  // too long: back to DXA
  s = OpenStream(u"pack\\Sub\\four.bin", 0, 1, 0);
  EXPECT_NE(s, 0u);
  CloseStream(s);
}

TEST_F(ArchiveStreams, OpenStreamLimit) {
  std::vector<StreamHandle> open;
  // Fills every slot of the open-stream table with the same small entry, so one more open fails.
  open.reserve(kOpenStreamTableSize);
  for (int i = 0; i < kOpenStreamTableSize; ++i) {
    StreamHandle s = OpenStream(u"Data\\Sub\\four.bin", 0, 1, 0);
    ASSERT_NE(s, 0u) << i;
    open.push_back(s);
  }
  EXPECT_EQ(OpenStream(u"Data\\Sub\\four.bin", 0, 1, 0), 0u);
  // The lowest free slot is taken again.
  ASSERT_EQ(CloseStream(open[1234]), 0);
  StreamHandle again = OpenStream(u"Data\\Sub\\four.bin", 0, 1, 0);
  EXPECT_EQ(again, open[1234]);
  for (StreamHandle s : open) CloseStream(s);
  EXPECT_EQ(GetOpenStreamCount(), 0);
}

TEST_F(ArchiveStreams, ArchiveTableLimit) {
  ArchiveWriter w;
  w.AddFile("x.txt", {7});
  Bytes image;
  ASSERT_TRUE(w.Write(ArchiveWriteOptions{}, &image, nullptr));
  std::vector<int> held;
  for (int i = 0; i < kArchiveTableSize; ++i) {
    std::u16string name = u"MEM" + Utf8ToUtf16(std::to_string(i));
    // In-memory images under the names MEM0, MEM1 and so on each take the next table index.
    int index = OpenSharedArchive(name.c_str(), image.data(), image.size(), 0, 1, -1, 0, 0);
    ASSERT_EQ(index, i);
    held.push_back(index);
  }
  EXPECT_EQ(OpenSharedArchive(u"ONE MORE", image.data(), image.size(), 0, 1, -1, 0, 0), -1);
  // A path already in the table is shared, even when the table is full.
  EXPECT_EQ(OpenSharedArchive(u"MEM7", image.data(), image.size(), 0, 1, -1, 0, 0), 7);
  ReleaseArchiveReference(7);
  ReleaseArchiveReference(100);  // now unused: closed to make room
  // The new path takes index 100, the slot freed by closing the unused MEM100, so the count stays
  // at the table size.
  EXPECT_EQ(OpenSharedArchive(u"ONE MORE", image.data(), image.size(), 0, 1, -1, 0, 0), 100);
  EXPECT_EQ(GetArchiveTableCount(), kArchiveTableSize);
  // Routing passes over a candidate that cannot enter the full table: a plain file then.
  EXPECT_EQ(OpenStream(u"Data\\Sub\\four.bin", 0, 1, 0), 0u);
}

TEST_F(ArchiveStreams, PreloadedArchive) {
  // Opened by its full path with no image passed; the non-null memory image below shows that the
  // layer loaded the file itself.
  int index = OpenSharedArchive(u"C:\\GAME\\DATA.bin", nullptr, 0, 0, 0, -1, 1, 0);
  ASSERT_GE(index, 0);
  ArchiveState* s = GetSharedArchiveState(index);
  EXPECT_NE(GetArchiveMemoryImage(s), nullptr);
  StreamHandle h = OpenStream(u"Data\\Sub\\noise.bin", 0, 1, 0);  // shared by its path
  ASSERT_NE(h, 0u);
  // The table reference taken here and the stream's reference make two.
  EXPECT_EQ(GetArchiveReferenceCount(index), 2);
  EXPECT_TRUE(ReadAll(h) == files_["Sub\\noise.bin"]);
  CloseStream(h);
  ArchiveState fileMode;
  // Opening straight from the file, outside the table, keeps no memory image.
  ASSERT_EQ(OpenArchiveFromFile(&fileMode, u"C:\\GAME\\Data.bin", GAME_ARCHIVE_KEY_UTF8), 0);
  EXPECT_EQ(GetArchiveMemoryImage(&fileMode), nullptr);
  CloseArchive(&fileMode);
}

TEST_F(ArchiveStreams, ShutDownWithStreamsOpenAndLazyStart) {
  // Stops the layer; a second stop finds nothing to stop and returns -1.
  TermArchiveLayer();
  EXPECT_EQ(TermArchiveLayer(), -1);
  StreamHandle s = OpenStream(u"Data\\Sub\\noise.bin", 0, 1, 0);  // starts the layer lazily
  ASSERT_NE(s, 0u);
  // Init returns -1 because the open has already started the layer.
  EXPECT_EQ(InitArchiveLayer(), -1);
  EXPECT_EQ(TermArchiveLayer(), 0);  // the archive with a stream stays open
  uint8_t b[16];
  EXPECT_EQ(ReadStream(b, 1, 16, s), 16);
  EXPECT_EQ(CloseStream(s), 0);
  EXPECT_EQ(InitArchiveLayer(), -1);  // the close started it again
}

TEST_F(ArchiveStreams, RealMixedCaseFolder) {
  std::filesystem::path deep = tmp_.path / "Game Folder" / "MixedCase";
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(tmp_.path / "Data.bin", deep / "Data.bin");
  // An empty name makes the real mixed-case folder, with a space in its path, the working
  // directory, so the upper-cased path must still find Data.bin on disk.
  SetWorkingDirectoryForTesting(deep.string(), u"");
  // Reset so that the search starts from an empty archive table in the new folder.
  ResetArchiveLayerForTesting();
  SetArchiveFileExtension(u"bin");
  StreamHandle s = OpenStream(u"Data\\Kart\\Kart1.mv1", 0, 1, 0);
  ASSERT_NE(s, 0u) << U8(MakeUpperFullPathString(u"Data\\Kart\\Kart1.mv1"));
  EXPECT_TRUE(ReadAll(s) == files_["Kart\\Kart1.mv1"]);
  CloseStream(s);
}

TEST_F(ArchiveStreams, ManyThreads) {
  std::vector<std::pair<std::u16string, const Bytes*>> paths;
  for (const auto& [p, b] : files_) paths.emplace_back(Utf8ToUtf16("Data\\" + p), &b);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 150; ++i) {
        // Thread t starts at entry (7t mod 6), which is t, and walks all six entries, so threads
        // open the same entries at the same time.
        const auto& [path, want] = paths[(static_cast<size_t>(t) * 7 + static_cast<size_t>(i)) % paths.size()];
        StreamHandle s = OpenStream(path.c_str(), 0, 1, 0);
        if (s == 0) {
          ++failures;
          continue;
        }
        Bytes got(want->size());
        // The empty entry has nothing to read; it is checked only by the comparison below.
        if (!got.empty() && ReadStream(got.data(), 1, static_cast<uint32_t>(got.size()), s) != static_cast<int64_t>(got.size()))
          ++failures;
        if (got != *want) ++failures;
        CloseStream(s);
        // Every 25th round also runs a directory find, mixing find handles in with streams.
        if (i % 25 == 0) {
          KitFindData fd;
          KitFindHandle f = FindFirstStreamFile(u"Data\\Sub\\*", &fd);
          if (f == -1) ++failures;
          else CloseStreamFind(f);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // Every thread closed its streams, so no slot stays taken.
  EXPECT_EQ(GetOpenStreamCount(), 0);
}

// Lists every match of the pattern, adding a trailing slash to directories, and reports in ok
// whether the find opened at all.
std::vector<std::string> ListAll(const char16_t* pattern, bool* ok) {
  std::vector<std::string> names;
  KitFindData fd;
  KitFindHandle f = FindFirstStreamFile(pattern, &fd);
  *ok = f != -1;
  if (f == -1) return names;
  do {
    names.push_back(U8(fd.name) + (fd.isDirectory ? "/" : ""));
  } while (FindNextStreamFile(f, &fd) == 0);
  CloseStreamFind(f);
  return names;
}

TEST_F(ArchiveStreams, Listing) {
  using V = std::vector<std::string>;
  // Expected names keep their stored case; the archive's root lists "." but no "..", while a
  // folder inside it lists both.
  struct Case {
    const char16_t* pattern;
    bool ok;
    V names;
  } cases[] = {
      {u"Data\\*", true, V{"./", "Course/", "Kart/", "Sub/"}},
      {u"Data\\Sub\\*", true, V{"./", "../", "Mixed.Txt", "empty.txt", "four.bin", "noise.bin"}},
      {u"Data\\sub\\*.txt", true, V{"./", "Mixed.Txt", "empty.txt"}},  // "." but not ".."
      {u"Data\\Sub\\no", true, V{"noise.bin"}},                         // prefix matching, on purpose
      {u"Data\\Sub\\four.bin.bak", true, V{"four.bin"}},
      {u"Data\\Sub\\?i*", true, V{"./", "Mixed.Txt"}},  // "?" takes the period, then "." is used up
      {u"Data\\Kart\\*", true, V{"./", "../", "Kart1.mv1"}},
      {u"Data\\Nothing\\*", false, V{}},
      {u"Data\\Sub\\zz*", false, V{}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    V names = ListAll(c.pattern, &ok);
    EXPECT_EQ(ok, c.ok) << U8(c.pattern);
    EXPECT_EQ(names, c.names) << U8(c.pattern);
  }
  int index = -1;
  // Takes a reference and gives it back only to learn Data.bin's table index.
  ASSERT_EQ(FindArchiveForPath(u"Data\\x", &index, nullptr), 0);
  ReleaseArchiveReference(index);
  EXPECT_EQ(GetArchiveReferenceCount(index), 0);  // failed finds hold no reference
  // A find holds its reference until closed.
  KitFindData fd;
  KitFindHandle f = FindFirstStreamFile(u"Data\\Sub\\*", &fd);
  ASSERT_NE(f, -1);
  EXPECT_EQ(GetArchiveReferenceCount(index), 1);
  EXPECT_EQ(CloseStreamFind(f), 0);
  EXPECT_EQ(GetArchiveReferenceCount(index), 0);
  // The closed find handle is rejected.
  EXPECT_EQ(FindNextStreamFile(f, &fd), -1);
  // Sizes of entries.
  f = FindFirstStreamFile(u"Data\\Sub\\noise*", &fd);
  ASSERT_NE(f, -1);
  EXPECT_EQ(fd.size, 70000u);
  EXPECT_EQ(fd.isDirectory, 0);
  EXPECT_GE(fd.lastWriteDate.year, 2024);
  CloseStreamFind(f);
  // Outside the archive: the plain find.
  bool ok = false;
  // A pattern under no archive falls back to the disk find in the working folder, where only
  // readme.txt matches read*.
  V plain = ListAll(u"read*", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(plain, V{"readme.txt"});
}

TEST(ArchiveWildcard, MatchesAsWritten) {
  ArchiveState s;
  // Code page 932 makes 0x83 a lead byte, so 0x83 0x5C is one character whose 0x5C is not a
  // separator.
  s.codePage = 932;
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"ABC", "AB", true},   {"AB", "ABC", true},        {"A.TXT", "*.TXT", true},
      {"A.TXT.BAK", "*.TXT", true}, {"A.BIN", "*.TXT", false}, {"AB", "?B", true},
      {"ABBC", "A*C", true}, {"ABD", "A*C", false},      {".", "*.TXT", true},
      {"..", "*.TXT", false}, {"X", "*", true},           {"ABC", "A**C", true},
      {"\x83\x5C", "\x83\x5C", true}, {"\x83\x5C", "\x83?", false},  // one double-byte character
      {"\x83\x5C" "A", "?A", true},
  };
  // Matching works on prefixes: either the name or the pattern may run out first, "*" spans any
  // run, "?" takes one whole character, and "." matches "*.TXT" while ".." does not.
  for (const Case& c : cases)
    EXPECT_EQ(MatchArchiveWildcard(&s, c.name, c.pattern) == 0, c.match) << c.name << " ~ " << c.pattern;
}

TEST(ArchiveSplit, AtTheLastSeparator) {
  ArchiveState s;
  // Code page 932 again, so the 0x5C inside the double-byte character does not split the path.
  s.codePage = 932;
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  } cases[] = {
      {"A\\B\\*.TXT", "*.TXT", "A\\B"}, {"*.TXT", "*.TXT", ""}, {"\\X", "X", ""},
      {"C:X", "X", "C"},                {"A/B", "B", "A"},      {"\x83\x5C\\Y", "Y", "\x83\x5C"},
  };
  for (const Case& c : cases) {
    char name[32] = "?", dir[32] = "?";
    // Splits at the last backslash, slash or colon; with none, the whole path is the name and the
    // folder part is empty.
    SplitArchivePath(&s, c.path, name, sizeof name, dir, sizeof dir);
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
  }
  // tiny holds two characters and a terminator, too few for LONGDIR.
  char tiny[3] = "?";
  char name[8];
  SplitArchivePath(&s, "LONGDIR\\N", name, sizeof name, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "?");  // a directory part that does not fit is not written
  EXPECT_STREQ(name, "N");
}

}  // namespace
