/*
 * Runs picture snapshots. RunPictureSnapshot checks for an output path, runs a render callback
 * inside a fresh temporary directory and removes that directory afterwards. A render ends with
 * SaveFrameAndShutDown, which saves the back buffer as a PNG and stops the kit.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "kit/system.h"
#include "kit/testing.h"
#include "snapshot.h"

int RunPictureSnapshot(const char* name, int argc, char** argv, int (*render)(const std::string& outPath)) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kit-snapshot %s OUT.png\n", name);
    return 2;
  }
  // Made absolute before the directory change, so a relative OUT.png still names a path under the
  // caller's directory.
  std::filesystem::path out = std::filesystem::absolute(argv[1]);
  char tmpl[] = "/tmp/kit_snapshot_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);
  int rc = render(out.string());
  std::filesystem::current_path(old);
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  return rc;
}

int SaveFrameAndShutDown(const char* name, const std::string& outPath) {
  FlipScreen();
  bool ok = SaveBackBufferPngForTesting(outPath.c_str());
  ShutDownKit();
  if (!ok) {
    std::fprintf(stderr, "kit-snapshot %s: cannot write %s\n", name, outPath.c_str());
    return 1;
  }
  std::printf("%s\n", outPath.c_str());
  return 0;
}
