/*
 * Builds small shapes straight into ModelMesh buffers for tests. AddTriangle and AddQuad compute a
 * face normal and flip the winding when it disagrees with a caller-given outward direction. They
 * then append unshared vertices, indices and one polygonIndex entry per triangle. AddBox and
 * AddSphere are made only of those calls. Material derives a material from one diffuse colour, and
 * OneFrame packs finished meshes into a one-frame ModelGeometry with mesh i tied to material i.
 */
#pragma once
// Small shapes built straight into model geometry (tests, the 3D snapshot, the renderer benchmark).
#include <cmath>
#include <utility>
#include <vector>

#include "kit/model.h"

namespace shapes {

inline Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector, as a degenerate triangle's cross product gives, yields straight up (0,1,0)
// rather than a division by zero.
inline Vector3 Unit(Vector3 v) {
  float l = std::sqrt(Dot(v, v));
  return l > 0 ? Vector3{v.x / l, v.y / l, v.z / l} : Vector3{0, 1, 0};
}

// One triangle whose front faces `outward` (its winding is fixed to match).
inline void AddTriangle(ModelMesh& m, Vector3 a, Vector3 b, Vector3 c, Vector3 outward, FloatColor color,
                        Vector3 na = {}, Vector3 nb = {}, Vector3 nc = {}, bool smooth = false) {
  // Example: a=(0,0,0), b=(1,0,0), c=(0,0,1) gives (b-a)x(c-a)=(0,-1,0). With outward (0,1,0) the
  // dot is -1, so b and c swap, the stored order becomes a,c,b and n becomes (0,1,0).
  Vector3 n = Unit(Cross(Sub(b, a), Sub(c, a)));
  if (Dot(n, outward) < 0) {
    std::swap(b, c);
    std::swap(nb, nc);
    n = {-n.x, -n.y, -n.z};
  }
  // Each triangle gets three fresh vertices, so its indices are simply base, base+1, base+2.
  uint32_t base = uint32_t(m.vertices.size());
  const Vector3 pts[3] = {a, b, c};
  const Vector3 ns[3] = {na, nb, nc};
  for (int i = 0; i < 3; ++i) {
    ModelVertex v;
    v.position = pts[i];
    v.normal = smooth ? ns[i] : n;
    v.color = color;
    m.vertices.push_back(v);
    m.indices.push_back(base + uint32_t(i));
  }
  // Each entry stores its own position, numbering triangles 0, 1, 2 … in the order they were added
  // to this mesh.
  m.polygonIndex.push_back(int32_t(m.polygonIndex.size()));
}

// A quad with texture coordinates 0..repeat; corners in order around it.
inline void AddQuad(ModelMesh& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 outward, FloatColor color,
                    float repeat = 1) {
  Vector3 n = Unit(Cross(Sub(b, a), Sub(c, a)));
  if (Dot(n, outward) < 0) {
    // Swapping b and d reverses the walk around the quad while a stays first. The texture
    // coordinates stay tied to the slots, so (repeat,0) lands on the old d corner.
    std::swap(b, d);
    n = {-n.x, -n.y, -n.z};
  }
  uint32_t base = uint32_t(m.vertices.size());
  const Vector3 pts[4] = {a, b, c, d};
  const float uv[4][2] = {{0, 0}, {repeat, 0}, {repeat, repeat}, {0, repeat}};
  for (int i = 0; i < 4; ++i) {
    ModelVertex v;
    v.position = pts[i];
    v.normal = n;
    v.u = uv[i][0];
    v.v = uv[i][1];
    v.color = color;
    m.vertices.push_back(v);
  }
  // Two triangles, 0-1-2 and 0-2-3, share the diagonal a-c, and each gets its own polygonIndex
  // entry below.
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
  m.polygonIndex.push_back(int32_t(m.polygonIndex.size()));
  m.polygonIndex.push_back(int32_t(m.polygonIndex.size()));
}

// Corner orders need not match the face directions, because AddQuad reorders each quad against its
// fixed axis outward vector. One box adds 24 vertices, 36 indices and 12 polygon entries.
inline void AddBox(ModelMesh& m, Vector3 lo, Vector3 hi, FloatColor color) {
  const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  AddQuad(m, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, color);
  AddQuad(m, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, color);
  AddQuad(m, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}, color);
  AddQuad(m, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, color);
  AddQuad(m, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {-1, 0, 0}, color);
  AddQuad(m, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {1, 0, 0}, color);
}

inline void AddSphere(ModelMesh& m, Vector3 c, float r, int slices, int stacks, FloatColor color) {
  auto at = [&](int i, int j) {
    // Stack j runs from the top pole (th=0, y=+1) to the bottom pole (th=pi), and slice i runs
    // once around. The returned normal n is unit length, so the position is c + r*n.
    float th = 3.14159265f * float(j) / float(stacks), ph = 6.2831853f * float(i) / float(slices);
    Vector3 n{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
    return std::make_pair(Vector3{c.x + r * n.x, c.y + r * n.y, c.z + r * n.z}, n);
  };
  for (int j = 0; j < stacks; ++j)
    for (int i = 0; i < slices; ++i) {
      auto p00 = at(i, j), p10 = at(i + 1, j), p01 = at(i, j + 1), p11 = at(i + 1, j + 1);
      Vector3 mid = Unit(Vector3{p00.second.x + p11.second.x, p00.second.y + p11.second.y,
                                 p00.second.z + p11.second.z});
      // In the top row p00 and p10 are both the top pole, so that triangle would have no area and
      // is skipped; the same holds for the second triangle in the bottom row. So slices=8,
      // stacks=4 gives 8*(2*4-2)=48 triangles.
      if (j > 0) AddTriangle(m, p00.first, p10.first, p11.first, mid, color, p00.second, p10.second, p11.second, true);
      if (j < stacks - 1)
        AddTriangle(m, p00.first, p11.first, p01.first, mid, color, p00.second, p11.second, p01.second, true);
    }
}

inline ModelMaterial Material(FloatColor diffuse) {
  ModelMaterial mat;
  mat.diffuse = diffuse;
  // Ambient is half the diffuse colour with full alpha, and any diffuse alpha below 1 marks the
  // material translucent.
  mat.ambient = {diffuse.r * 0.5f, diffuse.g * 0.5f, diffuse.b * 0.5f, 1};
  mat.translucent = diffuse.a < 1;
  return mat;
}

// Geometry with one frame holding one mesh per material, in material order.
inline ModelGeometry OneFrame(std::vector<ModelMaterial> materials, std::vector<ModelMesh> meshes) {
  ModelGeometry g;
  g.materials = std::move(materials);
  ModelFrame f;
  f.name = "frame";
  for (size_t i = 0; i < meshes.size(); ++i) {
    // Overwrites each mesh's material with its position, so meshes must be listed in material
    // order.
    meshes[i].material = int(i);
    f.meshes.push_back(std::move(meshes[i]));
  }
  g.frames.push_back(std::move(f));
  return g;
}

}  // namespace shapes
