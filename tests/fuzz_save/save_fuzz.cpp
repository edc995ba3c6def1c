// Any bytes as "save.dat": the reader never reads past them, and what it accepts writes back
// to an image that reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SaveDataRecord record;
  if (ParseSaveData(data, size, &record) != SaveLoadResult::Loaded) return 0;
  uint8_t image[SaveFileSize];
  SerializeSaveData(record, image);
  SaveDataRecord again;
  if (ParseSaveData(image, sizeof image, &again) != SaveLoadResult::Loaded) std::abort();
  uint8_t second[SaveFileSize];
  SerializeSaveData(again, second);
  if (std::memcmp(image, second, sizeof image) != 0) std::abort();
  // A full image is taken whole.
  if (size >= SaveFileSize && std::memcmp(image, data, SaveFileSize) != 0) std::abort();
  return 0;
}
