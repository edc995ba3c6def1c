#pragma once
// The race scene's steps, in the order the main loop calls them each frame.

// Updates, skipped while the race is paused (items only from phase Go on).
void UpdateKarts();
void UpdateItemsInFlight();
void UpdateCourseObjects();
// The race flow: runs every frame, paused or not.
void UpdateRace();

// 3D drawing into SceneScreen.
void DrawSkyAndCourse();
// Its two halves, in that order (the race frame benchmark times them apart).
void DrawSky();
void DrawCourse();
void DrawKarts();
void DrawCourseObjects();
void DrawItemsInFlight();
void DrawBarriers();
void DrawIceBlocks();

// On the back buffer, unmirrored: the overlay of a race, or the caption of the attract demo.
void DrawRaceHudSmall();
void DrawRaceHudLarge();
void DrawDemoCaption();
