// Scripted-key runs of the whole game: a list of steps, each a key pressed once a screen has come
// up, played by the key-snapshot hook in a forked child; a suite adds what it watches or drives
// through the hooks, and reads back the facts the child wrote. No GoogleTest here: the
// front-end tour runs on it too (a test's side is in play_scenario.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/scene_control.h"
#include "game_run.h"
#include "kit/input.h"

namespace game_run {

constexpr int kNoKey = -1;
constexpr int Key(KeyCode k) { return static_cast<int>(k); }

// Press `key` once `scene` has shown for `wait` frames with no fade running (whatever the fade
// does, with anyFade). In that frame, before the key, the screen of the frame before is saved
// under `screen` (a PNG picture of that name, or under headless drawing its texts, as
// SaveScreenTexts writes them, unless the scenario saves screens its own way) and `action` runs.
struct Step {
  SceneId scene;
  int key;
  std::string screen = "";
  int wait = 6;
  std::function<void()> action = nullptr;
  bool anyFade = false;
};

struct Scenario {
  SettingsChoices settings;
  int hour = 12;  // the local hour, which the title's picture goes by
  uint64_t randomSeed = 7;
  int64_t frameLimit = 4000;
  bool headless = false;
  std::vector<Step> steps;

  // Optional hooks, run in the child. First thing in every key snapshot:
  std::function<void(int64_t call, uint8_t keys[256])> everyFrame;
  // In the first frame of each scene, after its "scenes." fact:
  std::function<void(SceneId scene)> sceneEntered;
  // After a step's key and its "step<N>" fact:
  std::function<void(size_t step)> stepTaken;
  // Each frame of a race while the next step is not one in the race; the keys are its own then.
  std::function<void(uint8_t keys[256])> race;
  // Once the entry function has returned, before the run's last facts.
  std::function<void()> ended;
  // Saves a step's screen instead of the PNG or SaveScreenTexts.
  std::function<void(const std::string& name)> saveScreen;
};

// Appends steps: `count` presses of `key` on `scene`.
void AddPresses(std::vector<Step>* steps, SceneId scene, KeyCode key, int count);
// Appends steps that open title menu entry `entry` from the start prompt (or from a menu shown
// with its cursor on entry 0).
void AddTitleEntry(std::vector<Step>* steps, int entry, bool menuShown = false);

// The child: runs the game with the scenario in the current folder and ends the process with its
// code. Besides what the hooks write, the facts are "scenes.<scene ids so far>" (the frame each
// scene came), "step<N>" (the frame step N was taken), and at the end "returned", "steps" and
// "flips".
[[noreturn]] void RunScenario(const Scenario& scenario);

// Runs the scenario in a child in `folder` as it is; a child still running after `limit` is
// killed. Returns what the run left.
RunFacts RunScenarioInChild(const std::filesystem::path& folder, const Scenario& scenario,
                            std::chrono::seconds limit);

}  // namespace game_run
