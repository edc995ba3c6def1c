// Words and numbers as the game shows them, written out for the runs that read its screens.
#pragma once

#include <cstdint>

namespace player {

inline const char* const kCupNames[] = {"マウンテンカップ", "シティカップ", "砂漠カップ", "海岸カップ"};

struct KartTexts {
  const char* name;
  const char* stars[3];  // top speed, acceleration, handling
};
inline const KartTexts kKarts[] = {
    {"黄緑色のカート", {"★★★", "★★★", "★★★★"}},     {"水色のカート", {"★★", "★★★★★", "★★★"}},
    {"桃色のカート", {"★★★★★", "★★", "★★★"}},       {"星模様のカート", {"★★★★★★", "★★★★", "★★"}},
    {"水玉模様のカート", {"★★★★", "★★★★★", "★★★"}}, {"花模様のカート", {"★★★", "★★★★", "★★★★★"}},
    {"金のカート", {"★★★", "★★★★★★", "★★★★★"}},     {"レインボーのカート", {"★★★★", "★★★★", "★★★★★★"}},
};
inline const char* const kRatingLabels[] = {"最大スピード", "        加速", "ハンドリング"};

}  // namespace player
