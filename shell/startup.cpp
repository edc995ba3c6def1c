#include "shell/startup.h"

#include <cstdio>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "files/archive/archive.h"
#include "files/archive/archive_streams.h"
#include "files/registration.h"
#include "game_config.h"
#include "kit/async.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/image.h"
#include "kit/sound.h"
#include "kit/system.h"
#include "kit/text.h"
#include "kit/win32.h"
#include "race/race_scene.h"
#include "resources/resources.h"
#include "shell/loading_screen.h"
#include "shell/main_loop.h"
#include "shell/settings_dialog.h"

const char* const DataFileMissingText =
    "Data.bin ファイルが見つかりませんでした。\nゲームを動作させるにはData.bin のファイルが必要です。";
const char* const KitStartFailedText =
    "Direct3Dの初期化に失敗しました。\nDirect3Dデバイスが対応していないか、\nソフトが二重起動されている可能性があ"
    "ります。";

namespace {

constexpr int kUfoSoundBuffers = 3;

struct FontSizes {
  int large, medium, small, edge;
};

void CreateFonts() {
  const bool large = GameSettings.resolution == static_cast<int32_t>(ScreenResolution::Large);
  const FontSizes sizes = large ? FontSizes{48, 40, 24, 3} : FontSizes{24, 20, 12, 2};
  const int type = GameSettings.highQualityFonts == 1 ? 35 : 1;
  FontSet.large = CreateFontToHandle("メイリオ", sizes.large, 9, type, -1, sizes.edge, 0, -1);
  FontSet.medium = CreateFontToHandle("メイリオ", sizes.medium, 9, type, -1, sizes.edge, 0, -1);
  FontSet.small = CreateFontToHandle("メイリオ", sizes.small, 9, type, -1, sizes.edge, 0, -1);
}

}  // namespace

int WinMain(void*, void*, char*, int) {
  // Wiring of the game's readers and dialog layout into the kit; no kit work happens here.
  RegisterGameFileReaders();
  RegisterGameResources();

  // The archive must be there and writable; it is only opened and closed here.
  if (FILE* archive = std::fopen("Data.bin", "rb+")) {
    std::fclose(archive);
  } else {
    MessageBoxW(GetMainWindow(), DataFileMissingText, GameCaption, MB_ICONERROR);
    return -1;
  }

  // Cancel and close end the process inside the procedure. -1: the dialog could not be shown
  // (no display, for one; the kit wrote why), which is a failure, not a cancel.
  if (DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0) == -1) return -1;

  SetLogOutput(0);
  const bool large = GameSettings.resolution == static_cast<int32_t>(ScreenResolution::Large);
  ScreenSize = large ? ScreenSizeRecord{1280, 720} : ScreenSizeRecord{640, 360};
  SetScreenMode(ScreenSize.width, ScreenSize.height, 32, 60);
  ChangeWindowMode(GameSettings.fullScreen == 0 ? 1 : 0);
  SetWindowCaption(GameCaption);
  SetWindowIcon(101);
  SetSoundOutputMode(1);
  SelectGraphicsApi(2);
  SetWaitForVSync(1);
  SetPerPixelLighting(1);
  SetWindowResizeFlags(1, 1);
  if (InitializeKit() == -1) {
    MessageBoxW(GetMainWindow(), KitStartFailedText, GameCaption, MB_ICONERROR);
    return -1;
  }
  ShaderModelLevel = QueryShaderModel();

  SetArchiveFileExtension(u"bin");
  SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);

  // Only the scene picture is multisampled; every later off-screen image is not.
  if (GameSettings.antiAliasing == 1) {
    SetMultisampleMode(4, 4);
  } else {
    SetMultisampleMode(0, 0);
  }
  SceneScreen = CreateOffscreenImage(ScreenSize.width, ScreenSize.height, 0);
  SetMultisampleMode(0, 0);
  SelectDrawTarget(DrawTargetBackBuffer);
  SetDrawFilterMode(1);
  CreateFonts();

  LoadingMascotImage = LoadImageFile(LoadingMascotPath, 0);
  LoadingWaitImage = LoadImageFile(LoadingWaitPath, 0);

  SetAsyncLoading(1);
  if (GameSettings.music == 1) LoadMusic();
  if (GameSettings.soundEffects == 1) LoadSoundEffects();
  LoadModels();
  LoadTextures();
  SetAsyncLoading(0);

  if (RunLoadingScreen() != 0) return -1;

  // Also with sound effects off: the copies of handle 0 are then invalid and never played.
  for (int i = 0; i < UfoSoundCount; ++i)
    UfoSoundTable[i] = DuplicateSound(SoundEffectHandle(SoundEffectSlot::UFO), kUfoSoundBuffers);
  SetModelScales();
  MiniMapScreen = large ? CreateOffscreenImage(256, 256, 0) : CreateOffscreenImage(128, 128, 0);
  SetCameraClipDistances(5.0f, 100000.0f);

  SceneControl.fade = FadeState::FadeIn;
  SceneControl.fadeAlpha = 255;
  SceneControl.current = SceneId::Title;
  TitleMenuShown = 0;

  AccessSaveData(SaveDataAccess::LoadOrCreate);

  SelectDrawTarget(SceneScreen);
  return RunMainLoop();
}
