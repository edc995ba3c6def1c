#pragma once
// Builds models out of simple solids: triangles with normals, grouped by frame and material,
// in the kit's geometry records (the MV1 writer turns them into files).
#include <string>
#include <vector>

#include "kit/model.h"

namespace datagen {

struct V3 {
  float x = 0, y = 0, z = 0;
};
struct Uv {
  float u = 0, v = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(V3 a, V3 b);
float Dot(V3 a, V3 b);
V3 Normalized(V3 a);

// Affine placement of a solid: p' = R (S p) + t, R from angles about x, then y, then z.
struct Place {
  V3 t;
  V3 angles;
  V3 scale{1, 1, 1};
  const Place* parent = nullptr;  // applied after this one
  V3 Point(V3 p) const;
  V3 Normal(V3 n) const;
};
Place At(float x, float y, float z);
Place At(float x, float y, float z, float ax, float ay, float az);

struct MaterialSpec {
  std::string name;
  FloatColor diffuse{1, 1, 1, 1};
  FloatColor emissive{0, 0, 0, 1};
  FloatColor specular{0.2f, 0.2f, 0.2f, 1};
  float power = 10;
  bool translucent = false;  // diffuse alpha below 1
  std::string texture;       // picture file beside the model ("" none); the colour multiplies it
};
MaterialSpec Mat(const char* name, int r, int g, int b, float alpha = 1);
MaterialSpec Glow(const char* name, int r, int g, int b, float strength = 0.6f);

class ModelBuilder {
 public:
  explicit ModelBuilder(int detail = 2) : detail_(detail) {}
  int AddMaterial(const MaterialSpec& m);
  int AddFrame(const std::string& name, int parent = -1);
  // Selects where the next solids go.
  void Use(int frame, int material) {
    frame_ = frame;
    material_ = material;
  }
  int detail() const { return detail_; }
  // Segment count scaled by the detail level (1 = light, 2 = normal).
  int Seg(int normal) const;

  // Solids, placed by p. Box and cylinder are centred on the origin of their placement;
  // the cylinder's axis is y, from -h/2 to h/2, with radii at the bottom and top.
  void Box(const Place& p, V3 size);
  void Cylinder(const Place& p, float rBottom, float rTop, float h, int segments, bool caps = true);
  void Sphere(const Place& p, V3 radii, int segments, int rings);
  void Hemisphere(const Place& p, V3 radii, int segments, int rings);  // upper half, open below
  void Torus(const Place& p, float major, float minor, int segments, int sides, float sweep = 6.2831853f);
  // Flat outline (x, y) extruded along z from -depth/2 to depth/2; the outline must be star-shaped
  // around its first point's centre (fans from the centroid).
  void Prism(const Place& p, const std::vector<V3>& outline, float depth);
  void Triangle(V3 a, V3 b, V3 c, V3 outward);
  // A patch of the ellipsoid of radii r (longitudes lon0..lon1, latitudes lat0..lat1, as Sphere
  // measures them), its picture spread over it: u along the longitude, v down the latitude.
  void Decal(const Place& p, V3 radii, float lon0, float lon1, float lat0, float lat1, int segments, int rings);
  // Sky dome bands and other inward-facing spheres.
  void InvertedSphereBand(float radius, float lat0, float lat1, int segments);

  ModelGeometry& geometry() { return g_; }
  // The geometry; textureFiles (if given) gets the picture file of each of its textures.
  ModelGeometry Finish(std::vector<std::string>* textureFiles = nullptr);

 private:
  ModelMesh& Mesh();
  void Quad(V3 a, V3 b, V3 c, V3 d, V3 na, V3 nb, V3 nc, V3 nd, Uv ua = {}, Uv ub = {}, Uv uc = {}, Uv ud = {});
  void Tri(V3 a, V3 b, V3 c, V3 na, V3 nb, V3 nc, Uv ua = {}, Uv ub = {}, Uv uc = {});
  // Latitude bands from latStart over latSpan; the last band closes at a pole, and the first
  // too when southPole.
  void SphereBands(const Place& p, V3 radii, int segments, int rings, float latStart, float latSpan,
                   bool southPole);

  ModelGeometry g_;
  std::vector<std::string> textureFiles_;
  int detail_;
  int frame_ = 0, material_ = 0;
};

}  // namespace datagen
