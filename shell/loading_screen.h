#pragma once
// The loading screen shown while the asset tables load in the background, and its failure tests.
#include <cstdint>
#include "kit/types.h"

struct LoadingStateRecord {
  int32_t totalRequests = 0;  // loads pending right after queueing
  int32_t doneRequests = 0;
  float progress = 0;         // 0..1
  // 0, or -1 once a handle of the class reported failure.
  int32_t musicFailed = 0;
  int32_t soundEffectsFailed = 0;
  int32_t texturesFailed = 0;
  int32_t modelsFailed = 0;
  int32_t backgroundModelsFailed = 0;
};
extern LoadingStateRecord LoadingState;

// The two pictures loaded at once before the queue (same files at both resolutions).
extern KitHandle LoadingMascotImage;  // three cells of 40 x 120 side by side
extern KitHandle LoadingWaitImage;    // 200 x 120
constexpr const char* LoadingMascotPath = "Data\\LoadingTexture\\Sorubel.dds";
constexpr const char* LoadingWaitPath = "Data\\LoadingTexture\\Wait.dds";

// Positions of the loading screen at one resolution.
struct LoadingLayout {
  int width;       // the screen's, for the pictures' x and the bar's length
  int mascotY;
  int waitY;
  int barY1, barY2;
  int textCenterX;
  int textY;
};
LoadingLayout GetLoadingLayout(int32_t resolution);

// Marks a class failed when any handle of its table reports -1 (music and sound effects only
// when switched on). A mark once set stays set.
void PollLoadFailures();
// progress from the pending count (doneRequests too).
void UpdateLoadingProgress(int pending);

// The box text of the first failed class (models, textures, music, sound effects), or null.
const char* GetLoadFailureText(const LoadingStateRecord& state);

// Runs the loading frames until nothing is pending or the window closes, then tests the
// failures. Returns 0 to go on; -1 after a failure box and ShutDownKit.
int RunLoadingScreen();

void ResetLoadingStateForTesting();
