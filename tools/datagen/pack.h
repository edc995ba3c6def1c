#pragma once
// Packs the generated files into "Data.bin" (version 6, compressed, scrambled with the game's key).
#include <string>

#include "generate.h"

namespace datagen {

// False with a message when the archive writer is missing or fails.
bool PackArchive(const FileSet& files, const std::string& archivePath, std::string* error);

}  // namespace datagen
