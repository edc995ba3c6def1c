// Checks a course package as the race meets it: the text files as the course reader reads
// them, the models through the kit's MQO reader and its collision queries.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>

#include "course_gen.h"
#include "course_rules.h"
#include "kit/collision.h"
#include "kit/model.h"
#include "model_object.h"

namespace coursegen {
namespace {

// A point on the ground plane, with z already in the model's sign.
struct Pt {
  double x, z;
};

// Side is the 2D cross product of the gate's direction with the point's offset from the first end.
// For a gate from (0,0) to (10,0), Side is 10 times pz, so points with negative z lie beyond the
// gate.
struct GateLine {
  double x1, z1, x2, z2;
  // Negative beyond the gate (toward the next one), positive before it.
  double Side(double px, double pz) const { return (pz - z1) * (x2 - x1) - (px - x1) * (z2 - z1); }
};

// z holds the model's sign, negated from the file value.
struct ObjectRec {
  int kind;
  double x, y, z;
  int parameter;
};

// goal and engineClass stay -1 unless a mission file is read successfully; later checks test
// engineClass < 0 for that case.
struct Package {
  double start[3] = {};
  int laps = 0;
  double mapView = 0;
  double shadow[4] = {};
  std::vector<GateLine> gates;
  std::vector<Pt> route;
  std::vector<ObjectRec> objects;
  int goal = -1, engineClass = -1;
};

// The numbers of one line: exactly count decimal fields separated by white space.
bool Numbers(const std::string& line, size_t count, std::vector<double>* out) {
  // Rejects a number with trailing text such as "1.5x", and rejects infinities and NaN. Blank
  // lines and tabs between fields are allowed. "1 2 3" passes only for a count of 3, and an empty
  // line passes only for a count of 0.
  out->clear();
  const char* p = line.c_str();
  while (true) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v) || (*end && *end != ' ' && *end != '\t')) return false;
    out->push_back(v);
    p = end;
  }
  return out->size() == count;
}

// The magnitude bound keeps the later int conversion within range.
bool IsInteger(double v) { return v == std::floor(v) && std::fabs(v) < 2147483647.0; }

// Checks one package. Run calls ReadTexts, then ReadModels, then the checks. CheckWalk fills
// walk_, which CheckGates, CheckPads and CheckObjects then read, so it must run before them. Every
// finding goes into the shared report.
class Checker {
 public:
  Checker(const FileSet& files, const PackageId& id, PackageReport* report)
      : files_(files), id_(id), r_(report) {}
  ~Checker() {
    // Only a handle that CreateModelFromGeometry returned as positive is released.
    if (model_ > 0) DeleteModel(model_);
  }
  void Run();

 private:
  void Error(const std::string& s) { r_->errors.push_back(s); }
  // At most a few reports of one kind, then a count.
  void Limited(const std::string& key, const std::string& s) {
    // counts_ keeps one tally per key. The first three cases are listed, the fourth adds a summary
    // line, and later ones are silent.
    int& n = counts_[key];
    if (++n <= 3) Error(s);
    else if (n == 4) Error(key + ": further cases not listed");
  }
  const std::vector<uint8_t>* File(const char* name) {
    auto it = files_.find(id_.folder + name);
    return it == files_.end() ? nullptr : &it->second;
  }
  bool Lines(const char* name, std::vector<std::string>* lines) {
    const std::vector<uint8_t>* b = File(name);
    if (!b) {
      Error(std::string(name) + " is missing");
      return false;
    }
    std::string why;
    if (!DecodeCourseText(*b, lines, &why)) {
      Error(std::string(name) + ": " + why);
      return false;
    }
    return true;
  }
  bool ReadTexts();
  bool ReadModels();
  // Ground straight below (x, z): the frame met first from above, or -1.
  int Ground(double x, double z, double* y = nullptr) {
    CollisionHit hit;
    // The vertical segment spans heights from 20000 down to -20000, and frame -1 searches every
    // frame, so a wall frame above the road would be reported too.
    CheckModelLineCollision(&hit, model_, -1, {float(x), 20000, float(z)}, {float(x), -20000, float(z)});
    if (hit.hitFlag != 1) return -1;
    if (y) *y = hit.hitPosition.y;
    return hit.frameIndex;
  }
  // The frame a kart sphere (radius 5) at (x, y, z) takes as its ground: the first listed
  // polygon of frames 0, 2 or 4.
  int KartGround(double x, double y, double z) {
    // Hits are taken in list order, so the first qualifying frame wins, not the nearest.
    CollisionHitList l = CheckModelSphereCollision(model_, -1, {float(x), float(y), float(z)}, 5.0f);
    int f = -1;
    for (int k = 0; k < l.hitCount; ++k) {
      int fr = l.hits[k].frameIndex;
      if (l.hits[k].hitFlag == 1 && (fr == 0 || fr == 2 || fr == 4)) {
        f = fr;
        break;
      }
    }
    FreeCollisionHits(&l);
    return f;
  }
  bool WallWithin(double x, double y, double z, double radius) {
    // Only frame 1 (the walls) is searched. Any entry in the list counts, without a hitFlag test.
    CollisionHitList l = CheckModelSphereCollision(model_, 1, {float(x), float(y), float(z)}, float(radius));
    bool any = l.hitCount > 0;
    FreeCollisionHits(&l);
    return any;
  }
  // Distance to the first wall along a horizontal ray, or -1; facing tells whether it faces back.
  // A ray that runs exactly through the seam of two wall polygons may slip between them, so a
  // miss is tried again a little to each side.
  double WallAlong(double x, double y, double z, double dx, double dz, double len, bool* facing) {
    // Each retry shifts the start along (-dz, dx), square to the ray, and the first hit wins.
    for (double side : {0.0, 0.31, -0.29}) {
      double sx = x - dz * side, sz = z + dx * side;
      CollisionHit hit;
      Vector3 a{float(sx), float(y), float(sz)}, b{float(sx + dx * len), float(y), float(sz + dz * len)};
      CheckModelLineCollision(&hit, model_, 1, a, b);
      if (hit.hitFlag != 1) continue;
      *facing = hit.normal.x * dx + hit.normal.z * dz < 0;
      return std::hypot(hit.hitPosition.x - sx, hit.hitPosition.z - sz);
    }
    return -1;
  }
  void CheckFrames();
  void CheckEnclosure();
  void CheckGrid();
  void CheckRoute();
  void CheckWalk();
  void CheckGates();
  void CheckPads();
  void CheckObjects();
  void CheckBounds();
  void CheckTime();
  void CheckMovers();
  void CheckDriving();
  void DriveOnce(uint32_t seed);
  std::vector<Pt> Slots() const;
  std::vector<Pt> DrivePath(double offset) const;
  void SimulateGates(const std::vector<Pt>& path, const char* label);

  const FileSet& files_;
  PackageId id_;
  PackageReport* r_;
  Package p_;
  ModelGeometry course_, map_;
  KitHandle model_ = -1;
  std::map<std::string, int> counts_;
  std::vector<Pt> walk_;  // the drive path sampled every 5 units
};

// Errors are collected and parsing goes on. ok turns false only when a start position, a counted
// file or the mission file cannot be read. z values are negated on reading, but the shadow area is
// kept as written.
bool Checker::ReadTexts() {
  std::vector<std::string> L;
  std::vector<double> v;
  bool ok = true;
  if (Lines("Info.txt", &L)) {
    if (L.size() != 4) Error("Info.txt: " + std::to_string(L.size()) + " lines, 4 wanted");
    if (L.size() >= 4 && Numbers(L[0], 3, &v)) {
      // The returned position stores z negated.
      p_.start[0] = v[0], p_.start[1] = v[1], p_.start[2] = -v[2];
    } else {
      Error("Info.txt: line 1 is not a start position"), ok = false;
    }
    if (L.size() >= 4 && Numbers(L[1], 1, &v) && IsInteger(v[0]) && v[0] >= 1) p_.laps = int(v[0]);
    else Error("Info.txt: line 2 is not a lap count of 1 or more");
    if (L.size() >= 4 && Numbers(L[2], 1, &v) && v[0] > 0) p_.mapView = v[0];
    else Error("Info.txt: line 3 is not a mini-map view size");
    if (L.size() >= 4 && Numbers(L[3], 4, &v) && v[0] < v[2] && v[1] < v[3]) {
      for (int k = 0; k < 4; ++k) p_.shadow[k] = v[size_t(k)];  // not negated
    } else {
      Error("Info.txt: line 4 is not a shadow area (minX minZ maxX maxZ)");
    }
  } else {
    ok = false;
  }
  auto counted = [&](const char* name, size_t fields, int minCount, int capacity, auto take) {
    std::vector<std::string> lines;
    if (!Lines(name, &lines)) return false;
    std::vector<double> n;
    if (lines.empty() || !Numbers(lines[0], 1, &n) || !IsInteger(n[0])) {
      Error(std::string(name) + ": line 1 is not a count");
      return false;
    }
    int count = int(n[0]);
    if (count < minCount || count > capacity) {
      Error(std::string(name) + ": count " + std::to_string(count) + " outside " + std::to_string(minCount) +
            ".." + std::to_string(capacity));
      return false;
    }
    if (lines.size() != size_t(count) + 1) {
      Error(std::string(name) + ": " + std::to_string(lines.size() - 1) + " data lines for a count of " +
            std::to_string(count));
      return false;
    }
    for (int k = 1; k <= count; ++k) {
      if (!Numbers(lines[size_t(k)], fields, &n)) {
        Error(std::string(name) + ": line " + std::to_string(k + 1) + " does not hold " + std::to_string(fields) +
              " numbers");
        return false;
      }
      take(n);
    }
    return true;
  };
  ok &= counted("CheckPoint.txt", 4, 2, 256, [&](const std::vector<double>& n) {
    // Both gate ends have their z negated.
    p_.gates.push_back({n[0], -n[1], n[2], -n[3]});
  });
  ok &= counted("Route.txt", 2, 2, 256, [&](const std::vector<double>& n) { p_.route.push_back({n[0], -n[1]}); });
  ok &= counted("Object.txt", 5, 0, 256, [&](const std::vector<double>& n) {
    if (!IsInteger(n[0]) || !IsInteger(n[4])) Error("Object.txt: a kind or parameter is not an integer");
    // A kind or parameter that is not whole is still kept, truncated by the int conversion.
    p_.objects.push_back({int(n[0]), n[1], n[2], -n[3], int(n[4])});
  });
  const std::vector<uint8_t>* mission = File("MissionRunInfo.txt");
  if (!id_.mission) {
    if (mission) Error("a race course holds MissionRunInfo.txt");
  } else if (Lines("MissionRunInfo.txt", &L)) {
    // The file must have exactly two lines: a goal, then an engine class from 0 to 3.
    if (L.size() != 2 || !Numbers(L[0], 1, &v) || !IsInteger(v[0])) {
      Error("MissionRunInfo.txt: line 1 is not a goal");
    } else {
      p_.goal = int(v[0]);
      if (!Numbers(L[1], 1, &v) || !IsInteger(v[0]) || v[0] < 0 || v[0] > 3) Error("MissionRunInfo.txt: engine class outside 0..3");
      else p_.engineClass = int(v[0]);
    }
  } else {
    ok = false;
  }
  return ok;
}

// Both models must load, but only the course model gets a collision handle. A handle that is not
// positive fails the read.
bool Checker::ReadModels() {
  const char* names[2] = {"CourseModel.mqo", "MapModel.mqo"};
  ModelGeometry* out[2] = {&course_, &map_};
  for (int k = 0; k < 2; ++k) {
    const std::vector<uint8_t>* b = File(names[k]);
    if (!b) {
      Error(std::string(names[k]) + " is missing");
      return false;
    }
    // Without a path: the checks need the shapes, not the pictures the materials name.
    if (ReadMqoModel(b->data(), b->size(), nullptr, out[k]) != 0) {
      Error(std::string(names[k]) + " does not load through the MQO reader");
      return false;
    }
  }
  model_ = CreateModelFromGeometry(course_);
  return model_ > 0;
}

// Leftover indices beyond a multiple of three are not counted.
int TriangleCount(const ModelFrame& f) {
  size_t n = 0;
  for (const ModelMesh& m : f.meshes) n += m.indices.size() / 3;
  return int(n);
}

// The normal is (b - a) x (c - a), so its direction follows the winding. Zero-area triangles are
// skipped. The callback receives a unit normal whose y component is the upward tilt.
template <typename F>
void ForTriangles(const ModelFrame& f, F fn) {
  for (const ModelMesh& m : f.meshes)
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      Vector3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
              c = m.vertices[m.indices[t + 2]].position;
      double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
      double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (len <= 0) continue;
      fn(a, b, c, nx / len, ny / len, nz / len);
    }
}

void Checker::CheckFrames() {
  static const char* const kRole[5] = {"road", "walls", "dash pads", "unused", "goal"};
  if (course_.frames.size() != 5) {
    Error("CourseModel.mqo has " + std::to_string(course_.frames.size()) +
          " objects; 5 wanted (road, walls, dash, unused, goal)");
    return;
  }
  if (TriangleCount(course_.frames[0]) == 0) Error("CourseModel.mqo: the road is empty");
  if (TriangleCount(course_.frames[1]) == 0) Error("CourseModel.mqo: the walls are empty");
  // Goal 3 missions end on the diamonds (see CheckObjects), so they need no goal polygon.
  bool wantGoal = id_.mission && p_.goal != 3;
  int goalCount = TriangleCount(course_.frames[4]);
  if (!id_.mission && goalCount) Error("CourseModel.mqo: a race course has a goal, which would end the race");
  if (wantGoal && !goalCount) Error("CourseModel.mqo: the mission has no goal polygon");
  int total = 0;
  for (int f = 0; f < 5; ++f) total += TriangleCount(course_.frames[size_t(f)]);
  r_->notes.push_back("triangles " + std::to_string(total));
  // ny below 0.7 means tilted more than about 45.6 degrees from upward.
  for (int f : {0, 2, 4}) {
    int down = 0;
    ForTriangles(course_.frames[size_t(f)], [&](Vector3, Vector3, Vector3, double, double ny, double) {
      if (ny < 0.7) ++down;
    });
    if (down) Error(std::to_string(down) + " " + kRole[f] + " polygons do not face up");
  }
  // Each wall polygon has road in front of it.
  int away = 0, flat = 0;
  ForTriangles(course_.frames[1], [&](Vector3 a, Vector3 b, Vector3 c, double nx, double ny, double nz) {
    // Walls with |ny| above 0.5 count as flat and are not probed.
    if (std::fabs(ny) > 0.5) {
      ++flat;
      return;
    }
    double h = std::hypot(nx, nz);
    double cx = (a.x + b.x + c.x) / 3, cz = (a.z + b.z + c.z) / 3;
    // Probes 10 units out along the horizontal normal; that spot must lie over road, dash or goal.
    int front = Ground(cx + nx / h * 10, cz + nz / h * 10);
    if (front != 0 && front != 2 && front != 4) ++away;
  });
  if (flat) Error(std::to_string(flat) + " wall polygons lie flat");
  if (away) Error(std::to_string(away) + " wall polygons do not face the road");
  int mapTriangles = 0, mapDown = 0;
  for (const ModelFrame& f : map_.frames) {
    mapTriangles += TriangleCount(f);
    ForTriangles(f, [&](Vector3, Vector3, Vector3, double, double ny, double) { mapDown += ny < 0.7; });
  }
  if (!mapTriangles) Error("MapModel.mqo is empty");
  if (mapDown) Error(std::to_string(mapDown) + " map polygons do not face the camera above");
}

// Twelve slots for a race and one for a mission, in rows of four. Slot 5 sits 20 along x and 32
// back in z from the start.
std::vector<Pt> Checker::Slots() const {
  std::vector<Pt> out;
  int karts = id_.mission ? 1 : 12;
  for (int j = 0; j < karts; ++j)
    out.push_back({p_.start[0] + 20 * (j % 4), p_.start[2] - (4 * j + 12 * (j / 4))});
  return out;
}

// Every edge of the drivable surface that no other road, dash or goal polygon shares must
// have a wall standing on it: the walls enclose the course completely.
void Checker::CheckEnclosure() {
  // Vertices are rounded to hundredths, so corners that agree to within 0.005 are shared. Each
  // edge key is sorted so both directions count as one. An edge counted once is a boundary, and
  // all keeps one copy of each edge.
  std::map<std::pair<std::array<int64_t, 3>, std::array<int64_t, 3>>, int> edges;
  auto key = [](Vector3 v) {
    return std::array<int64_t, 3>{std::llround(v.x * 100.0), std::llround(v.y * 100.0), std::llround(v.z * 100.0)};
  };
  std::vector<std::pair<Vector3, Vector3>> all;
  for (int f : {0, 2, 4})
    ForTriangles(course_.frames[size_t(f)], [&](Vector3 a, Vector3 b, Vector3 c, double, double, double) {
      Vector3 v[3] = {a, b, c};
      for (int k = 0; k < 3; ++k) {
        auto ka = key(v[k]), kb = key(v[(k + 1) % 3]);
        if (kb < ka) std::swap(ka, kb);
        if (++edges[{ka, kb}] == 1) all.push_back({v[k], v[(k + 1) % 3]});
      }
    });
  for (const auto& [a, b] : all) {
    auto ka = key(a), kb = key(b);
    if (kb < ka) std::swap(ka, kb);
    if (edges[{ka, kb}] != 1) continue;
    // The probe is lifted 3 units and uses a sphere of radius 2 against the walls.
    Vector3 m{(a.x + b.x) / 2, (a.y + b.y) / 2 + 3, (a.z + b.z) / 2};
    if (!WallWithin(m.x, m.y, m.z, 2))
      Limited("open edge", "the road's edge near (" + std::to_string(int(m.x)) + ", " + std::to_string(int(-m.z)) +
                               ") has no wall");
  }
}

void Checker::CheckGrid() {
  // There are at least two gates, because CheckPoint.txt is read with a minimum count of 2.
  const size_t N = p_.gates.size();
  int j = 0;
  for (Pt s : Slots()) {
    std::string slot = "grid slot " + std::to_string(j++);
    double y = 0;
    int f = Ground(s.x, s.z, &y);
    // Slots must lie over frame 0 itself; a dash or goal polygon under a slot fails.
    if (f != 0) {
      Error(slot + " is not over the road");
      continue;
    }
    if (std::fabs(y - p_.start[1]) > 1.5) Error(slot + " is not at road height (road " + std::to_string(y) + ")");
    if (WallWithin(s.x, y + 1, s.z, 6)) Error(slot + " touches a wall");
    // A slot must lie before gate 0 (positive side) and beyond the last gate (negative side).
    if (p_.gates[0].Side(s.x, s.z) <= 0) Error(slot + " is past gate 0");
    if (p_.gates[N - 1].Side(s.x, s.z) >= 0) Error(slot + " is not beyond the last gate");
  }
}

void Checker::CheckRoute() {
  for (size_t k = 0; k < p_.route.size(); ++k) {
    double y = 0;
    int f = Ground(p_.route[k].x, p_.route[k].z, &y);
    if (f != 0 && f != 2 && f != 4) {
      Limited("route", "route point " + std::to_string(k) + " is not over the road");
      continue;
    }
    if (WallWithin(p_.route[k].x, y + 1, p_.route[k].z, 45))
      Limited("route clearance", "route point " + std::to_string(k) + " lies within 45 of a wall");
  }
}

// Grid slot 0, then the route points in order: two laps on a race course, once on a mission.
std::vector<Pt> Checker::DrivePath(double offset) const {
  std::vector<Pt> pts{Slots()[0]};
  const size_t n = p_.route.size();
  std::vector<Pt> route(p_.route);
  // Each point moves square to the chord between its neighbours, by (dz, -dx) / len times offset.
  // At a mission's ends the point itself serves as the missing neighbour. A chord of zero length
  // leaves the point where it is.
  if (offset != 0) {
    for (size_t k = 0; k < n; ++k) {
      Pt a = p_.route[k > 0 ? k - 1 : (id_.mission ? 0 : n - 1)];
      Pt b = p_.route[k + 1 < n ? k + 1 : (id_.mission ? n - 1 : 0)];
      double dx = b.x - a.x, dz = b.z - a.z, len = std::hypot(dx, dz);
      if (len > 0) route[k] = {p_.route[k].x + dz / len * offset, p_.route[k].z - dx / len * offset};
    }
  }
  // A race path runs two laps and returns to the first route point. Segments are cut to at most 5
  // units: a 12-unit segment becomes 3 steps of 4.
  int laps = id_.mission ? 1 : 2;
  for (int l = 0; l < laps; ++l) pts.insert(pts.end(), route.begin(), route.end());
  if (!id_.mission) pts.push_back(route[0]);
  std::vector<Pt> out{pts[0]};
  for (size_t k = 1; k < pts.size(); ++k) {
    double dx = pts[k].x - pts[k - 1].x, dz = pts[k].z - pts[k - 1].z;
    // A zero-length segment still gives one step, which repeats the point.
    int steps = std::max(1, int(std::ceil(std::hypot(dx, dz) / 5)));
    for (int s = 1; s <= steps; ++s) out.push_back({pts[k - 1].x + dx * s / steps, pts[k - 1].z + dz * s / steps});
  }
  return out;
}

// The lap rules on one kart driven along the path.
void Checker::SimulateGates(const std::vector<Pt>& path, const char* label) {
  // g is the next gate, and g == N means gate 0 again. progress starts at -1 so that crossing gate
  // 0 from the grid brings it to 0.
  const int N = int(p_.gates.size());
  int g = 0, progress = -1, lap = 1;
  std::string where = std::string(" (") + label + ")";
  for (size_t k = 1; k < path.size(); ++k) {
    Pt a = path[k - 1], b = path[k];
    double stepZ = b.z - a.z;
    // g above N means gate 0 was crossed on a step that did not move toward +z, so the lap reset
    // never happened.
    if (g > N) {
      Error("gate 0 is crossed while moving toward -z" + where);
      return;
    }
    int fg = g < N ? g : 0;
    const GateLine& G = p_.gates[size_t(fg)];
    if (G.Side(b.x, b.z) < 0) {
      double sa = G.Side(a.x, a.z), sb = G.Side(b.x, b.z);
      if (sa < 0) {
        Limited("gate order", "gate " + std::to_string(fg) + " counts before it is reached: the road before it lies beyond its line" + where);
      } else {
        // Interpolates where the step meets the gate line and projects that point onto the gate,
        // with u in 0..1 inside the span. For sa 3 and sb -1, t is 0.75.
        double t = sa / (sa - sb);
        double cx = a.x + (b.x - a.x) * t, cz = a.z + (b.z - a.z) * t;
        double gx = G.x2 - G.x1, gz = G.z2 - G.z1;
        double u = ((cx - G.x1) * gx + (cz - G.z1) * gz) / (gx * gx + gz * gz);
        if (u < 0 || u > 1) Limited("gate span", "the route crosses gate " + std::to_string(fg) + "'s line outside the gate" + where);
      }
      ++g, ++progress;
    }
    // Crossing gate 0 at a lap's end sets g to N + 1. A step toward +z then restarts the count at
    // gate 1 and adds a lap.
    if (stepZ > 0 && g == N + 1) g = 1, ++lap;
    // bg is the last gate passed. If the kart is back before its line, the pass is undone.
    int bg = g > 0 ? g - 1 : N - 1;
    if (bg >= N) bg = N - 1;
    if (p_.gates[size_t(bg)].Side(b.x, b.z) > 0) {
      Limited("gate back", "gate " + std::to_string(bg) + " is taken back: the road after it lies before its line (reversed gate?)" + where);
      --g, --progress;
    }
    // Moving toward -z with no gate passed means gate 0 was recrossed backwards, so a lap is taken
    // off.
    if (stepZ < 0 && g == 0) g = N, --lap;
    if (g < 0) {
      Error("the kart is left before every gate" + where);
      return;
    }
  }
  // A race passes gate 0 three times over its two laps. With N = 4 that gives progress 8 and lap
  // 3; a mission gives N - 1 and lap 1.
  int wantProgress = id_.mission ? N - 1 : 2 * N, wantLap = id_.mission ? 1 : 3;
  if (progress != wantProgress || lap != wantLap)
    Error("driving the route gives progress " + std::to_string(progress) + " and lap " + std::to_string(lap) +
          ", expected " + std::to_string(wantProgress) + " and " + std::to_string(wantLap) + where);
}

void Checker::CheckWalk() {
  walk_ = DrivePath(0);
  size_t end = walk_.size();
  // Half the samples plus 2 covers the grid start and one full lap.
  if (!id_.mission) end = std::min(end, walk_.size() / 2 + 2);  // one lap is enough for the geometry
  for (size_t k = 1; k < end; ++k) {
    // Across the road: square to the route's direction over 80 units (the route zigzags
    // between diamonds).
    Pt a = walk_[k > 8 ? k - 8 : 0], b = walk_[k];
    // Taking samples 8 back and 8 ahead at 5-unit spacing gives the 80-unit span.
    Pt c = walk_[std::min(walk_.size() - 1, k + 8)];
    double dx = c.x - a.x, dz = c.z - a.z, len = std::hypot(dx, dz);
    if (len <= 0) continue;
    dx /= len, dz /= len;
    double y = 0;
    int f = Ground(b.x, b.z, &y);
    char at[64];
    std::snprintf(at, sizeof at, " near (%.0f, %.0f)", b.x, -b.z);
    if (f != 0 && f != 2 && f != 4) {
      Limited("walk ground", std::string("the route leaves the road") + at);
      continue;
    }
    for (int side = -1; side <= 1; side += 2) {
      bool facing = false;
      // Rays start 3 above the ground and reach 1200 units on each side, along side times (dz,
      // -dx).
      double d = WallAlong(b.x, y + 3, b.z, side * dz, -side * dx, 1200, &facing);
      if (d < 0) Limited("enclosure", std::string("no wall on the ") + (side > 0 ? "right" : "left") + at);
      else if (!facing) Limited("facing", std::string("a wall faces away from the road") + at);
      else if (d < 20) Limited("close", std::string("the route runs within 20 of a wall") + at);
    }
  }
  if (id_.mission) {
    // Both ends of a mission course are closed.
    bool facing = false;
    // The start ray points back against the direction to sample 20, about 100 units ahead. The end
    // ray runs on from 20 samples back. Both reach 600 units and must hit a wall that faces them.
    Pt s = walk_[0], n = walk_[std::min<size_t>(walk_.size() - 1, 20)];
    double dx = n.x - s.x, dz = n.z - s.z, len = std::hypot(dx, dz);
    double y = 0;
    Ground(s.x, s.z, &y);
    if (len > 0 && (WallAlong(s.x, y + 3, s.z, -dx / len, -dz / len, 600, &facing) < 0 || !facing))
      Error("no wall closes the course behind the start");
    Pt e = walk_.back(), q = walk_[walk_.size() > 21 ? walk_.size() - 21 : 0];
    dx = e.x - q.x, dz = e.z - q.z, len = std::hypot(dx, dz);
    Ground(e.x, e.z, &y);
    if (len > 0 && (WallAlong(e.x, y + 3, e.z, dx / len, dz / len, 600, &facing) < 0 || !facing))
      Error("no wall closes the course beyond the end of the route");
  }
}

// The route and the two 30-unit offsets must all satisfy the lap rules.
void Checker::CheckGates() {
  SimulateGates(walk_, "route");
  SimulateGates(DrivePath(30), "30 right of the route");
  SimulateGates(DrivePath(-30), "30 left of the route");
  for (size_t k = 0; k < p_.gates.size(); ++k) {
    const GateLine& G = p_.gates[k];
    double mx = (G.x1 + G.x2) / 2, mz = (G.z1 + G.z2) / 2, y = 0;
    int f = Ground(mx, mz, &y);
    if (f != 0 && f != 2 && f != 4) {
      Error("gate " + std::to_string(k) + " does not lie across the road");
      continue;
    }
    double half = std::hypot(G.x2 - G.x1, G.z2 - G.z1) / 2;
    for (int end = 0; end < 2; ++end) {
      double ex = end ? G.x2 : G.x1, ez = end ? G.z2 : G.z1;
      bool facing = false;
      // The ray direction is a unit vector toward each end. It runs 400 past the end so that a
      // wall beyond the end is still found, and that wall fails the 2-unit tolerance.
      double d = WallAlong(mx, y + 3, mz, (ex - mx) / half, (ez - mz) / half, half + 400, &facing);
      if (d < 0 || d > half + 2)
        Error("gate " + std::to_string(k) + " does not reach the wall at its " + (end ? "second" : "first") + " point");
    }
  }
}

void Checker::CheckPads() {
  // A kart must be able to stand on every dash and goal polygon: somewhere on it (the centroid,
  // or halfway from there to the middle of a side) no road lies within its radius.
  for (int f : {2, 4}) {
    // A triangle passes if the kart sphere, at the centroid or at one of the three points halfway
    // to a side midpoint, takes this frame as its first listed ground.
    int buried = 0;
    ForTriangles(course_.frames[size_t(f)], [&](Vector3 a, Vector3 b, Vector3 c, double, double, double) {
      const Vector3 g{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
      const Vector3 sides[3] = {{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2},
                                {(b.x + c.x) / 2, (b.y + c.y) / 2, (b.z + c.z) / 2},
                                {(c.x + a.x) / 2, (c.y + a.y) / 2, (c.z + a.z) / 2}};
      bool stands = KartGround(g.x, g.y, g.z) == f;
      for (const Vector3& m : sides)
        stands = stands || KartGround((g.x + m.x) / 2, (g.y + m.y) / 2, (g.z + m.z) / 2) == f;
      if (!stands) ++buried;
    });
    if (buried) Error(std::to_string(buried) + (f == 2 ? " dash" : " goal") + " polygons lie within a kart's reach of the road");
  }
  // Along the route, every dash pad met must be long enough for a kart at 12 units a frame.
  size_t end = id_.mission ? walk_.size() : walk_.size() / 2 + 2;
  // Each walk sample over a dash pad, with the kart standing on it, adds 5 units. A run of one or
  // two samples, 5 or 10 units, is flagged. A run still open at the end of the range is not
  // checked.
  double run = 0;
  for (size_t k = 0; k < end; ++k) {
    double y = 0;
    int f = Ground(walk_[k].x, walk_[k].z, &y);
    if (f == 2 && KartGround(walk_[k].x, y, walk_[k].z) == 2) {
      run += 5;
    } else {
      if (run > 0 && run < 15) Limited("pad depth", "a dash pad is too short for a fast kart to land on");
      run = 0;
    }
  }
  if (!id_.mission || p_.goal == 3) return;
  // The goal is tiles among strips of road: the fastest kart of the class on a dash, whatever its
  // phase along the route and wherever across the road it drives, must land on a tile at least once.
  const double step = FastestKartStep(p_.engineClass);
  for (double side : {0.0, 30.0, -30.0}) {
    std::vector<Pt> path = side == 0 ? walk_ : DrivePath(side);
    std::vector<double> along{0};
    for (size_t k = 1; k < path.size(); ++k)
      along.push_back(along.back() + std::hypot(path[k].x - path[k - 1].x, path[k].z - path[k - 1].z));
    for (double phase = 0; phase < step; phase += step / 8) {
      bool landed = false;
      size_t k = 0;
      // Each sample position must be over the goal from above and also be the kart sphere's first
      // ground. The first phase that never lands reports once for that side and stops.
      for (double d = phase; d <= along.back() && !landed; d += step) {
        while (k + 2 < along.size() && along[k + 1] < d) ++k;
        double t = along[k + 1] > along[k] ? (d - along[k]) / (along[k + 1] - along[k]) : 0;
        double x = path[k].x + (path[k + 1].x - path[k].x) * t, z = path[k].z + (path[k + 1].z - path[k].z) * t;
        double y = 0;
        if (Ground(x, z, &y) == 4 && KartGround(x, y, z) == 4) landed = true;
      }
      if (!landed) {
        Limited("goal landing", side == 0 ? std::string("the route never reaches the goal")
                                          : "a fast kart " + std::to_string(int(side)) + " beside the route crosses the goal without landing on it");
        break;
      }
    }
  }
}

void Checker::CheckObjects() {
  // The table has room for kinds up to 127, and only kinds up to 66 are counted.
  int perKind[128] = {};
  std::vector<const ObjectRec*> pads, targets;
  for (const ObjectRec& o : p_.objects) {
    bool known = (o.kind >= 0 && o.kind <= 7) || (o.kind >= 64 && o.kind <= 66);
    if (!known) {
      Error("object kind " + std::to_string(o.kind) + " is unknown");
      continue;
    }
    ++perKind[o.kind];
    if (o.kind >= 64 && !id_.mission) Error("a race course places Mission Run objects");
    if (o.kind == 6) pads.push_back(&o);
    if (o.kind == 7) targets.push_back(&o);
    double y = 0;
    int f = Ground(o.x, o.z, &y);
    bool onRoad = f == 0 || f == 2 || f == 4;
    char at[80];
    std::snprintf(at, sizeof at, "object kind %d at (%.0f, %.0f)", o.kind, o.x, -o.z);
    switch (o.kind) {
      case 0:
      case 64:
      case 65:
      case 66:
        if (!onRoad) Limited("object road", std::string(at) + " is not over the road");
        else if (o.y - y < 0 || o.y - y > 10) Limited("object height", std::string(at) + " floats or is buried");
        break;
      case 4:
      case 5: {
        // The object must start 15 to 30 units above road. One sample every 10 frames moves it 20
        // units. Each sample must lie over road or dash, not the goal.
        if (!onRoad || o.y - y < 15 || o.y - y > 30) Error(std::string(at) + " does not start on the road");
        // Rolls 2 a frame toward -x or -z for its lifetime.
        for (int t = 0; t <= o.parameter; t += 10) {
          double x = o.x - (o.kind == 4 ? 2.0 * t : 0), z = o.z - (o.kind == 5 ? 2.0 * t : 0);
          int g = Ground(x, z);
          if (g != 0 && g != 2) {
            Error(std::string(at) + " rolls off the road");
            break;
          }
        }
        break;
      }
      case 1:
      case 2: {
        bool meets = false;
        // Samples the swing from -80 to +80 in steps of 10, along x for kind 1 and along z for
        // kind 2.
        for (double d = -80; d <= 80; d += 10) {
          int g = Ground(o.x + (o.kind == 1 ? d : 0), o.z + (o.kind == 2 ? d : 0));
          meets |= g == 0 || g == 2;
        }
        if (!meets) Error(std::string(at) + " never swings over the road");
        break;
      }
      case 6:
      case 7:
        if (!onRoad) Error(std::string(at) + " is not over the road");
        break;
      case 3:
        // Statues stand beside the road: karts would drive through them.
        if (onRoad) Error(std::string(at) + " stands on the road");
        break;
      default:
        break;
    }
  }
  if (perKind[0] > 256 || perKind[1] + perKind[2] > 64 || perKind[3] > 64 || perKind[4] + perKind[5] > 64 ||
      perKind[6] > 3 || perKind[7] > 3 || perKind[64] > 256 || perKind[65] > 256 || perKind[66] > 256)
    Error("objects beyond a table's capacity");
  // Pads and targets pair by file order: the k-th pad goes with the k-th target.
  if (perKind[6] != perKind[7]) Error("jump pads and targets do not pair");
  if (id_.mission && p_.goal == 3 && perKind[66] == 0) Error("a diamond mission without diamonds");
  // The fifth mission's goal text names how many diamonds to collect; the run ends when the last
  // one placed is taken, so the two must agree.
  if (id_.mission && id_.index == 4 && perKind[66] != MissionDiamondCount(id_.level))
    Error(std::to_string(perKind[66]) + " diamonds are placed; the mission select promises " +
          std::to_string(MissionDiamondCount(id_.level)));
  // Diamonds lie on the route.
  for (const ObjectRec& o : p_.objects) {
    if (o.kind != 66) continue;
    double best = 1e30;
    // Walk samples lie 5 apart, so 11 allows for a diamond between two samples.
    for (Pt w : walk_) best = std::min(best, std::hypot(w.x - o.x, w.z - o.z));
    if (best > 11) Limited("diamond", "a diamond lies off the route");
  }
  // Each jump pad's flight, launched where the route first comes within 140, lands on the road.
  for (size_t k = 0; k < pads.size() && k < targets.size(); ++k) {
    const ObjectRec& pad = *pads[k];
    size_t at = walk_.size();
    double y = 0;
    // The distance is 3D, using the ground height below each sample. y keeps the height of the
    // first sample within reach as the launch height.
    for (size_t w = 0; w < walk_.size(); ++w) {
      Ground(walk_[w].x, walk_[w].z, &y);
      if (std::sqrt(std::pow(walk_[w].x - pad.x, 2) + std::pow(y - pad.y, 2) + std::pow(walk_[w].z - pad.z, 2)) <= 140) {
        at = w;
        break;
      }
    }
    if (at == walk_.size()) {
      Error("the route never reaches jump pad " + std::to_string(k));
      continue;
    }
    // Only the stretch leading to the pad passes within its reach, once a lap.
    int entries = 0;
    bool inside = false;
    // The count covers one lap of the race path, or the whole mission path.
    size_t lap = id_.mission ? walk_.size() : walk_.size() / 2;
    for (size_t w = 0; w < lap; ++w) {
      double gy = 0;
      Ground(walk_[w].x, walk_[w].z, &gy);
      bool in = std::sqrt(std::pow(walk_[w].x - pad.x, 2) + std::pow(gy - pad.y, 2) + std::pow(walk_[w].z - pad.z, 2)) <= 140;
      if (in && !inside) ++entries;
      inside = in;
    }
    if (entries != 1) Error("the route passes jump pad " + std::to_string(k) + "'s reach " + std::to_string(entries) + " times a lap");
    double x = walk_[at].x, z = walk_[at].z;
    double dx = targets[k]->x - x, dy = targets[k]->y - y, dz = targets[k]->z - z;
    // The horizontal velocity covers the offset in 180 frames. Gravity is 1.225 * 0.05 = 0.06125 a
    // frame. Any target within 140 counts as a landing within 600 frames.
    double vx = dx / 180, vz = dz / 180, vy = (dy - 0.5 * 180 * 180 * 1.225 * 0.05) / 180;
    bool landed = false;
    for (int f = 0; f < 600 && !landed; ++f) {
      vy += 1.225 * 0.05;
      x += vx, y -= vy, z += vz;
      for (const ObjectRec* t : targets)
        if (std::sqrt(std::pow(x - t->x, 2) + std::pow(y - t->y, 2) + std::pow(z - t->z, 2)) <= 140) landed = true;
    }
    int g = Ground(x, z);
    if (!landed) Error("the flight from jump pad " + std::to_string(k) + " never reaches a target");
    else if (g != 0 && g != 2) Error("the flight from jump pad " + std::to_string(k) + " comes down off the road");
  }
}

// Mission shells (kind 64) and whirlwinds (65) move for as long as the run lasts, bouncing off
// the walls: run as the race moves them (velocity (1.2, 0, 1.2), gravity, one push out of a wall
// with the velocity reflected, set onto the first road or dash polygon within their radius) for
// a minute, none may fall off the course, through the goal or out of an open end.
void Checker::CheckMovers() {
  // The wall search radius grows with speed, so a wall reached within one frame's move is still
  // found.
  constexpr float kRadius = 5.0f;
  for (const ObjectRec& o : p_.objects) {
    if (o.kind != 64 && o.kind != 65) continue;
    double groundY = 0;
    Ground(o.x, o.z, &groundY);
    Vector3 p{float(o.x), float(o.y), float(o.z)}, v{1.2f, 0, 1.2f};
    for (int frame = 0; frame < 60 * 60; ++frame) {
      v.y -= 0.05f;
      if (v.y < -9.0f) v.y = -9.0f;
      p = {p.x + v.x, p.y + v.y, p.z + v.z};
      const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      CollisionHitList walls = CheckModelSphereCollision(model_, 1, p, kRadius + speed);
      for (int h = 0; h < walls.hitCount; ++h) {
        const CollisionHit& w = walls.hits[h];
        if (w.hitFlag != 1 || !CheckSphereTriangle(p, kRadius, w.vertices[0], w.vertices[1], w.vertices[2])) continue;
        // One push a frame, one normal's length out of the wall, with the velocity reflected about
        // that normal.
        p = {p.x + w.normal.x, p.y + w.normal.y, p.z + w.normal.z};
        const float d = v.x * w.normal.x + v.y * w.normal.y + v.z * w.normal.z;
        v = {v.x - 2 * d * w.normal.x, v.y - 2 * d * w.normal.y, v.z - 2 * d * w.normal.z};
        break;
      }
      FreeCollisionHits(&walls);
      CollisionHitList ground = CheckModelSphereCollision(model_, -1, p, kRadius);
      for (int h = 0; h < ground.hitCount; ++h) {
        const CollisionHit& g = ground.hits[h];
        // Only road and dash hold a mover, so one over the goal keeps falling and is reported.
        if (g.hitFlag == 1 && (g.frameIndex == 0 || g.frameIndex == 2)) {
          p.y = g.hitPosition.y;
          v.y = 0;
          break;
        }
      }
      FreeCollisionHits(&ground);
      // A fall counts once the mover is a radius below the ground at its start, and is checked for
      // 3600 frames.
      if (p.y < groundY - kRadius) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "the %s from (%.0f, %.0f) falls off the course near (%.0f, %.0f) after %.1f s",
                      o.kind == 64 ? "moving shell" : "whirlwind", o.x, -o.z, p.x, -p.z, frame / 60.0);
        Limited("mover", buf);
        break;
      }
    }
  }
}

void Checker::CheckBounds() {
  double minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
  // Frame 3 is left out of the bounds.
  for (int f : {0, 1, 2, 4})
    for (const ModelMesh& m : course_.frames[size_t(f)].meshes)
      for (const ModelVertex& v : m.vertices) {
        minX = std::min(minX, double(v.position.x)), maxX = std::max(maxX, double(v.position.x));
        minZ = std::min(minZ, double(v.position.z)), maxZ = std::max(maxZ, double(v.position.z));
      }
  if (minX < p_.shadow[0] || minZ < p_.shadow[1] || maxX > p_.shadow[2] || maxZ > p_.shadow[3])
    Error("the shadow area does not cover the course");
  double extent = std::max(maxX - minX, maxZ - minZ);
  double cx = (minX + maxX) / 2, cz = (minZ + maxZ) / 2;
  // With an extent of 4000, the centre must lie within 200 of the origin and the view size must
  // fall between 4000 and 6000.
  if (std::fabs(cx) > 0.05 * extent || std::fabs(cz) > 0.05 * extent) Error("the course is not centred on the origin");
  if (p_.mapView < extent || p_.mapView > 1.5 * extent) Error("the mini-map view size does not fit the course");
  double mminX = 1e30, mmaxX = -1e30, mminZ = 1e30, mmaxZ = -1e30;
  for (const ModelFrame& f : map_.frames)
    for (const ModelMesh& m : f.meshes)
      for (const ModelVertex& v : m.vertices) {
        mminX = std::min(mminX, double(v.position.x)), mmaxX = std::max(mmaxX, double(v.position.x));
        mminZ = std::min(mminZ, double(v.position.z)), mmaxZ = std::max(mmaxZ, double(v.position.z));
      }
  // Each side of the map model must lie within 60 units of the course's matching side.
  if (std::fabs(mminX - minX) > 60 || std::fabs(mmaxX - maxX) > 60 || std::fabs(mminZ - minZ) > 60 ||
      std::fabs(mmaxZ - maxZ) > 60)
    Error("the map model does not match the course");
}

void Checker::CheckTime() {
  std::vector<Pt> pts{Slots()[0]};
  // The route is measured once from grid slot 0, closing back to the first point for a race.
  pts.insert(pts.end(), p_.route.begin(), p_.route.end());
  if (!id_.mission) pts.push_back(p_.route[0]);
  double len = 0;
  for (size_t k = 1; k < pts.size(); ++k) len += std::hypot(pts[k].x - pts[k - 1].x, pts[k].z - pts[k - 1].z);
  char buf[200];
  if (!id_.mission) {
    std::snprintf(buf, sizeof buf, "lap %.0f units, %.1f s at 150cc", len, RunSeconds(1, len));
    r_->notes.push_back(buf);
    return;
  }
  if (p_.engineClass < 0) return;
  MissionLimit lim = GetMissionLimit(id_.level, id_.index);
  double top = SlowestKart(p_.engineClass).topSpeed / 10;
  double t = RunSeconds(p_.engineClass, len);
  std::snprintf(buf, sizeof buf, "goal %d, class %d: route %.0f units / top speed %.1f = %.1f s (%.1f s from a standing start); limits A %d s, C %d s",
                p_.goal, p_.engineClass, len, top, len / (top * 60), t, lim.a, lim.c);
  r_->notes.push_back(buf);
  // Measured from a standing start with the slowest kart. With a C limit of 40, the run must take
  // no more than 34 s.
  if (t > lim.a) Error(std::string("no one could finish within the A limit: ") + buf);
  else if (t > 0.85 * lim.c) Error(std::string("not comfortably within the C limit: ") + buf);
}

// A kart driven as the computer drivers drive (straight at the next route point plus a random
// offset, one push out of a wall a frame, set onto the ground) must get round: a lap of a race
// course with the offsets, a mission to its end without them.
void Checker::CheckDriving() {
  for (uint32_t seed : {12345u, 777u, 4242u}) {
    DriveOnce(seed);
    if (id_.mission) break;  // no offsets: one run says it all
  }
}

void Checker::DriveOnce(uint32_t seed) {
  // A race uses class 1. A mission without an engine class passes -1, which SlowestKart clamps to
  // class 0.
  const KartSpeed k = SlowestKart(id_.mission ? p_.engineClass : 1);
  const double cap = k.topSpeed / 10;
  const size_t n = p_.route.size();
  double x = Slots()[0].x, z = Slots()[0].z, y = p_.start[1], vy = 0, speed = 0;
  double ox = 0, oz = 0;
  size_t target = 0;
  auto offset = [&]() {
    if (id_.mission) return 0.0;
    // A linear congruential step. Bits from 8 up, modulo 81, give an offset from -40 to +40.
    seed = seed * 1664525u + 1013904223u;
    return double(int((seed >> 8) % 81) - 40);
  };
  const int N = int(p_.gates.size());
  int g = 0, progress = -1, pushes = 0, frames = 0;
  double routeLength = 0;
  for (size_t i = 1; i < n; ++i) routeLength += std::hypot(p_.route[i].x - p_.route[i - 1].x, p_.route[i].z - p_.route[i - 1].z);
  // For a route of 6000 and a cap of 3 units a frame, the limit is 6400 + 600 = 7000 frames.
  const int limit = int(3 * (routeLength + 400) / cap) + 600;
  bool done = false;
  for (; frames < limit && !done; ++frames) {
    double px = p_.route[target].x + ox, pz = p_.route[target].z + oz;
    double a = std::atan2(pz - z, px - x);
    speed = std::min(speed + k.acceleration, cap);
    double lastZ = z;
    x += std::cos(a) * speed, z += std::sin(a) * speed;
    vy = std::max(vy - 0.05, -9.0);
    y += vy;
    // A target is reached within 30 in the sum of |dx| and |dz|. Each new target gets fresh
    // offsets.
    if (std::fabs(px - x) + std::fabs(pz - z) <= 30) {
      if (id_.mission && target + 1 == n) done = true;
      target = (target + 1) % n;
      ox = offset(), oz = offset();
    }
    Vector3 c{float(x), float(y), float(z)};
    CollisionHitList walls = CheckModelSphereCollision(model_, 1, c, 5.0f);
    for (int h = 0; h < walls.hitCount; ++h) {
      const CollisionHit& w = walls.hits[h];
      if (CheckSphereTriangle(c, 5.0f, w.vertices[0], w.vertices[1], w.vertices[2])) {
        x += w.normal.x, y += w.normal.y, z += w.normal.z;
        ++pushes;
        break;
      }
    }
    FreeCollisionHits(&walls);
    c = {float(x), float(y), float(z)};
    CollisionHitList ground = CheckModelSphereCollision(model_, -1, c, 5.0f);
    for (int h = 0; h < ground.hitCount; ++h) {
      const CollisionHit& w = ground.hits[h];
      // The goal holds the kart only on a mission. The ground normal's x and z also nudge the
      // kart.
      if (w.hitFlag == 1 && (w.frameIndex == 0 || w.frameIndex == 2 || (id_.mission && w.frameIndex == 4))) {
        if (vy < 1.001) {
          y = w.hitPosition.y, vy = 0;
          x += w.normal.x, z += w.normal.z;
        }
        break;
      }
    }
    FreeCollisionHits(&ground);
    // A kart 300 below the start has fallen off, and the run ends stuck.
    if (y < p_.start[1] - 300) break;
    // The lap rules, as far as a lap.
    double stepZ = z - lastZ;
    int fg = g < N ? g : 0;
    // Passes are counted as in SimulateGates but without any back-crossing checks. A race is done
    // after N passes, which is one lap back to gate 0; a mission is done only at its last route
    // point.
    if (g <= N && p_.gates[size_t(fg)].Side(x, z) < 0) ++g, ++progress;
    if (stepZ > 0 && g == N + 1) g = 1;
    if (!id_.mission && progress >= N) done = true;
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "a driven kart: %s in %.1f s, %d wall pushes", done ? "round" : "stuck", frames / 60.0, pushes);
  r_->notes.push_back(buf);
  if (!done) {
    std::snprintf(buf, sizeof buf, "a kart driven along the route gets stuck near (%.0f, %.0f)", x, -z);
    Error(buf);
  }
  // For goal 1, any wall push fails the mission.
  if (id_.mission && p_.goal == 1 && pushes) Error("driving the route of an avoid-walls mission touches a wall");
  if (id_.mission && done && p_.engineClass >= 0 && frames > GetMissionLimit(id_.level, id_.index).a * 60)
    Error("a kart driven along the route misses the A limit");
}

void Checker::Run() {
  // Later checks need the parsed texts, the collision model and exactly five frames, so each
  // failure stops the run.
  if (!ReadTexts()) return;
  if (!ReadModels()) return;
  CheckFrames();
  if (course_.frames.size() != 5) return;
  CheckEnclosure();
  CheckGrid();
  CheckRoute();
  CheckWalk();
  CheckGates();
  CheckPads();
  CheckObjects();
  CheckBounds();
  CheckTime();
  CheckMovers();
  CheckDriving();
}

}  // namespace

PackageReport ValidatePackage(const FileSet& files, const PackageId& id) {
  PackageReport report;
  report.folder = id.folder;
  Checker(files, id, &report).Run();
  return report;
}

int ValidateAll(const FileSet& files, bool verbose) {
  int failed = 0, seen = 0;
  for (const PackageId& id : ListPackages()) {
    bool any = false;
    for (const auto& [path, bytes] : files)
      if (path.compare(0, id.folder.size(), id.folder) == 0) any = true;
    if (!any) {
      std::cerr << id.folder << ": missing\n";
      ++failed;
      continue;
    }
    ++seen;
    PackageReport r = ValidatePackage(files, id);
    if (verbose || !r.errors.empty()) {
      std::cout << r.folder << (r.errors.empty() ? " ok" : " FAILED") << "\n";
      if (verbose)
        for (const std::string& n : r.notes) std::cout << "  " << n << "\n";
      for (const std::string& e : r.errors) std::cerr << "  " << r.folder << ": " << e << "\n";
    }
    if (!r.errors.empty()) ++failed;
  }
  if (verbose) std::cout << seen << " packages checked, " << failed << " failed\n";
  // The result is -1 if any package failed or was missing, and 0 otherwise.
  return failed ? -1 : 0;
}

}  // namespace coursegen
