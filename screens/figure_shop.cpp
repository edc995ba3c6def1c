// Figure shop: the 24 portraits with sold-out badges, the figure under the cursor turning
// beside them, the money and the price; Z buys, Enter goes back to the title.
#include "screens/figure_shop.h"

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/model.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

ShopMessageRecord ShopMessage;

namespace {

// Pairs each price with its display text; the number and the text are kept in step by hand.
struct FigurePrice {
  int64_t yen;
  const char* text;
};
constexpr FigurePrice kCommon{200000, "価格 200000円"};
constexpr FigurePrice kBetter{300000, "価格 300000円"};
constexpr FigurePrice kRarest{2000000, "価格 2000000円"};
constexpr FigurePrice kRare{800000, "価格 800000円"};

// By figure index: the girls 0..13, then the boys 14..23.
constexpr FigurePrice kFigurePrices[FigureCount] = {
    kCommon, kCommon, kCommon, kCommon, kCommon, kCommon,  // 0-5
    kBetter, kBetter, kBetter, kBetter, kBetter, kBetter,  // 6-11
    kRarest, kRare,                                        // 12, 13
    kCommon, kCommon, kCommon, kCommon,                    // 14-17
    kBetter, kBetter, kBetter, kBetter,                    // 18-21
    kRarest, kRare,                                        // 22, 23
};

// Restarts the 120-frame countdown, so a second refusal keeps the notice up from the start again.
void ShowShopMessage(ShopMessageKind kind) {
  ShopMessage.kind = kind;
  ShopMessage.timer = ShopMessageFrames;
}

// Z buys the figure under the cursor, and the confirm sound plays even when the purchase is
// refused. Because TickShopMessage is called from here, only while no fade runs, the notice timer
// pauses during a fade.
void TakeFigureShopKeys() {
  TakeGridCursorKeys(6, FigureCount);
  if (TakeKeyPress(KeyCode::Z)) {
    if (MenuCursor >= 0 && MenuCursor < FigureCount)
      BuyShopItem(&SaveData.figureOwned[MenuCursor], GetFigurePrice(MenuCursor));
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::Enter)) {
    // The shops go back to the title without naming a next scene.
    SceneControl.fade = FadeState::FadeOut;
    // UpdateFigureShop sends the scene to the title itself when this fade ends, so no next scene
    // is set.
    SceneControl.fadeAlpha = 0;
    PlayCursorConfirmSound();
  }
  TickShopMessage();
}

}  // namespace

int64_t GetFigurePrice(int figure) {
  return figure >= 0 && figure < FigureCount ? kFigurePrices[figure].yen : 0;
}

const char* GetFigurePriceText(int figure) {
  return figure >= 0 && figure < FigureCount ? kFigurePrices[figure].text : "";
}

bool BuyShopItem(uint8_t* owned, int64_t price) {
  if (SaveData.money < price) {
    ShowShopMessage(ShopMessageKind::NotEnoughMoney);
    return false;
  }
  if (*owned == 1) {
    ShowShopMessage(ShopMessageKind::SoldOut);
    return false;
  }
  *owned = 1;
  SaveData.money -= price;
  AccessSaveData(SaveDataAccess::Write);
  return true;
}

void TickShopMessage() {
  if (ShopMessage.kind == ShopMessageKind::None) return;
  // Counting down from 120, the notice lasts 120 ticks before it clears.
  if (--ShopMessage.timer <= 0) ShopMessage.kind = ShopMessageKind::None;
}

void ResetShopsForTesting() { ShopMessage = ShopMessageRecord{}; }

void UpdateFigureShop() {
  SwitchToSelectMusic();
  if (SceneControl.fade == FadeState::Idle) TakeFigureShopKeys();
  if (IsSceneFadeEnded()) {
    // The title is set directly, whatever SceneControl.next holds.
    SceneControl.current = SceneId::Title;
    MenuCursor = 0;
    if (GameSettings.music == 1) StopSound(MusicHandle(MusicSlot::SelectScreen));
  }
}

void DrawFigureShop() {
  const bool large = IsLargeLayout();
  const int s = large ? 2 : 1;
  const PackedColor white = MakeColor(255, 255, 255);
  DrawImage(0, 0, TextureHandle(TextureSlot::FigureShopFrame), 0);

  const char* heading = "フィギュアショップ";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), 50 * s, heading, white, FontSet.large, 0, 0);
  const char* back = "Enterキーで戻る。";
  DrawTextWithFont(GetCentredTextX(back, FontSet.small), 80 * s, back, white, FontSet.small, 0, 0);
  DrawTextWithFont(100 * s, 300 * s, "Zキー : フィギュアを買う。", white, FontSet.small, 0, 0);
  if (ShopMessage.kind == ShopMessageKind::NotEnoughMoney) {
    DrawTextWithFont(100 * s, 320 * s, "所持金が足りません。", white, FontSet.small, 0, 0);
  } else if (ShopMessage.kind == ShopMessageKind::SoldOut) {
    DrawTextWithFont(100 * s, 320 * s, "このフィギュアは売り切れです。", white, FontSet.small, 0, 0);
  }

  DrawFigureGrid(GetFigureSoldOutSource(), [](int n) { return SaveData.figureOwned[n] == 1; });
  const bool onGrid = MenuCursor >= 0 && MenuCursor < FigureCount;

  // Shown whether owned or not: the shop lets the player look before buying.
  SetCameraPose(Vector3{0, 10, -20}, 0, 0, 0);
  // Off the grid the handle is −1, and it is still passed to the model calls.
  const KitHandle model = onGrid ? ModelTable[FirstFigureModelSlot + MenuCursor] : -1;
  SetModelPosition(model, Vector3{10, 0, 0});
  SetModelRotation(model, FigurePreviewRotation);
  // The turn is applied before it advances here, so the drawn pose is one step behind, unlike
  // figure select, which steps first.
  FigurePreviewRotation.y -= PreviewTurnStep;
  DrawModel(model);

  // Money is cast to long long to match %lld.
  DrawFormattedTextWithFont(360 * s, 100 * s, white, FontSet.small, "現在の所持金 %lld円",
                            static_cast<long long>(SaveData.money));
  DrawTextWithFont(360 * s, 120 * s, GetFigurePriceText(MenuCursor), white, FontSet.small, 0, 0);
}
