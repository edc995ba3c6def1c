#pragma once
// Colours and shapes shared by the 3D models and their portraits, so a figure or kart looks the
// same on the select screens as in the race.
#include "canvas.h"

namespace datagen {

enum class HairStyle { Twintails, Ponytail, Long, Bob, Bun, Short, Spiky, Cap };

struct FigureLook {
  const char* name;  // shown on the portrait
  bool girl;
  HairStyle hair;
  Rgba hairColor;
  Rgba skinColor;
  Rgba outfitColor;
  Rgba accentColor;  // ribbon, scarf or cap band
  Rgba eyeColor;
  float height;      // relative body height 0.9..1.1
};
const FigureLook& GetFigureLook(int figure);  // 0..23

enum class KartPattern { Plain, Stars, Dots, Flowers, Gold, Rainbow };
struct KartLook {
  Rgba body;
  Rgba trim;
  KartPattern pattern;
};
const KartLook& GetKartLook(int type);  // 0..7; 8 = the computer kart

}  // namespace datagen
