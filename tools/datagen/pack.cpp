/*
 * Packs a set of generated files, each named under "Data\", into one archive image and proves the
 * image before it reaches the disk. PackArchive strips the prefix from every path and feeds the
 * files to the writer. It builds the image in memory and passes it to VerifyArchive, which opens a
 * copy with the game's key, finds each file by its inner name and compares its kind, size and
 * bytes. Only an image that gives back every file unchanged is written. A build without the writer
 * fails every call with a message.
 */
#include "pack.h"

#include <cstring>

#include "files/archive/archive.h"
#include "game_config.h"
#include "image_files.h"

#ifdef DATAGEN_HAVE_ARCHIVE_WRITER
#include "archive_writer.h"
#endif

namespace datagen {

namespace {
const std::string kPrefix = "Data\\";
}

bool VerifyArchive(const FileSet& files, const std::vector<uint8_t>& archive, std::string* error) {
  std::vector<uint8_t> image = archive;
  ArchiveState state;
  if (OpenArchiveFromMemory(&state, image.data(), image.size(), 1, 0, GAME_ARCHIVE_KEY_UTF8, nullptr) != 0) {
    *error = "the written archive does not open";
    return false;
  }
  bool ok = true;
  for (const auto& [path, bytes] : files) {
    // Assumes every path starts with "Data\": "Data\UI\Title.dds" is looked up as "UI\Title.dds".
    // PackArchive rejects other paths before it gets here.
    std::string inner = path.substr(kPrefix.size());
    const uint8_t* entry = FindArchiveFileEntry(&state, inner.c_str());
    if (!entry) {
      *error = "missing in the archive: " + path;
      ok = false;
      // Stops at the first bad file, so the message names just that one; the state is still closed
      // below.
      break;
    }
    ArchiveEntryInfo info = ReadArchiveEntry(&state, entry);
    std::vector<uint8_t> data(info.DataSize);
    // The short-circuit order matters: directories and size mismatches are rejected before any
    // load, so LoadArchiveFileData only fills a buffer already sized to the stored entry.
    if (info.isDirectory || info.DataSize != bytes.size() ||
        LoadArchiveFileData(&state, info, data.data(), data.size()) != 0 || data != bytes) {
      *error = "different in the archive: " + path;
      ok = false;
      break;
    }
  }
  // Reached on success and after either break, so the opened state is released on every path past
  // the open.
  CloseAndClearArchive(&state);
  return ok;
}

bool PackArchive(const FileSet& files, const std::string& archivePath, std::string* error) {
#ifdef DATAGEN_HAVE_ARCHIVE_WRITER
  ArchiveWriter writer;
  for (const auto& [path, bytes] : files) {
    // "Data\X" is served out of "Data.bin" as X.
    if (path.compare(0, kPrefix.size(), kPrefix) != 0) {
      *error = "not under Data\\: " + path;
      return false;
    }
    // AddFile fills in the message itself when it refuses a file.
    if (!writer.AddFile(path.substr(kPrefix.size()), bytes, 0, error)) return false;
  }
  ArchiveWriteOptions options;  // version 6, compressed, scrambled with the game's key
  std::vector<uint8_t> archive;
  if (!writer.Write(options, &archive, error)) return false;
  // Checking the in-memory image first means a bad archive never replaces the file on disk.
  if (!VerifyArchive(files, archive, error)) return false;
  if (!WriteFileBytes(archivePath, archive)) {
    *error = "cannot write " + archivePath;
    return false;
  }
  return true;
#else
  (void)files;
  (void)archivePath;
  *error = "built without the archive writer";
  return false;
#endif
}

}  // namespace datagen
