// Scenes not written yet; this file goes away when they are.
#include "screens/scenes.h"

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
