/*
 * Shows the loading screen while the queued asset loads finish, then reports what failed.
 * RunLoadingScreen runs one frame at a time until nothing is pending or the window asks to close.
 * Each frame it polls the asset tables for failed handles into LoadingState, moves the two
 * pictures and the bar by the progress ratio, and animates the mascot. The failure flags only go
 * from 0 to -1, so a failure seen in any frame survives to the final check, which picks one
 * message by a fixed priority and shuts the kit down.
 */
#include "shell/loading_screen.h"

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/scene_control.h"
#include "kit/async.h"
#include "kit/draw2d.h"
#include "kit/system.h"
#include "kit/text.h"
#include "kit/win32.h"

LoadingStateRecord LoadingState;
KitHandle LoadingMascotImage = -1;
KitHandle LoadingWaitImage = -1;

namespace {

constexpr const char* kLoadingText = "読み込み中... %.0f％";

// The flag is left untouched when no handle failed, so a -1 set by an earlier poll is never
// cleared.
void MarkFailed(const KitHandle* table, int count, int32_t* flag) {
  for (int i = 0; i < count; ++i)
    if (GetHandleLoadState(table[i]) == -1) *flag = -1;
}

}  // namespace

LoadingLayout GetLoadingLayout(int32_t resolution) {
  // The values follow LoadingLayout's field order: width, mascot y, wait-picture y, bar top and
  // bottom, text centre x and text y.
  if (resolution == static_cast<int32_t>(ScreenResolution::Large)) return {1280, 628, 528, 688, 720, 640, 690};
  return {640, 284, 184, 344, 360, 320, 345};
}

void PollLoadFailures() {
  MarkFailed(TextureTable, TextureSlotCount, &LoadingState.texturesFailed);
  MarkFailed(ModelTable, ModelSlotCount, &LoadingState.modelsFailed);
  MarkFailed(BackgroundModelTable, BackgroundModelCount, &LoadingState.backgroundModelsFailed);
  // The music and sound-effect tables are checked only when switched on, matching the tables
  // WinMain loads.
  if (GameSettings.music == 1) MarkFailed(MusicTable, MusicSlotCount, &LoadingState.musicFailed);
  if (GameSettings.soundEffects == 1)
    MarkFailed(SoundEffectTable, SoundEffectSlotCount, &LoadingState.soundEffectsFailed);
}

// Example: 40 requests queued with 10 still pending give 30 done and progress 0.75; at width 640
// the bar is 480 pixels long and the text reads 75%.
void UpdateLoadingProgress(int pending) {
  LoadingState.doneRequests = LoadingState.totalRequests - pending;
  LoadingState.progress =
      static_cast<float>(LoadingState.doneRequests) / static_cast<float>(LoadingState.totalRequests);
}

const char* GetLoadFailureText(const LoadingStateRecord& state) {
  // Models and background models share one message and come first, so when several classes failed
  // only the first in this order is reported.
  if (state.modelsFailed == -1 || state.backgroundModelsFailed == -1) return "モデルの読み込みに失敗しました。";
  if (state.texturesFailed == -1) return "テクスチャの読み込みに失敗しました。";
  if (state.musicFailed == -1) return "音楽データの読み込みに失敗しました。";
  if (state.soundEffectsFailed == -1) return "効果音データの読み込みに失敗しました。";
  return nullptr;
}

int RunLoadingScreen() {
  const LoadingLayout layout = GetLoadingLayout(GameSettings.resolution);
  LoadingState.totalRequests = GetPendingLoadCount();
  LoadingState.progress = 0;
  int mascotCell = 0;
  int frameCounter = 0;
  while (GetPendingLoadCount() != 0) {
    if (ProcessWindowMessages() != 0) break;
    ClearScreen(nullptr);
    MeasureFrameRate();
    PollLoadFailures();
    // The pictures run on the progress of the frame before, the bar and text on this frame's.
    const int x = static_cast<int>(LoadingState.progress * static_cast<float>(layout.width));
    DrawRotatedImageRegion(x, layout.mascotY, 40 * mascotCell, 0, 40, 120, 1.0, 0.0, LoadingMascotImage, 1, 1);
    DrawRotatedImageRegion(x, layout.waitY, 0, 0, 200, 120, 1.0, 0.0, LoadingWaitImage, 1, 0);
    UpdateLoadingProgress(GetPendingLoadCount());
    DrawRectangle(0, layout.barY1, static_cast<int>(LoadingState.progress * static_cast<float>(layout.width)),
                  layout.barY2, MakeColor(0, 255, 192), 1);
    const float percent = LoadingState.progress * 100.0f;
    const int w = GetFormattedTextWidth(FontSet.small, kLoadingText, percent);
    DrawFormattedTextWithFont(layout.textCenterX - w / 2, layout.textY, MakeColor(255, 255, 255), FontSet.small,
                              kLoadingText, percent);
    // The mascot moves to the next of its three 40-pixel cells every third frame, cycling 0, 1, 2.
    if (++frameCounter == 3) {
      frameCounter = 0;
      mascotCell = (mascotCell + 1) % 3;
    }
    FlipScreen();
    PaceFrame();
  }
  // The final state of every handle, also when the queue was empty or the window closed.
  PollLoadFailures();
  // WinMain returns -1 on this result, after the box and ShutDownKit.
  if (const char* text = GetLoadFailureText(LoadingState)) {
    MessageBoxW(GetMainWindow(), text, GameCaption, MB_ICONERROR);
    ShutDownKit();
    return -1;
  }
  return 0;
}

void ResetLoadingStateForTesting() {
  LoadingState = LoadingStateRecord{};
  LoadingMascotImage = -1;
  LoadingWaitImage = -1;
}
