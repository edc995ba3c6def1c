/*
 * Shared helpers for the end-to-end tests, talking only through files in the current folder. On
 * the child's side, RunGame sets the game's test switches and calls its entry function,
 * StartFromSettingsDialog scripts the dialog, and WriteFact and SaveScreenTexts write facts.txt
 * and screens.txt. On the parent's side, RunInChild forks into a folder and waits under a
 * deadline, and the Read functions parse stderr.txt, facts.txt and screens.txt back. RunInChild
 * changes the working folder before forking, so every relative name the child uses lands in that
 * folder.
 */
#include "game_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/display.h"
#include "common/race_choices.h"
#include "kit/system.h"
#include "kit/text.h"
#include "shell/settings_dialog.h"
#include "shell/startup.h"

namespace fs = std::filesystem;

namespace game_run {

void CaptureStandardError() {
  // Descriptor 2 now points at stderr.txt in the working folder; if the open fails, standard error
  // is left as it was.
  int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err >= 0) dup2(err, 2);
}

// Every switch is set before WinMain, so each holds from the game's first line; a negative
// localHour or a false seedRandom leaves the game's own hour or seed in place.
int RunGame(const GameSeams& seams) {
  UseVirtualClockForTesting(true);
  UseHeadlessDrawingForTesting(seams.headless);
  if (seams.localHour >= 0) SetLocalHourForTesting(seams.localHour);
  if (seams.seedRandom) SetRandomSeedForTesting(seams.randomSeed);
  CaptureMessageBoxesForTesting(true);
  SetDialogRunner(seams.dialog);
  SetScriptedKeysForTesting(seams.keys);
  SetFrameLimitForTesting(seams.frameLimit);
  return WinMain(nullptr, nullptr, nullptr, 1);
}

namespace {

// Sets rather than toggles: a preset pressed before may have checked it already.
void CheckOn(DialogWindow* dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_SETCHECK, BST_CHECKED, 0);
}

}  // namespace

intptr_t StartFromSettingsDialog(DialogWindow* dialog, const SettingsChoices& choices) {
  // The preset is pressed first so the later choices override it. Frame rate and anti-aliasing are
  // only ever checked on, so a false choice keeps what the preset or the opening left, e.g. high
  // spec alone still yields anti-aliasing 1.
  if (choices.highSpec) SendDialogCommand(dialog, SettingsHighSpecButton);
  if (choices.showFrameRate) CheckOn(dialog, SettingsShowFrameRateCheck);
  SetDialogComboSelection(GetDlgItem(dialog, SettingsResolutionList), choices.small ? 0 : 1);
  if (choices.antiAliasing) CheckOn(dialog, SettingsAntiAliasingCheck);
  SendDialogCommand(dialog, SettingsStartButton);
  return dialog->result;
}

// The same as above with only the resolution and anti-aliasing chosen.
intptr_t StartFromSettingsDialog(DialogWindow* dialog, bool small, bool antiAliasing) {
  SettingsChoices choices;
  choices.small = small;
  choices.antiAliasing = antiAliasing;
  return StartFromSettingsDialog(dialog, choices);
}

// Counts consecutive calls with the scene current and no fade (any fade allowed when anyFade is
// set); any other call resets the count. With wait 3, calls one and two return false and the third
// returns true and restarts the count; a wait of 0 or 1 is due at once.
bool StepIsDue(SceneId scene, int wait, int* idle, bool anyFade) {
  if (SceneControl.current != scene || (SceneControl.fade != FadeState::Idle && !anyFade)) {
    *idle = 0;
    return false;
  }
  if (++*idle < wait) return false;
  *idle = 0;
  return true;
}

void WriteFact(const std::string& key, long long value) {
  // Opened once, on the first call, in the working folder of that moment; every write is dropped
  // if the open fails.
  static FILE* facts = std::fopen("facts.txt", "w");
  if (facts == nullptr) return;
  std::fprintf(facts, "%s %lld\n", key.c_str(), value);
  std::fflush(facts);
}

void WriteRaceChoices(const std::string& prefix) {
  const RaceSetupRecord& r = RaceSetup;
  const std::pair<const char*, long long> choices[] = {
      {"timeAttack", r.timeAttack},     {"freeDrive", r.freeDrive},
      {"missionRun", r.missionRun},     {"demo", r.demo},
      {"cup", static_cast<int>(r.cup)}, {"course", r.course},
      {"courseIndex", r.courseIndex},   {"engineClass", static_cast<int>(r.engineClass)},
      {"kartCount", r.kartCount},       {"laps", r.laps},
      {"timeOfDay", static_cast<int>(r.timeOfDay)}, {"mirror", r.mirror},
      {"playerFigure", r.playerFigure}, {"playerKart", r.playerKart},
      {"missionLevel", r.missionLevel}, {"mission", r.mission},
  };
  // Each field becomes the key prefix + name, with enums written as their int values.
  for (const auto& [name, value] : choices) WriteFact(prefix + name, value);
}

namespace {

std::string FontName(KitHandle font) {
  if (font == FontSet.large) return "large";
  if (font == FontSet.medium) return "medium";
  if (font == FontSet.small) return "small";
  // A font handle outside the set prints as "font" plus its number.
  return "font" + std::to_string(font);
}

std::string ColourName(PackedColor colour) {
  if (colour == 0xFFFFFF) return "white";
  if (colour == 0x50C8FF) return "blue";
  char hex[8];
  // The comparisons above use the whole value, but the hex name masks off the top byte.
  std::snprintf(hex, sizeof hex, "#%06X", colour & 0xFFFFFF);
  return hex;
}

}  // namespace

void SaveScreenTexts(const std::string& name) { SaveScreenTexts(name, GetLastDrawnFrameForTesting().texts); }

void SaveScreenTexts(const std::string& name, const std::vector<DrawnText>& texts) {
  // Opened in append mode and closed on each call, so every call adds an "@name" header followed
  // by one "font x,y colour text" line per text.
  FILE* out = std::fopen("screens.txt", "a");
  if (out == nullptr) return;
  std::fprintf(out, "@%s\n", name.c_str());
  for (const DrawnText& t : texts) {
    // A text counts as centred when x equals half the screen width minus half its width in integer
    // division, e.g. a width of 101 on a 640 screen gives 320 - 50 = 270, written as "c".
    const int width = GetTextWidth(t.text.c_str(), CountCharacters(t.text.c_str()), t.font);
    const bool centred = t.x == ScreenSize.width / 2 - width / 2;
    const std::string x = centred ? "c" : std::to_string(t.x);
    std::fprintf(out, "%s %s,%d %s %s\n", FontName(t.font).c_str(), x.c_str(), t.y, ColourName(t.color).c_str(),
                 t.text.c_str());
  }
  std::fclose(out);
}

void MakeFreshFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

void CopyDataBin(const fs::path& dataBin, const fs::path& folder) {
  fs::copy_file(dataBin, folder / "Data.bin", fs::copy_options::overwrite_existing);
}

// False after a timeout, even though the killed child was reaped.
bool ChildEnd::Exited() const { return !timedOut && WIFEXITED(status); }

// The low byte is read as signed, so status 255 gives -1; a child ended by a signal gives -1000.
int ChildEnd::ExitCode() const { return WIFEXITED(status) ? static_cast<int8_t>(WEXITSTATUS(status)) : -1000; }

ChildEnd RunInChild(const fs::path& folder, const std::function<void()>& child, std::chrono::seconds limit) {
  const fs::path here = fs::current_path();
  fs::current_path(folder);
  // Flushed before the fork, so output buffered in the parent is not written a second time by the
  // child.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    child();
    std::_Exit(127);  // the child forgot to end itself
  }
  // Only the parent restores its folder; the child keeps running in folder.
  fs::current_path(here);
  ChildEnd end;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls every 20 ms; past the deadline the child is killed and then reaped, so no zombie is
  // left.
  while (waitpid(pid, &end.status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &end.status, 0);
      end.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return end;
}

std::string ReadText(const fs::path& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> ReadFacts(const fs::path& path) {
  std::map<std::string, std::string> facts;
  std::istringstream in(ReadText(path));
  std::string key, value;
  while (in >> key >> value) facts[key] = value;
  return facts;
}

std::map<std::string, long long> ReadNumberFacts(const fs::path& path) {
  std::map<std::string, long long> facts;
  std::istringstream in(ReadText(path));
  std::string key;
  long long value = 0;
  while (in >> key >> value) facts[key] = value;
  return facts;
}

long long RunFacts::Fact(const std::string& key) const {
  auto it = facts.find(key);
  return it == facts.end() ? -1000 : it->second;
}

std::string RunFacts::Scenes() const {
  std::string longest;
  for (const auto& [key, value] : facts)
    if (key.rfind("scenes.", 0) == 0 && key.size() - 7 > longest.size()) longest = key.substr(7);
  return longest;
}

RunFacts ReadRunFacts(const fs::path& folder, const ChildEnd& end) {
  RunFacts run;
  run.timedOut = end.timedOut;
  run.exitCode = end.ExitCode();
  run.errors = ReadText(folder / "stderr.txt");
  run.facts = ReadNumberFacts(folder / "facts.txt");
  return run;
}

std::map<std::string, std::vector<std::string>> ReadScreenTexts(const fs::path& folder) {
  std::map<std::string, std::vector<std::string>> screens;
  // Lines before the first "@name" are dropped, and a name saved again clears its old list, so the
  // last save under a name wins.
  std::istringstream in(ReadText(folder / "screens.txt"));
  std::vector<std::string>* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '@') {
      current = &screens[line.substr(1)];
      current->clear();
    } else if (current != nullptr) {
      current->push_back(line);
    }
  }
  return screens;
}

std::string Box(const char* text) { return std::string(kBoxPrefix) + text; }

size_t CountBoxes(const std::string& errors) {
  size_t n = 0;
  // Searching from at + 1 counts every occurrence of the prefix once, even where occurrences
  // overlap.
  for (size_t at = errors.find(kBoxPrefix); at != std::string::npos; at = errors.find(kBoxPrefix, at + 1)) ++n;
  return n;
}

}  // namespace game_run
