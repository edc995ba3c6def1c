// Kart select: a 4 x 2 grid of kart pictures with the name and ratings of the kart under the
// cursor, which turns beside the grid.
#include "common/asset_tables.h"
#include "common/display.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/model.h"
#include "kit/text.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

namespace {

// The range check comes first, so a MenuCursor outside the catalog reads no save slot and counts
// as not owned.
bool IsKartOwned(int kart) { return kart >= 0 && kart < KartCatalogCount && SaveData.kartOwned[kart] == 1; }

// Enter always plays the confirm sound, but it leaves for the cup screen and stores the kart only
// when the kart under the cursor is owned. X goes back to figure select.
void TakeKartKeys() {
  TakeGridCursorKeys(4, KartCatalogCount);
  if (TakeKeyPress(KeyCode::Enter)) {
    if (IsKartOwned(MenuCursor)) {
      StartSceneFadeOut(SceneId::CupSelect);
      RaceSetup.playerKart = MenuCursor;
    }
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::X)) {
    StartSceneFadeOut(SceneId::FigureSelect);
    PlayCursorConfirmSound();
  }
}

}  // namespace

// Keys are taken only while no fade runs, so input during a fade is ignored.
void UpdateKartSelect() {
  // The select music goes on from figure select.
  if (SceneControl.fade == FadeState::Idle) TakeKartKeys();
  // When the fade ends, both cursors go to 0 for the next screen and the stored target becomes the
  // current scene.
  if (IsSceneFadeEnded()) {
    MenuCursor = 0;
    CourseCursor = 0;
    SceneControl.current = SceneControl.next;
  }
}

void DrawKartSelect() {
  const bool large = IsLargeLayout();
  const PackedColor white = MakeColor(255, 255, 255);
  DrawImage(0, 0, TextureHandle(TextureSlot::KartFrame), 0);
  const char* heading = "カートセレクト";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), large ? 100 : 50, heading, white, FontSet.large, 0, 0);

  // The name and ratings appear only for an owned kart; an unowned one shows only its locked grid
  // cell.
  const bool owned = IsKartOwned(MenuCursor);
  if (owned) {
    const KartCatalogEntry& kart = KartCatalog[MenuCursor];
    DrawTextWithFont(GetCentredTextX(kart.name, FontSet.small), large ? 200 : 100, kart.name, white, FontSet.small, 0,
                     0);
    const char* ratings[3] = {kart.topSpeed, kart.acceleration, kart.handling};
    const PackedColor gold = MakeColor(255, 191, 31);
    for (int i = 0; i < 3; ++i) {
      const int y = large ? 240 + 30 * i : 120 + 15 * i;
      DrawTextWithFont(large ? 400 : 200, y, KartRatingLabels[i], white, FontSet.small, 0, 0);
      DrawTextWithFont(large ? 600 : 300, y, ratings[i], gold, FontSet.small, 0, 0);
    }
  }
  DrawKartGrid(GetKartLockSource(), [](int t) { return !IsKartOwned(t); });

  SetCameraPose(Vector3{0, 12.5f, -30}, 0, 0, 0);
  // Turns the preview by PreviewTurnStep on each frame it is drawn, about 1.5 degrees.
  KartPreviewRotation.y -= PreviewTurnStep;
  // An unowned kart shows the Hatena model instead of its own.
  const KitHandle model = owned ? ModelTable[MenuCursor] : ModelHandle(ModelSlot::Hatena);
  SetModelPosition(model, Vector3{18, 0, 0});
  SetModelRotation(model, KartPreviewRotation);
  DrawModel(model);
}
