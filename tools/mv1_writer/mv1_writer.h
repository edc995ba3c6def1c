#pragma once
// Builds MV1 model files from a small in-memory description. Every count, offset, reference,
// change-set descriptor and header total is worked out here; the caller only describes frames,
// meshes, materials and (optionally) textures, lights, animations, shapes and physics.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "kit/types.h"

namespace mv1w {

struct Weight {
  int bone = 0;        // entry of the owner frame's bones
  float weight = 0;
};

struct Vertex {
  Vector3 position;    // in the frame's space (skinned: in the space the bone offsets expect)
  Vector3 normal{0, 1, 0};
  float u = 0, v = 0;
  uint32_t color = 0xFFFFFFFF;   // diffuse, 0xAARRGGBB
  uint32_t color2 = 0xFF000000;  // second colour value
  bool outline = true;           // the outline is drawn around this vertex
  std::vector<Weight> weights;   // empty: rigid
};

struct Mesh {
  int material = 0;
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // 3 per triangle, into vertices
  bool useVertexDiffuse = false;
  bool vertexAlpha = false;
  bool visible = true;
  // Encodings (-1: the writer picks). Index width codes: 0 none, 1 u8, 2 u16, 3 u32.
  int positionIndexCode = -1, normalIndexCode = -1;
  bool uv16 = false;          // u16 texture coordinates
  int uvSets = 1;
  bool outlineBits = false;   // store the per-vertex outline bits
  bool sharedColors = false;  // one colour pair for every vertex (the first vertex's)
  int vertexType = -1;        // 0 rigid, 1, 2, 3 skinned; -1 by the weights
  int maxListVertices = 65535;  // split into more triangle lists beyond this
};

enum class PositionEncoding { Float, Quantised };
enum class NormalEncoding { None, S8, S16, F32 };

struct Bone {
  int frame = 0;                  // frame whose world matrix moves the bone
  std::optional<Matrix4> offset;  // default: inverse of that frame's world matrix
};

struct Frame {
  std::string name;
  int parent = -1;  // must precede the frame
  Vector3 translation, scale{1, 1, 1}, rotation;
  int rotationOrder = 0;
  std::optional<Vector3> innerRotation, outerRotation;
  bool visible = true;
  std::vector<Mesh> meshes;
  std::vector<Bone> bones;
  PositionEncoding positions = PositionEncoding::Float;
  NormalEncoding normals = NormalEncoding::F32;
  bool tangents = false;          // nine components per normal
  bool wideBoneIndex = false, wideWeight = false;
  int weightsPerPosition = -1;    // -1: the largest weight count of a vertex
  std::optional<uint32_t> normalPassValue;  // default: 1 when normals are not stored, else 0
  int light = -1;
  float smoothingAngle = 0;
};

struct Texture {
  std::string name;
  std::string colorFile;  // empty: none
  std::string alphaFile;  // empty: none
  int addressU = 1, addressV = 1, filter = 1;
  uint32_t flags = 0;     // bit 0 turn 180, bit 1 BMP alpha opaque, bit 2 scale stored
  float scaleU = 1, scaleV = 1;
  int bumpMap = 0;
  float bumpScale = 1;
};

struct Toon {
  int32_t kind = 0, value4 = 0, value8 = 0, value12 = 0, value16 = 0;
  uint32_t value20 = 0;
  FloatColor color{0, 0, 0, 1};
  uint32_t value40 = 0;
  uint8_t sphereFlag = 0, sphereMode = 0;
  int16_t sphereTexture = 0;
};

struct Material {
  std::string name;
  FloatColor diffuse{1, 1, 1, 1}, ambient{0, 0, 0, 1}, specular{0, 0, 0, 1}, emissive{0, 0, 0, 1};
  float power = 0;
  std::vector<int> textures;  // diffuse layers, at most 8
  int blendMode = 1, blendParam = 255;
  std::optional<Toon> toon;
};

struct Light {
  std::string name;
  uint32_t value16 = 0, value20 = 0;
  FloatColor color1, color2, color3;
  std::array<float, 7> params{};
};

// Key set: flags choose the encoding (1 one key; 2 u8 / 4 u16 / else u32 count; 8 evenly spaced
// times with 0x10 u16 start, 0x20 start 0, 0x40 u16 step; 0x80 compressed time list; 0x100
// compressed values with 0x200 or 0x400 angle modes, else the value min and scale bytes).
struct KeySet {
  uint8_t type = 1, target = 10;
  uint16_t flags = 0;
  int targetNumber = 0;
  std::vector<float> times;  // the list, or one entry per key when evenly spaced
  float start = 0, step = 1;
  std::vector<float> values;  // floats per key x keys
  uint8_t timeMin = 0x80, timeScale = 0x01;
  uint8_t valueMin = 0x80, valueScale = 0x01;
};

struct Animation {
  int set = 0;
  int frame = 0;
  uint32_t value12 = 0, value16 = 0;
  std::vector<KeySet> keySets;
};

struct AnimationSet {
  std::string name;
  uint32_t value16 = 0;
  uint32_t flags = 0;
};

struct ShapeMesh {
  int mesh = 0;  // model mesh number (frames in order, meshes in order)
  std::vector<std::array<uint32_t, 7>> vertices;
};

struct Shape {
  std::string name;
  int frame = 0;
  uint32_t value20 = 0;
  std::vector<ShapeMesh> meshes;
};

struct RigidBody {
  std::string name;
  int frame = 0;
  std::array<uint32_t, 19> params{};
};

struct Joint {
  std::string name;
  int bodyA = 0, bodyB = 0;
  std::array<uint32_t, 24> params{};
};

struct Model {
  std::vector<Frame> frames;
  std::vector<Material> materials;
  std::vector<Texture> textures;
  std::vector<Light> lights;
  std::vector<AnimationSet> animationSets;
  std::vector<Animation> animations;  // grouped by set when written
  std::vector<Shape> shapes;          // grouped by frame when written
  uint32_t shapeValue40 = 0;
  std::array<uint32_t, 4> shapeValues48{};
  int shapeVertexStride = 28;
  bool physics = false;
  float gravity = -122.5f;
  std::vector<RigidBody> bodies;
  std::vector<Joint> joints;
  bool utf8Names = true;  // false: names are written as Shift-JIS (ASCII only)
  uint32_t modelValue8 = 0, modelValue164 = 0, modelValue168 = 0;
  uint8_t modelByte248 = 0;
};

// The uncompressed image (the 4 signature bytes, then the body; offsets count from 0).
std::vector<uint8_t> BuildMv1Image(const Model& model);
// The whole file. compress false stores the body as literals only.
std::vector<uint8_t> WriteMv1(const Model& model, bool compress = true);
// Wraps an image (as from BuildMv1Image, possibly edited) into a file.
std::vector<uint8_t> PackMv1Image(const std::vector<uint8_t>& image, bool compress = true);

}  // namespace mv1w
