// Arbitrary UTF-16 paths and patterns through the archive layer's slots, against a small
// "Data.bin" in a temporary folder: routing, normalisation, lookup, reading and listing.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "files/archive/archive_streams.h"
#include "game_config.h"
#include "kit/files.h"
#include "kit/strings.h"
#include "kit/testing.h"

namespace {
std::filesystem::path gDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeCharacterCodes();
  gDir = std::filesystem::temp_directory_path() / ("archive-paths-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(gDir);
  ArchiveWriter w;
  w.AddFile("Kart\\Kart1.mv1", std::vector<uint8_t>(3000, 'k'));
  w.AddFile("Kart\\Sub\\x.txt", {1, 2, 3});
  w.AddFile("\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\\a.txt", {4, 5});  // a folder with trail byte 0x5C
  w.AddFile("top", {});
  std::string error;
  w.WriteToFile(ArchiveWriteOptions{}, (gDir / "Data.bin").string(), &error);
  SetWorkingDirectoryForTesting(gDir.string(), u"C:\\GAME");
  InstallArchiveStreamFunctions();
  SetArchiveFileExtension(u"bin");
  SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
  std::atexit([] { std::filesystem::remove_all(gDir); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string path(size / 2, u'\0');
  std::memcpy(path.data(), data, path.size() * 2);
  for (char16_t& c : path)
    if (c == 0) c = u'_';
  // Only paths that stay inside the temporary folder's archive: no plain files outside it.
  std::u16string full = u"Data\\" + path;
  StreamHandle s = OpenStream(full.c_str(), 0, 1, 0);
  if (s != 0) {
    uint8_t buf[256];
    while (ReadStream(buf, 1, sizeof buf, s) > 0) {
    }
    SeekStream(s, -7, 2);
    ReadStream(buf, 3, 5, s);
    CloseStream(s);
  }
  KitFindData fd;
  KitFindHandle f = FindFirstStreamFile(full.c_str(), &fd);
  if (f != -1) {
    for (int i = 0; i < 32 && FindNextStreamFile(f, &fd) == 0; ++i) {
    }
    CloseStreamFind(f);
  }
  return 0;
}
