// The selection screens' updates as the main loop runs them, without a window: keys in,
// cursors, race choices and scene switches out. Race starts are driven in the e2e scenarios.
#include <gtest/gtest.h>

#include <initializer_list>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "race/race_state.h"
#include "screens/front_end.h"
#include "screens/scenes.h"
#include "screens/title_screen.h"

namespace {

// Fixture for driving the front-end screens' update functions directly; every test works on the
// game's global state, which SetUp resets.
class ScreensTest : public ::testing::Test {
 protected:
  // Tests also call SetUp mid-test to start a fresh case, so it must reset every global the screen
  // updates read, including a default save where figure 8 and karts 3 to 7 are not owned.
  void SetUp() override {
    ResetSceneControlForTesting();
    ResetFrontEndForTesting();
    ResetRaceSetup();
    GameSettings = GameSettingsRecord{};
    FillDefaultSaveData(&SaveData);
    RaceResult = RaceResultRecord{};
  }

  // One main-loop frame of a scene with these keys freshly down (all others up).
  static void Frame(void (*update)(), std::initializer_list<KeyCode> keys = {}) {
    // Copying the released keys of the last frame into previous leaves previous all zero, so each
    // listed key counts as freshly pressed this frame.
    for (int i = 0; i < 256; ++i) KeyState.previous[i] = KeyState.now[i];
    for (auto& k : KeyState.now) k = 0;
    for (KeyCode k : keys) KeyState.now[static_cast<int>(k)] = 1;
    update();
    // Rolling the state after the update releases every key, so a key held in this call cannot
    // repeat in the next Frame call.
    for (int i = 0; i < 256; ++i) KeyState.previous[i] = KeyState.now[i];
    for (auto& k : KeyState.now) k = 0;  // released before the next frame
    // The fade advances after the update, as in the main loop; the tests show one step adding 10
    // to fadeAlpha.
    AdvanceScreenFade();
  }

  // Runs frames without keys until the scene switches or a limit is reached; the frames run.
  static int RunUntilSwitch(void (*update)(), SceneId from) {
    // The 40-frame cap ends the loop for a screen that never switches; the returned count includes
    // the frame whose update switched the scene.
    int n = 0;
    while (SceneControl.current == from && n < 40) {
      Frame(update);
      ++n;
    }
    return n;
  }
};

// --- Title ---

TEST_F(ScreensTest, TitleEnterShowsMenuAtOnceWithoutFade) {
  // A single Enter on the title prompt opens the menu, and the same frame already counts one idle
  // frame.
  Frame(UpdateTitleScreen, {KeyCode::Enter});
  EXPECT_EQ(TitleMenuShown, 1);
  EXPECT_EQ(SceneControl.fade, FadeState::Idle);
  EXPECT_EQ(TitleIdleFrames, 1);
  // The same press did not also pick the first entry.
  Frame(UpdateTitleScreen);
  // A second, keyless frame shows that the prompt's Enter was not also read as a pick on the menu.
  EXPECT_EQ(SceneControl.fade, FadeState::Idle);
}

TEST_F(ScreensTest, TitleIdleCounterStartsTheDemoOnlyAtExactly1800WithNoFade) {
  // 1000 earlier frames plus 799 here make 1799, so no demo starts yet.
  TitleIdleFrames = 1000;  // counted on an earlier visit
  for (int i = 0; i < 799; ++i) Frame(UpdateTitleScreen);
  EXPECT_EQ(SceneControl.fade, FadeState::Idle);
  EXPECT_EQ(RaceSetup.demo, 0);
  // The 1800th frame sets demo and starts the fade-out, but the scene stays Title until the fade
  // ends.
  Frame(UpdateTitleScreen);
  EXPECT_EQ(TitleIdleFrames, 1800);
  EXPECT_EQ(RaceSetup.demo, 1);
  EXPECT_EQ(SceneControl.current, SceneId::Title);
  EXPECT_EQ(SceneControl.fadeAlpha, 10);  // started at 0, one step of the fade since

  // A fade covering the 1800th frame: the counter runs past it and no demo starts.
  SetUp();
  // With the fade running from 255, frames 1790 to 1850 are counted, but frame 1800 falls under
  // the fade, so no demo starts; the fade finishes within the 60 frames.
  TitleIdleFrames = 1790;
  SceneControl.fade = FadeState::FadeIn;
  SceneControl.fadeAlpha = 255;
  for (int i = 0; i < 60; ++i) Frame(UpdateTitleScreen);
  EXPECT_EQ(TitleIdleFrames, 1850);
  EXPECT_EQ(RaceSetup.demo, 0);
  EXPECT_EQ(SceneControl.fade, FadeState::Idle);

  // With the menu shown nothing is counted.
  SetUp();
  // When the menu is shown, the idle counter stays at 1799 and cannot reach 1800.
  TitleMenuShown = 1;
  TitleIdleFrames = 1799;
  Frame(UpdateTitleScreen);
  EXPECT_EQ(TitleIdleFrames, 1799);
}

TEST_F(ScreensTest, TitleMenuCursorClampsAndEnterSwitchesAtTheFadeEnd) {
  // The cursor clamps to 0..7: Up at 0 stays at 0, and nine Downs stop at 7.
  TitleMenuShown = 1;
  Frame(UpdateTitleScreen, {KeyCode::Up});
  EXPECT_EQ(MenuCursor, 0);
  for (int i = 0; i < 9; ++i) Frame(UpdateTitleScreen, {KeyCode::Down});
  EXPECT_EQ(MenuCursor, 7);
  Frame(UpdateTitleScreen, {KeyCode::Up});
  EXPECT_EQ(MenuCursor, 6);
  // Up, Down and Enter in one frame: Up and Down cancel, Enter picks the entry.
  Frame(UpdateTitleScreen, {KeyCode::Up, KeyCode::Down, KeyCode::Enter});
  EXPECT_EQ(MenuCursor, 6);
  // Entry 6 is picked, which the case table below maps to the Time Attack ranking.
  EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
  // Keys are not taken while the fade runs.
  Frame(UpdateTitleScreen, {KeyCode::Up});
  EXPECT_EQ(MenuCursor, 6);
  // The Enter frame and the Up frame leave fadeAlpha at 20, so the 24th frame's update sees 250
  // and switches.
  EXPECT_EQ(RunUntilSwitch(UpdateTitleScreen, SceneId::Title), 24);
  EXPECT_EQ(SceneControl.current, SceneId::TimeAttackRanking);
  EXPECT_EQ(MenuCursor, 0);
}

TEST_F(ScreensTest, TitleMenuEntriesSetUpTheirModes) {
  // A value of 7 in a mode flag means the entry leaves that flag untouched, as the seeded values
  // show.
  struct Case {
    int entry;
    SceneId scene;
    int timeAttack, freeDrive, missionRun;
  };
  const Case cases[] = {
      {0, SceneId::EngineClassSelect, 0, 0, 0}, {1, SceneId::FigureSelect, 1, 0, 0},
      {2, SceneId::FreeDriveSettings, 0, 1, 0}, {3, SceneId::MissionRunLevelSelect, 0, 0, 1},
      {4, SceneId::KartShop, 7, 7, 7},          {5, SceneId::FigureShop, 7, 7, 7},
      {6, SceneId::TimeAttackRanking, 7, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SetUp();
    // What the last run left.
    RaceSetup.timeAttack = RaceSetup.freeDrive = RaceSetup.missionRun = 7;
    RaceSetup.mirror = 1;
    RaceSetup.engineClass = EngineClass::Class250cc;
    RaceSetup.kartCount = 5;
    RaceSetup.laps = 9;
    RaceSetup.timeOfDay = TimeOfDay::Night;
    RaceResult.prize = 100;
    RaceResult.cupPrize = 300;
    CupSelectState.step = CupSelectStep::ChoosingCourse;
    FigurePreviewRotation = KartPreviewRotation = Vector3{1, 2, 3};
    EngineSamplePosition = Vector3{-5, 0, 0};
    MenuCursor = c.entry;

    ApplyTitleMenuEntry(c.entry);
    EXPECT_EQ(SceneControl.current, c.scene);
    EXPECT_EQ(MenuCursor, 0);
    EXPECT_EQ(RaceSetup.timeAttack, c.timeAttack);
    EXPECT_EQ(RaceSetup.freeDrive, c.freeDrive);
    EXPECT_EQ(RaceSetup.missionRun, c.missionRun);
    // Only the ranking entry (6) keeps mirror; every other entry clears it.
    EXPECT_EQ(RaceSetup.mirror, c.entry == 6 ? 1 : 0);
    // Only entries 0 to 2 put the cup select back on its cup step.
    EXPECT_EQ(CupSelectState.step, c.entry <= 2 ? CupSelectStep::ChoosingCup : CupSelectStep::ChoosingCourse);
    // Only Grand Prix places the engine sample at x = 70 and clears both prizes.
    EXPECT_EQ(EngineSamplePosition.x, c.entry == 0 ? 70.0f : -5.0f);
    EXPECT_EQ(RaceResult.cupPrize, c.entry == 0 ? 0 : 300);
    EXPECT_EQ(RaceResult.prize, c.entry == 0 ? 0 : 100);
    EXPECT_EQ(KartPreviewRotation.y, c.entry == 1 || c.entry == 4 ? 0.0f : 2.0f);
    EXPECT_EQ(FigurePreviewRotation.y, c.entry == 5 ? 0.0f : 2.0f);
    // Only Free Drive restores the race defaults: 150cc, 12 karts, 3 laps, morning.
    const bool freeDrive = c.entry == 2;
    EXPECT_EQ(RaceSetup.engineClass, freeDrive ? EngineClass::Class150cc : EngineClass::Class250cc);
    EXPECT_EQ(RaceSetup.kartCount, freeDrive ? 12 : 5);
    EXPECT_EQ(RaceSetup.laps, freeDrive ? 3 : 9);
    EXPECT_EQ(RaceSetup.timeOfDay, freeDrive ? TimeOfDay::Morning : TimeOfDay::Night);
  }
}

// --- Engine class ---

TEST_F(ScreensTest, EngineClassCursorStoresClassAndLeaves) {
  SceneControl.current = SceneId::EngineClassSelect;
  // Five Downs clamp the cursor at 3; one Up brings it to 2, which stores Class200cc.
  for (int i = 0; i < 5; ++i) Frame(UpdateEngineClassSelect, {KeyCode::Down});
  EXPECT_EQ(MenuCursor, 3);
  Frame(UpdateEngineClassSelect, {KeyCode::Up});
  Frame(UpdateEngineClassSelect, {KeyCode::Enter});
  EXPECT_EQ(RaceSetup.engineClass, EngineClass::Class200cc);
  EXPECT_EQ(SceneControl.next, SceneId::FigureSelect);
  FigurePreviewRotation = Vector3{0, -4, 0};
  // The Enter frame leaves fadeAlpha at 10, and each frame adds 10, so the 25th frame's update
  // sees 250 and switches.
  EXPECT_EQ(RunUntilSwitch(UpdateEngineClassSelect, SceneId::EngineClassSelect), 25);  // at 250
  EXPECT_EQ(SceneControl.current, SceneId::FigureSelect);
  EXPECT_EQ(MenuCursor, 0);
  // Entering figure select resets the figure preview's y rotation to 0.
  EXPECT_EQ(FigurePreviewRotation.y, 0.0f);

  // Enter and X together: the class is stored, X's scene wins.
  SetUp();
  SceneControl.current = SceneId::EngineClassSelect;
  MenuCursor = 1;
  // Cursor 1 stores Class150cc, and X's target (Title) overwrites the next scene that Enter set.
  Frame(UpdateEngineClassSelect, {KeyCode::Enter, KeyCode::X});
  EXPECT_EQ(RaceSetup.engineClass, EngineClass::Class150cc);
  EXPECT_EQ(SceneControl.next, SceneId::Title);
}

TEST_F(ScreensTest, EngineSampleCrossesAtTheSpeedOfTheClassUnderTheCursor) {
  EngineSamplePosition = Vector3{70, 0, 0};
  MenuCursor = 3;
  // The cursor's class sets the step size: 2.28 per call at cursor 3 and 0.92 at cursor 0, both
  // moving left.
  DrawEngineClassSelect();  // no window: only the sample's step happens
  EXPECT_FLOAT_EQ(EngineSamplePosition.x, 70 - 2.28f);
  MenuCursor = 0;
  DrawEngineClassSelect();
  EXPECT_FLOAT_EQ(EngineSamplePosition.x, 70 - 2.28f - 0.92f);
  // A step from -69.5 ends back at 70, where the sample starts its crossing again.
  EngineSamplePosition.x = -69.5f;
  DrawEngineClassSelect();
  EXPECT_EQ(EngineSamplePosition.x, 70.0f);
}

// --- Figure select ---

TEST_F(ScreensTest, FigureCursorWrapsThroughTheGrid) {
  // The figure grid is 6 columns by 4 rows (24 figures). Up and Down wrap within a column, e.g. 2
  // to 20; Left and Right step through indices 0 to 23 and wrap at both ends.
  struct Case {
    int from;
    KeyCode key;
    int to;
  };
  const Case cases[] = {
      {2, KeyCode::Up, 20},     {20, KeyCode::Down, 2},  {0, KeyCode::Left, 23}, {11, KeyCode::Right, 12},
      {23, KeyCode::Right, 0},  {8, KeyCode::Up, 2},     {17, KeyCode::Down, 23}, {6, KeyCode::Left, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SetUp();
    MenuCursor = c.from;
    Frame(UpdateFigureSelect, {c.key});
    EXPECT_EQ(MenuCursor, c.to);
  }
}

TEST_F(ScreensTest, FigureEnterAndXGoWhereTheModeLeads) {
  struct Case {
    int timeAttack, freeDrive, missionRun;
    SceneId onEnter, onX;
  };
  // Enter's target depends on the mode: Time Attack skips kart select, and Mission Run goes
  // straight to the race.
  const Case cases[] = {
      {0, 0, 0, SceneId::KartSelect, SceneId::EngineClassSelect},
      {1, 0, 0, SceneId::CupSelect, SceneId::Title},
      {0, 1, 0, SceneId::KartSelect, SceneId::FreeDriveSettings},
      {0, 0, 1, SceneId::Race, SceneId::MissionRunMissionSelect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.onX));
    SetUp();
    RaceSetup.timeAttack = c.timeAttack;
    RaceSetup.freeDrive = c.freeDrive;
    RaceSetup.missionRun = c.missionRun;
    RaceSetup.playerKart = 5;
    MenuCursor = 14;
    Frame(UpdateFigureSelect, {KeyCode::Enter});
    EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
    EXPECT_EQ(SceneControl.next, c.onEnter);
    EXPECT_EQ(RaceSetup.playerFigure, 14);
    // Choosing a figure in Mission Run also sets playerKart to 0.
    EXPECT_EQ(RaceSetup.playerKart, c.missionRun == 1 ? 0 : 5);

    SetUp();
    RaceSetup.timeAttack = c.timeAttack;
    RaceSetup.freeDrive = c.freeDrive;
    RaceSetup.missionRun = c.missionRun;
    SceneControl.current = SceneId::FigureSelect;
    MenuCursor = 9;
    CourseCursor = 2;
    KartPreviewRotation = Vector3{0, 5, 0};
    Frame(UpdateFigureSelect, {KeyCode::X});
    EXPECT_EQ(SceneControl.next, c.onX);
    RunUntilSwitch(UpdateFigureSelect, SceneId::FigureSelect);
    EXPECT_EQ(SceneControl.current, c.onX);
    // Mission Run goes back with its cursors as they were; the others start afresh.
    EXPECT_EQ(MenuCursor, c.missionRun == 1 ? 9 : 0);
    EXPECT_EQ(CourseCursor, c.missionRun == 1 ? 2 : 0);
    EXPECT_EQ(KartPreviewRotation.y, c.missionRun == 1 || c.timeAttack == 1 ? 5.0f : 0.0f);
  }
}

TEST_F(ScreensTest, LockedFigureAndKartCannotBeChosen) {
  // Enter on a figure or kart the save does not own changes neither the choice nor the fade.
  MenuCursor = 8;  // not owned in a new save
  RaceSetup.playerFigure = 3;
  Frame(UpdateFigureSelect, {KeyCode::Enter});
  EXPECT_EQ(SceneControl.fade, FadeState::Idle);
  EXPECT_EQ(RaceSetup.playerFigure, 3);

  MenuCursor = 3;  // karts 3..7 are not owned either
  RaceSetup.playerKart = 1;
  Frame(UpdateKartSelect, {KeyCode::Enter});
  EXPECT_EQ(SceneControl.fade, FadeState::Idle);
  EXPECT_EQ(RaceSetup.playerKart, 1);
  // Once the save owns kart 3, the same Enter stores it and heads for the cup select.
  SaveData.kartOwned[3] = 1;
  Frame(UpdateKartSelect, {KeyCode::Enter});
  EXPECT_EQ(SceneControl.next, SceneId::CupSelect);
  EXPECT_EQ(RaceSetup.playerKart, 3);
}

// --- Kart select ---

TEST_F(ScreensTest, KartCursorWrapsAndLeavingResetsTheCursors) {
  struct Case {
    int from;
    KeyCode key;
    int to;
  };
  // The kart grid is 4 wide in 2 rows: Up and Down jump by 4 with wrap, e.g. 6 to 2, and Left and
  // Right wrap across 0 to 7.
  const Case cases[] = {{1, KeyCode::Up, 5},   {5, KeyCode::Up, 1},    {3, KeyCode::Right, 4},
                        {0, KeyCode::Left, 7}, {7, KeyCode::Right, 0}, {6, KeyCode::Down, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SetUp();
    MenuCursor = c.from;
    Frame(UpdateKartSelect, {c.key});
    EXPECT_EQ(MenuCursor, c.to);
  }
  SetUp();
  SceneControl.current = SceneId::KartSelect;
  MenuCursor = 2;
  CourseCursor = 2;
  // X back to figure select resets both the menu cursor and the course cursor.
  Frame(UpdateKartSelect, {KeyCode::X});
  RunUntilSwitch(UpdateKartSelect, SceneId::KartSelect);
  EXPECT_EQ(SceneControl.current, SceneId::FigureSelect);
  EXPECT_EQ(MenuCursor, 0);
  EXPECT_EQ(CourseCursor, 0);
}

// --- Cup select ---

TEST_F(ScreensTest, GrandPrixCupEnterStartsTheRaceFade) {
  SceneControl.current = SceneId::CupSelect;
  // Left from cup 0 wraps to 3, the last of the four cups, which is Coast.
  Frame(UpdateCupSelect, {KeyCode::Left});
  EXPECT_EQ(MenuCursor, 3);
  // Grand Prix has no course step: Enter on a cup starts the race fade at once.
  Frame(UpdateCupSelect, {KeyCode::Enter});
  EXPECT_EQ(RaceSetup.cup, Cup::Coast);
  EXPECT_EQ(SceneControl.next, SceneId::Race);
  EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
  EXPECT_EQ(CupSelectState.step, CupSelectStep::ChoosingCup);
}

TEST_F(ScreensTest, CourseStepOpensWithoutFadeAndXGoesBackToTheFirstCup) {
  for (int freeDrive = 0; freeDrive <= 1; ++freeDrive) {
    SCOPED_TRACE(freeDrive);
    SetUp();
    // The loop runs once for Time Attack and once for Free Drive, the two modes with a course
    // step.
    RaceSetup.timeAttack = 1 - freeDrive;
    RaceSetup.freeDrive = freeDrive;
    SceneControl.current = SceneId::CupSelect;
    CourseCursor = 1;  // kept from an earlier course step of this pass
    Frame(UpdateCupSelect, {KeyCode::Right});
    // The Enter that opens the course step does not also pick the course.
    Frame(UpdateCupSelect, {KeyCode::Enter, KeyCode::Down});
    EXPECT_EQ(CupSelectState.step, CupSelectStep::ChoosingCourse);
    EXPECT_EQ(CupSelectState.pendingCup, Cup::City);
    EXPECT_EQ(MenuCursor, 0);
    EXPECT_EQ(CourseCursor, 2);  // Down of the same frame ran in the course step
    EXPECT_EQ(SceneControl.fade, FadeState::Idle);
    // CourseCursor clamps at 2, so a further Down leaves it there.
    Frame(UpdateCupSelect, {KeyCode::Down});
    EXPECT_EQ(CourseCursor, 2);
    // X leaves the course step in the same scene with no fade and puts the cup cursor on 0
    // (Mountain).
    Frame(UpdateCupSelect, {KeyCode::X});
    EXPECT_EQ(CupSelectState.step, CupSelectStep::ChoosingCup);
    EXPECT_EQ(MenuCursor, 0);
    EXPECT_EQ(SceneControl.fade, FadeState::Idle);
    Frame(UpdateCupSelect, {KeyCode::Enter});
    Frame(UpdateCupSelect, {KeyCode::Up});
    Frame(UpdateCupSelect, {KeyCode::Up});
    Frame(UpdateCupSelect, {KeyCode::Up});
    EXPECT_EQ(CourseCursor, 0);
    // Course cursor 0 is stored as pendingCourse 1, together with the cup that opened the step.
    Frame(UpdateCupSelect, {KeyCode::Enter});
    EXPECT_EQ(SceneControl.next, SceneId::Race);
    EXPECT_EQ(CupSelectState.pendingCourse, 1);
    EXPECT_EQ(CupSelectState.pendingCup, Cup::Mountain);
  }
}

TEST_F(ScreensTest, CupXGoesBackByModeKeepingTheCursors) {
  const struct {
    int timeAttack, freeDrive;
    SceneId back;
  } cases[] = {{0, 0, SceneId::KartSelect}, {1, 0, SceneId::FigureSelect}, {0, 1, SceneId::KartSelect}};
  for (const auto& c : cases) {
    SetUp();
    RaceSetup.timeAttack = c.timeAttack;
    RaceSetup.freeDrive = c.freeDrive;
    SceneControl.current = SceneId::CupSelect;
    MenuCursor = 2;
    CourseCursor = 1;
    Frame(UpdateCupSelect, {KeyCode::X});
    RunUntilSwitch(UpdateCupSelect, SceneId::CupSelect);
    EXPECT_EQ(SceneControl.current, c.back);
    EXPECT_EQ(MenuCursor, 2);
    EXPECT_EQ(CourseCursor, 1);
  }
}

TEST_F(ScreensTest, AtlasCellsAtBothResolutions) {
  // In the small layout the figure cells start at (50,100) with a 48-pixel pitch, so figure 23
  // (column 5, row 3) sits at (290,244).
  EXPECT_EQ(GetFigureCellPosition(23).x, 50 + 48 * 5);
  EXPECT_EQ(GetFigureCellPosition(23).y, 100 + 48 * 3);
  EXPECT_EQ(GetFigurePortraitSource(7).x, 48);
  EXPECT_EQ(GetFigurePortraitSource(7).y, 48);
  EXPECT_EQ(GetKartCellPosition(6).x, 50 + 160);
  EXPECT_EQ(GetKartCellPosition(6).y, 260);
  EXPECT_EQ(GetKartSoldOutSource().x, 400);
  // The large layout doubles each origin and pitch: figure cells start at (100,200) with a
  // 96-pixel pitch, and kart 6 moves from (210,260) to (420,520).
  GameSettings.resolution = static_cast<int32_t>(ScreenResolution::Large);
  EXPECT_EQ(GetFigureCellPosition(23).x, 100 + 96 * 5);
  EXPECT_EQ(GetFigureCellPosition(23).y, 200 + 96 * 3);
  EXPECT_EQ(GetFigureSoldOutSource().y, 288);
  EXPECT_EQ(GetKartCellPosition(6).x, 100 + 320);
  EXPECT_EQ(GetKartCellPosition(6).y, 520);
  EXPECT_EQ(GetKartLockSource().x, 640);
  EXPECT_EQ(GetKartLockSource().y, 120);
  EXPECT_EQ(GetFigureCellSize(), 96);
}

}  // namespace
