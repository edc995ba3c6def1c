// The 3D camera: pose, clip distances, perspective or orthographic projection, and the
// world-to-screen conversion made with the very matrices the renderer draws with.
#include <cmath>

#include "gl_state.h"
#include "kit/camera.h"
#include "render3d.h"

namespace {

// Clip distances a reset camera starts with; SetCameraClipDistances keeps near above zero and far
// above near, so the (fa - n) divisors in Rebuild stay nonzero.
constexpr float kDefaultNear = 10.0f;
constexpr float kDefaultFar = 10000.0f;
// Rebuild halves this for the perspective scale, giving 1 / tan(0.5236) ≈ 1.732.
constexpr float kFieldOfView = 1.0471976f;  // 60 degrees, vertical

// Angles are in radians. orthoSize is the full visible height in world units, because Rebuild maps
// half of it to clip 1. Within this file only ResetCamera turns orthographic off again.
struct Camera {
  Vector3 position{0, 0, 0};
  float vertical = 0, horizontal = 0, twist = 0;
  float nearDistance = kDefaultNear, farDistance = kDefaultFar;
  bool orthographic = false;
  float orthoSize = 0;
};

Camera gCamera;
CameraMatrices gMatrices;
// Every setter raises this; Rebuild lowers it, so matrices are rebuilt lazily on the next
// GetCameraMatrices call.
bool gDirty = true;

// Falls back to the screen size and then to 1x1, so Rebuild's aspect division never sees a zero or
// negative height.
void TargetSize(int* w, int* h) {
  GlDrawTarget t = GetCurrentDrawTarget();
  *w = t.width;
  *h = t.height;
  if (*w <= 0 || *h <= 0) {
    *w = GetScreenWidth();
    *h = GetScreenHeight();
  }
  if (*w <= 0 || *h <= 0) *w = *h = 1;
}

// Derives a left-handed basis from the angles. With vertical = horizontal = 0 it gives f =
// (0,0,1), r = (1,0,0) and u = f × r = (0,1,0); a positive vertical tilts f downward, since f.y =
// -sin.
void Rebuild(int w, int h) {
  const Camera& c = gCamera;
  const float sv = std::sin(c.vertical), cv = std::cos(c.vertical);
  const float sh = std::sin(c.horizontal), ch = std::cos(c.horizontal);
  Vector3 f{sh * cv, -sv, ch * cv};
  Vector3 r{ch, 0, -sh};
  Vector3 u{f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x};
  // Twist rolls r and u within their own plane about f; the untwisted case skips the extra
  // sin/cos.
  if (c.twist != 0) {
    const float st = std::sin(c.twist), ct = std::cos(c.twist);
    Vector3 r2{r.x * ct + u.x * st, r.y * ct + u.y * st, r.z * ct + u.z * st};
    Vector3 u2{u.x * ct - r.x * st, u.y * ct - r.y * st, u.z * ct - r.z * st};
    r = r2;
    u = u2;
  }
  gMatrices.view = MakeViewMatrix(c.position, r, u, f);

  const float n = c.nearDistance, fa = c.farDistance;
  const float aspect = float(w) / float(h);
  Matrix4 p;
  // Both projections are row-vector matrices: the translation-like terms sit in row 3 and the w
  // divisor comes from column 3.
  for (auto& row : p.m)
    for (float& v : row) v = 0;
  if (c.orthographic) {
    const float sy = 2.0f / c.orthoSize;
    p.m[0][0] = sy / aspect;
    p.m[1][1] = sy;
    // Linear depth: z = n maps to 2n/(fa-n) - (fa+n)/(fa-n) = -1 and z = fa maps to +1.
    p.m[2][2] = 2.0f / (fa - n);
    p.m[3][2] = -(fa + n) / (fa - n);
    p.m[3][3] = 1;
  } else {
    const float sy = 1.0f / std::tan(kFieldOfView * 0.5f);
    p.m[0][0] = sy / aspect;
    p.m[1][1] = sy;
    // With w = z from m[2][3], z = n gives ((fa+n)n - 2fa·n) / ((fa-n)n) = -1 and z = fa gives +1.
    p.m[2][2] = (fa + n) / (fa - n);
    p.m[2][3] = 1;
    p.m[3][2] = -2.0f * fa * n / (fa - n);
  }
  gMatrices.projection = p;
  // In row-vector order the view is applied first and the projection second.
  gMatrices.viewProjection = Multiply4(gMatrices.view, p);
  gMatrices.position = c.position;
  // Storing the size lets GetCameraMatrices notice a resized target even when no setter ran.
  gMatrices.targetWidth = w;
  gMatrices.targetHeight = h;
  gDirty = false;
}

// Runs during static initialisation, so selecting a draw target puts the camera back to its
// defaults.
struct HookRegistration {
  HookRegistration() { SetDrawTargetSelectedHook(&ResetCamera); }
};
HookRegistration gHookRegistration;

}  // namespace

// Row-vector convention: a point times the result is the point transformed by a and then by b.
Matrix4 Multiply4(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(Vector3 v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// Fails on non-finite input or a length of 1e-6 or less, leaving *out untouched, which lets
// callers write straight into the field they keep.
bool Normalized(Vector3 v, Vector3* out) {
  if (!Finite(v)) return false;
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(len > 1e-6f)) return false;
  *out = {v.x / len, v.y / len, v.z / len};
  return true;
}

// The columns are the axes and row 3 holds minus their dot products with p, so the eye maps to the
// origin and p + f maps to (0, 0, 1).
Matrix4 MakeViewMatrix(Vector3 p, Vector3 r, Vector3 u, Vector3 f) {
  Matrix4 v;
  const Vector3 axes[3] = {r, u, f};
  for (int j = 0; j < 3; ++j) {
    v.m[0][j] = axes[j].x;
    v.m[1][j] = axes[j].y;
    v.m[2][j] = axes[j].z;
    v.m[3][j] = -(p.x * axes[j].x + p.y * axes[j].y + p.z * axes[j].z);
  }
  v.m[0][3] = v.m[1][3] = v.m[2][3] = 0;
  v.m[3][3] = 1;
  return v;
}

const CameraMatrices& GetCameraMatrices() {
  int w = 0, h = 0;
  TargetSize(&w, &h);
  if (gDirty || w != gMatrices.targetWidth || h != gMatrices.targetHeight) Rebuild(w, h);
  return gMatrices;
}

void ResetCamera() {
  gCamera = Camera{};
  gDirty = true;
}

// Returns -1 and keeps the old distances when either value is not finite, when near is not
// positive or when far does not exceed near.
int SetCameraClipDistances(float nearDistance, float farDistance) {
  if (!Finite(nearDistance) || !Finite(farDistance) || nearDistance <= 0 || farDistance <= nearDistance)
    return -1;
  gCamera.nearDistance = nearDistance;
  gCamera.farDistance = farDistance;
  gDirty = true;
  return 0;
}

int SetCameraPose(Vector3 position, float vertical, float horizontal, float twist) {
  if (!Finite(position) || !Finite(vertical) || !Finite(horizontal) || !Finite(twist)) return -1;
  gCamera.position = position;
  gCamera.vertical = vertical;
  gCamera.horizontal = horizontal;
  gCamera.twist = twist;
  gDirty = true;
  return 0;
}

int SetOrthographicCamera(float size) {
  if (!Finite(size) || size <= 0) return -1;
  gCamera.orthographic = true;
  gCamera.orthoSize = size;
  gDirty = true;
  return 0;
}

// Gives pixels with the origin at the top left and depth 0 at the near plane, 1 at the far plane.
// On an 800x600 target, clip x = y = 0 gives (400, 300), and clip y = 1 gives row 0.
Vector3 ConvertWorldToScreen(Vector3 world) {
  const CameraMatrices& c = GetCameraMatrices();
  const Matrix4& m = c.viewProjection;
  float clip[4];
  for (int j = 0; j < 4; ++j)
    clip[j] = world.x * m.m[0][j] + world.y * m.m[1][j] + world.z * m.m[2][j] + m.m[3][j];
  // A point in the camera's own plane has no picture position; report it outside the depth range.
  if (clip[3] == 0) return {0, 0, -1};
  const float x = clip[0] / clip[3], y = clip[1] / clip[3], z = clip[2] / clip[3];
  return {(x + 1) * 0.5f * float(c.targetWidth), (1 - y) * 0.5f * float(c.targetHeight), (z + 1) * 0.5f};
}
