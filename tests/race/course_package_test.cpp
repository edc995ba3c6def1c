// Course package text files: hand-written packages on disk, read through the kit's data files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "common/race_choices.h"
#include "race/course_loading.h"
#include "race/course_package.h"
#include "race/course_scanner.h"
#include "race/race_records.h"

namespace fs = std::filesystem;

namespace {

// Writes UTF-16LE text: the lines joined by CR LF (or the given ending), with a BOM.
void WriteText(const fs::path& path, std::initializer_list<std::u16string> lines, bool bom = true,
               std::u16string ending = u"\r\n") {
  fs::create_directories(path.parent_path());
  std::u16string text;
  if (bom) text += u'\xFEFF';
  for (const std::u16string& line : lines) text += line + ending;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (char16_t c : text) {
    out.put(static_cast<char>(c & 0xFF));
    out.put(static_cast<char>(c >> 8));
  }
}

const fs::path Course09 = "Data/Course/Course09";
const fs::path Mission42 = "Data/MissionRun/Level4/Mission2";

// A hand-written package: start line 100 0 250, shadow area -500 -400 500 600,
// pads and targets paired by their order whatever lies between them.
void WriteExamplePackage(const fs::path& dir) {
  WriteText(dir / "Info.txt", {u"100 0 250", u"3", u"1200.5", u"-500 -400 500 600"});
  WriteText(dir / "CheckPoint.txt", {u"2", u"-40 10 40 10", u"-40.5 -300 40 -300.25"});
  WriteText(dir / "Route.txt", {u"3", u"0 0", u"10 200", u"-10.5 400"});
  WriteText(dir / "Object.txt", {u"9",
                                 u"6 0 0 100 0",     // jump pad 0
                                 u"0 5 1 20 0",      // item box
                                 u"7 0 10 900 0",    // target 0
                                 u"3 30 0 40 999",   // mascot, parameter without effect
                                 u"6 50 0 100 0",    // jump pad 1
                                 u"4 1 2 3 120",     // stone rolling toward -x
                                 u"64 7 0 8 0",      // Mission Run shell: stays in the list
                                 u"7 50 10 1900 0",  // target 1
                                 u"9 1 1 1 1"});     // unknown kind: ignored
}

class CoursePackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char pattern[] = "/tmp/course_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    ResetRaceSetup();
    ClearCourseLineBufferForTesting();
    CourseInfo = {};
    CheckpointTable.count = 0;
    RouteTable.count = 0;
    CourseObjectList.count = 0;
    MissionInfo = {};
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void SelectCourse(Cup cup, int course) {
    RaceSetup.missionRun = 0;
    RaceSetup.cup = cup;
    RaceSetup.course = course;
  }
  CourseLoadFailure ReadTexts() { return ReadCourseTexts(ChooseCourseFolder()); }

  fs::path old_, dir_;
};

}  // namespace

TEST(CourseScanner, FieldsUpToTheFirstMismatch) {
  struct Case {
    const char16_t* line;
    const char* format;  // f / d per field
    int stored;
    double values[4];
  };
  const Case cases[] = {
      {u"1.5 -2 +3", "fff", 3, {1.5, -2, 3}},
      {u"  \t7\t-0.25", "ff", 2, {7, -0.25}},
      {u"1e3 .5 5.", "fff", 3, {1000, 0.5, 5}},
      {u"12abc 4", "dd", 1, {12}},
      {u"3.7", "df", 2, {3, 0.7}},
      {u"1,5 2", "ff", 1, {1}},
      {u"abc", "f", 0, {}},
      {u"", "d", 0, {}},
      {u"-", "f", 0, {}},
      {u"inf 1", "ff", 0, {}},
      {u"nan", "f", 0, {}},
      {u"1e40", "f", 0, {}},            // not a finite float
      {u"2147483648", "d", 0, {}},      // beyond 32 bits
      {u"-2147483648 1", "dd", 2, {-2147483648.0, 1}},
      {u"4 1.5e", "df", 2, {4, 1.5}},   // an exponent without digits is not read
      {u"\x3000" u"5", "d", 0, {}},     // only ASCII white space separates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " #" + std::to_string(&c - cases));
    float f[4] = {-99, -99, -99, -99};
    int32_t d[4] = {-99, -99, -99, -99};
    CourseField fields[4];
    const int n = static_cast<int>(std::char_traits<char>::length(c.format));
    for (int i = 0; i < n; ++i) fields[i] = c.format[i] == 'f' ? FloatField(&f[i]) : IntField(&d[i]);
    ASSERT_EQ(ScanCourseLine(c.line, 128, fields, n), c.stored);
    for (int i = 0; i < n; ++i) {
      const double got = c.format[i] == 'f' ? double(f[i]) : double(d[i]);
      if (i < c.stored)
        EXPECT_EQ(got, c.format[i] == 'f' ? double(float(c.values[i])) : c.values[i]) << i;
      else
        EXPECT_EQ(got, -99) << "field " << i << " must keep its value";
    }
  }
  // The line ends at maxUnits even without a terminator.
  const char16_t unterminated[3] = {u'4', u'2', u'7'};
  int32_t v = 0;
  const CourseField field = IntField(&v);
  EXPECT_EQ(ScanCourseLine(unterminated, 2, &field, 1), 1);
  EXPECT_EQ(v, 42);
}

TEST_F(CoursePackageTest, FolderChoice) {
  struct Case {
    int missionRun, cup, course, level, mission;
    const char* folder;
    int courseIndex;  // -1: unchanged
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0, "Data\\Course\\Course01\\", 0},
      {0, 2, 3, 0, 0, "Data\\Course\\Course09\\", 8},
      {0, 3, 3, 0, 0, "Data\\Course\\Course12\\", 11},
      {1, 2, 3, 3, 1, "Data\\MissionRun\\Level4\\Mission2\\", -1},
      {1, 0, 0, 4, 4, "Data\\MissionRun\\Level5\\Mission5\\", -1},
      {0, 1, 4, 0, 0, "", -1},  // a cup already over
      {0, 4, 1, 0, 0, "", -1},
      {0, -1, 1, 0, 0, "", -1},
      {1, 0, 1, 5, 0, "", -1},
      {1, 0, 1, 0, -1, "", -1},
      {2, 0, 1, 0, 0, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    RaceSetup.missionRun = c.missionRun;
    RaceSetup.cup = static_cast<Cup>(c.cup);
    RaceSetup.course = c.course;
    RaceSetup.missionLevel = c.level;
    RaceSetup.mission = c.mission;
    RaceSetup.courseIndex = 77;
    EXPECT_EQ(ChooseCourseFolder(), c.folder);
    EXPECT_EQ(RaceSetup.courseIndex, c.courseIndex < 0 ? 77 : c.courseIndex);
  }
}

TEST_F(CoursePackageTest, ExamplePackageNegatesZButNotTheShadowArea) {
  WriteExamplePackage(Course09);
  SelectCourse(Cup::Desert, 3);
  ASSERT_EQ(ReadTexts(), CourseLoadFailure::None);
  EXPECT_EQ(RaceSetup.courseIndex, 8);
  EXPECT_EQ(CourseInfo.startPosition.x, 100.0f);
  EXPECT_EQ(CourseInfo.startPosition.y, 0.0f);
  EXPECT_EQ(CourseInfo.startPosition.z, -250.0f);
  EXPECT_EQ(RaceSetup.laps, 3);
  EXPECT_EQ(CourseInfo.mapViewSize, 1200.5f);
  EXPECT_EQ(CourseInfo.shadowArea[0], -500.0f);
  EXPECT_EQ(CourseInfo.shadowArea[1], -400.0f);
  EXPECT_EQ(CourseInfo.shadowArea[2], 500.0f);
  EXPECT_EQ(CourseInfo.shadowArea[3], 600.0f);

  ASSERT_EQ(CheckpointTable.count, 2);
  EXPECT_EQ(CheckpointTable.x1[1], -40.5f);
  EXPECT_EQ(CheckpointTable.z1[1], 300.0f);
  EXPECT_EQ(CheckpointTable.z2[1], 300.25f);
  EXPECT_EQ(CheckpointTable.z1[0], -10.0f);
  ASSERT_EQ(RouteTable.count, 3);
  EXPECT_EQ(RouteTable.x[2], -10.5f);
  EXPECT_EQ(RouteTable.z[2], -400.0f);
  ASSERT_EQ(CourseObjectList.count, 9);
  EXPECT_EQ(CourseObjectList.position[2].z, -900.0f);
  EXPECT_EQ(CourseObjectList.parameter[3], 999);

  FillCourseObjectTables();
  ASSERT_EQ(JumpObjectTable.count, 2);
  ASSERT_EQ(JumpTargetTable.count, 2);
  EXPECT_EQ(JumpTargetTable.position[0].z, -900.0f);   // pad 0 with the first target
  EXPECT_EQ(JumpTargetTable.position[1].z, -1900.0f);  // pad 1 with the second
  EXPECT_EQ(JumpObjectTable.position[1].x, 50.0f);
  EXPECT_EQ(ItemBoxTable.count, 1);
  EXPECT_EQ(ItemBoxTable.position[0].z, -20.0f);
  EXPECT_EQ(MascotTable.count, 1);
  EXPECT_EQ(StoneObjectTable.count, 1);
  EXPECT_EQ(StoneObjectTable.kind[0], 1);
  EXPECT_EQ(StoneObjectTable.lifetime[0], 120);
  EXPECT_EQ(RoundObjectTable.count, 0);
  EXPECT_EQ(CourseObjectList.kind[6], 64);

  // Time Attack: no item boxes, everything else as before.
  RaceSetup.timeAttack = 1;
  FillCourseObjectTables();
  EXPECT_EQ(ItemBoxTable.count, 0);
  EXPECT_EQ(JumpObjectTable.count, 2);
  EXPECT_EQ(MascotTable.count, 1);
}

TEST_F(CoursePackageTest, FreeDriveKeepsItsLapsAndMissionRunTakesItsClass) {
  WriteExamplePackage(Course09);
  SelectCourse(Cup::Desert, 3);
  RaceSetup.freeDrive = 1;
  RaceSetup.laps = 9;
  ASSERT_EQ(ReadTexts(), CourseLoadFailure::None);
  EXPECT_EQ(RaceSetup.laps, 9);
  EXPECT_EQ(CourseInfo.mapViewSize, 1200.5f);

  WriteExamplePackage(Mission42);
  WriteText(Mission42 / "MissionRunInfo.txt", {u"3", u"2"});
  ResetRaceSetup();
  RaceSetup.missionRun = 1;
  RaceSetup.missionLevel = 3;
  RaceSetup.mission = 1;
  RaceSetup.engineClass = EngineClass::Class250cc;
  RaceSetup.courseIndex = 5;
  ASSERT_EQ(ReadTexts(), CourseLoadFailure::None);
  EXPECT_EQ(MissionInfo.goal, 3);
  EXPECT_EQ(RaceSetup.engineClass, EngineClass::Class200cc);
  EXPECT_EQ(RaceSetup.courseIndex, 5);
}

TEST_F(CoursePackageTest, LineRules) {
  SelectCourse(Cup::Mountain, 1);
  const fs::path dir = "Data/Course/Course01";
  WriteExamplePackage(dir);
  ASSERT_EQ(ReadTexts(), CourseLoadFailure::None);

  // No BOM; a gate line with two fields keeps the old x2 and flips the old z2; a route
  // file one line short repeats its last line; an unparsable count keeps the last one.
  WriteText(dir / "Info.txt", {u"1 2 3", u"4", u"5", u"6 7 8 9"}, false);
  WriteText(dir / "CheckPoint.txt", {u"2", u"1 2 3 4", u"11 12"});
  WriteText(dir / "Route.txt", {u"3", u"1 1", u"2 2"});
  WriteText(dir / "Object.txt", {u"x", u"3 1 1 1 0"});
  ASSERT_EQ(ReadTexts(), CourseLoadFailure::None);
  EXPECT_EQ(CourseInfo.startPosition.z, -3.0f);
  EXPECT_EQ(RaceSetup.laps, 4);
  EXPECT_EQ(CheckpointTable.x1[1], 11.0f);
  EXPECT_EQ(CheckpointTable.z1[1], -12.0f);
  EXPECT_EQ(CheckpointTable.x2[1], 40.0f);     // from the package before
  EXPECT_EQ(CheckpointTable.z2[1], -300.25f);  // its 300.25 negated again
  EXPECT_EQ(RouteTable.x[2], 2.0f);
  EXPECT_EQ(RouteTable.z[2], -2.0f);
  EXPECT_EQ(CourseObjectList.count, 9);
  EXPECT_EQ(CourseObjectList.kind[0], 3);

  // Lines ending in LF alone are one line: Info.txt's first read sees every number.
  WriteText(dir / "Info.txt", {u"1 2 3", u"4", u"5", u"6 7 8 9"}, true, u"\n");
  ASSERT_EQ(ReadTexts(), CourseLoadFailure::None);
  EXPECT_EQ(CourseInfo.startPosition.z, -3.0f);
  EXPECT_EQ(RaceSetup.laps, 1);  // the same line read again from the buffer
  EXPECT_EQ(CourseInfo.shadowArea[3], 4.0f);  // LF counts as white space inside the line

  // A line longer than 127 units is cut; the rest is the next line.
  std::u16string longLine(125, u' ');
  longLine += u"12345";
  WriteText(dir / "Info.txt", {longLine, u"4", u"5", u"6 7 8 9"});
  ASSERT_EQ(ReadTexts(), CourseLoadFailure::None);
  EXPECT_EQ(CourseInfo.startPosition.x, 12.0f);
  EXPECT_EQ(RaceSetup.laps, 345);
}

TEST_F(CoursePackageTest, BadContentShowsThatFilesBox) {
  struct Case {
    const char* name;
    const char* file;
    std::initializer_list<std::u16string> lines;
    bool freeDrive;
    CourseLoadFailure want;
  };
  const Case cases[] = {
      {"laps 0", "Info.txt", {u"0 0 0", u"0", u"1", u"0 0 0 0"}, false, CourseLoadFailure::Info},
      {"laps 0 in Free Drive", "Info.txt", {u"0 0 0", u"0", u"1", u"0 0 0 0"}, true, CourseLoadFailure::None},
      {"no gate", "CheckPoint.txt", {u"0"}, false, CourseLoadFailure::Checkpoints},
      {"negative gates", "CheckPoint.txt", {u"-1"}, false, CourseLoadFailure::Checkpoints},
      {"257 gates", "CheckPoint.txt", {u"257", u"0 0 0 0"}, false, CourseLoadFailure::Checkpoints},
      {"256 gates", "CheckPoint.txt", {u"256", u"0 0 0 0"}, false, CourseLoadFailure::None},
      {"257 route points", "Route.txt", {u"257", u"0 0"}, false, CourseLoadFailure::Route},
      {"negative route", "Route.txt", {u"-5"}, false, CourseLoadFailure::Route},
      {"257 objects", "Object.txt", {u"257", u"3 0 0 0 0"}, false, CourseLoadFailure::Objects},
      {"huge count", "Object.txt", {u"2147483647"}, false, CourseLoadFailure::Objects},
  };
  const fs::path dir = "Data/Course/Course01";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteExamplePackage(dir);
    WriteText(dir / c.file, c.lines);
    ResetRaceSetup();
    SelectCourse(Cup::Mountain, 1);
    RaceSetup.freeDrive = c.freeDrive;
    RaceSetup.laps = 3;
    CheckpointTable.count = RouteTable.count = CourseObjectList.count = 0;
    EXPECT_EQ(ReadTexts(), c.want);
  }

  // A missing Route.txt fails after Info.txt and CheckPoint.txt were read.
  WriteExamplePackage(dir);
  fs::remove(dir / "Route.txt");
  CourseInfo.startPosition = {};
  EXPECT_EQ(ReadTexts(), CourseLoadFailure::Route);
  EXPECT_EQ(CourseInfo.startPosition.x, 100.0f);
  EXPECT_EQ(CheckpointTable.count, 2);

  // A folder choice that names none fails at the first file.
  SelectCourse(Cup::Mountain, 4);
  EXPECT_EQ(ReadTexts(), CourseLoadFailure::Info);

  // Mission Run: the class must be 0..3; the course folders hold no MissionRunInfo.txt.
  for (const char16_t* engine : {u"4", u"-1"}) {
    WriteExamplePackage(Mission42);
    WriteText(Mission42 / "MissionRunInfo.txt", {u"1", engine});
    RaceSetup.missionRun = 1;
    RaceSetup.missionLevel = 3;
    RaceSetup.mission = 1;
    EXPECT_EQ(ReadTexts(), CourseLoadFailure::Mission);
  }
  fs::remove(Mission42 / "MissionRunInfo.txt");
  EXPECT_EQ(ReadTexts(), CourseLoadFailure::Mission);
  EXPECT_STREQ(GetCourseLoadFailureText(CourseLoadFailure::Mission), "ミッション情報の読み込みに失敗しました。");
}

TEST_F(CoursePackageTest, KindCapacitiesIgnoreTheSurplus) {
  ResetCourseObjectCounts();
  CourseObjectList.count = 0;
  auto add = [](int kind, int n) {
    for (int i = 0; i < n; ++i) {
      const int at = CourseObjectList.count++;
      CourseObjectList.kind[at] = kind;
      CourseObjectList.position[at] = {float(at), 0, 0};
      CourseObjectList.parameter[at] = 0;
    }
  };
  add(6, 4);   // a fourth jump pad
  add(7, 2);   // only two targets
  add(3, 66);  // 64 mascots fit
  add(1, 40);
  add(2, 40);  // 64 round obstacles between the two kinds
  add(66, 20);
  ASSERT_EQ(CourseObjectList.count, 172);
  FillCourseObjectTables();
  EXPECT_EQ(JumpObjectTable.count, 3);
  EXPECT_EQ(JumpTargetTable.count, 2);
  EXPECT_TRUE(IsJumpPadUsable(1));
  EXPECT_FALSE(IsJumpPadUsable(2));  // no third target: inert
  EXPECT_EQ(MascotTable.count, 64);
  EXPECT_EQ(RoundObjectTable.count, 64);
  EXPECT_EQ(RoundObjectTable.kind[39], 1);
  EXPECT_EQ(RoundObjectTable.kind[40], 2);
  EXPECT_EQ(CourseObjectList.kind[171], 66);
}
