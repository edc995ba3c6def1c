// Item objects touching karts: spin, launch and freeze, the shield, the homing shell, the bomb's
// contact and blast, and the Mission Run rule of the AvoidItems goal.
#include <cmath>
#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/math.h"
#include "kit/sound.h"
#include "race/course_package.h"
#include "race/items_logic.h"
#include "race/race_drawing.h"
#include "race/race_records.h"

namespace {

// kartCount is clamped to 0..MaxKarts, so the loops never index past KartTable.
int RacingKartCount() {
  const int n = RaceSetup.kartCount;
  return n < 0 ? 0 : (n > MaxKarts ? MaxKarts : n);
}

bool SoundsAudible() { return GameSettings.soundEffects == 1 && RaceSetup.demo == 0; }

// Karts in jump flight pass over every item and diamond tested in this file.
bool IsFlying(int kart) { return KartTable.jumpFlight[kart] == 1; }

// Shell kinds that break on a touch: a burst source, or none for oil.
void BreakObject(ItemSlotState* state, int slot, FragmentSource source, bool burst) {
  *state = ItemSlotState::Free;
  if (burst) SpawnFragmentBurst(slot, source);
}

// Touch with spin for GreenComa and Oil.
void TestSpinningObject(ItemSlotState* state, Vector3 position, int slot, float radius,
                        FragmentSource source, bool burst, bool missionCheck) {
  // A shielded kart breaks the object without taking damage. A kart that is already spinning or
  // launched passes through, and the object survives. The loop goes on after a break, so other
  // karts touching the same spot this frame are tested too.
  const int karts = RacingKartCount();
  for (int k = 0; k < karts; ++k) {
    if (IsFlying(k)) continue;
    if (!IsTouching(KartTable.position[k], position, radius)) continue;
    if (IsKartShielded(k)) {
      BreakObject(state, slot, source, burst);
    } else if (KartTable.hitState[k] == KartHitState::None) {
      ApplySpinEffect(k);
      PlayDamageSound(k);
      if (missionCheck) CheckAvoidItemsMission();
      BreakObject(state, slot, source, burst);
    }
  }
}

}  // namespace

// (radius - d) * 0.5 >= 0 holds exactly when d <= radius. For example, karts offset by (3, 4, 0)
// with radius 5 are touching.
bool IsTouching(Vector3 kartPosition, Vector3 objectPosition, float radius) {
  const float dx = kartPosition.x - objectPosition.x;
  const float dy = kartPosition.y - objectPosition.y;
  const float dz = kartPosition.z - objectPosition.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return (radius - d) * 0.5f >= 0.0f;  // false for a NaN
}

// Volume falls with the x+y+z distance to the player's kart. A sum of 1000 gives 255 - 100 = 155,
// and a sum of 2549 gives 1.
int ItemSoundVolume(Vector3 objectPosition) {
  const Vector3 kart = KartTable.position[0];
  const float sum = std::fabs(objectPosition.x - kart.x) + std::fabs(objectPosition.y - kart.y) +
                    std::fabs(objectPosition.z - kart.z);
  // Clamped before the conversion: far away (or no number at all) is silent.
  if (!(sum < 2550.0f)) return 0;
  const int v = static_cast<int>(sum) / 10;
  return 255 - (v > 255 ? 255 : v);
}

// Any positive barrier value counts as a shield.
bool IsKartShielded(int kart) { return KartTable.barrier[kart] > 0.0f; }

bool IsKartVulnerable(int kart) {
  return KartTable.hitState[kart] == KartHitState::None && !IsKartShielded(kart);
}

// A spin keeps the kart's speed and cancels any dash.
void ApplySpinEffect(int kart) {
  KartTable.dashState[kart] = DashState::None;
  KartTable.hitState[kart] = KartHitState::Spinning;
  KartTable.spin[kart] = {0, 0, 0};
}

// A launch also stops the kart and sends it upward at 3 units a frame.
void ApplyLaunchEffect(int kart) {
  KartTable.speed[kart] = 0;
  KartTable.dashState[kart] = DashState::None;
  KartTable.hitState[kart] = KartHitState::Launched;
  KartTable.spin[kart] = {0, 0, 0};
  KartTable.velocity[kart] = {0, 3, 0};
}

// Freezing leaves hitState alone, so a frozen kart can still be spun or launched.
void ApplyFreezeEffect(int kart) {
  KartTable.frozen[kart] = 1;
  KartTable.iceTaps[kart] = 0;
}

void PlayDamageSound(int kart) {
  if (kart == 0 && SoundsAudible())
    PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::ItemDamage), PlayType::Background, 1);
}

// Fails the AvoidItems mission on the first hit that counts. It acts only once, only in Mission
// Run and only before the race has finished. It ends the race, stops the course music and plays
// the damage sound unless that sound is already playing.
void CheckAvoidItemsMission() {
  if (RaceSetup.missionRun != 1 || RaceResult.missionFailed != 0) return;
  if (MissionInfo.goal != static_cast<int32_t>(MissionGoal::AvoidItems)) return;
  if (RaceState.finished != 0) return;
  RaceResult.missionFailed = 1;
  RaceState.finished = 1;
  StopSound(MusicHandle(MusicSlot::CourseBgm));
  const KitHandle damage = SoundEffectHandle(SoundEffectSlot::ItemDamage);
  if (CheckSoundPlaying(damage) != 1) PlaySoundHandle(damage, PlayType::Background, 1);
}

// GreenComa hits break into pieces and count against the AvoidItems goal.
void TestGreenComaHits(int slot) {
  TestSpinningObject(&GreenComaPool.state[slot], GreenComaPool.position[slot], slot,
                     ShellTouchRadius, FragmentSource::GreenComa, true, true);
}

// Oil hits leave no pieces and do not count against the AvoidItems goal.
void TestOilHits(int slot) {
  TestSpinningObject(&OilPool.state[slot], OilPool.position[slot], slot, OilTouchRadius,
                     FragmentSource::Kart, false, false);
}

// Works like a green shell except for the owner, which pushes its own shell away. For example,
// with the shell straight ahead on +x (angle 0) of an owner moving at vx = 2, the shell gets vx =
// 2*1 + 3 = 5 and vz = |vz|*0 + 3 = 3. A shielded owner still breaks its own shell, and this kind
// does not count against AvoidItems.
void TestMagnetComaHits(int slot) {
  ItemSlotPool& pool = MagnetComaPool;
  const int owner = pool.owner[slot];
  const int karts = RacingKartCount();
  for (int k = 0; k < karts; ++k) {
    if (IsFlying(k)) continue;
    const Vector3 position = pool.position[slot];
    if (!IsTouching(KartTable.position[k], position, ShellTouchRadius)) continue;
    if (IsKartShielded(k)) {
      BreakObject(&pool.state[slot], slot, FragmentSource::MagnetComa, true);
    } else if (KartTable.hitState[k] == KartHitState::None) {
      if (k == owner) {
        // The thrower drives into its own shell: it is pushed away, not broken.
        const double a = std::atan2(static_cast<double>(position.z - KartTable.position[k].z),
                                    static_cast<double>(position.x - KartTable.position[k].x));
        pool.velocity[slot].x =
            static_cast<float>(std::fabs(KartTable.velocity[k].x) * std::cos(a) + 3.0);
        pool.velocity[slot].z =
            static_cast<float>(std::fabs(KartTable.velocity[k].z) * std::sin(a) + 3.0);
      } else {
        ApplySpinEffect(k);
        PlayDamageSound(k);
        BreakObject(&pool.state[slot], slot, FragmentSource::MagnetComa, true);
      }
    }
  }
}

// A shield frees the whirlwind without pieces. An unshielded kart is launched, and the whirlwind
// stays active for the next kart.
void TestTatumakiHits(int slot) {
  ItemSlotPool& pool = TatumakiPool;
  const int karts = RacingKartCount();
  for (int k = 0; k < karts; ++k) {
    if (IsFlying(k)) continue;
    if (!IsTouching(KartTable.position[k], pool.position[slot], ShellTouchRadius)) continue;
    if (IsKartShielded(k)) {
      pool.state[slot] = ItemSlotState::Free;
    } else if (KartTable.hitState[k] == KartHitState::None) {
      // The whirlwind goes on after launching a kart.
      ApplyLaunchEffect(k);
      PlayDamageSound(k);
      CheckAvoidItemsMission();
    }
  }
}

// Ice freezes instead of spinning, and it does not count against AvoidItems.
void TestIceBallHits(int slot) {
  ItemSlotPool& pool = IceBallPool;
  const int karts = RacingKartCount();
  for (int k = 0; k < karts; ++k) {
    if (IsFlying(k)) continue;
    if (!IsTouching(KartTable.position[k], pool.position[slot], ShellTouchRadius)) continue;
    if (IsKartShielded(k)) {
      pool.state[slot] = ItemSlotState::Free;
      // The pool has no pieces of its own: the ice breaks at the shield it met.
      SpawnFragmentBurst(k, FragmentSource::Kart);
    } else if (KartTable.hitState[k] == KartHitState::None) {
      ApplyFreezeEffect(k);
      PlayDamageSound(k);
      pool.state[slot] = ItemSlotState::Free;
    }
  }
}

// Sets the volume of the shared explosion sound from the bomb's distance just before playing it.
void PlayBakudanExplosion(int slot) {
  if (!SoundsAudible()) return;
  const KitHandle blast = SoundEffectHandle(SoundEffectSlot::Bakuhatu);
  SetSoundVolume(ItemSoundVolume(BakudanPool.position[slot]), blast);
  PlaySoundHandle(blast, PlayType::Background, 1);
}

// A touch by any vulnerable kart sets the bomb exploding. The loop continues, so every vulnerable
// kart touching the bomb this frame is launched, and each launch adds a burst from the bomb's
// slot.
void TestBakudanContact(int slot) {
  const int karts = RacingKartCount();
  for (int k = 0; k < karts; ++k) {
    if (IsFlying(k) || !IsKartVulnerable(k)) continue;
    if (!IsTouching(KartTable.position[k], BakudanPool.position[slot], BakudanTouchRadius)) continue;
    ApplyLaunchEffect(k);
    BakudanPool.state[slot] = BakudanState::Exploding;
    SpawnFragmentBurst(slot, FragmentSource::Bakudan);
    PlayBakudanExplosion(slot);
    PlayDamageSound(k);
  }
}

// Acts only while opacity is above 0.5. A launched kart has hitState set and is no longer
// vulnerable, so the blast launches each kart at most once while that state lasts.
void TestBakudanBlast(int slot) {
  if (!(BakudanPool.opacity[slot] > 0.5f)) return;
  const int karts = RacingKartCount();
  for (int k = 0; k < karts; ++k) {
    if (IsFlying(k) || !IsKartVulnerable(k)) continue;
    if (!IsTouching(KartTable.position[k], BakudanPool.position[slot], BlastTouchRadius)) continue;
    ApplyLaunchEffect(k);
    SpawnFragmentBurst(slot, FragmentSource::Bakudan);
    PlayDamageSound(k);
  }
}

// Picks a target only once: the first kart in index order, other than the owner, within an x+z
// distance of 80, which is not necessarily the nearest. After that, each frame the shell's x and z
// velocity is zeroed and its position is stepped straight toward the target.
void SteerMagnetComa(int slot) {
  ItemSlotPool& pool = MagnetComaPool;
  const int karts = RacingKartCount();
  if (pool.target[slot] == -1) {
    for (int j = 0; j < karts; ++j) {
      if (j == pool.owner[slot]) continue;
      const float d = std::fabs(KartTable.position[j].x - pool.position[slot].x) +
                      std::fabs(KartTable.position[j].z - pool.position[slot].z);
      if (d < 80.0f) {
        pool.target[slot] = j;
        break;
      }
    }
  }
  const int target = pool.target[slot];
  // A target of -1 (none chosen yet), or any index outside KartTable, ends the step.
  if (target < 0 || target >= MaxKarts) return;
  // The step grows with the engine class, which is clamped into this table; class 2 moves the
  // shell 9 units a frame.
  static constexpr float Steps[EngineClassCount] = {4.0f, 6.0f, 9.0f, 15.0f};
  const int engine = static_cast<int>(RaceSetup.engineClass);
  const float step = Steps[engine < 0 ? 0 : (engine >= EngineClassCount ? EngineClassCount - 1 : engine)];
  const double a = std::atan2(static_cast<double>(KartTable.position[target].z - pool.position[slot].z),
                              static_cast<double>(KartTable.position[target].x - pool.position[slot].x));
  pool.velocity[slot].x = 0;
  pool.velocity[slot].z = 0;
  pool.position[slot].x += std::cos(a) * step;
  pool.position[slot].z += std::sin(a) * step;
}

// Any racing kart that touches a diamond collects it, not only the player. Each diamond goes to
// the first such kart in index order.
void UpdateDiamonds() {
  const int karts = RacingKartCount();
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (DiamondPool.present[i] == 0) continue;
    DiamondPool.rotation[i].y -= 0.125f;
    for (int k = 0; k < karts; ++k) {
      if (IsFlying(k)) continue;
      if (!IsTouching(KartTable.position[k], DiamondPool.position[i], DiamondTouchRadius)) continue;
      DiamondPool.present[i] = 0;
      DiamondsLeft -= 1;
      // Taking the last diamond ends the race, unless the mission has already failed.
      if (DiamondsLeft <= 0 && RaceResult.missionFailed == 0) {
        RaceState.finished = 1;
        StopSound(MusicHandle(MusicSlot::CourseBgm));
        PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::CourseFinish), PlayType::Background, 1);
      }
      // Only the player's pick-up plays the diamond sound.
      if (GameSettings.soundEffects == 1 && k == 0)
        PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::Diamond), PlayType::Background, 1);
      break;  // taken once
    }
  }
}
