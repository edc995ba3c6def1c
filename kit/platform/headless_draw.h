#pragma once
// Drawing without a window or GL context (internal to the kit), chosen by a test seam before
// InitializeKit. Each public drawing entry point of the platform starts with a short guard that
// hands its call here: the call is checked as the GL path checks it and draws nothing; text and
// picture draws are recorded for the frame being built.
#include <string_view>

#include "gl_state.h"
#include "kit/draw2d.h"
#include "kit/types.h"

// True from UseHeadlessDrawingForTesting(true) on, whether or not the kit has started.
bool UsesHeadlessDrawing();

// Called by InitializeKit and ShutDownKit in place of the window, the context and the audio device.
bool StartHeadlessDrawing(int screenWidth, int screenHeight);
void StopHeadlessDrawing();
// Called by FlipScreen: the frame being built becomes the presented one.
void PresentHeadlessFrame(int64_t flip);
// Called by ResetKitForTesting after the kit was shut down.
void ResetHeadlessDrawing();

int HeadlessMaxTextureSize();

// --- Draw targets and 2D drawing (draw2d.cpp) ---
GlDrawTarget GetHeadlessDrawTarget();
KitHandle HeadlessCreateOffscreenImage(int width, int height, int alpha);
int HeadlessSelectDrawTarget(KitHandle target);
int HeadlessClear();  // ClearScreen and ClearDepthBuffer
int HeadlessSetClipRectangle(int x1, int y1, int x2, int y2);
int HeadlessDrawRegion(float x, float y, int srcX, int srcY, int width, int height, KitHandle image,
                       int transparency, int mirror);
int HeadlessDrawWholeImage(float x, float y, KitHandle image, int transparency, int mirror);
int HeadlessDrawRotated(float cx, float cy, int srcX, int srcY, int width, int height, double scale,
                        double angle, KitHandle image, int transparency, int mirror, bool wholeImage);
int HeadlessFillRectangle();  // FillRectangle and DrawRectangle
KitHandle HeadlessLoadImageFile(const char* path);

// --- Text (text_draw.cpp); the font handle was checked by the caller ---
int HeadlessDrawText(int x, int y, std::string_view text, PackedColor color, PackedColor edgeColor,
                     KitHandle font);

// --- 3D (render3d.cpp) ---
int HeadlessDrawModel(KitHandle model, int onlyFrame);
KitHandle HeadlessCreateShadowMap(int width, int height);
int HeadlessSetShadowMapDirection(KitHandle map, Vector3 direction);
int HeadlessSetShadowMapArea(KitHandle map, Vector3 minPosition, Vector3 maxPosition);
int HeadlessBeginShadowMapDrawing(KitHandle map);
int HeadlessEndShadowMapDrawing();
int HeadlessAttachShadowMap(int slot, KitHandle map);
