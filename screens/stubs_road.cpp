// Scenes not written yet; this file goes away when they are.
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
