// Cup and course select: the last screen before a Grand Prix, Time Attack or Free Drive race.
#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/draw2d.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "race/race_scene.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

namespace {

// Time Attack and Free Drive are the modes that pick a single course after the cup.
bool IsCourseMode() { return RaceSetup.timeAttack == 1 || RaceSetup.freeDrive == 1; }

// Left and Right wrap around the CupCount cups. In a Grand Prix, Enter stores the cup and starts
// the fade to the race at once. In the course modes it keeps the cup as pending, resets MenuCursor
// and opens the course list. X goes back to figure select in Time Attack, otherwise to kart
// select.
void TakeCupKeys() {
  if (TakeKeyPress(KeyCode::Left)) {
    if (--MenuCursor < 0) MenuCursor = CupCount - 1;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Right)) {
    if (++MenuCursor > CupCount - 1) MenuCursor = 0;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Enter)) {
    if (!IsCourseMode()) {
      CupSelectState.step = CupSelectStep::ChoosingCup;
      StartSceneFadeOut(SceneId::Race);
      RaceSetup.cup = static_cast<Cup>(MenuCursor);
    } else {
      CupSelectState.pendingCup = static_cast<Cup>(MenuCursor);
      MenuCursor = 0;
      CupSelectState.step = CupSelectStep::ChoosingCourse;
    }
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::X)) {
    StartSceneFadeOut(RaceSetup.timeAttack == 1 ? SceneId::FigureSelect : SceneId::KartSelect);
    PlayCursorConfirmSound();
  }
}

// Up and Down clamp to 0..CoursesPerCup−1 without wrapping; the move sound plays even at an edge.
void TakeCourseKeys() {
  if (TakeKeyPress(KeyCode::Up)) {
    if (--CourseCursor < 0) CourseCursor = 0;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Down)) {
    if (++CourseCursor > CoursesPerCup - 1) CourseCursor = CoursesPerCup - 1;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Enter)) {
    StartSceneFadeOut(SceneId::Race);
    // Courses are stored 1-based: cursor row 0 becomes course 1.
    CupSelectState.pendingCourse = CourseCursor + 1;
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::X)) {
    // CourseCursor is kept, but MenuCursor was set to 0 when the list opened, so the cup list
    // comes back on the first cup.
    CupSelectState.step = CupSelectStep::ChoosingCup;
    PlayCursorConfirmSound();
  }
}

// Runs once the fade toward the race ends. Time Attack forces 200cc and a single kart. Free Drive
// keeps the kart count and class from its settings screen. A Grand Prix starts at course 1 with 12
// karts, its cup already stored on Enter.
void StartRace() {
  if (GameSettings.music == 1) StopSound(MusicHandle(MusicSlot::SelectScreen));
  if (RaceSetup.timeAttack == 1) {
    RaceSetup.engineClass = EngineClass::Class200cc;
    RaceSetup.kartCount = 1;
    RaceSetup.course = CupSelectState.pendingCourse;
    RaceSetup.cup = CupSelectState.pendingCup;
  } else if (RaceSetup.freeDrive == 1) {
    RaceSetup.course = CupSelectState.pendingCourse;
    RaceSetup.cup = CupSelectState.pendingCup;
  } else {
    RaceSetup.course = 1;
    RaceSetup.kartCount = 12;
  }
  MenuCursor = 0;
  LoadCourse();
  SetUpRace();
  SceneControl.current = SceneId::Race;
}

}  // namespace

void UpdateCupSelect() {
  if (CupSelectState.step == CupSelectStep::ChoosingCup && SceneControl.fade == FadeState::Idle) TakeCupKeys();
  // Also in the frame the cup step opened it; the press that opened it is taken.
  if (CupSelectState.step == CupSelectStep::ChoosingCourse && SceneControl.fade == FadeState::Idle) TakeCourseKeys();
  // Only a fade toward the race goes through StartRace; any other next scene is switched to
  // directly.
  if (IsSceneFadeEnded()) {
    if (SceneControl.next == SceneId::Race) {
      StartRace();
    } else {
      SceneControl.current = SceneControl.next;
    }
  }
}

void DrawCupSelect() {
  const bool large = IsLargeLayout();
  const PackedColor white = MakeColor(255, 255, 255);
  DrawImage(0, 0, TextureHandle(TextureSlot::CupFrame), 0);
  if (CupSelectState.step == CupSelectStep::ChoosingCup) {
    const char* heading = "カップセレクト";
    DrawTextWithFont(GetCentredTextX(heading, FontSet.large), large ? 100 : 50, heading, white, FontSet.large, 0, 0);
    if (MenuCursor >= 0 && MenuCursor < CupCount) {
      const char* name = CupNames[MenuCursor];
      DrawTextWithFont(GetCentredTextX(name, FontSet.large), large ? 250 : 125, name, white, FontSet.large, 0, 0);
    }
    const KitHandle atlas = TextureHandle(TextureSlot::GPCup);
    const int cell = large ? 256 : 128;
    const int left = large ? 100 : 50;
    const int top = large ? 400 : 200;
    for (int i = 0; i < CupCount; ++i) DrawFrontEndRegion(left + cell * i, top, cell * i, 0, cell, cell, atlas, 1);
    const int k = MenuCursor;
    // The highlight comes from the atlas row at y = cell·2, placed at column k%4 and row k/4. For
    // example, k = 2 in the large layout gives x = 100 + 512 = 612, y = 400.
    DrawFrontEndRegion(left + cell * (k % 4), top + cell * (k / 4), 0, cell * 2, cell, cell, atlas, 1);
  } else {
    // A black panel at alpha 200 dims the frame behind the course list; blending is reset to None
    // afterward so the text draws opaque.
    SetBlendMode(BlendMode::Alpha, 200);
    if (large) {
      FillRectangle(50, 50, 1230, 670, MakeColor(0, 0, 0));
    } else {
      FillRectangle(25, 25, 615, 335, MakeColor(0, 0, 0));
    }
    SetBlendMode(BlendMode::None, 0);
    const char* heading = "コースセレクト";
    DrawTextWithFont(GetCentredTextX(heading, FontSet.large), large ? 100 : 50, heading, white, FontSet.large, 0, 0);
    for (int i = 0; i < CoursesPerCup; ++i) {
      // Course names are indexed by row only, not by the pending cup.
      const PackedColor color = i == CourseCursor ? MakeColor(80, 200, 255) : white;
      DrawTextWithFont(GetCentredTextX(CourseNames[i], FontSet.large), large ? 250 + 100 * i : 125 + 50 * i,
                       CourseNames[i], color, FontSet.large, 0, 0);
    }
  }
}
