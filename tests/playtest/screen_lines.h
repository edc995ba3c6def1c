// Texts as a player reads them off a screen, in the form the player's runs save them:
// "<font> <x>,<y> <colour> <text>" with x "c" for a centred text. Written for 640x360; the
// 1280x720 layout doubles every position.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace player {

constexpr int kCentred = -1;

struct Layout {
  int scale = 1;  // 2 at 1280x720
  bool large() const { return scale == 2; }

  std::string Text(const char* font, int x, int y, const char* colour, const std::string& text) const {
    const std::string at = x == kCentred ? "c" : std::to_string(x * scale);
    return std::string(font) + " " + at + "," + std::to_string(y * scale) + " " + colour + " " + text;
  }
  // The same at positions given for each layout.
  std::string TextAt(const char* font, int x640, int y640, int x1280, int y1280, const char* colour,
                     const std::string& text) const {
    const int x = large() ? x1280 : x640, y = large() ? y1280 : y640;
    const std::string xText = x == kCentred ? "c" : std::to_string(x);
    return std::string(font) + " " + xText + "," + std::to_string(y) + " " + colour + " " + text;
  }
};

// Lines every title screen shows under the prompt or the menu.
inline std::vector<std::string> TitleFooter(const Layout& at) {
  return {at.TextAt("small", 550, 90, 1120, 180, "white", "ver.1.16"),
          at.TextAt("small", kCentred, 340, kCentred, 690, "white", "(C) 2009-2011 クルリナ2 制作")};
}

// The title waiting for Enter.
inline std::vector<std::string> TitlePrompt(const Layout& at) {
  std::vector<std::string> lines = TitleFooter(at);
  lines.push_back(at.Text("large", kCentred, 280, "white", "Enterキーでスタート!!"));
  return lines;
}

// The screen holds exactly these texts (the order they are drawn in does not matter). A
// difference is reported line by line, readable as the player would read it.
inline void ExpectTexts(std::vector<std::string> shown, std::vector<std::string> want, const std::string& screen) {
  std::sort(shown.begin(), shown.end());
  std::sort(want.begin(), want.end());
  if (shown == want) return;
  std::vector<std::string> missing, unexpected;
  std::set_difference(want.begin(), want.end(), shown.begin(), shown.end(), std::back_inserter(missing));
  std::set_difference(shown.begin(), shown.end(), want.begin(), want.end(), std::back_inserter(unexpected));
  std::string report = "on the screen \"" + screen + "\"";
  for (const std::string& line : missing) report += "\n  missing:    " + line;
  for (const std::string& line : unexpected) report += "\n  unexpected: " + line;
  ADD_FAILURE() << report;
}

}  // namespace player
