/*
 * Holds the one kart table and the figure flags, with the per-kart resets and motion step.
 * ResetKartTable zeroes every field; ResetKartForRace then sets one kart's start values, leaving
 * position, rotation and statistics as they were; MoveKartByVelocity moves a kart one frame by its
 * velocity.
 */
#include "race/kart_state.h"

namespace {
// Same values as ItemGravity and ItemFallLimit.
constexpr float Gravity = 0.05f;
constexpr float FallLimit = -9.0f;
}  // namespace

KartTableRecord KartTable;
int32_t FigureTaken[FigureCount];

void ResetKartTable() {
  // Every enumeration's zero is its None / Empty / GreenComa value.
  KartTable = KartTableRecord{};
}

void ResetKartForRace(int kart) {
  if (kart < 0 || kart >= MaxKarts) return;
  KartTableRecord& k = KartTable;
  k.speed[kart] = 0;
  k.turnRate[kart] = 0;
  k.dashExtra[kart] = 0;
  k.dashState[kart] = DashState::None;
  k.dashFrames[kart] = 0;
  k.lap[kart] = 1;
  k.nextCheckpoint[kart] = 0;
  // progress -1 means no gate passed yet; lap counts from 1.
  k.progress[kart] = -1;
  k.routeTarget[kart] = 0;
  k.routeAngle[kart] = 0;
  k.routeOffset[kart] = {0, 0, 0};
  k.lean[kart] = {0, 0, 0};
  k.tiltTarget[kart] = {0, 0, 0};
  k.velocity[kart] = {0, 0, 0};
  k.stepZ[kart] = 0;
  k.spin[kart] = {0, 0, 0};
  k.onGround[kart] = 1;
  k.barrier[kart] = 0;
  // heldItem is left as GreenComa but holderState is Empty, so nothing can be used.
  k.heldItem[kart] = ItemKind::GreenComa;
  k.extraUses[kart] = 0;
  k.holderState[kart] = HeldItemState::Empty;
  k.rouletteFrames[kart] = 0;
  k.rouletteLength[kart] = 0;
  k.throwBackward[kart] = 0;
  k.hitState[kart] = KartHitState::None;
  k.turboFrames[kart] = 0;
  k.turboKind[kart] = 0;
  k.jumpFlight[kart] = 0;
  k.frozen[kart] = 0;
}

void MoveKartByVelocity(int kart) {
  if (kart < 0 || kart >= MaxKarts) return;
  Vector3& position = KartTable.position[kart];
  Vector3& velocity = KartTable.velocity[kart];
  if (KartTable.jumpFlight[kart] == 0) {
    velocity.y -= Gravity;
    // From rest, a road fall reaches the -9 limit after 180 frames of 0.05.
    if (velocity.y < FallLimit) velocity.y = FallLimit;
    position.x += velocity.x;
    position.y += velocity.y;
    position.z += velocity.z;
  } else {
    velocity.y += KartTable.jumpGravity[kart] * KartTable.jumpGravityScale[kart];
    position.x += velocity.x;
    position.y -= velocity.y;
    position.z += velocity.z;
  }
}
