// Opens arbitrary bytes as an archive image (keep scrambled, then in place on a copy), walks
// every folder, looks up a few paths and decodes every file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/archive/archive.h"
#include "game_config.h"
#include "kit/strings.h"

namespace {

void WalkAndDecode(ArchiveState* s) {
  const uint64_t stride = ArchiveFileEntrySize(s->header.Version);
  std::vector<const uint8_t*> pending{ArchiveRootDirectory(s)};
  while (!pending.empty()) {
    ArchiveDirectoryInfo d = ReadArchiveDirectory(s, pending.back());
    pending.pop_back();
    for (uint64_t i = 0; i < d.FileCount; ++i) {
      const uint8_t* raw = s->fileTable + d.FirstFileEntryOffset + i * stride;
      ArchiveEntryInfo e = ReadArchiveEntry(s, raw);
      const ArchiveNameRecord* name = GetArchiveEntryName(s, raw);
      (void)ArchiveStoredName(name)[4 * name->WordCount - 1];
      if (e.isDirectory) {
        pending.push_back(s->directoryTable + e.DataAddress);
      } else {
        CheckArchiveFileSize(s, e);
        if (e.DataSize <= (1u << 24)) {
          std::vector<uint8_t> out(e.DataSize);
          LoadArchiveFileData(s, e, out.data(), out.size());
        }
      }
    }
  }
  for (const char* utf8 : {"A\\B\\C.TXT", "\\X", "A\\", "..", "A\\\\B", "DATA\\KART\\KART1.MV1"}) {
    // Paths are handed over in the archive's own code page, terminated.
    uint8_t path[128] = {};
    if (ConvertCodePage(utf8, CodePageUtf8, path, s->codePage, sizeof path - 4) < 0) continue;
    FindArchiveFileEntry(s, path);
    ChangeArchiveDirectory(s, path, 1, nullptr);
    s->currentDirectory = ArchiveRootDirectory(s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeCharacterCodes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  ArchiveState state;
  if (OpenArchiveFromMemory(&state, image.data(), image.size(), 0, 1, GAME_ARCHIVE_KEY_UTF8, nullptr) == 0) {
    WalkAndDecode(&state);
    CloseArchive(&state);
  }
  if (OpenArchiveFromMemory(&state, image.data(), image.size(), 0, 0, GAME_ARCHIVE_KEY_UTF8, nullptr) == 0) {
    WalkAndDecode(&state);
    CloseArchive(&state);
    if (size > 0 && std::memcmp(image.data(), data, size) != 0) abort();  // handed back as given
  }
  return 0;
}
