// The default directional light and the spot lights of the 3D renderer.
#include "render3d_lights.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "handle_table.h"
#include "kit/light.h"
#include "render3d.h"

namespace {

// Light every surface gets whatever the time of day, so night courses stay readable.
constexpr float kGlobalAmbient = 0.3f;

// The cone fields hold cosines of half the full angles, and range is a distance. atten is
// (constant, linear, quadratic), defaulting to a constant 1.
struct SpotLightObject : KitObject {
  Vector3 position, direction{0, -1, 0};
  float cosOuter = 0, cosInner = 1, range = 0;
  float atten[3] = {1, 0, 0};
  bool enabled = true;
};

// (1, -1, 1)/√3: the direction light travels, downward; shaders light along its negation.
Vector3 gLightDirection = {0.57735026f, -0.57735026f, 0.57735026f};
FloatColor gLightDiffuse = {1, 1, 1, 1};
// Weak pointers let a deleted light expire; WriteLights prunes expired entries and keeps the order
// of creation.
std::vector<std::weak_ptr<SpotLightObject>> gSpotLights;

std::shared_ptr<SpotLightObject> FindLight(KitHandle h) {
  return FindKitObjectAs<SpotLightObject>(h, HandleKind::Light);
}

}  // namespace

bool WriteLights(FrameBlock* f, int* spotCount) {
  f->lightDir[0] = gLightDirection.x;
  f->lightDir[1] = gLightDirection.y;
  f->lightDir[2] = gLightDirection.z;
  f->lightColor[0] = gLightDiffuse.r;
  f->lightColor[1] = gLightDiffuse.g;
  f->lightColor[2] = gLightDiffuse.b;
  // The ambient level rides in the colour's w; shaders scale both the base colour and the material
  // ambient by it.
  f->lightColor[3] = kGlobalAmbient;

  int count = 0;
  // i advances only when no entry was erased, so the element that slides into slot i is not
  // skipped.
  for (size_t i = 0; i < gSpotLights.size();) {
    auto light = gSpotLights[i].lock();
    if (!light) {
      gSpotLights.erase(gSpotLights.begin() + std::ptrdiff_t(i));
      continue;
    }
    ++i;
    // Lights past the limit stay registered and get a slot when earlier ones are disabled or
    // deleted.
    if (!light->enabled || count == kMaxSpotLights) continue;
    f->spotPos[count][0] = light->position.x;
    f->spotPos[count][1] = light->position.y;
    f->spotPos[count][2] = light->position.z;
    f->spotDir[count][0] = light->direction.x;
    f->spotDir[count][1] = light->direction.y;
    f->spotDir[count][2] = light->direction.z;
    f->spotCone[count][0] = light->cosOuter;
    f->spotCone[count][1] = light->cosInner;
    f->spotCone[count][2] = light->range;
    std::copy(light->atten, light->atten + 3, f->spotAtten[count]);
    ++count;
  }
  *spotCount = count;
  return gLightDiffuse.r != 0 || gLightDiffuse.g != 0 || gLightDiffuse.b != 0;
}

int SetDefaultLightDirection(Vector3 direction) {
  Vector3 d;
  if (!Normalized(direction, &d)) return -1;
  gLightDirection = d;
  return 0;
}

int SetDefaultLightDiffuse(FloatColor color) {
  // Colours are not clamped; alpha is checked but WriteLights never reads it.
  if (!Finite(color.r) || !Finite(color.g) || !Finite(color.b) || !Finite(color.a)) return -1;
  gLightDiffuse = color;
  return 0;
}

KitHandle CreateSpotLight(Vector3 position, Vector3 direction, float outerAngle, float innerAngle, float range,
                          float atten0, float atten1, float atten2) {
  // The light exists before validation, so Normalized can write its direction in place; on failure
  // the object is simply dropped.
  auto light = std::make_shared<SpotLightObject>();
  if (!Finite(position) || !Normalized(direction, &light->direction) || !Finite(outerAngle) ||
      !Finite(innerAngle) || !Finite(range) || !Finite(atten0) || !Finite(atten1) || !Finite(atten2))
    return -1;
  light->position = position;
  // Example: outer 1.0 and inner 2.0 clamp inner to 1.0, so cosOuter = cos 0.5 ≈ 0.8776 and
  // cosInner = 0.8776 + 1e-4.
  const float outer = std::clamp(outerAngle, 0.0f, 3.1415927f), inner = std::clamp(innerAngle, 0.0f, outer);
  light->cosOuter = std::cos(outer * 0.5f);
  // The smooth edge needs the inner cone strictly inside the outer one.
  light->cosInner = std::max(std::cos(inner * 0.5f), light->cosOuter + 1e-4f);
  light->range = std::max(range, 0.0f);
  light->atten[0] = atten0;
  light->atten[1] = atten1;
  light->atten[2] = atten2;
  KitHandle h = AddKitObject(HandleKind::Light, light);
  if (h == -1 || h == 0) return -1;
  // The light is listed only after it has a valid handle.
  gSpotLights.push_back(light);
  return h;
}

int DeleteLight(KitHandle light) {
  if (!FindLight(light)) return -1;
  // Once nothing else holds the light, its weak entry expires and is erased at the next
  // WriteLights.
  return RemoveKitObject(light) ? 0 : -1;
}

int SetLightEnabledByHandle(KitHandle light, int enabled) {
  auto l = FindLight(light);
  if (!l) return -1;
  l->enabled = enabled != 0;
  return 0;
}

int SetLightPositionByHandle(KitHandle light, Vector3 position) {
  auto l = FindLight(light);
  if (!l || !Finite(position)) return -1;
  l->position = position;
  return 0;
}

int SetLightDirectionByHandle(KitHandle light, Vector3 direction) {
  auto l = FindLight(light);
  return l && Normalized(direction, &l->direction) ? 0 : -1;  // a refused direction leaves the old one
}
