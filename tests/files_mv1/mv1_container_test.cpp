// MV1 container, header, frames and vertex data.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "files/lz/lz.h"
#include "kit/math.h"
#include "mv1_fixture.h"

namespace {

std::vector<uint8_t> Image(const mv1w::Model& model) { return mv1w::BuildMv1Image(model); }
// Image is the uncompressed body starting with the signature; Pack wraps it in the literal-only
// container checked at the end of WriterPutsEveryFieldWhereTheFormatSays, so a test can damage the
// body and still hand the loader a well-formed stream.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& image) { return mv1w::PackMv1Image(image, false); }

// --- container and header ---

TEST(Mv1Container, RefusesWhatIsNotAnMv1File) {
  std::vector<uint8_t> good = mv1w::WriteMv1(TriangleModel());
  std::vector<uint8_t> mv10 = good;
  // The fourth byte turns the signature into "MV10", so the file is otherwise complete and only
  // the signature is rejected.
  mv10[3] = '0';
  std::string mqo = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // The registered reader answers 1 for the three inputs that lack the full "MV11" signature and
    // -1 for the two that carry it but end before the stream header is whole.
    int readerResult;  // of the registered model-file reader
  } cases[] = {
      {"MV10", mv10, 1},
      {"MQO text", std::vector<uint8_t>(mqo.begin(), mqo.end()), 1},
      {"three bytes", {'M', 'V', '1'}, 1},
      {"signature alone", {'M', 'V', '1', '1'}, -1},
      {"stream header cut", {'M', 'V', '1', '1', 4, 0, 0, 0, 9}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LoadMv1ModelBase draws no such distinction: each of the five inputs must give no model.
    EXPECT_EQ(LoadResult(c.bytes), -1);
    ModelGeometry geometry;
    EXPECT_EQ(ReadMv1ModelFile(c.bytes.data(), c.bytes.size(), u"Data\\m.mv1", &geometry), c.readerResult);
  }
  ModelGeometry geometry;
  // Control case: the intact file reads with 0 and yields the triangle model's single frame.
  EXPECT_EQ(ReadMv1ModelFile(good.data(), good.size(), u"m.mv1", &geometry), 0);
  EXPECT_EQ(geometry.frames.size(), 1u);
}

TEST(Mv1Container, DamagedHeadersAreRefused) {
  const std::vector<uint8_t> image = Image(TriangleModel());
  // The undamaged image must load first, so each -1 below is caused by its one overwritten field
  // alone.
  ASSERT_EQ(LoadResult(Pack(image)), 0);
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"first frame outside the image", 36, 0x7FFFFFF0},
      {"frame count beyond the chain", 32, 2},
      {"negative frame count", 32, 0xFFFFFFFF},
      {"huge mesh count", 76, 0x10000000},
      {"string data outside", 176, 0xFFFFFF00},
      {"negative position total", 140, 0x80000000},
      {"position total too small", 140, 35},
      {"face total too small", 152, 0},
      {"index total too small", 160, 2},
      {"name units too small", 172, 3},
      {"material outside", 64, 0xFFFFFFF0},
      {"first list offset 0", 112, 0},
      {"change block outside", 24, 0xFFFFFFF0},
      {"skin-bone reference list outside", 52, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = image;
    // Offsets are absolute within the image. For example, the position total at 140 is 36 for the
    // triangle (three positions of 12 bytes, as the writer test checks), so writing 35 leaves it
    // one short of what the frame's data needs.
    WriteAt<uint32_t>(&damaged, c.offset, c.value);
    EXPECT_EQ(LoadResult(Pack(damaged)), -1);
  }
  // A body that decodes to nothing leaves a 4-byte image: no header to read.
  EXPECT_EQ(LoadResult(Pack(std::vector<uint8_t>{'M', 'V', '1', '1'})), -1);
  // Fields that are not read change nothing.
  std::vector<uint8_t> unread = image;
  // These offsets are never read, so filling them with a pattern must still load.
  for (size_t off : {4u, 12u, 116u, 120u, 184u, 188u, 224u, 228u, 232u, 236u})
    WriteAt<uint32_t>(&unread, off, 0xA5A5A5A5);
  EXPECT_EQ(LoadResult(Pack(unread)), 0);
}

TEST(Mv1Container, NameEncodingByte) {
  std::vector<uint8_t> image = Image(TriangleModel());
  // String block base (header 176) plus the first frame's name offset (frame +8) gives the
  // absolute offset of "root".
  const uint32_t name = ReadAt<uint32_t>(image, 176) + ReadAt<uint32_t>(image, ReadAt<uint32_t>(image, 36) + 8);
  // Five bytes replace the five of "root" and its terminator, so no other string moves.
  const uint8_t bytes[5] = {0xC3, 0xA9, 't', 't', 0};  // "root" becomes these bytes
  std::memcpy(&image[name], bytes, 5);
  struct Case {
    uint8_t encoding;
    std::u16string expected;
  } cases[] = {{0, u"\uFF83\uFF69tt"}, {1, u"\u00E9tt"}, {255, u"\u00E9tt"}};
  for (const Case& c : cases) {
    // Header byte 249 picks the decoding: with 0 the two high bytes become two separate
    // characters, while 1 and 255 both read them as one two-byte UTF-8 sequence giving U+00E9.
    image[249] = c.encoding;
    LoadedBase loaded(Pack(image));
    ASSERT_TRUE(loaded.ok()) << int(c.encoding);
    EXPECT_EQ(std::u16string(loaded.base->Name(loaded.base->frames[0].name)), c.expected);
  }
}

// The writer's bytes checked field by field at the offsets of the format, so the writer and
// the reader cannot agree on a misreading between themselves.
TEST(Mv1Container, WriterPutsEveryFieldWhereTheFormatSays) {
  mv1w::Model model = TriangleModel();
  model.frames[0].translation = {1, 2, 3};
  const std::vector<uint8_t> img = Image(model);
  auto u32 = [&](size_t off) { return ReadAt<uint32_t>(img, off); };
  auto u16 = [&](size_t off) { return ReadAt<uint16_t>(img, off); };
  auto f32 = [&](size_t off) { return ReadAt<float>(img, off); };
  // Names are NUL-terminated strings at the string block base (header 176) plus the name offset
  // stored in a record.
  auto str = [&](uint32_t nameOffset) { return std::string(reinterpret_cast<const char*>(&img[u32(176) + nameOffset])); };
  EXPECT_EQ(std::memcmp(img.data(), "MV11", 4), 0);
  EXPECT_EQ(u32(32), 1u);  // frames
  EXPECT_EQ(u32(40), 1u);  // top frames
  EXPECT_EQ(u32(44), u32(36));
  EXPECT_EQ(u32(48), u32(36));
  EXPECT_EQ(u32(60), 1u);  // materials
  EXPECT_EQ(u32(68), 0u);  // textures
  EXPECT_EQ(u32(76), 1u);  // meshes
  EXPECT_EQ(u32(108), 1u); // lists
  EXPECT_EQ(u32(124), 3u); // rigid vertices
  // 3 positions × 12 bytes of f32 position data.
  EXPECT_EQ(u32(140), 36u);
  EXPECT_EQ(u32(144), 3u);
  EXPECT_EQ(u32(152), 1u);
  EXPECT_EQ(u32(156), 3u);
  EXPECT_EQ(u32(160), 3u);
  EXPECT_EQ(u32(172), 9u); // "root" and "mat" with terminators
  EXPECT_EQ(u32(196), 20u);
  EXPECT_EQ(img[249], 1);
  const uint32_t f = u32(36);
  EXPECT_EQ(str(u32(f + 8)), "root");
  EXPECT_EQ(u32(f + 12), 0u);
  EXPECT_EQ(u32(f + 56), 0u);  // no parent
  // Offsets 76 and 84 hold translation x and z of the frame set to (1, 2, 3).
  EXPECT_EQ(f32(f + 76), 1.0f);
  EXPECT_EQ(f32(f + 84), 3.0f);
  EXPECT_EQ(f32(f + 88), 1.0f);  // scale
  EXPECT_EQ(u32(f + 132) & 1, 1u);
  EXPECT_EQ(u32(f + 148), 1u);
  EXPECT_EQ(u32(f + 152), u32(80));
  EXPECT_EQ(u16(f + 176), 0x0B);  // f32 normals, no weights
  EXPECT_EQ(u32(f + 188), 3u);
  EXPECT_EQ(u32(f + 192), 3u);
  const uint32_t vd = u32(f + 196);
  // Positions are 12 bytes each, so the second one starts at vd + 12 and its y sits at vd + 16.
  EXPECT_EQ(f32(vd + 12), 0.0f);  // second position (0, 1, 0)
  EXPECT_EQ(f32(vd + 16), 1.0f);
  // With no weights the normals begin right after the 36 position bytes, and +8 is the z of the
  // first normal.
  EXPECT_EQ(f32(vd + 36 + 8), -1.0f);  // first normal z
  // Change sets: frame bit 1, mesh bit 2; the frame's mask holds bits 1 and 2.
  EXPECT_EQ(u32(f + 16), 0u);
  EXPECT_EQ(u32(f + 24), 2u);
  EXPECT_EQ(u32(f + 28), 1u);
  // Frame +20 is an offset to the mask word; 6 is bits 1 and 2 (2 | 4).
  EXPECT_EQ(u32(u32(f + 20)), 6u);
  const uint32_t m = u32(80);
  EXPECT_EQ(u32(m + 8), 0u);
  EXPECT_EQ(u32(m + 12), f);
  // The mesh links back to its frame (m + 12) and to the first material, whose offset is at header
  // 64.
  EXPECT_EQ(u32(m + 16), u32(64));
  EXPECT_EQ(u32(m + 28), 4u);
  EXPECT_EQ(u32(m + 48), 1u);
  EXPECT_EQ(u32(m + 52), u32(112));
  EXPECT_EQ(img[m + 56], 1);
  EXPECT_EQ(img[m + 58], 1);
  EXPECT_EQ(img[m + 59], 2);
  EXPECT_EQ(u32(m + 60), 0x05u);  // u8 position and normal indices
  EXPECT_EQ(u32(m + 64), 3u);
  EXPECT_EQ(u32(m + 68), 1u);
  const uint32_t md = u32(m + 72);
  // The mesh data starts with three u8 position indices followed by three u8 normal indices, both
  // of them 0, 1, 2 for the triangle.
  const uint8_t indices[6] = {0, 1, 2, 0, 1, 2};
  EXPECT_EQ(std::memcmp(&img[md], indices, 6), 0);
  EXPECT_EQ(u32(md + 6), 0xFFFFFFFFu);  // first vertex colour
  // Vertex records follow the six index bytes 24 bytes apart; v lies 12 bytes into the second
  // record and is 1 because that vertex was V(0, 1, 0, 0, 1).
  EXPECT_EQ(f32(md + 6 + 24 + 8 + 4), 1.0f);  // second vertex v
  const uint32_t l = u32(112);
  EXPECT_EQ(u32(l + 8), 0u);
  EXPECT_EQ(u32(l + 12), m);
  EXPECT_EQ(u16(l + 16), 0);
  EXPECT_EQ(u16(l + 18), 0);  // u8 references and indices
  EXPECT_EQ(u16(l + 20), 3);
  EXPECT_EQ(u16(l + 22), 3);
  // The list's own index data (at l + 24) repeats the same six bytes.
  EXPECT_EQ(std::memcmp(&img[u32(l + 24)], indices, 6), 0);
  const uint32_t mat = u32(64);
  EXPECT_EQ(str(u32(mat + 8)), "mat");
  EXPECT_EQ(u32(mat + 12), 0u);
  EXPECT_EQ(f32(mat + 16 + 12), 1.0f);
  EXPECT_EQ(u32(mat + 688), 1u);
  EXPECT_EQ(u32(mat + 692), 255u);
  // The literal-only container: signature, then a stream of the body.
  std::vector<uint8_t> file = Pack(img);
  // Bytes 4..7 hold the body length without the 4-byte signature, and bytes 8..11 the file size
  // minus 4.
  EXPECT_EQ(ReadAt<uint32_t>(file, 4), img.size() - 4);
  EXPECT_EQ(ReadAt<uint32_t>(file, 8), file.size() - 4);
}

// --- frame vertex data, hand-made ---

// Replaces the vertex data of frame 0 with hand-made bytes (appended to the image).
std::vector<uint8_t> WithVertexData(std::vector<uint8_t> image, uint16_t flags, uint16_t wpp,
                                    const std::vector<uint8_t>& data) {
  while (image.size() % 4) image.push_back(0);
  // The data is appended on a 4-byte boundary, and the original vertex data stays in the image
  // unreferenced.
  const uint32_t at = static_cast<uint32_t>(image.size());
  image.insert(image.end(), data.begin(), data.end());
  const uint32_t f = ReadAt<uint32_t>(image, 36);
  // Frame +176 takes the vertex flags and +178 the weight slots per position.
  WriteAt<uint16_t>(&image, f + 176, flags);
  WriteAt<uint16_t>(&image, f + 178, wpp);
  WriteAt<uint32_t>(&image, f + 196, at);
  // The header's position total for three positions with wpp weight slots is 3 × (12 + 8 × wpp):
  // 36 with none, 84 with two. It is set this way even when the positions are quantised.
  WriteAt<uint32_t>(&image, 140, 3 * (12 + 8 * wpp));
  return image;
}

// Appends values little-endian; positions() gives the three positions (0,1,2), (3,4,5) and
// (6,7,8), and normals() gives three normals of 0.5 in every component.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
  Bytes& u16(uint16_t v) { u8(v & 0xFF); return u8(v >> 8); }
  Bytes& f32(float v) { uint32_t u; std::memcpy(&u, &v, 4); for (int i = 0; i < 4; ++i) u8((u >> (8 * i)) & 0xFF); return *this; }
  Bytes& positions() { for (int i = 0; i < 9; ++i) f32(static_cast<float>(i)); return *this; }
  Bytes& normals() { for (int i = 0; i < 9; ++i) f32(0.5f); return *this; }
};

TEST(Mv1Frames, QuantisedPositionsUse60000AsFullScale) {
  // Box min (10, -2, 0), range (6, 4, 1); q 0, 60000, 65535 and 30000.
  Bytes d;
  // The box is stored as min then range for each axis in turn: x (10, 6), y (-2, 4), z (0, 1).
  d.f32(10).f32(6).f32(-2).f32(4).f32(0).f32(1);
  d.u16(0).u16(60000).u16(65535);
  d.u16(30000).u16(0).u16(0);
  d.u16(0).u16(0).u16(0);
  d.normals();
  // Flag 0x04 selects quantised positions, and the low bits 3 give f32 normals as in the writer
  // test.
  LoadedBase loaded(Pack(WithVertexData(Image(TriangleModel()), 0x04 | 0x08 | 3, 0, d.b)));
  ASSERT_TRUE(loaded.ok());
  const Vector3* p = &loaded.base->positions[0];
  // Each coordinate is min + q / 60000 × range. For position 0: x is 10 + 0 = 10, y is -2 + 1 × 4
  // = 2, and z is 65535 / 60000 with no clamping.
  EXPECT_FLOAT_EQ(p[0].x, 10.0f);
  EXPECT_FLOAT_EQ(p[0].y, 2.0f);
  EXPECT_FLOAT_EQ(p[0].z, 65535.0f / 60000.0f);  // beyond the box, not clamped
  // q 30000 is half scale: 10 + 0.5 × 6 = 13.
  EXPECT_FLOAT_EQ(p[1].x, 13.0f);
}

TEST(Mv1Frames, WeightEncodingsTerminatorsAndFixUp) {
  struct Case {
    const char* name;
    uint16_t flags;
    uint16_t wpp;
    // Each entry is a bone index (u8, or u16 with 0x10) then a weight (u8 / 255, or u16 / 65535
    // with 0x20). An index of all ones ends the list early; the slot it lands in reads bone -1,
    // and later slots stay 0.
    std::vector<uint8_t> weights;  // for position 0; positions 1 and 2 start with a terminator
    int bones[3];
    float w[3];
  } cases[] = {
      {"two u8 weights raised to 1", 0, 2, {0, 128, 1, 77}, {0, 1, 0}, {128 / 255.0f, 1 - 128 / 255.0f, 0}},
      {"single weight kept", 0, 2, {0, 153, 0xFF}, {0, -1, 0}, {0.6f, 0, 0}},
      {"terminator first", 0, 2, {0xFF}, {-1, 0, 0}, {0, 0, 0}},
      {"sum above 1 unchanged", 0, 2, {2, 179, 3, 128}, {2, 3, 0}, {179 / 255.0f, 128 / 255.0f, 0}},
      {"u8 0xFF is exactly 1", 0, 1, {4, 0xFF}, {4, 0, 0}, {1.0f, 0, 0}},
      {"u16 index, u16 weight", 0x30, 3, {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, {0x1234, -1, 0}, {1.0f, 0, 0}},
      {"three weights, last raised", 0x20, 3, {0, 0, 0x40, 1, 0, 0x40, 2, 0, 0x40},
       {0, 1, 2}, {0x4000 / 65535.0f, 0x4000 / 65535.0f, 1 - 2 * (0x4000 / 65535.0f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes d;
    d.positions();
    d.b.insert(d.b.end(), c.weights.begin(), c.weights.end());
    const bool wideIndex = c.flags & 0x10;
    // The terminator's width must follow the index width, or the following bytes would be misread.
    for (int p = 1; p < 3; ++p) wideIndex ? d.u16(0xFFFF) : d.u8(0xFF);
    d.normals();
    LoadedBase loaded(Pack(WithVertexData(Image(TriangleModel()), c.flags | 3, c.wpp, d.b)));
    ASSERT_TRUE(loaded.ok());
    const ModelBase& b = *loaded.base;
    // Weights are stored wpp slots per position, so position 1 starts at index wpp.
    for (int s = 0; s < c.wpp; ++s) {
      EXPECT_EQ(b.weights[s].bone, c.bones[s]) << s;
      EXPECT_FLOAT_EQ(b.weights[s].weight, c.w[s]) << s;
    }
    EXPECT_EQ(b.weights[c.wpp].bone, -1);  // position 1 starts with the terminator
    // A correct normal proves the weight parser consumed exactly the bytes it was given.
    EXPECT_FLOAT_EQ(b.normals[0].normal.x, 0.5f);  // the normals follow the weights exactly
  }
  // No weight bytes at all with 0 weights per position.
  Bytes d;
  d.positions().normals();
  LoadedBase loaded(Pack(WithVertexData(Image(TriangleModel()), 3, 0, d.b)));
  ASSERT_TRUE(loaded.ok());
  EXPECT_FLOAT_EQ(loaded.base->normals[2].normal.z, 0.5f);
}

TEST(Mv1Frames, NormalEncodings) {
  struct Case {
    const char* name;
    uint16_t flags;
    std::vector<uint8_t> first;  // the first normal record
    float x, y, z, tx;
  } cases[] = {
      {"s8", 1, {0x81, 0x80, 0x7F}, -1.0f, -128 / 127.0f, 1.0f, 0},
      {"s16", 2, {0x00, 0x80, 0x01, 0x80, 0xFF, 0x7F}, -32768 / 32767.0f, -1.0f, 1.0f, 0},
      {"s8 with tangent and binormal", 0x41, {0, 0, 0x7F, 0x7F, 0, 0, 0, 0x7F, 0}, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes d;
    d.positions();
    for (int n = 0; n < 3; ++n) d.b.insert(d.b.end(), c.first.begin(), c.first.end());
    LoadedBase loaded(Pack(WithVertexData(Image(TriangleModel()), c.flags | 8, 0, d.b)));
    ASSERT_TRUE(loaded.ok());
    const ModelBaseNormal& n = loaded.base->normals[0];
    EXPECT_FLOAT_EQ(n.normal.x, c.x);
    EXPECT_FLOAT_EQ(n.normal.y, c.y);
    EXPECT_FLOAT_EQ(n.normal.z, c.z);
    EXPECT_FLOAT_EQ(n.tangent.x, c.tx);
  }
  // Vertex data that runs past the image fails the load.
  Bytes cut;
  cut.positions();
  // Only positions are supplied, so reading the normals runs past the image.
  EXPECT_EQ(LoadResult(Pack(WithVertexData(Image(TriangleModel()), 3 | 8, 0, cut.b))), -1);
}

// --- transforms ---

using M3 = std::array<std::array<double, 3>, 3>;
// Plain 3×3 product; with row vectors, a × b applies a first.
M3 Mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}
// Row-vector rotations written out by hand.
M3 Rx(double a) { return {{{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}}}; }
M3 Ry(double a) { return {{{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}}}; }
M3 Rz(double a) { return {{{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}}}; }

TEST(Mv1Frames, RotationOrdersAndFrameMatrices) {
  const Vector3 angles{0.3f, -0.7f, 1.1f};
  const M3 x = Rx(angles.x), y = Ry(angles.y), z = Rz(angles.z);
  const M3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // Orders 0 to 5 are the six axis sequences, applied left to right; order 6 ignores the angles.
  const M3 expected[7] = {Mul(Mul(x, y), z), Mul(Mul(x, z), y), Mul(Mul(y, z), x), Mul(Mul(y, x), z),
                          Mul(Mul(z, x), y), Mul(Mul(z, y), x), identity};
  for (int order = 0; order < 7; ++order) {
    SCOPED_TRACE(order);
    mv1w::Model model = TriangleModel();
    mv1w::Frame& frame = model.frames[0];
    frame.rotation = angles;
    frame.rotationOrder = order;
    frame.scale = {2, 3, 4};
    frame.translation = {5, 6, 7};
    LoadedBase loaded(mv1w::WriteMv1(model));
    ASSERT_TRUE(loaded.ok());
    const Matrix4& m = loaded.base->frames[0].worldMatrix;
    const double scale[3] = {2, 3, 4};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], scale[i] * expected[order][i][j], 1e-5);
    EXPECT_FLOAT_EQ(m.m[3][0], 5);
    EXPECT_FLOAT_EQ(m.m[3][2], 7);
  }
}

TEST(Mv1Frames, OptionalRotationsAndParents) {
  mv1w::Model model = TriangleModel();
  model.frames[0].translation = {10, 0, 0};
  model.frames[0].rotation = {0, 1.5707963f, 0};
  mv1w::Frame child;
  child.name = "child";
  child.parent = 0;
  child.translation = {0, 0, 1};
  child.innerRotation = Vector3{0.5f, 0, 0};
  child.outerRotation = Vector3{0, 0, 0.25f};
  model.frames.push_back(child);
  ModelLoadSettings settings;
  settings.forceUnitScale = 1;
  model.frames[0].scale = {2, 2, 2};
  LoadedBase loaded(mv1w::WriteMv1(model), settings);
  ASSERT_TRUE(loaded.ok());
  const ModelBase& b = *loaded.base;
  // forceUnitScale replaces the written scale of 2. That is also why the child's offset below is
  // not doubled.
  EXPECT_FLOAT_EQ(b.frames[0].scale.x, 1.0f);  // forced
  const ModelBaseFrame& c = b.frames[1];
  EXPECT_EQ(c.parent, 0);
  EXPECT_EQ(b.frames[0].firstChild, 1);
  EXPECT_TRUE(c.hasInnerRotation && c.hasOuterRotation);
  EXPECT_FLOAT_EQ(c.innerRotation.x, 0.5f);
  EXPECT_FLOAT_EQ(c.outerRotation.z, 0.25f);
  // Inner, then the rotation, then outer; then the parent: (0,0,1) turned about y lands at +x.
  M3 local = Mul(Rx(0.5), Rz(0.25));
  // The child has no main rotation, so its local part is inner Rx(0.5) then outer Rz(0.25),
  // followed by the parent's Ry(π/2).
  M3 world = Mul(local, Ry(1.5707963));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(c.worldMatrix.m[i][j], world[i][j], 1e-5);
  // (0, 0, 1) times Ry(π/2) is row 2 of Ry, (1, 0, 0); adding the parent's 10 gives x = 11 and z =
  // 0.
  EXPECT_NEAR(c.worldMatrix.m[3][0], 11.0f, 1e-5);
  EXPECT_NEAR(c.worldMatrix.m[3][2], 0.0f, 1e-5);
}

// Two frames (one a child), quantised positions and 16-bit normals read back.
TEST(Mv1RoundTrip, TwoFramesQuantisedPositionsS16Normals) {
  mv1w::Model model = TriangleModel();
  model.frames[0].positions = mv1w::PositionEncoding::Quantised;
  model.frames[0].normals = mv1w::NormalEncoding::S16;
  model.frames[0].translation = {1, 2, 3};
  mv1w::Frame child = model.frames[0];
  child.name = "wheel";
  child.parent = 0;
  child.translation = {0, -1, 2};
  child.rotation = {0, 0, 0.5f};
  child.meshes[0].vertices = {V(-1, -1, -1), V(2, 3, 4), V(0.25f, 0.5f, 0.75f)};
  model.frames.push_back(child);
  LoadedBase loaded(mv1w::WriteMv1(model));
  ASSERT_TRUE(loaded.ok());
  const ModelBase& b = *loaded.base;
  ASSERT_EQ(b.frames.size(), 2u);
  EXPECT_EQ(std::u16string(b.Name(b.frames[1].name)), u"wheel");
  EXPECT_EQ(b.frames[1].parent, 0);
  // Only the root has no parent, so it is the single top frame.
  EXPECT_EQ(b.topFrameCount, 1);
  // The parent has no rotation and unit scale, so the child's world matrix is its rotation, then
  // its translation, then the parent's.
  Matrix4 expected = MultiplyMatrices(MultiplyMatrices(MakeRotationZ(0.5f), MakeTranslationMatrix({0, -1, 2})),
                                      MakeTranslationMatrix({1, 2, 3}));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(b.frames[1].worldMatrix.m[i][j], expected.m[i][j], 1e-6);
  for (size_t v = 0; v < 3; ++v) {
    const Vector3 want = model.frames[1].meshes[0].vertices[v].position;
    const Vector3 got = b.positions[b.frames[1].firstPosition + v];
    // Tolerance is one quantisation step of each axis's range: x spans -1..2 (3), y -1..3 (4), z
    // -1..4 (5).
    EXPECT_NEAR(got.x, want.x, 3.0 / 60000 + 1e-6);
    EXPECT_NEAR(got.y, want.y, 4.0 / 60000 + 1e-6);
    EXPECT_NEAR(got.z, want.z, 5.0 / 60000 + 1e-6);
    EXPECT_NEAR(b.normals[b.frames[1].firstNormal + v].normal.z, -1.0f, 1e-4);
  }
}

// --- damage ---

TEST(Mv1Damage, EveryTruncationAndSeededFlipsFailCleanly) {
  for (const mv1w::Model& model : {TriangleModel(), SmallFullModel()}) {
    const std::vector<uint8_t> image = Image(model);
    ASSERT_EQ(LoadResult(Pack(image)), 0);
    // Every cut of the body (as a whole, well-formed stream) and of the compressed file.
    for (size_t len = 4; len < image.size(); ++len) {
      std::vector<uint8_t> cut(image.begin(), image.begin() + len);
      EXPECT_EQ(LoadResult(Pack(cut)), -1) << len;
    }
    const std::vector<uint8_t> file = mv1w::WriteMv1(model);
    // Raw prefixes of the packed file, down to empty, test the container and stream reading
    // instead.
    for (size_t len = 0; len < file.size(); ++len) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + len);
      EXPECT_EQ(LoadResult(cut), -1) << len;
    }
    // Seeded flips of image bytes: either a clean load or -1, never a crash.
    std::mt19937 random(1234);
    for (int round = 0; round < 1500; ++round) {
      std::vector<uint8_t> damaged = image;
      const int flips = 1 + round % 4;
      for (int i = 0; i < flips; ++i) {
        // Offsets start at 4 so the signature survives; rounds change 1 to 4 bytes in turn, and
        // the fixed seed 1234 makes every run identical.
        size_t at = 4 + random() % (damaged.size() - 4);
        damaged[at] = static_cast<uint8_t>(random());
      }
      int result = LoadResult(Pack(damaged));
      EXPECT_TRUE(result == 0 || result == -1);
    }
  }
}

}  // namespace
