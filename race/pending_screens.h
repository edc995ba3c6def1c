#pragma once
// The staff credits' scroll state, which the race sets when it hands over to the credits.
// Owned by the front-end; until its header declares it, a weak stand-in keeps the race linking.
#include <cstdint>

struct StaffCreditsScrollRecord {
  int32_t line = 0;  // 0..15 the lines, 16 a blank pass, 17 ends the scene
  int32_t y = 0;     // top of the line in pixels
  int32_t hold = 0;  // 0 rising slowly, 1..99 standing, 100 rising fast
};
__attribute__((weak)) StaffCreditsScrollRecord StaffCreditsScroll;
