#pragma once
// Kart driving: the player's and the computer drivers' steps, the speed states, the course
// collision every moving object uses, and the bumps between karts. UpdateKarts (race_scene.h)
// runs them all once a frame.
#include <cstdint>
#include "kit/types.h"

// The objects CollideWithCourse resolves, and where it finds their position and velocity.
enum class CourseCollisionKind : int32_t {
  PlayerKart = 0,  // KartTable entry 0 (the index is not used)
  Kart = 1,        // KartTable entry of the index
  GreenComa = 2,   // slot of GreenComaPool
  MagnetComa = 3,  // slot of MagnetComaPool
  Oil = 4,         // slot of OilPool
  Bakudan = 5,     // slot of BakudanPool
  Tatumaki = 6,    // slot of TatumakiPool
  Stone = 7,       // entry of StoneObjectTable
  IceBall = 8,     // slot of IceBallPool
};

constexpr int MaxWallHits = 4096;   // wall polygons taken from one query
constexpr int MaxWallPasses = 1024; // push-out passes of the player's kart

// Pushes the sphere (centre = the object's position) out of the course walls and sets it onto
// the road, dash or goal polygon under it; by kind also velocity, speed, ground flag, tilt and
// dash state. An index out of range changes nothing.
void CollideWithCourse(CourseCollisionKind kind, int index, float radius);

// The player's step for kart 0 (keys, steering, throttle, brake, move, course collision).
void UpdatePlayerKart();
// The computer drivers' step for one kart (route following, move, course collision).
void UpdateComputerKart(int kart);

// The per-kart speed-state step: ice, turbo, barrier, glow, hit spin, dash states and the cap.
void UpdatePlayerSpeedState();
void UpdateComputerSpeedState(int kart);
// The speed cap of value v (ten times the speed): speed <= v / 10, then >= 0.
void CapKartSpeed(int kart, float capValue);

// Pushes every two karts closer than KartBumpDistance apart along the line between them.
void CollideKarts();
constexpr float KartBumpDistance = 13.333332f;
