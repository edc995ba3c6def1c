#pragma once
// The program's resources: the settings dialog layout.
#include "kit/win32.h"

constexpr int SettingsDialogResourceId = 101;

// The layout of the settings dialog, in dialog units.
const DialogTemplate& GetSettingsDialogTemplate();

// Registers every resource with the kit; call once before the settings dialog is shown.
void RegisterGameResources();
