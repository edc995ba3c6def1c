// The real game left alone on the title: the attract demo race starts and its 3D picture shows
// the course and the karts behind the demo's camera. The game runs in a child process on the
// virtual clock; the back buffer is saved at a few frames of the race.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/race_choices.h"
#include "common/scene_control.h"
#include "dialog_model.h"
#include "game_run.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "race/race_records.h"
#include "shell/settings_dialog.h"
#include "shell/startup.h"
#include "tests/support/sample_data.h"

namespace fs = std::filesystem;

namespace {

constexpr int kShotFrames[] = {2100, 2300, 2500};
constexpr int kEscFrame = 2520;

FILE* gFacts = nullptr;

intptr_t StartWithSmallScreen(DialogWindow* dialog) {
  SetDialogComboSelection(GetDlgItem(dialog, SettingsResolutionList), 0);
  SendDialogCommand(dialog, SettingsStartButton);
  return dialog->result;
}

void OnKeys(int64_t call, uint8_t keys[256]) {
  for (int shot : kShotFrames)
    if (call == shot) {
      char name[32];
      std::snprintf(name, sizeof name, "demo_%d.png", shot);
      SaveBackBufferPngForTesting(name);
      std::fprintf(gFacts, "%d scene %d demo %d karts %d phase %d\n", shot, static_cast<int>(SceneControl.current),
                   RaceSetup.demo, RaceSetup.kartCount, static_cast<int>(RaceState.phase));
      std::fflush(gFacts);
    }
  if (call == kEscFrame) keys[static_cast<int>(KeyCode::Escape)] = 1;
}

[[noreturn]] void RunChild() {
  gFacts = std::fopen("facts.txt", "w");
  game_run::GameSeams seams;
  seams.dialog = &StartWithSmallScreen;
  seams.keys = &OnKeys;
  seams.frameLimit = kEscFrame + 100;
  ExitProgram(game_run::RunGame(seams));
}

}  // namespace

TEST(RaceDemoTest, AttractDemoRaceIsDrawn) {
  if (!test_support::HaveSampleData(RACE_DRAWING_DATA_BIN)) return;
  const fs::path folder = fs::path(RACE_DRAWING_RUNS) / "attract_demo";
  game_run::MakeFreshFolder(folder);
  game_run::CopyDataBin(RACE_DRAWING_DATA_BIN, folder);
  const game_run::ChildEnd end = game_run::RunInChild(folder, [] { RunChild(); });
  if (end.timedOut) FAIL() << "the game did not end in time";
  ASSERT_TRUE(end.Exited());
  EXPECT_EQ(WEXITSTATUS(end.status), 0);
  std::ifstream facts(folder / "facts.txt");
  std::string line;
  int lines = 0;
  while (std::getline(facts, line)) {
    SCOPED_TRACE(line);
    EXPECT_NE(line.find("scene 5 demo 1"), std::string::npos);
    ++lines;
  }
  EXPECT_EQ(lines, 3);
  for (int shot : kShotFrames) EXPECT_TRUE(fs::exists(folder / ("demo_" + std::to_string(shot) + ".png")));
}
