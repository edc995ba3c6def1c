// The world-space triangles of a model, the tests of one triangle and the uniform grid over them.
#include "collision_index.h"

#include <algorithm>
#include <cmath>
#include "kit/math.h"

namespace {

Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

// A negative or NaN radius fails here. The squared distance is compared with the squared radius to
// avoid a square root, and the negated <= makes a NaN distance a miss.
bool WithinRadius(Vector3 centre, float radius, Vector3 a, Vector3 b, Vector3 c, Vector3* nearest) {
  if (!(radius >= 0)) return false;
  Vector3 q = ClosestPointOnTriangle(centre, a, b, c);
  Vector3 d = Sub(q, centre);
  if (!(Dot(d, d) <= radius * radius)) return false;
  if (nearest) *nearest = q;
  return true;
}

CollisionHit MakeHit(const CollisionTriangle& t, Vector3 position) {
  CollisionHit h;
  h.hitFlag = 1;
  h.hitPosition = position;
  h.frameIndex = t.frame;
  h.polygonIndex = t.polygon;
  h.materialIndex = t.material;
  for (int k = 0; k < 3; ++k) h.vertices[k] = t.v[k];
  h.normal = t.normal;
  return h;
}

// The point is found by region tests in turn: vertex a, vertex b, edge ab, vertex c, edge ac, edge
// bc, and finally the interior. For p=(0.2,0.2,5) and a=(0,0,0), b=(1,0,0), c=(0,1,0), every
// region test fails: vc=0.2, vb=0.2 and va=0.6, which gives weights v=w=0.2 and the point
// (0.2,0.2,0).
Vector3 ClosestPointOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
  Vector3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  // Both edges from a point away from p, so a itself is nearest. For example, p=(0,0,1) gives
  // d1=d2=0.
  if (d1 <= 0 && d2 <= 0) return a;
  Vector3 bp = Sub(p, b);
  float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  float vc = d1 * d4 - d3 * d2;
  // Here p projects onto edge ab between its ends, and v = d1/(d1-d3) is the fraction of the way
  // from a to b.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    float v = d1 / (d1 - d3);
    return {a.x + ab.x * v, a.y + ab.y * v, a.z + ab.z * v};
  }
  Vector3 cp = Sub(p, c);
  float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    float w = d2 / (d2 - d6);
    return {a.x + ac.x * w, a.y + ac.y * w, a.z + ac.z * w};
  }
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return {b.x + (c.x - b.x) * w, b.y + (c.y - b.y) * w, b.z + (c.z - b.z) * w};
  }
  // va, vb and vc are proportional to the barycentric weights of the projection, so dividing by
  // their sum normalises them.
  float denom = 1.0f / (va + vb + vc);
  float v = vb * denom, w = vc * denom;
  return {a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w};
}

bool SegmentMeetsTriangle(Vector3 start, Vector3 end, const CollisionTriangle& tri, double* tOut) {
  const double sx = start.x, sy = start.y, sz = start.z;
  // The work is done in double so that rounding near shared edges is less likely to let a segment
  // slip between neighbouring triangles.
  const double dx = double(end.x) - sx, dy = double(end.y) - sy, dz = double(end.z) - sz;
  const double ax = tri.v[0].x, ay = tri.v[0].y, az = tri.v[0].z;
  const double e1x = double(tri.v[1].x) - ax, e1y = double(tri.v[1].y) - ay, e1z = double(tri.v[1].z) - az;
  const double e2x = double(tri.v[2].x) - ax, e2y = double(tri.v[2].y) - ay, e2z = double(tri.v[2].z) - az;
  // Moller-Trumbore, both sides, edges included.
  const double px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
  const double det = e1x * px + e1y * py + e1z * pz;
  // A zero determinant means the segment runs parallel to the triangle's plane, or the triangle is
  // flat. That counts as no hit, even for a segment lying in the plane.
  if (det == 0 || !std::isfinite(det)) return false;
  const double inv = 1.0 / det;
  const double tx = sx - ax, ty = sy - ay, tz = sz - az;
  const double u = (tx * px + ty * py + tz * pz) * inv;
  constexpr double kEdge = 1e-9;
  // The small tolerance accepts points on an edge, so a segment through an edge shared by two
  // triangles meets at least one of them.
  if (u < -kEdge || u > 1 + kEdge) return false;
  const double qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
  const double v = (dx * qx + dy * qy + dz * qz) * inv;
  if (v < -kEdge || u + v > 1 + kEdge) return false;
  const double t = (e2x * qx + e2y * qy + e2z * qz) * inv;
  // A t outside 0..1 is a meeting on the line beyond the segment's ends. On any false return, tOut
  // is left untouched.
  if (t < 0 || t > 1) return false;
  *tOut = t;
  return true;
}

std::vector<CollisionTriangle> BuildCollisionTriangles(const ModelGeometry& geometry,
                                                       const Matrix4& transform) {
  std::vector<CollisionTriangle> tris;
  for (size_t f = 0; f < geometry.frames.size(); ++f) {
    const ModelFrame& frame = geometry.frames[f];
    // Each frame's own world matrix is combined with the model transform, so frames are placed
    // independently.
    Matrix4 m = MultiplyMatrices(frame.worldMatrix, transform);
    // This counter advances for every triangle slot, including skipped ones, because continue
    // still runs the loop's ++running. The fallback polygon numbers therefore stay the same
    // whether or not a triangle is dropped.
    int32_t running = 0;
    for (const ModelMesh& mesh : frame.meshes) {
      // Trailing indices that do not make up a whole triangle are ignored.
      size_t triCount = mesh.indices.size() / 3;
      for (size_t t = 0; t < triCount; ++t, ++running) {
        uint32_t i0 = mesh.indices[t * 3], i1 = mesh.indices[t * 3 + 1], i2 = mesh.indices[t * 3 + 2];
        // A triangle that names a vertex past the end of the mesh is skipped.
        if (i0 >= mesh.vertices.size() || i1 >= mesh.vertices.size() || i2 >= mesh.vertices.size())
          continue;
        CollisionTriangle tri;
        tri.v[0] = TransformPoint(mesh.vertices[i0].position, m);
        tri.v[1] = TransformPoint(mesh.vertices[i1].position, m);
        tri.v[2] = TransformPoint(mesh.vertices[i2].position, m);
        Vector3 e0 = Sub(tri.v[1], tri.v[0]), e1 = Sub(tri.v[2], tri.v[0]), e2 = Sub(tri.v[2], tri.v[1]);
        Vector3 n = Cross(e0, e1);
        float len = std::sqrt(Dot(n, n));
        // len is twice the triangle's area and longest is its longest squared edge. A unit right
        // triangle gives len=1 and longest=2, which passes easily.
        float longest = std::max({Dot(e0, e0), Dot(e1, e1), Dot(e2, e2)});
        // Degenerate (no area, or a sliver too thin to have a direction): no normal, dropped.
        if (!std::isfinite(len) || !std::isfinite(longest) || !(len > 1e-6f * longest)) continue;
        tri.normal = {n.x / len, n.y / len, n.z / len};
        tri.frame = int32_t(f);
        // The mesh's polygonIndex is used when it has an entry for this triangle; otherwise the
        // running slot number is used.
        tri.polygon = t < mesh.polygonIndex.size() ? mesh.polygonIndex[t] : running;
        tri.material = mesh.material;
        tris.push_back(tri);
      }
    }
  }
  // The stable sort keeps mesh order among ties. Ascending triangle indices therefore mean
  // ascending (frame, polygon) order, which the query outputs rely on.
  std::stable_sort(tris.begin(), tris.end(), [](const CollisionTriangle& a, const CollisionTriangle& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.polygon < b.polygon;
  });
  return tris;
}

CollisionGrid::CollisionGrid(std::vector<CollisionTriangle> triangles) : tris_(std::move(triangles)) {
  const size_t n = tris_.size();
  // One stamp per triangle marks whether it has already been seen in the current box query.
  stamp_.assign(n, 0);
  if (n == 0) {
    // With no triangles there is a single empty cell. BoxCandidates returns before reading it.
    cellStart_.assign(2, 0);
    return;
  }
  lo_ = hi_ = tris_[0].v[0];
  for (const CollisionTriangle& t : tris_) {
    for (const Vector3& v : t.v) {
      lo_ = {std::min(lo_.x, v.x), std::min(lo_.y, v.y), std::min(lo_.z, v.z)};
      hi_ = {std::max(hi_.x, v.x), std::max(hi_.y, v.y), std::max(hi_.z, v.z)};
    }
  }
  float ex = hi_.x - lo_.x, ey = hi_.y - lo_.y, ez = hi_.z - lo_.z;
  float longest = std::max({ex, ey, ez});
  // A flat model, such as one with every z equal, gets a thickness of 0.1% of its longest side (at
  // least 1e-3), so the volume and cube root below stay positive.
  float minExtent = std::max(longest * 1e-3f, 1e-3f);
  ex = std::max(ex, minExtent);
  ey = std::max(ey, minExtent);
  ez = std::max(ez, minExtent);
  // About one triangle per cell, within limits on cells and on cell references.
  double size = std::cbrt(double(ex) * ey * ez / double(n));
  // This floor keeps the count near 2048 cells on the longest axis at most, matching the clamp
  // below.
  size = std::max(size, double(longest) / 2048.0);
  if (!(size > 0) || !std::isfinite(size)) size = 1;
  // Cells grow by 1.5 times per attempt until the cell count is at most 4n+64 and the references
  // at most 16n+1000000, or until one cell is left. After 64 attempts the last sizing is kept.
  for (int attempt = 0; attempt < 64; ++attempt) {
    inv_ = float(1.0 / size);
    nx_ = int(std::clamp(std::ceil(ex / size), 1.0, 2048.0));
    ny_ = int(std::clamp(std::ceil(ey / size), 1.0, 2048.0));
    nz_ = int(std::clamp(std::ceil(ez / size), 1.0, 2048.0));
    uint64_t cells = uint64_t(nx_) * uint64_t(ny_) * uint64_t(nz_);
    uint64_t refs = 0;
    for (const CollisionTriangle& t : tris_) {
      Vector3 a = t.v[0], b = t.v[1], c = t.v[2];
      uint64_t cx = uint64_t(Cell(std::max({a.x, b.x, c.x}), lo_.x, nx_) - Cell(std::min({a.x, b.x, c.x}), lo_.x, nx_) + 1);
      uint64_t cy = uint64_t(Cell(std::max({a.y, b.y, c.y}), lo_.y, ny_) - Cell(std::min({a.y, b.y, c.y}), lo_.y, ny_) + 1);
      uint64_t cz = uint64_t(Cell(std::max({a.z, b.z, c.z}), lo_.z, nz_) - Cell(std::min({a.z, b.z, c.z}), lo_.z, nz_) + 1);
      // refs counts the cells covered by each triangle's bounding box, which is exactly the number
      // of entries cellTris_ will hold.
      refs += cx * cy * cz;
    }
    if ((cells <= 4 * uint64_t(n) + 64 && refs <= 16 * uint64_t(n) + 1000000) ||
        (nx_ == 1 && ny_ == 1 && nz_ == 1))
      break;
    size *= 1.5;
  }
  const size_t cellCount = size_t(nx_) * size_t(ny_) * size_t(nz_);
  cellStart_.assign(cellCount + 1, 0);
  auto forCells = [&](const CollisionTriangle& t, auto&& fn) {
    Vector3 a = t.v[0], b = t.v[1], c = t.v[2];
    int x0 = Cell(std::min({a.x, b.x, c.x}), lo_.x, nx_), x1 = Cell(std::max({a.x, b.x, c.x}), lo_.x, nx_);
    int y0 = Cell(std::min({a.y, b.y, c.y}), lo_.y, ny_), y1 = Cell(std::max({a.y, b.y, c.y}), lo_.y, ny_);
    int z0 = Cell(std::min({a.z, b.z, c.z}), lo_.z, nz_), z1 = Cell(std::max({a.z, b.z, c.z}), lo_.z, nz_);
    for (int z = z0; z <= z1; ++z)
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) fn((size_t(z) * size_t(ny_) + size_t(y)) * size_t(nx_) + size_t(x));
  };
  // The lists are built as a counting sort: each cell's count goes in slot cell+1 here, the prefix
  // sum then turns counts into start offsets, and the last pass fills the entries.
  for (const CollisionTriangle& t : tris_) forCells(t, [&](size_t cell) { cellStart_[cell + 1]++; });
  // After this loop, cellStart_[i] is the first entry of cell i and cellStart_.back() is the
  // total.
  for (size_t i = 0; i < cellCount; ++i) cellStart_[i + 1] += cellStart_[i];
  cellTris_.resize(cellStart_.back());
  // fill holds the next free slot of each cell. Triangles go in by ascending index, so each cell's
  // list is ascending too.
  std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (size_t i = 0; i < n; ++i) forCells(tris_[i], [&](size_t cell) { cellTris_[fill[cell]++] = uint32_t(i); });
}

// Maps a coordinate to a cell clamped to 0..n-1. With inv_=0.5 and origin 0, v=5 gives t=2.5 and
// cell 2.
int CollisionGrid::Cell(float v, float origin, int n) const {
  float t = (v - origin) * inv_;
  // The negated test also sends NaN to cell 0.
  if (!(t > 0)) return 0;
  // Clamping before the int conversion avoids converting a huge float that int cannot hold.
  if (t >= float(n)) return n - 1;
  return std::min(int(t), n - 1);
}

void CollisionGrid::BoxCandidates(Vector3 lo, Vector3 hi, int frame, std::vector<uint32_t>* out) {
  out->clear();
  if (tris_.empty()) return;
  // A query box that misses the model's bounds returns nothing. Any NaN coordinate fails every
  // comparison and lands here too.
  if (!(hi.x >= lo_.x && lo.x <= hi_.x && hi.y >= lo_.y && lo.y <= hi_.y && hi.z >= lo_.z && lo.z <= hi_.z))
    return;  // outside the model (NaN included)
  // Raising the stamp value per query avoids clearing stamp_ each time. When it wraps to 0, every
  // stamp is cleared once and counting restarts at 1, so an old stamp cannot match.
  if (++stampValue_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    stampValue_ = 1;
  }
  int x0 = Cell(lo.x, lo_.x, nx_), x1 = Cell(hi.x, lo_.x, nx_);
  int y0 = Cell(lo.y, lo_.y, ny_), y1 = Cell(hi.y, lo_.y, ny_);
  int z0 = Cell(lo.z, lo_.z, nz_), z1 = Cell(hi.z, lo_.z, nz_);
  for (int z = z0; z <= z1; ++z) {
    for (int y = y0; y <= y1; ++y) {
      size_t row = (size_t(z) * size_t(ny_) + size_t(y)) * size_t(nx_);
      for (size_t cell = row + size_t(x0); cell <= row + size_t(x1); ++cell) {
        for (uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
          uint32_t id = cellTris_[k];
          // A triangle listed in several cells is reported only once.
          if (stamp_[id] == stampValue_) continue;
          stamp_[id] = stampValue_;
          // A triangle from another frame is stamped before being skipped, so it is rejected only
          // once.
          if (frame >= 0 && tris_[id].frame != frame) continue;
          out->push_back(id);
        }
      }
    }
  }
  // Sorting makes the output independent of the order cells are walked in.
  std::sort(out->begin(), out->end());
}

void CollisionGrid::SphereCandidates(Vector3 centre, float radius, int frame, std::vector<uint32_t>* out) {
  // A little slack so that rounding never loses a triangle the exact test would keep.
  float longest = std::max({hi_.x - lo_.x, hi_.y - lo_.y, hi_.z - lo_.z});
  // The padding grows with both the radius and the model's size, so large coordinates still get
  // enough slack.
  float reach = radius + radius * 1e-4f + longest * 1e-6f + 1e-4f;
  BoxCandidates({centre.x - reach, centre.y - reach, centre.z - reach},
                {centre.x + reach, centre.y + reach, centre.z + reach}, frame, out);
}

void BruteForceSphereHits(const std::vector<CollisionTriangle>& tris, int frame, Vector3 centre,
                          float radius, std::vector<CollisionHit>* out) {
  out->clear();
  // Each triangle is tested in index order with the same WithinRadius and MakeHit calls as
  // CheckModelSphereCollision, without the grid.
  for (const CollisionTriangle& t : tris) {
    if (frame >= 0 && t.frame != frame) continue;
    Vector3 q;
    if (WithinRadius(centre, radius, t.v[0], t.v[1], t.v[2], &q)) out->push_back(MakeHit(t, q));
  }
}

