#pragma once
// Fragment bursts: 32 small pieces flying from a kart or an item slot.
#include <cstdint>
#include "kit/types.h"

enum class FragmentSource : int32_t { Kart = 0, GreenComa = 1, MagnetComa = 2, Bakudan = 3, Ufo = 4 };

constexpr int FragmentBurstCount = 256;
constexpr int FragmentPiecesPerBurst = 32;

struct FragmentBurst {
  Vector3 position[FragmentPiecesPerBurst];
  Vector3 velocity[FragmentPiecesPerBurst];
  Vector3 rotation[FragmentPiecesPerBurst];
  Vector3 spin[FragmentPiecesPerBurst];
  int32_t state = 0;  // 0 free, otherwise the source + 1
  int32_t age = 0;
};
extern FragmentBurst FragmentBurstPool[FragmentBurstCount];

// Every burst's state to 0 (the course loader's last step).
void ClearFragmentBursts();
