// Course packages from layouts: the course and map models (MQO) and the five text files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "course_gen.h"
#include "course_layout.h"
#include "model_textures.h"

namespace coursegen {
namespace {

struct V3 {
  double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

using Uv = std::array<double, 2>;

// One MQO object in world coordinates; faces of 3 or 4 corners.
struct Mesh {
  explicit Mesh(std::string objectName, int smooth = 1) : name(std::move(objectName)), shading(smooth) {}
  std::string name;
  int shading = 1;
  std::vector<V3> v;
  struct FaceRec {
    int n;
    int idx[4];
    int material;
    double uv[4][2];  // written only for the textured materials
  };
  std::vector<FaceRec> faces;

  // A point already in the object (as the file writes it, to 0.01) is used again: the faces of
  // walls and scenery share their corners, which keeps the files small.
  int Add(V3 p) {
    const std::array<long long, 3> key{std::llround(p.x * 100), std::llround(p.y * 100), std::llround(p.z * 100)};
    auto [it, added] = index.emplace(key, int(v.size()));
    if (added) v.push_back(p);
    return it->second;
  }
  std::map<std::array<long long, 3>, int> index;
  // Corners in any winding; the face is turned so its normal points along want. Texture
  // coordinates (for textured materials) go with the corners as given.
  void Face(std::initializer_list<int> corners, int material, V3 want, std::initializer_list<Uv> uvs = {}) {
    FaceRec f{int(corners.size()), {0, 0, 0, 0}, material, {}};
    int k = 0;
    for (int c : corners) f.idx[k++] = c;
    k = 0;
    for (const Uv& t : uvs) f.uv[k][0] = t[0], f.uv[k][1] = t[1], ++k;
    V3 n = Cross(Sub(v[size_t(f.idx[1])], v[size_t(f.idx[0])]), Sub(v[size_t(f.idx[2])], v[size_t(f.idx[0])]));
    if (Dot(n, want) < 0) {
      std::reverse(f.idx, f.idx + f.n);
      std::reverse(f.uv, f.uv + f.n);
    }
    faces.push_back(f);
  }
  void Quad(V3 a, V3 b, V3 c, V3 d, int material, V3 want, std::initializer_list<Uv> uvs = {}) {
    Face({Add(a), Add(b), Add(c), Add(d)}, material, want, uvs);
  }
  void Tri(V3 a, V3 b, V3 c, int material, V3 want) { Face({Add(a), Add(b), Add(c)}, material, want); }
};

struct Colour {
  float r, g, b;
};

// Materials by theme, in the order of the Material enumeration.
const Colour kPalettes[4][MaterialCount] = {
    // Mountain: grey road, green meadows, stone walls, dark pines.
    {{0.36f, 0.36f, 0.38f}, {0.40f, 0.40f, 0.42f}, {0.80f, 0.15f, 0.12f}, {0.95f, 0.95f, 0.95f},
     {0.55f, 0.50f, 0.45f}, {0.45f, 0.40f, 0.36f}, {0.15f, 0.85f, 1.00f}, {1.00f, 0.85f, 0.10f},
     {0.30f, 0.58f, 0.25f}, {0.34f, 0.62f, 0.28f}, {0.12f, 0.38f, 0.16f}, {0.45f, 0.30f, 0.18f},
     {0.55f, 0.55f, 0.58f}, {0.95f, 0.95f, 0.95f}, {0.10f, 0.10f, 0.10f}, {0.20f, 0.45f, 0.80f}},
    // City: dark asphalt, concrete, yellow and black barriers, coloured blocks.
    {{0.22f, 0.22f, 0.25f}, {0.26f, 0.26f, 0.29f}, {0.95f, 0.80f, 0.10f}, {0.12f, 0.12f, 0.12f},
     {0.85f, 0.72f, 0.15f}, {0.30f, 0.30f, 0.32f}, {0.20f, 0.90f, 1.00f}, {1.00f, 0.30f, 0.60f},
     {0.55f, 0.55f, 0.57f}, {0.60f, 0.60f, 0.62f}, {0.55f, 0.62f, 0.75f}, {0.78f, 0.50f, 0.38f},
     {0.85f, 0.85f, 0.80f}, {0.95f, 0.95f, 0.95f}, {0.10f, 0.10f, 0.10f}, {0.20f, 0.40f, 0.70f}},
    // Desert: sandy road, dunes, terracotta walls, cacti and mesas.
    {{0.62f, 0.52f, 0.40f}, {0.66f, 0.56f, 0.43f}, {0.85f, 0.35f, 0.15f}, {0.98f, 0.92f, 0.80f},
     {0.75f, 0.42f, 0.25f}, {0.65f, 0.36f, 0.22f}, {0.10f, 0.80f, 0.95f}, {1.00f, 0.90f, 0.20f},
     {0.90f, 0.78f, 0.52f}, {0.86f, 0.74f, 0.48f}, {0.25f, 0.55f, 0.25f}, {0.72f, 0.45f, 0.30f},
     {0.85f, 0.72f, 0.45f}, {0.95f, 0.95f, 0.95f}, {0.15f, 0.10f, 0.08f}, {0.25f, 0.55f, 0.85f}},
    // Coast: blue-grey road, beach sand, white and blue walls, palms, the sea.
    {{0.40f, 0.42f, 0.48f}, {0.44f, 0.46f, 0.52f}, {0.15f, 0.35f, 0.85f}, {0.97f, 0.97f, 0.97f},
     {0.92f, 0.92f, 0.95f}, {0.20f, 0.45f, 0.85f}, {0.10f, 1.00f, 0.80f}, {1.00f, 0.85f, 0.15f},
     {0.93f, 0.86f, 0.66f}, {0.90f, 0.83f, 0.62f}, {0.20f, 0.60f, 0.25f}, {0.55f, 0.38f, 0.22f},
     {0.95f, 0.95f, 0.95f}, {0.95f, 0.95f, 0.95f}, {0.10f, 0.10f, 0.10f}, {0.10f, 0.40f, 0.75f}},
};
const char* const kMaterialNames[MaterialCount] = {"road", "road2", "kerb1", "kerb2", "wall", "walltop",
                                                   "dash", "goal", "ground", "ground2", "decoA", "decoB",
                                                   "decoC", "line1", "line2", "water"};

std::string Num(double v, int decimals = 2) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // No "-0.00".
  bool zero = true;
  for (char ch : s)
    if (ch >= '1' && ch <= '9') zero = false;
  if (zero && s[0] == '-') s.erase(0, 1);
  return s;
}

struct MqoMaterial {
  std::string name;
  Colour colour;
  std::string texture;  // "" none; the colour tints it
};

std::string MqoText(const std::vector<MqoMaterial>& materials, const std::vector<Mesh>& objects) {
  std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";
  out += "Material " + std::to_string(materials.size()) + " {\r\n";
  for (const MqoMaterial& m : materials) {
    const Colour& c = m.colour;
    out += "\t\"" + m.name + "\" col(" + Num(c.r, 3) + " " + Num(c.g, 3) + " " + Num(c.b, 3) +
           " 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.000) power(5.00)";
    if (!m.texture.empty()) out += " tex(\"" + m.texture + "\")";
    out += "\r\n";
  }
  out += "}\r\n";
  for (const Mesh& m : objects) {
    out += "Object \"" + m.name + "\" {\r\n\tdepth 0\r\n\tvisible 15\r\n\tlocking 0\r\n";
    out += "\tshading " + std::to_string(m.shading) + "\r\n\tfacet 59.5\r\n\tcolor 0.898 0.498 0.698\r\n\tcolor_type 0\r\n";
    out += "\tvertex " + std::to_string(m.v.size()) + " {\r\n";
    // The file's z is the world's z negated.
    for (const V3& p : m.v) out += "\t\t" + Num(p.x) + " " + Num(p.y) + " " + Num(-p.z) + "\r\n";
    out += "\t}\r\n\tface " + std::to_string(m.faces.size()) + " {\r\n";
    for (const auto& f : m.faces) {
      out += "\t\t" + std::to_string(f.n) + " V(";
      for (int k = 0; k < f.n; ++k) out += (k ? " " : "") + std::to_string(f.idx[k]);
      out += ") M(" + std::to_string(f.material) + ")";
      if (!materials[size_t(f.material)].texture.empty()) {
        out += " UV(";
        for (int k = 0; k < f.n; ++k) out += (k ? " " : "") + Num(f.uv[k][0]) + " " + Num(f.uv[k][1]);
        out += ")";
      }
      out += "\r\n";
    }
    out += "\t}\r\n}\r\n";
  }
  out += "Eof\r\n";
  return out;
}

// World units one picture covers: the road's and ground's pictures tile flat, the wall's
// along the course. About a unit a texel, so the texture filter setting shows near the karts.
constexpr double kRoadTexture = 32, kGroundTexture = 64, kWallTexture = 64;
Uv Flat(double x, double z, double size = kRoadTexture) { return {x / size, z / size}; }

// A small deterministic generator for the scenery.
struct Lcg {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  double Uniform(double a, double b) { return a + (b - a) * (Next() & 0xFFFF) / 65535.0; }
};

const V3 kUp{0, 1, 0};

void Box(Mesh* m, double cx, double cz, double hx, double hz, double y0, double y1, int mat, int topMat) {
  V3 p[8];
  for (int k = 0; k < 8; ++k) p[k] = {cx + (k & 1 ? hx : -hx), k & 4 ? y1 : y0, cz + (k & 2 ? hz : -hz)};
  m->Quad(p[4], p[5], p[7], p[6], topMat, kUp);
  m->Quad(p[0], p[1], p[5], p[4], mat, {0, 0, -1});
  m->Quad(p[2], p[3], p[7], p[6], mat, {0, 0, 1});
  m->Quad(p[0], p[2], p[6], p[4], mat, {-1, 0, 0});
  m->Quad(p[1], p[3], p[7], p[5], mat, {1, 0, 0});
}

void Cone(Mesh* m, double cx, double cz, double r, double y0, double y1, int sides, int mat) {
  constexpr double kPi = 3.14159265358979323846;
  V3 top{cx, y1, cz};
  for (int k = 0; k < sides; ++k) {
    double a0 = 2 * kPi * k / sides, a1 = 2 * kPi * (k + 1) / sides, am = (a0 + a1) / 2;
    V3 p0{cx + r * std::cos(a0), y0, cz + r * std::sin(a0)}, p1{cx + r * std::cos(a1), y0, cz + r * std::sin(a1)};
    m->Tri(p0, p1, top, mat, {std::cos(am), 0.3, std::sin(am)});
  }
}

// Scenery outside the walls, by theme.
void AddScenery(const CourseLayout& c, Mesh* deco) {
  Lcg rng{c.seed * 2654435761u + 7};
  const double margin = 700;
  const double minX = c.shadowArea[0] - margin, minZ = c.shadowArea[1] - margin;
  const double maxX = c.shadowArea[2] + margin, maxZ = c.shadowArea[3] + margin;
  // Ground: a checker of large tiles below the road; the sea on the far side of coast courses.
  const double tile = 500;
  const double seaX = c.shadowArea[2] - 50;
  for (double x = minX; x < maxX; x += tile)
    for (double z = minZ; z < maxZ; z += tile) {
      int k = int(std::floor(x / tile) + std::floor(z / tile)) & 1;
      int mat = k ? MatGround : MatGroundAlt;
      if (c.theme == Coast && x >= seaX) mat = MatWater;
      double x1 = std::min(x + tile, maxX), z1 = std::min(z + tile, maxZ);
      deco->Quad({x, c.groundY, z}, {x1, c.groundY, z}, {x1, c.groundY, z1}, {x, c.groundY, z1}, mat, kUp,
                 {Flat(x, z, kGroundTexture), Flat(x1, z, kGroundTexture), Flat(x1, z1, kGroundTexture),
                  Flat(x, z1, kGroundTexture)});
    }
  auto clearance = [&](double x, double z) {
    double best = 1e30;
    for (const Sample& a : c.path.samples) best = std::min(best, std::hypot(a.x - x, a.z - z));
    return best - c.halfWidth;
  };
  const int wanted = c.mission ? 50 : 110;
  int placed = 0;
  for (int tries = 0; tries < 3000 && placed < wanted; ++tries) {
    double x = rng.Uniform(minX + 100, maxX - 100), z = rng.Uniform(minZ + 100, maxZ - 100);
    double room = clearance(x, z);
    double g = c.groundY;
    if (c.theme == Coast && x >= seaX - 40) continue;
    switch (c.theme) {
      case Mountain:
        if (room > 700 && rng.Next() % 3 == 0) {
          double r = rng.Uniform(250, 450);
          if (room < r + 150) continue;
          Cone(deco, x, z, r, g, g + rng.Uniform(220, 520), 10, MatDecoC);
        } else {
          if (room < 60) continue;
          // One draw per statement: the order of a call's arguments is the compiler's choice.
          double radius = rng.Uniform(22, 32);
          double height = rng.Uniform(80, 120);
          Box(deco, x, z, 4, 4, g, g + 22, MatDecoB, MatDecoB);
          Cone(deco, x, z, radius, g + 18, g + height, 7, MatDecoA);
        }
        break;
      case City: {
        double hx = rng.Uniform(40, 90), hz = rng.Uniform(40, 90);
        if (room < std::hypot(hx, hz) + 50) continue;
        int mat = MatDecoA + int(rng.Next() % 3);
        Box(deco, x, z, hx, hz, g, g + rng.Uniform(80, 420), mat, MatWallTop);
        break;
      }
      case Desert:
        if (room > 600 && rng.Next() % 4 == 0) {
          double r = rng.Uniform(200, 380);
          if (room < r * 1.5 + 100) continue;
          // A pyramid: four faces.
          V3 top{x, g + r * 0.9, z};
          V3 b[4] = {{x - r, g, z - r}, {x + r, g, z - r}, {x + r, g, z + r}, {x - r, g, z + r}};
          for (int k = 0; k < 4; ++k) {
            V3 a = b[k], d = b[(k + 1) % 4];
            deco->Tri(a, d, top, MatDecoC, {(a.x + d.x) / 2 - x, 0.5, (a.z + d.z) / 2 - z});
          }
        } else {
          if (room < 50) continue;
          double h = rng.Uniform(40, 80);
          Box(deco, x, z, 5, 5, g, g + h, MatDecoA, MatDecoA);
          Box(deco, x + 11, z, 6, 4, g + h * 0.45, g + h * 0.5, MatDecoA, MatDecoA);
          Box(deco, x + 15, z, 3, 3, g + h * 0.5, g + h * 0.75, MatDecoA, MatDecoA);
        }
        break;
      case Coast: {
        if (room < 50) continue;
        double h = rng.Uniform(60, 95);
        Box(deco, x, z, 3.5, 3.5, g, g + h, MatDecoB, MatDecoB);
        // Fronds: four leaves sloping down from the top.
        for (int k = 0; k < 4; ++k) {
          double a = k * 1.5707963 + rng.Uniform(0, 0.4);
          double ex = x + std::cos(a) * 38, ez = z + std::sin(a) * 38;
          double px = -std::sin(a) * 9, pz = std::cos(a) * 9;
          deco->Tri({x + px, g + h, z + pz}, {x - px, g + h, z - pz}, {ex, g + h - 18, ez}, MatDecoA, kUp);
        }
        break;
      }
    }
    ++placed;
  }
}

struct Models {
  std::string course, map;
};

// The mission goal between distances sa and sb of the last (straight) leg: tiles of the goal
// frame in rows whose joints are offset like bricks, set in narrow road strips. Items take only
// road and dash as ground, so an object rolling over the goal is always close enough to a strip
// not to fall through; a kart's centre, wherever it crosses the goal, passes over some tile
// farther than its radius from every strip, where the goal is its first ground. Strips between
// rows of different joints are triangulated from one row's vertices to the next, so every edge
// is shared.
void AddGoalZone(const CourseLayout& c, double sa, double sb, const std::vector<double>& columns, Mesh* road,
                 Mesh* goal) {
  // Tiles about 20.5 x 19.5 in strips 0.25 wide, 2.5 along the walls: a kart's centre meets a
  // spot beyond its radius from every strip, 9.5 long (the fastest kart's step), in one row or
  // the next wherever it crosses; an object rolling across a tile, or off a wall, sinks less than
  // its radius before a strip holds it up again. Mission half widths of 65 and 75 give tiles
  // 20.6 and 20.5 wide; much wider ones would let objects sink through.
  const double kStrip = 0.25, kWallStrip = 2.5, kTileLength = 19.5, kMinTileWidth = 20.3;
  const double width = 2 * c.halfWidth, length = sb - sa;
  const int rows = std::max(1, int((length - kStrip) / (kTileLength + kStrip)));
  const double tileLength = kTileLength;  // the last strip takes what is left
  const int tiles = std::max(2, int((width - 2 * kWallStrip + kStrip) / (kMinTileWidth + kStrip)));
  const double tileWidth = (width - 2 * kWallStrip - kStrip * (tiles - 1)) / tiles;
  // Across the road, v runs from the right wall (0) to the left wall (width).
  auto at = [&](double s, double v) {
    Sample a = c.path.At(s);
    double off = c.halfWidth - v;
    return V3{a.x + a.dz * off, a.y, a.z - a.dx * off};
  };
  // Tile spans of the two kinds of row: even rows run from wall to wall, odd rows sit on their joints.
  std::vector<std::pair<double, double>> spans[2];
  for (int k = 0; k < tiles; ++k) {
    double v0 = kWallStrip + k * (tileWidth + kStrip);
    spans[0].push_back({v0, v0 + tileWidth});
  }
  for (int k = 0; k + 1 < tiles; ++k) {
    double v0 = kWallStrip + (tileWidth + kStrip) / 2 + k * (tileWidth + kStrip);
    spans[1].push_back({v0, v0 + tileWidth});
  }
  std::vector<double> cuts[2], edge;
  for (int r = 0; r < 2; ++r) {
    cuts[r].push_back(0);
    for (const auto& [v0, v1] : spans[r]) cuts[r].push_back(v0), cuts[r].push_back(v1);
    cuts[r].push_back(width);
  }
  for (double u : columns) edge.push_back(c.halfWidth - u);
  // A strip from the vertices a at distance sa to the vertices b at sb, both lists from 0 to width.
  auto strip = [&](double s0, const std::vector<double>& a, double s1, const std::vector<double>& b) {
    size_t i = 0, j = 0;
    while (i + 1 < a.size() || j + 1 < b.size()) {
      if (j + 1 >= b.size() || (i + 1 < a.size() && a[i + 1] <= b[j + 1])) {
        road->Tri(at(s0, a[i]), at(s1, b[j]), at(s0, a[i + 1]), MatLineB, kUp);
        ++i;
      } else {
        road->Tri(at(s0, a[i]), at(s1, b[j]), at(s1, b[j + 1]), MatLineB, kUp);
        ++j;
      }
    }
  };
  double s = sa;
  const std::vector<double>* below = &edge;
  for (int r = 0; r < rows; ++r) {
    const std::vector<double>& row = cuts[r % 2];
    strip(s, *below, s + kStrip, row);
    s += kStrip;
    for (size_t k = 0; k + 1 < row.size(); ++k) {
      double v0 = row[k], v1 = row[k + 1], mid = (v0 + v1) / 2;
      int tile = -1;
      for (size_t t = 0; t < spans[r % 2].size(); ++t)
        if (mid > spans[r % 2][t].first && mid < spans[r % 2][t].second) tile = int(t);
      if (tile >= 0)
        goal->Quad(at(s, v0), at(s, v1), at(s + tileLength, v1), at(s + tileLength, v0),
                   (tile + r) % 2 ? MatGoal : MatLineA, kUp);
      else
        road->Quad(at(s, v0), at(s, v1), at(s + tileLength, v1), at(s + tileLength, v0), MatLineB, kUp);
    }
    s += tileLength;
    below = &row;
  }
  strip(s, *below, sb, edge);
}

Models BuildModels(const CourseLayout& c) {
  const std::vector<double> u = ColumnOffsets(c);
  const size_t cols = u.size() - 1;
  const auto& S = c.path.samples;
  const size_t n = S.size();
  const size_t intervals = c.cellFrame.size();
  auto point = [&](size_t i, double off, double dy) {
    const Sample& a = S[i % n];
    return V3{a.x + a.dz * off, a.y + dy, a.z - a.dx * off};
  };
  Mesh road("road"), wall("wall"), dash("dash"), unused("unused", 0), goal("goal");
  // Shared grid vertices per frame.
  std::vector<std::vector<int>> ids[2];
  Mesh* byFrame[2] = {&road, &dash};
  for (auto& t : ids) t.assign(n + 1, std::vector<int>(cols + 1, -1));
  auto vid = [&](int f, size_t i, size_t k) {
    int& id = ids[f][i][k];
    if (id < 0) id = byFrame[f]->Add(point(i, u[k], 0));
    return id;
  };
  // The interval of the start line (gate 0) gets a checker.
  size_t startCell = size_t(-1);
  for (size_t i = 0; i < intervals; ++i) {
    double s0 = S[i].s, s1 = i + 1 < n ? S[i + 1].s : c.path.length;
    if (c.gateS[0] >= s0 && c.gateS[0] < s1) startCell = i;
  }
  // The goal's intervals (whole rows at the end of a mission course) are laid as tiles below.
  size_t goalFrom = intervals, goalTo = 0;
  for (size_t i = 0; i < intervals; ++i)
    if (c.cellFrame[i][0] == 4) goalFrom = std::min(goalFrom, i), goalTo = i + 1;
  for (size_t i = 0; i < intervals; ++i) {
    for (size_t k = 0; k < cols; ++k) {
      int frame = c.cellFrame[i][k];
      if (frame == 4) continue;
      int f = frame == 2 ? 1 : 0;
      int mat;
      if (frame == 2) {
        mat = MatDash;
      } else if (k == 0 || k + 1 == cols) {
        mat = (i % 2) ? MatKerbA : MatKerbB;
      } else if (i == startCell) {
        mat = k % 2 ? MatLineA : MatLineB;
      } else {
        mat = (i / 2) % 2 ? MatRoadAlt : MatRoad;
      }
      const int corners[4] = {vid(f, i, k), vid(f, i, k + 1), vid(f, i + 1, k + 1), vid(f, i + 1, k)};
      auto uv = [&](int id) { return Flat(byFrame[f]->v[size_t(id)].x, byFrame[f]->v[size_t(id)].z); };
      byFrame[f]->Face({corners[0], corners[1], corners[2], corners[3]}, mat, kUp,
                       {uv(corners[0]), uv(corners[1]), uv(corners[2]), uv(corners[3])});
    }
  }
  if (goalFrom < goalTo) AddGoalZone(c, S[goalFrom].s, S[goalTo].s, u, &road, &goal);
  // Walls face the road; their tops and outer sides are scenery.
  const double H = c.wallHeight, T = 8;
  // The wall picture runs along the course and down from the wall's top.
  auto along = [&](size_t i, double y, double top) {
    double s = i < n ? S[i].s : c.path.length;
    return Uv{s / kWallTexture, (top - y) / kWallTexture};
  };
  for (size_t i = 0; i < intervals; ++i) {
    for (int side = -1; side <= 1; side += 2) {
      double w = side * c.halfWidth;
      V3 inward{-side * S[i].dz, 0, side * S[i].dx};
      V3 a = point(i, w, -2), b = point(i + 1, w, -2), t1 = point(i + 1, w, H), t0 = point(i, w, H);
      wall.Quad(a, b, t1, t0, MatWall, inward,
                {along(i, a.y, t0.y), along(i + 1, b.y, t1.y), along(i + 1, t1.y, t1.y), along(i, t0.y, t0.y)});
      double wo = side * (c.halfWidth + T);
      unused.Quad(point(i, w, H), point(i + 1, w, H), point(i + 1, wo, H), point(i, wo, H), MatWallTop, kUp);
      V3 h0 = point(i, wo, H), h1 = point(i + 1, wo, H), lo0 = point(i, wo, 0), lo1 = point(i + 1, wo, 0);
      lo0.y = lo1.y = c.groundY;
      unused.Quad(h0, h1, lo1, lo0, MatWall, {-inward.x, 0, -inward.z},
                  {along(i, h0.y, h0.y), along(i + 1, h1.y, h1.y), along(i + 1, lo1.y, h1.y), along(i, lo0.y, h0.y)});
    }
  }
  if (!c.path.closed) {
    // End walls across the road at both ends of a mission course.
    for (int end = 0; end < 2; ++end) {
      size_t i = end ? n - 1 : 0;
      double f = end ? -1 : 1;
      V3 ahead{S[i].dx * f, 0, S[i].dz * f};
      // Across the end wall the picture runs from one side to the other.
      auto across = [&](double off, double y) { return Uv{(c.halfWidth - off) / kWallTexture, (H - y) / kWallTexture}; };
      wall.Quad(point(i, c.halfWidth, -2), point(i, -c.halfWidth, -2), point(i, -c.halfWidth, H),
                point(i, c.halfWidth, H), MatWall, ahead,
                {across(c.halfWidth, -2), across(-c.halfWidth, -2), across(-c.halfWidth, H), across(c.halfWidth, H)});
      auto back = [&](double off, double dy) {
        V3 p = point(i, off, dy);
        return V3{p.x - ahead.x * T, p.y, p.z - ahead.z * T};
      };
      double w = c.halfWidth + T;
      unused.Quad(point(i, w, H), point(i, -w, H), back(-w, H), back(w, H), MatWallTop, kUp);
      V3 b0 = back(w, 0), b1 = back(-w, 0);
      b0.y = b1.y = c.groundY;
      unused.Quad(back(w, H), back(-w, H), b1, b0, MatWall, {-ahead.x, 0, -ahead.z},
                  {across(w, H), across(-w, H), across(-w, c.groundY), across(w, c.groundY)});
    }
  }
  AddScenery(c, &unused);

  // Road, walls and ground wear the shared course pictures, named from the package's folder.
  const std::string pictures = c.mission ? "../../../Course/Texture/" : "../Texture/";
  std::vector<MqoMaterial> mats;
  for (int k = 0; k < MaterialCount; ++k) {
    std::string texture;
    if (k == MatRoad || k == MatRoadAlt) texture = pictures + "Road.png";
    if (k == MatWall) texture = pictures + "Wall.dds";
    if (k == MatGround || k == MatGroundAlt) texture = pictures + "Ground.png";
    mats.push_back({kMaterialNames[k], kPalettes[c.theme][k], texture});
  }
  Models out;
  out.course = MqoText(mats, {road, wall, dash, unused, goal});

  // The mini-map: the road as a light ribbon on a dark edge, flat at y 0.
  Mesh map("map", 0);
  for (size_t i = 0; i < intervals; ++i) {
    double e = c.halfWidth + 14;
    auto flat = [&](size_t j, double off, double y) {
      V3 p = point(j, off, 0);
      p.y = y;
      return p;
    };
    map.Quad(flat(i, e, -2), flat(i + 1, e, -2), flat(i + 1, -e, -2), flat(i, -e, -2), 1, kUp);
    int frame = 0;
    for (int f : c.cellFrame[i]) frame = std::max(frame, f);
    int mat = i == startCell ? 3 : frame == 4 ? 2 : frame == 2 ? 4 : 0;
    map.Quad(flat(i, c.halfWidth, 0), flat(i + 1, c.halfWidth, 0), flat(i + 1, -c.halfWidth, 0),
             flat(i, -c.halfWidth, 0), mat, kUp);
  }
  out.map = MqoText({{"road", {0.92f, 0.92f, 0.92f}, ""},
                     {"edge", {0.15f, 0.15f, 0.20f}, ""},
                     {"goal", {1.00f, 0.85f, 0.10f}, ""},
                     {"start", {0.95f, 0.15f, 0.15f}, ""},
                     {"dash", {0.20f, 0.85f, 1.00f}, ""}},
                    {map});
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

void AddPackage(const CourseLayout& c, FileSet* files) {
  std::vector<std::string> info{Num(c.startX) + " " + Num(c.startY) + " " + Num(-c.startZ), std::to_string(c.laps),
                                Num(c.mapViewSize, 0),
                                Num(c.shadowArea[0], 0) + " " + Num(c.shadowArea[1], 0) + " " +
                                    Num(c.shadowArea[2], 0) + " " + Num(c.shadowArea[3], 0)};
  std::vector<std::string> gates{std::to_string(c.gates.size())};
  for (const Gate& g : c.gates) gates.push_back(Num(g.x1) + " " + Num(-g.z1) + " " + Num(g.x2) + " " + Num(-g.z2));
  std::vector<std::string> route{std::to_string(c.routeX.size())};
  for (size_t i = 0; i < c.routeX.size(); ++i) route.push_back(Num(c.routeX[i]) + " " + Num(-c.routeZ[i]));
  std::vector<std::string> objects{std::to_string(c.objects.size())};
  for (const ObjectLine& o : c.objects)
    objects.push_back(std::to_string(o.kind) + " " + Num(o.x) + " " + Num(o.y) + " " + Num(-o.z) + " " +
                      std::to_string(o.parameter));
  (*files)[c.folder + "Info.txt"] = EncodeCourseText(info);
  (*files)[c.folder + "CheckPoint.txt"] = EncodeCourseText(gates);
  (*files)[c.folder + "Route.txt"] = EncodeCourseText(route);
  (*files)[c.folder + "Object.txt"] = EncodeCourseText(objects);
  if (c.mission)
    (*files)[c.folder + "MissionRunInfo.txt"] =
        EncodeCourseText({std::to_string(c.goal), std::to_string(c.engineClass)});
  Models m = BuildModels(c);
  (*files)[c.folder + "CourseModel.mqo"] = Bytes(m.course);
  (*files)[c.folder + "MapModel.mqo"] = Bytes(m.map);
}

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec;
}

}  // namespace

std::vector<uint8_t> EncodeCourseText(const std::vector<std::string>& lines) {
  std::vector<uint8_t> out{0xFF, 0xFE};
  for (const std::string& line : lines) {
    for (char ch : line) out.push_back(uint8_t(ch)), out.push_back(0);
    out.insert(out.end(), {'\r', 0, '\n', 0});
  }
  return out;
}

bool DecodeCourseText(const std::vector<uint8_t>& bytes, std::vector<std::string>* lines, std::string* why) {
  lines->clear();
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    *why = "no UTF-16LE byte order mark";
    return false;
  }
  if (bytes.size() % 2) {
    *why = "odd byte count";
    return false;
  }
  std::string line;
  for (size_t i = 2; i < bytes.size(); i += 2) {
    char16_t ch = char16_t(bytes[i] | bytes[i + 1] << 8);
    if (ch == u'\r' && i + 3 < bytes.size() && bytes[i + 2] == '\n' && bytes[i + 3] == 0) {
      lines->push_back(line);
      line.clear();
      i += 2;
      continue;
    }
    if (ch == u'\r' || ch == u'\n') {
      *why = "line " + std::to_string(lines->size() + 1) + " ends without CR LF";
      return false;
    }
    if (ch >= 0x80) {
      *why = "line " + std::to_string(lines->size() + 1) + " has a character outside ASCII";
      return false;
    }
    line.push_back(char(ch));
    if (line.size() > 127) {
      *why = "line " + std::to_string(lines->size() + 1) + " is longer than 127 characters";
      return false;
    }
  }
  if (!line.empty()) {
    *why = "the last line ends without CR LF";
    return false;
  }
  return true;
}

std::vector<PackageId> ListPackages() {
  std::vector<PackageId> out;
  char buf[64];
  for (int n = 1; n <= 12; ++n) {
    std::snprintf(buf, sizeof buf, "Data\\Course\\Course%02d\\", n);
    out.push_back({buf, false, 0, 0});
  }
  for (int l = 0; l < 5; ++l)
    for (int m = 0; m < 5; ++m) {
      std::snprintf(buf, sizeof buf, "Data\\MissionRun\\Level%d\\Mission%d\\", l + 1, m + 1);
      out.push_back({buf, true, l, m});
    }
  return out;
}

void GenerateCoursePackages(FileSet* files) {
  datagen::AddCourseTextures(files);
  std::vector<std::string> problems;
  std::vector<CourseLayout> layouts = BuildAllLayouts(&problems);
  for (const std::string& p : problems) std::cerr << "coursegen: " << p << "\n";
  for (const CourseLayout& c : layouts)
    if (!c.path.samples.empty()) AddPackage(c, files);
}

int WriteCoursePackages(const std::string& dataDir) {
  FileSet files;
  GenerateCoursePackages(&files);
  for (const auto& [path, bytes] : files) {
    std::string p = dataDir + "/" + path.substr(5);  // below "Data\"
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!MakeDirs(p.substr(0, p.rfind('/')))) return -1;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return -1;
  }
  return 0;
}

int AddCoursePackages(FileSet* files, const std::string& previewDir) {
  FileSet mine;
  GenerateCoursePackages(&mine);
  int result = ValidateAll(mine, false);
  if (!previewDir.empty() && (!MakeDirs(previewDir) || WritePreviews(mine, previewDir) != 0)) result = -1;
  for (auto& [path, bytes] : mine) (*files)[path] = std::move(bytes);
  return result;
}

bool ReadPackagesFromDisk(const std::string& dataDir, FileSet* files) {
  static const char* const kNames[] = {"Info.txt", "CheckPoint.txt", "Route.txt", "Object.txt",
                                       "MissionRunInfo.txt", "CourseModel.mqo", "MapModel.mqo"};
  bool any = false;
  for (const PackageId& id : ListPackages()) {
    for (const char* name : kNames) {
      std::string p = dataDir + "/" + id.folder.substr(5) + name;
      std::replace(p.begin(), p.end(), '\\', '/');
      std::ifstream in(p, std::ios::binary);
      if (!in) continue;
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      (*files)[id.folder + name] = std::move(bytes);
      any = true;
    }
  }
  return any;
}

}  // namespace coursegen
