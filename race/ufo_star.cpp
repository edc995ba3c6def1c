// The two items that strike from above: the UFO that hunts the leader, the Star strike series.
#include <cmath>
#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/math.h"
#include "kit/sound.h"
#include "race/items_logic.h"
#include "race/race_drawing.h"
#include "race/race_records.h"

namespace {

// Opacity taken off on each Exploding frame; an opacity of 1 would fade to 0 in 60 frames.
constexpr float FadeStep = 1.0f / 60;

// Clamps the setup's kart count into 0..MaxKarts, so every loop that indexes KartTable with it
// stays inside the table even when the count is negative or too large.
int RacingKartCount() {
  const int n = RaceSetup.kartCount;
  return n < 0 ? 0 : (n > MaxKarts ? MaxKarts : n);
}

// Effect sounds play only with the effects setting on and outside the demo; both the UFO blast and
// the Star shot check this before playing.
bool SoundsAudible() { return GameSettings.soundEffects == 1 && RaceSetup.demo == 0; }

// The first kart in index order that leads the race, -1 when none does.
int FindLeader() {
  const int karts = RacingKartCount();
  for (int k = 0; k < karts; ++k)
    if (KartTable.racePosition[k] == 0) return k;
  return -1;
}

// Sum of the absolute axis differences, e.g. (0,0,0) to (3,4,0) gives 7; it is never less than the
// straight-line distance, so its thresholds are stricter than a sphere of the same radius.
float ManhattanDistance(Vector3 a, Vector3 b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

// Checks against MaxKarts, not the racing count, so an index past the karts in this race still
// passes.
bool ValidKart(int kart) { return kart >= 0 && kart < MaxKarts; }

// If the slot's loop is silent, it is started at volume 0 (never in the demo); then, when sounds
// are audible, the volume is set from the UFO's position, so the loop can start and become audible
// in the same call.
void KeepUfoSoundGoing(int slot) {
  if (GameSettings.soundEffects != 1) return;
  const KitHandle sound = UfoSoundTable[slot];
  if (CheckSoundPlaying(sound) == 0 && RaceSetup.demo == 0) {
    SetSoundVolume(0, sound);
    PlaySoundHandle(sound, PlayType::Loop, 1);
  }
  if (SoundsAudible()) SetSoundVolume(ItemSoundVolume(UfoPool.position[slot]), sound);
}

}  // namespace

// Steps one UFO slot through its states. The state tests run one after another in the same call,
// so a change made by one block is acted on by the next block in that frame: Rising turning into
// SeekLeader can reach Chasing and move at once.
void UpdateUfoSlot(int slot) {
  UfoPoolRecord& ufo = UfoPool;
  // A range compare: it covers every state whose value lies between Rising and Descending, so it
  // depends on the enum's order.
  if (ufo.state[slot] >= UfoState::Rising && ufo.state[slot] <= UfoState::Descending)
    KeepUfoSoundGoing(slot);

  if (ufo.state[slot] == UfoState::Rising) {
    const int owner = ufo.owner[slot];
    if (ValidKart(owner)) {
      const Vector3 p = KartTable.position[owner];
      // While rising, the UFO rides 30 units above its owner, spinning 0.05 per frame.
      ufo.position[slot] = {p.x, p.y + 30, p.z};
    }
    ufo.rotation[slot].y -= 0.05f;
    ufo.timer[slot] += 1;
    // The timer is not reset here, so Rising lasts until it counts to 60 from whatever value it
    // held.
    if (ufo.timer[slot] >= 60) ufo.state[slot] = UfoState::SeekLeader;
  }

  // Waits frame by frame while FindLeader returns -1; the timer is cleared when a leader is found.
  if (ufo.state[slot] == UfoState::SeekLeader) {
    const int leader = FindLeader();
    if (leader >= 0) {
      ufo.target[slot] = leader;
      ufo.timer[slot] = 0;
      ufo.state[slot] = UfoState::Chasing;
    }
  }

  if (ufo.state[slot] == UfoState::Chasing) {
    // Always the current leader, which may be the UFO's own user.
    const int leader = FindLeader();
    if (leader >= 0) {
      ufo.target[slot] = leader;
      ufo.timer[slot] = 0;
    }
    const int target = ufo.target[slot];
    if (ValidKart(target)) {
      const Vector3 t = KartTable.position[target];
      Vector3& p = ufo.position[slot];
      // The heading comes from atan2 on the x/z difference, so the horizontal step is exactly
      // speed long; the vertical step is atan of the height gap plus 30, always under about 1.57,
      // aiming 30 above the kart. For example, with the kart 10 above, atan(40) ≈ 1.546.
      const double a = std::atan2(static_cast<double>(t.z - p.z), static_cast<double>(t.x - p.x));
      Vector3& v = ufo.velocity[slot];
      v.x = static_cast<float>(std::cos(a) * ufo.speed[slot]);
      v.y = static_cast<float>(std::atan(static_cast<double>(t.y - p.y + 30)));
      v.z = static_cast<float>(std::sin(a) * ufo.speed[slot]);
      p.x += v.x;
      p.y += v.y;
      p.z += v.z;
      ufo.rotation[slot].y -= 0.075f;
      // Speed grows on each chasing frame by the class gain; the engine index is clamped into the
      // table. Class index 3 adds 0.04 per frame, 2.4 over 60 frames.
      static constexpr float Gains[EngineClassCount] = {0.0125f, 0.02f, 0.025f, 0.04f};
      const int engine = static_cast<int>(RaceSetup.engineClass);
      ufo.speed[slot] += Gains[engine < 0 ? 0 : (engine >= EngineClassCount ? EngineClassCount - 1 : engine)];
      // Because the UFO settles about 30 above the kart, |dy| near 30 leaves under 10 units for
      // the x and z gaps together before it drops.
      if (ManhattanDistance(p, t) < 40.0f) ufo.state[slot] = UfoState::Descending;
    }
  }

  // Descending snaps x and z onto the target and closes height by atan of the gap, under about
  // 1.57 per frame; the blast comes once the distance falls under 10.
  if (ufo.state[slot] == UfoState::Descending) {
    const int target = ufo.target[slot];
    if (ValidKart(target)) {
      const Vector3 t = KartTable.position[target];
      Vector3& p = ufo.position[slot];
      ufo.velocity[slot].y = static_cast<float>(std::atan(static_cast<double>(t.y - p.y)));
      p.y += ufo.velocity[slot].y;
      p.x = t.x;
      p.z = t.z;
      ufo.rotation[slot].y -= 0.125f;
      if (ManhattanDistance(p, t) < 10.0f) {
        ufo.state[slot] = UfoState::Exploding;
        if (SoundsAudible()) {
          const KitHandle blast = SoundEffectHandle(SoundEffectSlot::Bakuhatu);
          SetSoundVolume(255, blast);
          PlaySoundHandle(blast, PlayType::Background, 1);
          StopSound(UfoSoundTable[slot]);
        }
      }
    }
  }

  if (ufo.state[slot] == UfoState::Exploding) {
    // Damage is checked on every frame while opacity is above 0.5, so a kart is tested on each of
    // those frames. Karts in a jump or not vulnerable are skipped.
    if (ufo.opacity[slot] > 0.5f) {
      const int karts = RacingKartCount();
      for (int k = 0; k < karts; ++k) {
        if (KartTable.jumpFlight[k] == 1 || !IsKartVulnerable(k)) continue;
        if (!IsTouching(KartTable.position[k], ufo.position[slot], BlastTouchRadius)) continue;
        ApplyLaunchEffect(k);
        // One fragment burst, tied to this UFO slot, for each kart hit.
        SpawnFragmentBurst(slot, FragmentSource::Ufo);
        PlayDamageSound(k);
      }
    }
    ufo.blastScale[slot] += 0.025f;
    ufo.opacity[slot] -= FadeStep;
    // The slot frees once opacity reaches 0 or below; blastScale grows 0.025 per frame meanwhile.
    if (ufo.opacity[slot] <= 0) ufo.state[slot] = UfoState::Free;
  }
}

// Drives the single Star record: PickTarget places the star 200 above a random kart other than its
// owner. Falling drops it 8 per frame, tracking the kart's x and z. A hit or 60 frames sends it
// back to PickTarget, and the series ends after 50 strikes.
void UpdateStarStrike() {
  StarStrikeRecord& star = StarStrike;
  if (star.state == StarState::PickTarget) {
    const int karts = RacingKartCount();
    const bool ownerRaces = star.owner >= 0 && star.owner < karts;
    // With the owner racing, at least two karts are needed. For example, karts = 1 and owner 0
    // leaves 0 candidates, so the series goes Idle.
    if (karts - (ownerRaces ? 1 : 0) < 1) {
      // Nobody but the user to strike: the series ends instead of waiting for a kart.
      star.state = StarState::Idle;
      star.strikes = 0;
      return;
    }
    int r;
    // Rerolls any pick equal to the owner.
    do {
      r = GetRandomInt(karts - 1);
    } while (r == star.owner);
    star.target = r;
    const Vector3 p = KartTable.position[r];
    star.position = {p.x, p.y + 200, p.z};
    star.rotation = {0, 0, 0};
    star.timer = 0;
    star.state = StarState::Falling;
    if (SoundsAudible()) {
      const KitHandle shot = SoundEffectHandle(SoundEffectSlot::ItemShot2);
      SetSoundVolume(ItemSoundVolume(star.position), shot);
      PlaySoundHandle(shot, PlayType::Background, 1);
    }
  }

  if (star.state == StarState::Falling) {
    const int target = star.target;
    // An invalid target sends the star back to pick again rather than reading KartTable out of
    // range.
    if (!ValidKart(target)) {
      star.state = StarState::PickTarget;
      return;
    }
    star.rotation.y -= 0.125f;
    star.position.y -= 8;
    star.position.x = KartTable.position[target].x;
    star.position.z = KartTable.position[target].z;
    star.timer += 1;
    // The 60-frame limit is tested before the hit check, and the hit check still runs that frame.
    // From 200 above a still kart, the gap after n frames is 200 − 8n, which comes within 20 on
    // frame 23.
    if (star.timer >= 60) star.state = StarState::PickTarget;
    if (std::fabs(KartTable.position[target].y - star.position.y) <= 20.0f &&
        KartTable.jumpFlight[target] != 1) {
      // A shielded kart takes no spin, but the strike still counts and still throws fragments.
      if (!IsKartShielded(target)) {
        KartTable.dashState[target] = DashState::None;
        // Spin is zeroed only when the kart was not already hit, so an ongoing hit keeps its spin.
        if (KartTable.hitState[target] == KartHitState::None) KartTable.spin[target] = {0, 0, 0};
        KartTable.hitState[target] = KartHitState::Spinning;
        PlayDamageSound(target);
      }
      star.strikes += 1;
      star.state = StarState::PickTarget;
      SpawnFragmentBurst(target, FragmentSource::Kart);
      // Shielded strikes count too; the 50th ends the series and clears the count.
      if (star.strikes >= 50) {
        star.state = StarState::Idle;
        star.strikes = 0;
      }
    }
  }
}
