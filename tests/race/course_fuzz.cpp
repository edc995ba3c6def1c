// Any bytes as the text files of a course package: the readers stay within their tables.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/race_choices.h"
#include "race/course_package.h"
#include "race/race_records.h"

namespace {

std::string g_dir;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) {
    char pattern[] = "/tmp/course_fuzz_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    g_dir = pattern;
    std::filesystem::create_directories("Data/MissionRun/Level1/Mission1");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(g_dir, ec);
    });
  }
  // The first byte picks the mode; the rest is every text file of the package.
  const uint8_t mode = size ? data[0] : 0;
  if (size) {
    ++data;
    --size;
  }
  const char* files[] = {"Info.txt", "CheckPoint.txt", "Route.txt", "Object.txt", "MissionRunInfo.txt"};
  for (const char* name : files) WriteFile(std::string("Data/MissionRun/Level1/Mission1/") + name, data, size);
  ResetRaceSetup();
  RaceSetup.missionRun = 1;
  RaceSetup.freeDrive = mode & 1;
  RaceSetup.timeAttack = (mode >> 1) & 1;
  ReadCourseTexts(ChooseCourseFolder());
  if (CheckpointTable.count < 0 || CheckpointTable.count > CheckpointCapacity) std::abort();
  if (RouteTable.count < 0 || RouteTable.count > RouteCapacity) std::abort();
  if (CourseObjectList.count < 0 || CourseObjectList.count > CourseObjectLineCapacity) std::abort();
  const int engine = static_cast<int>(RaceSetup.engineClass);
  if (engine < 0 || engine > 3) std::abort();
  FillCourseObjectTables();
  if (JumpObjectTable.count > JumpObjectCapacity || MascotTable.count > MascotCapacity) std::abort();
  return 0;
}
