// The checks both drawing paths share, with lookups that answer for the path in use.
#include "draw_checks.h"

#include <algorithm>
#include <cmath>

#include "draw2d_state.h"
#include "headless_draw.h"
#include "kit/draw2d.h"

bool DrawingReady() { return UsesHeadlessDrawing() ? HeadlessReady() : IsDraw2DReady(); }

// The headless path reports its own fixed limit; the GL path answers -1 until 2D drawing is ready,
// then asks the driver.
int DrawingMaxTextureSize() {
  if (UsesHeadlessDrawing()) return HeadlessMaxTextureSize();
  if (!IsDraw2DReady()) return -1;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  return maxSize;
}

std::shared_ptr<GlImage> FindDrawableImage(KitHandle handle) {
  if (UsesHeadlessDrawing()) return HeadlessFindImage(handle);
  HandleKind kind = GetKitHandleKind(handle);
  // Only loaded images and off-screen images pass; any other handle kind, such as a font or model,
  // gives null before the table is searched.
  if (kind != HandleKind::Image && kind != HandleKind::OffscreenImage) return nullptr;
  auto img = FindKitObjectAs<GlImage>(handle, kind);
  // A found object that fails Usable() is refused the same way as one not found.
  if (!img || !img->Usable()) return nullptr;
  return img;
}

std::shared_ptr<GlImage> FindDrawTarget(KitHandle target) {
  // The back-buffer constant maps to the back buffer of the path in use.
  if (target == DrawTargetBackBuffer) return UsesHeadlessDrawing() ? HeadlessBackBuffer() : gDraw.backBuffer;
  // Loaded images are not targets, so only off-screen handles reach the drawable lookup.
  if (GetKitHandleKind(target) != HandleKind::OffscreenImage) return nullptr;
  return FindDrawableImage(target);
}

int CheckPictureDraw(const GlImage* image, int width, int height) {
  if (!DrawingReady() || !image) return -1;
  // Size is checked before the self-draw test, so a 0-wide draw of the target onto itself gives 0,
  // not -1.
  if (width <= 0 || height <= 0) return 0;
  const GlImage* target = UsesHeadlessDrawing() ? HeadlessDrawTargetImage() : gDraw.target.get();
  return image == target ? -1 : 1;  // a target cannot draw itself
}

int CheckRotatedDraw(const GlImage* image, int width, int height, double scale, double angle) {
  if (!DrawingReady() || !image) return -1;
  // These run before CheckPictureDraw, so a NaN scale gives 0 even when the image is the target.
  if (scale == 0.0 || !std::isfinite(scale) || !std::isfinite(angle)) return 0;
  return CheckPictureDraw(image, width, height);
}

std::array<int, 4> ClampClip(int x1, int y1, int x2, int y2, int width, int height) {
  // With width 200, x1 -5 gives left 0; x2 300 then clamps to 200.
  const int left = std::clamp(x1, 0, width), top = std::clamp(y1, 0, height);
  // The far edges clamp from the near ones: x1 50 with x2 10 gives x2 50, an empty clip.
  return {left, top, std::clamp(x2, left, width), std::clamp(y2, top, height)};
}

std::shared_ptr<ModelObject> FindDrawableModel(KitHandle model, int onlyFrame) {
  auto object = FindModelObject(model);
  // A nonzero loadState, or a model with no geometry, is refused.
  if (!object || object->loadState.load() != 0 || !object->geometry) return nullptr;
  // onlyFrame -1 skips the frame check; any other index must be below the frame count.
  if (onlyFrame >= 0 && size_t(onlyFrame) >= object->geometry->frames.size()) return nullptr;
  return object;
}
