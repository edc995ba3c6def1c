/*
 * Tests an archive writer and reader. ArchiveWriter builds archive images in memory under every
 * version, code page, compression and key setting. OpenArchiveFromMemory or OpenArchiveFromFile
 * then opens each image, and every file must load back byte for byte. Other tests cover name
 * records, path lookup, directory changes, key strings, in-place unscrambling, and refusal of
 * damaged, cut or wrongly keyed images with a stated reason. Write can fill an ArchiveLayout that
 * records where each header and table field lies, so PatchArchiveValue can change one value at a
 * time. Every opened state is paired with CloseArchive.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "archive_test_util.h"
#include "files/archive/archive_streams.h"
#include "game_config.h"

namespace {

// A fixed tree mixing text and noise, sizes from 0 to 20000 bytes, Japanese names, a three-level
// path and two names in the same Kart folder that differ only in the case of their file names,
// which must not collide.
struct Tree {
  std::map<std::string, Bytes> files;
  Tree() {
    files["Data\\Kart\\Kart1.mv1"] = Text(5000, 1);
    files["Data\\Kart\\kart2.MV1"] = Noise(700, 2);
    files["Data\\コース\\情報.txt"] = Text(3000, 3);
    files["Data\\ソフト\\表.bin"] = Text(100, 4);
    files["empty.bin"] = {};
    files["a\\b\\c\\deep.txt"] = Text(20000, 5);
    files["noise.bin"] = Noise(3000, 6);
    files["misc\\data"] = Text(10, 7);
  }
  void AddTo(ArchiveWriter* w) const {
    // ASSERT_TRUE in a void helper returns only from AddTo, so the calling test still runs on
    // after a failed add, with the failure recorded.
    for (const auto& [path, bytes] : files) ASSERT_TRUE(w->AddFile(path, bytes)) << path;
  }
};

// String writes and reads with the game key string; None writes an empty key string and reads with
// nullptr; Fallback writes with fallbackKey set while the reader still passes the game key string.
enum class KeyKind { String, None, Fallback };

TEST(ArchiveReader, WriterReaderMatrix) {
  Tree tree;
  ArchiveWriter writer;
  tree.AddTo(&writer);
  // Versions below 4 are tried only with code page 932, because the reader reports 932 for them
  // whatever was asked. That gives 4×1×2×3 + 3×3×2×3 = 78 images, each opened in three modes.
  for (int version = 0; version <= 6; ++version) {
    for (int codePage : {932, 1200, 65001}) {
      if (version < 4 && codePage != 932) continue;
      for (bool compress : {false, true}) {
        for (KeyKind kind : {KeyKind::String, KeyKind::None, KeyKind::Fallback}) {
          SCOPED_TRACE("version " + std::to_string(version) + " cp " + std::to_string(codePage) +
                       (compress ? " lz" : " stored") + " key " + std::to_string(static_cast<int>(kind)));
          ArchiveWriteOptions o;
          o.version = version;
          o.codePage = codePage;
          o.compress = compress;
          o.keyString = kind == KeyKind::None ? "" : GAME_ARCHIVE_KEY_UTF8;
          o.fallbackKey = kind == KeyKind::Fallback;
          Bytes image;
          std::string error;
          ArchiveLayout layout;
          ASSERT_TRUE(writer.Write(o, &image, &error, &layout)) << error;
          const char* readerKey = kind == KeyKind::None ? nullptr : GAME_ARCHIVE_KEY_UTF8;
          Bytes original = image;
          // Mode 1 sets the copy flag and mode 2 the keep-scrambled flag. Mode 0 sets neither, so
          // the archive is opened in the caller's own image.
          for (int mode = 0; mode < 3; ++mode) {  // in place, copy, keep scrambled
            ArchiveState state;
            ASSERT_EQ(OpenArchiveFromMemory(&state, image.data(), image.size(), mode == 1, mode == 2, readerKey,
                                            nullptr), 0);
            EXPECT_EQ(state.codePage, version < 4 ? 932 : codePage);
            EXPECT_EQ(state.is64, version == 6);
            for (const auto& [path, bytes] : tree.files) {
              std::optional<Bytes> got = Load(&state, path);
              ASSERT_TRUE(got.has_value()) << path;
              EXPECT_TRUE(*got == bytes) << path;
            }
            if (mode != 0) {
              EXPECT_TRUE(image == original);  // copy and keep never write the caller's image
            }
            CloseArchive(&state);
            // Checked after close for every mode: an in-place open must leave the image exactly as
            // written once it is closed.
            EXPECT_TRUE(image == original) << "mode " << mode;
          }
          bool anyCompressed = false;
          for (const auto& f : layout.files) anyCompressed |= f.compressed;
          // Compression only takes effect from version 2. With compress set, at least one file of
          // this tree must come out compressed; without it, none may.
          EXPECT_EQ(anyCompressed, compress && version >= 2);
        }
      }
    }
  }
}

TEST(ArchiveReader, FileModeAndWrongKey) {
  Tree tree;
  ArchiveWriter writer;
  tree.AddTo(&writer);
  TempFolder tmp("filemode");
  for (int version : {0, 4, 5, 6}) {
    ArchiveWriteOptions o;
    o.version = version;
    Bytes image;
    // The options are left at their defaults apart from the version, and the reader below uses the
    // game key string.
    ASSERT_TRUE(writer.Write(o, &image, nullptr));
    auto path = tmp.Write("v" + std::to_string(version) + ".bin", image);
    std::u16string kitPath = KitPathOf(path);
    ArchiveState state;
    ASSERT_EQ(OpenArchiveFromFile(&state, kitPath.c_str(), GAME_ARCHIVE_KEY_UTF8), 0) << version;
    // The state keeps the path it was opened from.
    EXPECT_EQ(state.path, kitPath);
    for (const auto& [p, bytes] : tree.files) {
      std::optional<Bytes> got = Load(&state, p);
      ASSERT_TRUE(got.has_value()) << p;
      EXPECT_TRUE(*got == bytes) << p;
    }
    // A state that holds an archive is refused.
    EXPECT_EQ(OpenArchiveFromFile(&state, kitPath.c_str(), GAME_ARCHIVE_KEY_UTF8), -1);
    EXPECT_EQ(CloseArchive(&state), 0);
    EXPECT_EQ(state.stream, nullptr);
    EXPECT_EQ(CloseArchive(&state), 0);  // nothing open: nothing done
    // Another key string: neither the derived key nor the fallback key gives the signature.
    ArchiveState other;
    // Both a different key string and no key string must fail on the same file. The state is
    // reused, which shows a failed open leaves it empty enough to try again.
    EXPECT_EQ(OpenArchiveFromFile(&other, kitPath.c_str(), "another"), -1);
    EXPECT_EQ(OpenArchiveFromFile(&other, kitPath.c_str(), nullptr), -1);
  }
  ArchiveState missing;
  std::u16string none = KitPathOf(tmp.path / "missing.bin");
  // A path that does not exist is refused like a bad archive.
  EXPECT_EQ(OpenArchiveFromFile(&missing, none.c_str(), nullptr), -1);
}

// When the writer used the fallback key, opening with the game key string still succeeds, and the
// state then holds the fallback key's 12 bytes, so later loads decode with it.
TEST(ArchiveReader, FallbackKeyIsKeptForTheArchive) {
  ArchiveWriter writer;
  writer.AddFile("x.txt", Text(500, 1));
  ArchiveWriteOptions o;
  o.fallbackKey = true;
  Bytes image;
  ASSERT_TRUE(writer.Write(o, &image, nullptr));
  ArchiveState state;
  ASSERT_EQ(OpenArchiveFromMemory(&state, image.data(), image.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr), 0);
  ArchiveKey fallback;
  SetFallbackArchiveKey(&fallback);
  EXPECT_EQ(std::memcmp(state.key.bytes, fallback.bytes, 12), 0);
  EXPECT_TRUE(Load(&state, "x.txt") == Text(500, 1));
  CloseArchive(&state);
}

// Each case writes an archive, optionally overwrites the stored code page, and checks what the
// reader settles on. Version 4 with 1252 falls back to 932. Version 5 with 949 keeps 949. Version
// 6 with 0x10000FDE9 has 65001 in its low half but a set upper half, so it falls back to 932.
// Version 3 always gives 932.
TEST(ArchiveReader, CodePageRule) {
  ArchiveWriter writer;
  writer.AddFile("abcd", Text(10, 1));  // 4 bytes: four zero bytes of padding suit every code unit size
  struct Case {
    int version;
    int writtenCodePage;
    uint64_t patched;  // 0: unpatched
    int expected;
  } cases[] = {
      {4, 932, 1252, 932},                   // not a listed code page
      {4, 65001, 0, 65001},
      {5, 1200, 0, 1200},
      {5, 932, 949, 949},
      {6, 65001, 0x10000FDE9ull, 932},       // upper half set
      {6, 65001, 32767, 32767},
      {5, 65001, 1200, 1200},
      {3, 932, 0, 932},
  };
  for (const Case& c : cases) {
    ArchiveWriteOptions o;
    o.version = c.version;
    o.codePage = c.writtenCodePage;
    Bytes image;
    ArchiveLayout layout;
    ASSERT_TRUE(writer.Write(o, &image, nullptr, &layout));
    // A zero in patched means the written value stays as it is.
    if (c.patched) PatchArchiveValue(&image, layout, *layout.Find("header.CodePage"), c.patched);
    ArchiveState state;
    ASSERT_EQ(OpenArchiveFromMemory(&state, image.data(), image.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr), 0);
    EXPECT_EQ(state.codePage, c.expected) << c.version << " " << c.patched;
    CloseArchive(&state);
  }
}

// Bytes 0..99 hold their own index, so plain[10] is 10, and stored data is plain XOR one key byte.
// For version 4, an offset of 300 gives at = 310 and key byte 310 mod 12 = 10.
TEST(ArchiveReader, PhasesOfEachVersion) {
  Bytes plain(100);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
  ArchiveWriter writer;
  writer.AddFile("f.bin", plain);
  for (int version : {4, 5}) {
    ArchiveWriteOptions o;
    o.version = version;
    // Compression is off so the data on disk is the plain bytes XOR one key byte each, with no LZ
    // stream between.
    o.compress = false;
    Bytes image;
    ArchiveLayout layout;
    ASSERT_TRUE(writer.Write(o, &image, nullptr, &layout));
    uint64_t at = layout.files[0].offset + 10;
    // Version 5: DataSize 100, position 10 -> key byte (100 + 10) mod 12 = 2.
    // Version 4: the absolute offset.
    int keyIndex = version == 5 ? 2 : static_cast<int>(at % 12);
    EXPECT_EQ(image[at] ^ layout.key.bytes[keyIndex], plain[10]) << version;
  }
}

// For "ABCD" the name is upper-cased and followed by zero bytes to a whole four-byte word.
// WordCount is len/4 + 1: 4 → 2, 3 → 1, 6 → 2, 1020 → 256. Parity 0x010A equals 65+66+67+68 = 266,
// the sum of the name's bytes.
TEST(ArchiveNames, RecordsAndMatching) {
  ArchiveNameLookup r;
  size_t len = 0;
  ASSERT_EQ(BuildArchiveNameLookup(932, "ABCD", &r, &len), 0);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(r.WordCount, 2);
  EXPECT_EQ(r.Parity, 0x010A);
  EXPECT_EQ(Bytes(r.name, r.name + 8), (Bytes{'A', 'B', 'C', 'D', 0, 0, 0, 0}));
  // Only the first component is built; the length covers "DATA" alone.
  ASSERT_EQ(BuildArchiveNameLookup(932, "data\\rest", &r, &len), 0);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(Bytes(r.name, r.name + 8), (Bytes{'D', 'A', 'T', 'A', 0, 0, 0, 0}));
  ASSERT_EQ(BuildArchiveNameLookup(932, "abc", &r, &len), 0);
  EXPECT_EQ(r.WordCount, 1);
  // Code page 932: a double-byte character is never touched, even with a trail byte of 0x5C or a-z.
  ASSERT_EQ(BuildArchiveNameLookup(932, "\x83\x5C\x83\x61x/y", &r, &len), 0);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(Bytes(r.name, r.name + 8), (Bytes{0x83, 0x5C, 0x83, 0x61, 'X', 0, 0, 0}));
  // UTF-16: per code unit.
  const char16_t wide[] = u"ab\u3042/c";
  // In code page 1200 each 16-bit unit counts two bytes: a, b and U+3042 make 6. Only a and b are
  // upper-cased.
  ASSERT_EQ(BuildArchiveNameLookup(1200, wide, &r, &len), 0);
  EXPECT_EQ(len, 6u);
  EXPECT_EQ(Bytes(r.name, r.name + 8), (Bytes{'A', 0, 'B', 0, 0x42, 0x30, 0, 0}));
  EXPECT_EQ(r.WordCount, 2);
  // A component longer than the record holds is refused.
  std::string longName(1021, 'x');
  EXPECT_EQ(BuildArchiveNameLookup(932, longName.c_str(), &r, &len), -1);
  std::string fits(1020, 'x');
  EXPECT_EQ(BuildArchiveNameLookup(932, fits.c_str(), &r, &len), 0);
  EXPECT_EQ(r.WordCount, 256);
}

// Folder names that differ only in case collide and fail the whole Write, with "collide" in the
// error. A name with no code page 932 form fails under the default options but succeeds under
// 65001.
TEST(ArchiveNames, WriterRefusesCollisionsAndUnconvertibleNames) {
  ArchiveWriter w;
  w.AddFile("Kart\\a.txt", {1});
  w.AddFile("kart\\b.txt", {2});
  std::string error;
  Bytes image;
  EXPECT_FALSE(w.Write(ArchiveWriteOptions{}, &image, &error));
  EXPECT_NE(error.find("collide"), std::string::npos) << error;
  ArchiveWriter w2;
  w2.AddFile("\xF0\x9F\x98\x80.txt", {1});  // an emoji has no code page 932 form
  EXPECT_FALSE(w2.Write(ArchiveWriteOptions{}, &image, &error));
  ArchiveWriteOptions utf8;
  utf8.codePage = 65001;
  EXPECT_TRUE(w2.Write(utf8, &image, &error)) << error;
  ArchiveWriter w3;
  // AddFile itself refuses ".." components, empty components, and a path that would use an
  // existing file as a folder or an existing folder as a file.
  EXPECT_FALSE(w3.AddFile("a\\..\\b", {1}));
  EXPECT_FALSE(w3.AddFile("a\\\\b", {1}));
  EXPECT_TRUE(w3.AddFile("a\\b", {1}));
  EXPECT_FALSE(w3.AddFile("a\\b\\c", {1}));  // b is a file
  EXPECT_FALSE(w3.AddFile("a", {1}));        // a is a folder
}

class ArchiveLookup : public ::testing::Test {
 protected:
  // The first writer must fail because KART and Kart are one folder; the second uses one spelling
  // throughout. image_ is a member so the in-place open, with both flags zero, keeps a live buffer
  // until TearDown closes the state.
  void SetUp() override {
    ArchiveWriter w;
    w.AddFile("KART\\kart1.mv1", Text(50, 1));
    w.AddFile("Kart\\Sub\\x.txt", Text(50, 2));  // the same folder: a-z are compared blind
    w.AddFile("top.txt", Text(50, 3));
    w.AddFile("ソフト\\表.txt", Text(50, 4));
    w.AddFile("ヂ.txt", Text(50, 5));
    w.AddFile("data", Text(50, 6));
    ASSERT_FALSE(w.Write(ArchiveWriteOptions{}, &image_, nullptr));  // KART and Kart collide
    ArchiveWriter ok;
    ok.AddFile("KART\\kart1.mv1", Text(50, 1));
    ok.AddFile("KART\\Sub\\x.txt", Text(50, 2));
    ok.AddFile("top.txt", Text(50, 3));
    ok.AddFile("ソフト\\表.txt", Text(50, 4));
    ok.AddFile("ヂ.txt", Text(50, 5));
    ok.AddFile("data", Text(50, 6));
    ASSERT_TRUE(ok.Write(ArchiveWriteOptions{}, &image_, nullptr));
    ASSERT_EQ(OpenArchiveFromMemory(&state_, image_.data(), image_.size(), 0, 0, GAME_ARCHIVE_KEY_UTF8, nullptr), 0);
  }
  void TearDown() override { CloseArchive(&state_); }
  Bytes image_;
  ArchiveState state_;
};

TEST_F(ArchiveLookup, PathsFromTheEdgeCases) {
  struct Case {
    const char* path;
    bool found;
  } cases[] = {
      {"KART\\KART1.MV1", true},
      {"kart\\Kart1.mv1", true},
      {"kart/kart1.mv1", true},
      {"\\KART\\KART1.MV1", true},          // a leading separator starts at the root
      {"KART\\KART1.MV1\\", true},          // one final separator is no further component
      {"KART\\KART1.MV1\\X", false},        // a file used as a folder
      {"KART", false},                      // a folder is no file
      {"KART\\", false},
      {"KART\\SUB\\X.TXT", true},
      {"KART\\\\TOP.TXT", true},            // an empty component goes back to the root
      {"KART\\\\KART1.MV1", false},
      {"KART\\.\\KART1.MV1", false},        // "." and ".." are names inside a longer path
      {"KART\\SUB\\..\\KART1.MV1", false},
      {"top.txt", true},
      {"DATA", true},
      {"Data", true},
      {"ソフト\\表.txt", true},              // trail bytes 0x5C are no separators
      {"ソフト\\表.TXT", true},
      {"ヂ.txt", true},                     // trail byte 0x61 stays as it is ...
      {"ア.txt", false},                    // ... so the trail byte 0x41 is another name
      {"missing.txt", false},
      {"", false},
  };
  // Find returns nullptr when a path does not resolve to a file.
  for (const Case& c : cases) EXPECT_EQ(Find(&state_, c.path) != nullptr, c.found) << c.path;
  // A run of Find calls, found or not, leaves the current directory at the root.
  EXPECT_EQ(state_.currentDirectory, ArchiveRootDirectory(&state_));
  uint32_t offset = 0, size = 0;
  const char16_t* wide = u"kart\\kart1.mv1";
  // CodePageWide takes a char16_t path; lookup is case-blind as with narrow paths, and a folder
  // gives -1 like a missing file.
  EXPECT_EQ(GetArchiveFileLocation(&state_, CodePageWide, wide, &offset, &size), 0);
  EXPECT_EQ(size, 50u);
  EXPECT_EQ(GetArchiveFileLocation(&state_, CodePageWide, u"kart", &offset, &size), -1);
}

// The third argument is the restore flag and the fourth optionally receives the name record of the
// component that failed.
TEST_F(ArchiveLookup, DirectoryChanges) {
  const uint8_t* root = ArchiveRootDirectory(&state_);
  EXPECT_EQ(ChangeArchiveDirectory(&state_, "..", 1, nullptr), -1);  // at the root
  EXPECT_EQ(state_.currentDirectory, root);
  EXPECT_EQ(ChangeArchiveDirectory(&state_, ".", 1, nullptr), 0);
  EXPECT_EQ(state_.currentDirectory, root);
  ASSERT_EQ(ChangeArchiveDirectory(&state_, "kart\\sub", 1, nullptr), 0);
  const uint8_t* sub = state_.currentDirectory;
  EXPECT_NE(sub, root);
  // From kart\sub, ".." climbs to kart, whose address is kept for the later checks.
  ASSERT_EQ(ChangeArchiveDirectory(&state_, "..", 1, nullptr), 0);
  const uint8_t* kart = state_.currentDirectory;
  EXPECT_EQ(ChangeArchiveDirectory(&state_, "\\", 1, nullptr), 0);
  EXPECT_EQ(state_.currentDirectory, root);
  // A failing walk with the restore flag comes back; without it, it stays where it got.
  EXPECT_EQ(ChangeArchiveDirectory(&state_, "kart\\nothing\\x", 1, nullptr), -1);
  EXPECT_EQ(state_.currentDirectory, root);
  ArchiveNameLookup rec;
  // Without restore the walk stops in kart, the last folder it reached. The record holds the
  // failing component upper-cased: "nothing" becomes NOTHING plus one zero byte.
  EXPECT_EQ(ChangeArchiveDirectory(&state_, "kart\\nothing\\x", 0, &rec), -1);
  EXPECT_EQ(state_.currentDirectory, kart);
  EXPECT_EQ(Bytes(rec.name, rec.name + 8), (Bytes{'N', 'O', 'T', 'H', 'I', 'N', 'G', 0}));
  // The current directory is set by hand to reset it between checks and before TearDown.
  state_.currentDirectory = root;
  EXPECT_EQ(ChangeArchiveDirectory(&state_, "KART", 1, &rec), 0);
  EXPECT_EQ(state_.currentDirectory, kart);
  state_.currentDirectory = root;
}

// Every field that locates something, pushed out of range in turn, is refused at open.
TEST(ArchiveDamage, FieldsOutOfRangeAreRefused) {
  ArchiveWriter w;
  w.AddFile("A\\one.txt", Text(3000, 1));
  w.AddFile("A\\B\\two.bin", Noise(300, 2));
  w.AddFile("three.txt", Text(40, 3));
  for (int version : {1, 3, 5, 6}) {
    ArchiveWriteOptions o;
    o.version = version;
    Bytes good;
    ArchiveLayout layout;
    ASSERT_TRUE(w.Write(o, &good, nullptr, &layout));
    // Version 6 fields are checked with a 64-bit value and the others with a 32-bit one. Both
    // values and huge/2 + 3 lie far past any image this test writes.
    const uint64_t huge = version == 6 ? 0x7FFFFFFFFFFFFFF0ull : 0xFFFFFFF0ull;
    int refused = 0;
    for (const ArchiveFieldPlace& f : layout.fields) {
      const std::string& n = f.name;
      // A field counts as locating when an offset, count or size in it decides where bytes are
      // read. DataSize is included only for stored files; a compressed file's DataSize is the
      // unpacked size, tested separately below.
      bool locates = n == "header.HeadSize" || n == "header.DataStartAddress" || n == "header.NameTableOffset" ||
                     n == "header.FileTableOffset" || n == "header.DirectoryTableOffset" ||
                     n.ends_with(".NameOffset") || n.ends_with(".WordCount") || n.ends_with(".FileCount") ||
                     n.ends_with(".FirstFileEntryOffset") || n.ends_with(".ParentDirectoryOffset") ||
                     n.ends_with(".DataAddress") || (n.ends_with(".CompressedSize") && f.isCompressedFile) ||
                     (n.ends_with(".DataSize") && !f.isDirectoryEntry && !f.isCompressedFile);
      if (!locates) continue;
      for (uint64_t value : {huge, huge / 2 + 3}) {
        // WordCount is capped at 0xFFFF and HeadSize cut to its low 32 bits before patching.
        if (n.ends_with(".WordCount") && value > 0xFFFF) value = 0xFFFF;
        if (n == "header.HeadSize") value &= 0xFFFFFFFF;
        Bytes bad = good;
        PatchArchiveValue(&bad, layout, f, value);
        ArchiveState state;
        EXPECT_EQ(OpenArchiveFromMemory(&state, bad.data(), bad.size(), 0, 0, GAME_ARCHIVE_KEY_UTF8, nullptr), -1)
            << "version " << version << " " << n << " = " << value;
        // The damaged image must equal a freshly patched copy, so a refused in-place open writes
        // nothing into the caller's buffer.
        EXPECT_TRUE(bad == [&] {
          Bytes b = good;
          PatchArchiveValue(&b, layout, f, value);
          return b;
        }()) << "a refused image is left untouched";
        CloseArchive(&state);
        ++refused;
      }
    }
    // Over 20 refusals per version shows the field list really reached the tables, not just the
    // header.
    EXPECT_GT(refused, 20);
    // Loops and shared folders: a folder entry pointing at the root or at its own parent.
    const ArchiveFieldPlace* dirEntry = nullptr;
    for (const ArchiveFieldPlace& f : layout.fields)
      if (f.isDirectoryEntry && f.name.ends_with(".DataAddress")) dirEntry = &f;
    ASSERT_NE(dirEntry, nullptr);
    Bytes loop = good;
    // The last folder entry's DataAddress is set to 0, so it points back at the start of the
    // folder table and would form a loop.
    PatchArchiveValue(&loop, layout, *dirEntry, 0);
    ArchiveState state;
    EXPECT_EQ(OpenArchiveFromMemory(&state, loop.data(), loop.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr), -1);
    // A version above 6.
    Bytes v7 = good;
    // The same image with its version raised to 7 is refused.
    PatchArchiveValue(&v7, layout, *layout.Find("header.Version"), 7);
    EXPECT_EQ(OpenArchiveFromMemory(&state, v7.data(), v7.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr), -1);
  }
}

TEST(ArchiveDamage, TruncatedArchivesAreRefused) {
  ArchiveWriter w;
  w.AddFile("A\\one.txt", Text(3000, 1));
  w.AddFile("two.bin", Noise(300, 2));
  TempFolder tmp("truncated");
  for (int version : {2, 6}) {
    ArchiveWriteOptions o;
    o.version = version;
    Bytes good;
    ASSERT_TRUE(w.Write(o, &good, nullptr));
    // Cuts land at nothing, inside the header, in the tables, mid-archive and one byte short. Each
    // is refused both from memory and from a file.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{20}, size_t{60}, good.size() / 2, good.size() - 1}) {
      Bytes bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
      ArchiveState state;
      EXPECT_EQ(OpenArchiveFromMemory(&state, bad.data(), bad.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr), -1) << cut;
      auto path = tmp.Write("cut.bin", bad);
      std::u16string kitPath = KitPathOf(path);
      EXPECT_EQ(OpenArchiveFromFile(&state, kitPath.c_str(), GAME_ARCHIVE_KEY_UTF8), -1) << cut;
    }
  }
}

TEST(ArchiveDamage, EachFailureSaysWhy) {
  ArchiveWriter w;
  w.AddFile("A\\one.txt", Text(3000, 1));
  w.AddFile("two.bin", Noise(300, 2));
  ArchiveWriteOptions o;
  Bytes good;
  ArchiveLayout layout;
  ASSERT_TRUE(w.Write(o, &good, nullptr, &layout));
  // The tables end before the first file's data. That makes a cut at headerBlockOffset + 10 fall
  // in the tables and a cut one byte short fall in the data.
  ASSERT_LE(layout.headerBlockOffset + layout.headSize, layout.files.front().offset);  // tables, then data
  ArchiveWriteOptions keyed;
  keyed.keyString = "another";
  Bytes otherKey;
  ASSERT_TRUE(w.Write(keyed, &otherKey, nullptr));
  // Patches the last non-folder field whose name ends with the given text.
  auto patched = [&](const char* field, uint64_t value) {
    Bytes bad = good;
    const ArchiveFieldPlace* place = nullptr;
    for (const ArchiveFieldPlace& f : layout.fields)
      if (f.name.ends_with(field) && !f.isDirectoryEntry) place = &f;
    EXPECT_NE(place, nullptr) << field;
    if (place) PatchArchiveValue(&bad, layout, *place, value);
    return bad;
  };
  auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
  struct Case {
    const char* name;
    Bytes image;
    ArchiveOpenFailure why;
  };
  const Case cases[] = {
      {"empty", {}, ArchiveOpenFailure::Empty},
      {"three bytes", cut(3), ArchiveOpenFailure::CutInHeader},
      {"cut inside the header", cut(20), ArchiveOpenFailure::CutInHeader},
      {"cut in the tables", cut(static_cast<size_t>(layout.headerBlockOffset) + 10), ArchiveOpenFailure::CutInTables},
      {"cut in the data", cut(good.size() - 1), ArchiveOpenFailure::CutInData},
      {"another key", otherKey, ArchiveOpenFailure::NotAnArchive},
      {"noise", Noise(500, 7), ArchiveOpenFailure::NotAnArchive},
      {"version 7", patched("header.Version", 7), ArchiveOpenFailure::NewerVersion},
      {"data address past the end", patched(".DataAddress", good.size()), ArchiveOpenFailure::CutInData},
      {"file count too large", patched(".FileCount", 1000), ArchiveOpenFailure::DamagedTables},
  };
  TempFolder tmp("why");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = c.image;
    // Reserving one byte gives even an empty vector a non-null data() pointer, so the empty case
    // tests an image of size 0 rather than a null pointer.
    image.reserve(1);  // an empty image still has an address
    ArchiveState memory;
    // Memory and file opens must report the same reason for each case.
    EXPECT_EQ(OpenArchiveFromMemory(&memory, image.data(), image.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr), -1);
    EXPECT_EQ(memory.openFailure, c.why);
    const std::u16string path = KitPathOf(tmp.Write("damaged.bin", c.image));
    ArchiveState file;
    EXPECT_EQ(OpenArchiveFromFile(&file, path.c_str(), GAME_ARCHIVE_KEY_UTF8), -1);
    EXPECT_EQ(file.openFailure, c.why);
    // A failed file open leaves no stream behind.
    EXPECT_EQ(file.stream, nullptr);
  }
  ArchiveState missing;
  EXPECT_EQ(OpenArchiveFromFile(&missing, KitPathOf(tmp.path / "missing.bin").c_str(), nullptr), -1);
  EXPECT_EQ(missing.openFailure, ArchiveOpenFailure::CannotOpen);
}

// The open checks where a compressed file's bytes lie but cannot check its DataSize, which a
// reader allocates: a damaged one must be caught against the LZ stream before that.
TEST(ArchiveDamage, ACompressedFilesSizeIsCheckedBeforeItIsTrusted) {
  ArchiveWriter w;
  w.AddFile("A\\one.txt", Text(3000, 1));
  w.AddFile("two.bin", Noise(300, 2));
  TempFolder tmp("size");
  for (int version = 2; version <= 6; ++version) {
    ArchiveWriteOptions o;
    o.version = version;
    Bytes good;
    ArchiveLayout layout;
    ASSERT_TRUE(w.Write(o, &good, nullptr, &layout));
    const ArchiveFieldPlace* size = nullptr;
    for (const ArchiveFieldPlace& f : layout.fields)
      if (f.isCompressedFile && f.name.ends_with(".DataSize")) size = &f;
    ASSERT_NE(size, nullptr) << version;
    // Only 3000, the true unpacked size, passes. One byte over, one byte under, zero and a huge
    // value are all caught.
    for (uint64_t value : {uint64_t{3000}, uint64_t{0xFFFFFFFE}, uint64_t{3001}, uint64_t{2999}, uint64_t{0}}) {
      SCOPED_TRACE("version " + std::to_string(version) + " DataSize " + std::to_string(value));
      Bytes image = good;
      PatchArchiveValue(&image, layout, *size, value);
      const std::u16string path = KitPathOf(tmp.Write("sized.bin", image));
      ArchiveState state;
      // Open succeeds whatever the compressed DataSize holds; only the later checks notice it.
      ASSERT_EQ(OpenArchiveFromFile(&state, path.c_str(), GAME_ARCHIVE_KEY_UTF8), 0);
      const int expected = value == 3000 ? 0 : -1;
      EXPECT_EQ(CheckArchiveFileSize(&state, ReadArchiveEntry(&state, Find(&state, "A\\one.txt"))), expected);
      // The stored file next to it is unaffected by the patch.
      EXPECT_EQ(CheckArchiveFileSize(&state, ReadArchiveEntry(&state, Find(&state, "two.bin"))), 0);  // stored
      ArchiveFileState file;
      const Bytes inner = ToArchivePath(state, "A\\one.txt");
      // OpenFileInArchive applies the same size check and returns the same result. Only a file
      // that opened is closed.
      EXPECT_EQ(OpenFileInArchive(&file, &state, inner.data(), 0), expected);
      if (expected == 0) CloseFileInArchive(&file);
      CloseArchive(&state);
    }
  }
}

// SetArchiveKey stores the key as code page 932 bytes cut to 12. Seven two-byte characters give 14
// bytes, so six whole characters remain. nullptr and an empty string both leave no key stored.
TEST(ArchiveKeyString, SetArchiveKeyConvertsToCodePage932) {
  SetArchiveKey(u"Sorubel");
  ASSERT_NE(GetStoredArchiveKeyString(), nullptr);
  EXPECT_STREQ(GetStoredArchiveKeyString(), "Sorubel");
  SetArchiveKey(u"鍵鍵鍵鍵鍵鍵鍵");  // 14 bytes in code page 932: cut to 12
  EXPECT_EQ(std::string(GetStoredArchiveKeyString()), std::string("\x8C\xAE\x8C\xAE\x8C\xAE\x8C\xAE\x8C\xAE\x8C\xAE"));
  SetArchiveKey(nullptr);
  EXPECT_EQ(GetStoredArchiveKeyString(), nullptr);
  SetArchiveKey(u"");
  EXPECT_EQ(GetStoredArchiveKeyString(), nullptr);
}

}  // namespace

namespace {
TEST(ArchiveDamage, NamesMustEndInsideTheirRecord) {
  ArchiveWriter w;
  w.AddFile("x.txt", Text(10, 1));  // 5 bytes: 3 zero bytes of padding, no whole UTF-32 unit
  ArchiveWriteOptions o;
  o.codePage = 65001;
  Bytes image;
  ArchiveLayout layout;
  ASSERT_TRUE(w.Write(o, &image, nullptr, &layout));
  // Patching in another code page makes the reader need a four-byte zero unit inside the name
  // record. "x.txt" pads with only three zero bytes, so open fails.
  PatchArchiveValue(&image, layout, *layout.Find("header.CodePage"), 32766);
  ArchiveState state;
  EXPECT_EQ(OpenArchiveFromMemory(&state, image.data(), image.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr), -1);
}
}  // namespace

namespace {
// In place, versions 5 and 6: the header block and the files are unscrambled in the caller's
// image while open (the header itself is not), and all of it is scrambled back at close.
TEST(ArchiveMemory, InPlaceRegionsOfVersions5And6) {
  ArchiveWriter w;
  w.AddFile("a\\one.bin", Noise(500, 1));
  w.AddFile("two.txt", Text(3000, 2));
  for (int version : {5, 6}) {
    ArchiveWriteOptions o;
    o.version = version;
    Bytes image;
    ArchiveLayout layout;
    ASSERT_TRUE(w.Write(o, &image, nullptr, &layout));
    const Bytes original = image;
    ArchiveState state;
    ASSERT_EQ(OpenArchiveFromMemory(&state, image.data(), image.size(), 0, 0, GAME_ARCHIVE_KEY_UTF8, nullptr), 0);
    // Bytes before headerSize must be unchanged. Every later byte must be the original XOR the key
    // byte that ArchivePhaseAt gives for its offset, so the whole header block and file data are
    // decoded in place.
    for (uint64_t o2 = 0; o2 < image.size(); ++o2) {
      bool inHeader = o2 < layout.headerSize;
      uint8_t plain = original[o2] ^ layout.key.bytes[ArchivePhaseAt(layout, o2) % 12];
      ASSERT_EQ(image[o2], inHeader ? original[o2] : plain) << "version " << version << " offset " << o2;
    }
    // In-place mode reports the caller's own buffer as its memory image.
    EXPECT_EQ(GetArchiveMemoryImage(&state), image.data());
    CloseArchive(&state);
    // Closing scrambles every decoded byte back, so the image again matches what Write produced.
    EXPECT_TRUE(image == original);
  }
}
}  // namespace
