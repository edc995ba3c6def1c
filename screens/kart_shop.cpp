// Kart shop: the eight kart pictures with sold-out badges, the name, ratings and turning model
// of the kart under the cursor, the money and the price; Z buys, Enter goes back to the title
// and makes the kart under the cursor the player's.
#include "screens/kart_shop.h"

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
#include "screens/figure_shop.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

namespace {

// Z buys the kart under the cursor through BuyShopItem, with its owned flag and catalog price.
// Enter stores that kart as the player's kart. Both keys play the confirm sound. Enter starts the
// fade without setting a next scene, because UpdateKartShop always switches to the title.
// TickShopMessage runs on every frame that keys are taken.
void TakeKartShopKeys() {
  TakeGridCursorKeys(4, KartCatalogCount);
  const bool onGrid = MenuCursor >= 0 && MenuCursor < KartCatalogCount;
  if (TakeKeyPress(KeyCode::Z)) {
    if (onGrid) BuyShopItem(&SaveData.kartOwned[MenuCursor], KartCatalog[MenuCursor].price);
    PlayCursorConfirmSound();
  }
  if (TakeKeyPress(KeyCode::Enter)) {
    // Owned or not: a Time Attack, which has no kart select, then drives it.
    if (onGrid) RaceSetup.playerKart = MenuCursor;
    SceneControl.fade = FadeState::FadeOut;
    SceneControl.fadeAlpha = 0;
    PlayCursorConfirmSound();
  }
  TickShopMessage();
}

}  // namespace

// Maps the catalog price to a fixed caption. Only 250000, 320000 and 800000 have one; any other
// price, or an index outside 0..7, gives "".
const char* GetKartPriceText(int kart) {
  if (kart < 0 || kart >= KartCatalogCount) return "";
  switch (KartCatalog[kart].price) {
    case 250000: return "価格 250000円";
    case 320000: return "価格 320000円";
    case 800000: return "価格 800000円";
    default: return "";
  }
}

// Calling SwitchToSelectMusic every frame hands the title music over only once.
void UpdateKartShop() {
  SwitchToSelectMusic();
  if (SceneControl.fade == FadeState::Idle) TakeKartShopKeys();
  // When the fade ends, the cursor resets, the scene becomes the title and the select music stops
  // if music is on.
  if (IsSceneFadeEnded()) {
    MenuCursor = 0;
    SceneControl.current = SceneId::Title;
    if (GameSettings.music == 1) StopSound(MusicHandle(MusicSlot::SelectScreen));
  }
}

void DrawKartShop() {
  const int s = IsLargeLayout() ? 2 : 1;
  const PackedColor white = MakeColor(255, 255, 255);
  // The ratings and the model are chosen by MenuCursor, so both depend on this range check.
  const bool onGrid = MenuCursor >= 0 && MenuCursor < KartCatalogCount;
  DrawImage(0, 0, TextureHandle(TextureSlot::KartShopFrame), 0);

  const char* heading = "カートショップ";
  DrawTextWithFont(GetCentredTextX(heading, FontSet.large), 25 * s, heading, white, FontSet.large, 0, 0);
  const char* back = "Enterキーで戻る。";
  DrawTextWithFont(GetCentredTextX(back, FontSet.small), 60 * s, back, white, FontSet.small, 0, 0);
  if (onGrid) {
    const KartCatalogEntry& kart = KartCatalog[MenuCursor];
    DrawTextWithFont(150 * s, 100 * s, kart.name, white, FontSet.small, 0, 0);
    const int rowY[3] = {120, 135, 150};
    for (int i = 0; i < 3; ++i)
      DrawTextWithFont(100 * s, rowY[i] * s, KartRatingLabels[i], white, FontSet.small, 0, 0);
    const PackedColor gold = MakeColor(255, 191, 31);
    const char* stars[3] = {kart.topSpeed, kart.acceleration, kart.handling};
    for (int i = 0; i < 3; ++i) DrawTextWithFont(200 * s, rowY[i] * s, stars[i], gold, FontSet.small, 0, 0);
  }
  DrawTextWithFont(300 * s, 140 * s, "Zキー : カートを買う。", white, FontSet.small, 0, 0);
  // The notice is the figure shop's ShopMessage, which BuyShopItem and TickShopMessage keep; it is
  // shown under the buy hint.
  if (ShopMessage.kind == ShopMessageKind::NotEnoughMoney) {
    DrawTextWithFont(300 * s, 160 * s, "所持金が足りません。", white, FontSet.small, 0, 0);
  } else if (ShopMessage.kind == ShopMessageKind::SoldOut) {
    DrawTextWithFont(300 * s, 160 * s, "このカートは売り切れです。", white, FontSet.small, 0, 0);
  }

  // Here the badge marks owned karts as sold out, the reverse of kart select's lock test.
  DrawKartGrid(GetKartSoldOutSource(), [](int t) { return SaveData.kartOwned[t] == 1; });

  SetCameraPose(Vector3{0, 12.5f, -30}, 0, 0, 0);
  // Offsetting by Kart1 picks kart MenuCursor's model from ModelTable.
  const KitHandle model = onGrid ? ModelTable[static_cast<int>(ModelSlot::Kart1) + MenuCursor] : -1;
  SetModelPosition(model, Vector3{18, 0, 0});
  SetModelRotation(model, KartPreviewRotation);
  // The angle advances after it has been set on the model, so each frame draws the angle from the
  // frame before.
  KartPreviewRotation.y -= PreviewTurnStep;
  DrawModel(model);

  // Money is cast to long long to match %lld.
  DrawFormattedTextWithFont(300 * s, 80 * s, white, FontSet.small, "現在の所持金 %lld円",
                            static_cast<long long>(SaveData.money));
  DrawTextWithFont(300 * s, 100 * s, GetKartPriceText(MenuCursor), white, FontSet.small, 0, 0);
}
