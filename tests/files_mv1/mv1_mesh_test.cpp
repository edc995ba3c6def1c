// MV1 materials, textures, lights, meshes and triangle lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <chrono>
#include <thread>

#include "files/registration.h"
#include "kit/async.h"
#include "kit/core/handle_table.h"
#include "kit/math.h"
#include "kit/model_texture.h"
#include "kit/testing.h"
#include "../kit_images/test_dds.h"
#include "mv1_fixture.h"

namespace {


// A working directory holding Model\ with pictures; models are read as "Model\<name>".
class Mv1Files : public testing::Test {
 protected:
  // Each process gets its own folder, named with its pid, so parallel test runs do not share
  // files. The test then runs with that folder as the working directory, so relative names such as
  // "Model\\tri.mv1" and "Model/kart.dds" resolve inside it.
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) / ("files_mv1_textures_" + std::to_string(getpid()));
    // Clears anything left under the same name by an earlier run before the pictures are written
    // again.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "Model");
    // A 2 x 1 picture whose pixels are red then green. Tests read the first pixel's channels to
    // tell whether the picture was turned.
    Write("kart.dds", MakeArgbDds(2, 1, {0xFFFF0000u, 0xFF00FF00u}));
    Write("glass.dds", MakeArgbDds(1, 1, {0xFFFFFFFFu}));
    // glass_a.dds lies beside glass.dds and is never named by a model.
    // AlphaPictureBesideTheColourOne shows that its grey value of 0x80 becomes the alpha of
    // glass.dds.
    Write("glass_a.dds", MakeArgbDds(1, 1, {0xFF808080u}));
    // Only the four-byte DDS magic and three more bytes, so the picture can be found but cannot be
    // decoded.
    Write("broken.dds", {'D', 'D', 'S', ' ', 1, 2, 3});
    // The old working directory is kept so that TearDown can restore it; tests that do not use
    // this fixture rely on the original one.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Log capture is switched off in case a test turned it on and then stopped at a failed
    // assertion.
    CaptureKitLogForTesting(false);
    std::filesystem::current_path(old_);
  }
  // Writes under dir_/Model whatever the current directory is. It serves both SetUp and the
  // background test, which adds .mv1 files after SetUp.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / "Model" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A texture folder relative to the working directory. TextureFieldsAndPathForms shows that a
  // texture name is joined onto it, so "Model/kart.dds" is looked for in Model\Model\.
  static ModelLoadSettings InModelFolder() {
    ModelLoadSettings settings;
    settings.textureDirectory = u"Model\\";
    return settings;
  }
  std::filesystem::path dir_, old_;
};

// Adds one texture named "tex" and points material 0 at it through index 0. This relies on
// TriangleModel having at least one material.
mv1w::Model TexturedTriangle(const std::string& file) {
  mv1w::Model model = TriangleModel();
  mv1w::Texture texture;
  texture.name = "tex";
  texture.colorFile = file;
  model.textures.push_back(texture);
  model.materials[0].textures = {0};
  return model;
}

// Counts the live kit objects of kind ModelBase. Tests compare the count before and after a load
// to show that a load, failed or converted, leaves no base behind.
int CountModelBases() {
  int count = 0;
  ForEachKitObject(HandleKind::ModelBase, [&](KitHandle, KitObject&) { ++count; });
  return count;
}

// No load settings are given, only the model's own path, and the texture is still found in Model\,
// the folder of that path.
TEST_F(Mv1Files, TexturedTriangleEndToEnd) {
  const std::vector<uint8_t> file = mv1w::WriteMv1(TexturedTriangle("kart.dds"));
  ModelGeometry g;
  ASSERT_EQ(ReadMv1ModelFile(file.data(), file.size(), u"Model\\tri.mv1", &g), 0);
  ASSERT_EQ(g.textures.size(), 1u);
  EXPECT_FALSE(g.textures[0].usedFallback);
  ASSERT_TRUE(g.textures[0].image);
  EXPECT_EQ(g.textures[0].image->width, 2);
  EXPECT_EQ(g.textures[0].image->rgba[0], 255);  // red first pixel
  ASSERT_EQ(g.materials.size(), 1u);
  EXPECT_EQ(g.materials[0].diffuseTexture, 0);
  EXPECT_FALSE(g.materials[0].translucent);
  ASSERT_EQ(g.frames.size(), 1u);
  ASSERT_EQ(g.frames[0].meshes.size(), 1u);
  const ModelMesh& mesh = g.frames[0].meshes[0];
  ASSERT_EQ(mesh.vertices.size(), 3u);
  // The single triangle's corners in order.
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
  // One triangle, numbered 0.
  EXPECT_EQ(mesh.polygonIndex, (std::vector<int32_t>{0}));
  EXPECT_FLOAT_EQ(mesh.vertices[1].position.y, 1.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[1].v, 1.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[2].normal.z, -1.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[0].color.a, 1.0f);
  EXPECT_EQ(CountModelBases(), 0);  // the reader's base is gone once converted
}

// The texture name points at a file that does not exist, so the load still succeeds and
// substitutes a fallback picture of nonzero width.
TEST_F(Mv1Files, MissingPictureUsesTheFallbackImage) {
  LoadedBase loaded(mv1w::WriteMv1(TexturedTriangle("nothere.dds")), InModelFolder());
  ASSERT_TRUE(loaded.ok());
  const ModelBaseTexture& t = loaded.base->textures[0];
  EXPECT_TRUE(t.usedFallback);
  EXPECT_EQ(t.colorFileName, -1);  // no bytes came back
  EXPECT_GT(t.width, 0);
  EXPECT_EQ(std::u16string(loaded.base->Name(t.name)), u"tex");
}

// Texture "second" names the undecodable picture, so the whole load fails even though the first
// texture is fine.
TEST_F(Mv1Files, PictureThatCannotBeBuiltFailsWithOneLogLine) {
  mv1w::Model model = TexturedTriangle("kart.dds");
  mv1w::Texture bad;
  bad.name = "second";
  bad.colorFile = "broken.dds";
  model.textures.push_back(bad);
  CaptureKitLogForTesting(true);
  // The same failure is checked once on the synchronous path and once on the asynchronous one.
  for (int async : {0, 1}) {
    // Taken inside the loop, so each pass shows that its own failed load left no ModelBase behind.
    const int before = CountModelBases();
    LoadedBase loaded(mv1w::WriteMv1(model), InModelFolder(), async);
    EXPECT_FALSE(loaded.ok());
    EXPECT_EQ(CountModelBases(), before);
  }
  // Two identical lines, one for each pass, so each failed load logs exactly once. The expected
  // text must match the logged line character for character.
  EXPECT_EQ(GetCapturedKitLogForTesting(),
            "MV1 LoadModel Error : Txture Load Error : second\n"
            "MV1 LoadModel Error : Txture Load Error : second\n");
}

// Only glass.dds is named in the model. The alpha picture is found by its name beside it, and its
// 0x80 grey becomes the image's alpha.
TEST_F(Mv1Files, AlphaPictureBesideTheColourOne) {
  LoadedBase loaded(mv1w::WriteMv1(TexturedTriangle("glass.dds")), InModelFolder());
  ASSERT_TRUE(loaded.ok());
  const ModelBaseTexture& t = loaded.base->textures[0];
  EXPECT_TRUE(t.translucentPixels);
  EXPECT_EQ(t.image->rgba[3], 0x80);
  EXPECT_EQ(t.alphaFileName, -1);  // not named by the file
  EXPECT_FALSE(t.alphaFileBytes.empty());
  // The texture's translucent pixels carry over to the mesh that uses it.
  EXPECT_TRUE(loaded.base->meshes[0].translucent);
}

TEST_F(Mv1Files, TextureFieldsAndPathForms) {
  mv1w::Model model = TexturedTriangle("kart.dds");
  model.textures[0].filter = 0;
  model.textures[0].addressU = 3;
  model.textures[0].scaleU = 4;  // ignored without flag bit 2
  model.textures[0].flags = 1;   // turned by 180 degrees
  mv1w::Texture scaled = model.textures[0];
  scaled.name = "scaled";
  scaled.colorFile = "Model/kart.dds";  // relative to the working directory: no folder given
  scaled.flags = 4;
  scaled.scaleV = 0.5f;
  model.textures.push_back(scaled);
  LoadedBase loaded(mv1w::WriteMv1(model), InModelFolder());
  ASSERT_TRUE(loaded.ok());
  const ModelBaseTexture& a = loaded.base->textures[0];
  EXPECT_EQ(a.filterMode, 0);
  EXPECT_EQ(a.addressModeU, 3);
  // The value 4 written to scaleU is read back as 1, because flags 1 lacks bit 2 (value 4). The
  // second texture sets flags 4, so its scaleV of 0.5 is kept.
  EXPECT_FLOAT_EQ(a.textureScaleU, 1.0f);
  EXPECT_TRUE(a.turn180);
  EXPECT_EQ(a.image->rgba[1], 255);  // the green pixel is now first
  // The stored colour file name is the name as the model gives it, without the texture folder.
  EXPECT_EQ(std::u16string(loaded.base->Name(a.colorFileName)), u"kart.dds");
  // With the folder, "Model/kart.dds" names Model\Model\kart.dds, which is missing.
  EXPECT_TRUE(loaded.base->textures[1].usedFallback);
  EXPECT_FLOAT_EQ(loaded.base->textures[1].textureScaleV, 0.5f);
  // Without a texture folder, names resolve from the working directory. "Model/kart.dds" is found
  // there, while bare "kart.dds", which exists only inside Model\, is not.
  LoadedBase noFolder(mv1w::WriteMv1(model));
  ASSERT_TRUE(noFolder.ok());
  EXPECT_FALSE(noFolder.base->textures[1].usedFallback);
  EXPECT_TRUE(noFolder.base->textures[0].usedFallback);
}

// The game's path: LoadModel in the background tries the MV1 reader first; a damaged model
// turns its handle failed.
TEST_F(Mv1Files, BackgroundLoadModelThroughTheRegisteredReader) {
  // LoadModel must know the MV1 reader before any model is requested.
  RegisterGameFileReaders();
  Write("good.mv1", mv1w::WriteMv1(TexturedTriangle("kart.dds")));
  std::vector<uint8_t> damaged = mv1w::WriteMv1(TexturedTriangle("kart.dds"));
  // Dropping the final byte is enough for the reader to reject the file.
  damaged.resize(damaged.size() - 1);
  Write("bad.mv1", damaged);
  // With asynchronous loading on, LoadModel returns a positive handle at once even for the damaged
  // file. The failure only appears later in the load state.
  ASSERT_EQ(SetAsyncLoading(1), 0);
  KitHandle good = LoadModel("Model\\good.mv1");
  KitHandle bad = LoadModel("Model\\bad.mv1");
  ASSERT_GT(good, 0);
  ASSERT_GT(bad, 0);
  // Polls while either handle is still in state 1. The bound of 5000 rounds of 1 ms makes a stuck
  // load fail the test instead of hanging it.
  for (int i = 0; i < 5000 && (GetHandleLoadState(good) == 1 || GetHandleLoadState(bad) == 1); ++i) {
    GetPendingLoadCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asynchronous loading is switched off again before the final states are read.
  SetAsyncLoading(0);
  EXPECT_EQ(GetHandleLoadState(good), 0);
  EXPECT_EQ(GetHandleLoadState(bad), -1);
  const ModelGeometry* g = GetModelGeometry(good);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->textures.at(0).usedFallback);  // found beside the model
  DeleteModel(good);
  DeleteModel(bad);
  // Clears kit-wide state this test changed, such as the registered readers and the loaded
  // handles.
  ResetKitForTesting();
}

// Relative names are joined onto the folder with every separator turned into a backslash. Names
// starting with a drive or a backslash ignore the folder.
TEST(Mv1Paths, FullPathsAndTextureFolder) {
  char16_t out[1536];
  struct Case {
    const char16_t* name;
    const char16_t* folder;
    const char16_t* expected;
  } cases[] = {
      {u"a.dds", u"Data\\Model/", u"Data\\Model\\a.dds"},
      {u"sub/a.dds", u"D\\", u"D\\sub\\a.dds"},
      {u"C:\\x\\a.dds", u"D\\", u"C:\\x\\a.dds"},
      {u"\\x.dds", u"D\\", u"\\x.dds"},
  };
  for (const Case& c : cases) {
    // sizeof out is 3072, twice the element count, so the limit passed in is a size in bytes.
    ConvertToFullPath(c.name, out, sizeof out, c.folder);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
  // Eight bytes hold four UTF-16 units: three characters plus the terminator. "abcdef" therefore
  // comes back as "abc".
  ConvertToFullPath(u"abcdef", out, 8, u"");
  EXPECT_EQ(std::u16string(out), u"abc");
  // The texture folder gets a separator unless it ends in one.
  for (auto [folder, kept] : {std::pair{u"Data\\Model", u"Data\\Model/"}, std::pair{u"Data\\", u"Data\\"},
                              std::pair{u"Data/", u"Data/"}}) {
    ModelLoadSettings settings;
    settings.textureDirectory = folder;
    // TriangleModel uses no texture, yet the folder is still normalised and stored on the base.
    LoadedBase loaded(mv1w::WriteMv1(TriangleModel()), settings);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.base->textureDirectory, kept);
  }
}

// The toon material has a sphere mode and texture but no sphere flag, so both fall back to the
// defaults of 2 and -1. Only the sphere material, with the flag set, keeps 9 and -3.
TEST(Mv1Materials, ColoursLayersAndToon) {
  mv1w::Model model = TriangleModel();
  model.textures.resize(2);
  model.textures[0].name = "t0";
  model.textures[1].name = "t1";
  mv1w::Material& m = model.materials[0];
  m.diffuse = {0.1f, 0.2f, 0.3f, 1};
  m.emissive = {0.5f, 0.25f, 0, 1};
  m.power = 12;
  // The layers keep the material's order, so layer 0 is texture 1 and the count is 2.
  m.textures = {1, 0};
  mv1w::Material toon = m;
  toon.name = "toon";
  toon.toon = mv1w::Toon{};
  toon.toon->kind = 3;
  toon.toon->value12 = 7;
  toon.toon->sphereMode = 9;
  toon.toon->sphereTexture = 5;
  mv1w::Material sphere = toon;
  sphere.name = "sphere";
  // Setting sphereFlag to 1 is what lets sphereMode and sphereTexture take effect. The -3 is
  // passed through as written.
  sphere.toon->sphereFlag = 1;
  sphere.toon->sphereTexture = -3;
  model.materials.push_back(toon);
  model.materials.push_back(sphere);
  LoadedBase loaded(mv1w::WriteMv1(model));
  ASSERT_TRUE(loaded.ok());
  const ModelBaseMaterial& a = loaded.base->materials[0];
  EXPECT_FLOAT_EQ(a.diffuseColor.g, 0.2f);
  EXPECT_FLOAT_EQ(a.emissiveColor.g, 0.25f);
  EXPECT_FLOAT_EQ(a.specularPower, 12);
  EXPECT_EQ(a.diffuseLayerCount, 2);
  EXPECT_EQ(a.diffuseLayers[0].texture, 1);
  // Without a toon block: the defaults.
  EXPECT_EQ(a.toonKind, 0);
  EXPECT_EQ(a.toonValue4, -1);
  EXPECT_EQ(a.toonValue8, -1);
  EXPECT_EQ(a.toonValue12, 2);
  EXPECT_EQ(a.toonValue16, 1);
  EXPECT_FLOAT_EQ(a.toonColor.a, 1.0f);
  EXPECT_EQ(a.toonSphereMode, 2);
  EXPECT_EQ(a.toonSphereTexture, -1);
  const ModelBaseMaterial& b = loaded.base->materials[1];
  EXPECT_EQ(b.toonKind, 3);
  EXPECT_EQ(b.toonValue12, 7);
  EXPECT_EQ(b.toonSphereMode, 2);  // flag 0
  EXPECT_EQ(b.toonSphereTexture, -1);
  const ModelBaseMaterial& c = loaded.base->materials[2];
  EXPECT_EQ(c.toonSphereMode, 9);
  EXPECT_EQ(c.toonSphereTexture, -3);
}

TEST(Mv1Materials, LayerEntriesBeyondTheCountAreCopiedNotJudged) {
  std::vector<uint8_t> image = mv1w::BuildMv1Image(TriangleModel());
  // Offset 64 of the image holds the material's position. The diffuse layer count sits at mat +
  // 88, and the layer entries start at mat + 92, 24 bytes each, with the texture first and the
  // layer value 4 bytes later.
  const uint32_t mat = ReadAt<uint32_t>(image, 64);
  WriteAt<int32_t>(&image, mat + 92 + 24 * 3, 999);  // entry 3 of the diffuse layers, count 0
  WriteAt<int32_t>(&image, mat + 96 + 24 * 3, 42);
  LoadedBase loaded(mv1w::PackMv1Image(image));
  ASSERT_TRUE(loaded.ok());
  // Entry 3 lies beyond a count of 0, so texture 999 is copied without being checked against the
  // model's textures.
  EXPECT_EQ(loaded.base->materials[0].diffuseLayers[3].texture, 999);
  EXPECT_EQ(loaded.base->materials[0].diffuseLayers[3].layerValue, 42);
  // Within the count the same entry fails the load.
  WriteAt<int32_t>(&image, mat + 88, 4);
  EXPECT_EQ(LoadResult(mv1w::PackMv1Image(image)), -1);
}

// The material is translucent when its blend mode is not 1, its blend parameter is below 255, or
// its diffuse alpha is below 1. When the mesh uses vertex colours, the material alpha is ignored
// and the vertex-alpha flag decides instead. This is why an alpha of 0.5 still gives an opaque
// mesh.
TEST(Mv1Materials, TranslucencyClassification) {
  struct Case {
    const char* name;
    int blendMode, blendParam;
    float diffuseAlpha;
    bool useVertexDiffuse, vertexAlpha;
    bool translucent;
  } cases[] = {
      {"opaque", 1, 255, 1.0f, false, false, false},
      {"blend parameter below 255", 1, 254, 1.0f, false, false, true},
      {"other blend mode", 0, 255, 1.0f, false, false, true},
      {"diffuse alpha below 1", 1, 255, 0.999f, false, false, true},
      {"vertex colours without alpha", 1, 255, 0.5f, true, false, false},
      {"vertex colours with alpha", 1, 255, 1.0f, true, true, true},
  };
  for (const Case& c : cases) {
    // Names the failing row in the test output.
    SCOPED_TRACE(c.name);
    mv1w::Model model = TriangleModel();
    model.materials[0].blendMode = c.blendMode;
    model.materials[0].blendParam = c.blendParam;
    model.materials[0].diffuse.a = c.diffuseAlpha;
    model.frames[0].meshes[0].useVertexDiffuse = c.useVertexDiffuse;
    model.frames[0].meshes[0].vertexAlpha = c.vertexAlpha;
    LoadedBase loaded(mv1w::WriteMv1(model));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.base->meshes[0].translucent, c.translucent);
  }
}

// Two meshes of one material: only the one that asks for its vertex colours, with translucent
// ones, is drawn with them and over the opaque meshes; the other and the material keep theirs.
TEST(Mv1Meshes, VertexColoursAndTranslucencyStayWithTheirMesh) {
  mv1w::Model model = TriangleModel();
  mv1w::Mesh coloured = model.frames[0].meshes[0];
  coloured.useVertexDiffuse = true;
  coloured.vertexAlpha = true;
  // The colour is read as ARGB: alpha 0x80 (128) and green 0xFF. The last two checks expect these
  // as 128/255 and 1.0.
  for (mv1w::Vertex& v : coloured.vertices) v.color = 0x8000FF00;
  model.frames[0].meshes.push_back(coloured);
  const std::vector<uint8_t> file = mv1w::WriteMv1(model);
  ModelGeometry g;
  ASSERT_EQ(ReadMv1ModelFile(file.data(), file.size(), u"Model\two.mv1", &g), 0);
  ASSERT_EQ(g.frames.size(), 1u);
  ASSERT_EQ(g.frames[0].meshes.size(), 2u);
  const ModelMesh& plain = g.frames[0].meshes[0];
  const ModelMesh& own = g.frames[0].meshes[1];
  EXPECT_FALSE(plain.useVertexColor);
  EXPECT_FALSE(plain.translucent);
  EXPECT_TRUE(own.useVertexColor);
  EXPECT_TRUE(own.translucent);
  // The file's vertex-alpha flag, not the colours, decides how they are drawn.
  EXPECT_EQ(plain.vertexAlpha, 0);
  EXPECT_EQ(own.vertexAlpha, 1);
  // Both meshes point at the same material, and that material stays opaque even though one of its
  // meshes is translucent.
  EXPECT_EQ(plain.material, own.material);
  EXPECT_FALSE(g.materials[0].translucent);
  EXPECT_NEAR(own.vertices[0].color.g, 1.0f, 1e-6);
  EXPECT_NEAR(own.vertices[0].color.a, 128 / 255.0f, 1e-6);
}

TEST(Mv1Lights, FieldsAndFrameLink) {
  mv1w::Model model = TriangleModel();
  mv1w::Light light;
  light.name = "lamp";
  light.value16 = 3;
  light.color2 = {0.5f, 0.5f, 0.5f, 1};
  light.params = {1, 2, 3, 4, 5, 6, 7};
  model.lights.push_back(light);
  // Frame 0 names light 0, and the link is kept as that index on the base's frame.
  model.frames[0].light = 0;
  LoadedBase loaded(mv1w::WriteMv1(model));
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded.base->lights.size(), 1u);
  EXPECT_EQ(std::u16string(loaded.base->Name(loaded.base->lights[0].name)), u"lamp");
  EXPECT_EQ(loaded.base->lights[0].lightValue16, 3u);
  EXPECT_FLOAT_EQ(loaded.base->lights[0].lightColor2.r, 0.5f);
  EXPECT_FLOAT_EQ(loaded.base->lights[0].lightParams[6], 7);
  EXPECT_EQ(loaded.base->frames[0].light, 0);
}

// --- meshes and lists ---

TEST(Mv1Meshes, VertexDataEncodings) {
  struct Case {
    const char* name;
    int positionCode;
    bool uv16, sharedColors, outlineBits;
  } cases[] = {
      {"u8 indices, f32 uv", 1, false, false, false},
      {"u16 indices, u16 uv", 2, true, false, false},
      {"u32 indices, shared colours", 3, false, true, false},
      {"no position indices, outline bits", 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mv1w::Model model = TriangleModel();
    mv1w::Mesh& mesh = model.frames[0].meshes[0];
    // A position code of 0 stores no position indices, so every vertex reads index 0. Codes 1 to 3
    // give growing index widths, as the case names show.
    mesh.positionIndexCode = c.positionCode;
    // The normal code copies the position code, except that 0 becomes 1. Normal indices are
    // therefore always stored here and read back as 0, 1 and 2.
    mesh.normalIndexCode = c.positionCode == 0 ? 1 : c.positionCode;
    mesh.uv16 = c.uv16;
    mesh.sharedColors = c.sharedColors;
    mesh.outlineBits = c.outlineBits;
    // Only vertices 0 and 1 get colours, and vertex 2 keeps the default white. With shared
    // colours, every vertex reads vertex 0's colour.
    mesh.vertices[0].color = 0x80112233;
    mesh.vertices[1].color = 0xFF445566;
    mesh.vertices[1].outline = false;
    LoadedBase loaded(mv1w::WriteMv1(model));
    ASSERT_TRUE(loaded.ok());
    const ModelBase& b = *loaded.base;
    const ModelBaseMeshVertex* v = &b.meshVertices[0];
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(v[i].positionIndex, c.positionCode == 0 ? 0u : i);
      EXPECT_EQ(v[i].normalIndex, i);
    }
    EXPECT_EQ(v[1].colors[0], c.sharedColors ? 0x80112233u : 0xFF445566u);
    EXPECT_EQ(v[2].colors[0], c.sharedColors ? 0x80112233u : 0xFFFFFFFFu);
    // meshUvs holds u,v pairs, so index 3 is the v of vertex 1.
    EXPECT_FLOAT_EQ(b.meshUvs[3], 1.0f);  // v of vertex 1: exactly 1 also as u16 65535
    EXPECT_FLOAT_EQ(v[0].outline, c.outlineBits ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(v[1].outline, 0.0f);
    // The size is 28 in all four cases: how the file packs vertices does not change the unpacked
    // vertex size.
    EXPECT_EQ(b.meshes[0].vertexSize, 28);
    EXPECT_EQ(b.meshVertexBytes, 3u * 28u);
    EXPECT_EQ(b.triangleLists[0].outlineIndexCount, 0);  // vertex 1 has no outline
  }
}

TEST(Mv1Meshes, OutlineBitsPackedFromTheLowestBit) {
  mv1w::Model model = TriangleModel();
  mv1w::Mesh& mesh = model.frames[0].meshes[0];
  mesh.outlineBits = true;
  // Six more vertices bring the total to 9, so the outline bits run past the first byte.
  for (int i = 3; i < 9; ++i) mesh.vertices.push_back(V(static_cast<float>(i), 0, 0));
  mesh.indices = {3, 4, 5, 0, 3, 4};
  mesh.vertices[0].outline = false;
  // A set bit marks a vertex without an outline, starting at the lowest bit. Vertices 0 and 2 give
  // bits 0 and 2, so the byte is 0b101, while vertices 3 to 7 leave their bits clear.
  mesh.vertices[2].outline = false;  // first byte 0b00000101
  std::vector<uint8_t> image = mv1w::BuildMv1Image(model);
  const uint32_t m = ReadAt<uint32_t>(image, 80);
  const uint32_t data = ReadAt<uint32_t>(image, m + 72);
  // The outline byte follows four per-vertex sections of the 9 vertices: two of 1 byte each and
  // two of 8 bytes each.
  EXPECT_EQ(image[data + 9 + 9 + 9 * 8 + 9 * 8], 0x05);
  LoadedBase loaded(mv1w::PackMv1Image(image));
  ASSERT_TRUE(loaded.ok());
  const ModelBase& b = *loaded.base;
  const float expected[9] = {0, 1, 0, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(b.meshVertices[i].outline, expected[i]) << i;
  // Only the triangle whose three vertices have an outline is an outline triangle.
  ASSERT_EQ(b.triangleLists[0].outlineIndexCount, 3);
  EXPECT_EQ(b.outlineIndices[0], b.listIndices[0]);
}

TEST(Mv1Meshes, WideListsAndUnstoredIndices) {
  mv1w::Model model = TriangleModel();
  mv1w::Mesh& mesh = model.frames[0].meshes[0];
  mesh.vertices.clear();
  mesh.indices.clear();
  for (int i = 0; i < 300; ++i) mesh.vertices.push_back(V(static_cast<float>(i), static_cast<float>(i % 7), 0));
  // Consecutive triples over 300 vertices give 100 faces, the last being (297, 298, 299).
  for (uint32_t i = 0; i + 2 < 300; i += 3) mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + 2});
  std::vector<uint8_t> image = mv1w::BuildMv1Image(model);
  // Offset 112 holds the triangle list's position. The u16 at l + 18 carries the width bits, and
  // the data position is at l + 24.
  const uint32_t l = ReadAt<uint32_t>(image, 112);
  // With 300 vertices the references no longer fit in a byte, so the writer picks u16.
  EXPECT_EQ(ReadAt<uint16_t>(image, l + 18), 1 | (1 << 2));  // u16 references and indices
  {
    LoadedBase loaded(mv1w::PackMv1Image(image));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.base->meshes[0].faceCount, 100);
    EXPECT_EQ(loaded.base->faces[99].vertices[2], 299u);
    EXPECT_FLOAT_EQ(loaded.base->listVertices[250].position.x, 250.0f);
  }
  // Indices code 2: none stored, every index 0, so every face names reference 0.
  WriteAt<uint16_t>(&image, l + 18, 1 | (2 << 2));
  LoadedBase loaded(mv1w::PackMv1Image(image));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.base->faces[57].vertices[0], 0u);
  EXPECT_EQ(loaded.base->faces[57].vertices[2], 0u);
  // A reference beyond the mesh's vertices is damage.
  WriteAt<uint16_t>(&image, l + 18, 1);
  const uint32_t data = ReadAt<uint32_t>(image, l + 24);
  // Reference entry 17 is set to 300, one past the last vertex, 299.
  WriteAt<uint16_t>(&image, data + 2 * 17, 300);
  EXPECT_EQ(LoadResult(mv1w::PackMv1Image(image)), -1);
}

TEST(Mv1Meshes, BadIndicesFailTheLoad) {
  const std::vector<uint8_t> image = mv1w::BuildMv1Image(TriangleModel());
  const uint32_t m = ReadAt<uint32_t>(image, 80), l = ReadAt<uint32_t>(image, 112);
  const uint32_t md = ReadAt<uint32_t>(image, m + 72), ld = ReadAt<uint32_t>(image, l + 24);
  struct Case {
    const char* name;
    uint32_t at;
    uint8_t value;
  } cases[] = {
      {"position index beyond the frame", md + 1, 3},
      {"normal index beyond the frame", md + 5, 7},
      {"triangle index beyond the list", ld + 4, 3},
      {"uv unit count 1", m + 59, 1},
      {"vertex type 4", l + 16, 4},
      {"list index count not a multiple of 3", l + 22, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes one byte of a fresh copy, so exactly one fault is present at a time.
    std::vector<uint8_t> damaged = image;
    damaged[c.at] = c.value;
    EXPECT_EQ(LoadResult(mv1w::PackMv1Image(damaged)), -1);
  }
}

// Frame 0 at (0, 5, 0) carries the skinned mesh; bone 0 follows frame 1 at (10, 5, 0),
// bone 1 frame 0; both offsets are the identity.
mv1w::Model SkinnedModel(int vertexType) {
  mv1w::Model model = TriangleModel();
  mv1w::Frame& body = model.frames[0];
  body.translation = {0, 5, 0};
  body.wideWeight = true;
  body.bones = {mv1w::Bone{1, MakeIdentityMatrix()}, mv1w::Bone{0, MakeIdentityMatrix()}};
  mv1w::Mesh& mesh = body.meshes[0];
  mesh.vertexType = vertexType;
  mesh.vertices[0] = V(1, 0, 0);
  mesh.vertices[0].weights = {{0, 1.0f}};
  mesh.vertices[1] = V(0, 1, 0);
  mesh.vertices[1].weights = {{0, 0.5f}, {1, 0.5f}};
  mesh.vertices[2] = V(0, 0, 1);
  mesh.vertices[2].weights = {{1, 1.0f}};
  mv1w::Frame bone;
  bone.name = "bone";
  bone.parent = 0;
  bone.translation = {10, 0, 0};
  model.frames.push_back(bone);
  return model;
}

TEST(Mv1Meshes, SkinnedListsResolvedInTheBindPose) {
  for (int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    LoadedBase loaded(mv1w::WriteMv1(SkinnedModel(type)));
    ASSERT_TRUE(loaded.ok());
    const ModelBase& b = *loaded.base;
    const ModelBaseTriangleList& list = b.triangleLists[0];
    EXPECT_EQ(list.vertexType, type);
    // For type 3, two weights give (16 + 47) / 16 = 3 in integer division, times 16, which is 48.
    EXPECT_EQ(list.vertexSize, type == 2 ? 64 : 48);  // type 3: (2 x 8 + 47) / 16 x 16
    if (type != 3) {
      ASSERT_EQ(list.boneCount, 2);
      EXPECT_EQ(list.bones[1], 1);
    }
    // Model space: (1,0,0) moved by bone frame 1 -> (11, 5, 0); back in frame 0's space (11, 0, 0).
    const float w = 32768 / 65535.0f;
    const Vector3 expected[3] = {{11, 0, 0}, {10 * w, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
      const Vector3 p = b.listVertices[list.firstBuiltVertex + i].position;
      EXPECT_NEAR(p.x, expected[i].x, 1e-4) << i;
      EXPECT_NEAR(p.y, expected[i].y, 1e-4) << i;
      EXPECT_NEAR(p.z, expected[i].z, 1e-4) << i;
    }
    ASSERT_EQ(b.skinBones.size(), 2u);
    EXPECT_EQ(b.skinBones[0].boneFrame, 1);
    EXPECT_EQ(b.skinBones[0].boneMatrixPlain, 1);
    EXPECT_EQ(b.frames[0].skinBoneRefCount, 2);
    EXPECT_EQ(b.skinBoneRefs[1], 1);
    EXPECT_EQ(b.skinBoneUses.size(), 16u);
  }
  mv1w::Model four = SkinnedModel(3);
  four.frames[0].meshes[0].vertices[0].weights = {{0, 0.25f}, {1, 0.25f}, {0, 0.25f}, {1, 0.25f}};
  LoadedBase loaded(mv1w::WriteMv1(four));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.base->triangleLists[0].vertexSize, 64);  // (4 x 8 + 47) = 79 -> 64
}

TEST(Mv1Meshes, BoneNumbersAreChecked) {
  std::vector<uint8_t> image = mv1w::BuildMv1Image(SkinnedModel(1));
  const uint32_t l = ReadAt<uint32_t>(image, 112);
  const uint32_t data = ReadAt<uint32_t>(image, l + 24);
  // The list's bone table names bone 2, but the frame owns only bones 0 and 1.
  WriteAt<uint16_t>(&image, data + 4, 2);  // bone table entry beyond the frame's two bones
  EXPECT_EQ(LoadResult(mv1w::PackMv1Image(image)), -1);
  // A position weight naming a third bone.
  mv1w::Model model = SkinnedModel(1);
  model.frames[0].meshes[0].vertices[2].weights = {{1, 0.5f}, {2, 0.5f}};
  model.frames[0].bones.push_back(mv1w::Bone{0, MakeIdentityMatrix()});
  image = mv1w::BuildMv1Image(model);
  const uint32_t f = ReadAt<uint32_t>(image, 36);
  // Offset 36 holds the frame's position. Lowering the frame's bone count at f + 164 from 3 to 2
  // leaves the weight on bone 2 out of range.
  WriteAt<int32_t>(&image, f + 164, 2);  // the frame now owns only two
  EXPECT_EQ(LoadResult(mv1w::PackMv1Image(image)), -1);
}

TEST(Mv1Meshes, FaceNormalPassWhenNormalsAreMissing) {
  mv1w::Model model = TriangleModel();
  model.frames[0].normals = mv1w::NormalEncoding::None;
  LoadedBase loaded(mv1w::WriteMv1(model));
  ASSERT_TRUE(loaded.ok());
  // (0,1,0) x (1,0,0) = (0,0,-1) for every corner.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(loaded.base->normals[i].normal.z, -1.0f);
    EXPECT_NEAR(GetVectorLength(loaded.base->normals[i].tangent), 1.0f, 1e-5);
  }
  // With this value the frame is left out of the normal pass, so its normals stay zero.
  model.frames[0].normalPassValue = 0u;  // the pass skips this frame
  LoadedBase skipped(mv1w::WriteMv1(model));
  ASSERT_TRUE(skipped.ok());
  EXPECT_FLOAT_EQ(skipped.base->normals[0].normal.z, 0.0f);
}

// The kart-like model: three materials (one textured), two frames, three meshes.
TEST_F(Mv1Files, KartLikeModel) {
  mv1w::Model model;
  for (const char* name : {"body", "wheel", "glass"}) {
    mv1w::Material m;
    m.name = name;
    model.materials.push_back(m);
  }
  // A diffuse alpha of 0.5 makes the glass material, and so the window mesh, translucent.
  model.materials[2].diffuse.a = 0.5f;
  model.materials[0].textures = {0};
  mv1w::Texture texture;
  texture.name = "paint";
  texture.colorFile = "kart.dds";
  model.textures.push_back(texture);
  mv1w::Frame body;
  body.name = "body";
  mv1w::Mesh shell;
  shell.material = 0;
  shell.vertices = {V(-1, 0, -2), V(-1, 1, 2), V(1, 0, -2), V(1, 1, 2)};
  shell.indices = {0, 1, 2, 2, 1, 3};
  mv1w::Mesh window = shell;
  window.material = 2;
  window.indices = {0, 1, 2};
  body.meshes = {shell, window};
  mv1w::Frame wheel;
  wheel.name = "wheel";
  wheel.parent = 0;
  wheel.translation = {1, 0, 1.5f};
  mv1w::Mesh tyre = shell;
  tyre.material = 1;
  wheel.meshes = {tyre};
  model.frames = {body, wheel};
  const std::vector<uint8_t> file = mv1w::WriteMv1(model);
  ModelGeometry g;
  ASSERT_EQ(ReadMv1ModelFile(file.data(), file.size(), u"Model\\kart.mv1", &g), 0);
  ASSERT_EQ(g.frames.size(), 2u);
  ASSERT_EQ(g.frames[0].meshes.size(), 2u);
  ASSERT_EQ(g.frames[1].meshes.size(), 1u);
  // The shell's two triangles take numbers 0 and 1, so the window's one triangle in the same frame
  // is 2.
  EXPECT_EQ(g.frames[0].meshes[1].polygonIndex, (std::vector<int32_t>{2}));  // numbered per frame
  EXPECT_EQ(g.frames[1].parent, 0);
  // The wheel's translation shows up in row 3 of its world matrix. Its z of 1.5 is unchanged
  // because frame 0 sits at the origin.
  EXPECT_FLOAT_EQ(g.frames[1].worldMatrix.m[3][2], 1.5f);
  EXPECT_EQ(g.materials[0].diffuseTexture, 0);
  // The wheel material names no texture, which gives -1.
  EXPECT_EQ(g.materials[1].diffuseTexture, -1);
  EXPECT_TRUE(g.frames[0].meshes[1].translucent);  // the window
  EXPECT_FALSE(g.frames[0].meshes[0].translucent);
  EXPECT_FALSE(g.textures[0].usedFallback);
}

}  // namespace
