#pragma once
// The checks a drawing call passes before it goes to the GL path or to headless drawing: each
// public drawing operation runs them once, so the two paths refuse and accept alike (internal to
// the kit, main thread only). Their lookups answer for the path in use.
#include <array>
#include <memory>

#include "gl_state.h"
#include "model_object.h"

// The kit has started, with a context or headless.
bool DrawingReady();
// The largest side an off-screen image may have; -1 before the kit starts.
int DrawingMaxTextureSize();
// A loaded image or off-screen image that can be drawn (not deleted, loaded, of the running
// context or session); null otherwise.
std::shared_ptr<GlImage> FindDrawableImage(KitHandle handle);
// The back buffer or an off-screen image that SelectDrawTarget can select; null otherwise.
std::shared_ptr<GlImage> FindDrawTarget(KitHandle target);
// A draw of a width x height region of image (null: none found): -1 refused (the kit not started,
// no picture, or the picture is the target being drawn into), 0 nothing to draw, 1 to be drawn.
int CheckPictureDraw(const GlImage* image, int width, int height);
// The same for a rotated draw, where a scale of 0 or a scale or angle that is not finite draws
// nothing.
int CheckRotatedDraw(const GlImage* image, int width, int height, double scale, double angle);
// The clip SetClipRectangle(x1, y1, x2, y2) sets on a target of the given size: x1, y1, x2, y2
// within it, x1 <= x2 and y1 <= y2.
std::array<int, 4> ClampClip(int x1, int y1, int x2, int y2, int width, int height);
// The model DrawModel (onlyFrame -1) or DrawModelFrame may draw; null when the call is refused.
std::shared_ptr<ModelObject> FindDrawableModel(KitHandle model, int onlyFrame);
