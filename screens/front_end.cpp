/*
 * Holds the state the front-end screens share and the constant tables of engine classes, karts,
 * title entries, cups and courses, plus helpers those screens call every frame. The grid geometry
 * helpers turn a figure or kart index into screen and atlas positions, doubled in the large
 * layout. The grid drawing and arrow-key helpers both work on the shared MenuCursor, so a screen
 * relies on it being inside its grid's range. The sound and music helpers check the GameSettings
 * flags before playing anything. StartSceneFadeOut writes a fade-out and its target into
 * SceneControl, and IsSceneFadeEnded tells the screen's update when to copy that target into
 * SceneControl.current.
 */
#include "screens/front_end.h"

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "kit/draw2d.h"
#include "kit/sound.h"
#include "kit/text.h"

// Shared by every screen, so each screen resets it or sets it to its own range before handing
// over.
int32_t MenuCursor = 0;
int32_t CourseCursor = 0;
Vector3 FigurePreviewRotation{0, 0, 0};
Vector3 KartPreviewRotation{0, 0, 0};
Vector3 EngineSamplePosition{0, 0, 0};
// Default members: ChoosingCup, Mountain and course 1; ResetFrontEndForTesting restores exactly
// these.
CupSelectStateRecord CupSelectState;

// Indexed by engine class; sampleSpeed rises with the class, from 0.92 to 2.28 units a frame for
// the sample kart.
const EngineClassEntry EngineClassTable[EngineClassCount] = {
    {"100cc", "みんなゆっくり～", "ビギナー向けのモードです。", 0.92f},
    {"150cc", "まあまあ速い", "中級者向けのモードです。", 1.24f},
    {"200cc", "とても速い!!", "上級者向けのモードです。", 1.56f},
    {"250cc", "は、は、速すぎる!!!", "エキスパート専用のモードです。", 2.28f},
};

// Entry t is drawn at grid column t % 4 and row t / 4, so entry 5 sits at column 1, row 1.
// GetKartPriceText has a case for each of the three prices used here; any other price would show
// no price text.
const KartCatalogEntry KartCatalog[KartCatalogCount] = {
    {"黄緑色のカート", "★★★", "★★★", "★★★★", 250000},
    {"水色のカート", "★★", "★★★★★", "★★★", 250000},
    {"桃色のカート", "★★★★★", "★★", "★★★", 250000},
    {"星模様のカート", "★★★★★★", "★★★★", "★★", 320000},
    {"水玉模様のカート", "★★★★", "★★★★★", "★★★", 320000},
    {"花模様のカート", "★★★", "★★★★", "★★★★★", 320000},
    {"金のカート", "★★★", "★★★★★★", "★★★★★", 800000},
    {"レインボーのカート", "★★★★", "★★★★", "★★★★★★", 800000},
};

// Eight spaces, so that the short label ends under the other two.
const char* const KartRatingLabels[3] = {"最大スピード", "        加速", "ハンドリング"};

const TitleMenuEntry TitleMenu[TitleMenuCount] = {
    {"グランプリ", "1カップ3コース走り1位を目指してゴールをします。"},
    {"タイムアタック", "最速タイムに挑戦します。"},
    {"フリードライブ", "排気量、ラップ数など自由に指定しレースをします。"},
    {"ミッションラン", "様々なミッションに挑戦!!"},
    {"カートショップ", "レースで優勝しお金を貯め、カートを購入します。"},
    {"フィギュアショップ", "レースで優勝しお金を貯め、フィギュアを購入します。"},
    {"タイムアタックランキング", "タイムアタックのランキングを見ます。"},
    {"おしまい", "ゲームを終了します。"},
};

const char* const CupNames[CupCount] = {"マウンテンカップ", "シティカップ", "砂漠カップ", "海岸カップ"};
const char* const CourseNames[CoursesPerCup] = {"コース1", "コース2", "コース3"};

// Only the Large resolution value selects the large layout; every other value uses the small one.
bool IsLargeLayout() { return GameSettings.resolution == static_cast<int32_t>(ScreenResolution::Large); }

namespace {
// Every grid coordinate below is multiplied by this factor.
int Scale() { return IsLargeLayout() ? 2 : 1; }
}  // namespace

// Six columns: figure 7 is column 1, row 1, at (50 + 48, 100 + 48) = (98, 148), or (196, 296) in
// the large layout.
GridPoint GetFigureCellPosition(int figure) {
  const int s = Scale();
  return {(50 + 48 * (figure % 6)) * s, (100 + 48 * (figure / 6)) * s};
}
// Same column and row split as the cell position, but counted from the atlas origin, without the
// 50/100 screen offset.
GridPoint GetFigurePortraitSource(int figure) {
  const int s = Scale();
  return {48 * (figure % 6) * s, 48 * (figure / 6) * s};
}
int GetFigureCellSize() { return 48 * Scale(); }
// The lock, cursor and sold-out images lie in a column just right of the 6 x 48 = 288 pixel
// portrait block.
GridPoint GetFigureLockSource() { return {288 * Scale(), 0}; }
GridPoint GetFigureCursorSource() { return {288 * Scale(), 48 * Scale()}; }
GridPoint GetFigureSoldOutSource() { return {288 * Scale(), 144 * Scale()}; }

// Four columns of 80 x 60 cells: kart 5 is column 1, row 1, at (130, 260), or (260, 520) in the
// large layout.
GridPoint GetKartCellPosition(int kart) {
  const int s = Scale();
  return {(50 + 80 * (kart % 4)) * s, (200 + 60 * (kart / 4)) * s};
}
GridPoint GetKartPictureSource(int kart) {
  const int s = Scale();
  return {80 * (kart % 4) * s, 60 * (kart / 4) * s};
}
int GetKartCellWidth() { return 80 * Scale(); }
int GetKartCellHeight() { return 60 * Scale(); }
// The cursor and lock frames lie right of the 4 x 80 = 320 pixel picture block; the sold-out badge
// is one cell further, at 400.
GridPoint GetKartCursorSource() { return {320 * Scale(), 0}; }
GridPoint GetKartLockSource() { return {320 * Scale(), 60 * Scale()}; }
GridPoint GetKartSoldOutSource() { return {400 * Scale(), 0}; }

// Up and Down move a whole row and wrap by count. With columns 4 and count 8, Up from cursor 1
// gives -3 + 8 = 5, which keeps the column when count is a multiple of columns. Left and Right
// move one cell and wrap to the other end. Every key taken in the frame is applied in this order,
// and each one plays the move sound.
void TakeGridCursorKeys(int columns, int count) {
  if (TakeKeyPress(KeyCode::Up)) {
    MenuCursor -= columns;
    if (MenuCursor < 0) MenuCursor += count;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Down)) {
    MenuCursor += columns;
    if (MenuCursor > count - 1) MenuCursor -= count;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Left)) {
    if (--MenuCursor < 0) MenuCursor = count - 1;
    PlayCursorMoveSound();
  }
  if (TakeKeyPress(KeyCode::Right)) {
    if (++MenuCursor > count - 1) MenuCursor = 0;
    PlayCursorMoveSound();
  }
}

// Drawn in three passes so that badges lie over every portrait and the cursor frame over both.
// Portraits use transparency 0 and the overlays use 1. badged is called once for each index
// 0..FigureCount-1.
void DrawFigureGrid(GridPoint badge, bool (*badged)(int figure)) {
  const KitHandle atlas = TextureHandle(TextureSlot::Figure);
  const int size = GetFigureCellSize();
  for (int n = 0; n < FigureCount; ++n) {
    const GridPoint at = GetFigureCellPosition(n);
    const GridPoint src = GetFigurePortraitSource(n);
    DrawFrontEndRegion(at.x, at.y, src.x, src.y, size, size, atlas, 0);
  }
  for (int n = 0; n < FigureCount; ++n) {
    if (!badged(n)) continue;
    const GridPoint at = GetFigureCellPosition(n);
    DrawFrontEndRegion(at.x, at.y, badge.x, badge.y, size, size, atlas, 1);
  }
  // MenuCursor is shared by every screen, so the frame is skipped when its value lies outside this
  // grid.
  if (MenuCursor >= 0 && MenuCursor < FigureCount) {
    const GridPoint at = GetFigureCellPosition(MenuCursor);
    const GridPoint frame = GetFigureCursorSource();
    DrawFrontEndRegion(at.x, at.y, frame.x, frame.y, size, size, atlas, 1);
  }
}

// Same three passes as the figure grid, with 80 x 60 cells scaled by the layout and every layer
// drawn with transparency 1.
void DrawKartGrid(GridPoint badge, bool (*badged)(int kart)) {
  const KitHandle atlas = TextureHandle(TextureSlot::Kart);
  const int w = GetKartCellWidth();
  const int h = GetKartCellHeight();
  for (int t = 0; t < KartCatalogCount; ++t) {
    const GridPoint at = GetKartCellPosition(t);
    const GridPoint src = GetKartPictureSource(t);
    DrawFrontEndRegion(at.x, at.y, src.x, src.y, w, h, atlas, 1);
  }
  for (int t = 0; t < KartCatalogCount; ++t) {
    if (!badged(t)) continue;
    const GridPoint at = GetKartCellPosition(t);
    DrawFrontEndRegion(at.x, at.y, badge.x, badge.y, w, h, atlas, 1);
  }
  if (MenuCursor >= 0 && MenuCursor < KartCatalogCount) {
    const GridPoint at = GetKartCellPosition(MenuCursor);
    const GridPoint frame = GetKartCursorSource();
    DrawFrontEndRegion(at.x, at.y, frame.x, frame.y, w, h, atlas, 1);
  }
}

// Only antiAliasing equal to 1 picks the float variant, at the same integer position converted to
// float.
int DrawFrontEndRegion(int x, int y, int srcX, int srcY, int width, int height, KitHandle image,
                       int transparency) {
  if (GameSettings.antiAliasing == 1) {
    return DrawImageRegionF(static_cast<float>(x), static_cast<float>(y), srcX, srcY, width, height, image,
                            transparency, 0);
  }
  return DrawImageRegion(x, y, srcX, srcY, width, height, image, transparency, 0);
}

// Integer halves: on a 640-wide screen, a 101-wide text starts at 320 - 50 = 270.
int GetCentredTextX(const char* text, KitHandle font) {
  const int w = GetTextWidth(text, CountCharacters(text), font, 0);
  return ScreenSize.width / 2 - w / 2;
}

// Cursor1 is the move sound and Cursor2 the confirm sound; both play only when soundEffects is 1.
void PlayCursorMoveSound() {
  if (GameSettings.soundEffects == 1)
    PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::Cursor1), PlayType::Background, 1);
}

void PlayCursorConfirmSound() {
  if (GameSettings.soundEffects == 1)
    PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::Cursor2), PlayType::Background, 1);
}

// Hands over only while the title music plays and the select music does not. Calling this every
// frame therefore starts the select loop once and then leaves it alone. With music off, nothing is
// touched.
void SwitchToSelectMusic() {
  if (GameSettings.music != 1) return;
  const KitHandle title = MusicHandle(MusicSlot::TitleScreen);
  const KitHandle select = MusicHandle(MusicSlot::SelectScreen);
  if (CheckSoundPlaying(title) == 1 && CheckSoundPlaying(select) != 1) {
    StopSound(title);
    PlaySoundHandle(select, PlayType::Loop, 1);
  }
}

// Also zeroes TitleIdleFrames, which is declared outside this file.
void ResetFrontEndForTesting() {
  MenuCursor = 0;
  CourseCursor = 0;
  FigurePreviewRotation = {0, 0, 0};
  KartPreviewRotation = {0, 0, 0};
  TitleIdleFrames = 0;
  EngineSamplePosition = {0, 0, 0};
  CupSelectState = CupSelectStateRecord{};
}

// Alpha restarts at 0 so that IsSceneFadeEnded waits for the whole fade; next is where the leaving
// screen reads its target.
void StartSceneFadeOut(SceneId next) {
  SceneControl.fade = FadeState::FadeOut;
  SceneControl.fadeAlpha = 0;
  SceneControl.next = next;
}

// Both conditions are needed: a fade-in that passes the alpha does not count as an end.
bool IsSceneFadeEnded() {
  return SceneControl.fadeAlpha >= SceneSwitchAlpha && SceneControl.fade == FadeState::FadeOut;
}
