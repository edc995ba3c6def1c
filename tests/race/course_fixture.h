/*
 * Lays a whole course package into one folder: four UTF-16LE text files through WriteText and two
 * MQO models copied byte for byte through WriteBytes. Both writers create any missing parent
 * folders and truncate an existing file, so a test can rewrite a single file of a package it
 * already wrote.
 */
#pragma once
// A hand-written course package for the loading tests: text files and two small MQO models.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace course_fixture {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, std::initializer_list<std::u16string> lines) {
  fs::create_directories(path.parent_path());
  // The text opens with the BOM, and each line ends in CR LF.
  std::u16string text = u"\xFEFF";
  for (const std::u16string& line : lines) text += line + u"\r\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Each unit is written low byte first, so the BOM appears on disk as FF FE.
  for (char16_t c : text) {
    out.put(static_cast<char>(c & 0xFF));
    out.put(static_cast<char>(c >> 8));
  }
}

inline void WriteBytes(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The model text goes to disk unchanged, with no BOM and no line-ending conversion.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A road square, a wall, a dash pad, an empty frame and a goal pad, in the frames' order.
inline const char* const CourseMqo = R"(Metasequoia Document
Format Text Ver 1.1

Object "road" {
	vertex 4 {
		-100 0 -100
		100 0 -100
		100 0 100
		-100 0 100
	}
	face 1 {
		4 V(0 1 2 3)
	}
}
Object "wall" {
	vertex 3 {
		-100 0 100
		100 0 100
		0 20 100
	}
	face 1 {
		3 V(0 1 2)
	}
}
Object "dash" {
	vertex 3 {
		0 1 0
		10 1 0
		0 1 10
	}
	face 1 {
		3 V(0 1 2)
	}
}
Object "unused" {
	vertex 0 {
	}
	face 0 {
	}
}
Object "goal" {
	vertex 3 {
		0 1 50
		10 1 50
		0 1 60
	}
	face 1 {
		3 V(0 1 2)
	}
}
Eof
)";

inline const char* const MapMqo = R"(Metasequoia Document
Format Text Ver 1.1

Object "map" {
	vertex 3 {
		0 0 0
		1 0 0
		0 0 1
	}
	face 1 {
		3 V(0 1 2)
	}
}
Eof
)";

inline void WritePackage(const fs::path& dir) {
  // The four lines are the start position, the laps, the map view size and the shadow area.
  WriteText(dir / "Info.txt", {u"-60 0 90", u"3", u"900", u"-100 -100 100 100"});
  WriteText(dir / "CheckPoint.txt", {u"1", u"-100 -100 100 -100"});
  WriteText(dir / "Route.txt", {u"2", u"0 -50", u"0 50"});
  // There are two objects: a kind-0 item box and a kind-3 mascot, so a load counts one of each.
  WriteText(dir / "Object.txt", {u"2", u"0 0 0 10 0", u"3 5 0 5 0"});
  WriteBytes(dir / "CourseModel.mqo", CourseMqo);
  WriteBytes(dir / "MapModel.mqo", MapMqo);
}

}  // namespace course_fixture
