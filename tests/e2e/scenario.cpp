/*
 * Plays a scenario from inside the game's key-snapshot hook. Each frame the hook records scene
 * changes as facts, lets the race hook drive races, and presses the next step's key once StepIsDue
 * finds that step's scene settled. The scenario and the step progress are file-level globals that
 * RunScenario sets before RunGame starts calling the hook.
 */
#include "scenario.h"

#include "dialog_model.h"
#include "kit/system.h"
#include "kit/testing.h"

namespace fs = std::filesystem;

namespace game_run {

void AddPresses(std::vector<Step>* steps, SceneId scene, KeyCode key, int count) {
  for (int i = 0; i < count; ++i) steps->push_back({scene, Key(key)});
}

void AddTitleEntry(std::vector<Step>* steps, int entry, bool menuShown) {
  // Without the menu shown, this first Enter only dismisses the start prompt, so the menu comes up
  // with its cursor on entry 0.
  if (!menuShown) steps->push_back({SceneId::Title, Key(KeyCode::Enter)});
  AddPresses(steps, SceneId::Title, KeyCode::Down, entry);
  steps->push_back({SceneId::Title, Key(KeyCode::Enter)});
}

namespace {

// --- The child's side ---

Scenario gScenario;
size_t gStep = 0;
int gIdle = 0;
SceneId gLastScene = SceneId::Title;
std::string gScenes;

void SaveScreen(const std::string& name) {
  if (gScenario.headless) SaveScreenTexts(name);
  else SaveBackBufferPngForTesting(name.c_str());
}

void OnKeySnapshot(int64_t call, uint8_t keys[256]) {
  if (gScenario.everyFrame) gScenario.everyFrame(call, keys);
  const SceneId scene = SceneControl.current;
  // Call 0 always counts as an entry, so the first scene gets its fact even though gLastScene
  // starts out as Title.
  if (call == 0 || scene != gLastScene) {
    gScenes += std::to_string(static_cast<int>(scene)) + ",";
    // The key holds the whole scene list so far, e.g. "scenes.0,1,", so each entry is a distinct
    // fact and the longest one is the full history.
    WriteFact("scenes." + gScenes, call);
    if (gScenario.sceneEntered) gScenario.sceneEntered(scene);
    gLastScene = scene;
    gIdle = 0;
  }
  const std::vector<Step>& steps = gScenario.steps;
  const bool raceStep = gStep < steps.size() && steps[gStep].scene == SceneId::Race;
  // The race hook owns the keys only while the next step lies outside the race; a pending race
  // step is played by the step logic below instead.
  if (scene == SceneId::Race && !raceStep && gScenario.race) {
    gScenario.race(keys);
    return;
  }
  if (gStep >= steps.size()) return;
  const Step& step = steps[gStep];
  if (!StepIsDue(step.scene, step.wait, &gIdle, step.anyFade)) return;
  if (!step.screen.empty()) gScenario.saveScreen(step.screen);
  if (step.action) step.action();
  if (step.key != kNoKey) keys[step.key] = 1;
  WriteFact("step" + std::to_string(gStep), call);
  if (gScenario.stepTaken) gScenario.stepTaken(gStep);
  ++gStep;
}

intptr_t FillSettingsDialog(DialogWindow* dialog) { return StartFromSettingsDialog(dialog, gScenario.settings); }

}  // namespace

[[noreturn]] void RunScenario(const Scenario& scenario) {
  gScenario = scenario;
  if (!gScenario.saveScreen) gScenario.saveScreen = &SaveScreen;
  CaptureStandardError();
  GameSeams seams;
  seams.dialog = &FillSettingsDialog;
  seams.keys = &OnKeySnapshot;
  seams.frameLimit = scenario.frameLimit;
  seams.localHour = scenario.hour;
  seams.seedRandom = true;
  seams.randomSeed = scenario.randomSeed;
  seams.headless = scenario.headless;
  const int code = RunGame(seams);
  if (gScenario.ended) gScenario.ended();
  WriteFact("returned", code);
  WriteFact("steps", static_cast<long long>(gStep));
  WriteFact("flips", GetFlipCountForTesting());
  ExitProgram(code);
}

// --- The parent's side ---

RunFacts RunScenarioInChild(const fs::path& folder, const Scenario& scenario, std::chrono::seconds limit) {
  return ReadRunFacts(folder, RunInChild(folder, [&] { RunScenario(scenario); }, limit));
}

}  // namespace game_run
