// Course objects and fragment bursts at their table capacities, without a window: the cost of
// the per-frame logic alone (the model calls fail at once on handle 0).
#include <benchmark/benchmark.h>

#include "common/race_choices.h"
#include "race/race_drawing.h"
#include "race/race_records.h"

namespace {

// Resets every table and then fills each to its capacity, so the update walks full tables. The
// karts are spaced 30 units apart along x, and every slot of the green coma and oil pools is
// marked Active.
void FillTables() {
  ResetRaceSetup();
  ResetKartTable();
  ResetItemPools();
  ResetCourseObjectCounts();
  RaceSetup.kartCount = MaxKarts;
  for (int k = 0; k < MaxKarts; ++k) KartTable.position[k] = {k * 30.0f, 0, 0};
  for (int i = 0; i < ItemBoxCapacity; ++i)
    PlaceCourseObject(CourseObjectKind::ItemBox, {i * 10.0f, 0, 50}, 0);
  for (int i = 0; i < RoundObjectCapacity; ++i)
    PlaceCourseObject(CourseObjectKind::RoundObjectX, {i * 50.0f, 0, -50}, 0);
  for (int i = 0; i < MascotCapacity; ++i) PlaceCourseObject(CourseObjectKind::Mascot, {i * 5.0f, 0, 90}, 0);
  for (int i = 0; i < StoneObjectCapacity; ++i)
    PlaceCourseObject(CourseObjectKind::StoneObjectZ, {i * 5.0f, 40, 0}, 100000);
  for (int i = 0; i < ItemPoolSize; ++i) {
    GreenComaPool.state[i] = ItemSlotState::Active;
    OilPool.state[i] = ItemSlotState::Active;
  }
}

// The tables are filled only once, so every iteration updates the same full set. ClobberMemory
// stops the compiler from dropping the writes that UpdateCourseObjects makes.
void BM_UpdateCourseObjectsFullTables(benchmark::State& state) {
  FillTables();
  for (auto _ : state) {
    UpdateCourseObjects();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UpdateCourseObjectsFullTables);

// Each iteration clears the bursts and spawns all FragmentBurstCount of them from kart 0 while
// timing is paused. Only UpdateAndDrawFragments is measured, and it always starts from the full
// set.
void BM_FragmentsAll256Bursts(benchmark::State& state) {
  ResetKartTable();
  RaceState.paused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearFragmentBursts();
    for (int i = 0; i < FragmentBurstCount; ++i) SpawnFragmentBurst(0, FragmentSource::Kart);
    state.ResumeTiming();
    UpdateAndDrawFragments();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FragmentsAll256Bursts);

}  // namespace

BENCHMARK_MAIN();
