/*
 * Builds a fresh run folder, runs the scenario in a forked child there, and turns a child killed
 * for time into a non-fatal test failure, so the caller can still check what the run left.
 */
#include "play_scenario.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace game_run {

RunFacts PlayScenario(const fs::path& folder, const fs::path& dataBin, const Scenario& scenario,
                      const std::string& saveFile, std::chrono::seconds limit) {
  MakeFreshFolder(folder);
  CopyDataBin(dataBin, folder);
  // The stream is binary and the string is written in full, so the save keeps every byte as given.
  if (!saveFile.empty()) std::ofstream(folder / "save.dat", std::ios::binary) << saveFile;
  const RunFacts run = RunScenarioInChild(folder, scenario, limit);
  if (run.timedOut) ADD_FAILURE() << "the game did not end in time";
  return run;
}

}  // namespace game_run
