// Karts do not drive through each other: every close pair is pushed apart, half each.
#include <cmath>

#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/sound.h"
#include "race/driving.h"
#include "race/race_records.h"

void CollideKarts() {
  const int count = RaceSetup.kartCount < MaxKarts ? RaceSetup.kartCount : MaxKarts;
  // Every pair is visited twice, as (i, j) and (j, i); each push is written at once.
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      Vector3& a = KartTable.position[i];
      Vector3& b = KartTable.position[j];
      const Vector3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
      const float len = static_cast<float>(std::sqrt(static_cast<double>(d.x * d.x + d.y * d.y + d.z * d.z)));
      const float half = (KartBumpDistance - len) * 0.5f;
      Vector3 n;
      if (len > 0) n = {d.x / len, d.y / len, d.z / len};
      if (half < 0) continue;
      if (i == 0 && j != 0 && GameSettings.soundEffects == 1 && RaceSetup.demo == 0)
        PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::KartCrash), PlayType::Background, 1);
      a = {a.x + n.x * half, a.y + n.y * half, a.z + n.z * half};
      b = {b.x - n.x * half, b.y - n.y * half, b.z - n.z * half};
    }
  }
}
