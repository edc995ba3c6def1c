#pragma once
// The generated sample course packages, written once per benchmark program below a temporary
// folder named after it and the process.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "course_gen.h"

namespace bench_support {

inline std::filesystem::path SampleCoursesFolder(const char* name) {
  static const std::filesystem::path dir = [name] {
    const std::string leaf = std::string(name) + "_" + std::to_string(getpid());
    std::filesystem::path d = std::filesystem::temp_directory_path() / leaf;
    coursegen::WriteCoursePackages((d / "Data").string());
    return d;
  }();
  return dir;
}

}  // namespace bench_support
