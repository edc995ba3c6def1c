// One race frame of kart driving (the player's step, eleven computer drivers with their course
// collision, the kart bumps) on sample courses, twelve karts at the fastest class.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../support/sample_courses.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "race/course_loading.h"
#include "race/driving.h"
#include "race/race_records.h"
#include "race/race_setup.h"

namespace fs = std::filesystem;

namespace {

fs::path PackagesFolder() { return bench_support::SampleCoursesFolder("bench_race_driving"); }

bool StartRace(int course) {
  const fs::path old = fs::current_path();
  fs::current_path(PackagesFolder());
  GameSettings = GameSettingsRecord{};
  FillDefaultSaveData(&SaveData);
  ResetRaceSetup();
  RaceSetup.playerFigure = 2;
  RaceSetup.engineClass = EngineClass::Class250cc;
  RaceSetup.cup = static_cast<Cup>((course - 1) / 3);
  RaceSetup.course = (course - 1) % 3 + 1;
  RaceSetup.kartCount = MaxKarts;
  const bool ok = LoadCoursePackage() == CourseLoadFailure::None;
  fs::current_path(old);
  if (!ok) return false;
  SetUpRace();
  RaceState.phase = RacePhase::Racing;
  KeyState = KeyStateRecord{};
  KeyState.now[static_cast<int>(KeyCode::Z)] = 1;
  return true;
}

void DrivingFrame() {
  UpdatePlayerKart();
  for (int k = 1; k < RaceSetup.kartCount; ++k) UpdateComputerKart(k);
  CollideKarts();
}

void BM_KartDrivingFrame(benchmark::State& state) {
  if (!StartRace(static_cast<int>(state.range(0)))) {
    state.SkipWithError("the course did not load");
    return;
  }
  int frames = 0;
  for (auto _ : state) {
    DrivingFrame();
    // A lap or two, then back to the grid, so the karts stay spread over the course.
    if (++frames == 3000) {
      state.PauseTiming();
      StartRace(static_cast<int>(state.range(0)));
      frames = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
// The argument is the course number (1 to 12); every race has twelve karts.
BENCHMARK(BM_KartDrivingFrame)->ArgName("course")->Arg(1)->Arg(6)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(PackagesFolder());
  return 0;
}
