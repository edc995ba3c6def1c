// Shadow maps of the 3D renderer: made, aimed, drawn into and attached.
#include "render3d_shadow_maps.h"

#include <algorithm>
#include <cmath>

#include "draw_checks.h"
#include "headless_draw.h"
#include "kit/light.h"
#include "kit/math.h"
#include "render3d.h"

namespace {

// Width and height are each capped at this or at the driver's GL_MAX_TEXTURE_SIZE, whichever is
// lower; a request of 4096 by 1024 on a driver reporting 16384 becomes 2048 by 1024.
constexpr int kMaxShadowMapSize = 2048;

// -1 means no map is attached; only the GL path stores a handle here.
KitHandle gAttachedShadowMap = -1;
// Held as a shared_ptr, so the object stays alive through the pass even if its handle is deleted
// before End.
std::shared_ptr<ShadowMapObject> gShadowPass;  // the map being drawn between Begin and End

// Orthographic light fitted around the eight corners of the area box.
Matrix4 FitLight(Vector3 direction, Vector3 lo, Vector3 hi) {
  // Builds a right, up and forward basis around the light direction; the reference axis switches
  // to z when the direction is almost vertical, so the cross product cannot collapse to zero.
  Vector3 f = direction;
  Vector3 ref = std::fabs(f.y) > 0.99f ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
  Vector3 r{ref.y * f.z - ref.z * f.y, ref.z * f.x - ref.x * f.z, ref.x * f.y - ref.y * f.x};
  Normalized(r, &r);
  Vector3 u{f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x};
  Matrix4 view = MakeViewMatrix({0, 0, 0}, r, u, f);
  // Bounds of the box's corners in light view space, filled by the loop.
  float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
  for (int k = 0; k < 8; ++k) {
    // Each bit of k picks low or high on one axis; k = 5 gives (hi.x, lo.y, hi.z).
    Vector3 p{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
    Vector3 q = TransformPoint(p, view);
    const float v[3] = {q.x, q.y, q.z};
    for (int j = 0; j < 3; ++j) {
      mn[j] = std::min(mn[j], v[j]);
      mx[j] = std::max(mx[j], v[j]);
    }
  }
  Matrix4 p;
  for (int j = 0; j < 3; ++j) {
    // Only depth is padded, by 1 plus 1% of its span: a depth span of 200 gets 3 on each side and
    // becomes 206.
    float pad = j == 2 ? 1.0f + (mx[j] - mn[j]) * 0.01f : 0.0f;
    mn[j] -= pad;
    mx[j] += pad;
    float span = mx[j] - mn[j];
    // A box flat along an axis, or a NaN span, which fails the comparison, gets a minimum span so
    // the scale stays finite.
    if (!(span > 1e-3f)) span = 1e-3f;
    // Maps [mn, mx] onto [-1, 1] with the translation in row 3: for mn = -10 and mx = 30 the span
    // is 40, the scale 0.05 and the offset -0.5, so 30 maps to 1 and -10 to -1.
    p.m[j][j] = 2.0f / span;
    p.m[3][j] = -(mx[j] + mn[j]) / span;
  }
  return Multiply4(view, p);
}

// The shadow map a call names, of the path in use; null otherwise.
std::shared_ptr<ShadowMapObject> FindShadowMap(KitHandle h) {
  // Under headless drawing, maps live in the headless store, not in the kit object table.
  if (UsesHeadlessDrawing()) return HeadlessFindShadowMap(h);
  return FindKitObjectAs<ShadowMapObject>(h, HandleKind::ShadowMap);
}

bool ShadowPassActive() { return UsesHeadlessDrawing() ? HeadlessShadowPassActive() : gShadowPass != nullptr; }

}  // namespace

ShadowMapObject* GetShadowPass() { return gShadowPass.get(); }

void ForgetShadowPass() { gShadowPass.reset(); }

std::shared_ptr<ShadowMapObject> GetAttachedShadowMap() {
  // A handle whose map was deleted also yields null, because the lookup fails.
  return gAttachedShadowMap != -1 ? FindShadowMap(gAttachedShadowMap) : nullptr;
}

KitHandle CreateShadowMap(int width, int height) {
  // Bad sizes are refused before either path, so headless drawing refuses them too.
  if (width <= 0 || height <= 0 || !DrawingReady()) return -1;
  if (UsesHeadlessDrawing()) return HeadlessCreateShadowMap();
  if (!IsGlReady() || !StartRenderer()) return -1;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // The max with 1 keeps a zero query result from giving a zero cap.
  const int cap = std::min<int>(kMaxShadowMapSize, std::max<GLint>(maxSize, 1));
  auto map = std::make_shared<ShadowMapObject>();
  map->width = std::min(width, cap);
  map->height = std::min(height, cap);
  // The generation tells Usable and the deferred deletes in the destructor which context owns the
  // names.
  map->contextGeneration = GetGlContextGeneration();
  FlushDraw2D();
  glGenTextures(1, &map->texture);
  glBindTexture(GL_TEXTURE_2D, map->texture);
  // A 24-bit depth texture with no initial data; the clear below fills it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, map->width, map->height, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // With compare mode on, sampling returns the LEQUAL comparison against the stored depth rather
  // than the depth itself, and linear filtering blends those results.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  // A single mip level, so the texture is complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &map->fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, map->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map->texture, 0);
  // A depth-only framebuffer: no colour buffer is drawn to or read from.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    // Cleared to the far depth 1.0, so a map that is never drawn into passes every LEQUAL test and
    // shadows nothing.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  // Restores the current draw target on success and failure alike; on failure the map goes out of
  // scope and its destructor queues the texture and framebuffer for deletion.
  BindCurrentDrawTarget();
  if (!ok) return -1;
  // Gives the matrix a value fitted to the default direction and area before any pass has begun.
  map->lightViewProjection = FitLight(map->direction, map->areaMin, map->areaMax);
  KitHandle h = AddKitObject(HandleKind::ShadowMap, map);
  // A zero handle from the table counts as failure.
  return h == 0 ? -1 : h;
}

int SetShadowMapDirection(KitHandle map, Vector3 direction) {
  auto m = FindShadowMap(map);
  // Normalized fails on an unusable direction such as the zero vector.
  return m && Normalized(direction, &m->direction) ? 0 : -1;  // a refused direction leaves the old one
}

int SetShadowMapArea(KitHandle map, Vector3 minPosition, Vector3 maxPosition) {
  auto m = FindShadowMap(map);
  if (!m || !Finite(minPosition) || !Finite(maxPosition)) return -1;
  // Sorted per axis, so swapped corners work: (5, 0, -3) and (1, 2, -7) give areaMin (1, 0, -7)
  // and areaMax (5, 2, -3).
  m->areaMin = {std::min(minPosition.x, maxPosition.x), std::min(minPosition.y, maxPosition.y),
                std::min(minPosition.z, maxPosition.z)};
  m->areaMax = {std::max(minPosition.x, maxPosition.x), std::max(minPosition.y, maxPosition.y),
                std::max(minPosition.z, maxPosition.z)};
  return 0;
}

int BeginShadowMapDrawing(KitHandle map) {
  auto m = FindShadowMap(map);
  // Only one pass at a time, on either path.
  if (!m || ShadowPassActive()) return -1;
  if (UsesHeadlessDrawing()) {
    HeadlessBeginShadowPass(m);
    return 0;
  }
  // A map made in an earlier context fails Usable.
  if (!m->Usable() || !StartRenderer()) return -1;
  FlushDraw2D();
  // Refitted at every Begin, so direction and area changes made since the last pass take effect,
  // and the stored matrix is the one the map is drawn with.
  m->lightViewProjection = FitLight(m->direction, m->areaMin, m->areaMax);
  glBindFramebuffer(GL_FRAMEBUFFER, m->fbo);
  glViewport(0, 0, m->width, m->height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  m->drawn = true;
  gShadowPass = m;
  return 0;
}

int EndShadowMapDrawing() {
  if (!ShadowPassActive()) return -1;
  if (UsesHeadlessDrawing()) {
    HeadlessEndShadowPass();
    return 0;
  }
  // The pass ends even when no context is ready; GL state is restored only when one is.
  gShadowPass.reset();
  if (IsGlReady()) {
    // Polygon offset is left off for the drawing that follows the pass.
    glDisable(GL_POLYGON_OFFSET_FILL);
    BindCurrentDrawTarget();
  }
  return 0;
}

int AttachShadowMap(int slot, KitHandle map) {
  // Only slot 0 exists.
  if (slot != 0) return -1;
  if (map != -1 && !FindShadowMap(map)) return -1;  // -1 detaches
  // Under headless drawing the handle is validated but not stored.
  if (!UsesHeadlessDrawing()) gAttachedShadowMap = map;
  return 0;
}
