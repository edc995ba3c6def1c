// Race steps not written yet; this file goes away when they are.
#include "race/race_hud.h"

void DrawRaceHudSmall() {}
void DrawRaceHudLarge() {}
void DrawDemoCaption() {}
void DrawMiniMapSmall() {}
void DrawMiniMapLarge() {}
void DrawResultsPanel(bool) {}
void DrawPausePanel(bool) {}
