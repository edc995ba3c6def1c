// Shared harness of the whole-game runs: the game's entry function runs in a forked child inside
// its own folder, on the virtual clock, with a scripted settings dialog and scripted keys; the
// test reads back what the child wrote there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/scene_control.h"
#include "dialog_model.h"
#include "kit/testing.h"

namespace game_run {

// --- The child's side ---

// Everything the child writes to standard error (message boxes too) goes to stderr.txt.
void CaptureStandardError();

struct GameSeams {
  DialogRunner dialog = nullptr;
  ScriptedKeys keys;
  int64_t frameLimit = 3000;  // a run that never ends still ends
  int localHour = -1;         // -1 leaves the clock's hour alone
  bool seedRandom = false;
  uint64_t randomSeed = 0;
  bool headless = false;      // no window or GL context; the frames' texts and pictures are recorded
};

// Sets the seams and runs the game's entry function; returns its exit code.
int RunGame(const GameSeams& seams);

// What a run chooses in the settings dialog; the rest keeps the dialog's defaults.
struct SettingsChoices {
  bool small = false;          // 640x360, else 1280x720
  bool antiAliasing = false;   // 4x anti-aliasing turned on
  bool highSpec = false;       // the high-spec preset, pressed first (it turns anti-aliasing on)
  bool showFrameRate = false;  // the frame-rate check turned on
};

// Fills in the settings dialog with the choices, then presses Start. Returns the dialog's result.
intptr_t StartFromSettingsDialog(DialogWindow* dialog, const SettingsChoices& choices);
// The same as most runs fill it in: 640x360 (small) or 1280x720, anti-aliasing if asked.
intptr_t StartFromSettingsDialog(DialogWindow* dialog, bool small, bool antiAliasing = false);

// True in the frame in which `scene` has been current for `wait` frames in a row with no fade
// running (any fade, with anyFade); `idle` keeps the count between frames.
bool StepIsDue(SceneId scene, int wait, int* idle, bool anyFade = false);

// Appends "key value" to facts.txt in the child's folder (the run's first fact starts the file).
void WriteFact(const std::string& key, long long value);
// Every race choice as a fact named after it: "<prefix>cup", "<prefix>course", ...
void WriteRaceChoices(const std::string& prefix);

// Under headless drawing: appends the texts of the last presented frame to screens.txt under
// `name`, one line each as a player reads them: "<font> <x>,<y> <colour> <text>", the font
// large, medium or small, x written "c" for a text centred on the screen, the colour white,
// blue (80, 200, 255) or #RRGGBB. For example "large c,50 white 排気量セレクト".
void SaveScreenTexts(const std::string& name);
// The same for texts gathered by the caller.
void SaveScreenTexts(const std::string& name, const std::vector<DrawnText>& texts);

// --- The test's side ---

// An empty folder, made again from nothing.
void MakeFreshFolder(const std::filesystem::path& folder);
void CopyDataBin(const std::filesystem::path& dataBin, const std::filesystem::path& folder);

struct ChildEnd {
  bool timedOut = false;  // killed after the time limit
  int status = 0;         // as waitpid gives it
  bool Exited() const;
  int ExitCode() const;   // as the game's signed exit code, -1000 when it did not exit
};

// Forks; the child works in `folder` and runs `child`, which must end the process itself.
ChildEnd RunInChild(const std::filesystem::path& folder, const std::function<void()>& child,
                    std::chrono::seconds limit = std::chrono::seconds(240));

std::string ReadText(const std::filesystem::path& path);
// "key value" pairs, one a line; a key seen again keeps its last value.
std::map<std::string, std::string> ReadFacts(const std::filesystem::path& path);
// The same with whole-number values; reading stops at the first value that is not one.
std::map<std::string, long long> ReadNumberFacts(const std::filesystem::path& path);

// What a run left: the exit code, the standard error and the whole-number facts.
struct RunFacts {
  bool timedOut = false;  // the child was killed after the time limit
  int exitCode = -1000;
  std::string errors;
  std::map<std::string, long long> facts;
  long long Fact(const std::string& key) const;  // -1000 when the run never wrote it
  // The scenes in the order they were current, e.g. "0,1,2,3,4,5," (the longest "scenes." fact).
  std::string Scenes() const;
};

// Reads stderr.txt and facts.txt from the child's folder.
RunFacts ReadRunFacts(const std::filesystem::path& folder, const ChildEnd& end);

// The texts SaveScreenTexts wrote, by name (a name saved again keeps its last texts).
std::map<std::string, std::vector<std::string>> ReadScreenTexts(const std::filesystem::path& folder);

constexpr const char* kBoxPrefix = "[クルリナ2 ver.1.16] ";
std::string Box(const char* text);
size_t CountBoxes(const std::string& errors);

}  // namespace game_run
