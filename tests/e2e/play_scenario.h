// A test's side of the scenario runner: the run in a fresh folder, a child that never ends failing
// the test. Apart from scenario.h because of GoogleTest, which the front-end tour does without.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "scenario.h"

namespace game_run {

// Runs the scenario in a child in `folder`, made afresh with a copy of `dataBin` and, unless
// empty, `saveFile` as "save.dat"; a child still running after `limit` is killed and the test
// fails. Returns what the run left.
RunFacts PlayScenario(const std::filesystem::path& folder, const std::filesystem::path& dataBin,
                      const Scenario& scenario, const std::string& saveFile = "",
                      std::chrono::seconds limit = std::chrono::seconds(240));

}  // namespace game_run
