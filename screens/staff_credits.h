#pragma once
// The staff credits shown after the last Grand Prix cup: sixteen lines rising one at a time.
#include <cstdint>

struct StaffCreditsScrollRecord {
  int32_t line = 0;  // 0..15 the lines, 16 a blank pass, 17 ends the scene
  int32_t y = 0;     // top of the line in pixels
  int32_t hold = 0;  // 0 rising slowly, 1..99 standing, 100 rising fast
};
// Set up by the credits themselves when the race hands over to them.
extern StaffCreditsScrollRecord StaffCreditsScroll;

constexpr int StaffCreditLineCount = 16;
extern const char* const StaffCreditLines[StaffCreditLineCount];
