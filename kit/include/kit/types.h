#pragma once
// Value types shared by the kit and the game.
#include <cstdint>

// Names a kit object (image, off-screen image, model, sound, font, light,
// shadow map, open data file). 0 and -1 are never valid; -1 means failure.
using KitHandle = int32_t;

// World units, y up, left-handed; passed by value.
struct Vector3 {
  float x = 0, y = 0, z = 0;
};

// Row-major 4x4 for row vectors: p' = p * M, translation in row 3.
struct Matrix4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Material and light colour, nominally 0..1 per channel.
struct FloatColor {
  float r = 0, g = 0, b = 0, a = 0;
};

// Colour for 2D drawing and text: 0x00RRGGBB, made by MakeColor.
using PackedColor = uint32_t;

// How PlaySoundHandle plays: Background starts and returns, Loop repeats until stopped.
enum class PlayType : int32_t { Background = 1, Loop = 3 };

// First argument of SetBlendMode: None ignores the parameter, Alpha takes opacity 0..255.
enum class BlendMode : int32_t { None = 0, Alpha = 1 };

// SelectDrawTarget value that selects the back buffer.
constexpr KitHandle DrawTargetBackBuffer = -2;

// One polygon met by a collision query.
struct CollisionHit {
  int32_t hitFlag = 0;        // 1 when the polygon was met
  Vector3 hitPosition;        // nearest point of the polygon (sphere) or crossing point (segment)
  int32_t frameIndex = -1;
  int32_t polygonIndex = -1;  // polygon number inside its frame, in file order
  int32_t materialIndex = -1;
  Vector3 vertices[3];        // world positions
  Vector3 normal;             // unit face normal, world space
};

// Result of a sphere query; release with FreeCollisionHits.
struct CollisionHitList {
  int32_t hitCount = 0;
  CollisionHit* hits = nullptr;
};

// Opaque window of the kit (owner of message boxes); null means none.
struct KitWindow;
