#include "pack.h"

#ifdef DATAGEN_HAVE_ARCHIVE_WRITER
#include "archive_writer.h"
#endif

namespace datagen {

bool PackArchive(const FileSet& files, const std::string& archivePath, std::string* error) {
#ifdef DATAGEN_HAVE_ARCHIVE_WRITER
  ArchiveWriter writer;
  const std::string prefix = "Data\\";
  for (const auto& [path, bytes] : files) {
    // "Data\X" is served out of "Data.bin" as X.
    if (path.compare(0, prefix.size(), prefix) != 0) {
      *error = "not under Data\\: " + path;
      return false;
    }
    if (!writer.AddFile(path.substr(prefix.size()), bytes, 0, error)) return false;
  }
  ArchiveWriteOptions options;  // version 6, compressed, scrambled with the game's key
  return writer.WriteToFile(options, archivePath, error);
#else
  (void)files;
  (void)archivePath;
  *error = "built without the archive writer";
  return false;
#endif
}

}  // namespace datagen
