#pragma once
// The 3D renderer's shadow maps (internal to the kit, main thread only): depth pictures drawn from
// a directional light fitted around an area, then attached to darken what the light cannot see.
#include <memory>

#include "gl_state.h"
#include "kit/types.h"

struct ShadowMapObject : KitObject {
  uint64_t contextGeneration = 0;
  GLuint texture = 0, fbo = 0;
  int width = 0, height = 0;
  Vector3 direction{0, -1, 0};
  Vector3 areaMin{-1000, -1000, -1000}, areaMax{1000, 1000, 1000};
  Matrix4 lightViewProjection;  // the one the map was drawn with
  bool drawn = false;
  ~ShadowMapObject() override {
    if (texture) DeleteGlNameLater(GlNameKind::Texture, texture, contextGeneration);
    if (fbo) DeleteGlNameLater(GlNameKind::Framebuffer, fbo, contextGeneration);
  }
  bool Usable() const { return texture != 0 && contextGeneration == GetGlContextGeneration() && IsGlReady(); }
};

// The map being drawn between BeginShadowMapDrawing and EndShadowMapDrawing; null outside.
ShadowMapObject* GetShadowPass();
// A new context: a pass begun in the old one is over.
void ForgetShadowPass();
// The attached map, null when none is or it was deleted.
std::shared_ptr<ShadowMapObject> GetAttachedShadowMap();
