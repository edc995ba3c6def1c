#pragma once
// The course-object tables, filled by the course loader in Object.txt order.
#include <cstdint>
#include "kit/types.h"

enum class CourseObjectKind : int32_t {
  ItemBox = 0,
  RoundObjectX = 1,
  RoundObjectZ = 2,
  Mascot = 3,
  StoneObjectX = 4,
  StoneObjectZ = 5,
  JumpObject = 6,
  JumpTarget = 7,
  MissionGreenComa = 64,
  MissionTatumaki = 65,
  Diamond = 66,
};

constexpr int ItemBoxCapacity = 256;
constexpr int RoundObjectCapacity = 64;  // kinds 1 and 2
constexpr int MascotCapacity = 64;
constexpr int StoneObjectCapacity = 64;  // kinds 4 and 5
constexpr int JumpObjectCapacity = 3;
constexpr int JumpTargetCapacity = 3;

struct ItemBoxTableRecord {
  Vector3 position[ItemBoxCapacity];
  Vector3 rotation[ItemBoxCapacity];
  int32_t taken[ItemBoxCapacity];    // 1 while hidden
  int32_t respawn[ItemBoxCapacity];  // frames hidden so far
  int32_t count = 0;
  float fadeIn[ItemBoxCapacity];     // opacity 0..1
};

struct StoneObjectTableRecord {
  Vector3 startPosition[StoneObjectCapacity];
  Vector3 position[StoneObjectCapacity];
  Vector3 rotation[StoneObjectCapacity];
  int32_t lifetime[StoneObjectCapacity];  // frames of one roll
  int32_t framesLeft[StoneObjectCapacity];
  int32_t kind[StoneObjectCapacity];      // 1 rolls toward -x, 2 toward -z
  int32_t count = 0;
  float opacity[StoneObjectCapacity];
};

struct RoundObjectTableRecord {
  Vector3 anchor[RoundObjectCapacity];
  Vector3 swingOffset[RoundObjectCapacity];
  float swingAngle[RoundObjectCapacity];
  int32_t kind[RoundObjectCapacity];  // 1 swings along x, 2 along z
  int32_t count = 0;
};

struct MascotTableRecord {
  Vector3 position[MascotCapacity];
  float yaw[MascotCapacity];
  int32_t present[MascotCapacity];
  int32_t count = 0;
};

struct JumpObjectTableRecord {
  Vector3 position[JumpObjectCapacity];
  float yaw[JumpObjectCapacity];
  int32_t present[JumpObjectCapacity];
  int32_t count = 0;
};

// Pad p sends karts to target p.
struct JumpTargetTableRecord {
  Vector3 position[JumpTargetCapacity];
  int32_t present[JumpTargetCapacity];
  int32_t count = 0;
};

extern ItemBoxTableRecord ItemBoxTable;
extern StoneObjectTableRecord StoneObjectTable;
extern RoundObjectTableRecord RoundObjectTable;
extern MascotTableRecord MascotTable;
extern JumpObjectTableRecord JumpObjectTable;
extern JumpTargetTableRecord JumpTargetTable;

// The loader's first step: all six counts to 0 (the entries keep their contents).
void ResetCourseObjectCounts();
// Places one Object.txt line of kinds 0..7 in its table with its load values. Returns false
// when the line's kind has no table here or its table is full (the line is then ignored).
bool PlaceCourseObject(CourseObjectKind kind, Vector3 position, int32_t parameter);
// A jump pad without a target of the same index sends nobody anywhere.
bool IsJumpPadUsable(int pad);
