#pragma once
// A sound the tests can start and watch, shared by the suites that listen to the race.
#include <cstdint>
#include <cstring>

#include "kit/sound.h"

namespace test_support {

// A short mono 16-bit WAV; no audio device runs, so a started sound plays until stopped.
inline KitHandle MakeTestSound() {
  constexpr uint32_t frames = 4410, dataBytes = frames * 2;
  static uint8_t b[44 + dataBytes];
  size_t at = 0;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at++] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto u16 = [&](uint16_t v) {
    b[at++] = static_cast<uint8_t>(v);
    b[at++] = static_cast<uint8_t>(v >> 8);
  };
  auto tag = [&](const char* t) {
    std::memcpy(b + at, t, 4);
    at += 4;
  };
  tag("RIFF");
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  tag("data");
  u32(dataBytes);
  for (uint32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>((i % 100) * 300));
  return LoadSoundFromMemory(b, at, 3);
}

}  // namespace test_support
