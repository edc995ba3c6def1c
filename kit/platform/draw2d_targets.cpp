// Draw targets of the 2D and 3D renderers: the back buffer and off-screen images, each with its
// depth and, where anti-aliasing is on, a multisampled surface; the current one, its clip and its
// clearing.
#include <algorithm>

#include "draw2d_state.h"
#include "draw_checks.h"
#include "headless_draw.h"
#include "kit/draw2d.h"
#include "kit/system.h"

namespace {

// Builds the off-screen surfaces that 2D and 3D drawing render into. Each is a texture and a
// depth-stencil renderbuffer joined in one framebuffer, plus a multisampled framebuffer when
// samples are asked for; ResolveGlImage copies that one into the texture. gDraw.target is the
// current surface and gDraw.clip* its clip in top-down pixels; BindTarget and ApplyClip turn these
// into GL's framebuffer, viewport and bottom-up scissor. Calls that change the target, clip or
// contents flush queued 2D quads first, and they mark multisampled surfaces for resolve after
// writing. gTargetHook runs after each successful SelectDrawTarget.
DrawTargetHook gTargetHook = nullptr;

bool MakeTargetSurfaces(GlImage& img, int samples) {
  // Without alpha, the colour is stored as RGB8, so sampling reads alpha as 1.
  GLenum internal = img.hasAlpha ? GL_RGBA8 : GL_RGB8;
  glGenTextures(1, &img.texture);
  glBindTexture(GL_TEXTURE_2D, img.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenRenderbuffers(1, &img.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, img.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, img.width, img.height);
  glGenFramebuffers(1, &img.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, img.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, img.texture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, img.depth);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // The multisampled surfaces are made only when the single-sample framebuffer is complete. They
  // use the same colour format, so a resolve copy matches.
  if (ok && samples > 0) {
    img.samples = samples;
    glGenRenderbuffers(1, &img.msColor);
    glBindRenderbuffer(GL_RENDERBUFFER, img.msColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, img.width, img.height);
    glGenRenderbuffers(1, &img.msDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, img.msDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, img.width, img.height);
    glGenFramebuffers(1, &img.msFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, img.msFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, img.msColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, img.msDepth);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (ok) {
    // Scissor is off so the clear covers the whole surface. Colour starts as transparent black and
    // depth at 1.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (img.samples > 0) {
      // The framebuffer still bound is the multisampled one, which was cleared just above, so the
      // single-sample one is cleared here too.
      glBindFramebuffer(GL_FRAMEBUFFER, img.fbo);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
  }
  img.isTarget = true;
  // GL framebuffer rows start at the bottom, so DrawRegionQuad flips v when sampling this texture.
  img.bottomUp = true;
  img.contextGeneration = GetGlContextGeneration();
  // Making the surfaces changed the bindings, so the current target is bound again. While
  // StartDraw2D builds its first surfaces, there is no target yet.
  if (gDraw.target) BindTarget();
  // On failure, the names made so far stay in img; its destructor queues them for deletion when
  // NewTarget drops it.
  return ok;
}

}  // namespace

void ApplyClip() {
  auto& t = *gDraw.target;
  glEnable(GL_SCISSOR_TEST);
  int w = std::max(0, gDraw.clipX2 - gDraw.clipX1), h = std::max(0, gDraw.clipY2 - gDraw.clipY1);
  // The clip is top-down and GL's scissor bottom-up. For example, on a 480-high target a clip from
  // y 100 to 200 gives scissor y 280 and height 100. A reversed clip becomes an empty scissor.
  glScissor(gDraw.clipX1, t.height - gDraw.clipY1 - h, w, h);
}

void BindTarget() {
  auto& t = *gDraw.target;
  glBindFramebuffer(GL_FRAMEBUFFER, t.DrawFbo());
  glViewport(0, 0, t.width, t.height);
  ApplyClip();
}

void ResetClip() {
  gDraw.clipX1 = gDraw.clipY1 = 0;
  gDraw.clipX2 = gDraw.target->width;
  gDraw.clipY2 = gDraw.target->height;
}

std::shared_ptr<GlImage> NewTarget(int w, int h, bool alpha, int samples) {
  auto img = std::make_shared<GlImage>();
  img->width = w;
  img->height = h;
  img->hasAlpha = alpha;
  if (!MakeTargetSurfaces(*img, samples)) return nullptr;
  return img;
}

void ResolveGlImage(GlImage& img) {
  if (img.samples <= 0 || !img.needsResolve) return;
  // Quads still queued for this image must reach its multisampled surface before that surface is
  // copied.
  if (gDraw.target.get() == &img) FlushBatch();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, img.msFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, img.fbo);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, img.width, img.height, 0, 0, img.width, img.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  img.needsResolve = false;
  BindTarget();
}

GlDrawTarget GetCurrentDrawTarget() {
  if (UsesHeadlessDrawing()) return GetHeadlessDrawTarget();
  if (!gDraw.ready) return {};
  return DescribeDrawTarget(*gDraw.target, gDraw.clipX1, gDraw.clipY1, gDraw.clipX2, gDraw.clipY2);
}

GlDrawTarget DescribeDrawTarget(const GlImage& target, int clipX1, int clipY1, int clipX2, int clipY2) {
  return {.fbo = target.DrawFbo(), .width = target.width, .height = target.height, .clipX1 = clipX1,
          .clipY1 = clipY1, .clipX2 = clipX2, .clipY2 = clipY2};
}

void BindCurrentDrawTarget() {
  if (!gDraw.ready) return;
  PrepareTarget();
  BindTarget();
}

void FlushDraw2D() {
  FlushBatch();
  // The back buffer gets its last picture back before 3D drawing writes to it, and a multisampled
  // target is marked for resolve because 3D will draw into it.
  if (gDraw.ready) PrepareTarget();  // 3D drawing follows
  if (gDraw.ready && gDraw.target->samples > 0) gDraw.target->needsResolve = true;
}

void SetDrawTargetSelectedHook(DrawTargetHook hook) { gTargetHook = hook; }

int SetMultisampleMode(int samples, int quality) {
  (void)quality;
  if (samples < 0) return -1;
  // Both 0 and 1 mean no multisampling, and quality is ignored. Only off-screen images created
  // afterwards are affected.
  gDraw.multisampleSamples = samples <= 1 ? 0 : samples;
  return 0;
}

KitHandle CreateOffscreenImage(int width, int height, int alpha) {
  if (!DrawingReady() || width <= 0 || height <= 0) return -1;
  const int maxSize = DrawingMaxTextureSize();
  if (width > maxSize || height > maxSize) return -1;
  if (UsesHeadlessDrawing()) return HeadlessCreateOffscreenImage(width, height, alpha);
  int samples = 0;
  if (gDraw.multisampleSamples > 0) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The requested samples are capped at the driver's GL_MAX_SAMPLES, and a cap of 1 or less
    // turns multisampling off.
    samples = std::min<int>(gDraw.multisampleSamples, maxSamples);
    if (samples <= 1) samples = 0;
  }
  FlushBatch();
  auto img = NewTarget(width, height, alpha != 0, samples);
  if (!img) return -1;
  return AddKitObject(HandleKind::OffscreenImage, img);
}

int SelectDrawTarget(KitHandle target) {
  if (!DrawingReady()) return -1;
  std::shared_ptr<GlImage> next = FindDrawTarget(target);
  if (!next) return -1;
  if (UsesHeadlessDrawing()) {
    HeadlessSelectDrawTarget(target, std::move(next));
  } else {
    // Queued quads go to the old target before the switch; the clip then covers the whole new
    // target.
    FlushBatch();
    gDraw.target = next;
    ResetClip();
    BindTarget();
  }
  // The hook runs on both the headless and the GL path.
  if (gTargetHook) gTargetHook();
  return 0;
}

int ClearScreen(const KitRect* area) {
  if (!DrawingReady()) return -1;
  if (UsesHeadlessDrawing()) return 0;
  FlushBatch();
  auto& t = *gDraw.target;
  // A partial clear keeps the rest of the picture, so the back buffer first gets its last flipped
  // picture back. A full clear replaces every value, so that copy is skipped.
  if (area) {
    PrepareTarget();
  } else if (gDraw.target == gDraw.backBuffer) {
    gDraw.backBufferStale = false;  // every pixel, depth and stencil value is replaced
  }
  BindTarget();
  glEnable(GL_SCISSOR_TEST);
  if (area) {
    // The area may come in any corner order and is clamped to the target. For example, (-10, 50,
    // 100, 20) on a 640x480 target clears x 0..100 and y 20..50, which is scissor y 430 with
    // height 30.
    int x1 = std::clamp(std::min(area->x1, area->x2), 0, t.width);
    int x2 = std::clamp(std::max(area->x1, area->x2), 0, t.width);
    int y1 = std::clamp(std::min(area->y1, area->y2), 0, t.height);
    int y2 = std::clamp(std::max(area->y1, area->y2), 0, t.height);
    glScissor(x1, t.height - y2, x2 - x1, y2 - y1);
  } else {
    glScissor(0, 0, t.width, t.height);
  }
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The clear ignored the clip; the clip's scissor is put back for later draws.
  ApplyClip();
  if (t.samples > 0) t.needsResolve = true;
  return 0;
}

int ClearDepthBuffer() {
  if (!DrawingReady()) return -1;
  if (UsesHeadlessDrawing()) return 0;
  FlushBatch();
  PrepareTarget();
  BindTarget();
  // Only depth is cleared, over the whole target regardless of the clip.
  glDisable(GL_SCISSOR_TEST);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  ApplyClip();
  return 0;
}

int SetClipRectangle(int x1, int y1, int x2, int y2) {
  if (!DrawingReady()) return -1;
  const GlDrawTarget t = GetCurrentDrawTarget();
  // ClampClip bounds the rectangle to the current target's size, on either path.
  const auto [left, top, right, bottom] = ClampClip(x1, y1, x2, y2, t.width, t.height);
  if (UsesHeadlessDrawing()) {
    HeadlessSetClip(left, top, right, bottom);
    return 0;
  }
  // The scissor applies when quads are drawn, so queued quads are sent under the old clip first.
  FlushBatch();
  gDraw.clipX1 = left;
  gDraw.clipY1 = top;
  gDraw.clipX2 = right;
  gDraw.clipY2 = bottom;
  ApplyClip();
  return 0;
}
