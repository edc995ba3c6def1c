#pragma once
// Per-kart race state: one structure of arrays, index 0 the player's kart.
#include <cstdint>
#include "common/asset_tables.h"  // FigureCount
#include "kit/types.h"
#include "race/items.h"

constexpr int MaxKarts = 12;
constexpr int KartTypeCount = 8;

enum class DashState : int32_t { None = 0, Dash = 1, DashFade = 2, StartDash = 3, StartDashFade = 4 };
enum class KartHitState : int32_t { None = 0, Spinning = 1, Launched = 2 };
enum class HeldItemState : int32_t { Empty = 0, Roulette = 1, Ready = 2 };

// Units: world units (y up), world units a frame, radians, frames. topSpeed, dashBonus,
// turboBonus, turboXBonus and dashExtra are ten times the speed cap they give.
struct KartTableRecord {
  Vector3 position[MaxKarts];          // centre of the collision sphere (radius 5), on the ground
  Vector3 previousPosition[MaxKarts];  // before this frame's move
  Vector3 routeOffset[MaxKarts];       // computer karts: offset to the route point, x and z
  Vector3 mapMarker[MaxKarts];         // mini-map marker, x and y
  Vector3 rotation[MaxKarts];          // x, z tilt; y heading (player from +z, computer from +x)
  Vector3 lean[MaxKarts];              // player: steering lean in y
  Vector3 tiltTarget[MaxKarts];        // tilt wanted by the ground polygon
  Vector3 velocity[MaxKarts];          // y up, except down during a jump-pad flight
  float stepZ[MaxKarts];               // position.z - previousPosition.z of this frame
  float speed[MaxKarts];               // forward, >= 0 after every kart update
  float turnRate[MaxKarts];            // player: radians added to the heading a frame
  float acceleration[MaxKarts];
  float topSpeed[MaxKarts];
  float handling[MaxKarts];            // player: turnRate change per frame of steering
  float dashBonus[MaxKarts];
  float turboBonus[MaxKarts];
  float turboXBonus[MaxKarts];
  DashState dashState[MaxKarts];
  int32_t dashFrames[MaxKarts];        // frames in Dash or StartDash
  float dashExtra[MaxKarts];
  int32_t lap[MaxKarts];               // from 1
  int32_t nextCheckpoint[MaxKarts];
  int32_t progress[MaxKarts];          // gates passed, -1 at the start
  int32_t routeTarget[MaxKarts];
  float routeAngle[MaxKarts];
  float gateDistance[MaxKarts];        // tie-break of the race order
  int32_t racePosition[MaxKarts];      // 0 = leader
  ItemKind heldItem[MaxKarts];
  int32_t extraUses[MaxKarts];         // 0 or 2
  int32_t rouletteFrames[MaxKarts];
  HeldItemState holderState[MaxKarts];
  int32_t rouletteLength[MaxKarts];
  int32_t itemUseDelay[MaxKarts];
  int32_t jumpFlight[MaxKarts];        // 1 while flying from a jump pad
  int32_t jumpSteps[MaxKarts];
  int32_t jumpStepFrames[MaxKarts];
  float jumpGravity[MaxKarts];
  float jumpGravityScale[MaxKarts];
  int32_t jumpFrames[MaxKarts];
  float jumpDeltaX[MaxKarts];
  float jumpDeltaY[MaxKarts];
  float jumpDeltaZ[MaxKarts];
  int32_t frozen[MaxKarts];
  int32_t iceTaps[MaxKarts];           // 20 frees the kart
  Vector3 spin[MaxKarts];              // y: spin angle added to the drawn yaw
  KartHitState hitState[MaxKarts];
  int32_t throwBackward[MaxKarts];
  int32_t onGround[MaxKarts];
  float barrier[MaxKarts];             // 1.0 down to 0; above 0 shields
  int32_t turboFrames[MaxKarts];
  int32_t turboKind[MaxKarts];         // 0 TurboBoostEngine, 1 TurboBoostEngineX
  Vector3 glowColour[MaxKarts];
  int32_t figure[MaxKarts];            // entry 0 is RaceSetup.playerFigure (the same storage)
};
extern KartTableRecord KartTable;

// 1 when the figure already drives a kart of this race (the computer figure draw).
extern int32_t FigureTaken[FigureCount];

// Every field of every kart to zero (enumerations to None/Empty), figures included.
void ResetKartTable();
// The per-kart start state the race set-up gives every kart (grid and statistics aside).
void ResetKartForRace(int kart);
// One frame of motion by the kart's velocity: gravity down to the fall limit on the road, or
// the jump-pad flight's own gravity, where velocity.y counts downward. Steering has already set
// velocity.x and velocity.z.
void MoveKartByVelocity(int kart);
