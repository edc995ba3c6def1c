/*
 * Finds the folder for the race chosen in RaceSetup and reads its text files into the global
 * course records. ReadCourseTexts opens the files in a fixed order: info, checkpoints, route,
 * objects and, for mission runs only, mission info. It returns the first failure it meets. Every
 * reader reads lines into one shared buffer and parses them with ScanCourseLine. Each z coordinate
 * is negated as it is read. FillCourseObjectTables later turns the raw object list into the typed
 * tables.
 */
#include "race/course_package.h"

#include <cstdio>

#include "common/race_choices.h"
#include "kit/datafile.h"
#include "kit/system.h"
#include "race/course_scanner.h"

CourseInfoRecord CourseInfo;
CheckpointTableRecord CheckpointTable;
RouteTableRecord RouteTable;
CourseObjectListRecord CourseObjectList;
MissionInfoRecord MissionInfo;

namespace {

// One buffer serves every file: a file that ends early re-reads what the buffer holds.
char16_t LineBuffer[CourseLineBufferSize];

void ReadLine(KitHandle file) { ReadDataFileLine(LineBuffer, CourseLineBufferSize, file); }

template <size_t N>
int ScanLine(const CourseField (&fields)[N]) {
  return ScanCourseLine(LineBuffer, CourseLineBufferSize, fields, static_cast<int>(N));
}

// Reads the count line; a count that does not parse keeps the previous one.
bool ReadCount(KitHandle file, int32_t* count, int32_t minimum, int32_t capacity) {
  ReadLine(file);
  // The value starts as the previous count, so a line that does not parse keeps that count. The
  // count is then range-checked like any other value.
  int32_t value = *count;
  ScanLine({IntField(&value)});
  if (value < minimum || value > capacity) return false;
  *count = value;
  return true;
}

}  // namespace

// Zeroes the shared buffer, so a later short file cannot re-read text left by an earlier one.
void ClearCourseLineBufferForTesting() {
  for (char16_t& c : LineBuffer) c = 0;
}

const char* GetCourseLoadFailureText(CourseLoadFailure failure) {
  switch (failure) {
    case CourseLoadFailure::Info: return "コース情報データの読み込みに失敗しました。";
    case CourseLoadFailure::Checkpoints: return "コースチェックポイントデータの読み込みに失敗しました。";
    case CourseLoadFailure::Route: return "コースルートデータの読み込みに失敗しました。";
    case CourseLoadFailure::Objects: return "コースオブジェクト情報の読み込みに失敗しました。";
    case CourseLoadFailure::Mission: return "ミッション情報の読み込みに失敗しました。";
    case CourseLoadFailure::CourseModel: return "コースモデルの読み込みに失敗しました。";
    case CourseLoadFailure::MapModel: return "2Dマップモデルの読み込みに失敗しました。";
    // None and any unlisted value get an empty text.
    default: return "";
  }
}

std::string ChooseCourseFolder() {
  char folder[64];
  if (RaceSetup.missionRun == 0) {
    const int cup = static_cast<int>(RaceSetup.cup);
    if (cup < 0 || cup >= CupCount || RaceSetup.course < 1 || RaceSetup.course > CoursesPerCup) return "";
    // Courses are numbered from 1 across cups. Cup 0, course 3, for example, gives n = 3, folder
    // Course03 and courseIndex 2.
    const int n = cup * CoursesPerCup + RaceSetup.course;
    RaceSetup.courseIndex = n - 1;
    std::snprintf(folder, sizeof folder, "Data\\Course\\Course%02d\\", n);
    return folder;
  }
  if (RaceSetup.missionRun == 1) {
    if (RaceSetup.missionLevel < 0 || RaceSetup.missionLevel >= MissionLevelCount || RaceSetup.mission < 0 ||
        RaceSetup.mission >= MissionsPerLevel)
      return "";
    // Level and mission are stored from 0 but named from 1 in the path, so level 0, mission 2
    // gives Level1\Mission3.
    std::snprintf(folder, sizeof folder, "Data\\MissionRun\\Level%d\\Mission%d\\", RaceSetup.missionLevel + 1,
                  RaceSetup.mission + 1);
    return folder;
  }
  // A missionRun value other than 0 or 1 gets no folder, which makes the first file open fail.
  return "";
}

CourseLoadFailure ReadCourseInfo(KitHandle file) {
  CourseInfoRecord& info = CourseInfo;
  ReadLine(file);
  ScanLine({FloatField(&info.startPosition.x), FloatField(&info.startPosition.y), FloatField(&info.startPosition.z)});
  // The start position gets the same z negation as the other course files.
  info.startPosition.z = -info.startPosition.z;

  ReadLine(file);  // Free Drive keeps the laps chosen in its settings
  if (RaceSetup.freeDrive == 0) {
    // Starts from the current laps, so an unparsed line keeps them. Only a value below 1 is
    // treated as a failure.
    int32_t laps = RaceSetup.laps;
    ScanLine({IntField(&laps)});
    if (laps < 1) return CourseLoadFailure::Info;
    RaceSetup.laps = laps;
  }

  ReadLine(file);
  // Unlike laps, the map view size and the shadow area are not checked. Fields that do not parse
  // keep their previous values.
  ScanLine({FloatField(&info.mapViewSize)});

  ReadLine(file);  // the shadow area is taken as it stands
  ScanLine({FloatField(&info.shadowArea[0]), FloatField(&info.shadowArea[1]), FloatField(&info.shadowArea[2]),
            FloatField(&info.shadowArea[3])});
  return CourseLoadFailure::None;
}

CourseLoadFailure ReadCheckpoints(KitHandle file) {
  CheckpointTableRecord& t = CheckpointTable;
  if (!ReadCount(file, &t.count, 1, CheckpointCapacity)) return CourseLoadFailure::Checkpoints;
  for (int i = 0; i < t.count; ++i) {
    ReadLine(file);
    ScanLine({FloatField(&t.x1[i]), FloatField(&t.z1[i]), FloatField(&t.x2[i]), FloatField(&t.z2[i])});
    t.z1[i] = -t.z1[i];
    t.z2[i] = -t.z2[i];
  }
  return CourseLoadFailure::None;
}

CourseLoadFailure ReadRoute(KitHandle file) {
  RouteTableRecord& t = RouteTable;
  if (!ReadCount(file, &t.count, 0, RouteCapacity)) return CourseLoadFailure::Route;
  for (int i = 0; i < t.count; ++i) {
    ReadLine(file);
    ScanLine({FloatField(&t.x[i]), FloatField(&t.z[i])});
    t.z[i] = -t.z[i];
  }
  return CourseLoadFailure::None;
}

CourseLoadFailure ReadCourseObjectList(KitHandle file) {
  CourseObjectListRecord& t = CourseObjectList;
  // The kind stays as a raw integer here. Unknown kinds are filtered out later in
  // FillCourseObjectTables, not at read time.
  if (!ReadCount(file, &t.count, 0, CourseObjectLineCapacity)) return CourseLoadFailure::Objects;
  for (int i = 0; i < t.count; ++i) {
    ReadLine(file);
    ScanLine({IntField(&t.kind[i]), FloatField(&t.position[i].x), FloatField(&t.position[i].y),
              FloatField(&t.position[i].z), IntField(&t.parameter[i])});
    t.position[i].z = -t.position[i].z;
  }
  return CourseLoadFailure::None;
}

CourseLoadFailure ReadMissionInfo(KitHandle file) {
  ReadLine(file);
  ScanLine({IntField(&MissionInfo.goal)});
  ReadLine(file);
  int32_t engineClass = static_cast<int32_t>(RaceSetup.engineClass);
  ScanLine({IntField(&engineClass)});
  // Like laps, the current class is the fallback when the line does not parse, but an out-of-range
  // value fails the load.
  if (engineClass < 0 || engineClass >= EngineClassCount) return CourseLoadFailure::Mission;
  RaceSetup.engineClass = static_cast<EngineClass>(engineClass);
  return CourseLoadFailure::None;
}

CourseLoadFailure ReadCourseTexts(const std::string& folder) {
  struct TextFile {
    const char* name;
    CourseLoadFailure (*read)(KitHandle);
    CourseLoadFailure failure;
  };
  static const TextFile files[] = {
      {"Info.txt", ReadCourseInfo, CourseLoadFailure::Info},
      {"CheckPoint.txt", ReadCheckpoints, CourseLoadFailure::Checkpoints},
      {"Route.txt", ReadRoute, CourseLoadFailure::Route},
      {"Object.txt", ReadCourseObjectList, CourseLoadFailure::Objects},
      {"MissionRunInfo.txt", ReadMissionInfo, CourseLoadFailure::Mission},
  };
  for (const TextFile& f : files) {
    // The mission entry is last in the table, so stopping here skips only that file for ordinary
    // races.
    if (f.failure == CourseLoadFailure::Mission && RaceSetup.missionRun != 1) break;
    // No folder, no file: the first open fails.
    const std::string path = folder.empty() ? std::string() : folder + f.name;
    const KitHandle file = OpenDataFile(path.c_str(), 0);
    // A handle of 0 counts as a failed open and reports that file's own failure.
    if (file == 0) return f.failure;
    SeekDataFile(file, 0, 0);
    const CourseLoadFailure result = f.read(file);
    // The handle is released before the result is checked, so a reader's failure does not leave
    // the file open.
    DeleteHandle(file);
    if (result != CourseLoadFailure::None) return result;
  }
  return CourseLoadFailure::None;
}

void FillCourseObjectTables() {
  ResetCourseObjectCounts();
  const CourseObjectListRecord& list = CourseObjectList;
  // The list count is clamped again before use, so a count outside 0 to the capacity cannot
  // overrun the list.
  const int count = list.count < 0 ? 0 : list.count > CourseObjectLineCapacity ? CourseObjectLineCapacity : list.count;
  for (int i = 0; i < count; ++i) {
    const int32_t kind = list.kind[i];
    // Only kinds 0 to 7 have tables. Mission kinds such as 64 are skipped here.
    if (kind < 0 || kind > static_cast<int32_t>(CourseObjectKind::JumpTarget)) continue;
    // Time attack races get no item boxes.
    if (kind == static_cast<int32_t>(CourseObjectKind::ItemBox) && RaceSetup.timeAttack != 0) continue;
    // A full table ignores the lines beyond its capacity.
    PlaceCourseObject(static_cast<CourseObjectKind>(kind), list.position[i], list.parameter[i]);
  }
}
