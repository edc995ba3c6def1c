// front-end-shots: every front-end screen of the game, in the states that show its texts, saved as
// PNG files at 640x360 and 1280x720 (OUT/640x360/<stop>.png, OUT/1280x720/<stop>.png; both
// folders are made anew).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tour.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: front-end-shots DATA_BIN OUT_DIR\n");
    return 2;
  }
  // The kit's GL path on an offscreen window, and no sound device.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::filesystem::path dataBin = std::filesystem::absolute(argv[1]);
  const std::filesystem::path out = std::filesystem::absolute(argv[2]);
  int failures = 0;
  for (bool large : {false, true}) {
    const std::filesystem::path folder = out / (large ? "1280x720" : "640x360");
    const std::string error = front_end_tour::RunTour(folder, dataBin, large, front_end_tour::Output::Pictures);
    if (!error.empty()) {
      std::fprintf(stderr, "front-end-shots: %s: %s\n", folder.c_str(), error.c_str());
      ++failures;
      continue;
    }
    // The run's copies of the data and the save file, and its own records, are not wanted
    // beside the pictures.
    for (const char* leftover : {"Data.bin", "save.dat", "stderr.txt", "facts.txt"})
      std::filesystem::remove(folder / leftover);
    for (const std::string& stop : front_end_tour::StopNames())
      std::printf("%s\n", (folder / (stop + ".png")).c_str());
  }
  return failures == 0 ? 0 : 1;
}
