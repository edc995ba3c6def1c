/*
 * Holds the six course-object tables and the routines that fill and query them. A load calls
 * ResetCourseObjectCounts and then PlaceCourseObject once per object line. Each placement appends
 * at the table's count and sets that entry's starting values. The per-frame update and
 * IsJumpPadUsable later read only the entries below each count, so old entries past a reset count
 * are ignored until they are overwritten.
 */
#include "race/course_objects.h"

ItemBoxTableRecord ItemBoxTable;
StoneObjectTableRecord StoneObjectTable;
RoundObjectTableRecord RoundObjectTable;
MascotTableRecord MascotTable;
JumpObjectTableRecord JumpObjectTable;
JumpTargetTableRecord JumpTargetTable;

void ResetCourseObjectCounts() {
  ItemBoxTable.count = 0;
  StoneObjectTable.count = 0;
  RoundObjectTable.count = 0;
  MascotTable.count = 0;
  JumpObjectTable.count = 0;
  JumpTargetTable.count = 0;
}

bool PlaceCourseObject(CourseObjectKind kind, Vector3 position, int32_t parameter) {
  switch (kind) {
    case CourseObjectKind::ItemBox: {
      ItemBoxTableRecord& t = ItemBoxTable;
      // A negative count is treated the same as a full table, so a damaged count can never index
      // outside the arrays.
      if (t.count < 0 || t.count >= ItemBoxCapacity) return false;
      const int n = t.count++;
      t.position[n] = position;
      t.rotation[n] = {0, 0, 0};
      t.taken[n] = 0;
      t.respawn[n] = 0;
      t.fadeIn[n] = 0;
      return true;
    }
    case CourseObjectKind::RoundObjectX:
    case CourseObjectKind::RoundObjectZ: {
      RoundObjectTableRecord& t = RoundObjectTable;
      if (t.count < 0 || t.count >= RoundObjectCapacity) return false;
      const int n = t.count++;
      t.anchor[n] = position;
      t.swingOffset[n] = {0, 0, 0};
      t.swingAngle[n] = 0;
      // The two object kinds share one table. The stored 1 or 2 chooses whether the swing runs
      // along x or along z.
      t.kind[n] = kind == CourseObjectKind::RoundObjectX ? 1 : 2;
      return true;
    }
    case CourseObjectKind::Mascot: {
      MascotTableRecord& t = MascotTable;
      if (t.count < 0 || t.count >= MascotCapacity) return false;
      const int n = t.count++;
      t.position[n] = position;
      t.yaw[n] = 0;
      t.present[n] = 1;
      return true;
    }
    case CourseObjectKind::StoneObjectX:
    case CourseObjectKind::StoneObjectZ: {
      StoneObjectTableRecord& t = StoneObjectTable;
      if (t.count < 0 || t.count >= StoneObjectCapacity) return false;
      const int n = t.count++;
      t.startPosition[n] = position;
      t.position[n] = position;
      t.rotation[n] = {0, 0, 0};
      // The line's parameter is the roll length in frames. It is kept as the lifetime for each
      // restart and also starts the first roll.
      t.lifetime[n] = parameter;
      t.framesLeft[n] = parameter;
      t.kind[n] = kind == CourseObjectKind::StoneObjectX ? 1 : 2;
      t.opacity[n] = 1.0f;
      return true;
    }
    case CourseObjectKind::JumpObject: {
      JumpObjectTableRecord& t = JumpObjectTable;
      if (t.count < 0 || t.count >= JumpObjectCapacity) return false;
      const int n = t.count++;
      t.position[n] = position;
      t.yaw[n] = 0;
      t.present[n] = 1;
      return true;
    }
    case CourseObjectKind::JumpTarget: {
      JumpTargetTableRecord& t = JumpTargetTable;
      if (t.count < 0 || t.count >= JumpTargetCapacity) return false;
      const int n = t.count++;
      t.position[n] = position;
      t.present[n] = 1;
      return true;
    }
    default:
      // Mission kinds 64 to 66 and any unlisted value have no table here and are refused.
      return false;
  }
}

// Pads and targets pair by index. A pad counts as usable only when its index is below both counts
// and both entries are present.
bool IsJumpPadUsable(int pad) {
  return pad >= 0 && pad < JumpObjectTable.count && pad < JumpTargetTable.count &&
         JumpObjectTable.present[pad] == 1 && JumpTargetTable.present[pad] == 1;
}
