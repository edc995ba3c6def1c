// Race steps not written yet; this file goes away when they are.
#include "race/race_scene.h"

void DrawRaceHudSmall() {}
void DrawRaceHudLarge() {}
void DrawDemoCaption() {}
