#pragma once
// The generator as a library: every asset as bytes, keyed by its "Data\..." path.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datagen {

using FileSet = std::map<std::string, std::vector<uint8_t>>;

struct Preview {
  std::string name;  // file name inside the preview folder
  std::vector<uint8_t> png;
};

// previews may be null. Deterministic: same bytes on every run.
void GeneratePictures(FileSet* files, std::vector<Preview>* previews);
void GenerateSounds(FileSet* files);
void GenerateModels(FileSet* files, std::vector<Preview>* previews);
FileSet GenerateAll(std::vector<Preview>* previews);

}  // namespace datagen
