// Staff credits: the lines rise one at a time over the credits picture, each standing at the
// middle for a moment; after a blank pass the game fades back to the title. No key but Esc.
#include "screens/staff_credits.h"

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/scene_control.h"
#include "kit/draw2d.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "screens/front_end.h"
#include "screens/scenes.h"

StaffCreditsScrollRecord StaffCreditsScroll;

const char* const StaffCreditLines[StaffCreditLineCount] = {
    "【スタッフクレジット】",
    "プログラム : クルリナ2 制作",
    "ゲームデザイン : クルリナ2 制作",
    "音楽 : フリー音楽素材サイトの皆様",
    "効果音 : フリー効果音素材の皆様 (一部自作)",
    "【アプリ開発ソフト】",
    "C++ (GCC / CMake)",
    "ゲームプログラミングキット (SDL2 / OpenGL)",
    "【画像制作】",
    "GIMP",
    "LogoShader",
    "【効果音制作】",
    "効果音エディタ_D",
    "楽しんで頂けましたか？",
    "楽しんでくれた人はうれしいです。",
    "遊んでくれてありがとう!! クルリナ2 制作",
};

namespace {
constexpr int32_t kBlankPass = StaffCreditLineCount;
constexpr int32_t kFastRise = 100;

// In the frame the race hands over: the first line below the screen, the frame rate hidden,
// the credits music.
void StartStaffCredits() {
  StaffCreditsScroll.line = 0;
  StaffCreditsScroll.hold = 0;
  StaffCreditsScroll.y = ScreenSize.height;
  HideFrameRate = 1;
  const KitHandle music = MusicHandle(MusicSlot::Staffcredit);
  if (GameSettings.music == 1 && CheckSoundPlaying(music) != 1) PlaySoundHandle(music, PlayType::Background, 1);
}

// The race enters the credits through scene control, which runs the start in that same frame.
[[maybe_unused]] const bool kStartRegistered =
    (SetSceneStartAction(SceneId::StaffCredits, StartStaffCredits), true);
}  // namespace

void UpdateStaffCredits() {
  StaffCreditsScrollRecord& scroll = StaffCreditsScroll;
  const int32_t height = ScreenSize.height;
  if (scroll.hold == 0) {
    scroll.y -= height / 144;
  } else if (scroll.hold >= kFastRise) {
    scroll.y -= height / 72;
  }
  if (scroll.y == height / 2) scroll.hold += 1;
  const int32_t exitBound = IsLargeLayout() ? -100 : -50;
  if (scroll.y <= exitBound) {
    scroll.line += 1;
    scroll.hold = 0;
    scroll.y = height;
  }
  if (scroll.line == kBlankPass) {
    if (GameSettings.music == 1) {
      const KitHandle music = MusicHandle(MusicSlot::Staffcredit);
      if (CheckSoundPlaying(music) == 1) StopSound(music);
    }
    // Restarted in every frame of the blank pass, so the veil stays faint until it ends.
    SceneControl.fade = FadeState::FadeOut;
    SceneControl.fadeAlpha = 0;
    return;
  }
  if (IsSceneFadeEnded()) {
    SceneControl.current = SceneId::Title;
    TitleMenuShown = 0;
    HideFrameRate = 0;
  }
}

void DrawStaffCredits() {
  DrawImage(0, 0, TextureHandle(TextureSlot::StaffCredit), 0);
  const int32_t line = StaffCreditsScroll.line;
  if (line < 0 || line >= StaffCreditLineCount) return;
  const char* text = StaffCreditLines[line];
  DrawTextWithFont(GetCentredTextX(text, FontSet.medium), StaffCreditsScroll.y, text, MakeColor(255, 255, 255),
                   FontSet.medium, 0, 0);
}
