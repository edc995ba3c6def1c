// A missing sample Data.bin skips a test on a developer's machine and fails it under CI=true.
#include "sample_data.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets CI for one case and puts back what was there.
class CiVariable {
 public:
  explicit CiVariable(const char* value) {
    if (const char* old = std::getenv("CI")) old_ = old;
    if (value != nullptr) setenv("CI", value, 1);
    else unsetenv("CI");
  }
  ~CiVariable() {
    if (old_) setenv("CI", old_->c_str(), 1);
    else unsetenv("CI");
  }

 private:
  std::optional<std::string> old_;
};

enum class Outcome { Runs, Skipped, Failed };

TEST(SampleData, MissingSkipsButFailsUnderCi) {
  const fs::path folder = fs::temp_directory_path() / ("sample_data_test_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path there = folder / "Data.bin";
  std::ofstream(there) << "data";
  const fs::path missing = folder / "missing" / "Data.bin";

  struct Case {
    const char* ci;
    bool present;
    Outcome want;
  };
  const Case cases[] = {
      {nullptr, true, Outcome::Runs},      {"true", true, Outcome::Runs},
      {nullptr, false, Outcome::Skipped},  {"false", false, Outcome::Skipped},
      {"", false, Outcome::Skipped},       {"true", false, Outcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("CI=") + (c.ci ? c.ci : "(unset)") + (c.present ? ", there" : ", missing"));
    const fs::path dataBin = c.present ? there : missing;
    CiVariable ci(c.ci);
    ::testing::TestPartResultArray results;
    bool have = false;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      have = test_support::HaveSampleData(dataBin);
    }
    EXPECT_EQ(have, c.want == Outcome::Runs);
    if (c.want == Outcome::Runs) {
      EXPECT_EQ(results.size(), 0);
      continue;
    }
    ASSERT_EQ(results.size(), 1);
    const ::testing::TestPartResult& result = results.GetTestPartResult(0);
    // The message names the missing file, so a failed CI run says what to look at.
    EXPECT_NE(std::string(result.message()).find(missing.string()), std::string::npos) << result.message();
    if (c.want == Outcome::Skipped) {
      EXPECT_TRUE(result.skipped());
    } else {
      // Fatal: a fixture's SetUp that finds no data stops before its test body.
      EXPECT_TRUE(result.fatally_failed()) << result.message();
      EXPECT_NE(std::string(result.message()).find("CI=true"), std::string::npos) << result.message();
    }
  }
  fs::remove_all(folder);
}

}  // namespace
