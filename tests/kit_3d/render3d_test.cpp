// 3D drawing read back from the back buffer: projection, orientation, shadows, spot lights,
// blending, frames, transforms, materials and the handle rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../kit_platform/gl_fixture.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/model.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "model_object.h"
#include "shapes.h"

namespace {

using namespace shapes;

constexpr int kW = 96, kH = 64;

struct Rgb {
  int r, g, b;
};

class Render3D : public KitFolderTest<kW, kH> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnterOwnFolder());
    SetScreenMode(kW, kH, 32, 60);
    ASSERT_EQ(InitializeKit(), 0);
    SelectDrawTarget(DrawTargetBackBuffer);
    ClearScreen(nullptr);
    SetDefaultLightDirection({0, -1, 0});
    SetDefaultLightDiffuse({1, 1, 1, 1});
  }
  Rgb Px(int x, int y) const {
    const uint8_t* p = PixelBytes(x, y);
    return {p[0], p[1], p[2]};
  }
  int Brightness(int x, int y) const {
    Rgb c = Px(x, y);
    return c.r + c.g + c.b;
  }
  // Centre of the pixels brighter than the threshold; false when there are none.
  bool Centroid(float* cx, float* cy, int threshold = 300) const {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (Brightness(x, y) > threshold) {
          sx += x + 0.5;
          sy += y + 0.5;
          ++n;
        }
    if (n == 0) return false;
    *cx = float(sx / n);
    *cy = float(sy / n);
    return true;
  }
};

// A material that shows exactly its emissive colour (no lit part).
ModelMaterial Glow(FloatColor emissive, float alpha = 1) {
  ModelMaterial m;
  m.diffuse = {0, 0, 0, alpha};
  m.ambient = {0, 0, 0, 0};
  m.emissive = emissive;
  m.translucent = alpha < 1;
  return m;
}

KitHandle GlowBox(Vector3 centre, float half, FloatColor colour) {
  ModelMesh m;
  AddBox(m, {centre.x - half, centre.y - half, centre.z - half}, {centre.x + half, centre.y + half, centre.z + half},
         {1, 1, 1, 1});
  return CreateModelFromGeometry(OneFrame({Glow(colour)}, {m}));
}

// A square in the plane z = z facing -z (toward a camera at the origin looking +z).
ModelMesh FacingQuad(float x0, float y0, float x1, float y1, float z) {
  ModelMesh m;
  AddQuad(m, {x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, {0, 0, -1}, {1, 1, 1, 1});
  return m;
}

// A floor square at y = 0 facing up.
ModelMesh Floor(float half, FloatColor colour = {1, 1, 1, 1}) {
  ModelMesh m;
  AddQuad(m, {-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}, {0, 1, 0}, colour);
  return m;
}

ModelMaterial Matte(FloatColor diffuse) {
  ModelMaterial m;
  m.diffuse = diffuse;
  m.ambient = {0, 0, 0, 0};
  return m;
}

void TopDownCamera(float size) {
  SetOrthographicCamera(size);
  SetCameraPose({0, 100, 0}, 1.5707964f, 0, 0);
}

TEST_F(Render3D, MarkerLandsWhereConvertWorldToScreenSays) {
  struct Case {
    const char* name;
    bool ortho;
    Vector3 eye;
    float vertical, horizontal, twist;
    Vector3 point;
  } cases[] = {
      {"ahead", false, {0, 0, 0}, 0, 0, 0, {4, 3, 30}},
      {"turned", false, {5, 2, -3}, 0, 0.7f, 0, {20, -1, 25}},
      {"looking down", false, {0, 20, -10}, 0.5f, 0, 0, {-6, 2, 20}},
      {"chase pose", false, {10, 20, -40}, 0.2f, -0.4f, 0, {-3, 4, 0}},
      {"twisted", false, {0, 0, 0}, 0, 0, 0.4f, {6, 2, 30}},
      {"map view", true, {0, 800, 0}, 1.5707964f, 0, 0, {15, 0, -10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitHandle box = GlowBox(c.point, 0.6f, {1, 1, 1, 1});
    SelectDrawTarget(DrawTargetBackBuffer);
    ClearScreen(nullptr);
    SetCameraClipDistances(5, 100000);
    if (c.ortho) SetOrthographicCamera(60);
    SetCameraPose(c.eye, c.vertical, c.horizontal, c.twist);
    ASSERT_EQ(DrawModel(box), 0);
    Vector3 s = ConvertWorldToScreen(c.point);
    Grab();
    float cx = 0, cy = 0;
    ASSERT_TRUE(Centroid(&cx, &cy));
    EXPECT_NEAR(cx, s.x, 1.0f);
    EXPECT_NEAR(cy, s.y, 1.0f);
    EXPECT_GT(s.z, 0.0f);
    EXPECT_LT(s.z, 1.0f);
    DeleteModel(box);
  }
}

TEST_F(Render3D, DefaultCameraLooksAlongZWithXRightAndYUp) {
  SetCameraPose({0, 50, 0}, 1.0f, 2.0f, 0);  // undone by the target selection below
  SetOrthographicCamera(10);
  SelectDrawTarget(DrawTargetBackBuffer);
  Vector3 centre = ConvertWorldToScreen({0, 0, 30});
  EXPECT_NEAR(centre.x, kW / 2.0f, 1e-3f);
  EXPECT_NEAR(centre.y, kH / 2.0f, 1e-3f);
  // 60 degrees vertically: the top edge of the picture is at y = z tan 30.
  Vector3 top = ConvertWorldToScreen({0, 30 * std::tan(0.5235988f), 30});
  EXPECT_NEAR(top.y, 0.0f, 1e-2f);

  KitHandle right = GlowBox({8, 0, 30}, 1, {1, 0, 0, 1});
  KitHandle up = GlowBox({0, 6, 30}, 1, {0, 1, 0, 1});
  DrawModel(right);
  DrawModel(up);
  Grab();
  int rx = -1, uy = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (Px(x, y).r > 200) rx = x;
      if (Px(x, y).g > 200) uy = y;
    }
  EXPECT_GT(rx, kW / 2);
  EXPECT_GE(uy, 0);
  EXPECT_LT(uy, kH / 2);

  // Horizontal angle pi/2 looks along +x; a positive vertical angle looks down.
  SetCameraPose({0, 0, 0}, 0, 1.5707964f, 0);
  Vector3 ahead = ConvertWorldToScreen({30, 0, 0});
  EXPECT_NEAR(ahead.x, kW / 2.0f, 1e-2f);
  SetCameraPose({0, 0, 0}, 0.3f, 0, 0);
  EXPECT_LT(ConvertWorldToScreen({0, 0, 30}).y, kH / 2.0f);
}

TEST_F(Render3D, ShadowDarkensTheFloorOnlyWhileAttached) {
  KitHandle floor = CreateModelFromGeometry(OneFrame({Matte({0.8f, 0.8f, 0.8f, 1})}, {Floor(30)}));
  ModelMesh boxMesh;
  AddBox(boxMesh, {-4, 6, -4}, {4, 10, 4}, {1, 1, 1, 1});
  KitHandle box = CreateModelFromGeometry(OneFrame({Matte({1, 1, 1, 1})}, {boxMesh}));
  KitHandle map = CreateShadowMap(4096, 4096);  // more than the cap: still made
  ASSERT_GT(map, 0);
  ASSERT_EQ(SetShadowMapDirection(map, {0, -1, 0}), 0);
  ASSERT_EQ(SetShadowMapArea(map, {-30, -1, -30}, {30, 20, 30}), 0);
  ASSERT_EQ(BeginShadowMapDrawing(map), 0);
  EXPECT_EQ(DrawModel(floor), 0);
  EXPECT_EQ(DrawModel(box), 0);
  ASSERT_EQ(EndShadowMapDrawing(), 0);
  EXPECT_EQ(EndShadowMapDrawing(), -1);

  TopDownCamera(60);
  const int cx = kW / 2, cy = kH / 2, ox = kW / 2 + 20;  // under the box; open floor
  ASSERT_EQ(AttachShadowMap(0, map), 0);
  DrawModel(floor);
  ASSERT_EQ(AttachShadowMap(0, -1), 0);
  Grab();
  const int shadowed = Brightness(cx, cy), open = Brightness(ox, cy);
  EXPECT_LT(shadowed, open * 6 / 10);
  EXPECT_GT(shadowed, 0);  // the ambient part stays

  ClearScreen(nullptr);
  TopDownCamera(60);
  DrawModel(floor);  // detached: no shadow
  Grab();
  EXPECT_NEAR(Brightness(cx, cy), open, 3);

  // A deleted map no longer darkens anything, even while its handle is attached.
  ClearScreen(nullptr);
  TopDownCamera(60);
  ASSERT_EQ(AttachShadowMap(0, map), 0);
  ASSERT_EQ(DeleteHandle(map), 0);
  DrawModel(floor);
  Grab();
  EXPECT_NEAR(Brightness(cx, cy), open, 3);
  EXPECT_EQ(AttachShadowMap(0, map), -1);
  EXPECT_EQ(AttachShadowMap(1, -1), -1);
}

// A mesh whose box lies wholly outside the view is not sent; one just inside an edge is sent and
// drawn, its pixels on the picture's outermost row or column. The bands inside the edges are
// thinner than 2% of the view, so culling that shrinks the view by that much misses them.
TEST_F(Render3D, MeshesOutsideTheViewAreNotSentAndThoseJustInsideAre) {
  constexpr float kNear = 10, kFar = 100, kDepth = 50;
  ASSERT_EQ(SetCameraClipDistances(kNear, kFar), 0);
  const float tanHalf = std::tan(0.5235988f), aspect = float(kW) / float(kH);
  // A square facing the camera at depth z, given in the view's own -1..1 across and up.
  auto across = [&](float ndcX0, float ndcY0, float ndcX1, float ndcY1, float z) {
    const float sx = z * tanHalf * aspect, sy = z * tanHalf;
    return FacingQuad(ndcX0 * sx, ndcY0 * sy, ndcX1 * sx, ndcY1 * sy, z);
  };
  struct Case {
    const char* name;
    ModelMesh mesh;
    bool sent;
    int x, y;  // a pixel it covers when sent
  } cases[] = {
      {"just inside the right edge", across(0.986f, -0.1f, 0.9995f, 0.1f, kDepth), true, kW - 1, kH / 2},
      {"just inside the left edge", across(-0.9995f, -0.1f, -0.986f, 0.1f, kDepth), true, 0, kH / 2},
      {"just inside the top edge", across(-0.1f, 0.981f, 0.1f, 0.9995f, kDepth), true, kW / 2, 0},
      {"just inside the bottom edge", across(-0.1f, -0.9995f, 0.1f, -0.981f, kDepth), true, kW / 2, kH - 1},
      {"just beyond the near plane", across(-0.2f, -0.2f, 0.2f, 0.2f, kNear * 1.002f), true, kW / 2, kH / 2},
      {"just before the far plane", across(-0.2f, -0.2f, 0.2f, 0.2f, kFar * 0.995f), true, kW / 2, kH / 2},
      {"past the right edge", across(1.0005f, -0.1f, 1.02f, 0.1f, kDepth), false, 0, 0},
      {"past the left edge", across(-1.02f, -0.1f, -1.0005f, 0.1f, kDepth), false, 0, 0},
      {"past the top edge", across(-0.1f, 1.0005f, 0.1f, 1.02f, kDepth), false, 0, 0},
      {"past the bottom edge", across(-0.1f, -1.02f, 0.1f, -1.0005f, kDepth), false, 0, 0},
      {"nearer than the near plane", across(-0.2f, -0.2f, 0.2f, 0.2f, kNear * 0.99f), false, 0, 0},
      {"beyond the far plane", across(-0.2f, -0.2f, 0.2f, 0.2f, kFar * 1.01f), false, 0, 0},
      {"behind the camera", FacingQuad(-5, -5, 5, 5, -kDepth), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitHandle model = CreateModelFromGeometry(OneFrame({Glow({1, 1, 1, 1})}, {c.mesh}));
    ClearScreen(nullptr);
    const int64_t before = GetSentMeshCountForTesting();
    ASSERT_EQ(DrawModel(model), 0);
    EXPECT_EQ(GetSentMeshCountForTesting() - before, c.sent ? 1 : 0);
    if (c.sent) {
      Grab();
      EXPECT_EQ(Brightness(c.x, c.y), 3 * 255) << c.x << "," << c.y;
    }
    DeleteModel(model);
  }
}

// Culling against the camera's view leaves the shadow passes alone: a box beside the view still
// darkens the floor in it.
TEST_F(Render3D, AMeshOutsideTheViewCastsItsShadowIntoIt) {
  KitHandle floor = CreateModelFromGeometry(OneFrame({Matte({0.8f, 0.8f, 0.8f, 1})}, {Floor(60)}));
  ModelMesh boxMesh;
  AddBox(boxMesh, {50, 20, -4}, {58, 28, 4}, {1, 1, 1, 1});  // the view reaches x = 45
  KitHandle box = CreateModelFromGeometry(OneFrame({Matte({1, 1, 1, 1})}, {boxMesh}));
  // Light falling down and toward -x: the box's shadow lies on the floor from x = 22 to 38.
  const Vector3 light{-1, -1, 0};
  SetDefaultLightDirection(light);
  KitHandle map = CreateShadowMap(1024, 1024);
  ASSERT_GT(map, 0);
  ASSERT_EQ(SetShadowMapDirection(map, light), 0);
  ASSERT_EQ(SetShadowMapArea(map, {-60, -1, -60}, {60, 30, 60}), 0);
  TopDownCamera(60);
  ASSERT_EQ(BeginShadowMapDrawing(map), 0);
  ASSERT_EQ(DrawModel(floor), 0);
  int64_t before = GetSentMeshCountForTesting();
  ASSERT_EQ(DrawModel(box), 0);
  EXPECT_EQ(GetSentMeshCountForTesting() - before, 1);
  ASSERT_EQ(EndShadowMapDrawing(), 0);

  TopDownCamera(60);
  ASSERT_EQ(AttachShadowMap(0, map), 0);
  DrawModel(floor);
  before = GetSentMeshCountForTesting();
  ASSERT_EQ(DrawModel(box), 0);
  EXPECT_EQ(GetSentMeshCountForTesting() - before, 0);
  const Vector3 shadowed = ConvertWorldToScreen({30, 0, 0}), open = ConvertWorldToScreen({-30, 0, 0});
  ASSERT_EQ(AttachShadowMap(0, -1), 0);
  Grab();
  const int dark = Brightness(int(shadowed.x), int(shadowed.y)), lit = Brightness(int(open.x), int(open.y));
  EXPECT_LT(dark, lit * 6 / 10);
  EXPECT_GT(dark, 0);  // the ambient part stays
}

TEST_F(Render3D, SpotLightBrightensItsConeWithItsAttenuation) {
  KitHandle floor = CreateModelFromGeometry(OneFrame({Matte({0.5f, 0.5f, 0.5f, 1})}, {Floor(40)}));
  SetDefaultLightDiffuse({0, 0, 0, 0});  // only the ambient part and the spot light
  // Spot 20 above the floor looking down; its 60-degree cone meets the floor 11.5 from the centre.
  struct Case {
    float a0, a1, a2;
    int centre;  // expected channel value at the centre
  } cases[] = {
      {1, 0, 0, 166},        // 0.5 * (0.3 + 1)
      {0, 0.1f, 0, 102},     // 1 / (0.1 * 20) = 0.5: 0.5 * (0.3 + 0.5)
      {0, 0, 0.0025f, 166},  // 0.0025 * 20^2 = 1
      {0, 0, 0, 255},        // denominator held above zero: saturated, not NaN
  };
  const int ambient = 38;  // 0.5 * 0.3
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a0 << " " << c.a1 << " " << c.a2);
    KitHandle spot = CreateSpotLight({0, 20, 0}, {0, -2, 0}, 1.0471976f, 0.5235988f, 1000, c.a0, c.a1, c.a2);
    ASSERT_GT(spot, 0);
    ClearScreen(nullptr);
    TopDownCamera(60);
    DrawModel(floor);
    Grab();
    EXPECT_NEAR(Px(kW / 2, kH / 2).r, c.centre, 3);
    EXPECT_NEAR(Px(kW / 2 + 16, kH / 2).r, ambient, 2);  // 15 from the centre: outside the cone
    ASSERT_EQ(SetLightEnabledByHandle(spot, 0), 0);
    ClearScreen(nullptr);
    TopDownCamera(60);
    DrawModel(floor);
    Grab();
    EXPECT_NEAR(Px(kW / 2, kH / 2).r, ambient, 2);
    ASSERT_EQ(DeleteLight(spot), 0);
    EXPECT_EQ(DeleteLight(spot), -1);
  }

  // Moved and turned, the cone follows.
  KitHandle spot = CreateSpotLight({0, 20, 0}, {0, -1, 0}, 1.0471976f, 0.5235988f, 1000, 1, 0, 0);
  ASSERT_EQ(SetLightPositionByHandle(spot, {20, 20, 0}), 0);
  ClearScreen(nullptr);
  TopDownCamera(60);
  DrawModel(floor);
  Grab();
  const int px = kW / 2 + int(20 * kH / 60.0f);
  EXPECT_NEAR(Px(px, kH / 2).r, 166, 3);
  EXPECT_NEAR(Px(kW / 2, kH / 2).r, ambient, 2);
  ASSERT_EQ(SetLightDirectionByHandle(spot, {-1, -1, 0}), 0);  // now aimed at the centre
  ClearScreen(nullptr);
  TopDownCamera(60);
  DrawModel(floor);
  Grab();
  EXPECT_GT(Px(kW / 2, kH / 2).r, ambient + 20);
  EXPECT_NEAR(Px(px, kH / 2).r, ambient, 2);
}

TEST_F(Render3D, OpacityBlendsAndTranslucentMeshesComeAfterOpaqueOnes) {
  KitHandle back = CreateModelFromGeometry(OneFrame({Glow({0, 0, 1, 1})}, {FacingQuad(-20, -20, 20, 20, 40)}));
  KitHandle front = CreateModelFromGeometry(OneFrame({Glow({1, 0, 0, 1})}, {FacingQuad(-5, -5, 5, 5, 20)}));
  DrawModel(back);
  ASSERT_EQ(SetModelOpacity(front, 0.5f), 0);
  DrawModel(front);
  Grab();
  Rgb c = Px(kW / 2, kH / 2);
  EXPECT_NEAR(c.r, 128, 2);
  EXPECT_EQ(c.g, 0);
  EXPECT_NEAR(c.b, 128, 2);

  // One model, its translucent mesh first in the file and nearer: still blended over the other.
  ClearScreen(nullptr);
  KitHandle both = CreateModelFromGeometry(OneFrame({Glow({1, 0, 0, 1}, 0.5f), Glow({0, 0, 1, 1})},
                                                    {FacingQuad(-5, -5, 5, 5, 20), FacingQuad(-20, -20, 20, 20, 40)}));
  DrawModel(both);
  Grab();
  c = Px(kW / 2, kH / 2);
  EXPECT_NEAR(c.r, 128, 2);
  EXPECT_NEAR(c.b, 128, 2);
}

TEST_F(Render3D, DrawModelFrameDrawsOnlyThatFrameAtItsPlace) {
  ModelGeometry g = OneFrame({Glow({1, 0, 0, 1}), Glow({0, 1, 0, 1})}, {FacingQuad(-12, -3, -6, 3, 30)});
  ModelFrame second;
  ModelMesh m = FacingQuad(-3, -3, 3, 3, 30);
  m.material = 1;
  second.meshes.push_back(m);
  second.worldMatrix = MakeTranslationMatrix({9, 0, 0});  // its place in the model
  g.frames.push_back(second);
  KitHandle model = CreateModelFromGeometry(std::move(g));
  const int leftX = int(ConvertWorldToScreen({-9, 0, 30}).x), rightX = int(ConvertWorldToScreen({9, 0, 30}).x);

  ASSERT_EQ(DrawModelFrame(model, 1), 0);
  Grab();
  EXPECT_EQ(Brightness(leftX, kH / 2), 0);
  EXPECT_EQ(Px(rightX, kH / 2).g, 255);

  ClearScreen(nullptr);
  ASSERT_EQ(DrawModel(model), 0);
  Grab();
  EXPECT_EQ(Px(leftX, kH / 2).r, 255);
  EXPECT_EQ(Px(rightX, kH / 2).g, 255);

  EXPECT_EQ(DrawModelFrame(model, 2), -1);
  EXPECT_EQ(DrawModelFrame(model, -1), -1);
}

TEST_F(Render3D, RotationSetAfterAMatrixReplacesIt) {
  // A marker 10 along the model's own +x.
  KitHandle marker = GlowBox({10, 0, 0}, 1, {1, 1, 1, 1});
  SetCameraPose({0, 0, -40}, 0, 0, 0);
  struct Case {
    const char* name;
    bool matrix, rotationAfter;
    Vector3 expected;  // world position of the marker
  } cases[] = {
      {"matrix", true, false, {0, 0, -10}},               // MakeRotationY(pi/2) takes +x to -z
      {"matrix then rotation", true, true, {0, 10, 0}},   // rotation about z by pi/2: +x to +y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetModelPosition(marker, {0, 0, 0});
    if (c.matrix) SetModelMatrix(marker, MakeRotationY(1.5707964f));
    if (c.rotationAfter) SetModelRotation(marker, {0, 0, 1.5707964f});
    ClearScreen(nullptr);
    DrawModel(marker);
    Vector3 s = ConvertWorldToScreen(c.expected);
    Grab();
    float cx = 0, cy = 0;
    ASSERT_TRUE(Centroid(&cx, &cy));
    EXPECT_NEAR(cx, s.x, 1.0f);
    EXPECT_NEAR(cy, s.y, 1.0f);
  }
}

TEST_F(Render3D, MaterialColoursVertexColoursAndEmissiveOverride) {
  // Diffuse red, vertex colour green; lit straight on by a white light.
  ModelMesh m = FacingQuad(-20, -20, 20, 20, 30);
  for (auto& v : m.vertices) v.color = {0, 1, 0, 1};
  KitHandle model = CreateModelFromGeometry(OneFrame({Matte({1, 0, 0, 1})}, {m}));
  SetDefaultLightDirection({0, 0, 1});
  struct Case {
    const char* name;
    int vertexDiffuse;
    bool emissive;
    Rgb want;
  } cases[] = {
      {"material diffuse", 0, false, {255, 0, 0}},
      {"vertex colours", 1, false, {0, 255, 0}},
      {"emissive override", 0, true, {255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetModelUseVertexDiffuse(model, c.vertexDiffuse);
    if (c.emissive) {
      ASSERT_EQ(SetMaterialEmissiveColor(model, 0, {0, 0, 1, 1}), 0);
    }
    ClearScreen(nullptr);
    DrawModel(model);
    Grab();
    Rgb px = Px(kW / 2, kH / 2);
    EXPECT_NEAR(px.r, c.want.r, 2);
    EXPECT_NEAR(px.g, c.want.g, 2);
    EXPECT_NEAR(px.b, c.want.b, 2);
  }
  EXPECT_EQ(SetMaterialEmissiveColor(model, 1, {0, 0, 1, 1}), -1);
}

// Each mesh keeps its own vertex-colour flag and translucency, even beside a mesh of the same
// material that has neither; the model's setting, once made, stands for all its meshes.
TEST_F(Render3D, VertexColoursAndTranslucencyPerMesh) {
  ModelMesh left = FacingQuad(-30, -20, -2, 20, 30), right = FacingQuad(2, -20, 30, 20, 30);
  for (ModelMesh* m : {&left, &right})
    for (auto& v : m->vertices) v.color = {0, 1, 0, 1};
  left.useVertexColor = true;
  // Both meshes of material 0.
  auto sharing = [](ModelMaterial material, ModelMesh a, ModelMesh b) {
    ModelGeometry g = OneFrame({material}, {a});
    g.frames[0].meshes.push_back(b);
    return CreateModelFromGeometry(g);
  };
  KitHandle model = sharing(Matte({1, 0, 0, 1}), left, right);
  SetDefaultLightDirection({0, 0, 1});
  const int xl = kW / 2 - kW / 6, xr = kW / 2 + kW / 6;
  struct Case {
    const char* name;
    int setting;  // -1: not set
    Rgb wantLeft, wantRight;
  } cases[] = {
      {"as loaded", -1, {0, 255, 0}, {255, 0, 0}},
      {"model set to vertex colours", 1, {0, 255, 0}, {0, 255, 0}},
      {"model set to material diffuse", 0, {255, 0, 0}, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting >= 0) {
      ASSERT_EQ(SetModelUseVertexDiffuse(model, c.setting), 0);
    }
    ClearScreen(nullptr);
    DrawModel(model);
    Grab();
    for (auto [x, want] : {std::pair{xl, c.wantLeft}, std::pair{xr, c.wantRight}}) {
      Rgb px = Px(x, kH / 2);
      EXPECT_NEAR(px.r, want.r, 2) << x;
      EXPECT_NEAR(px.g, want.g, 2) << x;
    }
  }

  // A translucent mesh writes no depth, so a farther model drawn later shows through it; its
  // opaque neighbour of the same material hides that model.
  ModelMesh near = FacingQuad(-30, -20, -2, 20, 20), nearOpaque = FacingQuad(2, -20, 30, 20, 20);
  near.translucent = true;
  KitHandle front = sharing(Glow({1, 0, 0, 1}), near, nearOpaque);
  KitHandle back = CreateModelFromGeometry(OneFrame({Glow({0, 0, 1, 1})}, {FacingQuad(-40, -30, 40, 30, 40)}));
  ClearScreen(nullptr);
  DrawModel(front);
  DrawModel(back);
  Grab();
  EXPECT_NEAR(Px(xl, kH / 2).b, 255, 2);
  EXPECT_NEAR(Px(xr, kH / 2).r, 255, 2);
  EXPECT_EQ(Px(xr, kH / 2).b, 0);
}

// Vertex colours whose alpha is below 1 make their mesh translucent only where the model file
// leaves it to them; an MV1 mesh's own flag says opaque or translucent whatever the colours hold.
TEST_F(Render3D, VertexAlphaTranslucencyFollowsTheFileWhereItSays) {
  KitHandle back = CreateModelFromGeometry(OneFrame({Glow({0, 0, 1, 1})}, {FacingQuad(-20, -20, 20, 20, 40)}));
  SetDefaultLightDirection({0, 0, 1});
  struct Case {
    const char* name;
    int vertexAlpha;
    float alpha;  // of every vertex colour
    Rgb want;
  } cases[] = {
      {"file says opaque", 0, 0.5f, {255, 0, 0}},
      {"file says translucent", 1, 0.5f, {128, 0, 128}},
      {"colours decide, below 1", -1, 0.5f, {128, 0, 128}},
      {"colours decide, opaque", -1, 1, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelMesh quad = FacingQuad(-5, -5, 5, 5, 20);
    for (auto& v : quad.vertices) v.color = {1, 0, 0, c.alpha};
    quad.useVertexColor = true;
    quad.vertexAlpha = c.vertexAlpha;
    KitHandle front = CreateModelFromGeometry(OneFrame({Matte({1, 1, 1, 1})}, {quad}));
    ClearScreen(nullptr);
    ASSERT_EQ(DrawModel(back), 0);
    ASSERT_EQ(DrawModel(front), 0);
    Grab();
    const Rgb px = Px(kW / 2, kH / 2);
    EXPECT_NEAR(px.r, c.want.r, 2);
    EXPECT_EQ(px.g, 0);
    EXPECT_NEAR(px.b, c.want.b, 2);
    DeleteModel(front);
  }
}

// The renderer stores equal vertices once; corners at the same place that differ in any
// other value stay apart. Here every corner is repeated per triangle, each triangle in its own
// colour: red where the quad's lower right corner is, green in the other half.
TEST_F(Render3D, CornersAtOnePlaceKeepTheirOwnColours) {
  const ModelMesh quad = FacingQuad(-20, -20, 20, 20, 30);
  ModelMesh m;
  for (size_t t = 0; t + 2 < quad.indices.size(); t += 3) {
    bool lowerRight = false;
    for (size_t k = 0; k < 3; ++k) {
      const Vector3 p = quad.vertices[quad.indices[t + k]].position;
      lowerRight = lowerRight || (p.x > 0 && p.y < 0);
    }
    // Each corner twice over: once alone, once as the triangle uses it.
    for (size_t k = 0; k < 3; ++k) {
      ModelVertex v = quad.vertices[quad.indices[t + k]];
      v.color = lowerRight ? FloatColor{1, 0, 0, 1} : FloatColor{0, 1, 0, 1};
      m.vertices.push_back(v);
      m.vertices.push_back(v);
      m.indices.push_back(uint32_t(m.vertices.size() - 1));
    }
  }
  m.useVertexColor = true;
  KitHandle model = CreateModelFromGeometry(OneFrame({Matte({1, 1, 1, 1})}, {m}));
  SetDefaultLightDirection({0, 0, 1});
  ClearScreen(nullptr);
  ASSERT_EQ(DrawModel(model), 0);
  Grab();
  struct Case {
    Vector3 at;
    Rgb want;
  } cases[] = {{{12, -12, 30}, {255, 0, 0}}, {{-12, 12, 30}, {0, 255, 0}}};
  for (const Case& c : cases) {
    const Vector3 s = ConvertWorldToScreen(c.at);
    const Rgb px = Px(int(s.x), int(s.y));
    SCOPED_TRACE(std::to_string(int(s.x)) + "," + std::to_string(int(s.y)));
    EXPECT_NEAR(px.r, c.want.r, 2);
    EXPECT_NEAR(px.g, c.want.g, 2);
    EXPECT_EQ(px.b, 0);
  }
}

TEST_F(Render3D, TextureFilterPerModel) {
  // A black and a white texel stretched across the screen: nearest keeps the edge hard.
  auto img = std::make_shared<CpuImage>();
  img->width = 2;
  img->height = 1;
  img->rgba = {0, 0, 0, 255, 255, 255, 255, 255};
  ModelMesh m = FacingQuad(-30, -20, 30, 20, 20);
  ModelGeometry g = OneFrame({Glow({0, 0, 0, 1})}, {m});
  g.materials[0].diffuse = {1, 1, 1, 1};
  g.materials[0].diffuseTexture = 0;
  ModelTexture t;
  t.image = img;
  t.filter = 1;
  t.addressU = t.addressV = 2;
  g.textures.push_back(t);
  KitHandle model = CreateModelFromGeometry(std::move(g));
  SetDefaultLightDirection({0, 0, 1});
  SetDefaultLightDiffuse({0.7f, 0.7f, 0.7f, 1});  // with the ambient part: white texel gives 255
  auto midValues = [&]() {
    Grab();
    int mids = 0;
    for (int x = 0; x < kW; ++x) {
      int v = Px(x, kH / 2).r;
      if (v > 40 && v < 215) ++mids;
    }
    return mids;
  };
  DrawModel(model);
  EXPECT_GT(midValues(), 4);  // bilinear as loaded: a ramp
  ASSERT_EQ(SetModelTextureFilter(model, 0), 0);
  ClearScreen(nullptr);
  DrawModel(model);
  EXPECT_EQ(midValues(), 0);
}

TEST_F(Render3D, BackFacesOfAnMqoBoxAreCulled) {
  const char* text =
      "Metasequoia Document\nFormat Text Ver 1.1\nMaterial 1 {\n\"m\" col(1 1 1 1) dif(0) amb(0) emi(1) spc(0) power(5)\n}\n"
      "Object \"box\" {\n\tvertex 8 {\n-5 5 5\n-5 -5 5\n5 5 5\n5 -5 5\n5 5 -5\n5 -5 -5\n-5 5 -5\n-5 -5 -5\n\t}\n"
      "\tface 6 {\n4 V(0 2 3 1) M(0)\n4 V(2 4 5 3) M(0)\n4 V(4 6 7 5) M(0)\n4 V(6 0 1 7) M(0)\n"
      "4 V(6 4 2 0) M(0)\n4 V(1 3 5 7) M(0)\n\t}\n}\nEof\n";
  ModelGeometry g;
  ASSERT_EQ(ReadMqoModel(reinterpret_cast<const uint8_t*>(text), std::strlen(text), u"box.mqo", &g), 0);
  KitHandle box = CreateModelFromGeometry(g);
  SetCameraClipDistances(0.5f, 1000);
  SetCameraPose({0, 0, -30}, 0, 0, 0);  // outside: the near faces show
  DrawModel(box);
  Grab();
  EXPECT_GT(Brightness(kW / 2, kH / 2), 600);

  // Mirrored by a negative scale, a face toward the camera still shows.
  KitHandle wall = CreateModelFromGeometry(OneFrame({Glow({1, 1, 1, 1})}, {FacingQuad(-5, -5, 5, 5, 0)}));
  SetModelScale(wall, {-1, 1, 1});
  ClearScreen(nullptr);
  DrawModel(wall);
  Grab();
  EXPECT_GT(Brightness(kW / 2, kH / 2), 600);

  ClearScreen(nullptr);
  SetCameraClipDistances(0.5f, 1000);
  SetCameraPose({0, 0, 0}, 0, 0, 0);  // inside: every face turns its back
  DrawModel(box);
  Grab();
  EXPECT_EQ(Brightness(kW / 2, kH / 2), 0);

  ModelGeometry twoSided = g;
  for (auto& m : twoSided.materials) m.doubleSided = true;
  KitHandle open = CreateModelFromGeometry(twoSided);
  ClearScreen(nullptr);
  SetCameraClipDistances(0.5f, 1000);
  SetCameraPose({0, 0, 0}, 0, 0, 0);
  DrawModel(open);
  Grab();
  EXPECT_GT(Brightness(kW / 2, kH / 2), 600);
}

TEST_F(Render3D, WrongHandlesAreRefused) {
  KitHandle model = GlowBox({0, 0, 30}, 1, {1, 1, 1, 1});
  KitHandle light = CreateSpotLight({0, 0, 0}, {0, 0, 1}, 1, 0.5f, 100, 1, 0, 0);
  ASSERT_GT(light, 0);
  for (KitHandle h : {KitHandle(0), KitHandle(-1), light}) {
    EXPECT_EQ(DrawModel(h), -1);
    EXPECT_EQ(DrawModelFrame(h, 0), -1);
  }
  for (KitHandle h : {KitHandle(0), KitHandle(-1), model}) {
    EXPECT_EQ(SetLightEnabledByHandle(h, 1), -1);
    EXPECT_EQ(SetLightPositionByHandle(h, {}), -1);
    EXPECT_EQ(SetLightDirectionByHandle(h, {0, 1, 0}), -1);
    EXPECT_EQ(DeleteLight(h), -1);
    EXPECT_EQ(SetShadowMapDirection(h, {0, -1, 0}), -1);
    EXPECT_EQ(SetShadowMapArea(h, {}, {1, 1, 1}), -1);
    EXPECT_EQ(BeginShadowMapDrawing(h), -1);
  }
  EXPECT_EQ(AttachShadowMap(0, 0), -1);
  EXPECT_EQ(AttachShadowMap(0, model), -1);
  EXPECT_EQ(AttachShadowMap(0, -1), 0);  // detaching is always fine
  EXPECT_EQ(CreateShadowMap(0, 16), -1);
  EXPECT_EQ(SetDefaultLightDirection({0, 0, 0}), -1);
  EXPECT_EQ(SetLightDirectionByHandle(light, {0, 0, 0}), -1);
  EXPECT_EQ(SetCameraClipDistances(10, 5), -1);
  EXPECT_EQ(SetOrthographicCamera(0), -1);
  // The model is still drawable after all that.
  EXPECT_EQ(DrawModel(model), 0);
}

}  // namespace

// Each frame clears the back buffer whole and copies a whole picture over it, as the game does
// with its scene picture, then draws in 3D: no depth of an earlier frame (the back buffer's
// surfaces take turns from flip to flip) hides the far box.
TEST_F(Render3D, AWholeClearAlsoClearsDepthUnderACopiedPicture) {
  const KitHandle picture = CreateOffscreenImage(kW, kH, 0);
  ASSERT_NE(picture, -1);
  SelectDrawTarget(picture);
  FillRectangle(0, 0, kW, kH, MakeColor(0, 0, 255));
  const KitHandle nearBox = GlowBox({0, 0, 20}, 3, {1, 0, 0, 1});
  const KitHandle farBox = GlowBox({0, 0, 60}, 9, {0, 1, 0, 1});
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    SelectDrawTarget(DrawTargetBackBuffer);
    ClearScreen(nullptr);
    DrawImage(0, 0, picture, 0);
    ASSERT_EQ(DrawModel(frame < 2 ? nearBox : farBox), 0);
    Grab();
    const Rgb c = Px(kW / 2, kH / 2);
    EXPECT_EQ(c.r, frame < 2 ? 255 : 0);
    EXPECT_EQ(c.g, frame < 2 ? 0 : 255);
    EXPECT_EQ(Px(1, 1).b, 255);
  }
}
