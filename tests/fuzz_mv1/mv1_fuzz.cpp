// The whole MV1 load on arbitrary bytes: once as a file, and once as the body of a file (so the
// inputs reach the records without having to be valid LZ streams).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/mv1/mv1.h"
#include "tools/mv1_writer/mv1_writer.h"

namespace {
void Load(const std::vector<uint8_t>& file) {
  ModelGeometry geometry;
  int result = ReadMv1ModelFile(file.data(), file.size(), u"fuzz.mv1", &geometry);
  if (result != 0 && result != 1 && result != -1) abort();
  ModelLoadSettings settings;
  settings.fileImage = file.data();
  settings.fileSize = file.size();
  settings.skipPhysics = file.size() % 3 == 0 ? 1 : 0;
  settings.forceUnitScale = file.size() % 2;
  settings.optimizeVertices = settings.recomputeNormals = settings.batchDrawing = file.size() % 5 == 0;
  KitHandle handle = LoadMv1ModelBase(settings, static_cast<int32_t>(file.size() % 2));
  if (handle != -1 && DestroyKitHandle(handle) != 0) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(std::vector<uint8_t>(data, data + size));
  std::vector<uint8_t> image(4 + size, 0);
  if (size > 0) std::memcpy(image.data() + 4, data, size);
  Load(mv1w::PackMv1Image(image, false));
  return 0;
}
