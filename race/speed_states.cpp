// Per-kart speed states: ice, turbo, barrier, glow, hit spin, dash states and the speed cap.
#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/scene_control.h"
#include "kit/math.h"
#include "kit/sound.h"
#include "race/driving.h"
#include "race/race_records.h"

namespace {

// A full barrier of 1 wears off in 600 frames.
constexpr float BarrierDecay = 1.0f / 600.0f;
constexpr float SpinStep = 0.25132742f;   // 2pi / 25: two turns in 50 frames
constexpr float SpinEnd = -12.566371f;    // -4pi
constexpr float HitSlowdown = 0.075f;
constexpr float DashGain = 0.05f;
constexpr float StartDashGain = 0.5f;
constexpr float DashFadeStep = 0.2f;
constexpr int DashLength = 30;
constexpr int StartDashLength = 120;
constexpr int IceTapsToBreak = 20;

// Turbo kinds 0 and 1 pick their own bonus; any other kind, or no turbo frames left, adds nothing.
float RunningTurboBonus(int k) {
  if (KartTable.turboFrames[k] < 1) return 0;
  if (KartTable.turboKind[k] == 0) return KartTable.turboBonus[k];
  if (KartTable.turboKind[k] == 1) return KartTable.turboXBonus[k];
  return 0;
}

void UpdateGlow(int k) {
  const float s = KartTable.speed[k];
  // The glow brightens with speed, with blue rising at a tenth of the rate of red and green.
  KartTable.glowColour[k] = {s / 3, s / 3, s / 30};
}

void DecayBarrier(int k) {
  if (KartTable.barrier[k] > 0) KartTable.barrier[k] -= BarrierDecay;
}

void SpinAfterHit(int k) {
  // Only Spinning and Launched karts slow down and turn, and the dash is forced into its fade.
  if (KartTable.hitState[k] != KartHitState::Spinning && KartTable.hitState[k] != KartHitState::Launched) return;
  KartTable.speed[k] -= HitSlowdown;
  if (KartTable.speed[k] < 0) KartTable.speed[k] = 0;
  KartTable.dashState[k] = DashState::DashFade;
  KartTable.spin[k].y -= SpinStep;
  // At 2π/25 a frame, the spin reaches -4π after 50 frames; the kart then leaves the hit state
  // with its spin reset to 0.
  if (KartTable.spin[k].y <= SpinEnd) {
    KartTable.hitState[k] = KartHitState::None;
    KartTable.spin[k].y = 0;
  }
}

// The fade rows: the raised cap sinks by 0.02 a frame until it is gone.
void RunFade(int k, float turbo) {
  // Caps are given in tenths of a speed unit, so taking 0.2 off dashExtra lowers the speed cap by
  // 0.02; a dashExtra of 20 is gone after 100 frames.
  CapKartSpeed(k, KartTable.topSpeed[k] + KartTable.dashExtra[k] + turbo);
  KartTable.dashExtra[k] -= DashFadeStep;
  if (KartTable.dashExtra[k] <= 0) {
    KartTable.dashState[k] = DashState::None;
    KartTable.dashExtra[k] = 0;
  }
}

void RunDashStates(int k) {
  const float turbo = RunningTurboBonus(k);
  switch (KartTable.dashState[k]) {
    case DashState::None:
      KartTable.dashFrames[k] = 0;
      CapKartSpeed(k, KartTable.topSpeed[k] + turbo);
      break;
    case DashState::Dash:
      KartTable.speed[k] += DashGain;
      CapKartSpeed(k, KartTable.topSpeed[k] + KartTable.dashBonus[k] + turbo);
      KartTable.dashFrames[k] += 1;
      KartTable.dashExtra[k] = KartTable.dashBonus[k];
      // After 30 frames the dash turns into its fade, and the fade runs at once in the same frame.
      if (KartTable.dashFrames[k] >= DashLength) {
        KartTable.dashState[k] = DashState::DashFade;
        RunFade(k, turbo);
      }
      break;
    case DashState::DashFade:
      RunFade(k, turbo);
      break;
    // The start dash ignores a running turbo.
    case DashState::StartDash:
      // The start dash adds 0.5 a frame for 120 frames, capped at top speed plus the dash bonus.
      KartTable.speed[k] += StartDashGain;
      CapKartSpeed(k, KartTable.topSpeed[k] + KartTable.dashBonus[k]);
      KartTable.dashFrames[k] += 1;
      KartTable.dashExtra[k] = KartTable.dashBonus[k];
      if (KartTable.dashFrames[k] >= StartDashLength) {
        KartTable.dashState[k] = DashState::StartDashFade;
        RunFade(k, 0);
      }
      break;
    case DashState::StartDashFade:
      RunFade(k, 0);
      break;
  }
}

void PlayEffect(SoundEffectSlot slot) {
  if (GameSettings.soundEffects == 1) PlaySoundHandle(SoundEffectHandle(slot), PlayType::Background, 1);
}

}  // namespace

void CapKartSpeed(int kart, float capValue) {
  // capValue is in tenths, so a topSpeed of 23 with a turbo bonus of 15 gives a cap of 3.8; a
  // negative speed is raised to 0 either way.
  const double cap = static_cast<double>(capValue) / 10.0;
  if (static_cast<double>(KartTable.speed[kart]) > cap) KartTable.speed[kart] = static_cast<float>(cap);
  if (KartTable.speed[kart] < 0) KartTable.speed[kart] = 0;
}

void UpdatePlayerSpeedState() {
  constexpr int k = 0;
  if (KartTable.frozen[k] == 1) {
    // Ice keeps 96 % of the speed each frame.
    KartTable.speed[k] = KartTable.speed[k] * 0.96f;
    const int z = static_cast<int>(KeyCode::Z);
    // Only a fresh Z press counts as a tap; setting previous keeps a later read of the same press
    // from counting it again.
    if (KeyState.now[z] == 1 && KeyState.previous[z] == 0) {
      PlayEffect(SoundEffectSlot::IcicleCrack);
      KeyState.previous[z] = 1;
      KartTable.iceTaps[k] += 1;
      // Twenty taps break the ice.
      if (KartTable.iceTaps[k] >= IceTapsToBreak) KartTable.frozen[k] = 0;
    }
  }
  // The player's turbo counts down before the cap is applied, so the frame that reaches 0 gets no
  // turbo bonus; the count pauses during a jump.
  if (KartTable.jumpFlight[k] == 0 && KartTable.turboFrames[k] > 0) KartTable.turboFrames[k] -= 1;
  DecayBarrier(k);
  UpdateGlow(k);
  // In the air the speed is not capped and a hit spin does not advance, while the barrier and glow
  // still update.
  if (KartTable.jumpFlight[k] == 1) return;
  SpinAfterHit(k);
  RunDashStates(k);
}

void UpdateComputerSpeedState(int kart) {
  if (KartTable.frozen[kart] == 1) {
    KartTable.speed[kart] = KartTable.speed[kart] * 0.96f;
    // Computer karts break free through random taps instead of key presses.
    if (GetRandomInt(14) == 0) KartTable.iceTaps[kart] += 1;
    if (KartTable.iceTaps[kart] >= IceTapsToBreak) KartTable.frozen[kart] = 0;
  }
  if (KartTable.jumpFlight[kart] == 0) {
    SpinAfterHit(kart);
    // A start dash reaches a computer-driven kart only in the attract demo (kart 0); it is
    // capped like the player's rather than left without a cap.
    RunDashStates(kart);
    // Counted after the cap, so the last turbo frame still has its bonus.
    if (KartTable.turboFrames[kart] > 0) KartTable.turboFrames[kart] -= 1;
  }
  DecayBarrier(kart);
  UpdateGlow(kart);
}
