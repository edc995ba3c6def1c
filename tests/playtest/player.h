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
#include "play_scenario.h"

namespace player {

// The shared runner's steps; drawn headless, a step's `screen` keeps the texts of the frame.
using game_run::AddPresses;
using game_run::AddTitleEntry;
using game_run::Key;
using game_run::kNoKey;
using game_run::Step;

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
// `saveFile` as "save.dat" unless empty, drawn headless. Besides the runner's facts and the
// steps' screens the run writes, per race N, "raceN.<fact>" facts and the screens
// "raceN.countdown" (frame 100 of the countdown), "raceN.lap2" (the first frame of lap 2),
// "raceN.paused" and "raceN.results"; the fact "races"; and the screen "credits", every credit
// line as it stood in the middle of the screen.
Played Play(const std::string& name, const Scenario& scenario, const std::string& saveFile = "");

// "mm:ss.hh" of a race time in 100-nanosecond ticks.
std::string TimeText(int64_t ticks);

}  // namespace player
