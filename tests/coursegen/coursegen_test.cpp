// The generated course packages pass the validator, and the validator catches damaged ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "course_gen.h"

namespace fs = std::filesystem;
using coursegen::FileSet;
using coursegen::PackageId;

namespace {

// Builds every package once per process and keeps it in a static set; the damage cases copy it
// before changing anything, so each test sees the untouched output.
const FileSet& Generated() {
  static const FileSet files = [] {
    FileSet f;
    coursegen::GenerateCoursePackages(&f);
    return f;
  }();
  return files;
}

// Puts each string on its own line, each followed by a newline, for failure messages.
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += e + "\n";
  return s;
}

// A file that fails to decode records a non-fatal failure with the decoder's reason, and the test
// goes on with whatever lines came back; at() throws if the path is not in the set.
std::vector<std::string> Lines(const FileSet& files, const std::string& path) {
  std::vector<std::string> lines;
  std::string why;
  EXPECT_TRUE(coursegen::DecodeCourseText(files.at(path), &lines, &why)) << path << ": " << why;
  return lines;
}

// Replaces the whole file with the newly encoded lines, adding it if the path is new.
void SetLines(FileSet* files, const std::string& path, const std::vector<std::string>& lines) {
  (*files)[path] = coursegen::EncodeCourseText(lines);
}

// Reads numbers with strtod until one fails to parse, so "1.5 -2 x" gives {1.5, -2} and the text
// after the last number is ignored.
std::vector<double> Fields(const std::string& line) {
  std::vector<double> v;
  const char* p = line.c_str();
  char* end = nullptr;
  for (double d = std::strtod(p, &end); end != p; d = std::strtod(p, &end)) v.push_back(d), p = end;
  return v;
}

std::string Join(const std::vector<double>& v) {
  std::string s;
  char buf[32];
  for (double d : v) {
    std::snprintf(buf, sizeof buf, "%.2f", d);
    s += (s.empty() ? "" : " ") + std::string(buf);
  }
  return s;
}

// The twelve race courses come first, then five missions per level, so index 12 + 6 is level 2,
// mission 2. These are set at static start-up, so ListPackages runs before any test.
const PackageId kCourse02 = coursegen::ListPackages()[1];
const PackageId kMission = coursegen::ListPackages()[12 + 6];       // Level 2, Mission 2 (a goal)
const PackageId kFastMission = coursegen::ListPackages()[12 + 15];  // Level 4, Mission 1 (250cc)
const PackageId kDiamonds = coursegen::ListPackages()[12 + 4];      // Level 1, Mission 5 (20 diamonds)

// The course model without the faces of one object that use one material.
void DropFaces(FileSet* f, const std::string& path, const char* object, const char* material) {
  // The block is "face N {" followed by one CRLF-ended line per face, closed by a tab and a brace;
  // the count is rewritten to match the lines that are kept.
  std::vector<uint8_t>& b = (*f)[path];
  std::string text(b.begin(), b.end());
  size_t faces = text.find("face ", text.find(std::string("Object \"") + object + "\""));
  size_t open = text.find(" {\r\n", faces), close = text.find("\t}", open);
  std::string kept;
  int count = 0;
  // The body starts 4 bytes past " {", after the CR LF; each face runs up to and including its own
  // CR LF.
  for (size_t line = open + 4; line < close;) {
    size_t next = text.find("\r\n", line) + 2;
    std::string face = text.substr(line, next - line);
    if (face.find(material) == std::string::npos) kept += face, ++count;
    line = next;
  }
  text = text.substr(0, faces) + "face " + std::to_string(count) + " {\r\n" + kept + text.substr(close);
  b.assign(text.begin(), text.end());
}

}  // namespace

// 12 courses with six files each and 25 missions with seven make 72 + 175 = 247 files; with the
// three shared pictures the set holds exactly 250, so no stray file passes.
TEST(CoursePackages, AllThirtySevenAreGeneratedWithTheirFiles) {
  std::vector<PackageId> ids = coursegen::ListPackages();
  ASSERT_EQ(ids.size(), 37u);
  EXPECT_EQ(ids[0].folder, "Data\\Course\\Course01\\");
  EXPECT_EQ(ids[36].folder, "Data\\MissionRun\\Level5\\Mission5\\");
  size_t expected = 0;
  for (const PackageId& id : ids) {
    for (const char* name : {"Info.txt", "CheckPoint.txt", "Route.txt", "Object.txt", "CourseModel.mqo", "MapModel.mqo"})
      EXPECT_TRUE(Generated().count(id.folder + name)) << id.folder << name;
    EXPECT_EQ(Generated().count(id.folder + "MissionRunInfo.txt"), id.mission ? 1u : 0u) << id.folder;
    expected += id.mission ? 7 : 6;
  }
  // And the pictures every course model shares.
  for (const char* picture : {"Road.png", "Wall.dds", "Ground.png"})
    EXPECT_TRUE(Generated().count(std::string("Data\\Course\\Texture\\") + picture)) << picture;
  EXPECT_EQ(Generated().size(), expected + 3);
}

TEST(CoursePackages, EveryPackagePassesTheValidator) {
  for (const PackageId& id : coursegen::ListPackages()) {
    coursegen::PackageReport r = coursegen::ValidatePackage(Generated(), id);
    EXPECT_TRUE(r.errors.empty()) << id.folder << "\n" << Joined(r.errors);
  }
}

// A second generation must match the first byte for byte, path by path.
TEST(CoursePackages, AreTheSameOnEveryRun) {
  FileSet again;
  coursegen::GenerateCoursePackages(&again);
  ASSERT_EQ(again.size(), Generated().size());
  for (const auto& [path, bytes] : Generated()) EXPECT_TRUE(again[path] == bytes) << path;
}

// No two of the 37 packages share a route file, and across the missions the goal (first info line)
// and the engine class (second line) each take all of 0 to 3.
TEST(CoursePackages, CoursesDifferAndMissionsUseEveryGoalAndClass) {
  std::set<std::vector<uint8_t>> routes;
  std::set<int> goals, classes;
  for (const PackageId& id : coursegen::ListPackages()) {
    routes.insert(Generated().at(id.folder + "Route.txt"));
    if (!id.mission) continue;
    std::vector<std::string> info = Lines(Generated(), id.folder + "MissionRunInfo.txt");
    ASSERT_EQ(info.size(), 2u);
    goals.insert(std::stoi(info[0]));
    classes.insert(std::stoi(info[1]));
  }
  EXPECT_EQ(routes.size(), 37u);
  EXPECT_EQ(goals, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(classes, (std::set<int>{0, 1, 2, 3}));
}

// The mission select promises by mission number: 1 no wall touched, 2 no green top, 3 the time,
// 4 no tornado, 5 the diamonds; each package must hold that rule and its objects.
TEST(CoursePackages, EachMissionHoldsTheRuleItsSelectScreenPromises) {
  // Indexed by mission number minus one: mission 2 (index 1) must have goal 2 and green tops,
  // which are object kind 64.
  const int goalByMission[5] = {1, 2, 0, 2, 3};
  for (const PackageId& id : coursegen::ListPackages()) {
    if (!id.mission) continue;
    SCOPED_TRACE(id.folder);
    std::vector<std::string> info = Lines(Generated(), id.folder + "MissionRunInfo.txt");
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(std::stoi(info[0]), goalByMission[id.index]);
    std::map<int, int> kinds;
    std::vector<std::string> objects = Lines(Generated(), id.folder + "Object.txt");
    // The first line of Object.txt is the count; each later line begins with the object's kind,
    // here tallied by kind.
    for (size_t k = 1; k < objects.size(); ++k) kinds[int(Fields(objects[k])[0])] += 1;
    EXPECT_EQ(kinds[64] > 0, id.index == 1) << "green tops";
    EXPECT_EQ(kinds[65] > 0, id.index == 3) << "tornadoes";
    EXPECT_EQ(kinds[66] > 0, id.index == 4) << "diamonds";
  }
}

// The encoding is the FF FE byte order mark, then two bytes per character, low byte first, with CR
// LF after every line, the last line included.
TEST(CourseText, LinesEndWithCrLfAfterABom) {
  std::vector<uint8_t> b = coursegen::EncodeCourseText({"3", "1.5 -2"});
  const std::vector<uint8_t> want{0xFF, 0xFE, '3', 0, '\r', 0, '\n', 0, '1', 0, '.', 0, '5', 0, ' ', 0,
                                  '-',  0,    '2', 0, '\r', 0, '\n', 0};
  EXPECT_EQ(b, want);
  std::vector<std::string> lines;
  std::string why;
  ASSERT_TRUE(coursegen::DecodeCourseText(b, &lines, &why));
  EXPECT_EQ(lines, (std::vector<std::string>{"3", "1.5 -2"}));

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
  };
  // In the 24 bytes above, 0-1 are the mark, 2-3 the '3', 4-5 the CR and 6-7 the LF; removing 4-5
  // leaves a lone LF, removing 6-7 a lone CR, and cutting the last 4 bytes drops the final CR LF.
  const Case cases[] = {
      {"no BOM", [](std::vector<uint8_t>* v) { v->erase(v->begin(), v->begin() + 2); }},
      {"lone LF", [](std::vector<uint8_t>* v) { v->erase(v->begin() + 4, v->begin() + 6); }},
      {"lone CR", [](std::vector<uint8_t>* v) { v->erase(v->begin() + 6, v->begin() + 8); }},
      {"last line open", [](std::vector<uint8_t>* v) { v->resize(v->size() - 4); }},
      {"odd size", [](std::vector<uint8_t>* v) { v->push_back(0); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d = b;
    c.damage(&d);
    EXPECT_FALSE(coursegen::DecodeCourseText(d, &lines, &why)) << c.name;
  }
  // A single line of 128 characters is rejected as well.
  EXPECT_FALSE(coursegen::DecodeCourseText(coursegen::EncodeCourseText({std::string(128, '1')}), &lines, &why));
}

// Each damaged package is caught, with the reason named.
TEST(CourseValidator, CatchesEachDamagedCase) {
  struct Case {
    const char* name;
    PackageId id;
    const char* expect;  // part of one error message
    std::function<void(FileSet*, const std::string&)> damage;
  };
  const Case cases[] = {
      {"reversed gate", kCourse02, "gate 3",
       [](FileSet* f, const std::string& dir) {
         auto lines = Lines(*f, dir + "CheckPoint.txt");
         std::vector<double> g = Fields(lines[4]);
         lines[4] = Join({g[2], g[3], g[0], g[1]});
         SetLines(f, dir + "CheckPoint.txt", lines);
       }},
      {"grid slot past gate 0", kCourse02, "past gate 0",
       [](FileSet* f, const std::string& dir) {
         auto info = Lines(*f, dir + "Info.txt");
         std::vector<double> s = Fields(info[0]);
         s[2] -= 60;  // the file's z is negated: 60 further toward +z
         info[0] = Join(s);
         SetLines(f, dir + "Info.txt", info);
       }},
      {"route point too close to a wall", kCourse02, "within 45 of a wall",
       [](FileSet* f, const std::string& dir) {
         auto route = Lines(*f, dir + "Route.txt");
         // Route point 0 lies on the start straight, which runs along z: 50 toward the side wall.
         std::vector<double> p = Fields(route[1]);
         p[0] += 50;
         route[1] = Join(p);
         SetLines(f, dir + "Route.txt", route);
       }},
      {"missing CR LF", kCourse02, "CR LF",
       [](FileSet* f, const std::string& dir) {
         // The first line of the route ends with LF alone.
         std::vector<uint8_t>& b = (*f)[dir + "Route.txt"];
         // Steps two bytes at a time from just past the mark; removing the first CR's two bytes
         // leaves that line ending in LF alone.
         for (size_t k = 2; k + 1 < b.size(); k += 2)
           if (b[k] == '\r') {
             b.erase(b.begin() + ptrdiff_t(k), b.begin() + ptrdiff_t(k) + 2);
             break;
           }
       }},
      {"gap in the walls", kCourse02, "has no wall",
       [](FileSet* f, const std::string& dir) {
         // Drop the first wall polygon from the model.
         std::vector<uint8_t>& b = (*f)[dir + "CourseModel.mqo"];
         std::string text(b.begin(), b.end());
         size_t faces = text.find("face ", text.find("Object \"wall\""));
         size_t open = text.find(" {\r\n", faces);
         // The face count is the text between "face " and " {".
         int count = std::stoi(text.substr(faces + 5, open - faces - 5));
         size_t first = open + 4, next = text.find("\r\n", first) + 2;
         // The count drops by one and the first face line, from its start to just past its CR LF,
         // is cut out.
         text = text.substr(0, faces) + "face " + std::to_string(count - 1) + text.substr(open, first - open) +
                text.substr(next);
         b.assign(text.begin(), text.end());
       }},
      {"race course with a goal", kCourse02, "goal",
       [](FileSet* f, const std::string& dir) {
         // The mission's model has a goal, which a race course must not.
         std::vector<uint8_t> mission = f->at(kMission.folder + "CourseModel.mqo");
         (*f)[dir + "CourseModel.mqo"] = mission;
       }},
      {"mission nobody can finish in time", kFastMission, "A limit",
       [](FileSet* f, const std::string& dir) {
         auto info = Lines(*f, dir + "MissionRunInfo.txt");
         info[1] = "0";  // a 250cc course driven at 100cc
         SetLines(f, dir + "MissionRunInfo.txt", info);
       }},
      {"goal laid over a hole", kMission, "falls off the course",
       [](FileSet* f, const std::string& dir) {
         // Without its strips of road (material 14) nothing holds a shell up on the goal.
         DropFaces(f, dir + "CourseModel.mqo", "road", "M(14)");
       }},
      {"fewer diamonds than promised", kDiamonds, "promises 20",
       [](FileSet* f, const std::string& dir) {
         auto objects = Lines(*f, dir + "Object.txt");
         // Removes only the first diamond (kind 66) and rewrites the count line, so the file stays
         // readable and only the shortfall is reported.
         for (size_t k = 1; k < objects.size(); ++k)
           if (Fields(objects[k])[0] == 66) {
             objects.erase(objects.begin() + ptrdiff_t(k));
             break;
           }
         objects[0] = std::to_string(objects.size() - 1);
         SetLines(f, dir + "Object.txt", objects);
       }},
      {"stone rolling off the road", kCourse02, "rolls off the road",
       [](FileSet* f, const std::string& dir) {
         auto objects = Lines(*f, dir + "Object.txt");
         for (size_t k = 1; k < objects.size(); ++k) {
           std::vector<double> o = Fields(objects[k]);
           if (o[0] == 4 || o[0] == 5) {
             // Keeps the stone's kind (4 or 5) and its next three fields and writes 5000 as its
             // last field.
             objects[k] = std::to_string(int(o[0])) + " " + Join({o[1], o[2], o[3]}) + " 5000";
             break;
           }
         }
         SetLines(f, dir + "Object.txt", objects);
       }},
  };
  // Each case damages its own copy of the generated set, so the cases don't affect each other.
  for (const Case& c : cases) {
    FileSet files = Generated();
    c.damage(&files, c.id.folder);
    coursegen::PackageReport r = coursegen::ValidatePackage(files, c.id);
    // A case passes when any error contains its expected text; other errors may appear with it.
    bool found = std::any_of(r.errors.begin(), r.errors.end(),
                             [&](const std::string& e) { return e.find(c.expect) != std::string::npos; });
    EXPECT_TRUE(found) << c.name << ": got\n" << Joined(r.errors);
  }
}

TEST(CoursePackages, WrittenAsFilesReadBackTheSame) {
  // The process id keeps this folder apart from other runs' folders.
  fs::path dir = fs::temp_directory_path() / ("coursegen_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  ASSERT_EQ(coursegen::WriteCoursePackages((dir / "Data").string()), 0);
  EXPECT_TRUE(fs::exists(dir / "Data" / "MissionRun" / "Level3" / "Mission4" / "MissionRunInfo.txt"));
  EXPECT_TRUE(fs::exists(dir / "Data" / "Course" / "Texture" / "Road.png"));
  FileSet back, packages = Generated();
  ASSERT_TRUE(coursegen::ReadPackagesFromDisk((dir / "Data").string(), &back));
  // The packages come back (the shared pictures are not read: the checks need none).
  std::erase_if(packages, [](const auto& file) { return file.first.find("\\Texture\\") != std::string::npos; });
  // Compares the whole maps, so a missing, extra or changed file fails.
  EXPECT_TRUE(back == packages);
  fs::remove_all(dir);
}
