#pragma once
// The drawing surface, the off-screen targets and the fonts made at start-up.
#include <cstdint>
#include "kit/types.h"

struct ScreenSizeRecord {
  int32_t width = 640;
  int32_t height = 360;
};
extern ScreenSizeRecord ScreenSize;

// The scenes draw into SceneScreen, which the main loop copies to the back buffer.
extern KitHandle SceneScreen;
extern KitHandle MiniMapScreen;

struct FontSetRecord {
  KitHandle large = -1;
  KitHandle medium = -1;
  KitHandle small = -1;
};
extern FontSetRecord FontSet;

// Window caption and the caption of every fatal box.
extern const char* const GameCaption;
