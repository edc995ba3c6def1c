// Race steps not written yet; this file goes away when they are.
#include "race/race_scene.h"

void UpdateCourseObjects() {}
void DrawSkyAndCourse() {}
void DrawKarts() {}
void DrawCourseObjects() {}
void DrawItemsInFlight() {}
void DrawBarriers() {}
void DrawIceBlocks() {}
