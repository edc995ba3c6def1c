// Draw targets, images and batched 2D drawing over OpenGL 3.3 core.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "gl_state.h"
#include "headless_draw.h"
#include "kit/draw2d.h"
#include "kit/image.h"
#include "kit/system.h"
#include "kit_internal.h"

namespace {

// One vertex of a 2D quad. mode: 0 texture with its alpha, 1 texture opaque,
// 2 red channel as coverage, 3 green channel as coverage (glyph body and edge).
struct Vertex2D {
  // Position in target pixels with the origin at the top left; the vertex shader turns it into
  // clip space against uTargetSize.
  float x, y, u, v;
  // The four colour bytes reach the shader normalized (the attribute is set up with GL_TRUE), so
  // 255 arrives as 1.0 and becomes vColor.
  uint8_t r, g, b, a;
  // Kept as a float so the whole vertex is one float/byte attribute set; the shader rounds it with
  // int(aMode + 0.5), so 2.0 selects mode 2.
  float mode;
};

// Maps pixels to clip space with y flipped so y grows downward: on a 640x480 target, (320, 0)
// becomes (0, 1), the top centre.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uTargetSize;
out vec2 vUv;
out vec4 vColor;
flat out int vMode;
void main() {
  gl_Position = vec4(aPos.x / uTargetSize.x * 2.0 - 1.0, 1.0 - aPos.y / uTargetSize.y * 2.0, 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
  vMode = int(aMode + 0.5);
}
)";

// Mode 0 tints the texel with the vertex colour; mode 1 forces the texel's alpha to 1 first; modes
// 2 and 3 draw the vertex colour with its alpha scaled by the texel's red or green channel.
const char* kFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in int vMode;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTexture, vUv);
  if (vMode == 0) fragColor = t * vColor;
  else if (vMode == 1) fragColor = vec4(t.rgb, 1.0) * vColor;
  else if (vMode == 2) fragColor = vec4(vColor.rgb, vColor.a * t.r);
  else fragColor = vec4(vColor.rgb, vColor.a * t.g);
}
)";

// All GL-side 2D state for the one context; StartDraw2D and StopDraw2D replace it whole with a
// default-constructed value.
struct Draw2DState {
  // Set only after StartDraw2D has built the program and both frame surfaces; while false most
  // entry points return -1 or do nothing.
  bool ready = false;
  GLuint program = 0, vao = 0, vbo = 0;
  GLint targetSizeLocation = -1;
  // Indexed by filterMode and batchSampler: 0 picks the nearest sampler, 1 the bilinear one.
  GLuint samplers[2] = {0, 0};  // nearest, bilinear
  // A 1x1 white texel, so filled rectangles go through the same shader: in mode 0 the texel 1.0
  // times the vertex colour gives the colour.
  GLuint whiteTexture = 0;
  // Sized by StartDraw2D; PresentBackBuffer scales it into the window and then swaps it with
  // lastFrame.
  std::shared_ptr<GlImage> backBuffer;
  // The picture presented by the last flip. The two surfaces trade places at each flip instead of
  // copying; the back buffer gets the presented picture back only when something draws into it
  // before clearing it whole (a game redraws every frame, so that copy is seldom made).
  std::shared_ptr<GlImage> lastFrame;
  // False until the first PresentBackBuffer; ReadLastFrame returns false before then.
  bool haveLastFrame = false;
  bool backBufferStale = false;  // the back buffer does not hold lastFrame's picture yet
  // Points either at backBuffer or at an offscreen image; holding the shared_ptr keeps the
  // selected surface alive.
  std::shared_ptr<GlImage> target;     // current draw target
  // Clip rectangle in target pixels, top-left origin, x2 and y2 exclusive, always clamped into the
  // target with x1 <= x2 and y1 <= y2.
  int clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
  // Pending triangles, six vertices per quad, which all sample batchTexture through batchSampler.
  std::vector<Vertex2D> vertices;
  // Changing the texture or sampler in EmitQuad flushes first, so one batch never mixes textures.
  GLuint batchTexture = 0;
  int batchSampler = 0;
  BlendMode blendMode = BlendMode::None;
  // Read only by Opacity, and only while blendMode is Alpha.
  int blendParameter = 255;
  // Sampler index for image quads; glyphs and filled rectangles always use sampler 0.
  int filterMode = 0;
  // Requested sample count for offscreen images created later; 0 means single-sampled.
  int multisampleSamples = 0;
  // Bytes of storage in the GL vertex buffer; it grows in FlushBatch and is never shrunk.
  size_t vboCapacity = 0;
};
Draw2DState gDraw;
// Called after every successful change of draw target, on both the GL and headless paths.
DrawTargetHook gTargetHook = nullptr;

// Guards gPendingDeletes so DeleteGlNameLater can be called from any thread; the names are deleted
// only when DeleteQueuedGlNames runs with GL ready.
std::mutex gDeleteMutex;
struct PendingDelete {
  GlNameKind kind;
  GLuint name;
  // Context generation the name was created in; names from an older generation are dropped instead
  // of deleted.
  uint64_t generation;
};
std::vector<PendingDelete> gPendingDeletes;

// GL's scissor counts y from the bottom: with target height 480 and clip y 10..110, h is 100 and
// the scissor starts at 480 - 10 - 100 = 370.
void ApplyClip() {
  auto& t = *gDraw.target;
  glEnable(GL_SCISSOR_TEST);
  // SetClipRectangle keeps x2 >= x1 and y2 >= y1, so an empty clip gives a zero-size scissor that
  // discards every fragment.
  int w = std::max(0, gDraw.clipX2 - gDraw.clipX1), h = std::max(0, gDraw.clipY2 - gDraw.clipY1);
  glScissor(gDraw.clipX1, t.height - gDraw.clipY1 - h, w, h);
}

// Rebinds the target's framebuffer, viewport and scissor; needed after any step that binds another
// framebuffer or turns off the scissor test.
void BindTarget() {
  auto& t = *gDraw.target;
  glBindFramebuffer(GL_FRAMEBUFFER, t.DrawFbo());
  glViewport(0, 0, t.width, t.height);
  ApplyClip();
}

// Gives the back buffer the picture it had at the last flip, before anything draws into it.
void RestoreBackBuffer() {
  // Stale only between a flip and the first draw; once the copy is made, further draws skip it.
  if (!gDraw.backBufferStale) return;
  gDraw.backBufferStale = false;
  auto& bb = *gDraw.backBuffer;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, gDraw.lastFrame->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bb.fbo);
  glDisable(GL_SCISSOR_TEST);
  // Depth and stencil are copied too, so 3D drawing that continues on the restored picture sees
  // the depth it left.
  glBlitFramebuffer(0, 0, bb.width, bb.height, 0, 0, bb.width, bb.height,
                    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
  // The blit left separate read and draw bindings and the scissor disabled; both must go back to
  // the current target.
  BindTarget();
}

// Before a draw into the current target.
void PrepareTarget() {
  // Offscreen targets never go stale; only the back buffer trades places at each flip.
  if (gDraw.target == gDraw.backBuffer) RestoreBackBuffer();
}

// Every target change starts with the clip covering the whole target.
void ResetClip() {
  gDraw.clipX1 = gDraw.clipY1 = 0;
  gDraw.clipX2 = gDraw.target->width;
  gDraw.clipY2 = gDraw.target->height;
}

// Builds a single-sampled colour texture with depth-stencil framebuffer, plus a multisampled
// framebuffer when samples > 0, and clears both; false if either is incomplete, with the created
// names left in img for its destructor to queue.
bool MakeTargetSurfaces(GlImage& img, int samples) {
  // The same internal format is used for the multisampled colour, so resolving blits between
  // matching formats.
  GLenum internal = img.hasAlpha ? GL_RGBA8 : GL_RGB8;
  glGenTextures(1, &img.texture);
  glBindTexture(GL_TEXTURE_2D, img.texture);
  // Null data allocates storage only; the clear below gives it defined contents.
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
  // samples is recorded only when the single-sampled framebuffer was complete.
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
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    // Clears the framebuffer bound last: the multisampled one when it exists, so the
    // single-sampled one is cleared separately below.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (img.samples > 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, img.fbo);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
  }
  // Set even on failure; NewTarget then drops the object.
  img.isTarget = true;
  // Rendered surfaces have row 0 at the bottom; DrawRegionQuad flips v for them.
  img.bottomUp = true;
  // Usable rejects the surface once the context generation changes.
  img.contextGeneration = GetGlContextGeneration();
  // Creation left this image's framebuffer bound; the current target is rebound. During
  // StartDraw2D there is no target yet, so this is skipped.
  if (gDraw.target) BindTarget();
  return ok;
}

// Returns nullptr on failure; dropping the object queues any names it created.
std::shared_ptr<GlImage> NewTarget(int w, int h, bool alpha, int samples) {
  auto img = std::make_shared<GlImage>();
  img->width = w;
  img->height = h;
  img->hasAlpha = alpha;
  if (!MakeTargetSurfaces(*img, samples)) return nullptr;
  return img;
}

// Uploads the pending vertices and draws them into the current target in one call; does nothing
// when nothing is pending or 2D is not ready.
void FlushBatch() {
  if (gDraw.vertices.empty() || !gDraw.ready) return;
  auto& t = *gDraw.target;
  // The back buffer must hold its previous picture before new pixels are blended over it.
  PrepareTarget();
  BindTarget();  // 3D drawing may have bound other framebuffers or viewports since
  glUseProgram(gDraw.program);
  glUniform2f(gDraw.targetSizeLocation, float(t.width), float(t.height));
  glBindVertexArray(gDraw.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gDraw.vbo);
  size_t bytes = gDraw.vertices.size() * sizeof(Vertex2D);
  // Growth at least doubles: capacity 1000 and 1500 bytes needed gives 2000; 5000 needed gives
  // 5000.
  if (bytes > gDraw.vboCapacity) {
    gDraw.vboCapacity = std::max(bytes, gDraw.vboCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gDraw.vboCapacity), nullptr, GL_STREAM_DRAW);
  } else {
    // Re-specifying the storage each flush lets the driver hand out fresh memory instead of
    // waiting for the previous draw that still reads the old data.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gDraw.vboCapacity), nullptr, GL_STREAM_DRAW);  // orphan
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), gDraw.vertices.data());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gDraw.batchTexture);
  // The sampler object overrides the texture's own filtering; it is unbound afterwards so other
  // code sees the texture's parameters again.
  glBindSampler(0, gDraw.samplers[gDraw.batchSampler]);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Colour blends by source alpha, while destination alpha accumulates as src + dst*(1 - srcA), so
  // an alpha target keeps the coverage that was drawn.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Depth test, culling and depth writes stay off after the flush; 3D code has to set its own.
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(gDraw.vertices.size()));
  glBindSampler(0, 0);
  gDraw.vertices.clear();
  // The single-sampled texture no longer matches the multisampled surface until ResolveGlImage
  // blits it.
  if (t.samples > 0) t.needsResolve = true;
}

// Under BlendMode::Alpha the parameter becomes every vertex's alpha; otherwise vertices are fully
// opaque.
uint8_t Opacity() {
  return gDraw.blendMode == BlendMode::Alpha ? uint8_t(std::clamp(gDraw.blendParameter, 0, 255)) : 255;
}

struct Corner {
  double x, y;
};

// Queues one textured quad: corners top-left, top-right, bottom-right, bottom-left.
void EmitQuad(GLuint texture, int sampler, const Corner c[4], float u0, float v0, float u1, float v1,
              PackedColor color, uint8_t alpha, int mode) {
  // Consecutive draws from one texture with one filter land in a single batch; any switch draws
  // what is queued first.
  if (texture != gDraw.batchTexture || sampler != gDraw.batchSampler) {
    FlushBatch();
    gDraw.batchTexture = texture;
    gDraw.batchSampler = sampler;
  }
  // PackedColor is 0xRRGGBB: 0x336699 gives r 0x33, g 0x66, b 0x99; the top byte is ignored.
  uint8_t r = uint8_t(color >> 16), g = uint8_t(color >> 8), b = uint8_t(color);
  float m = float(mode);
  Vertex2D q[4] = {
      {float(c[0].x), float(c[0].y), u0, v0, r, g, b, alpha, m},
      {float(c[1].x), float(c[1].y), u1, v0, r, g, b, alpha, m},
      {float(c[2].x), float(c[2].y), u1, v1, r, g, b, alpha, m},
      {float(c[3].x), float(c[3].y), u0, v1, r, g, b, alpha, m},
  };
  // Two triangles, 0-1-2 and 0-2-3, split along the top-left to bottom-right diagonal.
  gDraw.vertices.insert(gDraw.vertices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
}

// An opaque off-screen picture put whole, unscaled and unmirrored over a target of its size (the
// scene picture onto the back buffer each frame) is copied by the driver, straight out of the
// multisampled surface when it has one: the same pixels as the textured quad, without drawing it.
bool CopyWholePicture(GlImage& img, int srcX, int srcY, int w, int h, const Corner c[4], int mirror) {
  auto& t = *gDraw.target;
  // Only an opaque render surface, unmirrored, at full opacity, copied into a single-sampled
  // target qualifies; anything else goes through the textured quad.
  if (!img.isTarget || img.hasAlpha || mirror || Opacity() != 255 || t.samples > 0) return false;
  // The region must be the whole picture and the target exactly its size.
  if (srcX != 0 || srcY != 0 || w != img.width || h != img.height || t.width != w || t.height != h) return false;
  // The corners must be exactly the unrotated, unscaled placement at the origin; any offset or
  // rotation falls back to the quad.
  const Corner whole[4] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
  for (int i = 0; i < 4; ++i)
    if (c[i].x != whole[i].x || c[i].y != whole[i].y) return false;
  // In this case the quad path resolves into the picture's own texture first and then samples it.
  if (img.samples > 0 && img.needsResolve && t.hasAlpha) return false;  // a resolve keeps the format
  // Queued quads are drawn first so they end up under the copied picture.
  FlushBatch();
  PrepareTarget();  // the copy leaves depth as it was
  // Reading straight from the multisampled framebuffer resolves and copies in one blit;
  // needsResolve stays set, so the picture's own texture is still resolved before it is next
  // sampled.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, img.samples > 0 && img.needsResolve ? img.msFbo : img.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
  // The clip still holds; without one the driver can copy the memory as it is.
  if (gDraw.clipX1 == 0 && gDraw.clipY1 == 0 && gDraw.clipX2 == w && gDraw.clipY2 == h) glDisable(GL_SCISSOR_TEST);
  // Both framebuffers are the same size with row 0 at the bottom, so no flip is needed.
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The blit left separate read and draw framebuffers bound.
  BindTarget();
  return true;
}

// Draws a source region of a picture into a quad.
int DrawRegionQuad(KitHandle handle, int srcX, int srcY, int w, int h, const Corner c[4], int transparency,
                   int mirror) {
  // Not ready or an unusable handle gives -1; an empty region counts as success with nothing
  // drawn.
  if (!gDraw.ready) return -1;
  auto img = FindDrawableImage(handle);
  if (!img) return -1;
  if (w <= 0 || h <= 0) return 0;
  // Sampling the texture that is being rendered into is refused.
  if (img.get() == gDraw.target.get()) return -1;  // a target cannot draw itself
  if (CopyWholePicture(*img, srcX, srcY, w, h, c, mirror)) return 0;
  // A multisampled offscreen picture gets its texture brought up to date before it is sampled.
  ResolveGlImage(*img);
  // Pixels become texture coordinates: on a 256-wide image, srcX 64 and w 32 give u0 0.25 and u1
  // 0.375.
  float u0 = float(srcX) / img->width, u1 = float(srcX + w) / img->width;
  float v0 = float(srcY) / img->height, v1 = float(srcY + h) / img->height;
  // Render surfaces store row 0 at the bottom: srcY 0 and h 64 on a 256-high surface give v0 1.0
  // and v1 0.75.
  if (img->bottomUp) {
    v0 = 1.0f - v0;
    v1 = 1.0f - v1;
  }
  // Swapping u0 and u1 mirrors the picture horizontally inside the same quad.
  if (mirror) std::swap(u0, u1);
  // White tint leaves the texels as they are; transparency picks mode 0 (texture alpha) or mode 1
  // (opaque).
  EmitQuad(img->texture, gDraw.filterMode, c, u0, v0, u1, v1, 0xFFFFFF, Opacity(), transparency ? 0 : 1);
  return 0;
}

// The quad has the region's size at (x, y); fractional positions stay as doubles until they become
// vertex floats.
int DrawRegionAt(double x, double y, int srcX, int srcY, int w, int h, KitHandle image, int transparency,
                 int mirror) {
  Corner c[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  return DrawRegionQuad(image, srcX, srcY, w, h, c, transparency, mirror);
}

int DrawRotatedRegion(double cx, double cy, int srcX, int srcY, int w, int h, double scale, double angle,
                      KitHandle image, int transparency, int mirror) {
  // Checked here as well, so a bad handle returns -1 even when the scale makes the draw empty.
  if (!gDraw.ready) return -1;
  if (!FindDrawableImage(image)) return -1;
  // A zero or non-finite scale or angle draws nothing and reports success; a negative scale flips
  // the corners, which looks like a half turn.
  if (scale == 0.0 || !std::isfinite(scale) || !std::isfinite(angle)) return 0;
  // Half extents of the scaled quad, around the centre (cx, cy).
  double hw = w * scale / 2.0, hh = h * scale / 2.0;
  double cs = std::cos(angle), sn = std::sin(angle);
  // y grows downward, so a positive angle turns clockwise on the screen.
  const double local[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  // Standard rotation: with angle pi/2 the corner (hw, -hh) goes to (cx + hh, cy + hw).
  Corner c[4];
  for (int i = 0; i < 4; ++i) {
    c[i].x = cx + local[i][0] * cs - local[i][1] * sn;
    c[i].y = cy + local[i][0] * sn + local[i][1] * cs;
  }
  return DrawRegionQuad(image, srcX, srcY, w, h, c, transparency, mirror);
}

// The headless path's target change, with the camera reset that every change makes.
int SelectHeadlessTarget(KitHandle target) {
  // The hook runs only when the headless change succeeded.
  if (HeadlessSelectDrawTarget(target) != 0) return -1;
  if (gTargetHook) gTargetHook();
  return 0;
}

// 0 for an unusable handle; the draw that follows then fails on the same handle with -1.
int ImageWidth(KitHandle h) {
  auto img = FindDrawableImage(h);
  return img ? img->width : 0;
}
int ImageHeight(KitHandle h) {
  auto img = FindDrawableImage(h);
  return img ? img->height : 0;
}

// Called only from DeleteQueuedGlNames, where the name's generation matches the current context.
void DeleteName(GlNameKind kind, GLuint name) {
  switch (kind) {
    case GlNameKind::Texture: glDeleteTextures(1, &name); break;
    case GlNameKind::Framebuffer: glDeleteFramebuffers(1, &name); break;
    case GlNameKind::Renderbuffer: glDeleteRenderbuffers(1, &name); break;
    case GlNameKind::Buffer: glDeleteBuffers(1, &name); break;
  }
}

}  // namespace

// ---------------------------------------------------------------- internal interface

GlImage::~GlImage() {
  // The names are queued with their generation rather than deleted, so the destructor itself makes
  // no GL call.
  const uint64_t gen = contextGeneration;
  if (texture) DeleteGlNameLater(GlNameKind::Texture, texture, gen);
  if (fbo) DeleteGlNameLater(GlNameKind::Framebuffer, fbo, gen);
  if (depth) DeleteGlNameLater(GlNameKind::Renderbuffer, depth, gen);
  if (msFbo) DeleteGlNameLater(GlNameKind::Framebuffer, msFbo, gen);
  if (msColor) DeleteGlNameLater(GlNameKind::Renderbuffer, msColor, gen);
  if (msDepth) DeleteGlNameLater(GlNameKind::Renderbuffer, msDepth, gen);
}

// A picture is drawable only with a texture, its load finished (loadState 0), created in the
// current context, and GL ready.
bool GlImage::Usable() const {
  return texture != 0 && loadState.load() == 0 && contextGeneration == GetGlContextGeneration() && IsGlReady();
}

// Deletion waits for the next DeleteQueuedGlNames.
void DeleteGlNameLater(GlNameKind kind, GLuint name, uint64_t generation) {
  std::lock_guard<std::mutex> lock(gDeleteMutex);
  gPendingDeletes.push_back({kind, name, generation});
}

// The queue is swapped out under the lock, so deleting runs without holding it and names queued
// meanwhile wait for the next call.
void DeleteQueuedGlNames() {
  std::vector<PendingDelete> list;
  {
    std::lock_guard<std::mutex> lock(gDeleteMutex);
    list.swap(gPendingDeletes);
  }
  // Without GL the taken list is discarded; those names are not kept for a later context.
  if (!IsGlReady()) return;
  if (!list.empty()) FlushBatch();  // queued draws may still sample a released texture
  uint64_t gen = GetGlContextGeneration();
  for (auto& d : list) {
    // A name from an older context may number a different object in the current one, so only
    // current-generation names are deleted.
    if (d.generation == gen) DeleteName(d.kind, d.name);
  }
}

// Only image and offscreen-image handles whose objects pass Usable are returned; a picture still
// loading gives nullptr.
std::shared_ptr<GlImage> FindDrawableImage(KitHandle handle) {
  HandleKind kind = GetKitHandleKind(handle);
  if (kind != HandleKind::Image && kind != HandleKind::OffscreenImage) return nullptr;
  auto img = FindKitObjectAs<GlImage>(handle, kind);
  if (!img || !img->Usable()) return nullptr;
  return img;
}

// Copies a multisampled surface into its single-sampled texture; a no-op when single-sampled or
// already resolved.
void ResolveGlImage(GlImage& img) {
  if (img.samples <= 0 || !img.needsResolve) return;
  // When the picture is the current target, its queued quads must land before the copy.
  if (gDraw.target.get() == &img) FlushBatch();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, img.msFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, img.fbo);
  // The resolve covers the whole surface regardless of the clip.
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, img.width, img.height, 0, 0, img.width, img.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  img.needsResolve = false;
  BindTarget();
}

// Returns 0 on any compile or link failure after writing the driver's log to stderr; otherwise the
// linked program.
GLuint CompileGlProgram(const char* vs, const char* fs) {
  auto compile = [](GLenum type, const char* src) -> GLuint {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      // The log is cut to the buffer size, with the driver adding the terminator.
      char log[1024];
      glGetShaderInfoLog(s, sizeof log, nullptr, log);
      std::fprintf(stderr, "kit: shader compile failed: %s\n", log);
      glDeleteShader(s);
      return 0;
    }
    return s;
  };
  GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Attached shaders live on until the program is deleted, so they can be flagged for deletion
  // right after linking.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    std::fprintf(stderr, "kit: shader link failed: %s\n", log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Lets other drawing code render into the same surface and clip; a default GlDrawTarget comes back
// while 2D is not ready.
GlDrawTarget GetCurrentDrawTarget() {
  if (UsesHeadlessDrawing()) return GetHeadlessDrawTarget();
  GlDrawTarget t;
  if (!gDraw.ready) return t;
  t.fbo = gDraw.target->DrawFbo();
  t.width = gDraw.target->width;
  t.height = gDraw.target->height;
  t.clipX1 = gDraw.clipX1;
  t.clipY1 = gDraw.clipY1;
  t.clipX2 = gDraw.clipX2;
  t.clipY2 = gDraw.clipY2;
  return t;
}

// For other drawing code before it draws: restores the back buffer and rebinds the target.
void BindCurrentDrawTarget() {
  if (!gDraw.ready) return;
  PrepareTarget();
  BindTarget();
}

// Called before 3D drawing so the queued 2D quads stay underneath it in order.
void FlushDraw2D() {
  FlushBatch();
  if (gDraw.ready) PrepareTarget();  // 3D drawing follows
  if (gDraw.ready && gDraw.target->samples > 0) gDraw.target->needsResolve = true;
}

// Glyph quads always use the nearest sampler; channel 0 picks mode 2 (red coverage), any other
// value mode 3 (green).
void QueueGlyphQuad(GLuint texture, int x, int y, int w, int h, float u0, float v0, float u1, float v1,
                    PackedColor color, int channel) {
  if (!gDraw.ready) return;
  Corner c[4] = {{double(x), double(y)}, {double(x + w), double(y)}, {double(x + w), double(y + h)},
                 {double(x), double(y + h)}};
  EmitQuad(texture, 0, c, u0, v0, u1, v1, color, Opacity(), channel == 0 ? 2 : 3);
}

bool IsDraw2DReady() { return gDraw.ready; }

void SetDrawTargetSelectedHook(DrawTargetHook hook) { gTargetHook = hook; }

// Builds the program, vertex layout, samplers, white texel and two frame surfaces of w by h;
// returns false on failure with ready still false.
bool StartDraw2D(int w, int h) {
  gDraw = Draw2DState{};
  gDraw.program = CompileGlProgram(kVertexShader, kFragmentShader);
  if (!gDraw.program) return false;
  gDraw.targetSizeLocation = glGetUniformLocation(gDraw.program, "uTargetSize");
  glUseProgram(gDraw.program);
  // The sampler uniform reads texture unit 0, where FlushBatch binds the batch texture.
  glUniform1i(glGetUniformLocation(gDraw.program, "uTexture"), 0);
  glGenVertexArrays(1, &gDraw.vao);
  glGenBuffers(1, &gDraw.vbo);
  glBindVertexArray(gDraw.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gDraw.vbo);
  glEnableVertexAttribArray(0);
  // Locations 0 to 3 match the shader's inputs, each with a stride of one Vertex2D.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, x));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, u));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, r));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, mode));
  glGenSamplers(2, gDraw.samplers);
  for (int i = 0; i < 2; ++i) {
    GLint f = i == 0 ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(gDraw.samplers[i], GL_TEXTURE_MIN_FILTER, f);
    glSamplerParameteri(gDraw.samplers[i], GL_TEXTURE_MAG_FILTER, f);
    glSamplerParameteri(gDraw.samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(gDraw.samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &gDraw.whiteTexture);
  glBindTexture(GL_TEXTURE_2D, gDraw.whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Alignment 1 lets tightly packed rows of any width upload and read back without padding;
  // ReadLastFrame's row copy relies on it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Two same-size surfaces that PresentBackBuffer swaps at each flip.
  gDraw.backBuffer = NewTarget(w, h, false, 0);
  gDraw.lastFrame = NewTarget(w, h, false, 0);
  if (!gDraw.backBuffer || !gDraw.lastFrame) return false;
  // ready is set only after both surfaces exist.
  gDraw.target = gDraw.backBuffer;
  gDraw.ready = true;
  ResetClip();
  BindTarget();
  return true;
}

// Deletes the objects StartDraw2D made, drops the state (whose surfaces queue their names if last
// held here) and then deletes the queue while GL can still do it.
void StopDraw2D() {
  if (gDraw.program) {
    glDeleteProgram(gDraw.program);
    glDeleteVertexArrays(1, &gDraw.vao);
    glDeleteBuffers(1, &gDraw.vbo);
    glDeleteSamplers(2, gDraw.samplers);
    glDeleteTextures(1, &gDraw.whiteTexture);
  }
  gDraw = Draw2DState{};
  DeleteQueuedGlNames();
}

void PresentBackBuffer(int dw, int dh) {
  FlushBatch();
  RestoreBackBuffer();  // nothing was drawn since the last flip: the same picture again
  auto& bb = *gDraw.backBuffer;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, bb.fbo);
  // Letterboxed into the window.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Letterbox scale: 640x480 into 1920x1080 gives min(3, 2.25) = 2.25, so 1440x1080 at x 240, y 0.
  // A zero window size gives scale 0: the window is cleared and nothing is copied.
  double scale = dw > 0 && dh > 0 ? std::min(double(dw) / bb.width, double(dh) / bb.height) : 0.0;
  int w = int(bb.width * scale + 0.5), h = int(bb.height * scale + 0.5);
  int x = (dw - w) / 2, y = (dh - h) / 2;
  if (w != dw || h != dh) {  // only bars around the picture need clearing
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (w > 0 && h > 0) {
    // Nearest at 1:1, linear when scaled; window and surface both keep row 0 at the bottom, so no
    // flip is needed.
    glBlitFramebuffer(0, 0, bb.width, bb.height, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT,
                      (w == bb.width && h == bb.height) ? GL_NEAREST : GL_LINEAR);
  }
  // Leaves the window framebuffer bound; RebindDrawTargetAfterPresent restores the target's
  // binding.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The presented picture is kept for read-back; the other surface becomes the back buffer.
  const bool drawingToBackBuffer = gDraw.target == gDraw.backBuffer;
  // Instead of copying, the presented surface becomes lastFrame and the older picture becomes the
  // new back buffer.
  std::swap(gDraw.backBuffer, gDraw.lastFrame);
  // An offscreen target stays selected across the flip.
  if (drawingToBackBuffer) gDraw.target = gDraw.backBuffer;
  gDraw.haveLastFrame = true;
  // The new back buffer holds the picture from two flips ago, so the next draw first copies
  // lastFrame in, unless a full ClearScreen comes first.
  gDraw.backBufferStale = true;
}

// Returns the last presented picture as top-down RGBA rows; false before the first flip or when 2D
// is not ready.
bool ReadLastFrame(int* width, int* height, std::vector<uint8_t>* rgba) {
  if (!gDraw.ready || !gDraw.haveLastFrame) return false;
  FlushBatch();
  auto& f = *gDraw.lastFrame;
  int w = f.width, h = f.height;
  std::vector<uint8_t> raw(size_t(w) * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, f.fbo);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  rgba->resize(raw.size());
  // GL returns row 0 at the bottom: with h 480, output row 0 comes from row 479. The surfaces have
  // no alpha channel, so every alpha byte reads 255.
  for (int y = 0; y < h; ++y)
    std::copy_n(&raw[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &(*rgba)[size_t(y) * w * 4]);
  *width = w;
  *height = h;
  // The read framebuffer was left pointing at lastFrame.
  BindTarget();
  return true;
}

// Restores the target's binding after the window's framebuffer was used.
void RebindDrawTargetAfterPresent() {
  if (gDraw.ready) BindTarget();
}

// ---------------------------------------------------------------- kit operations

int SetMultisampleMode(int samples, int quality) {
  (void)quality;
  // 0 or 1 turns multisampling off; the setting applies only to offscreen images created
  // afterwards.
  if (samples < 0) return -1;
  gDraw.multisampleSamples = samples <= 1 ? 0 : samples;
  return 0;
}

KitHandle CreateOffscreenImage(int width, int height, int alpha) {
  if (UsesHeadlessDrawing()) return HeadlessCreateOffscreenImage(width, height, alpha);
  if (!gDraw.ready || width <= 0 || height <= 0) return -1;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Sizes beyond the driver's texture limit are refused instead of creating an incomplete surface.
  if (width > maxSize || height > maxSize) return -1;
  int samples = 0;
  if (gDraw.multisampleSamples > 0) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The request is capped by the driver: asking for 16 where the limit is 8 gives 8.
    samples = std::min<int>(gDraw.multisampleSamples, maxSamples);
    if (samples <= 1) samples = 0;
  }
  FlushBatch();
  auto img = NewTarget(width, height, alpha != 0, samples);
  if (!img) return -1;
  // The kit object table holds the surface; it lives as long as the handle or a selected target
  // refers to it.
  return AddKitObject(HandleKind::OffscreenImage, img);
}

// The back-buffer handle or an offscreen image can be selected; loaded images cannot be drawn
// into.
int SelectDrawTarget(KitHandle target) {
  if (UsesHeadlessDrawing()) return SelectHeadlessTarget(target);
  if (!gDraw.ready) return -1;
  std::shared_ptr<GlImage> next;
  if (target == DrawTargetBackBuffer) {
    next = gDraw.backBuffer;
  } else {
    next = FindKitObjectAs<GlImage>(target, HandleKind::OffscreenImage);
    if (!next || !next->Usable()) return -1;
  }
  // Queued quads belong to the old target and are drawn there before the switch.
  FlushBatch();
  gDraw.target = next;
  ResetClip();
  BindTarget();
  if (gTargetHook) gTargetHook();
  return 0;
}

// Without area, the whole target, depth and stencil are reset to transparent black and 1.0; with
// area, only that rectangle is cleared, ignoring the clip.
int ClearScreen(const KitRect* area) {
  if (UsesHeadlessDrawing()) return HeadlessClear();
  if (!gDraw.ready) return -1;
  FlushBatch();
  auto& t = *gDraw.target;
  if (area) {
    // A partial clear keeps the rest, so the back buffer must first get its picture back.
    PrepareTarget();
  } else if (gDraw.target == gDraw.backBuffer) {
    gDraw.backBufferStale = false;  // every pixel, depth and stencil value is replaced
  }
  BindTarget();
  glEnable(GL_SCISSOR_TEST);
  // Corners may come in any order and are clamped: (700,-10)-(100,50) on 640x480 clears x
  // 100..640, y 0..50, a scissor starting at y 480 - 50 = 430.
  if (area) {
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
  // Puts back the clip's scissor that the clear replaced.
  ApplyClip();
  if (t.samples > 0) t.needsResolve = true;
  return 0;
}

// Clears depth over the whole target regardless of the clip, leaving colour and stencil as they
// were.
int ClearDepthBuffer() {
  if (UsesHeadlessDrawing()) return HeadlessClear();
  if (!gDraw.ready) return -1;
  FlushBatch();
  // Restoring first matters: the restore copies depth as well and would undo a clear made before
  // it.
  PrepareTarget();
  BindTarget();
  glDisable(GL_SCISSOR_TEST);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  ApplyClip();
  return 0;
}

// The whole picture at (x, y); an unusable handle yields size 0, and the draw then returns -1.
int DrawImage(int x, int y, KitHandle image, int transparency) {
  if (UsesHeadlessDrawing()) return HeadlessDrawWholeImage(x, y, image, transparency, 0);
  return DrawRegionAt(x, y, 0, 0, ImageWidth(image), ImageHeight(image), image, transparency, 0);
}

int DrawMirroredImage(int x, int y, KitHandle image, int transparency) {
  if (UsesHeadlessDrawing()) return HeadlessDrawWholeImage(x, y, image, transparency, 1);
  return DrawRegionAt(x, y, 0, 0, ImageWidth(image), ImageHeight(image), image, transparency, 1);
}

int DrawImageRegion(int x, int y, int srcX, int srcY, int width, int height, KitHandle image, int transparency,
                    int mirror) {
  if (UsesHeadlessDrawing()) return HeadlessDrawRegion(x, y, srcX, srcY, width, height, image, transparency, mirror);
  return DrawRegionAt(x, y, srcX, srcY, width, height, image, transparency, mirror);
}

int DrawImageRegionF(float x, float y, int srcX, int srcY, int width, int height, KitHandle image,
                     int transparency, int mirror) {
  if (UsesHeadlessDrawing()) return HeadlessDrawRegion(x, y, srcX, srcY, width, height, image, transparency, mirror);
  return DrawRegionAt(x, y, srcX, srcY, width, height, image, transparency, mirror);
}

// The whole picture turned about its centre (cx, cy); the headless path is told to use the whole
// image instead of a region.
int DrawRotatedImage(int cx, int cy, double scale, double angle, KitHandle image, int transparency, int mirror) {
  if (UsesHeadlessDrawing())
    return HeadlessDrawRotated(cx, cy, 0, 0, 0, 0, scale, angle, image, transparency, mirror, true);
  return DrawRotatedRegion(cx, cy, 0, 0, ImageWidth(image), ImageHeight(image), scale, angle, image,
                           transparency, mirror);
}

int DrawRotatedImageF(float cx, float cy, double scale, double angle, KitHandle image, int transparency,
                      int mirror) {
  if (UsesHeadlessDrawing())
    return HeadlessDrawRotated(cx, cy, 0, 0, 0, 0, scale, angle, image, transparency, mirror, true);
  return DrawRotatedRegion(cx, cy, 0, 0, ImageWidth(image), ImageHeight(image), scale, angle, image,
                           transparency, mirror);
}

int DrawRotatedImageRegion(int cx, int cy, int srcX, int srcY, int width, int height, double scale,
                           double angle, KitHandle image, int transparency, int mirror) {
  if (UsesHeadlessDrawing())
    return HeadlessDrawRotated(cx, cy, srcX, srcY, width, height, scale, angle, image, transparency, mirror, false);
  return DrawRotatedRegion(cx, cy, srcX, srcY, width, height, scale, angle, image, transparency, mirror);
}

int DrawRotatedImageRegionF(float cx, float cy, int srcX, int srcY, int width, int height, double scale,
                            double angle, KitHandle image, int transparency, int mirror) {
  if (UsesHeadlessDrawing())
    return HeadlessDrawRotated(cx, cy, srcX, srcY, width, height, scale, angle, image, transparency, mirror, false);
  return DrawRotatedRegion(cx, cy, srcX, srcY, width, height, scale, angle, image, transparency, mirror);
}

// Corners in any order, with x2 and y2 exclusive: (10,10)-(20,15) covers 10 by 5 pixels; a
// zero-width or zero-height rectangle draws nothing.
int FillRectangle(int x1, int y1, int x2, int y2, PackedColor color) {
  if (UsesHeadlessDrawing()) return HeadlessFillRectangle();
  if (!gDraw.ready) return -1;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return 0;
  Corner c[4] = {{double(x1), double(y1)}, {double(x2), double(y1)}, {double(x2), double(y2)}, {double(x1), double(y2)}};
  // The white texel in mode 0 gives the colour at the current opacity.
  EmitQuad(gDraw.whiteTexture, 0, c, 0, 0, 1, 1, color, Opacity(), 0);
  return 0;
}

// A one-pixel outline inside the rectangle's bounds; at width or height 2 or less there is no
// interior, so it is filled whole, e.g. (0,0)-(10,2).
int DrawRectangle(int x1, int y1, int x2, int y2, PackedColor color, int fill) {
  if (UsesHeadlessDrawing()) return HeadlessFillRectangle();
  if (fill) return FillRectangle(x1, y1, x2, y2, color);
  if (!gDraw.ready) return -1;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 - x1 <= 2 || y2 - y1 <= 2) return FillRectangle(x1, y1, x2, y2, color);
  FillRectangle(x1, y1, x2, y1 + 1, color);          // top
  FillRectangle(x1, y2 - 1, x2, y2, color);          // bottom
  // The sides span y1 + 1 to y2 - 1, so corner pixels are not blended twice under alpha.
  FillRectangle(x1, y1 + 1, x1 + 1, y2 - 1, color);  // left
  FillRectangle(x2 - 1, y1 + 1, x2, y2 - 1, color);  // right
  return 0;
}

// Each channel is clamped before packing: (300, -5, 128) gives 0xFF0080.
PackedColor MakeColor(int r, int g, int b) {
  return (PackedColor(std::clamp(r, 0, 255)) << 16) | (PackedColor(std::clamp(g, 0, 255)) << 8) |
         PackedColor(std::clamp(b, 0, 255));
}

// Only None and Alpha are accepted; the clamped parameter is kept under None too but has no effect
// until Alpha is set.
int SetBlendMode(BlendMode mode, int parameter) {
  if (mode != BlendMode::None && mode != BlendMode::Alpha) return -1;
  gDraw.blendMode = mode;
  gDraw.blendParameter = std::clamp(parameter, 0, 255);
  return 0;
}

int SetDrawFilterMode(int mode) {
  if (mode != 0 && mode != 1) return -1;
  gDraw.filterMode = mode;
  return 0;
}

// x2 and y2 are clamped to at least x1 and y1, so (100,0)-(50,10) becomes an empty clip that hides
// every draw; queued quads are flushed under the old clip first.
int SetClipRectangle(int x1, int y1, int x2, int y2) {
  if (UsesHeadlessDrawing()) return HeadlessSetClipRectangle(x1, y1, x2, y2);
  if (!gDraw.ready) return -1;
  FlushBatch();
  auto& t = *gDraw.target;
  gDraw.clipX1 = std::clamp(x1, 0, t.width);
  gDraw.clipY1 = std::clamp(y1, 0, t.height);
  gDraw.clipX2 = std::clamp(x2, gDraw.clipX1, t.width);
  gDraw.clipY2 = std::clamp(y2, gDraw.clipY1, t.height);
  ApplyClip();
  return 0;
}

// ---------------------------------------------------------------- loaded images

namespace {
// The decoded pixels are moved out so they are released after the upload or on failure; the
// texture gets row 0 of the decoded pixels as its row 0 and bottomUp is not set here.
bool UploadImage(GlImage& img) {
  auto cpu = std::move(img.decoded);
  if (!cpu || !IsGlReady()) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (cpu->width <= 0 || cpu->height <= 0 || cpu->width > maxSize || cpu->height > maxSize) return false;
  // The pixel buffer must be exactly width * height * 4 bytes.
  if (cpu->rgba.size() != size_t(cpu->width) * cpu->height * 4) return false;
  glGenTextures(1, &img.texture);
  glBindTexture(GL_TEXTURE_2D, img.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cpu->width, cpu->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               cpu->rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  img.contextGeneration = GetGlContextGeneration();
  return true;
}
}  // namespace

// flags is ignored; the first callback parks the decoded pixels on the object and the second
// uploads them.
KitHandle LoadImageFile(const char* path, int flags) {
  if (UsesHeadlessDrawing()) return HeadlessLoadImageFile(path);
  (void)flags;
  auto img = std::make_shared<GlImage>();
  GlImage* raw = img.get();  // the load holds its own reference to the object
  return StartImageFileLoad(
      img, path,
      [raw](std::shared_ptr<CpuImage> cpu) {
        raw->decoded = std::move(cpu);
        return true;
      },
      [raw]() { return UploadImage(*raw); });
}

// The handle is registered before loading starts; loadState stays 1 until the load finishes, and
// until then Usable and GetImageSize reject it.
KitHandle StartImageFileLoad(std::shared_ptr<GlImage> image, const char* path,
                             std::function<bool(std::shared_ptr<CpuImage>)> keep, std::function<bool()> finish) {
  if (!path) return -1;
  image->countsAsGameLoad = true;
  image->loadState = 1;
  const KitHandle handle = AddKitObject(HandleKind::Image, image);
  // AddKitObject signals failure with -1, which is passed on.
  if (handle == -1) return -1;
  GlImage* raw = image.get();  // the load holds its own reference to the object
  StartKitLoad(
      image,
      [raw, p = std::string(path), keep = std::move(keep)]() {
        std::vector<uint8_t> bytes;
        if (!ReadKitFileWhole(p.c_str(), &bytes)) return false;
        auto cpu = std::make_shared<CpuImage>();
        if (DecodeImage(bytes.data(), bytes.size(), cpu.get()) != 0) return false;
        raw->width = cpu->width;
        raw->height = cpu->height;
        raw->hasAlpha = cpu->hasAlpha;
        return keep(std::move(cpu));
      },
      std::move(finish));
  // When loading is not asynchronous, a loadState other than 0 after StartKitLoad returns is taken
  // as failure, and the handle is removed.
  if (!IsAsyncLoadingOn() && image->loadState.load() != 0) {
    RemoveKitObject(handle);
    return -1;
  }
  return handle;
}

// Reports the size of a loaded or offscreen picture; -1 while loading, and either out pointer may
// be null. Unlike FindDrawableImage it does not require the current GL context.
int GetImageSize(KitHandle image, int* width, int* height) {
  HandleKind kind = GetKitHandleKind(image);
  if (kind != HandleKind::Image && kind != HandleKind::OffscreenImage) return -1;
  auto img = FindKitObjectAs<GlImage>(image, kind);
  if (!img || img->loadState.load() != 0) return -1;
  if (width) *width = img->width;
  if (height) *height = img->height;
  return 0;
}
