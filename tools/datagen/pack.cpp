#include "pack.h"

namespace datagen {

bool PackArchive(const FileSet& files, const std::string& archivePath, std::string* error) {
  (void)files;
  (void)archivePath;
  *error = "archive writer not built yet";
  return true;
}

}  // namespace datagen
