#pragma once
// World-space triangles of a model, the tests of one triangle and the uniform grid over them
// (internal to the kit). The kit's collision queries stand on this; it knows nothing of them.
#include <cstdint>
#include <vector>
#include "kit/model.h"
#include "kit/types.h"

struct CollisionTriangle {
  Vector3 v[3];
  Vector3 normal;
  int32_t frame;
  int32_t polygon;
  int32_t material;
};

// Every non-degenerate triangle of the geometry under transform, sorted by (frame, polygon).
std::vector<CollisionTriangle> BuildCollisionTriangles(const ModelGeometry& geometry,
                                                       const Matrix4& transform);

// The point of the triangle nearest p.
Vector3 ClosestPointOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c);
// Where the segment meets the triangle (either side, edges included): t in 0..1 along it.
bool SegmentMeetsTriangle(Vector3 start, Vector3 end, const CollisionTriangle& tri, double* t);
// True when the triangle's point nearest centre lies within radius (never for a negative or NaN
// radius); nearest, when given, receives that point.
bool WithinRadius(Vector3 centre, float radius, Vector3 a, Vector3 b, Vector3 c, Vector3* nearest);
// The hit record of a triangle met at position.
CollisionHit MakeHit(const CollisionTriangle& t, Vector3 position);

class CollisionGrid {
 public:
  explicit CollisionGrid(std::vector<CollisionTriangle> triangles);
  const std::vector<CollisionTriangle>& Triangles() const { return tris_; }
  // Triangle indices, ascending, that may lie within radius of centre (frame -1: all).
  void SphereCandidates(Vector3 centre, float radius, int frame, std::vector<uint32_t>* out);
  void BoxCandidates(Vector3 lo, Vector3 hi, int frame, std::vector<uint32_t>* out);
  int CellCount() const { return nx_ * ny_ * nz_; }

 private:
  int Cell(float v, float origin, int n) const;
  std::vector<CollisionTriangle> tris_;
  Vector3 lo_{}, hi_{};
  float inv_ = 1;
  int nx_ = 1, ny_ = 1, nz_ = 1;
  std::vector<uint32_t> cellStart_;
  std::vector<uint32_t> cellTris_;
  std::vector<uint32_t> stamp_;
  uint32_t stampValue_ = 0;
};

// The reference the index is measured against: every triangle tested.
void BruteForceSphereHits(const std::vector<CollisionTriangle>& tris, int frame, Vector3 centre,
                          float radius, std::vector<CollisionHit>* out);
