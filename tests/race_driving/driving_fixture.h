#pragma once
// Small course models for the driving tests: triangles given in world coordinates, written as
// an MQO file (frames road, wall, dash, unused, goal) and loaded as the course model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/model.h"
#include "race/course_loading.h"
#include "race/race_records.h"

namespace driving_fixture {

namespace fs = std::filesystem;

// Its world normal is (b - a) x (c - a), normalised.
struct Triangle {
  Vector3 a, b, c;
};
using Frames = std::array<std::vector<Triangle>, 5>;

inline std::string MqoText(const Frames& frames) {
  static const char* const names[5] = {"road", "wall", "dash", "unused", "goal"};
  std::string s = "Metasequoia Document\nFormat Text Ver 1.1\n\n";
  for (int f = 0; f < 5; ++f) {
    const auto& tris = frames[size_t(f)];
    s += std::string("Object \"") + names[f] + "\" {\n\tvertex " + std::to_string(tris.size() * 3) + " {\n";
    for (const Triangle& t : tris)
      for (Vector3 v : {t.a, t.b, t.c})  // the file's z is the world's -z
        s += "\t\t" + std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(-v.z) + "\n";
    s += "\t}\n\tface " + std::to_string(tris.size()) + " {\n";
    for (size_t i = 0; i < tris.size(); ++i)
      s += "\t\t3 V(" + std::to_string(3 * i) + " " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + ")\n";
    s += "\t}\n}\n";
  }
  return s + "Eof\n";
}

// A flat square of road at height y, facing up.
inline void AddFloor(std::vector<Triangle>* out, float x0, float z0, float x1, float z1, float y) {
  out->push_back({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}});
  out->push_back({{x0, y, z0}, {x1, y, z1}, {x1, y, z0}});
}

// A vertical wall in the plane x = x, facing -x (toward smaller x), from z0 to z1.
inline void AddWallFacingMinusX(std::vector<Triangle>* out, float x, float z0, float z1, float y0, float y1) {
  out->push_back({{x, y0, z0}, {x, y1, z1}, {x, y1, z0}});
  out->push_back({{x, y0, z0}, {x, y0, z1}, {x, y1, z1}});
}

// Every record the driving reads back to its start state, with a course model of the frames.
class DrivingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("race_driving_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    ResetKartTable();
    ResetItemPools();
    RaceState = RaceStateRecord{};
    RaceResult = RaceResultRecord{};
    ResetRaceSetup();
    RaceSetup.kartCount = 1;
    MissionInfo.goal = 0;
    GameSettings = GameSettingsRecord{};
    KeyState = KeyStateRecord{};
    CourseGraphics.courseModel = 0;
  }
  void TearDown() override {
    DeleteModel(CourseGraphics.courseModel);
    CourseGraphics.courseModel = 0;
    fs::remove_all(dir_);
  }
  void LoadCourseModel(const Frames& frames) {
    DeleteModel(CourseGraphics.courseModel);
    const fs::path path = dir_ / "course.mqo";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << MqoText(frames);
    CourseGraphics.courseModel = LoadModel(path.string().c_str());
    ASSERT_GT(CourseGraphics.courseModel, 0);
  }
  fs::path dir_;
};

}  // namespace driving_fixture
