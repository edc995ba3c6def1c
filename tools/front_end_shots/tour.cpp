#include "tour.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/input.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "scenario.h"
#include "screens/front_end.h"

namespace fs = std::filesystem;

namespace front_end_tour {
namespace {

using game_run::Key;
using game_run::kNoKey;
using game_run::Step;

// A stop is a step's screen: the frame before the press. A step that opens a title menu entry
// puts the cursor there first, so that a leg needs not know where the menu was left.
std::function<void()> Entry(int entry) {
  return [entry] { MenuCursor = entry; };
}

// Grand Prix: the title, both ends of the engine classes, figure select, an owned and a locked
// kart, the cups.
std::vector<Step> GrandPrixLeg() {
  std::vector<Step> s;
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "title", 30});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "title_menu", 6, Entry(0)});
  s.push_back({SceneId::EngineClassSelect, Key(KeyCode::Down), "engine_class", 30});
  game_run::AddPresses(&s, SceneId::EngineClassSelect, KeyCode::Down, 2);
  s.push_back({SceneId::EngineClassSelect, Key(KeyCode::Enter), "engine_class_250cc"});
  s.push_back({SceneId::FigureSelect, Key(KeyCode::Enter), "figure_select", 30});
  s.push_back({SceneId::KartSelect, Key(KeyCode::Right), "kart_select", 30});
  game_run::AddPresses(&s, SceneId::KartSelect, KeyCode::Right, 2);
  s.push_back({SceneId::KartSelect, Key(KeyCode::Left), "kart_select_locked"});
  game_run::AddPresses(&s, SceneId::KartSelect, KeyCode::Left, 2);
  s.push_back({SceneId::KartSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::CupSelect, Key(KeyCode::Escape), "cup_select", 30});
  return s;
}

// Both shops with each of their notices, the ranking, both Mission Run screens, Free Drive's
// settings and its course step.
std::vector<Step> MenusLeg() {
  std::vector<Step> s;
  s.push_back({SceneId::Title, Key(KeyCode::Enter)});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "", 6, Entry(4)});
  s.push_back({SceneId::KartShop, Key(KeyCode::Z), "kart_shop", 30});  // the first kart is owned
  s.push_back({SceneId::KartShop, Key(KeyCode::Right), "kart_shop_sold_out"});
  s.push_back({SceneId::KartShop, Key(KeyCode::Right)});
  s.push_back({SceneId::KartShop, Key(KeyCode::Down)});
  s.push_back({SceneId::KartShop, Key(KeyCode::Z)});  // the seventh kart costs more than there is
  s.push_back({SceneId::KartShop, Key(KeyCode::Enter), "kart_shop_short"});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "", 6, Entry(5)});
  s.push_back({SceneId::FigureShop, Key(KeyCode::Z), "figure_shop", 30});  // the first figure is owned
  s.push_back({SceneId::FigureShop, Key(KeyCode::Down), "figure_shop_sold_out"});
  s.push_back({SceneId::FigureShop, Key(KeyCode::Down)});
  s.push_back({SceneId::FigureShop, Key(KeyCode::Z)});  // the thirteenth figure, the dearest
  s.push_back({SceneId::FigureShop, Key(KeyCode::Enter), "figure_shop_short"});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "", 6, Entry(6)});
  s.push_back({SceneId::TimeAttackRanking, Key(KeyCode::X), "time_attack_ranking", 20});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "", 6, Entry(3)});
  s.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::Enter), "mission_level_select", 20});
  s.push_back({SceneId::MissionRunMissionSelect, Key(KeyCode::Down), "mission_select", 20});
  game_run::AddPresses(&s, SceneId::MissionRunMissionSelect, KeyCode::Down, 3);
  s.push_back({SceneId::MissionRunMissionSelect, Key(KeyCode::X), "mission_select_diamonds"});
  s.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::X)});
  s.push_back({SceneId::Title, Key(KeyCode::Enter), "", 6, Entry(2)});
  s.push_back({SceneId::FreeDriveSettings, Key(KeyCode::Down), "free_drive", 20});
  game_run::AddPresses(&s, SceneId::FreeDriveSettings, KeyCode::Down, 2);
  game_run::AddPresses(&s, SceneId::FreeDriveSettings, KeyCode::Right, 4);  // the longest time of day
  s.push_back({SceneId::FreeDriveSettings, Key(KeyCode::Enter), "free_drive_midnight"});
  s.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::KartSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
  s.push_back({SceneId::CupSelect, Key(KeyCode::Escape), "course_select", 20});
  return s;
}

// The staff credits with a line held in the middle of the screen, entered as the race does.
std::vector<Step> CreditsLeg() {
  return {{SceneId::Title, kNoKey, "", 1, [] { EnterScene(SceneId::StaffCredits); }},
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

void SaveStop(const std::string& stop, Output output) {
  if (output == Output::Pictures) {
    SaveBackBufferPngForTesting((stop + ".png").c_str());
    return;
  }
  FILE* out = std::fopen("texts.txt", "a");
  if (out == nullptr) return;
  const DrawnFrame& frame = GetLastDrawnFrameForTesting();
  std::fprintf(out, "@%s %s\n", stop.c_str(), ScreenPicture(frame).c_str());
  for (const DrawnText& t : frame.texts) {
    if (t.target != SceneScreen) continue;  // the main loop's own texts over every scene
    const int width = GetTextWidth(t.text.c_str(), CountCharacters(t.text.c_str()), t.font);
    std::fprintf(out, "%s %d %d %d %s\n", FontName(t.font), t.x, t.y, width, t.text.c_str());
  }
  std::fclose(out);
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
      if (!step.screen.empty()) names.push_back(step.screen);
  return names;
}

std::string RunTour(const fs::path& folder, const fs::path& dataBin, bool large, Output output) {
  game_run::MakeFreshFolder(folder);
  game_run::CopyDataBin(dataBin, folder);
  WriteSaveFile(folder);
  for (const Leg& leg : Legs()) {
    game_run::Scenario scenario;
    scenario.settings.small = !large;
    scenario.hour = leg.hour;
    scenario.randomSeed = 7;
    scenario.frameLimit = 6000;
    scenario.headless = output == Output::Texts;
    scenario.steps = leg.steps;
    scenario.saveScreen = [output](const std::string& stop) { SaveStop(stop, output); };
    const game_run::RunFacts run = game_run::RunScenarioInChild(folder, scenario, std::chrono::seconds(600));
    if (run.timedOut) return "a run of the tour did not end in time";
    if (run.exitCode != 0)
      return "a run of the tour ended with " + std::to_string(run.exitCode) + ": " + run.errors;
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
