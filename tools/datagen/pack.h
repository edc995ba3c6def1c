#pragma once
// Packs the generated files into "Data.bin" (version 6, compressed, scrambled with the game's key).
#include <string>
#include <vector>

#include "generate.h"

namespace datagen {

// Writes the archive after reading every file back out of it. False with a message when the
// archive writer is missing, fails, or the archive does not give back every file unchanged.
bool PackArchive(const FileSet& files, const std::string& archivePath, std::string* error);
// Opens an archive image with the game's key and compares every file with the set.
bool VerifyArchive(const FileSet& files, const std::vector<uint8_t>& archive, std::string* error);

}  // namespace datagen
