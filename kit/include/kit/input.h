#pragma once
// Keyboard snapshot by scan code.
#include <cstdint>

enum class KeyCode : int32_t {
  Escape = 1, Tab = 15, R = 19, Enter = 28, Z = 44, X = 45, C = 46, V = 47,
  Up = 200, Left = 203, Right = 205, Down = 208
};

// Fills 256 bytes, 1 while the key is held, indexed by scan code.
int ReadAllKeyStates(uint8_t keys[256]);
