#pragma once
// Course packages of the sample data: the 12 race courses and the 25 Mission Run courses,
// written as the race reads them, and a validator that checks them as the kit loads them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace coursegen {

// Files keyed by their game path, e.g. "Data\Course\Course01\Info.txt".
using FileSet = std::map<std::string, std::vector<uint8_t>>;

struct PackageId {
  std::string folder;  // "Data\Course\Course01\" or "Data\MissionRun\Level1\Mission1\"
  bool mission = false;
  int level = 0, index = 0;  // 0-based level and mission number, missions only
};
std::vector<PackageId> ListPackages();  // 12 courses, then 25 missions in level order

// Every package's files, and the pictures the course models share (Data\Course\Texture\).
// Deterministic: the same bytes on every run.
void GenerateCoursePackages(FileSet* files);

// Writes the packages as real files below dataDir (the "Data" folder itself):
// dataDir/Course/Course01/Info.txt ... 0 on success, -1 when a file cannot be written.
int WriteCoursePackages(const std::string& dataDir);

// Generates, validates and adds every package to files (for the sample-data generator), and
// with a preview folder also writes the top views there. 0 when every package passes;
// otherwise -1 and each failure on stderr.
int AddCoursePackages(FileSet* files, const std::string& previewDir = "");

// --- Validation ---
struct PackageReport {
  std::string folder;
  std::vector<std::string> errors;  // empty: the package is sound
  std::vector<std::string> notes;   // lap lengths, mission time estimates
};
// files holds at least the package's files under their full paths.
PackageReport ValidatePackage(const FileSet& files, const PackageId& id);
// Every package found in files; prints notes and errors when verbose. 0 when all pass.
int ValidateAll(const FileSet& files, bool verbose);

// Reads the packages below dataDir (the "Data" folder) into files under their game paths.
bool ReadPackagesFromDisk(const std::string& dataDir, FileSet* files);

// --- Course text files (UTF-16LE with BOM, CR LF after every line) ---
std::vector<uint8_t> EncodeCourseText(const std::vector<std::string>& lines);
// The lines of a course text file; false with a reason when it is not one.
bool DecodeCourseText(const std::vector<uint8_t>& bytes, std::vector<std::string>* lines, std::string* why);

// --- Top views ---
// One PNG per package, drawn from its files: road, walls, gates, route, grid and objects.
std::vector<uint8_t> RenderPreviewPng(const FileSet& files, const PackageId& id, std::string* error);
// Writes "<Course01|L1M1>.png" into outDir for every package; 0 on success.
int WritePreviews(const FileSet& files, const std::string& outDir);

}  // namespace coursegen
