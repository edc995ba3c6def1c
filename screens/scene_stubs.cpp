// Scenes not written yet: each pair moves to its own file when its screen is built.
#include "screens/scenes.h"

void UpdateTitleScreen() {}
void DrawTitleScreen() {}
void UpdateEngineClassSelect() {}
void DrawEngineClassSelect() {}
void UpdateFigureSelect() {}
void DrawFigureSelect() {}
void UpdateKartSelect() {}
void DrawKartSelect() {}
void UpdateCupSelect() {}
void DrawCupSelect() {}
void UpdateFigureShop() {}
void DrawFigureShop() {}
void UpdateKartShop() {}
void DrawKartShop() {}
void UpdateTimeAttackRanking() {}
void DrawTimeAttackRanking() {}
void UpdateFreeDriveSettings() {}
void DrawFreeDriveSettings() {}
void UpdateMissionRunLevelSelect() {}
void DrawMissionRunLevelSelect() {}
void UpdateMissionRunMissionSelect() {}
void DrawMissionRunMissionSelect() {}
void UpdateStaffCredits() {}
void DrawStaffCredits() {}
