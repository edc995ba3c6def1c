// A player for the whole-game runs: in a child process with headless drawing it presses the menu
// keys as the screens come up, drives every race with a bot that steers the player's kart by its
// keys toward the course's route, takes the results, and saves what the screens said.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/scene_control.h"
#include "game_run.h"
#include "kit/input.h"

namespace player {

constexpr int kNoKey = -1;
constexpr int Key(KeyCode k) { return static_cast<int>(k); }

// Press `key` once `scene` has shown for `wait` frames with no fade running; the texts of the
// frame before the press are saved under `screen`.
struct Step {
  SceneId scene;
  int key;
  std::string screen = "";
  int wait = 6;
};

// What the player does in a race (races are counted from 1 over the whole run).
struct RacePlan {
  int startDelay = 0;          // frames after the countdown before the bot sets off
  int pauseAt = -1;            // Tab this many frames after the countdown, the panel saved 10 later
  int pauseKey = Key(KeyCode::Tab);  // then pressed on the pause panel
  int resultKey = Key(KeyCode::Enter);  // pressed on the results
};

struct Scenario {
  bool large = false;  // 1280x720, else 640x360
  int64_t frameLimit = 60000;
  std::vector<Step> steps;
  std::function<RacePlan(int race)> plan;  // none: drive and Enter
};

// Runs the game with the scenario in the current folder and ends the process with its code.
// Besides the harness's facts and screens it writes, per race N, "raceN.<fact>" facts and the
// screens "raceN.countdown" (frame 100 of the countdown), "raceN.lap2" (the first frame of
// lap 2), "raceN.paused" and "raceN.results"; and "credits", every credit line as it stood
// in the middle of the screen.
[[noreturn]] void RunChild(const Scenario& scenario);

// Steps that open title menu entry `entry` from the start prompt (or from a menu on entry 0).
void AddTitleEntry(std::vector<Step>* steps, int entry, bool menuShown = false);
void AddPresses(std::vector<Step>* steps, SceneId scene, KeyCode key, int count);

// --- The test's side ---

// "save.dat" as bytes, read at the offsets of its layout.
struct SaveBytes {
  std::string raw;
  int64_t Int64(size_t at) const;
  int64_t Money() const { return Int64(10); }
  int64_t BestTime(int courseIndex, int place) const { return Int64(18 + size_t(courseIndex * 5 + place) * 8); }
  int FigureOwned(int figure) const { return uint8_t(raw.at(978 + size_t(figure))); }
  int KartOwned(int kart) const { return uint8_t(raw.at(1002 + size_t(kart))); }
  int MissionRank(int level, int mission) const { return uint8_t(raw.at(1010 + size_t(level * 5 + mission))); }
};

// A new player's file with `money`, written at the offsets of the layout.
std::string NewSaveFile(int64_t money);
void PutInt64(std::string* bytes, size_t at, int64_t value);

struct Played {
  game_run::RunFacts run;
  std::map<std::string, std::vector<std::string>> screens;
  SaveBytes save;
  const std::vector<std::string>& Screen(const std::string& name) const;
};

// Runs the scenario in a fresh folder below runs/ with the sample Data.bin, and with
// `saveFile` as "save.dat" unless empty.
Played Play(const std::string& name, const Scenario& scenario, const std::string& saveFile = "");

// "mm:ss.hh" of a race time in 100-nanosecond ticks.
std::string TimeText(int64_t ticks);

}  // namespace player
