// Any bytes as the text files of a course package: the readers stay within their tables.
// The input is a mode byte, then the five files in reading order, separated by the byte 0x1E
// (ASCII's record separator, which no course text holds); a file the input does not reach is
// missing. The files live in a temporary folder of their own that the kit's file access is
// pointed at, so the process never changes directory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "common/race_choices.h"
#include "kit/testing.h"
#include "race/course_package.h"
#include "race/race_records.h"

namespace {

namespace fs = std::filesystem;

fs::path gDir;
constexpr uint8_t kSeparator = 0x1E;
const char* const kFiles[] = {"Info.txt", "CheckPoint.txt", "Route.txt", "Object.txt", "MissionRunInfo.txt"};

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gDir = fs::temp_directory_path() / ("course-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(gDir);
  SetWorkingDirectoryForTesting(gDir.string(), u"");
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(gDir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Mode bits: 1 Free Drive, 2 Time Attack, 4 a Grand Prix course instead of a mission.
  const uint8_t mode = size ? data[0] : 0;
  ResetRaceSetup();
  RaceSetup.missionRun = (mode & 4) ? 0 : 1;
  RaceSetup.cup = Cup::Mountain;
  RaceSetup.course = 1;
  RaceSetup.freeDrive = mode & 1;
  RaceSetup.timeAttack = (mode >> 1) & 1;
  const std::string folder = ChooseCourseFolder();
  std::string real = folder;
  for (char& c : real)
    if (c == '\\') c = '/';
  fs::remove_all(gDir / "Data");
  fs::create_directories(gDir / real);
  // The last file takes the rest, separators and all.
  size_t at = 1;
  for (size_t i = 0; i < std::size(kFiles) && at <= size; ++i) {
    size_t stop = at;
    while (stop < size && (data[stop] != kSeparator || i + 1 == std::size(kFiles))) ++stop;
    WriteFile(gDir / real / kFiles[i], data + at, stop - at);
    at = stop + 1;
  }
  ReadCourseTexts(folder);
  if (CheckpointTable.count < 0 || CheckpointTable.count > CheckpointCapacity) std::abort();
  if (RouteTable.count < 0 || RouteTable.count > RouteCapacity) std::abort();
  if (CourseObjectList.count < 0 || CourseObjectList.count > CourseObjectLineCapacity) std::abort();
  const int engine = static_cast<int>(RaceSetup.engineClass);
  if (engine < 0 || engine > 3) std::abort();
  FillCourseObjectTables();
  if (JumpObjectTable.count > JumpObjectCapacity || MascotTable.count > MascotCapacity) std::abort();
  return 0;
}
