#pragma once
// The shape of one course: a centre line built from corner points with round fillets, sampled
// densely, and everything placed along it (gates, route, grid, pads and objects).
#include <string>
#include <vector>

namespace coursegen {

enum Theme { Mountain = 0, City = 1, Desert = 2, Coast = 3 };

struct Corner {
  double x, z;
  double radius;  // fillet radius; 0 at the open ends of a mission course
};

// One point of the centre line. Directions are unit (dx, dz); the driver's right is (dz, -dx).
struct Sample {
  double x = 0, z = 0, y = 0;
  double dx = 0, dz = 1;
  double s = 0;          // distance along the centre line
  bool straight = true;  // on a straight leg (not a fillet)
  int leg = 0;           // index of the straight leg or fillet it lies on
};

struct Leg {
  bool straight;
  double s0, s1;        // start and end distance
  double x0, z0, dx, dz;  // straight: start point and direction
};

struct Path {
  bool closed = false;
  double length = 0;
  std::vector<Sample> samples;  // closed: the last sample is not repeated
  std::vector<Leg> legs;
  Sample At(double s) const;    // interpolated point (s wraps on a closed path)
};

// Builds the centre line; false with a reason when the fillets do not fit their legs.
bool BuildPath(const std::vector<Corner>& corners, bool closed, double step, Path* out, std::string* why);

struct ObjectLine {
  int kind;
  double x, y, z;
  int parameter;
};

struct Gate {
  double x1, z1, x2, z2;  // first point on the driver's right
};

// Material numbers of the course model (the same list on every course; colours by theme).
enum Material {
  MatRoad = 0, MatRoadAlt, MatKerbA, MatKerbB, MatWall, MatWallTop, MatDash, MatGoal, MatGround,
  MatGroundAlt, MatDecoA, MatDecoB, MatDecoC, MatLineA, MatLineB, MatWater, MaterialCount
};

// Everything a package holds, in world coordinates (before the files negate z).
struct CourseLayout {
  std::string folder;
  bool mission = false;
  int level = 0, index = 0;
  Theme theme = Mountain;
  int laps = 3;
  int goal = 0;         // mission goal value written to MissionRunInfo.txt
  int engineClass = 0;  // missions
  double halfWidth = 70;
  int lanes = 4;        // road columns between the kerbs
  Path path;
  double startS = 0;    // distance of the grid's first slot
  double startX = 0, startY = 0, startZ = 0;
  std::vector<Gate> gates;
  std::vector<double> gateS;
  std::vector<double> routeX, routeZ;
  std::vector<ObjectLine> objects;
  // Road cells: per sample interval (i, i+1) and column, the frame (0 road, 2 dash, 4 goal).
  std::vector<std::vector<int>> cellFrame;
  double wallHeight = 24;
  double groundY = -8;
  double mapViewSize = 0;
  double shadowArea[4] = {};
  uint32_t seed = 1;
};

// The 37 layouts, in the order of ListPackages.
std::vector<CourseLayout> BuildAllLayouts(std::vector<std::string>* problems);

// Column offsets across the road, right edge first: +halfWidth ... -halfWidth.
std::vector<double> ColumnOffsets(const CourseLayout& c);

}  // namespace coursegen
