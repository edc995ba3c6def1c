// Gates, laps and the race order.
#include "common/asset_tables.h"
#include "kit/sound.h"
#include "race/course_package.h"
#include "race/race_flow.h"

namespace {

// Negative beyond the gate (toward the next one), positive before it.
float GateSide(int gate, float px, float pz) {
  const float x1 = CheckpointTable.x1[gate], z1 = CheckpointTable.z1[gate];
  const float x2 = CheckpointTable.x2[gate], z2 = CheckpointTable.z2[gate];
  return (pz - z1) * (x2 - x1) - (px - x1) * (z2 - z1);
}

int KartCount() {
  int count = RaceSetup.kartCount;
  if (count < 0) count = 0;
  if (count > MaxKarts) count = MaxKarts;
  return count;
}

void CompleteLap(int kart) {
  KartTable.nextCheckpoint[kart] = 1;
  KartTable.lap[kart] += 1;
  const KitHandle music = MusicHandle(MusicSlot::CourseBgm);
  if (KartTable.lap[0] >= RaceSetup.laps + 1 && RaceState.finished == 0 && RaceSetup.demo == 0) {
    RaceState.finished = 1;
    KartTable.lap[0] = RaceSetup.laps;  // the overlay shows the last lap as the lap count
    StopSound(music);
    PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::CourseFinish), PlayType::Background, 1);
  }
  // The frequency test keeps the final-lap restart from happening twice.
  if (KartTable.lap[0] >= RaceSetup.laps && GetSoundFrequency(music) == 44100) {
    SetSoundPosition(0, music);
    SetSoundFrequency(50000, music);
  }
}

}  // namespace

void UpdateCheckpoints() {
  const int n = CheckpointTable.count;
  if (n < 1 || n > CheckpointCapacity) return;
  const int karts = KartCount();
  for (int i = 0; i < karts; ++i) {
    const float px = KartTable.position[i].x, pz = KartTable.position[i].z;
    int32_t& next = KartTable.nextCheckpoint[i];

    // Forward: gate `next`, the finish line (gate 0) at n. Past it (n + 1) the lap must be
    // completed first, so no gate is tested.
    if (next >= 0 && next <= n) {
      const float s = GateSide(next < n ? next : 0, px, pz);
      KartTable.gateDistance[i] = s;
      if (s < 0) {
        next += 1;
        KartTable.progress[i] += 1;
      }
    }

    if (KartTable.stepZ[i] > 0 && next == n + 1) CompleteLap(i);

    // Backward: the gate passed last; gate 0 at n + 1 (back over the finish line before the
    // lap was completed) and gate n - 1 at 0.
    if (next >= 0 && next <= n + 1) {
      const int gate = next == 0 ? n - 1 : (next - 1 < n ? next - 1 : 0);
      const float s = GateSide(gate, px, pz);
      KartTable.gateDistance[i] = s;
      if (s > 0) {
        if (next == 0) {
          // Reversing from the grid past the last gate: as if back over the finish line first.
          next = n - 1;
          KartTable.lap[i] -= 1;
        } else {
          next -= 1;
        }
        KartTable.progress[i] -= 1;
      }
    }

    if (KartTable.stepZ[i] < 0 && next == 0) {
      next = n;
      KartTable.lap[i] -= 1;
    }
  }
}

void UpdateRacePositions() {
  if (RaceState.phase != RacePhase::Go && RaceState.phase != RacePhase::Racing) return;
  if (RaceState.finished != 0) return;
  const int karts = KartCount();
  for (int i = 0; i < karts; ++i) KartTable.racePosition[i] = 0;
  for (int i = 0; i < karts; ++i) {
    for (int j = 0; j < karts; ++j) {
      if (KartTable.progress[i] < KartTable.progress[j]) KartTable.racePosition[i] += 1;
      if (KartTable.progress[i] == KartTable.progress[j] && KartTable.gateDistance[i] > KartTable.gateDistance[j])
        KartTable.racePosition[i] += 1;
    }
  }
}
