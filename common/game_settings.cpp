#include "common/game_settings.h"

// Holds the member defaults, all 0, until the settings dialog writes it.
GameSettingsRecord GameSettings;
