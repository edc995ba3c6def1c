// Drawing without a window or GL context: the calls, checked as the GL path's are, draw nothing;
// text and picture draws are recorded per frame for tests.
#include "headless_draw.h"

#include <string>

#include "kit/system.h"
#include "kit_internal.h"
#include "sound_internal.h"

namespace {

// As large as SetScreenMode allows; there is no device to ask.
constexpr int kMaxTextureSize = 16384;

// An image or off-screen image of a headless session: sizes only, no pixels.
struct HeadlessImage : GlImage {
  uint64_t session = 0;
};

// Holds no GL names, so it is never usable for drawing.
struct HeadlessShadowMap : ShadowMapObject {
  uint64_t session = 0;
};

struct HeadlessState {
  bool chosen = false;
  bool started = false;
  uint64_t session = 0;  // grows with every start; objects of older sessions are dead
  std::shared_ptr<HeadlessImage> backBuffer;
  std::shared_ptr<GlImage> target;
  KitHandle targetHandle = DrawTargetBackBuffer;
  int clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
  std::shared_ptr<ShadowMapObject> shadowPass;
  DrawnFrame building;
  DrawnFrame presented;
};
HeadlessState gHeadless;

bool Ready() { return gHeadless.started; }

void ResetClip() {
  gHeadless.clipX1 = gHeadless.clipY1 = 0;
  gHeadless.clipX2 = gHeadless.target->width;
  gHeadless.clipY2 = gHeadless.target->height;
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

bool HeadlessReady() { return Ready(); }

int HeadlessMaxTextureSize() { return Ready() ? kMaxTextureSize : -1; }

void UseHeadlessDrawingForTesting(bool enabled) { gHeadless.chosen = enabled; }

const DrawnFrame& GetLastDrawnFrameForTesting() { return gHeadless.presented; }

// ---------------------------------------------------------------- draw targets and 2D

GlDrawTarget GetHeadlessDrawTarget() {
  if (!Ready()) return {};
  return DescribeDrawTarget(*gHeadless.target, gHeadless.clipX1, gHeadless.clipY1, gHeadless.clipX2,
                            gHeadless.clipY2);
}

std::shared_ptr<GlImage> HeadlessFindImage(KitHandle handle) {
  const HandleKind kind = GetKitHandleKind(handle);
  if (kind != HandleKind::Image && kind != HandleKind::OffscreenImage) return nullptr;
  auto image = std::dynamic_pointer_cast<HeadlessImage>(FindKitObject(handle, kind));
  if (!image || image->loadState.load() != 0 || image->session != gHeadless.session || !Ready()) return nullptr;
  return image;
}

std::shared_ptr<GlImage> HeadlessBackBuffer() { return gHeadless.backBuffer; }

const GlImage* HeadlessDrawTargetImage() { return gHeadless.target.get(); }

KitHandle HeadlessCreateOffscreenImage(int width, int height, int alpha) {
  auto image = std::make_shared<HeadlessImage>();
  image->width = width;
  image->height = height;
  image->hasAlpha = alpha != 0;
  image->isTarget = true;
  image->session = gHeadless.session;
  return AddKitObject(HandleKind::OffscreenImage, image);
}

void HeadlessSelectDrawTarget(KitHandle handle, std::shared_ptr<GlImage> target) {
  gHeadless.target = std::move(target);
  gHeadless.targetHandle = handle;
  ResetClip();
}

void HeadlessSetClip(int x1, int y1, int x2, int y2) {
  gHeadless.clipX1 = x1;
  gHeadless.clipY1 = y1;
  gHeadless.clipX2 = x2;
  gHeadless.clipY2 = y2;
}

void HeadlessRecordPicture(DrawnPicture picture) {
  picture.target = gHeadless.targetHandle;
  gHeadless.building.pictures.push_back(picture);
}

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

void HeadlessRecordText(int x, int y, std::string_view text, PackedColor color, PackedColor edgeColor,
                        KitHandle font) {
  DrawnText t;
  t.text = std::string(text);
  t.font = font;
  t.x = x;
  t.y = y;
  t.color = color;
  t.edgeColor = edgeColor;
  t.target = gHeadless.targetHandle;
  gHeadless.building.texts.push_back(std::move(t));
}

// ---------------------------------------------------------------- shadow maps

KitHandle HeadlessCreateShadowMap() {
  auto map = std::make_shared<HeadlessShadowMap>();
  map->session = gHeadless.session;
  return AddKitObject(HandleKind::ShadowMap, map);
}

std::shared_ptr<ShadowMapObject> HeadlessFindShadowMap(KitHandle handle) {
  auto map = std::dynamic_pointer_cast<HeadlessShadowMap>(FindKitObject(handle, HandleKind::ShadowMap));
  if (!map || map->session != gHeadless.session || !Ready()) return nullptr;
  return map;
}

bool HeadlessShadowPassActive() { return gHeadless.shadowPass != nullptr; }

void HeadlessBeginShadowPass(std::shared_ptr<ShadowMapObject> map) { gHeadless.shadowPass = std::move(map); }

void HeadlessEndShadowPass() { gHeadless.shadowPass.reset(); }
