// datagen OUTDIR [--preview DIR] [--tree]: generates every asset, packs it into OUTDIR/Data.bin
// (checked by reading every file back), with --tree also as loose files OUTDIR/Data/..., and
// with --preview PNG pictures of every texture and a contact sheet of the models.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "course_gen.h"
#include "generate.h"
#include "image_files.h"
#include "pack.h"

namespace {

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, preview;
  bool tree = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
      preview = argv[++i];
    } else if (std::strcmp(argv[i], "--tree") == 0) {
      tree = true;
    } else if (out.empty()) {
      out = argv[i];
    } else {
      std::fprintf(stderr, "usage: datagen OUTDIR [--preview DIR] [--tree]\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: datagen OUTDIR [--preview DIR] [--tree]\n");
    return 2;
  }
  std::vector<datagen::Preview> previews;
  datagen::FileSet files = datagen::GenerateAll(preview.empty() ? nullptr : &previews);
  // The course packages, checked as the game loads them: a broken course fails the build.
  if (coursegen::AddCoursePackages(&files, preview) != 0) return 1;

  if (!MakeDirs(out)) {
    std::fprintf(stderr, "datagen: cannot make %s\n", out.c_str());
    return 1;
  }
  // The game reads only Data.bin; the loose tree is for looking at and for tools.
  for (const auto& [path, bytes] : files) {
    if (!tree) break;
    std::string p = out + "/" + path;
    for (char& ch : p)
      if (ch == '\\') ch = '/';
    if (!MakeDirs(p.substr(0, p.rfind('/'))) || !datagen::WriteFileBytes(p, bytes)) {
      std::fprintf(stderr, "datagen: cannot write %s\n", p.c_str());
      return 1;
    }
  }
  if (!preview.empty()) {
    if (!MakeDirs(preview)) {
      std::fprintf(stderr, "datagen: cannot make %s\n", preview.c_str());
      return 1;
    }
    for (const datagen::Preview& pv : previews)
      if (!datagen::WriteFileBytes(preview + "/" + pv.name, pv.png)) {
        std::fprintf(stderr, "datagen: cannot write %s/%s\n", preview.c_str(), pv.name.c_str());
        return 1;
      }
  }
  std::string error;
  if (!datagen::PackArchive(files, out + "/Data.bin", &error)) {
    std::fprintf(stderr, "datagen: %s\n", error.c_str());
    return 1;
  }
  std::printf("datagen: %zu files\n", files.size());
  return 0;
}
