// Figure select: a 6 x 4 grid of portraits, the figure under the cursor turning beside it.
#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/model.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "race/race_scene.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

namespace {

// An out-of-range cursor counts as not owned, so it can neither be chosen nor index SaveData out
// of bounds.
bool IsFigureOwned(int figure) { return figure >= 0 && figure < FigureCount && SaveData.figureOwned[figure] == 1; }

// The modes are tested in priority order: mission run, then Time Attack, then Free Drive, and
// otherwise the Grand Prix path back to engine class select.
SceneId GetSceneBack() {
  if (RaceSetup.missionRun == 1) return SceneId::MissionRunMissionSelect;
  if (RaceSetup.timeAttack == 1) return SceneId::Title;
  if (RaceSetup.freeDrive == 1) return SceneId::FreeDriveSettings;
  return SceneId::EngineClassSelect;
}

// A 6-column grid. Enter on an unowned figure plays the confirm sound but goes nowhere. A mission
// run fixes playerKart to 0 and fades straight to the race, and Time Attack skips kart select for
// cup select.
void TakeFigureKeys() {
  TakeGridCursorKeys(6, FigureCount);
  if (TakeKeyPress(KeyCode::Enter)) {
    if (IsFigureOwned(MenuCursor)) {
      if (RaceSetup.missionRun == 1) {
        RaceSetup.playerKart = 0;
        StartSceneFadeOut(SceneId::Race);
      } else if (RaceSetup.timeAttack == 1) {
        StartSceneFadeOut(SceneId::CupSelect);
      } else {
        StartSceneFadeOut(SceneId::KartSelect);
      }
      RaceSetup.playerFigure = MenuCursor;
    }
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::X)) {
    StartSceneFadeOut(GetSceneBack());
    PlayCursorConfirmSound();
  }
}

// Outside mission runs, the kart preview turn is reset except in Time Attack, which skips kart
// select, and both cursors return to 0. A mission run entering the race stops the select music,
// forces one kart, loads the course and sets up the race itself.
void LeaveFigureSelect() {
  if (RaceSetup.missionRun == 0) {
    if (RaceSetup.timeAttack == 0) KartPreviewRotation = Vector3{0, 0, 0};
    MenuCursor = 0;
    CourseCursor = 0;
    SceneControl.current = SceneControl.next;
  } else if (SceneControl.next == SceneId::Race) {
    if (GameSettings.music == 1) StopSound(MusicHandle(MusicSlot::SelectScreen));
    MenuCursor = 0;
    RaceSetup.kartCount = 1;
    LoadCourse();
    SetUpRace();
    SceneControl.current = SceneId::Race;
  } else {
    SceneControl.current = SceneControl.next;
  }
}

}  // namespace

void UpdateFigureSelect() {
  SwitchToSelectMusic();
  if (SceneControl.fade == FadeState::Idle) TakeFigureKeys();
  if (IsSceneFadeEnded()) LeaveFigureSelect();
}

void DrawFigureSelect() {
  const bool large = IsLargeLayout();
  DrawImage(0, 0, TextureHandle(TextureSlot::FigureFrame), 0);
  const char* heading = "フィギュアセレクト";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), large ? 100 : 50, heading, MakeColor(255, 255, 255),
                   FontSet.large, 0, 0);
  DrawFigureGrid(GetFigureLockSource(), [](int n) { return !IsFigureOwned(n); });

  SetCameraPose(Vector3{0, 10, -20}, 0, 0, 0);
  FigurePreviewRotation.y -= PreviewTurnStep;
  // A figure not owned is shown as the Hatena model instead of its own.
  const KitHandle model = IsFigureOwned(MenuCursor) ? ModelTable[FirstFigureModelSlot + MenuCursor]
                                                    : ModelHandle(ModelSlot::Hatena);
  SetModelPosition(model, Vector3{10, 0, 0});
  SetModelRotation(model, FigurePreviewRotation);
  DrawModel(model);
}
