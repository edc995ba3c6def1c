#pragma once
// The fixed values of the archive scrambler, shared by the reader and the archive writer.
// An archive can only be read with the values that wrote it: never change them.
#include <cstdint>

inline constexpr int kArchiveKeySize = 12;

// Stands for every byte of the key string when no key string is set.
inline constexpr uint8_t kArchiveKeyFillerByte = 0xAA;

// Every byte of the fallback key (used as it is, without the per-position transformation).
inline constexpr uint8_t kArchiveFallbackKeyByte = 0xB5;

// The per-position transformation of key byte i: XOR, rotate left, add; each step is
// invertible, so each position maps the 256 byte values one to one.
struct ArchiveKeyStep {
  uint8_t xorWith;
  uint8_t rotate;  // 0..7
  uint8_t add;
};

inline constexpr ArchiveKeyStep kArchiveKeySteps[kArchiveKeySize] = {
    {0x5A, 3, 0x1F}, {0xC3, 5, 0x73}, {0x3C, 1, 0xA9}, {0x96, 6, 0x4D},
    {0x0F, 2, 0xE1}, {0x69, 7, 0x35}, {0xF0, 4, 0x8B}, {0x27, 1, 0xC7},
    {0xB4, 5, 0x11}, {0x4B, 3, 0x9F}, {0xD2, 6, 0x67}, {0x81, 2, 0xDB},
};

constexpr uint8_t TransformArchiveKeyByte(int position, uint8_t b) {
  const ArchiveKeyStep& s = kArchiveKeySteps[position];
  uint8_t x = static_cast<uint8_t>(b ^ s.xorWith);
  x = static_cast<uint8_t>((x << s.rotate) | (x >> ((8 - s.rotate) & 7)));
  return static_cast<uint8_t>(x + s.add);
}
