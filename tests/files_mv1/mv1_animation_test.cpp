// MV1 animations, shapes, physics, load settings and the whole load.
#include <gtest/gtest.h>

#include <cmath>

#include "files/mv1/mv1_internal.h"
#include "kit/core/handle_table.h"
#include "kit/math.h"
#include "mv1_fixture.h"

mv1w::Model SmallFullModel() {
  mv1w::Model model = TriangleModel();
  // Frame 0's one bone points at frame 1 (arm) and has no matrix of its own, so the loader uses
  // the inverse of arm's bind pose. Vertex 0 is weighted fully to that bone.
  model.frames[0].bones = {mv1w::Bone{1, std::nullopt}};
  model.frames[0].meshes[0].vertices[0].weights = {{0, 1.0f}};
  model.frames[0].light = 0;
  mv1w::Frame arm;
  arm.name = "arm";
  arm.parent = 0;
  arm.translation = {0, 2, 0};
  // Scale 2 with translation y 2 maps y to 2y + 2. Its inverse is 0.5y - 1, which gives the 0.5
  // and -1.0 that the skin-bone checks expect.
  arm.scale = {2, 2, 2};
  model.frames.push_back(arm);
  mv1w::Texture texture;
  texture.name = "tex";
  texture.colorFile = "none.dds";
  model.textures.push_back(texture);
  model.materials[0].textures = {0};
  model.materials[0].toon = mv1w::Toon{};
  mv1w::Light light;
  light.name = "sun";
  model.lights.push_back(light);
  model.animationSets = {{"run", 5, 3}, {"idle", 0, 0}};
  mv1w::KeySet rotation;
  rotation.type = 1;
  rotation.target = 0;
  rotation.flags = 2 | 8 | 0x100 | 0x200;  // u8 count, even times, angle values
  // These are two keys of three angle values each, because the u8 count is 2. They are quantised
  // to 2 pi / 65535 when written, so 3 comes back only to within about 1e-4.
  rotation.values = {0, 1, -1, 0.5f, 0.25f, 3};
  mv1w::KeySet scale;
  scale.type = 5;
  scale.target = 6;
  // The scale set has a time list {0, 5} and values {1, 2}, so it takes four floats of the key
  // store each time it is used.
  scale.times = {0, 5};
  scale.values = {1, 2};
  mv1w::KeySet shape;
  shape.type = 5;
  shape.target = 18;
  shape.flags = 1;
  shape.targetNumber = 0;
  shape.values = {0.75f};
  // The first two fields are the set and the frame. This gives set 1 / frame 1 with scale, set 0 /
  // frame 0 with rotation and scale, and set 0 / frame 1 with the shape weight. The loader groups
  // the animations by set, so set 0's come first.
  model.animations = {{1, 1, 0, 0, {scale}}, {0, 0, 7, 8, {rotation, scale}}, {0, 1, 0, 0, {shape}}};
  mv1w::Shape smile;
  smile.name = "smile";
  smile.frame = 0;
  smile.value20 = 9;
  // Mesh 0 gets two shape vertices of seven values each. With shapeVertexStride 32, the second
  // vertex starts 32 bytes into the data, and so it becomes value 7 (= 8) of the loaded 14.
  smile.meshes = {{0, {{{1, 2, 3, 4, 5, 6, 7}}, {{8, 9, 10, 11, 12, 13, 14}}}}};
  model.shapes = {smile};
  model.shapeVertexStride = 32;
  model.shapeValue40 = 40;
  model.physics = true;
  model.gravity = -9.5f;
  mv1w::RigidBody body;
  body.name = "body";
  body.frame = 1;
  // Each parameter takes 4 bytes, so parameter 18 sits 72 bytes into the body's parameter block,
  // after its 20-byte head.
  body.params[18] = 77;
  model.bodies = {body, body};
  mv1w::Joint joint;
  joint.name = "joint";
  joint.bodyA = 1;
  joint.bodyB = 0;
  // Parameter 23 sits 92 bytes (23 × 4) into the joint's parameter block.
  joint.params[23] = 99;
  model.joints = {joint};
  model.modelValue8 = 8;
  model.modelValue164 = 164;
  model.modelByte248 = 248;
  return model;
}

namespace {

TEST(Mv1Keys, MinAndScaleBytes) {
  struct Case {
    uint8_t byte;
    float min;
  } mins[] = {{0x80, 0.0f}, {0x02, 100.0f}, {0x42, -100.0f}, {0x22, 0.01f}, {0x00, 1.0f}, {0x12, 1e-2f}, {0x1F, 1e-15f}, {0x3F, 1e-7f}};
  // The pairs are checked against values worked out by hand. The key loader uses the same
  // decoders, for example min byte 0x42 and scale byte 0x35 in the min-and-scale case below.
  for (const Case& c : mins) EXPECT_FLOAT_EQ(DecodeMv1MinByte(c.byte), c.min) << int(c.byte);
  struct Scale {
    uint8_t byte;
    float scale;
  } scales[] = {{0x35, 5000.0f}, {0x95, 0.5f}, {0x00, 0.0f}, {0x01, 1.0f}, {0xF3, 3e-7f}};
  for (const Scale& c : scales) EXPECT_FLOAT_EQ(DecodeMv1ScaleByte(c.byte), c.scale) << int(c.byte);
}

// A model with one animation whose one key set gets hand-made key data.
std::vector<uint8_t> WithKeySet(uint8_t type, uint8_t target, uint16_t flags, const std::vector<uint8_t>& data) {
  // The writer is given a placeholder type-3 set with one time, so that it emits a key-set record.
  // That record is then patched to point at the hand-made bytes appended after the image.
  mv1w::Model model = TriangleModel();
  model.animationSets = {{"set", 0, 0}};
  mv1w::KeySet placeholder;
  placeholder.type = 3;
  placeholder.times = {0};
  model.animations = {{0, 0, 0, 0, {placeholder}}};
  std::vector<uint8_t> image = mv1w::BuildMv1Image(model);
  while (image.size() % 4) image.push_back(0);
  // The image is padded to a multiple of 4 first, so the appended key data starts aligned. Its
  // offset is what the patched record points to.
  const uint32_t at = static_cast<uint32_t>(image.size());
  image.insert(image.end(), data.begin(), data.end());
  // The word at 200 holds the offset of the first key-set record: type byte, target byte, u16
  // flags, then the u32 data offset.
  const uint32_t k = ReadAt<uint32_t>(image, 200);
  image[k] = type;
  image[k + 1] = target;
  WriteAt<uint16_t>(&image, k + 2, flags);
  WriteAt<uint32_t>(&image, k + 4, at);
  // The word at 180 is the key-store total. It is raised to 65536 here so that no case fails for
  // lack of room.
  WriteAt<int32_t>(&image, 180, 1 << 16);  // room enough for any case
  return mv1w::PackMv1Image(image);
}

struct KeyBytes {
  std::vector<uint8_t> b;
  KeyBytes& u8(uint8_t v) { b.push_back(v); return *this; }
  // Values are written little-endian, low byte first, and each call returns the builder so that
  // calls can be chained.
  KeyBytes& u16(uint16_t v) { u8(v & 0xFF); return u8(v >> 8); }
  KeyBytes& u32(uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
  // This copies the float's bit pattern, not its numeric value.
  KeyBytes& f32(float v) { uint32_t u; std::memcpy(&u, &v, 4); return u32(u); }
};

TEST(Mv1Keys, EncodingsAgainstHandDecodedValues) {
  const float pi = 3.1415927f;
  struct Case {
    const char* name;
    uint8_t type, target;
    uint16_t flags;
    KeyBytes data;
    int keyCount;
    bool list;
    float start, step;
    std::vector<float> times, values;
    int targetNumber;
  } cases[] = {
      {"u32 count, f32 times, raw vectors", 1, 10, 0,
       KeyBytes().u32(2).f32(0).f32(10).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6), 2, true, 0, 1,
       {0, 10}, {1, 2, 3, 4, 5, 6}, 0},
      {"one key of a shape weight", 5, 18, 1, KeyBytes().u16(7).f32(0.25f), 1, false, 0, 1, {}, {0.25f}, 7},
      {"u8 count, u16 start and step", 5, 1, 2 | 8 | 0x10 | 0x40,
       KeyBytes().u8(3).u16(500).u16(2).f32(1).f32(2).f32(3), 3, false, 500, 2, {}, {1, 2, 3}, 0},
      {"u16 count, zero start, f32 step", 5, 11, 4 | 8 | 0x20, KeyBytes().u16(1).f32(0.5f).f32(9), 1,
       false, 0, 0.5f, {}, {9}, 0},
      {"compressed times", 5, 12, 2 | 0x80, KeyBytes().u8(2).u8(0x02).u8(0x95).u16(0).u16(10).f32(1).f32(2),
       2, true, 0, 1, {100, 105}, {1, 2}, 0},
      {"angles about zero", 1, 0, 2 | 8 | 0x100 | 0x200,
       KeyBytes().u8(1).f32(0).f32(1).u16(0).u16(65535).u16(32768), 1, false, 0, 1, {},
       {-pi, pi, 32768 * 6.2831855f / 65535 - pi}, 0},
      {"angles from zero", 5, 2, 2 | 8 | 0x100 | 0x400, KeyBytes().u8(1).f32(0).f32(1).u16(65535), 1,
       false, 0, 1, {}, {2 * pi}, 0},
      {"min and scale values", 5, 13, 2 | 8 | 0x100,
       KeyBytes().u8(2).f32(0).f32(1).u8(0x42).u8(0x35).u16(1).u16(0), 2, false, 0, 1, {}, {4900, -100}, 0},
      {"scale 0 gives min", 5, 13, 2 | 8 | 0x100, KeyBytes().u8(1).f32(0).f32(1).u8(0x22).u8(0x00).u16(500),
       1, false, 0, 1, {}, {0.01f}, 0},
      {"quaternions compressed", 0, 0, 1 | 0x100, KeyBytes().u8(0x80).u8(0x01).u16(1).u16(2).u16(3).u16(4), 1,
       false, 0, 1, {}, {1, 2, 3, 4}, 0},
      {"matrix keys compressed have no values", 2, 0, 1 | 0x100, KeyBytes(), 1, false, 0, 1, {}, {}, 0},
      {"type 3 has no values", 3, 10, 2 | 8, KeyBytes().u8(4).f32(0).f32(1), 4, false, 0, 1, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case goes through a full write, pack and load, so the flags are read by the real key
    // loader.
    LoadedBase loaded(WithKeySet(c.type, c.target, c.flags, c.data.b));
    ASSERT_TRUE(loaded.ok());
    const ModelBase& b = *loaded.base;
    const ModelBaseKeySet& k = b.keySets[0];
    EXPECT_EQ(k.keyCount, c.keyCount);
    EXPECT_EQ(k.timesAreList, c.list);
    EXPECT_EQ(k.targetNumber, c.targetNumber);
    if (!c.list) {
      EXPECT_FLOAT_EQ(k.startTime, c.start);
      EXPECT_FLOAT_EQ(k.timeStep, c.step);
    }
    // Times are read from firstTime onwards. In the compressed-times case, min byte 0x02 (100) and
    // scale byte 0x95 (0.5) turn the u16 values 0 and 10 into 100 + 0.5 × 0 = 100 and 100 + 0.5 ×
    // 10 = 105.
    for (size_t i = 0; i < c.times.size(); ++i) EXPECT_FLOAT_EQ(b.keyData[k.firstTime + i], c.times[i]) << i;
    EXPECT_EQ(static_cast<size_t>(k.keyCount) * k.valuesPerKey, c.values.size());
    // Values are rebuilt as min + scale × q. With min -100 and scale 5000, q = 1 gives 4900 and q
    // = 0 gives -100. Angles about zero use q × 2 pi / 65535 - pi, so 0 gives -pi and 65535 gives
    // pi.
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(b.keyData[k.firstValue + i], c.values[i], 1e-5) << i;
    // Only this one key set is loaded, so the store holds exactly its times followed by its
    // values.
    EXPECT_EQ(b.keyData.size(), c.times.size() + c.values.size());
  }
  // Key data that runs past the image, or a key-store total that is too small, fails.
  EXPECT_EQ(LoadResult(WithKeySet(1, 10, 0, KeyBytes().u32(1000).f32(0).b)), -1);
  std::vector<uint8_t> image = mv1w::BuildMv1Image(SmallFullModel());
  // Taking 4 bytes off the key-store total leaves room for one float fewer than the key sets need.
  WriteAt<int32_t>(&image, 180, ReadAt<int32_t>(image, 180) - 4);
  EXPECT_EQ(LoadResult(mv1w::PackMv1Image(image)), -1);
}

TEST(Mv1Animations, TableAndLaterAnimationReplacesEarlier) {
  mv1w::Model model = SmallFullModel();
  mv1w::Animation again = model.animations[1];
  again.value12 = 70;
  // The copy keeps set 0 and frame 0 but carries value12 70. This shows which of the two
  // animations ends up in that table slot.
  model.animations.push_back(again);  // set 0, frame 0 a second time
  LoadedBase loaded(mv1w::WriteMv1(model));
  ASSERT_TRUE(loaded.ok());
  const ModelBase& b = *loaded.base;
  // Both animations for set 0 / frame 0 are kept in the list. Only the table slot is replaced.
  ASSERT_EQ(b.animations.size(), 4u);
  ASSERT_EQ(b.animationTable.size(), 4u);  // 2 sets x 2 frames
  // The table is indexed by set × frame count + frame. With 2 frames, set 0 / frame 0 is slot 0
  // and set 1 / frame 1 is slot 3.
  const int32_t replaced = b.animationTable[0 * 2 + 0];
  ASSERT_GE(replaced, 0);
  EXPECT_EQ(b.animations[replaced].animationValue12, 70u);
  EXPECT_EQ(b.animations[b.animationTable[0 * 2 + 1]].keySetCount, 1);
  EXPECT_EQ(b.animations[b.animationTable[1 * 2 + 1]].targetFrame, 1);
  // No animation has set 1 / frame 0, so that slot holds -1.
  EXPECT_EQ(b.animationTable[1 * 2 + 0], -1);
  const ModelBaseAnimationSet& run = b.animationSets[0];
  EXPECT_EQ(std::u16string(b.Name(run.name)), u"run");
  EXPECT_EQ(run.animationCount, 3);
  EXPECT_EQ(run.firstAnimation, 0);
  EXPECT_TRUE(run.flag0 && run.flag1 && !run.flag2);
  EXPECT_EQ(run.animationSetValue16, 5u);
}

TEST(Mv1Settings, ForceUnitScaleAndSkipPhysics) {
  const std::vector<uint8_t> file = mv1w::WriteMv1(SmallFullModel());
  {
    ModelLoadSettings settings;
    settings.forceUnitScale = 1;
    LoadedBase loaded(file, settings);
    ASSERT_TRUE(loaded.ok());
    const ModelBase& b = *loaded.base;
    EXPECT_FLOAT_EQ(b.frames[1].scale.x, 1.0f);
    for (const ModelBaseKeySet& k : b.keySets)
      EXPECT_EQ(k.keyCount, k.keyTarget >= 5 && k.keyTarget <= 8 ? 0 : (k.keyTarget == 18 ? 1 : 2));
    // The dropped sets still take their room in the key store.
    LoadedBase plain(file);
    EXPECT_EQ(b.keyData.size(), plain.base->keyData.size());
  }
  for (int skip : {0, 1, 2}) {
    SCOPED_TRACE(skip);
    ModelLoadSettings settings;
    settings.skipPhysics = skip;
    LoadedBase loaded(file, settings);
    ASSERT_TRUE(loaded.ok());
    // Only skipPhysics 1 drops the block. Values 0 and 2 both keep the bodies and the joint.
    EXPECT_EQ(loaded.base->hasPhysics, skip != 1);
    EXPECT_EQ(loaded.base->rigidBodies.size(), skip == 1 ? 0u : 2u);
    EXPECT_EQ(loaded.base->joints.size(), skip == 1 ? 0u : 1u);
  }
  // With physics skipped, damage inside the physics block does not matter.
  std::vector<uint8_t> image = mv1w::BuildMv1Image(SmallFullModel());
  // The word at 244 is the physics block offset, and the word 4 bytes into it is the body count. A
  // count of 1000 bodies cannot be read from this image.
  WriteAt<int32_t>(&image, ReadAt<uint32_t>(image, 244) + 4, 1000);
  ModelLoadSettings skip;
  skip.skipPhysics = 1;
  std::vector<uint8_t> damaged = mv1w::PackMv1Image(image);
  EXPECT_TRUE(LoadedBase(damaged, skip).ok());
  // Without the skip setting, the same damaged file fails to load.
  EXPECT_EQ(LoadResult(damaged), -1);
}

TEST(Mv1Settings, OptionalPostProcessing) {
  mv1w::Model model = TriangleModel();
  // Vertex 3 repeats vertex 0's position, and the second triangle uses it in vertex 0's place.
  model.frames[0].meshes[0].vertices.push_back(V(0, 0, 0));  // a duplicate of vertex 0
  model.frames[0].meshes[0].indices = {0, 1, 2, 3, 1, 2};
  ModelLoadSettings settings;
  settings.optimizeVertices = 1;
  settings.recomputeNormals = 1;
  settings.batchDrawing = 1;
  LoadedBase loaded(mv1w::WriteMv1(model), settings);
  ASSERT_TRUE(loaded.ok());
  const ModelBase& b = *loaded.base;
  EXPECT_TRUE(b.batchPrepared);
  // Vertex optimisation points vertex 3 at the position of vertex 0. Without it, vertex 3 keeps
  // its own index, as the default load below shows.
  EXPECT_EQ(b.meshVertices[3].positionIndex, 0u);  // merged with the equal position
  // Only the first three normals are checked, for being unit length after they are recomputed.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(GetVectorLength(b.normals[i].normal), 1.0f, 1e-5);
  LoadedBase defaults(mv1w::WriteMv1(model));
  ASSERT_TRUE(defaults.ok());
  EXPECT_FALSE(defaults.base->batchPrepared);
  EXPECT_EQ(defaults.base->meshVertices[3].positionIndex, 3u);
}

TEST(Mv1Load, BackgroundFlagAndNoHandleLeftOnFailure) {
  const std::vector<uint8_t> file = mv1w::WriteMv1(SmallFullModel());
  // The third argument turns on the background load. Once it ends, the object's loadState has gone
  // back to 0.
  LoadedBase loaded(file, {}, 1);
  ASSERT_TRUE(loaded.ok());
  auto object = FindKitObject(loaded.handle, HandleKind::ModelBase);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->loadState.load(), 0);  // the pending load ended
  int before = 0;
  ForEachKitObject(HandleKind::ModelBase, [&](KitHandle, KitObject&) { ++before; });
  std::vector<uint8_t> image = mv1w::BuildMv1Image(SmallFullModel());
  const uint32_t l = ReadAt<uint32_t>(image, 112);
  // The list's bone table is found through its word at 24, and one of its bytes is overwritten
  // with a value that reaches past the mesh.
  image[ReadAt<uint32_t>(image, l + 24) + 3 + 2] = 200;  // a reference beyond the mesh
  for (int async : {0, 1}) {
    LoadedBase failed(mv1w::PackMv1Image(image), {}, async);
    EXPECT_FALSE(failed.ok());
  }
  int after = 0;
  ForEachKitObject(HandleKind::ModelBase, [&](KitHandle, KitObject&) { ++after; });
  // The failed loads, background or not, leave behind no model-base objects.
  EXPECT_EQ(after, before);
  // Handles of the model-base kind only; destroying twice fails the second time.
  EXPECT_EQ(CreateKitHandle(12, 0, -1), -1);
  KitHandle h = CreateKitHandle(kModelBaseHandleType, 1, -1);
  ASSERT_NE(h, -1);
  // A handle created with its pending flag set starts with loadState 1 until EndHandleAsyncLoad
  // clears it.
  EXPECT_EQ(FindKitObject(h, HandleKind::ModelBase)->loadState.load(), 1);
  EXPECT_EQ(EndHandleAsyncLoad(h), 0);
  EXPECT_EQ(DestroyKitHandle(h), 0);
  EXPECT_EQ(DestroyKitHandle(h), -1);
  // Once the handle is destroyed, it no longer leads to a model base.
  EXPECT_EQ(GetModelBase(h), nullptr);
}

// Every record kind written and read back.
TEST(Mv1RoundTrip, EveryRecordKind) {
  const mv1w::Model model = SmallFullModel();
  LoadedBase loaded(mv1w::WriteMv1(model));
  ASSERT_TRUE(loaded.ok());
  const ModelBase& b = *loaded.base;
  EXPECT_EQ(b.modelValue8, 8u);
  EXPECT_EQ(b.modelValue164, 164u);
  EXPECT_EQ(b.modelByte248, 248);
  ASSERT_EQ(b.frames.size(), 2u);
  EXPECT_EQ(b.frames[0].subtreeFrameCount, 1);
  EXPECT_EQ(b.frames[0].subtreeMeshCount, 1);
  EXPECT_EQ(b.frames[0].change1.wordCount, 1);
  EXPECT_EQ(b.changeBlock1.size(), 8u);
  EXPECT_EQ(b.frames[0].light, 0);
  EXPECT_EQ(b.frames[0].skinBone, 0);
  EXPECT_EQ(b.frames[1].nextSibling, -1);
  // Skin bone: the default offset is the inverse of the bone frame's bind pose.
  ASSERT_EQ(b.skinBones.size(), 1u);
  EXPECT_EQ(b.skinBones[0].boneFrame, 1);
  // The bone matrix is the inverse of arm's bind pose: scale 1/2 and translation y -1.
  EXPECT_FLOAT_EQ(b.skinBones[0].boneMatrix[0][0], 0.5f);
  EXPECT_FLOAT_EQ(b.skinBones[0].boneMatrix[1][3], -1.0f);  // translation y of the inverse
  EXPECT_EQ(b.skinBones[0].boneMatrixPlain, 0);
  EXPECT_EQ(b.skinBones[0].useCount, 1);
  EXPECT_EQ(b.triangleLists[0].vertexType, 1);
  // In the bind pose the skinned vertex stays where it was written.
  EXPECT_NEAR(b.listVertices[0].position.x, 0.0f, 1e-5);
  EXPECT_NEAR(b.listVertices[1].position.y, 1.0f, 1e-5);
  ASSERT_EQ(b.textures.size(), 1u);
  EXPECT_TRUE(b.textures[0].usedFallback);
  EXPECT_EQ(b.materials[0].toonSphereMode, 2);
  EXPECT_EQ(b.materials[0].toonValue4, 0);
  ASSERT_EQ(b.lights.size(), 1u);
  ASSERT_TRUE(b.hasShapes);
  EXPECT_EQ(b.shapeValue40, 40u);
  ASSERT_EQ(b.shapes.size(), 1u);
  EXPECT_EQ(std::u16string(b.Name(b.shapes[0].name)), u"smile");
  EXPECT_EQ(b.shapes[0].frame, 0);
  EXPECT_EQ(b.shapes[0].shapeValue20, 9u);
  EXPECT_EQ(b.shapes[0].firstShapeMesh, 0);
  ASSERT_EQ(b.shapeMeshes.size(), 1u);
  EXPECT_EQ(b.shapeMeshes[0].vertexCount, 2);
  ASSERT_EQ(b.shapeVertices.size(), 14u);
  // The shape vertex stride of 32 puts the second vertex's first value (8) at index 7 of the
  // loaded values.
  EXPECT_EQ(b.shapeVertices[7], 8u);  // second vertex, 32 bytes on in the file
  EXPECT_EQ(b.frames[0].shapeCount, 1);
  EXPECT_EQ(b.frames[0].firstShape, 0);
  ASSERT_TRUE(b.hasPhysics);
  EXPECT_FLOAT_EQ(b.physicsGravity, -9.5f);
  EXPECT_EQ(b.rigidBodies[1].frame, 1);
  EXPECT_EQ(b.rigidBodies[1].bodyParams[18], 77u);
  EXPECT_EQ(b.joints[0].bodyA, 1);
  EXPECT_EQ(b.joints[0].bodyB, 0);
  EXPECT_EQ(b.joints[0].jointParams[23], 99u);
  ASSERT_EQ(b.keySets.size(), 4u);
  // Animations are grouped by set: the set-0 animation with two key sets comes first.
  const ModelBaseAnimation& a = b.animations[0];
  EXPECT_EQ(a.animationValue12, 7u);
  EXPECT_EQ(a.keySetCount, 2);
  const ModelBaseKeySet& rot = b.keySets[a.firstKeySet];
  EXPECT_EQ(rot.keyTarget, 0);
  EXPECT_EQ(rot.keyCount, 2);
  // Value 5 is the third value of the rotation's second key, which was written as 3.
  EXPECT_NEAR(b.keyData[rot.firstValue + 5], 3.0f, 1e-4);  // angle quantised to 2 pi / 65535
  const ModelBaseKeySet& shape = b.keySets[b.animations[1].firstKeySet];
  EXPECT_EQ(shape.keyTarget, 18);
  EXPECT_FLOAT_EQ(b.keyData[shape.firstValue], 0.75f);
  // The geometry a game sees.
  ModelGeometry g;
  ASSERT_EQ(ConvertModelBaseToGeometry(b, &g), 0);
  EXPECT_EQ(g.frames[1].name, "arm");
  // Frame 1's scale of 2 under an identity root gives 2 on the diagonal of its world matrix.
  EXPECT_FLOAT_EQ(g.frames[1].worldMatrix.m[1][1], 2.0f);
}

}  // namespace

namespace {

TEST(Mv1Load, EmptyModelAndTheFaceNormalPassTrigger) {
  // A default model with no records still loads, and every table comes back empty.
  LoadedBase empty(mv1w::WriteMv1(mv1w::Model{}));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.base->frames.empty() && empty.base->meshes.empty() && empty.base->keyData.empty());
  EXPECT_FALSE(empty.base->hasShapes || empty.base->hasPhysics);
  // Stored normals everywhere: no pass, even where the frame's pass value is set.
  mv1w::Model model = TriangleModel();
  for (mv1w::Vertex& v : model.frames[0].meshes[0].vertices) v.normal = {0, 1, 0};
  model.frames[0].normalPassValue = 1u;
  {
    LoadedBase loaded(mv1w::WriteMv1(model));
    ASSERT_TRUE(loaded.ok());
    EXPECT_FLOAT_EQ(loaded.base->normals[0].normal.y, 1.0f);
    // Tangents are only filled in by the face-normal pass, so the zero here shows the pass did not
    // run.
    EXPECT_FLOAT_EQ(loaded.base->normals[0].tangent.x, 0.0f);  // no tangents either
  }
  // Another frame without normals starts the pass, which also adds to the stored ones.
  mv1w::Frame bare = TriangleModel().frames[0];
  bare.name = "bare";
  bare.normals = mv1w::NormalEncoding::None;
  model.frames.push_back(bare);
  // The bare frame has no normals, so the pass runs over the whole model. Stored normals are
  // blended with face normals too.
  LoadedBase loaded(mv1w::WriteMv1(model));
  ASSERT_TRUE(loaded.ok());
  const float h = 1.0f / std::sqrt(2.0f);
  // Vertex 0's stored (0, 1, 0) combined with the face normal (0, 0, -1) and normalised gives (0,
  // h, -h), where h = 1/sqrt 2.
  EXPECT_NEAR(loaded.base->normals[0].normal.y, h, 1e-6);
  EXPECT_NEAR(loaded.base->normals[0].normal.z, -h, 1e-6);
  // Normal 3 is the first vertex of the bare frame. With no stored normal it takes only the face
  // normal, (0, 0, -1).
  EXPECT_FLOAT_EQ(loaded.base->normals[3].normal.z, -1.0f);
}

}  // namespace

namespace {

// The writer's other records checked at the offsets of the format, independently of the reader.
TEST(Mv1RoundTrip, WriterRecordsAtTheirOffsets) {
  const std::vector<uint8_t> img = mv1w::BuildMv1Image(SmallFullModel());
  auto u32 = [&](size_t off) { return ReadAt<uint32_t>(img, off); };
  auto i32 = [&](size_t off) { return ReadAt<int32_t>(img, off); };
  auto f32 = [&](size_t off) { return ReadAt<float>(img, off); };
  // Names are offsets into the string area, whose start is stored at 176. Each one is read up to
  // its terminating zero byte.
  auto str = [&](uint32_t nameOffset) { return std::string(reinterpret_cast<const char*>(&img[u32(176) + nameOffset])); };
  // The offset of frame 0 is stored at 36, and frame 1's offset is read from the word 4 bytes into
  // frame 0.
  const uint32_t frame0 = u32(36), frame1 = u32(frame0 + 4);
  EXPECT_EQ(u32(frame1 + 56), frame0);  // parent
  EXPECT_EQ(u32(frame0 + 60), frame1);  // first child
  // Skin bone, its reference list and use entry.
  const uint32_t bone = u32(96);
  EXPECT_EQ(u32(92), 1u);
  EXPECT_EQ(u32(u32(56)), bone);
  EXPECT_EQ(u32(frame0 + 160), bone);
  EXPECT_EQ(u32(frame0 + 164), 1u);
  EXPECT_EQ(u32(frame0 + 168), u32(56));
  EXPECT_EQ(i32(bone + 8), 0);
  EXPECT_EQ(i32(bone + 12), 1);
  EXPECT_FLOAT_EQ(f32(bone + 16), 0.5f);           // row 0: column 0 of the inverse (scale 1/2)
  // The matrix is stored as rows of four floats from bone + 16, so the last entry of row 1 is at
  // 16 + 16 + 12.
  EXPECT_FLOAT_EQ(f32(bone + 16 + 16 + 12), -1.0f); // row 1, last: translation y
  EXPECT_EQ(i32(bone + 64), 0);
  EXPECT_EQ(i32(bone + 68), 1);
  EXPECT_EQ(u32(bone + 72), u32(104));
  EXPECT_EQ(u32(100), 1u);
  // Skinned list: type 1 with a one-bone table.
  const uint32_t list = u32(112);
  EXPECT_EQ(ReadAt<uint16_t>(img, list + 16), 1);
  EXPECT_EQ(ReadAt<uint16_t>(img, u32(list + 24)), 1);
  EXPECT_EQ(u32(128), 3u);  // skin4 vertex total
  // Frame 0's weights: u8 bone 0, weight 0xFF, then a terminator for the two other positions.
  EXPECT_EQ(ReadAt<uint16_t>(img, frame0 + 176), 0x03);
  EXPECT_EQ(ReadAt<uint16_t>(img, frame0 + 178), 1);
  const uint32_t vd = u32(frame0 + 196);
  EXPECT_EQ(img[vd + 36], 0);
  EXPECT_EQ(img[vd + 37], 0xFF);
  EXPECT_EQ(img[vd + 38], 0xFF);
  EXPECT_EQ(img[vd + 39], 0xFF);
  // This is 3 vertices of 12 + 8 bytes each, so 60.
  EXPECT_EQ(u32(140), 3u * (12 + 8));
  // Texture and material.
  const uint32_t tex = u32(72);
  EXPECT_EQ(str(u32(tex + 8)), "tex");
  EXPECT_EQ(str(u32(tex + 16)), "none.dds");
  EXPECT_EQ(u32(tex + 20), 0u);
  EXPECT_EQ(i32(tex + 32), 1);
  EXPECT_EQ(i32(tex + 40), 1);
  const uint32_t mat = u32(64);
  EXPECT_EQ(i32(mat + 88), 1);
  EXPECT_EQ(i32(mat + 92), 0);
  const uint32_t toon = u32(mat + 712);
  ASSERT_NE(toon, 0u);
  EXPECT_FLOAT_EQ(f32(toon + 36), 1.0f);  // toon colour alpha
  // Light attached to frame 0.
  const uint32_t light = u32(88);
  EXPECT_EQ(u32(frame0 + 172), light);
  EXPECT_EQ(str(u32(light + 8)), "sun");
  EXPECT_EQ(i32(light + 12), 0);
  // Key sets, animations (set 0's first), sets.
  EXPECT_EQ(i32(192), 4);
  EXPECT_EQ(i32(196), 20);
  const uint32_t keys = u32(200);
  EXPECT_EQ(img[keys], 1);       // rotation: type 1
  EXPECT_EQ(img[keys + 1], 0);   // target 0
  EXPECT_EQ(ReadAt<uint16_t>(img, keys + 2), 2 | 8 | 0x100 | 0x200);
  const uint32_t kd = u32(keys + 4);
  EXPECT_EQ(img[kd], 2);               // u8 count
  EXPECT_FLOAT_EQ(f32(kd + 1), 0.0f);  // start
  EXPECT_FLOAT_EQ(f32(kd + 5), 1.0f);  // step
  EXPECT_EQ(ReadAt<uint16_t>(img, kd + 9), 32768);  // 0 radians, q = round(pi x 65535 / 2 pi)
  // The total comes to 15 floats, which is 60 bytes.
  EXPECT_EQ(i32(180), 4 * (6 + 2 + 2 + 1 + 2 + 2));  // rotation values; two scale lists with values; shape value
  const uint32_t anim = u32(212);
  EXPECT_EQ(i32(204), 3);
  // Each animation record is 28 bytes, as the next-animation offset checked below shows.
  EXPECT_EQ(i32(208), 28);
  EXPECT_EQ(i32(anim), 0);
  const uint32_t set0 = u32(220);
  EXPECT_EQ(u32(anim + 4), set0);
  EXPECT_EQ(i32(anim + 8), 0);
  EXPECT_EQ(u32(anim + 12), 7u);
  EXPECT_EQ(i32(anim + 20), 2);
  EXPECT_EQ(u32(anim + 24), keys);
  EXPECT_EQ(i32(anim + 28), 1);  // the next animation, 28 bytes on
  EXPECT_EQ(str(u32(set0 + 8)), "run");
  EXPECT_EQ(i32(set0 + 12), 0);
  EXPECT_EQ(i32(set0 + 20), 2);
  EXPECT_EQ(u32(set0 + 24), anim);
  EXPECT_EQ(u32(set0 + 44), 3u);
  // Shapes.
  const uint32_t shapes = u32(240);
  EXPECT_EQ(i32(shapes + 8), 1);
  EXPECT_EQ(i32(shapes + 16), 1);
  EXPECT_EQ(i32(shapes + 24), 2);
  EXPECT_EQ(u32(shapes + 40), 40u);
  EXPECT_EQ(i32(shapes + 44), 32);
  const uint32_t shape = u32(shapes + 12), shapeMesh = u32(shapes + 20);
  EXPECT_EQ(str(u32(shape + 8)), "smile");
  EXPECT_EQ(u32(shape + 16), frame0);
  EXPECT_EQ(u32(shape + 20), 9u);
  EXPECT_EQ(u32(shape + 24), shapeMesh);
  EXPECT_EQ(i32(shapeMesh + 8), 0);
  EXPECT_EQ(u32(shapeMesh + 12), u32(80));
  EXPECT_EQ(i32(shapeMesh + 20), 2);
  // The second shape vertex starts 32 bytes into the shape mesh's vertex data, and its first value
  // is 8.
  EXPECT_EQ(u32(u32(shapeMesh + 24) + 32), 8u);
  const uint32_t desc = u32(frame0 + 216);
  EXPECT_EQ(i32(desc), 1);
  EXPECT_EQ(u32(desc + 4), shape);
  // Physics.
  const uint32_t physics = u32(244);
  EXPECT_FLOAT_EQ(f32(physics), -9.5f);
  EXPECT_EQ(i32(physics + 4), 2);
  EXPECT_EQ(i32(physics + 12), 1);
  const uint32_t body0 = u32(physics + 8), body1 = u32(body0 + 4), joint = u32(physics + 16);
  EXPECT_EQ(i32(body1 + 12), 1);
  EXPECT_EQ(u32(body1 + 16), frame1);
  // Parameter 18 is at 18 × 4 = 72 bytes past the body's 20-byte head.
  EXPECT_EQ(u32(body1 + 20 + 72), 77u);
  EXPECT_EQ(u32(joint + 16), body1);
  EXPECT_EQ(u32(joint + 20), body0);
  // Parameter 23 is at 23 × 4 = 92 bytes past the joint's 24-byte head.
  EXPECT_EQ(u32(joint + 24 + 92), 99u);
}

}  // namespace
