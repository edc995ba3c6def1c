#pragma once
// Drawing without a window or GL context (internal to the kit), chosen by a test seam before
// InitializeKit. Each public drawing operation runs the checks both paths share (draw_checks.h),
// whose lookups answer from here under headless drawing, then hands its call here: nothing is
// drawn; text and picture draws are recorded for the frame being built.
#include <memory>
#include <string_view>

#include "gl_state.h"
#include "kit/testing.h"
#include "kit/types.h"
#include "render3d_shadow_maps.h"

// True from UseHeadlessDrawingForTesting(true) on, whether or not the kit has started.
bool UsesHeadlessDrawing();

// Called by InitializeKit and ShutDownKit in place of the window, the context and the audio device.
bool StartHeadlessDrawing(int screenWidth, int screenHeight);
void StopHeadlessDrawing();
// Called by FlipScreen: the frame being built becomes the presented one.
void PresentHeadlessFrame(int64_t flip);
// Called by ResetKitForTesting after the kit was shut down.
void ResetHeadlessDrawing();

// A session runs: between StartHeadlessDrawing and StopHeadlessDrawing.
bool HeadlessReady();
int HeadlessMaxTextureSize();

// --- Draw targets and 2D drawing (draw2d_*.cpp); the calls were checked ---
GlDrawTarget GetHeadlessDrawTarget();
// A loaded image or off-screen image of this session; null otherwise.
std::shared_ptr<GlImage> HeadlessFindImage(KitHandle handle);
std::shared_ptr<GlImage> HeadlessBackBuffer();
const GlImage* HeadlessDrawTargetImage();
KitHandle HeadlessCreateOffscreenImage(int width, int height, int alpha);
void HeadlessSelectDrawTarget(KitHandle handle, std::shared_ptr<GlImage> target);
void HeadlessSetClip(int x1, int y1, int x2, int y2);
// Records a picture draw in the frame being built, into the current target.
void HeadlessRecordPicture(DrawnPicture picture);
KitHandle HeadlessLoadImageFile(const char* path);

// --- Text (text_draw.cpp); the call was checked ---
void HeadlessRecordText(int x, int y, std::string_view text, PackedColor color, PackedColor edgeColor,
                        KitHandle font);

// --- Shadow maps (render3d_shadow_maps.cpp); the calls were checked ---
KitHandle HeadlessCreateShadowMap();
// A shadow map of this session; null otherwise.
std::shared_ptr<ShadowMapObject> HeadlessFindShadowMap(KitHandle handle);
bool HeadlessShadowPassActive();
void HeadlessBeginShadowPass(std::shared_ptr<ShadowMapObject> map);
void HeadlessEndShadowPass();
