#pragma once
// The front-end scenes: an update and a draw each, called once a frame by the main loop with
// SceneScreen selected and cleared, update first.

void UpdateTitleScreen();
void DrawTitleScreen();
void UpdateEngineClassSelect();
void DrawEngineClassSelect();
void UpdateFigureSelect();
void DrawFigureSelect();
void UpdateKartSelect();
void DrawKartSelect();
void UpdateCupSelect();
void DrawCupSelect();
void UpdateFigureShop();
void DrawFigureShop();
void UpdateKartShop();
void DrawKartShop();
void UpdateTimeAttackRanking();
void DrawTimeAttackRanking();
void UpdateFreeDriveSettings();
void DrawFreeDriveSettings();
void UpdateMissionRunLevelSelect();
void DrawMissionRunLevelSelect();
void UpdateMissionRunMissionSelect();
void DrawMissionRunMissionSelect();
void UpdateStaffCredits();
void DrawStaffCredits();
