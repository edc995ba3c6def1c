#pragma once
// The race overlay on the back buffer: speed meter, clock, laps, position, item holder,
// mini-map, title, countdown and finish pictures, then the results and pause panels.
#include "kit/types.h"
#include "race/race_scene.h"  // DrawRaceHudSmall, DrawRaceHudLarge, DrawDemoCaption

// Renders the course's map model into MiniMapScreen from above, stores every kart's and item's
// marker offset (mapMarker) and puts the half-transparent map and the markers in the red-framed
// window at the right. Called by the overlay once per frame.
void DrawMiniMapSmall();
void DrawMiniMapLarge();

// The last two steps of the overlay: the results panel once the results are settled, and the
// pause panel while the race is paused. large: the 1280x720 layout.
void DrawResultsPanel(bool large);
void DrawPausePanel(bool large);

// The game mode as the overlay and the panels tell it from the RaceSetup flags (None: flags
// that name no mode, which shows no mode's texts).
enum class HudMode : int32_t { None = 0, GrandPrix, TimeAttack, FreeDrive, MissionRun };
HudMode GetHudMode();

// White text with the default edge, centred on the screen: x = W / 2 - width / 2.
void DrawCentredText(int y, KitHandle font, const char* text);
void DrawCentredFormattedText(int y, KitHandle font, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
