// Figure select: a 6 x 4 grid of portraits, the figure under the cursor turning beside it.
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/model.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "race/course_loading.h"
#include "race/race_setup.h"
#include "screens/front_end.h"
#include "screens/race_choices.h"
#include "screens/scenes.h"
#include "shell/asset_tables.h"
#include "shell/display.h"
#include "shell/save_data.h"
#include "shell/scene_control.h"
#include "shell/settings_dialog.h"

namespace {

bool IsFigureOwned(int figure) { return figure >= 0 && figure < FigureCount && SaveData.figureOwned[figure] == 1; }

SceneId GetSceneBack() {
  if (RaceSetup.missionRun == 1) return SceneId::MissionRunMissionSelect;
  if (RaceSetup.timeAttack == 1) return SceneId::Title;
  if (RaceSetup.freeDrive == 1) return SceneId::FreeDriveSettings;
  return SceneId::EngineClassSelect;
}

void TakeFigureKeys() {
  if (TakeKeyPress(KeyCode::Up)) {
    MenuCursor -= 6;
    if (MenuCursor < 0) MenuCursor += FigureCount;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Down)) {
    MenuCursor += 6;
    if (MenuCursor > FigureCount - 1) MenuCursor -= FigureCount;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Left)) {
    if (--MenuCursor < 0) MenuCursor = FigureCount - 1;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Right)) {
    if (++MenuCursor > FigureCount - 1) MenuCursor = 0;
    PlayCursorMoveSound();
  }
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
  const KitHandle atlas = TextureHandle(TextureSlot::Figure);
  const int size = GetFigureCellSize();
  DrawImage(0, 0, TextureHandle(TextureSlot::FigureFrame), 0);
  const char* heading = "フィギュアセレクト";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), large ? 100 : 50, heading, MakeColor(255, 255, 255),
                   FontSet.large, 0, 0);
  for (int n = 0; n < FigureCount; ++n) {
    const GridPoint at = GetFigureCellPosition(n);
    const GridPoint src = GetFigurePortraitSource(n);
    DrawFrontEndRegion(at.x, at.y, src.x, src.y, size, size, atlas, 0);
  }
  const GridPoint lock = GetFigureLockSource();
  for (int n = 0; n < FigureCount; ++n) {
    if (IsFigureOwned(n)) continue;
    const GridPoint at = GetFigureCellPosition(n);
    DrawFrontEndRegion(at.x, at.y, lock.x, lock.y, size, size, atlas, 1);
  }
  const bool onGrid = MenuCursor >= 0 && MenuCursor < FigureCount;
  if (onGrid) {
    const GridPoint at = GetFigureCellPosition(MenuCursor);
    const GridPoint frame = GetFigureCursorSource();
    DrawFrontEndRegion(at.x, at.y, frame.x, frame.y, size, size, atlas, 1);
  }

  SetCameraPose(Vector3{0, 10, -20}, 0, 0, 0);
  FigurePreviewRotation.y -= PreviewTurnStep;
  const KitHandle model = IsFigureOwned(MenuCursor) ? ModelTable[FirstFigureModelSlot + MenuCursor]
                                                    : ModelHandle(ModelSlot::Hatena);
  SetModelPosition(model, Vector3{10, 0, 0});
  SetModelRotation(model, FigurePreviewRotation);
  DrawModel(model);
}
