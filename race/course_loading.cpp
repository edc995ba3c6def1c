/*
 * Loads the course for the next race and shuts the program down if any step fails. LoadCourse
 * calls LoadCoursePackage, which reads the folder's text files, then replaces the course and map
 * models and applies the texture setting. It then fills the object tables, settles the time of
 * day, prepares lighting and clears fragment bursts, in that order. The first failing step returns
 * its CourseLoadFailure before any later step runs. PrepareCourseLighting reads a time-of-day
 * index that SettleTimeOfDay must already have brought into the table's range.
 */
#include "race/course_loading.h"

#include <cstdio>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/model.h"
#include "kit/system.h"
#include "kit/win32.h"
#include "race/fragments.h"
#include "race/kart_state.h"
#include "race/race_state.h"

CourseGraphicsRecord CourseGraphics;
int32_t ShaderModelLevel = 0;

namespace {

constexpr const char* Caption = "クルリナ2 ver.1.16";

struct TimeOfDayLighting {
  FloatColor diffuse;
  Vector3 shadowDirection;  // times with a shadow map only
  bool shadowMap;
};
// Indexed by the TimeOfDay value. Night and Midnight have shadowMap false, so
// PrepareCourseLighting never reads their empty shadow direction.
constexpr TimeOfDayLighting Lighting[TimeOfDayCount] = {
    {{0.8f, 0.8f, 0.8f, 0}, {0.5f, -0.5f, 0.5f}, true},    // Morning
    {{1, 1, 1, 0}, {0.3f, -0.5f, 0.3f}, true},             // Noon
    {{0.8f, 0.6f, 0.3f, 0}, {-0.8f, -0.5f, -0.8f}, true},  // Evening
    {{0.2f, 0.2f, 0.6f, 0}, {}, false},                    // Night
    {{0, 0, 0.3f, 0}, {}, false},                          // Midnight
};

}  // namespace

void SettleTimeOfDay() {
  if (RaceSetup.freeDrive != 0) {
    // Free Drive keeps its choice; a value outside the table gets the noon light.
    const int t = static_cast<int>(RaceSetup.timeOfDay);
    if (t < 0 || t >= TimeOfDayCount) RaceSetup.timeOfDay = TimeOfDay::Noon;
    return;
  }
  // Outside Free Drive the choice is overwritten: the demo with value 1 gets morning light, and
  // every other race gets noon.
  RaceSetup.timeOfDay = RaceSetup.demo == 1 ? TimeOfDay::Morning : TimeOfDay::Noon;
}

void PrepareCourseLighting() {
  const int t = static_cast<int>(RaceSetup.timeOfDay);
  // There is no range check here. The index is in range only because SettleTimeOfDay runs first,
  // as LoadCoursePackage orders it.
  const TimeOfDayLighting& light = Lighting[t];
  const bool night = t == static_cast<int>(TimeOfDay::Night) || t == static_cast<int>(TimeOfDay::Midnight);

  if (GameSettings.shadows == 1) {
    int width = 0, height = 0;
    QueryMaxTextureSize(&width, &height);
    if (light.shadowMap) {
      const KitHandle map = CreateShadowMap(width, height);
      CourseGraphics.shadowMap = map;
      SetShadowMapDirection(map, light.shadowDirection);
      const float* area = CourseInfo.shadowArea;
      // The four area values are x and z of two opposite corners. The box spans y from -1 to 300
      // around them.
      SetShadowMapArea(map, {area[0], -1, area[1]}, {area[2], 300, area[3]});
      BeginShadowMapDrawing(map);
      if (RaceSetup.missionRun != 1) {  // no shadows fall on a Mission Run course
        SetModelPosition(CourseGraphics.courseModel, {0, 0, 0});
        SetModelScale(CourseGraphics.courseModel, {1, 1, 1});
        DrawModel(CourseGraphics.courseModel);
      }
      EndShadowMapDrawing();
    }
  }

  if (night && ShaderModelLevel >= 300) {
    // Existing head lights (handle >= 0) are deleted before new ones replace them, so repeated
    // loads do not add lights. Each new spotlight starts at kart 0's position pointing straight
    // down, with angles of π/3 and π/6 radians.
    for (KitHandle& h : RaceState.headLights) {
      if (h >= 0) DeleteLight(h);
    }
    for (KitHandle& h : RaceState.headLights)
      h = CreateSpotLight(KartTable.position[0], {0, -1, 0}, 1.0471976f, 0.5235988f, 2000, 0, 0.0125f, 0);
  }

  SetDefaultLightDiffuse(MakeFloatColor(light.diffuse.r, light.diffuse.g, light.diffuse.b, light.diffuse.a));
  // Lights are turned on only at Night or Midnight. At other times the same handles are disabled.
  for (KitHandle h : RaceState.headLights) SetLightEnabledByHandle(h, night ? 1 : 0);
}

CourseLoadFailure LoadCoursePackage() {
  const std::string folder = ChooseCourseFolder();
  const CourseLoadFailure texts = ReadCourseTexts(folder);
  if (texts != CourseLoadFailure::None) return texts;

  char path[128];
  DeleteModel(CourseGraphics.courseModel);
  std::snprintf(path, sizeof path, "%sCourseModel.mqo", folder.c_str());
  CourseGraphics.courseModel = LoadModel(path);
  // A failed load leaves -1 in the record, because the old model has already been deleted. The
  // next load then passes -1 to DeleteModel.
  if (CourseGraphics.courseModel == -1) return CourseLoadFailure::CourseModel;
  SetModelUseVertexDiffuse(CourseGraphics.courseModel, 1);
  SetModelScale(CourseGraphics.courseModel, {1, 1, 1});

  DeleteModel(CourseGraphics.mapModel);
  std::snprintf(path, sizeof path, "%sMapModel.mqo", folder.c_str());
  CourseGraphics.mapModel = LoadModel(path);
  if (CourseGraphics.mapModel == -1) return CourseLoadFailure::MapModel;

  // Only the values 0 and 1 are passed to the kit. Any other setting leaves the model's texture
  // filter as the kit set it.
  if (GameSettings.smoothCourseTextures == 0 || GameSettings.smoothCourseTextures == 1)
    SetModelTextureFilter(CourseGraphics.courseModel, GameSettings.smoothCourseTextures);

  FillCourseObjectTables();
  SettleTimeOfDay();
  PrepareCourseLighting();
  ClearFragmentBursts();
  return CourseLoadFailure::None;
}

void LoadCourse() {
  const CourseLoadFailure failure = LoadCoursePackage();
  if (failure == CourseLoadFailure::None) return;
  MessageBoxW(GetMainWindow(), GetCourseLoadFailureText(failure), Caption, MB_ICONERROR);
  ShutDownKit();
  ExitProgram(-1);
}
