// One frame of UpdateItemsInFlight on a sample course: every pool scanned, and with `live`
// objects in each of the six thrown pools, each with its course collision and kart tests.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../support/sample_courses.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "race/course_loading.h"
#include "race/course_package.h"
#include "race/items_logic.h"
#include "race/race_records.h"
#include "race/race_setup.h"

namespace fs = std::filesystem;

namespace {

fs::path PackagesFolder() { return bench_support::SampleCoursesFolder("bench_race_items"); }

bool LoadRace(int course) {
  const fs::path old = fs::current_path();
  fs::current_path(PackagesFolder());
  GameSettings = GameSettingsRecord{};
  FillDefaultSaveData(&SaveData);
  ResetRaceSetup();
  RaceSetup.cup = static_cast<Cup>((course - 1) / 3);
  RaceSetup.course = (course - 1) % 3 + 1;
  RaceSetup.kartCount = MaxKarts;
  const bool ok = LoadCoursePackage() == CourseLoadFailure::None;
  fs::current_path(old);
  if (ok) SetUpRace();
  RaceState.phase = RacePhase::Racing;
  return ok;
}

// `live` objects per thrown pool on the route, 5 above the road, rolling slowly along.
void FillPools(int live) {
  ResetItemPools();
  const int points = RouteTable.count > 0 ? RouteTable.count : 1;
  for (int s = 0; s < live; ++s) {
    const Vector3 at = {RouteTable.x[s % points], CourseInfo.startPosition.y + 5, RouteTable.z[s % points]};
    for (ItemSlotPool* pool : {&GreenComaPool, &MagnetComaPool, &TatumakiPool, &IceBallPool}) {
      pool->position[s] = at;
      pool->velocity[s] = {0.5f, 0, 0.5f};
      pool->age[s] = 0;
      pool->opacity[s] = 1;
      pool->target[s] = 0;  // homing on kart 0, never locking anew
      pool->owner[s] = 0;
      pool->state[s] = ItemSlotState::Active;
    }
    OilPool.position[s] = at;
    OilPool.velocity[s] = {0, 0, 0};
    OilPool.age[s] = 0;
    OilPool.state[s] = ItemSlotState::Active;
    BakudanPool.position[s] = at;
    BakudanPool.velocity[s] = {0, 0, 0};
    BakudanPool.fuse[s] = 0;
    BakudanPool.opacity[s] = 1;
    BakudanPool.state[s] = BakudanState::Ticking;
  }
  // Karts far above the course: nothing is hit, so nothing leaves the pools.
  for (int k = 0; k < MaxKarts; ++k) KartTable.position[k] = {0, 100000, 0};
}

void BM_ItemsInFlightFrame(benchmark::State& state) {
  if (!LoadRace(5)) {
    state.SkipWithError("the course did not load");
    return;
  }
  const int live = static_cast<int>(state.range(0));
  FillPools(live);
  int frames = 0;
  for (auto _ : state) {
    UpdateItemsInFlight();
    // Bombs go off after 300 frames: start again before.
    if (++frames == 250) {
      state.PauseTiming();
      FillPools(live);
      frames = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemsInFlightFrame)->Arg(0)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(PackagesFolder());
  return 0;
}
