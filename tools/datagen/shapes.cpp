/*
 * Builds ModelGeometry from simple solids. Each solid maps its local points and normals through a
 * Place and hands triangles to Tri. Tri makes their winding agree with the vertex normals and
 * appends three new vertices to the mesh for the frame and material last chosen by Use. Materials
 * and frames are appended and referred to by their index. Each texture file name is stored once,
 * and an empty texture record is added beside it. Finish copies out the geometry and the list of
 * texture files.
 */
#include "shapes.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace datagen {
namespace {
constexpr float kTau = 6.28318530718f;
constexpr float kPi = 3.14159265359f;

Vector3 ToVector(V3 v) { return Vector3{v.x, v.y, v.z}; }
// Rotations by angle a about the x, y and z axes.
V3 RotX(V3 p, float a) { return {p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a)}; }
V3 RotY(V3 p, float a) { return {p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)}; }
V3 RotZ(V3 p, float a) { return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z}; }
// A point of the ellipsoid of radii r at a latitude and longitude, with its normal.
std::pair<V3, V3> EllipsoidPoint(const Place& p, V3 r, float lat, float lon) {
  V3 unit{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
  return {p.Point({unit.x * r.x, unit.y * r.y, unit.z * r.z}), p.Normal({unit.x / r.x, unit.y / r.y, unit.z / r.z})};
}

}  // namespace

V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Normalized(V3 a) {
  float l = std::sqrt(Dot(a, a));
  // A zero vector yields +y instead of dividing by zero.
  return l > 0 ? a * (1 / l) : V3{0, 1, 0};
}

// Scale, then rotate about x, y and z in that order, then translate. Each parent in the chain then
// applies its own transform outward.
V3 Place::Point(V3 p) const {
  p = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
  p = RotZ(RotY(RotX(p, angles.x), angles.y), angles.z) + t;
  return parent ? parent->Point(p) : p;
}
V3 Place::Normal(V3 n) const {
  // Dividing by the scale keeps normals perpendicular under non-uniform scaling; they are
  // normalised after the rotation.
  n = {n.x / scale.x, n.y / scale.y, n.z / scale.z};
  n = Normalized(RotZ(RotY(RotX(n, angles.x), angles.y), angles.z));
  return parent ? parent->Normal(n) : n;
}
Place At(float x, float y, float z) { return Place{{x, y, z}, {0, 0, 0}, {1, 1, 1}, nullptr}; }
Place At(float x, float y, float z, float ax, float ay, float az) {
  return Place{{x, y, z}, {ax, ay, az}, {1, 1, 1}, nullptr};
}

MaterialSpec Mat(const char* name, int r, int g, int b, float alpha) {
  MaterialSpec m;
  m.name = name;
  // Channels 0 to 255 become 0 to 1; any alpha below 1 marks the material translucent.
  m.diffuse = {r / 255.0f, g / 255.0f, b / 255.0f, alpha};
  m.translucent = alpha < 1;
  return m;
}
MaterialSpec Glow(const char* name, int r, int g, int b, float strength) {
  MaterialSpec m = Mat(name, r, g, b);
  // Emission is the colour times strength: red 255 with strength 0.6 gives 0.6.
  m.emissive = {r / 255.0f * strength, g / 255.0f * strength, b / 255.0f * strength, 1};
  return m;
}

int ModelBuilder::AddMaterial(const MaterialSpec& spec) {
  ModelMaterial m;
  m.name = spec.name;
  m.diffuse = spec.diffuse;
  // Ambient is half the diffuse colour, with alpha 1.
  m.ambient = {spec.diffuse.r * 0.5f, spec.diffuse.g * 0.5f, spec.diffuse.b * 0.5f, 1};
  m.specular = spec.specular;
  m.emissive = spec.emissive;
  m.power = spec.power;
  m.translucent = spec.translucent;
  if (!spec.texture.empty()) {
    // Linear search over the file names. A texture's index is its position in textureFiles_, which
    // stays in step with g_.textures because both grow together.
    size_t t = 0;
    while (t < textureFiles_.size() && textureFiles_[t] != spec.texture) ++t;
    if (t == textureFiles_.size()) {
      textureFiles_.push_back(spec.texture);
      g_.textures.emplace_back();  // the picture itself is painted beside the model files
    }
    m.diffuseTexture = int(t);
  }
  g_.materials.push_back(m);
  return int(g_.materials.size()) - 1;
}

int ModelBuilder::AddFrame(const std::string& name, int parent) {
  ModelFrame f;
  f.name = name;
  f.parent = parent;
  g_.frames.push_back(f);
  return int(g_.frames.size()) - 1;
}

int ModelBuilder::Seg(int normal) const {
  // Detail 2 or more keeps the count and lower detail halves it, with a floor of 3: at detail 1,
  // Seg(16) gives 8 and Seg(4) gives 3.
  int s = detail_ >= 2 ? normal : normal / 2;
  return s < 3 ? 3 : s;
}

ModelMesh& ModelBuilder::Mesh() {
  // Each frame holds at most one mesh per material. The returned reference points into f.meshes,
  // and Tri uses it at once.
  ModelFrame& f = g_.frames[size_t(frame_)];
  for (ModelMesh& m : f.meshes)
    if (m.material == material_) return m;
  ModelMesh m;
  m.material = material_;
  f.meshes.push_back(m);
  return f.meshes.back();
}

void ModelBuilder::Tri(V3 a, V3 b, V3 c, V3 na, V3 nb, V3 nc, Uv ua, Uv ub, Uv uc) {
  // Front faces wind clockwise as seen from outside (left-handed, y up).
  V3 face = Cross(b - a, c - a);
  // Triangles whose squared cross product is below 1e-12 are dropped.
  if (Dot(face, face) < 1e-12f) return;  // degenerate
  // If the face normal points against the summed corner normals, b and c swap along with their
  // normals and uvs, which reverses the winding.
  if (Dot(face, na + nb + nc) < 0) {
    std::swap(b, c);
    std::swap(nb, nc);
    std::swap(ub, uc);
  }
  ModelMesh& m = Mesh();
  // Vertices are never shared; each triangle appends three of its own.
  uint32_t base = uint32_t(m.vertices.size());
  struct Corner {
    V3 p, n;
    Uv uv;
  };
  for (const Corner& k : {Corner{a, na, ua}, Corner{b, nb, ub}, Corner{c, nc, uc}}) {
    ModelVertex v;
    v.position = ToVector(k.p);
    v.normal = ToVector(Normalized(k.n));
    v.u = k.uv.u;
    v.v = k.uv.v;
    m.vertices.push_back(v);
  }
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
  // Each triangle gets the next number in the mesh's polygon list.
  m.polygonIndex.push_back(int32_t(m.polygonIndex.size()));
}

void ModelBuilder::Quad(V3 a, V3 b, V3 c, V3 d, V3 na, V3 nb, V3 nc, V3 nd, Uv ua, Uv ub, Uv uc, Uv ud) {
  // Splits along the diagonal a–c, so a, b, c, d must run in order round the quad.
  Tri(a, b, c, na, nb, nc, ua, ub, uc);
  Tri(a, c, d, na, nc, nd, ua, uc, ud);
}

// The points are not placed; the one outward vector sets both the winding and a flat normal.
void ModelBuilder::Triangle(V3 a, V3 b, V3 c, V3 outward) { Tri(a, b, c, outward, outward, outward); }

void ModelBuilder::Box(const Place& p, V3 s) {
  V3 h = s * 0.5f;
  const V3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const V3& n : normals) {
    // Two axes spanning the face.
    V3 u = std::fabs(n.x) > 0 ? V3{0, 1, 0} : V3{1, 0, 0};
    V3 v = Cross(n, u);
    auto local = [&](float su, float sv) {
      // A corner at su, sv of ±1, multiplied per axis by the half size. For a 2×4×6 box, the +x
      // corner (1,-1) is (1, 2, -3).
      return V3{n.x * h.x, n.y * h.y, n.z * h.z} + V3{u.x * h.x, u.y * h.y, u.z * h.z} * su +
             V3{v.x * h.x, v.y * h.y, v.z * h.z} * sv;
    };
    // Each face shows the whole picture upright: across along z on the x faces, else along x;
    // down the face along -y, or along z on the top and bottom.
    auto uv = [&](V3 q) {
      // Face coordinates from -1 to 1 map to uv from 0 to 1.
      float across = std::fabs(n.x) > 0 ? q.z / h.z : q.x / h.x;
      float down = std::fabs(n.y) > 0 ? q.z / h.z : -q.y / h.y;
      return Uv{(across + 1) / 2, (down + 1) / 2};
    };
    V3 q[4] = {local(-1, -1), local(1, -1), local(1, 1), local(-1, 1)};
    // One normal per face, so each face is shaded flat.
    V3 wn = p.Normal(n);
    Quad(p.Point(q[0]), p.Point(q[1]), p.Point(q[2]), p.Point(q[3]), wn, wn, wn, wn, uv(q[0]), uv(q[1]), uv(q[2]),
         uv(q[3]));
  }
}

void ModelBuilder::Cylinder(const Place& p, float r0, float r1, float h, int seg, bool caps) {
  // The normal's y part tilts cone sides: r0=1, r1=0, h=2 gives 0.5.
  float slope = (r0 - r1) / h;
  for (int i = 0; i < seg; ++i) {
    float a0 = kTau * i / seg, a1 = kTau * (i + 1) / seg;
    V3 b0{r0 * std::cos(a0), -h / 2, r0 * std::sin(a0)}, b1{r0 * std::cos(a1), -h / 2, r0 * std::sin(a1)};
    V3 t0{r1 * std::cos(a0), h / 2, r1 * std::sin(a0)}, t1{r1 * std::cos(a1), h / 2, r1 * std::sin(a1)};
    V3 n0 = p.Normal({std::cos(a0), slope, std::sin(a0)}), n1 = p.Normal({std::cos(a1), slope, std::sin(a1)});
    // With a top radius of 0, each segment is one triangle up to the tip, and the tip normal uses
    // the segment's middle angle.
    if (r1 > 0) Quad(p.Point(b0), p.Point(b1), p.Point(t1), p.Point(t0), n0, n1, n1, n0);
    else Tri(p.Point(b0), p.Point(b1), p.Point(t0), n0, n1, p.Normal({std::cos((a0 + a1) / 2), slope, std::sin((a0 + a1) / 2)}));
    if (caps) {
      V3 down = p.Normal({0, -1, 0}), up = p.Normal({0, 1, 0});
      // Caps fan from the axis and are skipped where the radius is zero.
      if (r0 > 0) Tri(p.Point({0, -h / 2, 0}), p.Point(b0), p.Point(b1), down, down, down);
      if (r1 > 0) Tri(p.Point({0, h / 2, 0}), p.Point(t0), p.Point(t1), up, up, up);
    }
  }
}

void ModelBuilder::SphereBands(const Place& p, V3 r, int seg, int rings, float latStart, float latSpan,
                               bool southPole) {
  // Index i = seg reaches kTau, the same longitude as i = 0, which closes the ring.
  auto point = [&](int i, int j) { return EllipsoidPoint(p, r, latSpan * j / rings + latStart, kTau * i / seg); };
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < seg; ++i) {
      auto [a, na] = point(i, j);
      auto [b, nb] = point(i + 1, j);
      auto [c, nc] = point(i + 1, j + 1);
      auto [d, nd] = point(i, j + 1);
      // At a pole the two corners of one latitude coincide, so that band is a triangle: a = b on
      // the south edge, c = d on the north.
      if (southPole && j == 0) Tri(a, c, d, na, nc, nd);
      else if (j == rings - 1) Tri(a, b, d, na, nb, nd);
      else Quad(a, b, c, d, na, nb, nc, nd);
    }
}

void ModelBuilder::Sphere(const Place& p, V3 r, int seg, int rings) { SphereBands(p, r, seg, rings, -kPi / 2, kPi, true); }

void ModelBuilder::Hemisphere(const Place& p, V3 r, int seg, int rings) {
  // Latitudes 0 to pi/2 leave the equator open, and the fan below closes it at the local origin.
  SphereBands(p, r, seg, rings, 0.0f, kPi / 2, false);
  // Close the bottom.
  V3 down = p.Normal({0, -1, 0});
  for (int i = 0; i < seg; ++i)
    Tri(p.Point({0, 0, 0}), EllipsoidPoint(p, r, 0.0f, kTau * i / seg).first,
        EllipsoidPoint(p, r, 0.0f, kTau * (i + 1) / seg).first, down, down, down);
}

void ModelBuilder::Torus(const Place& p, float R, float r, int seg, int sides, float sweep) {
  auto point = [&](int i, int j) {
    // u goes round the main ring, a fraction of a full turn set by sweep; v goes round the tube.
    // Each point is the ring centre plus r times the tube normal.
    float u = sweep * i / seg, v = kTau * j / sides;
    V3 n{std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u)};
    V3 c{R * std::cos(u), 0, R * std::sin(u)};
    return std::pair{p.Point(c + n * r), p.Normal(n)};
  };
  for (int i = 0; i < seg; ++i)
    for (int j = 0; j < sides; ++j) {
      auto [a, na] = point(i, j);
      auto [b, nb] = point(i + 1, j);
      auto [c, nc] = point(i + 1, j + 1);
      auto [d, nd] = point(i, j + 1);
      Quad(a, b, c, d, na, nb, nc, nd);
    }
}

void ModelBuilder::Prism(const Place& p, const std::vector<V3>& outline, float depth) {
  size_t n = outline.size();
  // An outline with fewer than three points adds nothing.
  if (n < 3) return;
  V3 c{0, 0, 0};
  for (const V3& q : outline) c = c + q;
  // The front face (z = -depth/2) and the back face are fans from the centroid of the outline's
  // points.
  c = c * (1.0f / float(n));
  float hz = depth / 2;
  V3 front = p.Normal({0, 0, -1}), back = p.Normal({0, 0, 1});
  for (size_t i = 0; i < n; ++i) {
    V3 a = outline[i], b = outline[(i + 1) % n];
    Tri(p.Point({c.x, c.y, -hz}), p.Point({a.x, a.y, -hz}), p.Point({b.x, b.y, -hz}), front, front, front);
    Tri(p.Point({c.x, c.y, hz}), p.Point({a.x, a.y, hz}), p.Point({b.x, b.y, hz}), back, back, back);
    V3 side = p.Normal(Normalized(Cross(b - a, {0, 0, 1})));
    // Outward side normal: away from the centre.
    V3 mid = (a + b) * 0.5f - c;
    // Flips the side normal when it points toward the centroid, so either winding of the outline
    // works.
    if (Dot(Cross(b - a, {0, 0, 1}), mid) < 0) side = side * -1;
    Quad(p.Point({a.x, a.y, -hz}), p.Point({b.x, b.y, -hz}), p.Point({b.x, b.y, hz}), p.Point({a.x, a.y, hz}), side,
         side, side, side);
  }
}

// The points are not placed. The normals point to the centre, so Tri winds the faces to be seen
// from inside.
void ModelBuilder::InvertedSphereBand(float radius, float lat0, float lat1, int seg) {
  auto point = [&](int i, float lat) {
    float lon = kTau * i / seg;
    V3 unit{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
    return std::pair{unit * radius, unit * -1.0f};
  };
  for (int i = 0; i < seg; ++i) {
    auto [a, na] = point(i, lat0);
    auto [b, nb] = point(i + 1, lat0);
    auto [c, nc] = point(i + 1, lat1);
    auto [d, nd] = point(i, lat1);
    // 1.5707 is just under pi/2: a band that reaches a pole collapses two corners, as in
    // SphereBands.
    if (std::fabs(lat1) > 1.5707f) Tri(a, b, d, na, nb, nd);
    else if (std::fabs(lat0) > 1.5707f) Tri(a, c, d, na, nc, nd);
    else Quad(a, b, c, d, na, nb, nc, nd);
  }
}

void ModelBuilder::Decal(const Place& p, V3 r, float lon0, float lon1, float lat0, float lat1, int seg, int rings) {
  auto point = [&](int i, int j) {
    // j runs from lat1 down to lat0, so v is 0 at lat1 and 1 at lat0; u runs from 0 at lon0 to 1
    // at lon1.
    float lon = lon0 + (lon1 - lon0) * i / seg, lat = lat1 - (lat1 - lat0) * j / rings;
    auto [q, n] = EllipsoidPoint(p, r, lat, lon);
    return std::tuple{q, n, Uv{float(i) / seg, float(j) / rings}};
  };
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < seg; ++i) {
      auto [a, na, ua] = point(i, j);
      auto [b, nb, ub] = point(i + 1, j);
      auto [c, nc, uc] = point(i + 1, j + 1);
      auto [d, nd, ud] = point(i, j + 1);
      Quad(a, b, c, d, na, nb, nc, nd, ua, ub, uc, ud);
    }
}

ModelGeometry ModelBuilder::Finish(std::vector<std::string>* textureFiles) {
  // Returns a copy; the builder keeps its state, so more solids can be added afterward.
  if (textureFiles) *textureFiles = textureFiles_;
  return g_;
}

}  // namespace datagen
