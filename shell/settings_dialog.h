#pragma once
// The settings dialog shown at every start and the choices it makes.
#include <cstdint>
#include "kit/win32.h"

enum class ScreenResolution : int32_t { Small = 0, Large = 1 };  // 640x360, 1280x720

// Written only by the dialog's start button; read-only for the rest of the run.
struct GameSettingsRecord {
  int32_t resolution = 0;  // ScreenResolution
  int32_t fullScreen = 0;
  int32_t lightweightFigureModels = 0;
  int32_t antiAliasing = 0;
  int32_t showFrameRate = 0;
  int32_t highQualityFonts = 0;
  int32_t music = 0;
  int32_t soundEffects = 0;
  int32_t shadows = 0;
  int32_t smoothCourseTextures = 0;
};
extern GameSettingsRecord GameSettings;

// Resource id of the dialog and its controls.
constexpr int SettingsDialogResource = 101;
enum SettingsDialogControl : int {
  SettingsStartButton = IDOK,
  SettingsResolutionList = 1001,
  SettingsFullScreenCheck = 1002,
  SettingsMusicCheck = 1003,
  SettingsSoundEffectsCheck = 1004,
  SettingsLightweightModelsCheck = 1005,
  SettingsAntiAliasingCheck = 1006,
  SettingsHighQualityFontsCheck = 1007,
  SettingsSmoothTexturesCheck = 1008,
  SettingsShadowsCheck = 1009,
  SettingsShowFrameRateCheck = 1013,
  SettingsHighSpecButton = 1014,
  SettingsLowSpecButton = 1015,
};

// The dialog procedure; returns 0 for every message. Esc (IDCANCEL) and the close box end
// the program with code 0.
intptr_t SettingsDialogProc(DialogWindow* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

// The procedure's work without the process exit: true when the message ends the program.
bool HandleSettingsDialogMessage(DialogWindow* dialog, unsigned message, uintptr_t wParam);
