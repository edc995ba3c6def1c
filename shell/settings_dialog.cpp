/*
 * Runs the settings dialog shown before the game starts. On WM_INITDIALOG the resolution list gets
 * its two entries and some boxes are checked. The two preset buttons rewrite the quality checks
 * and the resolution. Start copies every control into GameSettings and closes the dialog with
 * result 1. HandleSettingsDialogMessage reports whether a message should end the program, and
 * SettingsDialogProc exits on that answer.
 */
#include "shell/settings_dialog.h"

#include "kit/system.h"

namespace {

void SetCheck(DialogWindow* dialog, int id, int state) {
  SendMessageW(GetDlgItem(dialog, id), BM_SETCHECK, static_cast<uintptr_t>(state), 0);
}

int32_t ReadCheck(DialogWindow* dialog, int id) {
  // Only BST_CHECKED counts as on; unchecked and indeterminate both store 0.
  return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void SelectResolution(DialogWindow* dialog, int entry) {
  SendMessageW(GetDlgItem(dialog, SettingsResolutionList), CB_SETCURSEL, static_cast<uintptr_t>(entry), 0);
}

// Only four check boxes are set here. Full screen, lightweight models, anti-aliasing, smooth
// textures and the frame rate keep whatever state the dialog resource gives them. The list starts
// on entry 1, the 1280x720 one.
void InitializeControls(DialogWindow* dialog) {
  DialogItem* list = GetDlgItem(dialog, SettingsResolutionList);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("640x360ドット (小さめ)"));
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("1280x720ドット (大きめ)"));
  SelectResolution(dialog, 1);
  SetCheck(dialog, SettingsMusicCheck, BST_CHECKED);
  SetCheck(dialog, SettingsSoundEffectsCheck, BST_CHECKED);
  SetCheck(dialog, SettingsHighQualityFontsCheck, BST_CHECKED);
  SetCheck(dialog, SettingsShadowsCheck, BST_CHECKED);
}

void TakeSettings(DialogWindow* dialog) {
  GameSettings.resolution =
      static_cast<int32_t>(SendMessageW(GetDlgItem(dialog, SettingsResolutionList), CB_GETCURSEL, 0, 0));
  GameSettings.fullScreen = ReadCheck(dialog, SettingsFullScreenCheck);
  GameSettings.lightweightFigureModels = ReadCheck(dialog, SettingsLightweightModelsCheck);
  GameSettings.antiAliasing = ReadCheck(dialog, SettingsAntiAliasingCheck);
  GameSettings.showFrameRate = ReadCheck(dialog, SettingsShowFrameRateCheck);
  GameSettings.highQualityFonts = ReadCheck(dialog, SettingsHighQualityFontsCheck);
  GameSettings.music = ReadCheck(dialog, SettingsMusicCheck);
  GameSettings.soundEffects = ReadCheck(dialog, SettingsSoundEffectsCheck);
  GameSettings.shadows = ReadCheck(dialog, SettingsShadowsCheck);
  GameSettings.smoothCourseTextures = ReadCheck(dialog, SettingsSmoothTexturesCheck);
}

// Presets leave full screen, music, sound effects and the frame rate as the player set them.
void ApplyPreset(DialogWindow* dialog, bool highSpec) {
  const int on = highSpec ? BST_CHECKED : BST_UNCHECKED;
  // Lightweight models run opposite to the rest: the high preset clears this box and the low
  // preset sets it.
  SetCheck(dialog, SettingsLightweightModelsCheck, highSpec ? BST_UNCHECKED : BST_CHECKED);
  SetCheck(dialog, SettingsAntiAliasingCheck, on);
  SetCheck(dialog, SettingsHighQualityFontsCheck, on);
  SetCheck(dialog, SettingsSmoothTexturesCheck, on);
  SetCheck(dialog, SettingsShadowsCheck, on);
  SelectResolution(dialog, highSpec ? 1 : 0);
}

}  // namespace

bool HandleSettingsDialogMessage(DialogWindow* dialog, unsigned message, uintptr_t wParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitializeControls(dialog);
      // A false result here only means the program goes on; the procedure returns 0 whatever this
      // gives.
      return false;
    case WM_COMMAND:
      // The low word of WM_COMMAND's wParam carries the control id.
      switch (static_cast<int>(wParam & 0xFFFF)) {
        case SettingsStartButton:
          TakeSettings(dialog);
          EndDialog(dialog, 1);
          return false;
        case IDCANCEL:
          return true;
        case SettingsHighSpecButton:
          ApplyPreset(dialog, true);
          return false;
        case SettingsLowSpecButton:
          ApplyPreset(dialog, false);
          return false;
        default:
          return false;
      }
    case WM_CLOSE:
      return true;
    default:
      return false;
  }
}

intptr_t SettingsDialogProc(DialogWindow* dialog, unsigned message, uintptr_t wParam, intptr_t) {
  if (HandleSettingsDialogMessage(dialog, message, wParam)) ExitProgram(0);
  return 0;
}
