#pragma once
// Item kinds and the fixed pools of item objects in the world.
#include <cstdint>
#include "kit/types.h"

enum class ItemKind : int32_t {
  GreenComa = 0,
  MagnetComa = 1,
  Oil = 2,
  Bakudan = 3,
  Tatumaki = 4,
  Barrier = 5,
  TurboBoostEngine = 6,
  TurboBoostEngineX = 7,
  UFO = 8,
  Star = 9,
  IceBall = 10,
};
constexpr int ItemKindCount = 11;

constexpr int ItemPoolSize = 256;

enum class ItemSlotState : int32_t { Free = 0, Active = 1, Fading = 2 };
enum class BakudanState : int32_t { Free = 0, Ticking = 1, Exploding = 2 };
enum class UfoState : int32_t { Free = 0, Rising = 1, SeekLeader = 2, Chasing = 3, Descending = 4, Exploding = 5 };
enum class StarState : int32_t { Idle = 0, PickTarget = 1, Falling = 2 };

// GreenComa, MagnetComa, Tatumaki and IceBall slots; target and owner serve MagnetComa only.
struct ItemSlotPool {
  Vector3 position[ItemPoolSize];
  Vector3 mapMarker[ItemPoolSize];
  Vector3 velocity[ItemPoolSize];
  Vector3 rotation[ItemPoolSize];
  float throwHeading[ItemPoolSize];
  ItemSlotState state[ItemPoolSize];
  int32_t age[ItemPoolSize];
  int32_t target[ItemPoolSize];  // kart homed on, -1 none
  int32_t owner[ItemPoolSize];   // kart that threw it
  float opacity[ItemPoolSize];
};

struct OilPoolRecord {
  Vector3 position[ItemPoolSize];
  Vector3 mapMarker[ItemPoolSize];
  Vector3 velocity[ItemPoolSize];  // only y is used
  Vector3 rotation[ItemPoolSize];  // the dropping kart's rotation
  ItemSlotState state[ItemPoolSize];
  int32_t age[ItemPoolSize];
  float opacity[ItemPoolSize];
};

struct BakudanPoolRecord {
  Vector3 position[ItemPoolSize];
  Vector3 mapMarker[ItemPoolSize];
  Vector3 velocity[ItemPoolSize];
  float throwHeading[ItemPoolSize];
  BakudanState state[ItemPoolSize];
  int32_t fuse[ItemPoolSize];  // frames since the throw
  float opacity[ItemPoolSize];
  float blastScale[ItemPoolSize];
};

struct UfoPoolRecord {
  Vector3 position[ItemPoolSize];
  Vector3 mapMarker[ItemPoolSize];
  Vector3 velocity[ItemPoolSize];
  Vector3 rotation[ItemPoolSize];
  UfoState state[ItemPoolSize];
  int32_t timer[ItemPoolSize];
  int32_t target[ItemPoolSize];
  int32_t owner[ItemPoolSize];
  float speed[ItemPoolSize];  // horizontal chase speed
  float opacity[ItemPoolSize];
  float blastScale[ItemPoolSize];
};

struct DiamondPoolRecord {
  Vector3 position[ItemPoolSize];
  Vector3 mapMarker[ItemPoolSize];
  Vector3 rotation[ItemPoolSize];
  int32_t present[ItemPoolSize];  // 1 = on the course
};

// The single Star strike series.
struct StarStrikeRecord {
  Vector3 position;
  Vector3 rotation;
  StarState state = StarState::Idle;
  int32_t timer = 0;
  int32_t owner = 0;   // never struck
  int32_t target = 0;
  int32_t strikes = 0;
};

extern ItemSlotPool GreenComaPool;
extern ItemSlotPool MagnetComaPool;
extern ItemSlotPool TatumakiPool;
extern ItemSlotPool IceBallPool;
extern OilPoolRecord OilPool;
extern BakudanPoolRecord BakudanPool;
extern UfoPoolRecord UfoPool;
extern DiamondPoolRecord DiamondPool;
extern StarStrikeRecord StarStrike;

// Mission Run placements: slots 0..count-1 filled by the race set-up.
extern int32_t MissionGreenComaCount;
extern int32_t MissionTatumakiCount;
// Diamonds still on the course (Mission Run).
extern int32_t DiamondsLeft;

// What the race set-up clears: every slot state (diamonds: present) to 0, the Star Idle and the
// three Mission Run counters 0. Every other field keeps what the slot held before.
void ResetItemPools();
