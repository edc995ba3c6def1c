// Course objects each race frame: item boxes turning and returning, swinging round obstacles,
// mascots and jump pads facing the viewer, rolling stones, jump-pad launches and landings.
#include <cmath>

#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/math.h"
#include "kit/sound.h"
#include "race/driving.h"
#include "race/items_logic.h"
#include "race/race_drawing.h"
#include "race/race_records.h"

namespace {

constexpr float HalfPi = 1.5707964f;
constexpr float SwingStep = 0.052359879f;  // a full swing in 120 frames
constexpr float RoundObjectRadius = 105.0f;
constexpr float StoneRadius = 25.0f;
constexpr float StoneTouchRadius = 40.0f;
constexpr float JumpRadius = 140.0f;

// Clamps the setup's kart count to the kart table's size, so every loop over karts stays inside
// KartTable.
int KartsInRace() { return RaceSetup.kartCount < MaxKarts ? RaceSetup.kartCount : MaxKarts; }

void PlayEffect(SoundEffectSlot slot) {
  PlaySoundHandle(SoundEffectHandle(slot), PlayType::Background, 1);
}

// The touch rule: a distance equal to the radius touches; NaN does not.
bool Touches(Vector3 a, Vector3 b, float radius) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The test is equivalent to d <= radius, written so that a NaN distance fails it. For example, d
  // = 140 with radius 140 gives 0 >= 0, which counts as touching.
  return (radius - d) * 0.5f >= 0;
}

// In the demo the camera follows kart 1, so objects turn toward that kart; otherwise they turn
// toward kart 0.
Vector3 ViewerPosition() { return KartTable.position[RaceSetup.demo == 1 ? 1 : 0]; }

// The yaw is π/2 minus the angle from the viewer to the object in the x–z plane. An object
// straight along +x from the viewer gets π/2 − 0 = π/2.
float FaceViewer(Vector3 object, Vector3 viewer) {
  return HalfPi - std::atan2(object.z - viewer.z, object.x - viewer.x);
}

void UpdateItemBoxes() {
  for (int j = 0; j < ItemBoxTable.count && j < ItemBoxCapacity; ++j) {
    if (ItemBoxTable.taken[j] == 0) {
      // A shown box fades in by 1/60 a frame, so it reaches full opacity 60 frames after it
      // reappears.
      ItemBoxTable.fadeIn[j] += 1.0f / 60.0f;
      if (ItemBoxTable.fadeIn[j] > 1.0f) ItemBoxTable.fadeIn[j] = 1.0f;
      ItemBoxTable.rotation[j].x += 0.05f;
      ItemBoxTable.rotation[j].z += 0.05f;
    } else if (++ItemBoxTable.respawn[j] > 255) {
      ItemBoxTable.taken[j] = 0;
      ItemBoxTable.respawn[j] = 0;
      ItemBoxTable.fadeIn[j] = 0;
    }
  }
}

// Thrown items inside the circle fly off outward at 5 a frame.
void ThrowOutward(ItemSlotPool& pool, float cx, float cz) {
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (pool.state[i] == ItemSlotState::Free) continue;
    const float dx = pool.position[i].x - cx, dz = pool.position[i].z - cz;
    const float dist = std::sqrt(dx * dx + dz * dz);
    // Same half-overlap test as PushOut, so items within 105 of the moving centre, edge included,
    // are thrown.
    if (!((RoundObjectRadius - dist) * 0.5f >= 0)) continue;
    const float a = std::atan2(dz, dx);
    pool.velocity[i].x = 5 * std::cos(a);
    pool.velocity[i].z = 5 * std::sin(a);
  }
}

// Half the overlap, straight away from the centre; at the centre itself there is no direction.
void PushOut(Vector3& position, float dx, float dz, float dist) {
  const float overlap = (RoundObjectRadius - dist) * 0.5f;
  // The push moves the position by half the overlap, not the whole of it. At dist 95, for example,
  // it moves 5 outward. A point exactly at the centre has no direction and stays put.
  if (!(overlap >= 0) || !(dist > 0)) return;
  position.x += dx / dist * overlap;
  position.z += dz / dist * overlap;
}

void UpdateRoundObjects() {
  for (int r = 0; r < RoundObjectTable.count && r < RoundObjectCapacity; ++r) {
    // The angle grows by SwingStep each frame, so the offset runs from -80 to 80 and back once
    // every 120 frames. Kinds other than 1 and 2 never move from their anchor.
    const float swing = 80 * std::sin(RoundObjectTable.swingAngle[r]);
    if (RoundObjectTable.kind[r] == 1) RoundObjectTable.swingOffset[r].x = swing;
    if (RoundObjectTable.kind[r] == 2) RoundObjectTable.swingOffset[r].z = swing;
    RoundObjectTable.swingAngle[r] += SwingStep;
    const float cx = RoundObjectTable.anchor[r].x + RoundObjectTable.swingOffset[r].x;
    const float cz = RoundObjectTable.anchor[r].z + RoundObjectTable.swingOffset[r].z;

    for (int k = 0; k < KartsInRace(); ++k) {
      // The touch is tested where the kart will be after this frame's velocity, but the push is
      // applied to its current position.
      const Vector3 next = AddVectors(KartTable.position[k], KartTable.velocity[k]);
      const float dx = next.x - cx, dz = next.z - cz;
      const float dist = std::sqrt(dx * dx + dz * dz);
      if (!((RoundObjectRadius - dist) * 0.5f >= 0)) continue;
      PushOut(KartTable.position[k], dx, dz, dist);
      if (GameSettings.soundEffects == 1 && k == 0 && RaceSetup.demo == 0) PlayEffect(SoundEffectSlot::KartCrash);
    }

    ThrowOutward(GreenComaPool, cx, cz);
    ThrowOutward(MagnetComaPool, cx, cz);
    // Bakudan slots use their own state type, so they are handled here directly rather than
    // through ThrowOutward, with the same outward throw.
    for (int i = 0; i < ItemPoolSize; ++i) {
      if (BakudanPool.state[i] == BakudanState::Free) continue;
      const float dx = BakudanPool.position[i].x - cx, dz = BakudanPool.position[i].z - cz;
      const float dist = std::sqrt(dx * dx + dz * dz);
      if (!((RoundObjectRadius - dist) * 0.5f >= 0)) continue;
      const float a = std::atan2(dz, dx);
      BakudanPool.velocity[i].x = 5 * std::cos(a);
      BakudanPool.velocity[i].z = 5 * std::sin(a);
    }
    ThrowOutward(TatumakiPool, cx, cz);
    for (int i = 0; i < ItemPoolSize; ++i) {
      if (OilPool.state[i] == ItemSlotState::Free) continue;
      const float dx = OilPool.position[i].x - cx, dz = OilPool.position[i].z - cz;
      // Oil is not thrown. Like a kart, it is pushed half its overlap away from the centre.
      PushOut(OilPool.position[i], dx, dz, std::sqrt(dx * dx + dz * dz));
    }
  }
}

void UpdateMascots() {
  const Vector3 viewer = ViewerPosition();
  for (int m = 0; m < MascotTable.count && m < MascotCapacity; ++m)
    if (MascotTable.present[m] == 1) MascotTable.yaw[m] = FaceViewer(MascotTable.position[m], viewer);
}

void UpdateStones() {
  for (int s = 0; s < StoneObjectTable.count && s < StoneObjectCapacity; ++s) {
    if (StoneObjectTable.framesLeft[s] > 0) {
      Vector3& position = StoneObjectTable.position[s];
      // Kind 1 rolls 2 a frame toward -x and kind 2 rolls toward -z. Both also drop 2 in y each
      // frame before the course collision runs.
      if (StoneObjectTable.kind[s] == 1) {
        StoneObjectTable.rotation[s].z += 0.2f;
        position.x -= 2;
      } else if (StoneObjectTable.kind[s] == 2) {
        StoneObjectTable.rotation[s].x -= 0.05f;
        position.z -= 2;
      }
      position.y -= 2;
      StoneObjectTable.framesLeft[s] -= 1;
      CollideWithCourse(CourseCollisionKind::Stone, s, StoneRadius);
      // Shields and jump flights do not help against a stone.
      for (int k = 0; k < KartsInRace(); ++k) {
        if (KartTable.hitState[k] != KartHitState::None) continue;
        if (!Touches(KartTable.position[k], StoneObjectTable.position[s], StoneTouchRadius)) continue;
        ApplySpinEffect(k);
        // Unlike the items' damage sound this one is heard in the attract demo too.
        if (GameSettings.soundEffects == 1 && k == 0) PlayEffect(SoundEffectSlot::ItemDamage);
      }
    }
    // This test runs in the same frame the counter reaches 0. The stone then fades by 1/30 a
    // frame, so about 30 frames pass before it returns to its start with a fresh lifetime. A
    // lifetime of 0 or less skips the roll and only fades and resets.
    if (StoneObjectTable.framesLeft[s] <= 0) {
      StoneObjectTable.framesLeft[s] = 0;
      StoneObjectTable.opacity[s] -= 1.0f / 30.0f;
      if (StoneObjectTable.opacity[s] <= 0) {
        StoneObjectTable.position[s] = StoneObjectTable.startPosition[s];
        StoneObjectTable.framesLeft[s] = StoneObjectTable.lifetime[s];
        StoneObjectTable.opacity[s] = 1.0f;
      }
    }
  }
}

void UpdateJumpPads() {
  const Vector3 viewer = ViewerPosition();
  for (int p = 0; p < JumpObjectTable.count && p < JumpObjectCapacity; ++p) {
    if (JumpObjectTable.present[p] != 1) continue;
    JumpObjectTable.yaw[p] = FaceViewer(JumpObjectTable.position[p], viewer);
    for (int k = 0; k < KartsInRace(); ++k) {
      // Only karts not already in flight are launched, so a kart that stays on the pad is not
      // launched again every frame.
      if (KartTable.jumpFlight[k] != 0) continue;
      if (!Touches(KartTable.position[k], JumpObjectTable.position[p], JumpRadius)) continue;
      if (GameSettings.soundEffects == 1 && k == 0 && RaceSetup.demo == 0) PlayEffect(SoundEffectSlot::Jump);
      KartTable.jumpFlight[k] = 1;
      KartTable.jumpSteps[k] = 3;
      KartTable.jumpStepFrames[k] = 60;
      KartTable.jumpGravity[k] = 1.225f;
      KartTable.jumpGravityScale[k] = 0.05f;
      // Three steps of 60 frames give a 180-frame flight.
      const int32_t frames = KartTable.jumpSteps[k] * KartTable.jumpStepFrames[k];
      KartTable.jumpFrames[k] = frames;
      const Vector3 delta = SubtractVectors(JumpTargetTable.position[p], KartTable.position[k]);
      KartTable.jumpDeltaX[k] = delta.x;
      KartTable.jumpDeltaY[k] = delta.y;
      KartTable.jumpDeltaZ[k] = delta.z;
      const float f = static_cast<float>(frames);
      KartTable.velocity[k].x = delta.x / f;
      KartTable.velocity[k].z = delta.z / f;
      // Horizontal speed is the distance over 180 frames: a dx of 360 gives 2. The vertical term
      // subtracts 0.5 × 180² × 1.225 × 0.05 = 992.25, so a target at the same height gives (0 −
      // 992.25) / 180 ≈ −5.51.
      KartTable.velocity[k].y =
          (delta.y - 0.5f * f * f * KartTable.jumpGravity[k] * KartTable.jumpGravityScale[k]) / f;
    }
  }
}

void UpdateJumpTargets() {
  for (int t = 0; t < JumpTargetTable.count && t < JumpTargetCapacity; ++t) {
    if (JumpTargetTable.present[t] != 1) continue;
    for (int k = 0; k < KartsInRace(); ++k) {
      // Any present target within 140 ends a flight, not only the target whose index matches the
      // pad. The kart then gets a fixed downward speed of −9.
      if (KartTable.jumpFlight[k] != 1) continue;
      if (!Touches(KartTable.position[k], JumpTargetTable.position[t], JumpRadius)) continue;
      KartTable.jumpFlight[k] = 0;
      KartTable.velocity[k].y = -9;
    }
  }
}

}  // namespace

// Jump pads run before jump targets. A kart launched this frame that is already within 140 of a
// target lands in the same call.
void UpdateCourseObjects() {
  UpdateItemBoxes();
  UpdateRoundObjects();
  UpdateMascots();
  UpdateStones();
  UpdateJumpPads();
  UpdateJumpTargets();
}
