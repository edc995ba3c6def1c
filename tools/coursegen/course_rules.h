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
