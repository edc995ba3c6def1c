#pragma once
// The choices the settings dialog makes at every start, read by every scene.
#include <cstdint>

enum class ScreenResolution : int32_t { Small = 0, Large = 1 };  // 640x360, 1280x720

// Written only by the dialog's start button; read-only for the rest of the run.
struct GameSettingsRecord {
  int32_t resolution = 0;  // ScreenResolution
  int32_t fullScreen = 0;
  int32_t lightweightFigureModels = 0;
  int32_t antiAliasing = 0;
  int32_t showFrameRate = 0;
  int32_t highQualityFonts = 0;
  int32_t music = 0;
  int32_t soundEffects = 0;
  int32_t shadows = 0;
  int32_t smoothCourseTextures = 0;
};
extern GameSettingsRecord GameSettings;
