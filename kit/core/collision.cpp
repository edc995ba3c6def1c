// Collision queries against a model's triangles in world space, through a uniform grid.
#include <algorithm>
#include <cstring>
#include "collision_index.h"
#include "kit/collision.h"
#include "kit/math.h"
#include "model_object.h"

namespace {

// Holds the grid built for one geometry pointer under one transform. The candidates vector is
// reused as scratch space by every query, and the grid's query methods change its own stamps, so
// both are touched only while the object's collisionMutex is held.
struct CollisionCache {
  const ModelGeometry* geometry = nullptr;
  Matrix4 transform;
  CollisionGrid grid;
  std::vector<uint32_t> candidates;
  CollisionCache(const ModelGeometry* g, const Matrix4& m)
      : geometry(g), transform(m), grid(BuildCollisionTriangles(*g, m)) {}
};

// The model's index for its current transform, rebuilt when the transform changed.
// Call with obj->collisionMutex held.
CollisionCache* CacheFor(ModelObject& obj) {
  // A nonzero load state or missing geometry returns null, and the callers then report an empty
  // result.
  if (obj.loadState.load() != 0 || !obj.geometry) return nullptr;
  Matrix4 transform = ComputeModelTransform(obj.state);
  auto* cache = static_cast<CollisionCache*>(obj.collision.get());
  // Transforms are compared byte by byte. Values that are equal but differ in bits, such as 0 and
  // -0, still count as a change and trigger a full rebuild.
  if (!cache || cache->geometry != obj.geometry.get() ||
      std::memcmp(&cache->transform, &transform, sizeof transform) != 0) {
    // Assigning a new cache drops this object's reference to the old one. Every triangle is
    // transformed again and a new grid is built, so the cost grows with the model's size.
    obj.collision = std::make_shared<CollisionCache>(obj.geometry.get(), transform);
    cache = static_cast<CollisionCache*>(obj.collision.get());
  }
  return cache;
}

}  // namespace

int CheckSphereTriangle(Vector3 centre, float radius, Vector3 v0, Vector3 v1, Vector3 v2) {
  return WithinRadius(centre, radius, v0, v1, v2, nullptr) ? 1 : 0;
}

CollisionHitList CheckModelSphereCollision(KitHandle model, int frame, Vector3 centre, float radius) {
  CollisionHitList list;
  auto obj = FindModelObject(model);
  // Frame -1 means all frames, and any lower value is rejected. The check !(radius >= 0) rejects
  // both negative and NaN radii.
  if (!obj || frame < -1 || !(radius >= 0)) return list;
  std::lock_guard<std::mutex> lock(obj->collisionMutex);
  CollisionCache* cache = CacheFor(*obj);
  if (!cache) return list;
  // Candidates come back in ascending index order. Triangles are sorted by (frame, polygon), so
  // the hits follow that order too.
  cache->grid.SphereCandidates(centre, radius, frame, &cache->candidates);
  const auto& tris = cache->grid.Triangles();
  std::vector<CollisionHit> hits;
  for (uint32_t id : cache->candidates) {
    const CollisionTriangle& t = tris[id];
    Vector3 q;
    if (WithinRadius(centre, radius, t.v[0], t.v[1], t.v[2], &q)) hits.push_back(MakeHit(t, q));
  }
  if (hits.empty()) return list;
  // Allocated with new[], which the caller must release through FreeCollisionHits using delete[].
  list.hits = new CollisionHit[hits.size()];
  std::copy(hits.begin(), hits.end(), list.hits);
  list.hitCount = int32_t(hits.size());
  return list;
}

int CheckModelLineCollision(CollisionHit* result, KitHandle model, int frame, Vector3 start, Vector3 end) {
  if (!result) return -1;
  *result = CollisionHit{};
  auto obj = FindModelObject(model);
  if (!obj || frame < -1) return -1;
  std::lock_guard<std::mutex> lock(obj->collisionMutex);
  CollisionCache* cache = CacheFor(*obj);
  // No loaded geometry counts as a miss and returns 0, unlike a bad handle, which returns -1.
  if (!cache) return 0;
  const float pad = 1e-3f;  // rounding never loses a crossing on a cell border
  // The padded box around the segment gathers every triangle whose cells the segment could pass
  // through.
  Vector3 lo{std::min(start.x, end.x) - pad, std::min(start.y, end.y) - pad, std::min(start.z, end.z) - pad};
  Vector3 hi{std::max(start.x, end.x) + pad, std::max(start.y, end.y) + pad, std::max(start.z, end.z) + pad};
  cache->grid.BoxCandidates(lo, hi, frame, &cache->candidates);
  const auto& tris = cache->grid.Triangles();
  // The starting value 2 lies above any t in 0..1 the test can return, so the first meeting always
  // replaces it. Keeping the smallest t picks the hit nearest start: meetings at 0.7 and then 0.3
  // keep 0.3.
  double best = 2;
  const CollisionTriangle* bestTri = nullptr;
  for (uint32_t id : cache->candidates) {
    double t = 0;
    if (SegmentMeetsTriangle(start, end, tris[id], &t) && t < best) {
      best = t;
      bestTri = &tris[id];
    }
  }
  if (bestTri) {
    // The point is rebuilt in double from start, end and t, matching the precision of the
    // intersection test.
    Vector3 p{float(start.x + (double(end.x) - start.x) * best), float(start.y + (double(end.y) - start.y) * best),
              float(start.z + (double(end.z) - start.z) * best)};
    *result = MakeHit(*bestTri, p);
  }
  return 0;
}

int FreeCollisionHits(CollisionHitList* list) {
  if (!list) return -1;
  // Afterwards hits is null and hitCount is 0, so a second call deletes nullptr and does nothing
  // more.
  delete[] list->hits;
  list->hits = nullptr;
  list->hitCount = 0;
  return 0;
}
