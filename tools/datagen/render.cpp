/*
 * Draws a preview of a model's geometry into one rectangle of a Canvas. RenderModel turns every
 * vertex of the chosen frame, or of every frame, with a fixed yaw and pitch. It gives each
 * triangle one flat colour from a Lambert term against a fixed light and records the view-space
 * bounds. It then scales and centres those bounds into the box and sorts opaque triangles before
 * translucent ones. Finally it fills each triangle against a depth buffer that covers only the
 * box; translucent triangles are depth-tested but never write depth.
 */
#include "render.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace datagen {
namespace {

struct P3 {
  float x, y, z;
};

// One triangle in view space, with its flat colour and the mean z of its corners, which orders
// translucent triangles.
struct Tri {
  P3 v[3];
  float r, g, b, a;
  float depth;
};

}  // namespace

void RenderModel(Canvas& c, const ModelGeometry& g, int frame, bool frontIsPlusZ, int x, int y, int w, int h) {
  // Both cases get the same extra 0.55 rad turn, so the model is seen partly from the side;
  // frontIsPlusZ adds half a turn.
  const float yaw = (frontIsPlusZ ? 3.14159265f : 0.0f) + 0.55f;
  const float pitch = 0.35f;
  auto view = [&](Vector3 p) {
    // Turn the model so its front faces the viewer, who looks along +z.
    float cy = std::cos(yaw), sy = std::sin(yaw);
    float x1 = p.x * cy - p.z * sy, z1 = p.x * sy + p.z * cy;
    float cp = std::cos(pitch), sp = std::sin(pitch);
    float y2 = p.y * cp - z1 * sp, z2 = p.y * sp + z1 * cp;
    return P3{x1, y2, z2};
  };
  // Unit light direction: each component is divided by the vector's length.
  const P3 light = [] {
    float l = std::sqrt(0.4f * 0.4f + 0.7f * 0.7f + 0.6f * 0.6f);
    return P3{-0.4f / l, 0.7f / l, -0.6f / l};
  }();
  std::vector<Tri> tris;
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
  for (size_t fi = 0; fi < g.frames.size(); ++fi) {
    // Any negative frame draws all frames; a frame index past the end draws nothing, and the
    // function returns at the empty check below.
    if (frame >= 0 && int(fi) != frame) continue;
    for (const ModelMesh& m : g.frames[fi].meshes) {
      const ModelMaterial& mat = g.materials[size_t(m.material)];
      // Indices are read in threes; one or two left over at the end are ignored.
      for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Tri t;
        P3 n{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
          const ModelVertex& v = m.vertices[m.indices[i + k]];
          t.v[k] = view(v.position);
          P3 vn = view(v.normal);
          n = {n.x + vn.x, n.y + vn.y, n.z + vn.z};
          minX = std::min(minX, t.v[k].x);
          maxX = std::max(maxX, t.v[k].x);
          minY = std::min(minY, t.v[k].y);
          maxY = std::max(maxY, t.v[k].y);
        }
        // The face normal is the sum of the corner normals. fabs lights both sides alike, and a
        // zero sum leaves lambert at 0, so shade is 0.35.
        float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        float lambert = nl > 0 ? std::fabs((n.x * light.x + n.y * light.y + n.z * light.z) / nl) : 0;
        float shade = 0.35f + 0.65f * lambert;
        t.r = std::min(1.0f, mat.diffuse.r * shade + mat.emissive.r);
        t.g = std::min(1.0f, mat.diffuse.g * shade + mat.emissive.g);
        t.b = std::min(1.0f, mat.diffuse.b * shade + mat.emissive.b);
        t.a = mat.diffuse.a;
        t.depth = (t.v[0].z + t.v[1].z + t.v[2].z) / 3;
        tris.push_back(t);
      }
    }
  }
  if (tris.empty()) return;
  float span = std::max(maxX - minX, maxY - minY);
  // Leaves 4 pixels on each side: with w=100, h=80 and a span of 2, scale is (80-8)/2 = 36. A zero
  // span, such as a single point, uses scale 1.
  float scale = span > 0 ? (std::min(w, h) - 8) / span : 1;
  // Centres the bounding box in the box; y is added here and subtracted per vertex because screen
  // y grows downward.
  float ox = x + w / 2.0f - (minX + maxX) / 2 * scale, oy = y + h / 2.0f + (minY + maxY) / 2 * scale;
  std::vector<float> zbuf(size_t(w) * h, 1e30f);
  // Opaque first with the depth buffer, then translucent far to near over them.
  std::stable_sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) {
    // Opaque triangles come before translucent ones and keep their order; translucent ones go
    // farthest (largest depth) first.
    if ((a.a < 1) != (b.a < 1)) return a.a >= 1;
    return a.a < 1 ? a.depth > b.depth : false;
  });
  for (const Tri& t : tris) {
    float sx[3], sy[3];
    for (int k = 0; k < 3; ++k) {
      sx[k] = ox + t.v[k].x * scale;
      sy[k] = oy - t.v[k].y * scale;
    }
    // Twice the signed screen area. Dividing the edge functions by it keeps the weights positive
    // inside for either winding, so no side is culled.
    float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    if (std::fabs(area) < 1e-6f) continue;
    // The pixel bounds are clipped to the box, which also keeps zbuf indices in range.
    int x0 = std::max(x, int(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    int x1 = std::min(x + w - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    int y0 = std::max(y, int(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    int y1 = std::min(y + h - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    Rgba col = RGB(int(t.r * 255), int(t.g * 255), int(t.b * 255), int(std::clamp(t.a, 0.0f, 1.0f) * 255));
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) {
        float qx = px + 0.5f, qy = py + 0.5f;
        float w0 = ((sx[1] - qx) * (sy[2] - qy) - (sx[2] - qx) * (sy[1] - qy)) / area;
        float w1 = ((sx[2] - qx) * (sy[0] - qy) - (sx[0] - qx) * (sy[2] - qy)) / area;
        float w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        // The projection is orthographic, so depth interpolates linearly in screen space.
        float z = w0 * t.v[0].z + w1 * t.v[1].z + w2 * t.v[2].z;
        float& zb = zbuf[size_t(py - y) * w + (px - x)];
        // Equal depth passes, so a later opaque triangle at the same depth overwrites.
        if (z > zb) continue;
        if (t.a >= 1) {
          zb = z;
          c.Set(px, py, col);
        } else {
          c.Blend(px, py, col, 1.0f);
        }
      }
  }
}

}  // namespace datagen
