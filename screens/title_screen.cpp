// The title: start prompt with the attract-demo counter, then the menu of eight entries.
#include "screens/title_screen.h"

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/draw2d.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/sound.h"
#include "kit/system.h"
#include "kit/text.h"
#include "race/race_scene.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

namespace {

const PackedColor kWhite = MakeColor(255, 255, 255);

// The looping title music starts only when it is not already playing, so both title updates can
// call this every frame without restarting the track.
void StartTitleMusic() {
  const KitHandle music = MusicHandle(MusicSlot::TitleScreen);
  if (CheckSoundPlaying(music) != 1) PlaySoundHandle(music, PlayType::Loop, 1);
}

// The demo uses a fixed setup: twelve karts, 150cc, and every mode flag and mirror off. The scene
// switches to Race before LoadCourse and SetUpRace run. The idle counter is zeroed so the next
// stay on the title counts from the start.
void StartDemoRace() {
  RaceSetup.kartCount = 12;
  MenuCursor = 0;
  // Course first, then the cup: the order of the draws matters.
  RaceSetup.course = GetRandomInt(2) + 1;
  RaceSetup.cup = static_cast<Cup>(GetRandomInt(3));
  RaceSetup.engineClass = EngineClass::Class150cc;
  RaceSetup.timeAttack = 0;
  RaceSetup.freeDrive = 0;
  RaceSetup.missionRun = 0;
  RaceSetup.mirror = 0;
  SceneControl.current = SceneId::Race;
  LoadCourse();
  SetUpRace();
  TitleIdleFrames = 0;
}

// The demo fires only in the frame where the counter equals DemoIdleFrames while no fade runs and
// no demo is pending. That frame marks the demo and starts the fade-out, and StartDemoRace runs in
// a later frame, once that fade has ended.
void UpdatePrompt() {
  if (GameSettings.music == 1) StartTitleMusic();
  if (SceneControl.fade == FadeState::Idle && TakeKeyPress(KeyCode::Enter)) {
    TitleMenuShown = 1;
    PlayCursorConfirmSound();
  }
  // Counting goes on even in the frame in which Enter is taken.
  TitleIdleFrames += 1;
  if (TitleIdleFrames == DemoIdleFrames && SceneControl.fade == FadeState::Idle && RaceSetup.demo == 0) {
    RaceSetup.demo = 1;
    SceneControl.fade = FadeState::FadeOut;
    SceneControl.fadeAlpha = 0;
    return;
  }
  if (RaceSetup.demo == 1 && IsSceneFadeEnded()) StartDemoRace();
}

// The select-screen music, which can still be playing when a select scene comes back here, is
// stopped while the title track keeps going.
void UpdateMenu() {
  if (GameSettings.music == 1) {
    StartTitleMusic();
    const KitHandle select = MusicHandle(MusicSlot::SelectScreen);
    if (CheckSoundPlaying(select) == 1) StopSound(select);
  }
  if (SceneControl.fade == FadeState::Idle) {
    // Up and Down clamp at the first and last entry with no wrap, and the sound plays even at the
    // ends.
    if (TakeKeyPress(KeyCode::Up)) {
      if (--MenuCursor < 0) MenuCursor = 0;
      PlayCursorMoveSound();
    }
    if (TakeKeyPress(KeyCode::Down)) {
      if (++MenuCursor > TitleMenuCount - 1) MenuCursor = TitleMenuCount - 1;
      PlayCursorMoveSound();
    }
    if (TakeKeyPress(KeyCode::Enter)) {
      SceneControl.fade = FadeState::FadeOut;
      SceneControl.fadeAlpha = 0;
      PlayCursorConfirmSound();
    }
  }
  // The entry is applied when the fade-out ends, not when Enter is pressed.
  if (IsSceneFadeEnded()) ApplyTitleMenuEntry(MenuCursor);
}

}  // namespace

// Entries 0 to 5 call this before they switch to their scenes.
void SetMenuLight() {
  SetDefaultLightDirection(Vector3{0.0f, -0.5f, 1.0f});
  SetDefaultLightDiffuse(MakeFloatColor(1, 1, 1, 0));
}

// Each mode entry clears the other mode flags and mirror, so nothing carries over from an earlier
// run. Entry 6 leaves RaceSetup alone, so the ranking opens on whatever courseIndex was last set.
void ApplyTitleMenuEntry(int entry) {
  SceneId scene = SceneId::Title;
  switch (entry) {
    case 0:
      EngineSamplePosition = Vector3{70, 0, 0};
      RaceSetup.missionRun = 0;
      RaceSetup.timeAttack = 0;
      RaceSetup.freeDrive = 0;
      CupSelectState.step = CupSelectStep::ChoosingCup;
      RaceSetup.mirror = 0;
      SetMenuLight();
      RaceResult.cupPrize = 0;
      RaceResult.prize = 0;
      scene = SceneId::EngineClassSelect;
      break;
    case 1:
      RaceSetup.timeAttack = 1;
      KartPreviewRotation = Vector3{0, 0, 0};
      RaceSetup.missionRun = 0;
      RaceSetup.freeDrive = 0;
      CupSelectState.step = CupSelectStep::ChoosingCup;
      RaceSetup.mirror = 0;
      SetMenuLight();
      scene = SceneId::FigureSelect;
      break;
    case 2:
      RaceSetup.missionRun = 0;
      RaceSetup.timeAttack = 0;
      RaceSetup.freeDrive = 1;
      CupSelectState.step = CupSelectStep::ChoosingCup;
      RaceSetup.mirror = 0;
      SetMenuLight();
      // Free drive starts from fixed defaults: 150cc, twelve karts, three laps and morning.
      RaceSetup.engineClass = EngineClass::Class150cc;
      RaceSetup.kartCount = 12;
      RaceSetup.laps = 3;
      RaceSetup.timeOfDay = TimeOfDay::Morning;
      scene = SceneId::FreeDriveSettings;
      break;
    case 3:
      RaceSetup.missionRun = 1;
      RaceSetup.timeAttack = 0;
      RaceSetup.freeDrive = 0;
      RaceSetup.mirror = 0;
      SetMenuLight();
      scene = SceneId::MissionRunLevelSelect;
      break;
    case 4:
      KartPreviewRotation = Vector3{0, 0, 0};
      RaceSetup.mirror = 0;
      SetMenuLight();
      scene = SceneId::KartShop;
      break;
    case 5:
      FigurePreviewRotation = Vector3{0, 0, 0};
      RaceSetup.mirror = 0;
      SetMenuLight();
      scene = SceneId::FigureShop;
      break;
    case 6:
      scene = SceneId::TimeAttackRanking;
      break;
    case 7:
      // The last entry ends the game; nothing is left to save.
      ShutDownKit();
      ExitProgram(0);
    default:
      // Returning here also skips the cursor reset, so MenuCursor keeps its value.
      return;  // no such entry: the title stays
  }
  // The next scene starts with its cursor on the first row.
  MenuCursor = 0;
  SceneControl.current = scene;
}

void UpdateTitleScreen() {
  if (TitleMenuShown == 0) UpdatePrompt();
  // This test comes after the first one, so the frame in which Enter shows the menu also runs one
  // menu update.
  if (TitleMenuShown == 1) UpdateMenu();
}

void DrawTitleScreen() {
  const bool large = IsLargeLayout();
  KitDateTime now{};
  GetLocalDateTime(&now);
  // Hours 6 through 17 count as day: 17:59 shows the noon picture and 18:00 the night one.
  const bool day = now.hour >= 6 && now.hour <= 17;
  DrawImage(0, 0, TextureHandle(day ? TextureSlot::TitleScreenNoon : TextureSlot::TitleScreenNight), 0);

  if (TitleMenuShown == 0) {
    const char* prompt = "Enterキーでスタート!!";
    DrawTextWithFont(GetCentredTextX(prompt, FontSet.large), large ? 560 : 280, prompt, kWhite, FontSet.large, 0, 0);
  } else {
    // A cursor outside the menu falls back to entry 0 for the description only; the highlight
    // below compares the raw cursor.
    const int cursor = MenuCursor >= 0 && MenuCursor < TitleMenuCount ? MenuCursor : 0;
    const char* description = TitleMenu[cursor].description;
    DrawTextWithFont(GetCentredTextX(description, FontSet.small), large ? 200 : 100, description, kWhite,
                     FontSet.small, 0, 0);
    for (int i = 0; i < TitleMenuCount; ++i) {
      const char* caption = TitleMenu[i].caption;
      const PackedColor color = i == MenuCursor ? MakeColor(80, 200, 255) : kWhite;
      // Rows are 25 pixels apart from y 140 on the small layout, or 50 apart from y 280 on the
      // large one, so the eighth row sits at 315 or 630.
      DrawTextWithFont(GetCentredTextX(caption, FontSet.medium), large ? 280 + 50 * i : 140 + 25 * i, caption, color,
                       FontSet.medium, 0, 0);
    }
  }

  DrawFormattedTextWithFont(large ? 1120 : 550, large ? 180 : 90, kWhite, FontSet.small, "%s", "ver.1.16");
  const int centre = large ? 640 : 320;
  // The line is measured by its character count and centred on the screen's middle, 640 or 320.
  const int w = GetTextWidth(TitleMakerLine, CountCharacters(TitleMakerLine), FontSet.small, 0);
  DrawTextWithFont(centre - w / 2, large ? 690 : 340, TitleMakerLine, kWhite, FontSet.small, 0, 0);
}

const char* const TitleMakerLine = "(C) 2009-2011 クルリナ2 制作";
