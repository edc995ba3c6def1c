// Whole-game scenarios: each runs the game's entry function in a child process, in its own
// folder below runs/, on the virtual clock with scripted keys and a scripted settings dialog.
// The child writes what it saw each frame; the test reads it back with the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "dialog_model.h"
#include "game_run.h"
#include "handle_table.h"
#include "kit/async.h"
#include "kit/image.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "resources/resources.h"
#include "shell/loading_screen.h"
#include "shell/settings_dialog.h"
#include "shell/startup.h"
#include "tests/support/sample_data.h"

namespace fs = std::filesystem;

namespace {

// What one child run is told to do. The defaults copy the sample Data.bin, keep every dialog
// choice as the dialog sets it, and leave Esc unpressed, because frame numbers count up from 0 and
// never reach -1. RunChild copies it into gScenario after the fork, where OnKeySnapshot and
// RunSettingsDialog read it.
struct Scenario {
  bool copyData = true;
  bool musicAndEffectsOff = false;
  bool smallScreenWithFrameRate = false;  // 640x360 and the frame-rate text on
  int64_t windowCloseFrame = -1;  // flips after which the window reports closed
  int escFrame = -1;              // main-loop frame whose key snapshot holds Esc
};

// One main-loop frame as its key snapshot saw the shared state.
struct FrameLine {
  // The fields follow the order in which OnKeySnapshot prints them and Run reads them back with
  // >>, so adding a field means changing both.
  int frame = 0;
  int64_t flips = 0;
  int scene = 0;
  int fade = 0;
  int alpha = 0;
  float fps = 0;
  int64_t ms = 0;
};

struct RunResult {
  // -1000 stays when the child never exited normally (timed out or killed), since
  // ChildEnd::ExitCode gives the same value then.
  int exitCode = -1000;
  std::string errors;  // the child's standard error: every message box is there too
  std::vector<FrameLine> frames;
  // Keys and values as text from facts.txt; a key written twice keeps its last value.
  std::map<std::string, std::string> facts;
  // A missing key reads as -1000 and a non-numeric value as 0, so an expected count of 0 still
  // fails when the fact was never written; use Has where only presence matters.
  int Fact(const std::string& key) const {
    auto it = facts.find(key);
    return it == facts.end() ? -1000 : std::atoi(it->second.c_str());
  }
  bool Has(const std::string& key) const { return facts.count(key) != 0; }
};

// --- The child's side ---

Scenario gScenario;
// Opened by RunChild in the child's folder before the game starts; Fact and OnKeySnapshot write
// through them, so they must not run before that.
FILE* gFrames = nullptr;
FILE* gFacts = nullptr;

// Each line is flushed at once so that facts written before a hang survive the SIGKILL that
// RunInChild sends at its deadline.
void Fact(const char* key, long long value) {
  std::fprintf(gFacts, "%s %lld\n", key, value);
  std::fflush(gFacts);
}

// An entry of 0 is an empty slot; only the first count entries are looked at.
int CountLive(const KitHandle* table, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += table[i] != 0 ? 1 : 0;
  return n;
}

// Counts every live Sound kit object, whichever table holds it, so sounds outside the music and
// effect tables show up too.
int CountSoundObjects() {
  int n = 0;
  ForEachKitObject(HandleKind::Sound, [&](KitHandle, KitObject&) { ++n; });
  return n;
}

// Called once per main-loop frame with the frame number and the key array the game reads for that
// frame. It logs one frame line, takes the loading facts at frame 0 and pictures at frames 0, 1,
// 30 and 80, and writes Esc into keys at escFrame.
void OnKeySnapshot(int64_t call, uint8_t keys[256]) {
  // Seven space-separated values per line; fps keeps three decimals.
  std::fprintf(gFrames, "%lld %lld %d %d %d %.3f %lld\n", static_cast<long long>(call),
               static_cast<long long>(GetFlipCountForTesting()), static_cast<int>(SceneControl.current),
               static_cast<int>(SceneControl.fade), SceneControl.fadeAlpha, FrameTiming.framesPerSecond,
               static_cast<long long>(GetMilliseconds()));
  std::fflush(gFrames);
  // The loading facts are taken once, at the first frame, before the title scene draws over the
  // back buffer; the tests read nothing else about loading.
  if (call == 0) {
    // The last flip was the loading screen's last frame.
    SaveBackBufferPngForTesting("loading.png");
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // The rectangles below are at 1280x720, so at 640x360 the three pixel facts are never written
    // and read as -1000.
    if (ReadBackBufferForTesting(&w, &h, &rgba) && w == 1280 && h == 720) {
      // Lit pixels of the percentage (centred, from y 690) and of the mascot (centred on the
      // left edge in the first frame, from y 568).
      auto lit = [&](int x1, int y1, int x2, int y2) {
        int n = 0;
        // Rows y1 to y2-1 and columns x1 to x2-1; a pixel counts when its red plus green exceeds
        // 64, e.g. red 40 and green 30 count, red 64 and green 0 do not.
        for (int y = y1; y < y2; ++y)
          for (int x = x1; x < x2; ++x) n += rgba[(size_t(y) * w + x) * 4] + rgba[(size_t(y) * w + x) * 4 + 1] > 64;
        return n;
      };
      // A strip 400 wide, from x 440 to 839, centred in 1280, over the bottom 30 rows.
      Fact("textPixels", lit(440, 690, 840, 720));
      Fact("mascotPixels", lit(0, 568, 20, 688));
      Fact("rightSidePixels", lit(1100, 0, 1280, 680));
    }
    // Flips before the main loop; the test expects each later frame to add exactly one.
    Fact("loadingFlips", GetFlipCountForTesting());
    Fact("totalRequests", LoadingState.totalRequests);
    // Both model tables together, matching the test's ModelSlotCount + BackgroundModelCount.
    Fact("models", CountLive(ModelTable, ModelSlotCount) + CountLive(BackgroundModelTable, BackgroundModelCount));
    Fact("textures", CountLive(TextureTable, TextureSlotCount));
    Fact("music", CountLive(MusicTable, MusicSlotCount));
    Fact("effects", CountLive(SoundEffectTable, SoundEffectSlotCount));
    Fact("soundObjects", CountSoundObjects());
    int ufoValid = 0;
    // UFO handles whose load state is 0; the test expects all UfoSoundCount of them with sound on
    // and none with it off.
    for (KitHandle h : UfoSoundTable) ufoValid += GetHandleLoadState(h) == 0 ? 1 : 0;
    Fact("ufoValid", ufoValid);
    // 0 means the loading screen left no load in flight.
    Fact("pending", GetPendingLoadCount());
    int sw = 0, sh = 0;
    GetImageSize(SceneScreen, &sw, &sh);
    Fact("sceneScreenWidth", sw);
    Fact("sceneScreenHeight", sh);
    // Reset so that a size query which leaves them untouched reports 0 rather than the scene
    // screen's size.
    sw = sh = 0;
    GetImageSize(MiniMapScreen, &sw, &sh);
    Fact("miniMapWidth", sw);
    Fact("miniMapHeight", sh);
  }
  // Only a run whose Esc frame is at least 80 gets here, since Esc at frame N ends the loop before
  // N+1.
  if (call == 80) {
    SaveBackBufferPngForTesting("frame_rate.png");
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (ReadBackBufferForTesting(&w, &h, &rgba)) {
      Fact("backBufferWidth", w);
      int lit = 0;  // the frame-rate text's corner at 640x360
      // Bottom-left 80x16 corner at 640x360, red channel only; the y < h and x < w bounds keep a
      // smaller buffer from being read past its end.
      for (int y = 344; y < 360 && y < h; ++y)
        for (int x = 0; x < 80 && x < w; ++x) lit += rgba[(size_t(y) * w + x) * 4] > 64 ? 1 : 0;
      Fact("frameRatePixels", lit);
    }
  }
  if (call == 1) SaveBackBufferPngForTesting("title_first.png");
  if (call == 30) SaveBackBufferPngForTesting("title_faded_in.png");
  // Written after the frame line, into the same array the game reads this frame, so Esc at frame
  // 70 yields frames 0 to 70 and no more.
  if (call == gScenario.escFrame) keys[static_cast<int>(KeyCode::Escape)] = 1;
}

// Installed as the dialog runner in place of a user. It records that the dialog was reached,
// changes the scripted controls, presses Start and returns the dialog's result.
intptr_t RunSettingsDialog(DialogWindow* dialog) {
  Fact("dialogShown", 1);
  if (gScenario.musicAndEffectsOff) {
    // Toggling flips whatever the dialog set on opening, so this turns music and effects off only
    // when they start checked.
    ToggleDialogCheck(GetDlgItem(dialog, SettingsMusicCheck));
    ToggleDialogCheck(GetDlgItem(dialog, SettingsSoundEffectsCheck));
  }
  if (gScenario.smallScreenWithFrameRate) {
    // Entry 0 is the 640x360 resolution, the one the small-screen test expects.
    SetDialogComboSelection(GetDlgItem(dialog, SettingsResolutionList), 0);
    ToggleDialogCheck(GetDlgItem(dialog, SettingsShowFrameRateCheck));
  }
  SendDialogCommand(dialog, SettingsStartButton);
  return dialog->result;
}

// Runs in the forked child, whose working folder is the test's, so stderr.txt, frames.txt,
// facts.txt and save.dat land there. Standard error is captured and the two files opened before
// RunGame, because the seams write to them from the first frame.
[[noreturn]] void RunChild(const Scenario& scenario) {
  gScenario = scenario;
  game_run::CaptureStandardError();
  gFrames = std::fopen("frames.txt", "w");
  gFacts = std::fopen("facts.txt", "w");
  SetWindowCloseFrameForTesting(scenario.windowCloseFrame);
  game_run::GameSeams seams;
  seams.dialog = &RunSettingsDialog;
  seams.keys = &OnKeySnapshot;
  seams.frameLimit = 5000;
  const int code = game_run::RunGame(seams);
  // Written after the game returns: its code, the total flips and the loading counters at the end.
  Fact("returned", code);
  Fact("flips", GetFlipCountForTesting());
  Fact("loadingDone", LoadingState.doneRequests);
  Fact("loadingTotal", LoadingState.totalRequests);
  // The parent sees only the low byte, read back as signed, so -1 arrives as -1.
  ExitProgram(code);
}

// --- The test's side ---

using game_run::ReadText;

// Each test gets a folder under E2E_RUN_ROOT named after it and wiped in SetUp, so files from an
// earlier run never mix in; it is left in place afterwards.
class GameRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(E2E_RUN_ROOT) / info->name();
    game_run::MakeFreshFolder(folder_);
  }

  void CopySampleData() { game_run::CopyDataBin(E2E_DATA_BIN, folder_); }

  RunResult Run(const Scenario& scenario) {
    // A Data.bin the test wrote itself (damaged or repacked) is kept; copyData false leaves the
    // folder without one.
    if (scenario.copyData && !fs::exists(folder_ / "Data.bin")) CopySampleData();
    const game_run::ChildEnd end = game_run::RunInChild(folder_, [&] { RunChild(scenario); });
    // Even after a timeout the files are still parsed, so partial frames and facts stay visible.
    if (end.timedOut) ADD_FAILURE() << "the game did not end in time";
    RunResult result;
    result.exitCode = end.ExitCode();
    result.errors = ReadText(folder_ / "stderr.txt");
    std::istringstream frames(ReadText(folder_ / "frames.txt"));
    FrameLine line;
    // Parsing stops at the first short or malformed line, such as one cut off by a kill.
    while (frames >> line.frame >> line.flips >> line.scene >> line.fade >> line.alpha >> line.fps >> line.ms)
      result.frames.push_back(line);
    result.facts = game_run::ReadFacts(folder_ / "facts.txt");
    return result;
  }

  static std::string Box(const char* text) { return game_run::Box(text); }
  static size_t CountBoxes(const std::string& errors) { return game_run::CountBoxes(errors); }

  fs::path folder_;
};

// A bare return, so without sample data the test passes without checking anything.
#define REQUIRE_SAMPLE_DATA() \
  if (!test_support::HaveSampleData(E2E_DATA_BIN)) return

TEST_F(GameRunTest, DefaultSettingsReachTitleAndEscEnds) {
  REQUIRE_SAMPLE_DATA();
  Scenario scenario;
  scenario.escFrame = 70;
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(CountBoxes(run.errors), 0u) << run.errors;
  EXPECT_EQ(run.Fact("dialogShown"), 1);
  EXPECT_EQ(run.Fact("returned"), 0);

  // The loading screen ran and everything arrived: music and effects are on by default.
  EXPECT_GE(run.Fact("loadingFlips"), 1);
  EXPECT_GT(run.Fact("textPixels"), 100);
  // With more flips the progress has moved on, so the mascot and right-side counts are fixed only
  // in the one-flip case.
  if (run.Fact("loadingFlips") == 1) {
    // Both pictures at the progress of the frame before: 0.
    EXPECT_GT(run.Fact("mascotPixels"), 100);
    EXPECT_EQ(run.Fact("rightSidePixels"), 0);
  }
  EXPECT_EQ(run.Fact("pending"), 0);
  EXPECT_EQ(run.Fact("models"), ModelSlotCount + BackgroundModelCount);
  EXPECT_EQ(run.Fact("textures"), TextureSlotCount);
  EXPECT_EQ(run.Fact("music"), MusicSlotCount);
  EXPECT_EQ(run.Fact("effects"), SoundEffectSlotCount);
  EXPECT_EQ(run.Fact("ufoValid"), UfoSoundCount);
  // The bar shows the count of its last frame: the queue may empty between frames.
  EXPECT_LE(run.Fact("loadingDone"), run.Fact("loadingTotal"));

  // Frames 0..70 ran; Esc read in frame 70 ends the loop at the top of frame 71.
  ASSERT_EQ(run.frames.size(), 71u);
  // One flip per frame: with 3 loading flips, 71 frames end at 74.
  EXPECT_EQ(run.Fact("flips"), run.Fact("loadingFlips") + 71);
  for (const FrameLine& f : run.frames) {
    SCOPED_TRACE(f.frame);
    EXPECT_EQ(f.scene, static_cast<int>(SceneId::Title));
    EXPECT_EQ(f.flips, run.Fact("loadingFlips") + f.frame);
    // The start-up fade: 255 falling by 10, FadeInEnd in frame 26, Idle from frame 27.
    if (f.frame <= 25) {
      EXPECT_EQ(f.fade, static_cast<int>(FadeState::FadeIn));
      // Frame 25 gives 5; frame 26 would give -5, which is why it is FadeInEnd with alpha 0.
      EXPECT_EQ(f.alpha, 255 - 10 * f.frame);
    } else if (f.frame == 26) {
      EXPECT_EQ(f.fade, static_cast<int>(FadeState::FadeInEnd));
      EXPECT_EQ(f.alpha, 0);
    } else {
      EXPECT_EQ(f.fade, static_cast<int>(FadeState::Idle));
      EXPECT_EQ(f.alpha, 0);
    }
    // Paced on the virtual clock: consecutive frames 16 or 17 ms apart.
    if (f.frame > 0) {
      // Indexes by frame number, which works because the lines run 0 to 70 with none missing.
      const int64_t step = f.ms - run.frames[f.frame - 1].ms;
      // 1000 / 60 is about 16.67 ms, so whole-millisecond steps come out as 16 or 17.
      EXPECT_TRUE(step == 16 || step == 17) << step;
    }
  }
  // Once a whole window was measured the rate is exactly 60 on the virtual clock.
  EXPECT_FLOAT_EQ(run.frames.back().fps, 60.0f);

  EXPECT_EQ(run.Fact("sceneScreenWidth"), 1280);
  EXPECT_EQ(run.Fact("sceneScreenHeight"), 720);
  EXPECT_EQ(run.Fact("miniMapWidth"), 256);
  EXPECT_EQ(run.Fact("miniMapHeight"), 256);
  EXPECT_EQ(fs::file_size(folder_ / "save.dat"), static_cast<uintmax_t>(SaveFileSize));
  EXPECT_TRUE(fs::exists(folder_ / "loading.png"));
  EXPECT_TRUE(fs::exists(folder_ / "title_first.png"));
}

TEST_F(GameRunTest, SmallScreenShowsTheFrameRate) {
  REQUIRE_SAMPLE_DATA();
  Scenario scenario;
  scenario.smallScreenWithFrameRate = true;
  // Esc at frame 80 lets frame 80 take its picture and frame-rate count in the same call that
  // presses Esc.
  scenario.escFrame = 80;
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Fact("sceneScreenWidth"), 640);
  EXPECT_EQ(run.Fact("sceneScreenHeight"), 360);
  EXPECT_EQ(run.Fact("miniMapWidth"), 128);
  EXPECT_EQ(run.Fact("miniMapHeight"), 128);
  EXPECT_EQ(run.Fact("backBufferWidth"), 640);
  EXPECT_GT(run.Fact("frameRatePixels"), 20);  // "60 FPS", past the fade
  EXPECT_FLOAT_EQ(run.frames.back().fps, 60.0f);
}

// Needs no sample data, because the game must stop before reading any.
TEST_F(GameRunTest, NoDataBinShowsItsBoxBeforeTheDialog) {
  Scenario scenario;
  scenario.copyData = false;
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_NE(run.errors.find(Box(DataFileMissingText)), std::string::npos) << run.errors;
  EXPECT_EQ(CountBoxes(run.errors), 1u);
  EXPECT_FALSE(run.Has("dialogShown"));
  EXPECT_FALSE(fs::exists(folder_ / "save.dat"));
}

TEST_F(GameRunTest, SecondCopyInTheSameFolderShowsTheStartBox) {
  REQUIRE_SAMPLE_DATA();
  // The running copy's lock on the folder.
  const int lock = open((folder_ / ".kururina2.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  const RunResult run = Run(Scenario{});
  close(lock);
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.Fact("dialogShown"), 1);  // the dialog comes before the kit starts
  EXPECT_NE(run.errors.find(Box(KitStartFailedText)), std::string::npos) << run.errors;
  EXPECT_EQ(CountBoxes(run.errors), 1u) << run.errors;
  EXPECT_FALSE(fs::exists(folder_ / "save.dat"));
}

TEST_F(GameRunTest, MissingModelInsideTheArchiveShowsTheModelBox) {
  REQUIRE_SAMPLE_DATA();
  const std::string tool = E2E_ARCHIVE_TOOL;
  // Skipped instead of failed when the build has no archive tool.
  if (tool.empty()) GTEST_SKIP() << "the archive-tool target is not part of this build";
  // The sample archive without one object model (its root holds what lies under "Data\").
  const fs::path tree = folder_ / "tree";
  // Paths are single-quoted for the shell and tool output is discarded; only the exit status is
  // checked.
  const std::string extract = tool + " extract '" + E2E_DATA_BIN + "' '" + tree.string() + "' >/dev/null";
  ASSERT_EQ(std::system(extract.c_str()), 0);
  fs::path model;
  for (const auto& entry : fs::recursive_directory_iterator(tree))
    if (entry.path().filename() == "Hahen.mv1") model = entry.path();
  ASSERT_FALSE(model.empty()) << "no Hahen.mv1 in the sample data";
  fs::remove(model);
  const std::string pack = tool + " pack '" + tree.string() + "' '" + (folder_ / "Data.bin").string() +
                           "' >/dev/null";
  // The repacked archive goes straight into the test folder as Data.bin, so Run keeps it instead
  // of copying the sample.
  ASSERT_EQ(std::system(pack.c_str()), 0);
  fs::remove_all(tree);

  const RunResult run = Run(Scenario{});
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_NE(run.errors.find(Box("モデルの読み込みに失敗しました。")), std::string::npos) << run.errors;
  EXPECT_EQ(CountBoxes(run.errors), 1u) << run.errors;
  EXPECT_TRUE(run.frames.empty());
  EXPECT_FALSE(fs::exists(folder_ / "save.dat"));
}

TEST_F(GameRunTest, DamagedDataBinNamesItsCauseInOneLine) {
  REQUIRE_SAMPLE_DATA();
  const std::string sample = ReadText(E2E_DATA_BIN);
  struct Case {
    const char* name;
    std::string bytes;
    const char* cause;
  };
  const Case cases[] = {
      {"empty", "", "is empty"},
      {"cut in half", sample.substr(0, sample.size() / 2), "is cut short"},
      {"not an archive", std::string(4000, '\x5A'), "is not an archive, or was written with another key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder holding only its own Data.bin.
    game_run::MakeFreshFolder(folder_);
    std::ofstream(folder_ / "Data.bin", std::ios::binary) << c.bytes;
    const RunResult run = Run(Scenario{});
    // The box and the exit code of a failed load, as before; the cause is one line beside them.
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_NE(run.errors.find(Box("モデルの読み込みに失敗しました。")), std::string::npos) << run.errors;
    EXPECT_EQ(CountBoxes(run.errors), 1u) << run.errors;
    // Built from the canonical folder path, since the child names the file by its full path.
    const std::string line = (fs::canonical(folder_) / "Data.bin").string() + ": " + c.cause;
    EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
    size_t lines = 0;
    // Searching again from at + 1 counts each "Data.bin: " once, so a cause printed twice fails.
    for (size_t at = run.errors.find("Data.bin: "); at != std::string::npos; at = run.errors.find("Data.bin: ", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << run.errors;
  }
}

TEST_F(GameRunTest, MusicAndEffectsOffLoadNothingOfThem) {
  REQUIRE_SAMPLE_DATA();
  Scenario scenario;
  scenario.musicAndEffectsOff = true;
  // Esc at frame 3 gives exactly four frame lines, 0 to 3.
  scenario.escFrame = 3;
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(CountBoxes(run.errors), 0u) << run.errors;
  ASSERT_EQ(run.frames.size(), 4u);
  EXPECT_EQ(run.Fact("music"), 0);
  EXPECT_EQ(run.Fact("effects"), 0);
  // No sound object exists at all: the 256 copies of handle 0 are invalid.
  EXPECT_EQ(run.Fact("soundObjects"), 0);
  EXPECT_EQ(run.Fact("ufoValid"), 0);
  EXPECT_EQ(run.Fact("models"), ModelSlotCount + BackgroundModelCount);
  // With sound off only models and textures can be requested.
  EXPECT_LE(run.Fact("totalRequests"), ModelSlotCount + BackgroundModelCount + TextureSlotCount);
}

TEST_F(GameRunTest, WindowClosedDuringLoadingStillCreatesSaveFile) {
  REQUIRE_SAMPLE_DATA();
  Scenario scenario;
  scenario.windowCloseFrame = 0;  // the loading screen's first pump sees it closed
  const RunResult run = Run(scenario);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(CountBoxes(run.errors), 0u) << run.errors;
  EXPECT_GT(run.Fact("loadingTotal"), 0);  // loads were pending, so the loading screen started
  EXPECT_EQ(run.Fact("flips"), 0);
  EXPECT_TRUE(run.frames.empty());  // the main loop was not entered
  ASSERT_TRUE(fs::exists(folder_ / "save.dat"));
  EXPECT_EQ(fs::file_size(folder_ / "save.dat"), static_cast<uintmax_t>(SaveFileSize));
}

TEST_F(GameRunTest, DamagedSaveFileShowsTheSaveBoxAndStaysUntouched) {
  REQUIRE_SAMPLE_DATA();
  // The right size with the first eight bytes replaced, so only the content is wrong; the test
  // then checks that the file is byte for byte unchanged.
  std::string damaged(SaveFileSize, '\x5A');
  damaged.replace(0, 8, "SAVEXX02");
  {
    std::ofstream out(folder_ / "save.dat", std::ios::binary);
    out << damaged;
  }
  const RunResult run = Run(Scenario{});
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_NE(run.errors.find(Box(SaveErrorText)), std::string::npos) << run.errors;
  EXPECT_EQ(CountBoxes(run.errors), 1u) << run.errors;
  EXPECT_TRUE(run.frames.empty());
  EXPECT_EQ(ReadText(folder_ / "save.dat"), damaged);
}

// What the runs choose reaches the settings as chosen, whatever the preset pressed first did.
TEST(SettingsChoices, FillTheDialogAsChosen) {
  struct Case {
    const char* name;
    game_run::SettingsChoices choices;
    int resolution, antiAliasing, showFrameRate, smoothCourseTextures;
  };
  const Case cases[] = {
      {"defaults", {}, 1, 0, 0, 0},
      {"small", {.small = true}, 0, 0, 0, 0},
      {"anti-aliasing", {.antiAliasing = true}, 1, 1, 0, 0},
      {"high spec", {.highSpec = true}, 1, 1, 0, 1},
      {"high spec and anti-aliasing", {.antiAliasing = true, .highSpec = true}, 1, 1, 0, 1},
      {"high spec, small", {.small = true, .highSpec = true}, 0, 1, 0, 1},
      {"frame rate", {.showFrameRate = true}, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds the dialog from scratch (reset, resources, default settings, create,
    // opening message), so no choice leaks into the next case; the reset after the loop clears the
    // model for later tests.
    ResetDialogModelForTesting();
    RegisterGameResources();
    GameSettings = GameSettingsRecord{};
    DialogWindow dialog;
    ASSERT_TRUE(CreateDialogModel(SettingsDialogResource, SettingsDialogProc, &dialog));
    // The opening message is sent by hand before any choice is applied.
    HandleSettingsDialogMessage(&dialog, WM_INITDIALOG, 0);
    EXPECT_EQ(game_run::StartFromSettingsDialog(&dialog, c.choices), 1);
    EXPECT_EQ(GameSettings.resolution, c.resolution);
    EXPECT_EQ(GameSettings.antiAliasing, c.antiAliasing);
    EXPECT_EQ(GameSettings.showFrameRate, c.showFrameRate);
    EXPECT_EQ(GameSettings.smoothCourseTextures, c.smoothCourseTextures);
  }
  ResetDialogModelForTesting();
}

}  // namespace
