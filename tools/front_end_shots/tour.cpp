#include "tour.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "game_run.h"
#include "kit/input.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "screens/front_end.h"

namespace fs = std::filesystem;

namespace front_end_tour {
namespace {

constexpr int kNoKey = -1;
constexpr int Key(KeyCode k) { return static_cast<int>(k); }

// Press `key` once `scene` has shown for `wait` frames with no fade running. A stop records the
// frame before the press; `entry` puts the title menu's cursor there first, so that a leg needs
// not know where the menu was left; `credits` enters the staff credits as the race does.
struct Step {
  SceneId scene;
  int key;
  const char* stop = nullptr;
  int wait = 6;
  int entry = -1;
  bool credits = false;
};

void Press(std::vector<Step>* steps, SceneId scene, KeyCode key, int count) {
  for (int i = 0; i < count; ++i) steps->push_back({scene, Key(key)});
}

// Grand Prix: the title, both ends of the engine classes, figure select, an owned and a locked
// kart, the cups.
std::vector<Step> GrandPrixLeg() {
  std::vector<Step> s;
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "title", 30});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "title_menu", 6, 0});
  s.push_back({SceneId::EngineClassSelect, Key(KeyCode::Down), "engine_class", 30});
  Press(&s, SceneId::EngineClassSelect, KeyCode::Down, 2);
  s.push_back({SceneId::EngineClassSelect, Key(KeyCode::Enter), "engine_class_250cc"});
  s.push_back({SceneId::FigureSelect, Key(KeyCode::Enter), "figure_select", 30});
  s.push_back({SceneId::KartSelect, Key(KeyCode::Right), "kart_select", 30});
  Press(&s, SceneId::KartSelect, KeyCode::Right, 2);
  s.push_back({SceneId::KartSelect, Key(KeyCode::Left), "kart_select_locked"});
  Press(&s, SceneId::KartSelect, KeyCode::Left, 2);
  s.push_back({SceneId::KartSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::CupSelect, Key(KeyCode::Escape), "cup_select", 30});
  return s;
}

// Both shops with each of their notices, the ranking, both Mission Run screens, Free Drive's
// settings and its course step.
std::vector<Step> MenusLeg() {
  std::vector<Step> s;
  s.push_back({SceneId::Title, Key(KeyCode::Enter)});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), nullptr, 6, 4});
  s.push_back({SceneId::KartShop, Key(KeyCode::Z), "kart_shop", 30});  // the first kart is owned
  s.push_back({SceneId::KartShop, Key(KeyCode::Right), "kart_shop_sold_out"});
  s.push_back({SceneId::KartShop, Key(KeyCode::Right)});
  s.push_back({SceneId::KartShop, Key(KeyCode::Down)});
  s.push_back({SceneId::KartShop, Key(KeyCode::Z)});  // the seventh kart costs more than there is
  s.push_back({SceneId::KartShop, Key(KeyCode::Enter), "kart_shop_short"});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), nullptr, 6, 5});
  s.push_back({SceneId::FigureShop, Key(KeyCode::Z), "figure_shop", 30});  // the first figure is owned
  s.push_back({SceneId::FigureShop, Key(KeyCode::Down), "figure_shop_sold_out"});
  s.push_back({SceneId::FigureShop, Key(KeyCode::Down)});
  s.push_back({SceneId::FigureShop, Key(KeyCode::Z)});  // the thirteenth figure, the dearest
  s.push_back({SceneId::FigureShop, Key(KeyCode::Enter), "figure_shop_short"});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), nullptr, 6, 6});
  s.push_back({SceneId::TimeAttackRanking, Key(KeyCode::X), "time_attack_ranking", 20});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), nullptr, 6, 3});
  s.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::Enter), "mission_level_select", 20});
  s.push_back({SceneId::MissionRunMissionSelect, Key(KeyCode::Down), "mission_select", 20});
  Press(&s, SceneId::MissionRunMissionSelect, KeyCode::Down, 3);
  s.push_back({SceneId::MissionRunMissionSelect, Key(KeyCode::X), "mission_select_diamonds"});
  s.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::X)});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), nullptr, 6, 2});
  s.push_back({SceneId::FreeDriveSettings, Key(KeyCode::Down), "free_drive", 20});
  Press(&s, SceneId::FreeDriveSettings, KeyCode::Down, 2);
  Press(&s, SceneId::FreeDriveSettings, KeyCode::Right, 4);  // the longest time of day
  s.push_back({SceneId::FreeDriveSettings, Key(KeyCode::Enter), "free_drive_midnight"});
  s.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::KartSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::CupSelect, Key(KeyCode::Escape), "course_select", 20});
  return s;
}

// The staff credits with a line held in the middle of the screen.
std::vector<Step> CreditsLeg() {
  return {{SceneId::Title, kNoKey, nullptr, 1, -1, true},
          {SceneId::StaffCredits, Key(KeyCode::Escape), "staff_credits", 120}};
}

// The title at night, which has a picture of its own.
std::vector<Step> NightLeg() {
  return {{SceneId::Title, Key(KeyCode::Enter), "title_night", 30},
          {SceneId::Title, Key(KeyCode::Escape), "title_night_menu"}};
}

struct Leg {
  std::vector<Step> steps;
  int hour;  // the local hour the game sees
};
std::vector<Leg> Legs() { return {{GrandPrixLeg(), 12}, {MenusLeg(), 12}, {CreditsLeg(), 12}, {NightLeg(), 22}}; }

// --- The child's side ---

std::vector<Step> gSteps;
size_t gStep = 0;
int gIdle = 0;
Output gOutput = Output::Pictures;
bool gLarge = false;

const char* FontName(KitHandle font) {
  if (font == FontSet.large) return "large";
  if (font == FontSet.medium) return "medium";
  if (font == FontSet.small) return "small";
  return "other";
}

// The file name of the first full-screen picture of a texture slot the frame drew.
std::string ScreenPicture(const DrawnFrame& frame) {
  for (const DrawnPicture& p : frame.pictures) {
    if (p.rotated || p.x != 0 || p.y != 0 || p.width != ScreenSize.width || p.height != ScreenSize.height) continue;
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
      if (TextureTable[slot] != p.image) continue;
      const std::string path = GetTexturePath(slot);
      return path.substr(path.find_last_of('\\') + 1);
    }
  }
  return "-";
}

void SaveStop(const char* stop) {
  if (gOutput == Output::Pictures) {
    SaveBackBufferPngForTesting((std::string(stop) + ".png").c_str());
    return;
  }
  FILE* out = std::fopen("texts.txt", "a");
  if (out == nullptr) return;
  const DrawnFrame& frame = GetLastDrawnFrameForTesting();
  std::fprintf(out, "@%s %s\n", stop, ScreenPicture(frame).c_str());
  for (const DrawnText& t : frame.texts) {
    if (t.target != SceneScreen) continue;  // the main loop's own texts over every scene
    const int width = GetTextWidth(t.text.c_str(), CountCharacters(t.text.c_str()), t.font);
    std::fprintf(out, "%s %d %d %d %s\n", FontName(t.font), t.x, t.y, width, t.text.c_str());
  }
  std::fclose(out);
}

void OnKeySnapshot(int64_t, uint8_t keys[256]) {
  if (gStep >= gSteps.size()) return;
  const Step& step = gSteps[gStep];
  if (!game_run::StepIsDue(step.scene, step.wait, &gIdle)) return;
  if (step.stop != nullptr) SaveStop(step.stop);
  if (step.entry >= 0) MenuCursor = step.entry;
  if (step.credits) EnterScene(SceneId::StaffCredits);
  if (step.key != kNoKey) keys[step.key] = 1;
  ++gStep;
}

intptr_t RunSettingsDialog(DialogWindow* dialog) { return game_run::StartFromSettingsDialog(dialog, !gLarge); }

[[noreturn]] void RunChild(const Leg& leg, bool large, Output output) {
  gSteps = leg.steps;
  gLarge = large;
  gOutput = output;
  game_run::CaptureStandardError();
  ExitProgram(game_run::RunGame({.dialog = &RunSettingsDialog,
                                 .keys = &OnKeySnapshot,
                                 .frameLimit = 6000,
                                 .localHour = leg.hour,
                                 .seedRandom = true,
                                 .randomSeed = 7,
                                 .headless = output == Output::Texts}));
}

// --- The parent's side ---

// Money enough for the first kart and figure, which a new player owns (so buying them again says
// sold out), and short of the dearest ones; five times on the ranking's first course and a rank
// on each mission of the first level.
void WriteSaveFile(const fs::path& folder) {
  SaveDataRecord save;
  FillDefaultSaveData(&save);
  save.money = 300000;
  for (int p = 0; p < SaveTimesPerGroup; ++p) save.bestTimes[0][p] = 834500000 + p * 61230000LL;
  for (int m = 0; m < 5; ++m) save.missionRanks[m] = static_cast<uint8_t>(m);
  uint8_t bytes[SaveFileSize];
  SerializeSaveData(save, bytes);
  std::ofstream(folder / "save.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes), SaveFileSize);
}

}  // namespace

std::vector<std::string> StopNames() {
  std::vector<std::string> names;
  for (const Leg& leg : Legs())
    for (const Step& step : leg.steps)
      if (step.stop != nullptr) names.push_back(step.stop);
  return names;
}

std::string RunTour(const fs::path& folder, const fs::path& dataBin, bool large, Output output) {
  game_run::MakeFreshFolder(folder);
  game_run::CopyDataBin(dataBin, folder);
  WriteSaveFile(folder);
  for (const Leg& leg : Legs()) {
    const game_run::ChildEnd end =
        game_run::RunInChild(folder, [&] { RunChild(leg, large, output); }, std::chrono::seconds(600));
    if (end.timedOut) return "a run of the tour did not end in time";
    if (end.ExitCode() != 0)
      return "a run of the tour ended with " + std::to_string(end.ExitCode()) + ": " +
             game_run::ReadText(folder / "stderr.txt");
  }
  std::vector<std::string> reached;
  if (output == Output::Texts)
    for (const ShownScreen& screen : ReadShownScreens(folder)) reached.push_back(screen.stop);
  for (const std::string& stop : StopNames()) {
    const bool there = output == Output::Pictures ? fs::exists(folder / (stop + ".png"))
                                                  : std::find(reached.begin(), reached.end(), stop) != reached.end();
    if (!there) return "the tour never reached " + stop;
  }
  return "";
}

std::vector<ShownScreen> ReadShownScreens(const fs::path& folder) {
  std::vector<ShownScreen> screens;
  std::istringstream in(game_run::ReadText(folder / "texts.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (line.rfind('@', 0) == 0) {
      ShownScreen screen;
      fields.get();
      fields >> screen.stop >> screen.picture;
      screens.push_back(screen);
      continue;
    }
    ShownText text;
    if (screens.empty() || !(fields >> text.font >> text.x >> text.y >> text.width)) continue;
    fields.get();
    std::getline(fields, text.text);
    screens.back().texts.push_back(text);
  }
  return screens;
}

}  // namespace front_end_tour
