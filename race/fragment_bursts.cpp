// Bursts of 32 pieces from a kart or an item slot: fly up, tumble, fall, gone after 60 frames.
#include "common/asset_tables.h"
#include "kit/math.h"
#include "kit/model.h"
#include "race/race_drawing.h"
#include "race/race_records.h"

namespace {

// Finds the origin of a burst. Karts need a KartTable index below MaxKarts, and item kinds need a
// slot below ItemPoolSize. Any other source or an out-of-range index gives false, and no burst is
// made.
bool SourcePosition(int index, FragmentSource source, Vector3* out) {
  if (source == FragmentSource::Kart) {
    if (index < 0 || index >= MaxKarts) return false;
    *out = KartTable.position[index];
    return true;
  }
  if (index < 0 || index >= ItemPoolSize) return false;
  switch (source) {
    case FragmentSource::GreenComa: *out = GreenComaPool.position[index]; return true;
    case FragmentSource::MagnetComa: *out = MagnetComaPool.position[index]; return true;
    case FragmentSource::Bakudan: *out = BakudanPool.position[index]; return true;
    case FragmentSource::Ufo: *out = UfoPool.position[index]; return true;
    default: return false;
  }
}

// Shifts a random draw by offset and scales it. For example, Draw(6000, 3000, 1000) turns a draw
// of 4500 into 1.5.
float Draw(int32_t max, int32_t offset, float divisor) {
  return static_cast<float>(GetRandomInt(max) - offset) / divisor;
}

}  // namespace

// Takes the first free burst in pool order; when every burst is busy, nothing is spawned. Each
// piece starts 5 units above the origin.
void SpawnFragmentBurst(int index, FragmentSource source) {
  Vector3 origin;
  if (!SourcePosition(index, source, &origin)) return;
  for (FragmentBurst& burst : FragmentBurstPool) {
    if (burst.state != 0) continue;
    for (int p = 0; p < FragmentPiecesPerBurst; ++p) {
      burst.position[p] = {origin.x, origin.y + 5, origin.z};
      burst.velocity[p].x = Draw(6000, 3000, 1000.0f);
      // The negative offset adds 1000 before dividing, so a draw of 0 gives an upward speed of 1.0
      // and a draw of 2000 gives 3.0.
      burst.velocity[p].y = Draw(2000, -1000, 1000.0f);
      burst.velocity[p].z = Draw(6000, 3000, 1000.0f);
      burst.rotation[p] = {0, 0, 0};
      burst.spin[p].x = Draw(4000, 2000, 10000.0f);
      burst.spin[p].y = Draw(4000, 2000, 10000.0f);
      burst.spin[p].z = Draw(4000, 2000, 10000.0f);
    }
    // state keeps the source, so drawing can pick that source's frame of the Hahen model.
    burst.state = static_cast<int32_t>(source) + 1;
    burst.age = 0;
    return;
  }
}

void UpdateAndDrawFragments() {
  const KitHandle model = ModelHandle(ModelSlot::Hahen);
  for (FragmentBurst& burst : FragmentBurstPool) {
    if (burst.state < 1) continue;
    // While the race is paused, bursts neither move nor age, but they are still drawn below.
    if (RaceState.paused == 0) {
      for (int p = 0; p < FragmentPiecesPerBurst; ++p) {
        burst.position[p] = AddVectors(burst.position[p], burst.velocity[p]);
        burst.velocity[p].x *= 0.995f;
        // Gravity takes 0.2 a frame, so an upward speed of 2.0 turns into falling after 10 frames.
        burst.velocity[p].y -= 0.2f;
        burst.velocity[p].z *= 0.995f;
        burst.rotation[p] = AddVectors(burst.rotation[p], burst.spin[p]);
      }
      if (++burst.age >= 60) burst.state = 0;
    }
    // A burst freed this frame by reaching age 60 is not drawn.
    if (burst.state < 1) continue;
    for (int p = 0; p < FragmentPiecesPerBurst; ++p) {
      SetModelPosition(model, burst.position[p]);
      SetModelRotation(model, burst.rotation[p]);
      DrawModelFrame(model, burst.state - 1);
    }
  }
}
