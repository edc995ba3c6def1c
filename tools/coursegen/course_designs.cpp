// The 37 course designs and everything placed along their centre lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "course_layout.h"
#include "course_rules.h"

namespace coursegen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 30;

struct RaceDesign {
  Theme theme;
  double lapLength;
  double halfWidth;
  double elevation;  // highest rise of the road
  int dashPads, stones, roundObstacles, itemRows;
  bool jump;
  std::vector<Corner> corners;  // driving order; P0 lies on the start straight, which heads +z
};

// Lap lengths suit the karts: about 35-45 s a lap at 150cc.
const RaceDesign kRaces[12] = {
    // Mountain: a gentle oval, switchback hairpins, a long climb with S-bends.
    {Mountain, 5200, 75, 60, 2, 0, 0, 4, false,
     {{0, 0, 0}, {0, 700, 430}, {-1000, 700, 430}, {-1000, -700, 430}, {0, -700, 430}}},
    {Mountain, 7000, 70, 160, 2, 2, 0, 4, false,
     {{0, 0, 0}, {0, 1200, 200}, {-460, 1200, 200}, {-460, 300, 200}, {-920, 300, 200}, {-920, 1200, 200},
      {-1380, 1200, 200}, {-1380, -600, 320}, {0, -600, 320}}},
    {Mountain, 9000, 70, 220, 2, 2, 0, 5, true,
     {{0, 0, 0}, {0, 1500, 300}, {-500, 2000, 260}, {-200, 2500, 260}, {-700, 3000, 300}, {-2000, 3000, 300},
      {-2000, -500, 300}, {0, -500, 300}}},
    // City: square blocks, a wide boulevard with swinging obstacles, a staircase of chicanes.
    {City, 6000, 70, 0, 2, 0, 0, 4, false,
     {{0, 0, 0}, {0, 900, 160}, {-600, 900, 160}, {-600, 1500, 160}, {-1400, 1500, 160}, {-1400, 300, 160},
      {-900, 300, 160}, {-900, -400, 160}, {0, -400, 160}}},
    {City, 7000, 90, 0, 2, 0, 2, 4, false,
     {{0, 0, 0}, {0, 1400, 260}, {-700, 1400, 200}, {-700, 800, 200}, {-1300, 800, 200}, {-1300, 1400, 200},
      {-2000, 1400, 260}, {-2000, -500, 260}, {0, -500, 260}}},
    {City, 7500, 70, 0, 3, 0, 0, 5, false,
     {{0, 0, 0}, {0, 600, 150}, {450, 600, 150}, {450, 1100, 150}, {900, 1100, 150}, {900, 1600, 150},
      {1500, 1600, 220}, {1500, -400, 220}, {0, -400, 220}}},
    // Desert: fast sweepers, a long highway, a canyon of hairpins with falling rocks.
    {Desert, 7500, 75, 0, 2, 0, 0, 4, false,
     {{0, 0, 0}, {0, 2200, 420}, {-1800, 700, 420}, {-1300, -500, 420}, {0, -500, 420}}},
    {Desert, 9000, 75, 0, 3, 0, 0, 5, true,
     {{0, 0, 0}, {0, 2800, 330}, {-650, 3300, 300}, {-1300, 2800, 330}, {-1300, -100, 330}, {-700, -700, 330},
      {0, -700, 330}}},
    {Desert, 8500, 70, 0, 2, 3, 0, 4, false,
     {{0, 0, 0}, {0, 1500, 190}, {-500, 1500, 190}, {-500, 500, 190}, {-1000, 500, 190}, {-1000, 1900, 260},
      {-1800, 1900, 260}, {-1800, -500, 300}, {0, -500, 300}}},
    // Coast: S-bends along the shore, a cliff road, a harbour with a jump and obstacles.
    {Coast, 7200, 70, 0, 2, 0, 0, 4, false,
     {{0, 0, 0}, {0, 600, 200}, {320, 920, 200}, {0, 1240, 200}, {320, 1560, 200}, {0, 1880, 200},
      {0, 2500, 300}, {-1000, 2500, 300}, {-1000, -400, 300}, {0, -400, 300}}},
    {Coast, 8000, 70, 0, 2, 0, 0, 5, false,
     {{0, 0, 0}, {0, 1000, 280}, {600, 1600, 280}, {600, 2300, 300}, {-300, 2800, 300}, {-1200, 2300, 300},
      {-1200, 1400, 260}, {-700, 900, 260}, {-1200, 400, 260}, {-1200, -500, 300}, {0, -500, 300}}},
    {Coast, 8500, 90, 0, 2, 0, 2, 5, true,
     {{0, 0, 0}, {0, 2000, 320}, {-600, 2600, 320}, {-1700, 2600, 320}, {-1700, -200, 320}, {-1100, -800, 320},
      {0, -800, 320}}},
};

struct MissionDesign {
  int goal;         // 0 plain run to the goal, 1 avoid walls, 2 avoid items, 3 collect diamonds
  int engineClass;  // 0..3
  double halfWidth;  // 65 or 75: the goal's tiles are sized for these widths (AddGoalZone)
  int dashPads;
  // Corners in driving order: (0, 0) first, the first leg heading +z, the last leg heading -z
  // down past the start; z values other than the last are stretched to fit the time limit.
  std::vector<Corner> corners;
};

#define U_SHAPE {{0, 0, 0}, {0, 600, 140}, {300, 600, 140}, {300, -150, 0}}
#define HOOK {{0, 0, 0}, {0, 500, 150}, {-600, 500, 150}, {-600, 1000, 150}, {420, 1000, 150}, {420, -150, 0}}
#define STAIRS {{0, 0, 0}, {0, 400, 150}, {420, 400, 150}, {420, 800, 150}, {840, 800, 150}, {840, 1200, 150}, \
                {1260, 1200, 150}, {1260, -150, 0}}
#define DOUBLE_HAIRPIN {{0, 0, 0}, {0, 900, 150}, {330, 900, 150}, {330, 350, 150}, {660, 350, 150}, \
                        {660, 1100, 150}, {990, 1100, 150}, {990, -150, 0}}
#define SWEEP {{0, 0, 0}, {0, 500, 300}, {-500, 900, 300}, {-500, 1400, 300}, {200, 1900, 300}, {900, 1400, 300}, \
               {900, 700, 300}, {500, 400, 300}, {500, -150, 0}}
#define ZIGZAG {{0, 0, 0}, {0, 400, 220}, {-350, 700, 220}, {0, 1000, 220}, {-350, 1300, 220}, {0, 1600, 220}, \
                {600, 1600, 220}, {600, -150, 0}}
#define GRAND {{0, 0, 0}, {0, 800, 250}, {-900, 800, 250}, {-900, 1600, 250}, {0, 1600, 250}, {0, 2400, 250}, \
               {-900, 2400, 250}, {-900, 3200, 250}, {1400, 3200, 250}, {1400, 1900, 250}, {800, 1900, 250}, \
               {800, 1100, 250}, {1400, 1100, 250}, {1400, -150, 0}}

const MissionDesign kMissions[25] = {
    // The goal follows the mission number, as the mission select tells the player: 1 no wall
    // touched, 2 no green top, 3 the time alone, 4 no tornado, 5 the diamonds.
    // Level 1 (100cc): short courses.
    {1, 0, 65, 0, U_SHAPE}, {2, 0, 65, 0, U_SHAPE}, {0, 0, 65, 0, U_SHAPE}, {2, 0, 75, 0, STAIRS}, {3, 0, 65, 1, SWEEP},
    // Level 2
    {1, 1, 65, 0, HOOK}, {2, 1, 65, 1, U_SHAPE}, {0, 0, 65, 0, DOUBLE_HAIRPIN}, {2, 1, 75, 0, U_SHAPE}, {3, 1, 75, 0, ZIGZAG},
    // Level 3
    {1, 2, 65, 2, STAIRS}, {2, 1, 75, 0, HOOK}, {0, 1, 65, 0, SWEEP}, {2, 2, 75, 0, DOUBLE_HAIRPIN}, {3, 2, 75, 0, ZIGZAG},
    // Level 4
    {1, 3, 75, 0, U_SHAPE}, {2, 2, 75, 0, SWEEP}, {0, 0, 65, 0, GRAND}, {2, 3, 75, 2, HOOK}, {3, 2, 75, 0, STAIRS},
    // Level 5
    {1, 3, 75, 0, DOUBLE_HAIRPIN}, {2, 3, 75, 2, ZIGZAG}, {0, 1, 75, 0, GRAND}, {2, 3, 75, 0, SWEEP}, {3, 0, 65, 1, HOOK},
};

// Corners scaled uniformly so the lap has the wanted length (the radii stay).
std::vector<Corner> ScaleToLap(const std::vector<Corner>& c, double target, std::string* why) {
  Path at1, at2;
  std::vector<Corner> c2 = c;
  for (Corner& k : c2) k.x *= 2, k.z *= 2;
  if (!BuildPath(c, true, kStep, &at1, why) || !BuildPath(c2, true, kStep, &at2, why)) return {};
  double slope = at2.length - at1.length;
  double k = 1 + (target - at1.length) / slope;
  std::vector<Corner> out = c;
  for (Corner& p : out) p.x *= k, p.z *= k;
  if (std::getenv("COURSEGEN_DEBUG")) std::fprintf(stderr, "scale %.3f\n", k);
  return out;
}

// Mission corners stretched to the wanted length: z by k (the last corner's z stays), and x
// a little too on long runs so they keep their shape.
std::vector<Corner> Stretch(const std::vector<Corner>& c, double k) {
  std::vector<Corner> out = c;
  double kx = std::max(1.0, std::sqrt(k));
  for (size_t i = 1; i < out.size(); ++i) {
    out[i].x *= kx;
    if (i + 1 < out.size()) out[i].z *= k;
  }
  return out;
}

double Elevation(const RaceDesign& d, double s, double length) {
  if (d.elevation <= 0) return 0;
  double u = s / length;
  double a = std::sin(kPi * u), b = std::sin(3 * kPi * u);
  return d.elevation * (0.75 * a * a * a * a + 0.25 * b * b * b * b);
}

// Samples of one leg and whether it runs along an axis.
bool AxisAligned(const Leg& l) { return l.straight && (std::fabs(l.dx) > 0.9999 || std::fabs(l.dz) > 0.9999); }

int SampleIndexNear(const Path& p, double s) {
  int best = 0;
  double bd = 1e30;
  for (size_t i = 0; i < p.samples.size(); ++i) {
    double d = std::fabs(p.samples[i].s - s);
    if (d < bd) bd = d, best = int(i);
  }
  return best;
}

struct Placement {
  CourseLayout* c;
  std::vector<bool> legUsed;
  explicit Placement(CourseLayout* layout) : c(layout), legUsed(layout->path.legs.size(), false) {}

  Sample At(double s) const { return c->path.At(s); }
  void Add(int kind, double s, double u, double dy, int parameter = 0) {
    Sample a = At(s);
    c->objects.push_back({kind, a.x + a.dz * u, a.y + dy, a.z - a.dx * u, parameter});
  }
  // Straight legs outside [lo, hi) of length >= minLen, longest first.
  std::vector<int> Straights(double minLen, bool axisOnly, double lo, double hi, bool partial = false) const {
    std::vector<int> out;
    for (size_t i = 0; i < c->path.legs.size(); ++i) {
      const Leg& l = c->path.legs[i];
      if (!l.straight || legUsed[i] || l.s1 - l.s0 < minLen) continue;
      if (axisOnly && !AxisAligned(l)) continue;
      if (l.s0 < lo || l.s1 > hi) {
        // Partly inside: usable when enough of it lies inside.
        if (!partial || std::min(l.s1, hi) - std::max(l.s0, lo) < minLen) continue;
      }
      out.push_back(int(i));
    }
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
      return c->path.legs[a].s1 - c->path.legs[a].s0 > c->path.legs[b].s1 - c->path.legs[b].s0;
    });
    return out;
  }
  // A dash pad of two cells over the middle lanes at the middle of a leg.
  void DashPad(int leg, double lo, double hi) {
    const Leg& l = c->path.legs[leg];
    double a = std::max(l.s0, lo), b = std::min(l.s1, hi);
    int i = SampleIndexNear(c->path, (a + b) / 2 - 30);
    int cols = c->lanes + 2;
    for (int k = 0; k < 2; ++k)
      for (int col = 1; col + 1 < cols; ++col) {
        bool middle = c->lanes == 2 || (col >= c->lanes / 2 && col <= c->lanes / 2 + 1);
        if (middle) c->cellFrame[size_t(i + k)][size_t(col)] = 2;
      }
    legUsed[size_t(leg)] = true;
  }
};

// How far the path turns between two samples (radians, either way).
double TurnBetween(const Sample& a, const Sample& b) {
  return std::fabs(std::atan2(a.dx * b.dz - a.dz * b.dx, a.dx * b.dx + a.dz * b.dz));
}

// Gate positions from first to last: first, then one wherever the path has turned 40 degrees or
// run 500 since the previous gate (stopping 150 short of last), then last.
std::vector<double> GatesAtBends(const Path& p, double first, double last) {
  std::vector<double> gs{first};
  double turn = 0, since = 0;
  Sample prev = p.At(first);
  for (double s = first + 10; s < last - 150; s += 10) {
    Sample a = p.At(s);
    turn += TurnBetween(prev, a);
    since += 10;
    prev = a;
    if (turn >= 40 * kPi / 180 || since >= 500) {
      gs.push_back(s);
      turn = 0, since = 0;
    }
  }
  gs.push_back(last);
  return gs;
}

void PlaceRaceGatesAndRoute(CourseLayout* c) {
  const Path& p = c->path;
  const double L = p.length;
  // Gate 0 just ahead of the grid, the last gate just behind it, the others at every bend.
  const double first = 40, last = L - 128;
  c->gateS = GatesAtBends(p, first, last);
  // Route: from beyond gate 0 round to the start straight, denser in bends.
  double routeFrom = 150, routeTo = L - 150;
  double turn = 0, since = 0;
  Sample prev = p.At(routeFrom);
  c->routeX.push_back(prev.x), c->routeZ.push_back(prev.z);
  for (double s = routeFrom + 10; s <= routeTo; s += 10) {
    Sample a = p.At(s);
    turn += TurnBetween(prev, a);
    since += 10;
    prev = a;
    if (turn >= 20 * kPi / 180 || since >= 200) {
      // In bends the racing line cuts toward the inside, clear of the wall by 50.
      double u = 0;
      if (!c->path.legs[size_t(a.leg)].straight) {
        Sample b = p.At(s - 10), d = p.At(s + 10);
        double cross = b.dx * d.dz - b.dz * d.dx;
        u = (cross < 0 ? 1 : -1) * std::min(20.0, c->halfWidth - 50);
      }
      c->routeX.push_back(a.x + a.dz * u), c->routeZ.push_back(a.z - a.dx * u);
      turn = 0, since = 0;
    }
  }
}

void MakeGates(CourseLayout* c) {
  for (double s : c->gateS) {
    Sample a = c->path.At(s);
    double w = c->halfWidth + 15;
    c->gates.push_back({a.x + a.dz * w, a.z - a.dx * w, a.x - a.dz * w, a.z + a.dx * w});
  }
}

void InitCells(CourseLayout* c) {
  size_t intervals = c->path.closed ? c->path.samples.size() : c->path.samples.size() - 1;
  c->cellFrame.assign(intervals, std::vector<int>(size_t(c->lanes + 2), 0));
}

void FinishBounds(CourseLayout* c) {
  double minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
  for (const Sample& a : c->path.samples)
    for (double u : {c->halfWidth + 10, -c->halfWidth - 10}) {
      double x = a.x + a.dz * u, z = a.z - a.dx * u;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
    }
  double extent = std::max(maxX - minX, maxZ - minZ);
  c->mapViewSize = std::ceil(extent * 1.1 / 50) * 50;
  c->shadowArea[0] = std::floor((minX - 100) / 10) * 10;
  c->shadowArea[1] = std::floor((minZ - 100) / 10) * 10;
  c->shadowArea[2] = std::ceil((maxX + 100) / 10) * 10;
  c->shadowArea[3] = std::ceil((maxZ + 100) / 10) * 10;
}

// Shifts corners so the road's bounding box is centred on the origin.
std::vector<Corner> Centred(const std::vector<Corner>& corners, bool closed, double halfWidth) {
  Path p;
  std::string why;
  if (!BuildPath(corners, closed, kStep, &p, &why)) return corners;
  double minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
  for (const Sample& a : p.samples)
    for (double u : {halfWidth, -halfWidth}) {
      double x = a.x + a.dz * u, z = a.z - a.dx * u;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
    }
  double sx = std::round((minX + maxX) / 2), sz = std::round((minZ + maxZ) / 2);
  std::vector<Corner> out = corners;
  for (Corner& k : out) k.x -= sx, k.z -= sz;
  return out;
}

bool BuildRace(int n, CourseLayout* c, std::string* why) {
  const RaceDesign& d = kRaces[n];
  char folder[64];
  std::snprintf(folder, sizeof folder, "Data\\Course\\Course%02d\\", n + 1);
  c->folder = folder;
  c->theme = d.theme;
  c->halfWidth = d.halfWidth;
  c->lanes = 4;
  c->laps = 3;
  c->seed = uint32_t(1000 + n);
  std::vector<Corner> corners = ScaleToLap(d.corners, d.lapLength, why);
  if (corners.empty()) return false;
  corners = Centred(corners, true, d.halfWidth);
  if (!BuildPath(corners, true, kStep, &c->path, why)) return false;
  for (Sample& a : c->path.samples) a.y = Elevation(d, a.s, c->path.length);
  InitCells(c);
  // Grid: the first slot at P0, the rows behind it, 20 apart across the road.
  Sample start = c->path.At(0);
  c->startS = 0;
  c->startX = start.x - 30, c->startY = start.y, c->startZ = start.z;
  PlaceRaceGatesAndRoute(c);
  MakeGates(c);

  Placement pl(c);
  const double L = c->path.length;
  const double lo = 400, hi = L - 400;  // keep the start straight clear
  if (d.jump) {
    std::vector<int> legs = pl.Straights(1050, false, lo, hi);
    if (legs.empty()) {
      *why = "no straight long enough for the jump";
      return false;
    }
    const Leg& l = c->path.legs[size_t(legs[0])];
    pl.Add(6, l.s0 + 200, 0, 0);
    pl.Add(7, l.s0 + 860, 0, 0);
    pl.legUsed[size_t(legs[0])] = true;
  }
  for (int k = 0, placed = 0; placed < d.stones; ++k) {
    std::vector<int> legs = pl.Straights(420, true, lo, hi);
    if (legs.empty()) {
      *why = "no axis-aligned straight left for a stone";
      return false;
    }
    const Leg& l = c->path.legs[size_t(legs[0])];
    double len = l.s1 - l.s0;
    // The stone rolls toward -x or -z: start at the leg's end with the larger coordinate.
    bool alongX = std::fabs(l.dx) > 0.5;
    bool forward = alongX ? l.dx < 0 : l.dz < 0;
    double s = forward ? l.s0 + 60 : l.s1 - 60;
    int lifetime = int((len - 160) / 2);
    pl.Add(alongX ? 4 : 5, s, placed % 2 ? 0.3 * c->halfWidth : -0.3 * c->halfWidth, 25, lifetime);
    pl.legUsed[size_t(legs[0])] = true;
    ++placed;
  }
  for (int placed = 0; placed < d.roundObstacles; ++placed) {
    std::vector<int> legs = pl.Straights(420, true, lo, hi);
    if (legs.empty()) {
      *why = "no axis-aligned straight left for a round obstacle";
      return false;
    }
    const Leg& l = c->path.legs[size_t(legs[0])];
    bool alongZ = std::fabs(l.dz) > 0.5;
    double side = placed % 2 ? 1 : -1;
    pl.Add(alongZ ? 1 : 2, (l.s0 + l.s1) / 2, side * (c->halfWidth + 30), 0);
    pl.legUsed[size_t(legs[0])] = true;
  }
  for (int placed = 0; placed < d.dashPads; ++placed) {
    std::vector<int> legs = pl.Straights(300, false, lo, hi, true);
    if (legs.empty()) break;
    pl.DashPad(legs[0], lo, hi);
  }
  // Item box rows across the road.
  for (int r = 0; r < d.itemRows; ++r) {
    double s = 500 + (L - 1000) * (r + 0.5) / d.itemRows;
    for (int k = -2; k <= 2; ++k) pl.Add(0, s, k * 0.36 * c->halfWidth, 5);
  }
  // Mascots watch the start and the halfway point from beyond the walls.
  double m = c->halfWidth + 70;
  pl.Add(3, 60, m, 0);
  pl.Add(3, 60, -m, 0);
  pl.Add(3, L / 2, m, 0);
  pl.Add(3, L / 2, -m, 0);
  for (size_t i = c->objects.size() - 4; i < c->objects.size(); ++i) c->objects[i].y = c->groundY;
  FinishBounds(c);
  return true;
}

// Distance a kart of the class covers in the given time from a standing start (the slowest kart).
double DistanceIn(int engineClass, double seconds) {
  const KartSpeed k = SlowestKart(engineClass);
  double v = 0, d = 0;
  for (int f = 0; f < int(seconds * 60); ++f) {
    v = std::min(v + k.acceleration, k.topSpeed / 10);
    d += v;
  }
  return d;
}

bool BuildMission(int level, int index, CourseLayout* c, std::string* why) {
  const MissionDesign& d = kMissions[level * 5 + index];
  char folder[64];
  std::snprintf(folder, sizeof folder, "Data\\MissionRun\\Level%d\\Mission%d\\", level + 1, index + 1);
  c->folder = folder;
  c->mission = true;
  c->level = level, c->index = index;
  c->theme = Theme((level + index) % 4);
  c->halfWidth = d.halfWidth;
  c->lanes = 2;
  c->laps = 1;
  c->goal = d.goal;
  c->engineClass = d.engineClass;
  c->seed = uint32_t(2000 + level * 5 + index);
  const MissionLimit lim = GetMissionLimit(level, index);
  // The run from the grid to the goal (or the last diamond) takes about 80% of the A limit.
  const double target = DistanceIn(d.engineClass, lim.a * 0.8);
  const double tail = d.goal == 3 ? 120 : 190;  // end of the course beyond the run's end
  auto runLength = [&](double k, Path* p) {
    std::string w;
    if (!BuildPath(Stretch(d.corners, k), false, kStep, p, &w)) return -1.0;
    return p->length - 40 - tail;
  };
  double lo = 0.05, hi = 30;
  Path p;
  for (int it = 0; it < 60; ++it) {
    double mid = (lo + hi) / 2;
    double len = runLength(mid, &p);
    if (len < 0 || len < target) lo = mid; else hi = mid;
  }
  std::vector<Corner> corners = Centred(Stretch(d.corners, hi), false, d.halfWidth);
  if (!BuildPath(corners, false, kStep, &c->path, why)) return false;
  InitCells(c);
  const Path& path = c->path;
  const double L = path.length;
  Sample start = path.At(40);
  c->startS = 40;
  c->startX = start.x, c->startY = 0, c->startZ = start.z;
  const double gate0 = 80;
  const double gate0Z = path.At(gate0).z;
  // The last gate lies on gate 0's line, crossed the other way: the grid lies beyond it and
  // everything after it lies before gate 0.
  const double lastS = L - (gate0Z - path.samples.back().z);
  c->gateS = GatesAtBends(path, gate0, lastS);
  MakeGates(c);
  c->gates.back().z1 = c->gates.back().z2 = c->gates.front().z1;
  const double runEnd = L - tail;
  Placement pl(c);
  // Goal: the whole width over the last stretch before the end wall.
  if (d.goal != 3) {
    for (size_t i = 0; i + 1 < path.samples.size(); ++i) {
      if (path.samples[i].s >= runEnd - 5 && path.samples[i + 1].s <= L - 60)
        for (int& f : c->cellFrame[i]) f = 4;
    }
  }
  for (int placed = 0; placed < d.dashPads; ++placed) {
    std::vector<int> legs = pl.Straights(300, false, 300, lastS - 200, true);
    if (legs.empty()) break;
    pl.DashPad(legs[0], 300, lastS - 200);
  }
  // As many diamonds as the mission select promises, evenly along the run: a little to either
  // side of the centre line on the straights, on it near and in the bends, so the route (along
  // the centre line, cutting the bends a little) passes within reach of every one.
  std::vector<std::pair<double, double>> diamonds;  // (s, u)
  if (d.goal == 3) {
    const int count = MissionDiamondCount(level);
    for (int k = 0; k < count; ++k) {
      double s = 200 + (runEnd - 200) * k / (count - 1);
      // Off the centre only well inside a straight, where the route runs along it too.
      const int leg = path.At(s).leg;
      bool straight = path.legs[size_t(leg)].straight && path.At(s - 80).leg == leg && path.At(s + 80).leg == leg;
      diamonds.push_back({s, !straight ? 0.0 : k % 2 ? 8.0 : -8.0});
    }
  }
  auto addRoute = [&](double s, double u) {
    Sample a = path.At(s);
    c->routeX.push_back(a.x + a.dz * u), c->routeZ.push_back(a.z - a.dx * u);
  };
  const double routeEnd = d.goal == 3 ? runEnd : runEnd + 100;
  double turn = 0, since = 0;
  Sample prev = path.At(150);
  addRoute(150, 0);
  for (double s = 160; s <= routeEnd; s += 10) {
    Sample a = path.At(s);
    turn += TurnBetween(prev, a);
    since += 10;
    prev = a;
    if (turn >= 20 * kPi / 180 || since >= 200) {
      addRoute(s, 0);
      turn = 0, since = 0;
    }
  }
  addRoute(routeEnd, 0);
  for (auto [s, u] : diamonds) pl.Add(66, s, u, 5);
  if (d.goal == 2) {
    int k = 0;
    // Mission 2 throws green tops, mission 4 tornadoes.
    const int kind = index == 3 ? 65 : 64;
    for (double s = 300; s < runEnd - 150; s += 230, ++k) pl.Add(kind, s, (k % 2 ? 0.45 : -0.45) * c->halfWidth, 3);
  }
  // A mascot watches the start, unless the object lines are full.
  if (c->objects.size() < 256) {
    pl.Add(3, 40, c->halfWidth + 70, 0);
    c->objects.back().y = c->groundY;
  }
  FinishBounds(c);
  return true;
}

}  // namespace

std::vector<double> ColumnOffsets(const CourseLayout& c) {
  const double kerb = 10;
  std::vector<double> u{c.halfWidth};
  double lane = (2 * c.halfWidth - 2 * kerb) / c.lanes;
  for (int k = 0; k <= c.lanes; ++k) u.push_back(c.halfWidth - kerb - lane * k);
  u.push_back(-c.halfWidth);
  return u;
}

std::vector<CourseLayout> BuildAllLayouts(std::vector<std::string>* problems) {
  std::vector<CourseLayout> out;
  for (int n = 0; n < 12; ++n) {
    CourseLayout c;
    std::string why;
    if (!BuildRace(n, &c, &why)) problems->push_back(c.folder + ": " + why);
    out.push_back(std::move(c));
  }
  for (int level = 0; level < 5; ++level)
    for (int index = 0; index < 5; ++index) {
      CourseLayout c;
      std::string why;
      if (!BuildMission(level, index, &c, &why)) problems->push_back(c.folder + ": " + why);
      out.push_back(std::move(c));
    }
  return out;
}

}  // namespace coursegen
