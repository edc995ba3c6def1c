// Reads arbitrary bytes as an MQO file; whatever loads is put through the collision index.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "collision_index.h"
#include "kit/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ModelGeometry g;
  if (ReadMqoModel(data, size, nullptr, &g) != 0) return 0;
  for (const ModelFrame& f : g.frames) {
    for (const ModelMesh& m : f.meshes) {
      if (m.material < 0 || size_t(m.material) >= g.materials.size()) abort();
      if (m.indices.size() != m.polygonIndex.size() * 3) abort();
      for (uint32_t i : m.indices)
        if (i >= m.vertices.size()) abort();
    }
  }
  CollisionGrid grid(BuildCollisionTriangles(g, Matrix4{}));
  std::vector<uint32_t> candidates;
  grid.SphereCandidates({0, 0, 0}, 50, -1, &candidates);
  return 0;
}
