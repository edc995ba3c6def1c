#pragma once
// The course package in memory: its text files' tables, the folder choice and the readers.
#include <cstdint>
#include <string>
#include "kit/types.h"
#include "race/course_objects.h"

constexpr int CheckpointCapacity = 256;
constexpr int RouteCapacity = 256;
constexpr int CourseObjectLineCapacity = 256;
constexpr int CourseLineBufferSize = 128;

struct CourseInfoRecord {
  Vector3 startPosition;  // first slot of the start grid
  float mapViewSize = 0;  // orthographic size of the mini-map view
  float shadowArea[4] = {};  // minX, minZ, maxX, maxZ (as in the file)
};

struct CheckpointTableRecord {
  int32_t count = 0;
  float x1[CheckpointCapacity], z1[CheckpointCapacity], x2[CheckpointCapacity], z2[CheckpointCapacity];
};

struct RouteTableRecord {
  int32_t count = 0;
  float x[RouteCapacity], z[RouteCapacity];
};

struct CourseObjectListRecord {
  Vector3 position[CourseObjectLineCapacity];
  int32_t kind[CourseObjectLineCapacity];  // CourseObjectKind, any value the file holds
  int32_t count = 0;
  int32_t parameter[CourseObjectLineCapacity];
};

enum class MissionGoal : int32_t { AvoidWalls = 1, AvoidItems = 2, CollectDiamonds = 3 };
struct MissionInfoRecord {
  int32_t goal = 0;  // MissionGoal; any other value adds no rule
};

// Frames of CourseModel.mqo by index.
enum class CourseModelFrame : int32_t { RoadFrame = 0, WallFrame = 1, DashFrame = 2, GoalFrame = 4 };

extern CourseInfoRecord CourseInfo;
extern CheckpointTableRecord CheckpointTable;
extern RouteTableRecord RouteTable;
extern CourseObjectListRecord CourseObjectList;
extern MissionInfoRecord MissionInfo;

// The failures of a course load, numbered as their message boxes (0: none).
enum class CourseLoadFailure : int32_t {
  None = 0,
  Info = 1,
  Checkpoints = 2,
  Route = 3,
  Objects = 4,
  Mission = 5,
  CourseModel = 6,
  MapModel = 7,
};
const char* GetCourseLoadFailureText(CourseLoadFailure failure);

// The package folder chosen by RaceSetup ("Data\Course\Course01\" ...), or "" when the
// choice names none; sets RaceSetup.courseIndex for a course folder.
std::string ChooseCourseFolder();

// Step by step readers over a data file opened by the caller; each parses the file's lines
// into its table (z negated) and returns the file's failure when the content is unusable.
CourseLoadFailure ReadCourseInfo(KitHandle file);
CourseLoadFailure ReadCheckpoints(KitHandle file);
CourseLoadFailure ReadRoute(KitHandle file);
CourseLoadFailure ReadCourseObjectList(KitHandle file);
CourseLoadFailure ReadMissionInfo(KitHandle file);

// Opens, reads and closes the text files of the folder in their order (MissionRunInfo.txt in
// Mission Run only).
CourseLoadFailure ReadCourseTexts(const std::string& folder);

// Sorts the object lines into the course-object tables (item boxes dropped in Time Attack;
// kinds 64..66 stay in the list for the Mission Run set-up).
void FillCourseObjectTables();

// The line buffer all course text files share, and its reset for tests.
void ClearCourseLineBufferForTesting();
