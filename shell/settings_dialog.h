#pragma once
// The settings dialog shown at every start; it fills GameSettings.
#include <cstdint>
#include "common/game_settings.h"
#include "kit/win32.h"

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
