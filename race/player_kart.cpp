// The kart update of a race frame, and the player's own step: keys, steering, throttle, move.
#include <cmath>

#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/input.h"
#include "race/driving.h"
#include "race/items_logic.h"
#include "race/race_flow.h"
#include "race/race_records.h"
#include "race/race_scene.h"

namespace {

// Left and Right turn the kart only while speed is above this value. A kart standing at speed 0
// gets no turn and no lean, but the grip loss further down still applies.
constexpr double SteeringThreshold = 0.0005;
constexpr float LeanStep = 0.05f;
constexpr float TurboXLeanStep = 0.035f;
constexpr float TurboXTurnFactor = 0.9f;
constexpr float Grip = 0.99f;
constexpr float CoastingLoss = 0.05f;
constexpr float BrakeLoss = 0.075f;
constexpr float TurnDecay = 0.9f;
constexpr float TiltFollow = 0.15f;
constexpr float KartRadius = 5.0f;
constexpr double TwoPi = 6.283185307179586;

// A key counts as held only when its entry in KeyState.now is exactly 1.
bool Held(KeyCode key) { return KeyState.now[static_cast<int>(key)] == 1; }

// A kind-1 turbo runs while turbo frames remain. During it the kart steers at 0.9 of its handling
// and leans by the smaller step.
bool TurboXRuns() { return KartTable.turboFrames[0] >= 1 && KartTable.turboKind[0] == 1; }

// If any of these conditions fails, UpdatePlayerKart skips the keys. The speed state, roulette and
// move still run, so a hit, airborne, frozen or finished kart keeps moving without player input.
bool PlayerHasControl() {
  return KartTable.hitState[0] == KartHitState::None && KartTable.onGround[0] == 1 &&
         (RaceState.phase == RacePhase::Go || RaceState.phase == RacePhase::Racing) && RaceState.finished == 0 &&
         KartTable.jumpFlight[0] == 0 && KartTable.frozen[0] == 0;
}

void ReadDrivingKeys() {
  float& speed = KartTable.speed[0];
  const bool mirror = RaceSetup.mirror == 1;
  const bool left = Held(KeyCode::Left), right = Held(KeyCode::Right);

  // Steering acts only once the kart moves.
  const float s = speed;
  if (static_cast<double>(s) > SteeringThreshold) {
    const float h = TurboXRuns() ? TurboXTurnFactor * KartTable.handling[0] : KartTable.handling[0];
    const float lean = TurboXRuns() ? TurboXLeanStep : LeanStep;
    // Example: with handling 0.02 and Left held, turnRate drops by 0.02, and MovePlayer then
    // applies it to the heading. Mirror mode flips only the lean's sign here; MovePlayer flips the
    // sign of the heading change.
    if (left) {
      KartTable.turnRate[0] -= h;
      KartTable.lean[0].y += mirror ? lean : -lean;
    }
    if (right) {
      KartTable.turnRate[0] += h;
      KartTable.lean[0].y += mirror ? -lean : lean;
    }
  }
  // Each frame with a steering key held costs 1% of speed, whether or not the kart is moving fast
  // enough to turn.
  if (left || right) speed = speed * Grip;

  const float a = KartTable.acceleration[0];
  const bool throttle = Held(KeyCode::Z);
  // Example: Z held with a kind-1 turbo gives 3 steps, so speed rises by 3 × acceleration. With
  // neither, speed falls by 0.05. Only the brake branch below clamps speed at 0.
  int steps = throttle ? 1 : 0;  // acceleration steps this frame
  if (KartTable.turboFrames[0] >= 1) steps += KartTable.turboKind[0] == 1 ? 2 : 1;
  if (steps == 0) {
    speed -= CoastingLoss;
  } else {
    speed += static_cast<float>(steps) * a;
  }

  // The flag is cleared every frame, so DrawKarts lights the brake material only on frames when X
  // is held.
  RaceState.braking = 0;
  if (Held(KeyCode::X)) {
    RaceState.braking = 1;
    // During a kind-1 turbo, X sets the brake flag but takes no speed away.
    if (!TurboXRuns()) speed -= BrakeLoss;
    if (speed < 0) speed = 0;
  }

  KartTable.throwBackward[0] = Held(KeyCode::Down) ? 1 : 0;
  RaceState.rearView = Held(KeyCode::V) ? 1 : 0;

  UsePlayerItem();
}

void MovePlayer() {
  constexpr int k = 0;
  const bool mirror = RaceSetup.mirror == 1;
  Vector3& position = KartTable.position[k];
  Vector3& velocity = KartTable.velocity[k];
  float& heading = KartTable.rotation[k].y;

  // The position is saved before the move, so stepZ here and MeasureKartSpeed can measure this
  // frame's travel.
  KartTable.previousPosition[k] = position;
  // Turn rate decays before it is applied. A single 0.02 input turns the heading by 0.018, then
  // 0.0162, and so on.
  KartTable.turnRate[k] = KartTable.turnRate[k] * TurnDecay;
  if (mirror) {
    heading -= KartTable.turnRate[k];
  } else {
    heading += KartTable.turnRate[k];
  }
  KartTable.lean[k].y = KartTable.lean[k].y * TurnDecay;
  // The heading is wrapped by one full turn, and only once it passes ±2π.
  if (static_cast<double>(heading) > TwoPi) {
    heading = static_cast<float>(heading - TwoPi);
  } else if (static_cast<double>(heading) < -TwoPi) {
    heading = static_cast<float>(heading + TwoPi);
  }

  // In jump flight the velocity is left as it was, so the kart keeps its launch direction whatever
  // the heading does.
  if (KartTable.jumpFlight[k] == 0) {
    // Heading 0 moves the kart along +z, and heading π/2 moves it along +x.
    velocity.x = static_cast<float>(std::sin(static_cast<double>(heading))) * KartTable.speed[k];
    velocity.z = static_cast<float>(std::cos(static_cast<double>(heading))) * KartTable.speed[k];
  }
  MoveKartByVelocity(k);

  if (mirror) {
    RaceState.cameraAngles.y -= KartTable.turnRate[k];
  } else {
    RaceState.cameraAngles.y += KartTable.turnRate[k];
  }
  KartTable.stepZ[k] = position.z - KartTable.previousPosition[k].z;
  // The targets start equal to the current tilt. Unless the course collision below changes them,
  // the easing at the end leaves the tilt as it is.
  KartTable.tiltTarget[k].x = KartTable.rotation[k].x;
  KartTable.tiltTarget[k].z = KartTable.rotation[k].z;
  if (KartTable.jumpFlight[k] == 0) CollideWithCourse(CourseCollisionKind::PlayerKart, 0, KartRadius);
  // Tilt moves 15% of the way to its target each frame. For a target 0.2 away this gives 0.03,
  // then 0.0555.
  KartTable.rotation[k].x += (KartTable.tiltTarget[k].x - KartTable.rotation[k].x) * TiltFollow;
  KartTable.rotation[k].z += (KartTable.tiltTarget[k].z - KartTable.rotation[k].z) * TiltFollow;
}

}  // namespace

// The order matters: keys set speed and turn rate, then the speed state and roulette run, and the
// move uses the result.
void UpdatePlayerKart() {
  if (PlayerHasControl()) ReadDrivingKeys();
  UpdatePlayerSpeedState();
  UpdatePlayerRoulette();
  MovePlayer();
}

// In the demo the player step is skipped and the loop starts at kart 0, so kart 0 drives like a
// computer kart. The kart count is capped at MaxKarts.
void UpdateKarts() {
  if (RaceSetup.demo == 0) UpdatePlayerKart();
  const int count = RaceSetup.kartCount < MaxKarts ? RaceSetup.kartCount : MaxKarts;
  for (int k = RaceSetup.demo == 0 ? 1 : 0; k < count; ++k) UpdateComputerKart(k);
  UpdateCheckpoints();
  CollideKarts();
  UpdateRacePositions();
  // Item boxes are collected last, after positions and kart bumps for the frame are settled.
  CollectItemBoxes();
}
