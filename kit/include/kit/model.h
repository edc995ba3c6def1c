#pragma once
// Models: loading (MV1 through the registered reader first, then MQO), per-model state, drawing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "kit/image.h"
#include "kit/types.h"

// --- Geometry every model format is turned into; drawing and collision read it ---
struct ModelVertex {
  Vector3 position;  // frame-local
  Vector3 normal;    // frame-local, unit
  float u = 0, v = 0;
  FloatColor color{1, 1, 1, 1};  // vertex diffuse, used when the model enables it
};

struct ModelTexture {
  std::shared_ptr<const CpuImage> image;  // never null once loaded
  bool usedFallback = false;              // the file could not be read
  int filter = 1;                         // 0 nearest, 1 bilinear
  int addressU = 0, addressV = 0;         // 0 wrap, 1 mirror, 2 clamp
};

struct ModelMaterial {
  std::string name;
  FloatColor diffuse{1, 1, 1, 1};
  FloatColor ambient{0, 0, 0, 0};
  FloatColor specular{0, 0, 0, 0};
  FloatColor emissive{0, 0, 0, 0};
  float power = 0;
  int diffuseTexture = -1;  // index into ModelGeometry::textures
  bool translucent = false;
  bool doubleSided = false;
};

// Triangles of one material within a frame.
struct ModelMesh {
  int material = 0;
  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;          // 3 per triangle
  std::vector<int32_t> polygonIndex;      // per triangle: its polygon number in the frame, file order
  bool visible = true;
  bool useVertexColor = false;  // drawn with its vertex colours until the model says otherwise
  bool translucent = false;     // drawn over the opaque meshes (its material may say so too)
  // Whether drawing it with its vertex colours makes it translucent: -1 their own alpha below 1
  // decides (a file that does not say, MQO), 0 never, 1 always (MV1's vertex-alpha flag).
  int vertexAlpha = -1;
};

struct ModelFrame {
  std::string name;
  int parent = -1;
  Matrix4 localMatrix;   // relative to the parent
  Matrix4 worldMatrix;   // relative to the model (parents applied)
  std::vector<ModelMesh> meshes;
  bool visible = true;
};

struct ModelGeometry {
  std::vector<ModelFrame> frames;  // index = frame number of the file
  std::vector<ModelMaterial> materials;
  std::vector<ModelTexture> textures;
};

// A model file reader: 0 when the bytes were its format and were read into out,
// 1 when they are not its format, -1 when damaged; on 1 and -1 the next reader is tried
// (registered ones in order, then MQO) and the load fails when none reads the file.
using ModelFileReader = int (*)(const uint8_t* data, size_t size, const char16_t* path,
                                ModelGeometry* out);
void RegisterModelFileReader(ModelFileReader reader);

// Reads an MQO file (Metasequoia text) into geometry; file (x, y, z) becomes world (x, y, -z).
// A reader itself: 0 read, 1 not an MQO file, -1 damaged. Texture files are read beside path.
int ReadMqoModel(const uint8_t* data, size_t size, const char16_t* path, ModelGeometry* out);

// --- Models ---
KitHandle LoadModel(const char* path);  // returns at once while background loading is on
int DeleteModel(KitHandle model);       // 0 is harmless
int SetModelScale(KitHandle model, Vector3 scale);
int SetModelPosition(KitHandle model, Vector3 position);
int SetModelRotation(KitHandle model, Vector3 angles);  // about x, then y, then z; replaces a matrix
int SetModelMatrix(KitHandle model, const Matrix4& matrix);  // replaces the angles
int SetModelOpacity(KitHandle model, float opacity);    // clamped to 0..1
int SetMaterialEmissiveColor(KitHandle model, int material, FloatColor color);
int SetModelTextureFilter(KitHandle model, int mode);   // 0 nearest, 1 bilinear
int SetModelUseVertexDiffuse(KitHandle model, int enabled);  // for every mesh, over each mesh's own
int DrawModel(KitHandle model);
int DrawModelFrame(KitHandle model, int frame);

// For the renderer and collision: the loaded geometry (null while pending or failed)
// and the model's current transform (scale x rotation-or-matrix x translation).
const ModelGeometry* GetModelGeometry(KitHandle model);
int GetModelTransform(KitHandle model, Matrix4* out);
