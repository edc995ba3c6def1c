#pragma once
// The sample Data.bin the build generates. A test that needs it skips where it has not been
// built yet, but fails under CI (CI=true), where a broken data build must not pass as green.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

inline bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// True when `dataBin` is there. Otherwise the running test is skipped, or under CI failed (a
// fatal failure, so a fixture's SetUp stops its test too), and the caller returns at once:
//   if (!test_support::HaveSampleData(SOME_DATA_BIN)) return;
inline bool HaveSampleData(const std::filesystem::path& dataBin) {
  std::error_code error;
  if (std::filesystem::exists(dataBin, error)) return true;
  const std::string missing = "no sample data at " + dataBin.string() + ": build the sample_data target";
  if (RunningInCi()) {
    [&] { GTEST_FAIL() << missing << " (under CI=true a missing sample Data.bin fails instead of skipping)"; }();
  } else {
    [&] { GTEST_SKIP() << missing; }();
  }
  return false;
}

}  // namespace test_support
