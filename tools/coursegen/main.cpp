// coursegen write DATADIR | validate DATADIR | preview DATADIR OUTDIR
// DATADIR is the "Data" folder: write puts the course packages below it, validate checks
// them as the game loads them, preview draws a top view of each into OUTDIR.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "course_gen.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
    if (coursegen::WriteCoursePackages(argv[2]) != 0) {
      std::fprintf(stderr, "coursegen: cannot write below %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc >= 3 && (std::strcmp(argv[1], "validate") == 0 || std::strcmp(argv[1], "preview") == 0)) {
    coursegen::FileSet files;
    if (!coursegen::ReadPackagesFromDisk(argv[2], &files)) {
      std::fprintf(stderr, "coursegen: no course packages below %s\n", argv[2]);
      return 1;
    }
    if (argv[1][0] == 'v' && argc == 3) return coursegen::ValidateAll(files, true) == 0 ? 0 : 1;
    if (argv[1][0] == 'p' && argc == 4) {
      mkdir(argv[3], 0755);
      return coursegen::WritePreviews(files, argv[3]) == 0 ? 0 : 1;
    }
  }
  std::fprintf(stderr, "usage: coursegen write DATADIR | validate DATADIR | preview DATADIR OUTDIR\n");
  return 2;
}
