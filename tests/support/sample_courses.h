#pragma once
// The generated sample course packages in a temporary folder of one test suite, for the suites
// that run whole races without the game's archive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "course_gen.h"

namespace test_support {

// Writes the packages below Data/ of a fresh folder named after `name` and this process.
inline void WriteSampleCourses(const std::string& name, std::filesystem::path* dir) {
  *dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
  std::filesystem::remove_all(*dir);
  ASSERT_EQ(coursegen::WriteCoursePackages((*dir / "Data").string()), 0);
}

}  // namespace test_support
