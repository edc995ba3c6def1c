#pragma once
// Loading the course of the next race: package, models, object tables, time of day, lights.
#include <cstdint>
#include "kit/types.h"
#include "race/course_package.h"

// Kept from one load to the next; the model handles start at 0 (no model).
struct CourseGraphicsRecord {
  KitHandle courseModel = 0;
  KitHandle mapModel = 0;
  KitHandle shadowMap = 0;  // meaningful only when the current race made one
};
extern CourseGraphicsRecord CourseGraphics;

// The kit's shader-model level, stored by start-up; head lights need 300 or more (declared
// also in race/race_scene.h).
extern int32_t ShaderModelLevel;

// Loads the package chosen by RaceSetup. Every failure shows its box and ends the program
// with -1; it returns only when everything succeeded.
void LoadCourse();

// LoadCourse without the box and the exit: the failure that stopped it, or None.
CourseLoadFailure LoadCoursePackage();

// Steps of the load after the package files (time of day settled, light colour, shadow map,
// head lights).
void SettleTimeOfDay();
void PrepareCourseLighting();
