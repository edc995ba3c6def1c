#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../kit_images/test_dds.h"
#include "kit/async.h"
#include "kit/math.h"
#include "kit/testing.h"
#include "kit/model.h"
#include "kit_internal.h"
#include "model_object.h"

namespace {

ModelGeometry OneTriangle() {
  ModelGeometry g;
  g.materials.resize(2);
  g.frames.resize(1);
  ModelMesh mesh;
  mesh.vertices.resize(3);
  mesh.vertices[1].position = {1, 0, 0};
  mesh.vertices[2].position = {0, 0, 1};
  mesh.indices = {0, 1, 2};
  mesh.polygonIndex = {0};
  g.frames[0].meshes.push_back(mesh);
  return g;
}

void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5);
  EXPECT_NEAR(a.y, b.y, 1e-5);
  EXPECT_NEAR(a.z, b.z, 1e-5);
}

Vector3 Apply(KitHandle model, Vector3 p) {
  Matrix4 m;
  EXPECT_EQ(GetModelTransform(model, &m), 0);
  return TransformPoint(p, m);
}

class ModelState : public testing::Test {
 protected:
  void SetUp() override { model = CreateModelFromGeometry(OneTriangle()); }
  void TearDown() override { DeleteModel(model); }
  KitHandle model = -1;
};

TEST_F(ModelState, TransformIsScaleThenRotationThenTranslation) {
  ASSERT_GT(model, 0);
  ExpectNear(Apply(model, {1, 2, 3}), {1, 2, 3});
  SetModelScale(model, {2, 2, 2});
  SetModelRotation(model, {0, 1.5707964f, 0});  // +x turns to -z for row vectors about y
  SetModelPosition(model, {10, 0, 0});
  ExpectNear(Apply(model, {1, 0, 0}), {10, 0, -2});
  // x is applied before y: +y about x by pi/2 goes to +z, then about y to +x.
  SetModelScale(model, {1, 1, 1});
  SetModelPosition(model, {0, 0, 0});
  SetModelRotation(model, {1.5707964f, 1.5707964f, 0});
  ExpectNear(Apply(model, {0, 1, 0}), {1, 0, 0});
}

TEST_F(ModelState, RotationAndMatrixReplaceEachOther) {
  SetModelRotation(model, {0, 1.5707964f, 0});
  Matrix4 shift = MakeTranslationMatrix({0, 5, 0});
  ASSERT_EQ(SetModelMatrix(model, shift), 0);
  ExpectNear(Apply(model, {1, 0, 0}), {1, 5, 0});  // the angles no longer apply
  SetModelPosition(model, {1, 1, 1});
  SetModelScale(model, {3, 3, 3});
  ExpectNear(Apply(model, {1, 0, 0}), {4, 6, 1});  // scale, matrix, translation
  ASSERT_EQ(SetModelRotation(model, {0, 0, 0}), 0);
  ExpectNear(Apply(model, {1, 0, 0}), {4, 1, 1});  // the matrix no longer applies
}

TEST_F(ModelState, StateIsKeptAndClamped) {
  auto obj = FindModelObject(model);
  ASSERT_TRUE(obj);
  const std::pair<float, float> opacities[] = {{0.5f, 0.5f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}};
  for (auto [in, want] : opacities) {
    ASSERT_EQ(SetModelOpacity(model, in), 0);
    EXPECT_EQ(obj->state.opacity, want) << in;
  }
  EXPECT_EQ(SetMaterialEmissiveColor(model, 1, {0.8f, 0, 0, 1}), 0);
  EXPECT_EQ(SetMaterialEmissiveColor(model, 2, {1, 1, 1, 1}), -1);
  EXPECT_EQ(SetMaterialEmissiveColor(model, -1, {1, 1, 1, 1}), -1);
  EXPECT_EQ(obj->state.emissive.at(1).r, 0.8f);
  EXPECT_EQ(SetModelTextureFilter(model, 0), 0);
  EXPECT_EQ(SetModelTextureFilter(model, 2), -1);
  EXPECT_EQ(obj->state.textureFilter, 0);
  EXPECT_EQ(obj->state.useVertexDiffuse, -1);  // each mesh as loaded
  EXPECT_EQ(SetModelUseVertexDiffuse(model, 1), 0);
  EXPECT_EQ(obj->state.useVertexDiffuse, 1);
  // Unrelated calls leave the rest alone.
  SetModelPosition(model, {1, 2, 3});
  EXPECT_EQ(obj->state.emissive.at(1).r, 0.8f);
  EXPECT_EQ(obj->state.textureFilter, 0);
  ASSERT_NE(GetModelGeometry(model), nullptr);
  EXPECT_EQ(GetModelGeometry(model)->frames.size(), 1u);
}

TEST(ModelHandles, DeletedZeroAndForeignHandles) {
  KitHandle model = CreateModelFromGeometry(OneTriangle());
  EXPECT_EQ(DeleteModel(0), 0);
  EXPECT_EQ(DeleteModel(model), 0);
  Matrix4 m;
  for (KitHandle h : {model, KitHandle(0), KitHandle(-1), KitHandle(12345)}) {
    EXPECT_EQ(SetModelPosition(h, {1, 1, 1}), -1) << h;
    EXPECT_EQ(SetModelOpacity(h, 1), -1) << h;
    EXPECT_EQ(GetModelTransform(h, &m), -1) << h;
    EXPECT_EQ(GetModelGeometry(h), nullptr) << h;
  }
  EXPECT_EQ(DeleteModel(model), -1);
}

TEST(ModelHandles, LoadModelReadsMqoThroughTheKitFiles) {
  // A plain file beside the working directory, named the way the game names course models.
  auto dir = std::filesystem::path(testing::TempDir()) / ("kit_models_load_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Course");
  {
    std::ofstream out(dir / "Course" / "Model.mqo", std::ios::binary);
    out << "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nObject \"a\" {\r\n vertex 3 {\r\n 0 0 0\r\n 1 0 0\r\n 0 0 1\r\n }\r\n"
           " face 1 {\r\n 3 V(0 1 2)\r\n }\r\n}\r\nEof\r\n";
    std::ofstream bad(dir / "Course" / "Bad.mqo", std::ios::binary);
    bad << "Metasequoia Document\r\nFormat Text Ver 1.0\r\nObject \"a\" {\r\n";
  }
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  KitHandle model = LoadModel("Course\\Model.mqo");
  KitHandle bad = LoadModel("Course\\Bad.mqo");
  KitHandle missing = LoadModel("Course\\Missing.mqo");
  std::filesystem::current_path(old);
  ASSERT_GT(model, 0);
  ASSERT_NE(GetModelGeometry(model), nullptr);
  EXPECT_EQ(GetModelGeometry(model)->frames.size(), 1u);
  EXPECT_EQ(bad, -1);
  EXPECT_EQ(missing, -1);
  DeleteModel(model);
}

// A course folder in a temporary working directory: a model and the picture it names.
class ModelFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(testing::TempDir()) / ("kit_models_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Course");
    std::ofstream(dir / "Course" / "Tex.mqo", std::ios::binary)
        << "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n"
           "Material 3 {\r\n\"a\" col(1 1 1 1) tex(\"road.dds\")\r\n\"b\" col(1 1 1 1) tex(\"none.dds\")\r\n"
           "\"c\" col(1 1 1 1) tex(\"road.dds\") aplane(\"mask.dds\")\r\n}\r\n"
           "Object \"a\" {\r\n vertex 3 {\r\n 0 0 0\r\n 1 0 0\r\n 0 0 1\r\n }\r\n"
           " face 2 {\r\n 3 V(0 1 2) M(0)\r\n 3 V(0 2 1) M(1)\r\n }\r\n}\r\nEof\r\n";
    // A 2 x 1 uncompressed DDS with one half-transparent pixel.
    std::vector<uint8_t> dds = MakeArgbDds(2, 1, {0xFFFF0000u, 0x8000FF00u});
    std::ofstream(dir / "Course" / "road.dds", std::ios::binary)
        .write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
    // The alpha plane: black, then white.
    dds = MakeArgbDds(2, 1, {0xFF000000u, 0xFFFFFFFFu});
    std::ofstream(dir / "Course" / "mask.dds", std::ios::binary)
        .write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    ResetKitForTesting();  // joins the loader threads
    std::filesystem::current_path(old);
  }
  std::filesystem::path dir, old;
};

TEST_F(ModelFiles, TexturesAreReadBesideTheModel) {
  KitHandle model = LoadModel("Course\\Tex.mqo");
  ASSERT_GT(model, 0);
  const ModelGeometry* g = GetModelGeometry(model);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->textures.size(), 3u);
  EXPECT_FALSE(g->textures[0].usedFallback);
  EXPECT_EQ(g->textures[0].image->width, 2);
  EXPECT_EQ(g->textures[0].image->rgba[5], 255);  // green of the second pixel
  EXPECT_EQ(g->textures[0].image->rgba[7], 128);
  EXPECT_TRUE(g->materials[0].translucent);        // from the picture's alpha
  EXPECT_TRUE(g->textures[1].usedFallback);        // a missing picture is not a failure
  EXPECT_FALSE(g->materials[1].translucent);
  // The same colour picture with an alpha plane is a texture of its own.
  EXPECT_EQ(g->materials[2].diffuseTexture, 2);
  EXPECT_EQ(g->textures[2].image->rgba[3], 0);
  EXPECT_EQ(g->textures[2].image->rgba[7], 255);
  EXPECT_TRUE(g->materials[2].translucent);
  DeleteModel(model);
}

TEST_F(ModelFiles, BackgroundLoadReturnsAtOnceAndKeepsStateSetMeanwhile) {
  ASSERT_EQ(SetAsyncLoading(1), 0);
  KitHandle model = LoadModel("Course\\Tex.mqo");
  KitHandle missing = LoadModel("Course\\Missing.mqo");
  ASSERT_GT(model, 0);
  ASSERT_GT(missing, 0);  // its failure shows in its load state
  EXPECT_EQ(SetModelPosition(model, {1, 2, 3}), 0);
  EXPECT_EQ(SetMaterialEmissiveColor(model, 1, {1, 0, 0, 1}), 0);
  for (int i = 0; i < 5000 && (GetHandleLoadState(model) == 1 || GetHandleLoadState(missing) == 1); ++i) {
    GetPendingLoadCount();  // runs the main-thread part of finished loads
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(GetHandleLoadState(model), 0);
  EXPECT_EQ(GetHandleLoadState(missing), -1);
  ASSERT_NE(GetModelGeometry(model), nullptr);
  EXPECT_EQ(GetModelGeometry(missing), nullptr);
  EXPECT_EQ(FindModelObject(model)->state.position.z, 3);
  EXPECT_EQ(FindModelObject(model)->state.emissive.at(1).r, 1);
  DeleteModel(model);
  DeleteModel(missing);
}

// While loading runs in the background LoadModel hands out a handle whatever happens to the
// load, even when a fast loader thread has already failed it by the time LoadModel returns.
// A load started from a load runs at once, which makes that timing certain here.
TEST_F(ModelFiles, BackgroundLoadThatFailsAtOnceStillGivesAHandle) {
  ASSERT_EQ(SetAsyncLoading(1), 0);
  auto outer = std::make_shared<KitObject>();
  std::atomic<KitHandle> missing{0};
  StartKitLoad(outer, [&missing] {
    missing = LoadModel("Course\\Missing.mqo");
    return true;
  }, nullptr);
  for (int i = 0; i < 5000 && outer->loadState.load() == 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(outer->loadState.load(), 0);
  EXPECT_GT(missing.load(), 0);
  EXPECT_EQ(GetHandleLoadState(missing.load()), -1);
  DeleteModel(missing.load());
}

// A reader standing in for a registered binary format: "FAKE" files are its own, "FAKX"
// files are its own but damaged.
int FakeReader(const uint8_t* data, size_t size, const char16_t*, ModelGeometry* out) {
  if (size < 4 || std::memcmp(data, "FAK", 3) != 0) return 1;
  if (data[3] != 'E') return -1;
  out->frames.resize(3);
  return 0;
}

TEST_F(ModelFiles, RegisteredReadersComeFirstAndPassOnWhatTheyRefuse) {
  RegisterModelFileReader(FakeReader);
  RegisterModelFileReader(FakeReader);  // once is enough
  std::ofstream(dir / "Course" / "a.bin", std::ios::binary) << "FAKE";
  std::ofstream(dir / "Course" / "b.bin", std::ios::binary) << "FAKX";
  KitHandle fake = LoadModel("Course\\a.bin");
  ASSERT_GT(fake, 0);
  EXPECT_EQ(GetModelGeometry(fake)->frames.size(), 3u);
  EXPECT_EQ(LoadModel("Course\\b.bin"), -1);  // nor is it an MQO file
  KitHandle mqo = LoadModel("Course\\Tex.mqo");
  ASSERT_GT(mqo, 0);
  EXPECT_EQ(GetModelGeometry(mqo)->frames.size(), 1u);
}

}  // namespace
