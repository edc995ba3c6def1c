#pragma once
// Race numbers the courses are sized by: kart speeds per engine class and the Mission Run
// time limits (seconds for ranks A, B and C).

namespace coursegen {

struct KartSpeed {
  double topSpeed;      // ten times the cap in units per frame
  double acceleration;  // units per frame per frame
};

// The slowest kart a player can choose at the class (kart type 1).
inline KartSpeed SlowestKart(int engineClass) {
  static const KartSpeed k[4] = {{22, 0.03}, {30, 0.036}, {38, 0.042}, {56, 0.06}};
  return k[engineClass < 0 ? 0 : engineClass > 3 ? 3 : engineClass];
}

// Units a frame of the fastest kart of the class on a dash (top speed plus the dash bonus, a
// tenth of it each frame); Mission Run has no item boxes, so no turbo.
inline double FastestKartStep(int engineClass) {
  static const double k[4] = {26 + 15, 34 + 20, 42 + 25, 60 + 28};
  return k[engineClass < 0 ? 0 : engineClass > 3 ? 3 : engineClass] / 10;
}

struct MissionLimit {
  int a, b, c;
};

inline MissionLimit GetMissionLimit(int level, int index) {
  static const MissionLimit t[5][5] = {
      {{7, 8, 10}, {9, 12, 14}, {12, 14, 16}, {24, 27, 30}, {34, 36, 40}},
      {{18, 19, 20}, {13, 14, 15}, {53, 56, 60}, {14, 15, 16}, {62, 65, 68}},
      {{41, 43, 44}, {34, 36, 38}, {65, 68, 70}, {34, 36, 38}, {58, 60, 62}},
      {{20, 21, 22}, {42, 43, 44}, {86, 87, 88}, {32, 33, 34}, {55, 56, 57}},
      {{19, 20, 21}, {27, 28, 29}, {149, 150, 151}, {32, 33, 34}, {175, 176, 177}},
  };
  return t[level][index];
}

// Diamonds of each level's fifth mission, as its goal text on the mission select promises them.
inline int MissionDiamondCount(int level) {
  static const int n[5] = {20, 40, 120, 144, 256};
  return n[level < 0 ? 0 : level > 4 ? 4 : level];
}

// Seconds the slowest kart of the class needs for a distance from a standing start.
inline double RunSeconds(int engineClass, double distance) {
  const KartSpeed k = SlowestKart(engineClass);
  double v = 0, d = 0;
  int frames = 0;
  while (d < distance && frames < 60 * 60 * 10) {
    v = v + k.acceleration < k.topSpeed / 10 ? v + k.acceleration : k.topSpeed / 10;
    d += v;
    ++frames;
  }
  return frames / 60.0;
}

}  // namespace coursegen
