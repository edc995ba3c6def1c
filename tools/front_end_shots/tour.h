// A tour of every front-end screen through the real game: scripted keys open each screen and put
// it in the states that show its texts. At each stop the child process either saves the screen
// as a PNG (drawn with GL) or, drawn headless, writes down the frame picture the screen showed
// and a box for each text, so that the texts can be checked against the picture's panels.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace front_end_tour {

enum class Output { Pictures, Texts };

// The name of every stop, in the order the tour reaches them.
std::vector<std::string> StopNames();

// Runs the whole tour at 640x360 or 1280x720 in `folder`, which gets a copy of Data.bin and the
// save file the tour needs; each leg of it is one child process. Pictures: "<stop>.png" for
// every stop; texts: "texts.txt". Returns "" or what went wrong (a run that failed or a stop
// never reached).
std::string RunTour(const std::filesystem::path& folder, const std::filesystem::path& dataBin, bool large,
                    Output output);

struct ShownText {
  std::string font;  // large, medium or small
  int x = 0, y = 0, width = 0;
  std::string text;
};
struct ShownScreen {
  std::string stop;
  std::string picture;  // the file name of the full-screen picture under the texts
  std::vector<ShownText> texts;
};
// What "texts.txt" in the folder holds, stop by stop.
std::vector<ShownScreen> ReadShownScreens(const std::filesystem::path& folder);

}  // namespace front_end_tour
