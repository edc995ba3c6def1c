// Drawing without a window or GL context: the calls are checked as the GL path checks them,
// nothing is drawn, and text and picture draws are recorded per frame for tests.
#include "headless_draw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/system.h"
#include "kit/testing.h"
#include "kit_internal.h"
#include "model_object.h"
#include "sound_internal.h"

namespace {

// As large as SetScreenMode allows; there is no device to ask.
constexpr int kMaxTextureSize = 16384;

// An image or off-screen image of a headless session: sizes only, no pixels.
struct HeadlessImage : GlImage {
  uint64_t session = 0;
};

struct HeadlessShadowMap : KitObject {
  uint64_t session = 0;
};

struct HeadlessState {
  bool chosen = false;
  bool started = false;
  uint64_t session = 0;  // grows with every start; objects of older sessions are dead
  std::shared_ptr<HeadlessImage> backBuffer;
  std::shared_ptr<HeadlessImage> target;
  KitHandle targetHandle = DrawTargetBackBuffer;
  int clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
  std::shared_ptr<HeadlessShadowMap> shadowPass;
  DrawnFrame building;
  DrawnFrame presented;
};
HeadlessState gHeadless;

bool Ready() { return gHeadless.started; }

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Null unless a loaded image or off-screen image of this session.
std::shared_ptr<HeadlessImage> FindImage(KitHandle handle) {
  const HandleKind kind = GetKitHandleKind(handle);
  if (kind != HandleKind::Image && kind != HandleKind::OffscreenImage) return nullptr;
  auto image = std::dynamic_pointer_cast<HeadlessImage>(FindKitObject(handle, kind));
  if (!image || image->loadState.load() != 0 || image->session != gHeadless.session || !Ready()) return nullptr;
  return image;
}

std::shared_ptr<HeadlessShadowMap> FindShadowMap(KitHandle handle) {
  auto map = std::dynamic_pointer_cast<HeadlessShadowMap>(FindKitObject(handle, HandleKind::ShadowMap));
  if (!map || map->session != gHeadless.session || !Ready()) return nullptr;
  return map;
}

void ResetClip() {
  gHeadless.clipX1 = gHeadless.clipY1 = 0;
  gHeadless.clipX2 = gHeadless.target->width;
  gHeadless.clipY2 = gHeadless.target->height;
}

// A checked picture draw: recorded unless empty.
int RecordPicture(const std::shared_ptr<HeadlessImage>& image, KitHandle handle, DrawnPicture picture) {
  if (picture.width <= 0 || picture.height <= 0) return 0;
  if (image == gHeadless.target) return -1;  // a target cannot draw itself
  picture.image = handle;
  picture.target = gHeadless.targetHandle;
  gHeadless.building.pictures.push_back(picture);
  return 0;
}

// Shadow maps of a session that ended must not reach the GL renderer, which knows only its own.
void DropSessionShadowMaps() {
  ForEachKitObject(HandleKind::ShadowMap, [](KitHandle handle, KitObject& object) {
    if (dynamic_cast<HeadlessShadowMap*>(&object) != nullptr) RemoveKitObject(handle);
  });
}

}  // namespace

// ---------------------------------------------------------------- sessions

bool UsesHeadlessDrawing() { return gHeadless.chosen; }

bool StartHeadlessDrawing(int screenWidth, int screenHeight) {
  if (gHeadless.started || screenWidth <= 0 || screenHeight <= 0) return false;
  ++gHeadless.session;
  auto backBuffer = std::make_shared<HeadlessImage>();
  backBuffer->width = screenWidth;
  backBuffer->height = screenHeight;
  backBuffer->isTarget = true;
  backBuffer->session = gHeadless.session;
  gHeadless.backBuffer = backBuffer;
  gHeadless.target = backBuffer;
  gHeadless.targetHandle = DrawTargetBackBuffer;
  gHeadless.building = DrawnFrame{};
  gHeadless.presented = DrawnFrame{};
  gHeadless.started = true;
  ResetClip();
  // No audio device: sounds advance by the kit's clock, as with SDL's dummy driver.
  SetSoundClock(GetMilliseconds);
  return true;
}

void StopHeadlessDrawing() {
  if (!gHeadless.started) return;
  gHeadless.started = false;
  gHeadless.shadowPass.reset();
  gHeadless.target.reset();
  gHeadless.backBuffer.reset();
  DropSessionShadowMaps();
  SetSoundClock(nullptr);
  StopAllSoundVoices();
}

void PresentHeadlessFrame(int64_t flip) {
  gHeadless.presented = std::move(gHeadless.building);
  gHeadless.presented.flip = flip;
  gHeadless.building = DrawnFrame{};
}

void ResetHeadlessDrawing() {
  StopHeadlessDrawing();
  gHeadless = HeadlessState{};
}

int HeadlessMaxTextureSize() { return Ready() ? kMaxTextureSize : -1; }

void UseHeadlessDrawingForTesting(bool enabled) { gHeadless.chosen = enabled; }

const DrawnFrame& GetLastDrawnFrameForTesting() { return gHeadless.presented; }

// ---------------------------------------------------------------- draw targets and 2D

GlDrawTarget GetHeadlessDrawTarget() {
  GlDrawTarget t;
  if (!Ready()) return t;
  t.width = gHeadless.target->width;
  t.height = gHeadless.target->height;
  t.clipX1 = gHeadless.clipX1;
  t.clipY1 = gHeadless.clipY1;
  t.clipX2 = gHeadless.clipX2;
  t.clipY2 = gHeadless.clipY2;
  return t;
}

KitHandle HeadlessCreateOffscreenImage(int width, int height, int alpha) {
  if (!Ready() || width <= 0 || height <= 0 || width > kMaxTextureSize || height > kMaxTextureSize) return -1;
  auto image = std::make_shared<HeadlessImage>();
  image->width = width;
  image->height = height;
  image->hasAlpha = alpha != 0;
  image->isTarget = true;
  image->session = gHeadless.session;
  return AddKitObject(HandleKind::OffscreenImage, image);
}

int HeadlessSelectDrawTarget(KitHandle target) {
  if (!Ready()) return -1;
  std::shared_ptr<HeadlessImage> next;
  if (target == DrawTargetBackBuffer) {
    next = gHeadless.backBuffer;
  } else {
    if (GetKitHandleKind(target) != HandleKind::OffscreenImage) return -1;
    next = FindImage(target);
    if (!next) return -1;
  }
  gHeadless.target = next;
  gHeadless.targetHandle = target;
  ResetClip();
  return 0;
}

int HeadlessClear() { return Ready() ? 0 : -1; }

int HeadlessSetClipRectangle(int x1, int y1, int x2, int y2) {
  if (!Ready()) return -1;
  const int w = gHeadless.target->width, h = gHeadless.target->height;
  gHeadless.clipX1 = std::clamp(x1, 0, w);
  gHeadless.clipY1 = std::clamp(y1, 0, h);
  gHeadless.clipX2 = std::clamp(x2, gHeadless.clipX1, w);
  gHeadless.clipY2 = std::clamp(y2, gHeadless.clipY1, h);
  return 0;
}

int HeadlessDrawRegion(float x, float y, int srcX, int srcY, int width, int height, KitHandle image,
                       int transparency, int mirror) {
  if (!Ready()) return -1;
  auto found = FindImage(image);
  if (!found) return -1;
  return RecordPicture(found, image,
                       {.srcX = srcX, .srcY = srcY, .width = width, .height = height, .x = x, .y = y,
                        .transparency = transparency, .mirror = mirror});
}

int HeadlessDrawWholeImage(float x, float y, KitHandle image, int transparency, int mirror) {
  auto found = FindImage(image);
  if (!found) return -1;
  return HeadlessDrawRegion(x, y, 0, 0, found->width, found->height, image, transparency, mirror);
}

int HeadlessDrawRotated(float cx, float cy, int srcX, int srcY, int width, int height, double scale, double angle,
                        KitHandle image, int transparency, int mirror, bool wholeImage) {
  if (!Ready()) return -1;
  auto found = FindImage(image);
  if (!found) return -1;
  if (scale == 0.0 || !std::isfinite(scale) || !std::isfinite(angle)) return 0;
  return RecordPicture(found, image,
                       {.srcX = wholeImage ? 0 : srcX, .srcY = wholeImage ? 0 : srcY,
                        .width = wholeImage ? found->width : width, .height = wholeImage ? found->height : height,
                        .x = cx, .y = cy, .rotated = true, .scale = scale, .angle = angle,
                        .transparency = transparency, .mirror = mirror});
}

int HeadlessFillRectangle() { return Ready() ? 0 : -1; }

KitHandle HeadlessLoadImageFile(const char* path) {
  auto image = std::make_shared<HeadlessImage>();
  image->session = gHeadless.session;
  HeadlessImage* raw = image.get();  // the load holds its own reference to the object
  // Decoded on the CPU like the GL path's images, so a damaged file fails the same way; only
  // the sizes are kept.
  return StartImageFileLoad(
      image, path,
      [](std::shared_ptr<CpuImage> cpu) { return cpu->width <= kMaxTextureSize && cpu->height <= kMaxTextureSize; },
      // Where the GL path uploads: only a running session can take the image.
      [raw]() { return Ready() && raw->session == gHeadless.session; });
}

// ---------------------------------------------------------------- text

int HeadlessDrawText(int x, int y, std::string_view text, PackedColor color, PackedColor edgeColor, KitHandle font) {
  if (!Ready()) return -1;
  DrawnText t;
  t.text = std::string(text);
  t.font = font;
  t.x = x;
  t.y = y;
  t.color = color;
  t.edgeColor = edgeColor;
  t.target = gHeadless.targetHandle;
  gHeadless.building.texts.push_back(std::move(t));
  return 0;
}

// ---------------------------------------------------------------- 3D

int HeadlessDrawModel(KitHandle model, int onlyFrame) {
  auto object = FindModelObject(model);
  if (!object || object->loadState.load() != 0 || !object->geometry) return -1;
  if (onlyFrame >= 0 && size_t(onlyFrame) >= object->geometry->frames.size()) return -1;
  return Ready() ? 0 : -1;
}

KitHandle HeadlessCreateShadowMap(int width, int height) {
  if (width <= 0 || height <= 0 || !Ready()) return -1;
  auto map = std::make_shared<HeadlessShadowMap>();
  map->session = gHeadless.session;
  return AddKitObject(HandleKind::ShadowMap, map);
}

int HeadlessSetShadowMapDirection(KitHandle map, Vector3 direction) {
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!FindShadowMap(map) || !Finite(direction) || !(length > 1e-6f)) return -1;
  return 0;
}

int HeadlessSetShadowMapArea(KitHandle map, Vector3 minPosition, Vector3 maxPosition) {
  if (!FindShadowMap(map) || !Finite(minPosition) || !Finite(maxPosition)) return -1;
  return 0;
}

int HeadlessBeginShadowMapDrawing(KitHandle map) {
  auto found = FindShadowMap(map);
  if (!found || gHeadless.shadowPass) return -1;
  gHeadless.shadowPass = found;
  return 0;
}

int HeadlessEndShadowMapDrawing() {
  if (!gHeadless.shadowPass) return -1;
  gHeadless.shadowPass.reset();
  return 0;
}

int HeadlessAttachShadowMap(int slot, KitHandle map) {
  if (slot != 0) return -1;
  if (map == -1) return 0;
  return FindShadowMap(map) ? 0 : -1;
}
