#pragma once
// Model bases: the shared, instance-independent data of a binary model, kept behind a
// ModelBase handle while it is read and post-processed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "kit/image.h"
#include "kit/types.h"

// Kit-wide options of a model load; each load works on its own copy.
struct ModelLoadSettings {
  const uint8_t* fileImage = nullptr;
  size_t fileSize = 0;
  std::u16string filePath;          // as the caller passed it
  std::u16string fileName;          // without directory and extension
  std::u16string textureDirectory;  // absolute; empty when there is none
  void* fileReadFunction = nullptr; // unused: the kit's file access reads texture files

  int32_t recomputeNormals = 0;
  float smoothingAngle = 1.5620697f;  // 89.5 degrees
  int32_t forceUnitScale = 0;
  int32_t optimizeVertices = 0;
  int32_t skipPhysics = 0;  // exactly 1 ignores the physics block
  int32_t batchDrawing = 0;
};

// The kit's model-load defaults (never changed by the game).
ModelLoadSettings& GetModelLoadDefaults();

struct ModelBaseChangeDescriptor {
  int32_t word = 0;          // word of the record's own bit
  uint32_t maskPosition = 0; // first mask word, as a word position in the change block copy
  uint32_t bit = 0;
  int32_t wordCount = 0;
};

struct ModelBaseWeight {
  int32_t bone = 0;  // entry of the owner frame's skin-bone list; -1 ends the position's weights
  float weight = 0;
};

struct ModelBaseNormal {
  Vector3 normal, tangent, binormal;
};

struct ModelBaseFrame {
  int32_t name = 0;  // start in the name area
  int32_t index = 0;
  ModelBaseChangeDescriptor change1, change2;
  int32_t subtreeMeshCount = 0, subtreeFrameCount = 0;
  int32_t parent = -1, firstChild = -1, lastChild = -1, previousSibling = -1, nextSibling = -1;
  Vector3 translation, scale{1, 1, 1}, rotation;
  int32_t rotationOrder = 0;
  uint8_t frameValue116[16] = {};
  uint32_t frameFlags = 0;
  bool separateFlag = false;
  bool hasOuterRotation = false, hasInnerRotation = false;
  Vector3 outerRotation, innerRotation;
  uint32_t frameValues136[3] = {};
  int32_t meshCount = 0, firstMesh = -1;
  uint32_t frameValue156 = 0;
  int32_t skinBone = -1;
  int32_t skinBoneRefCount = 0, skinBoneRefStart = 0;  // part of ModelBase::skinBoneRefs
  int32_t light = -1;
  uint16_t vertexFlags = 0;
  int32_t weightsPerPosition = 0;
  float smoothingAngle = 0;
  uint32_t normalPassValue = 0;
  int32_t positionCount = 0, firstPosition = 0;  // ModelBase::positions
  int32_t firstWeight = 0;                       // ModelBase::weights, weightsPerPosition each
  int32_t normalCount = 0, firstNormal = 0;      // ModelBase::normals
  int32_t shapeCount = 0, firstShape = -1;
  Matrix4 localMatrix, worldMatrix, inverseWorldMatrix;

  size_t firstWeightSlot(int32_t position) const {
    return static_cast<size_t>(firstWeight) + static_cast<size_t>(position) * weightsPerPosition;
  }
};

struct ModelBaseSkinBone {
  int32_t index = 0;
  int32_t boneFrame = 0;
  float boneMatrix[3][4] = {};  // row i: column i of the 4x3 row-vector matrix
  int32_t boneMatrixPlain = 0;
  int32_t useCount = 0;
  uint32_t firstUse = 0;  // entry position in ModelBase::skinBoneUses (8 bytes each)
};

struct ModelBaseTexture {
  int32_t name = 0;
  int32_t colorFileName = -1, alphaFileName = -1;  // name area starts, -1 none
  std::shared_ptr<const CpuImage> image;
  std::vector<uint8_t> colorFileBytes, alphaFileBytes;
  bool translucentPixels = false;
  bool usedFallback = false;
  int32_t bumpMap = 0;
  float bumpScale = 0;
  int32_t addressModeU = 1, addressModeV = 1;
  int32_t filterMode = 1;
  bool turn180 = false, bmpAlphaIsOpaque = false;
  float textureScaleU = 1, textureScaleV = 1;
  int32_t width = 0, height = 0;
};

struct ModelBaseLayer {
  int32_t texture = 0;
  int32_t layerValue = 0;
};

struct ModelBaseMaterial {
  int32_t name = 0;
  int32_t index = 0;
  FloatColor diffuseColor, ambientColor, specularColor, emissiveColor;
  float specularPower = 0;
  int32_t diffuseLayerCount = 0, layerCount2 = 0, layerCount3 = 0;
  ModelBaseLayer diffuseLayers[8], layers2[8], layers3[8];
  uint32_t materialValues676[3] = {};
  int32_t blendMode = 0, blendParam = 0;
  int32_t toonKind = 0, toonValue4 = -1, toonValue8 = -1, toonValue12 = 2, toonValue16 = 1;
  uint32_t toonValue20 = 0;
  FloatColor toonColor{0, 0, 0, 1};
  uint32_t toonValue40 = 0;
  uint8_t toonSphereFlag = 0;
  uint8_t toonSphereMode = 2;
  int32_t toonSphereTexture = -1;
};

struct ModelBaseLight {
  int32_t name = 0;
  int32_t index = 0;
  uint32_t lightValue16 = 0, lightValue20 = 0;
  FloatColor lightColor1, lightColor2, lightColor3;
  float lightParams[7] = {};
};

struct ModelBaseMeshVertex {
  uint32_t positionIndex = 0;
  uint32_t normalIndex = 0;
  uint32_t colors[2] = {};  // 0xAARRGGBB; the first is the diffuse colour
  float outline = 0;
};

struct ModelBaseFace {
  uint16_t vertexType = 0;
  uint16_t listPosition = 0;
  uint32_t vertices[3] = {};  // mesh vertices
};

struct ModelBaseMesh {
  int32_t index = 0;
  int32_t frame = 0;
  int32_t material = 0;
  int32_t changeWord = 0;
  uint32_t changeBit = 0;
  int32_t changeWordCount = 0;
  int32_t useVertexDiffuse = 0;
  uint32_t meshValue40 = 0;
  uint8_t vertexAlpha = 0, meshByte45 = 0;
  int32_t triangleListCount = 0, firstTriangleList = -1;
  uint8_t visible = 1, meshByte57 = 0;
  uint8_t uvSetCount = 0, uvUnitCount = 0;
  uint32_t meshFlags = 0;
  int32_t vertexCount = 0, vertexSize = 0;
  int32_t firstVertex = 0;  // ModelBase::meshVertices
  int32_t firstUv = 0;      // ModelBase::meshUvs (vertexCount x uvSetCount x uvUnitCount floats)
  int32_t faceCapacity = 0, faceCount = 0, firstFace = 0;
  bool translucent = false;
};

// A built list vertex: every vertex type is resolved once into the owner frame's space
// (skinned vertices in the bind pose), so nothing is left to animate.
struct ModelBaseListVertex {
  Vector3 position;
  Vector3 normal;
  float u = 0, v = 0;
  uint32_t diffuse = 0xFFFFFFFF;  // 0xAARRGGBB
  float outline = 0;
};

struct ModelBaseTriangleList {
  int32_t index = 0;
  int32_t mesh = 0;
  uint16_t vertexType = 0;
  uint16_t listFlags = 0;
  int32_t vertexSize = 0;
  int32_t vertexCount = 0;
  int32_t boneCount = 0;       // types 1 and 2: bone table size; type 3: largest bones of a vertex
  uint16_t bones[54] = {};
  int32_t firstVertexRef = 0;  // ModelBase::listVertexRefs
  int32_t indexCount = 0;
  int32_t firstIndex = 0;      // ModelBase::listIndices and ModelBase::outlineIndices
  int32_t outlineIndexCount = 0;
  int32_t firstBuiltVertex = 0;  // ModelBase::listVertices
};

struct ModelBaseKeySet {
  uint8_t keyType = 0;
  uint8_t keyTarget = 0;
  uint16_t keyFlags = 0;
  int32_t targetNumber = 0;
  bool timesAreList = false;
  int32_t keyCount = 0;
  float startTime = 0, timeStep = 0;
  int32_t firstTime = 0;   // ModelBase::keyData
  int32_t firstValue = 0;  // ModelBase::keyData
  int32_t valuesPerKey = 0;
};

struct ModelBaseAnimation {
  int32_t index = 0;
  int32_t animationSet = -1;
  int32_t targetFrame = 0;
  uint32_t animationValue12 = 0, animationValue16 = 0;
  int32_t keySetCount = 0, firstKeySet = 0;
};

struct ModelBaseAnimationSet {
  int32_t name = 0;
  int32_t index = 0;
  uint32_t animationSetValue16 = 0;
  int32_t animationCount = 0, firstAnimation = -1;
  bool flag0 = false, flag1 = false, flag2 = false;
};

struct ModelBaseShape {
  int32_t name = 0;
  int32_t index = 0;
  int32_t frame = -1;
  uint32_t shapeValue20 = 0;
  int32_t firstShapeMesh = -1;
};

struct ModelBaseShapeMesh {
  int32_t index = 0;
  int32_t mesh = -1;
  int32_t vertexCount = 0;
  int32_t firstVertex = 0;  // ModelBase::shapeVertices (7 values each)
};

struct ModelBaseRigidBody {
  int32_t name = 0;
  int32_t index = 0;
  int32_t frame = -1;
  uint32_t bodyParams[19] = {};
};

struct ModelBaseJoint {
  int32_t name = 0;
  int32_t index = 0;
  int32_t bodyA = -1, bodyB = -1;
  uint32_t jointParams[24] = {};
};

struct ModelBase {
  std::u16string fileName, filePath, textureDirectory;
  uint32_t modelValue8 = 0, modelValue164 = 0, modelValue168 = 0;
  uint8_t modelByte248 = 0;
  int32_t batchDrawing = 0;
  bool batchPrepared = false;
  bool missingNormals = false;
  uint64_t meshVertexBytes = 0;  // sum of vertexCount x vertexSize over the meshes

  std::vector<uint8_t> changeBlock1, changeBlock2;
  std::vector<int32_t> skinBoneRefs;   // skin-bone numbers
  std::vector<uint8_t> skinBoneUses;   // 8-byte entries, as stored
  int32_t topFrameCount = 0, firstTopFrame = -1, lastTopFrame = -1;

  std::vector<char16_t> nameArea;  // converted names, each with its terminator
  size_t nameAreaFill = 0;

  std::vector<ModelBaseFrame> frames;
  std::vector<Vector3> positions;
  std::vector<ModelBaseWeight> weights;
  std::vector<ModelBaseNormal> normals;
  std::vector<ModelBaseSkinBone> skinBones;
  std::vector<ModelBaseTexture> textures;
  std::vector<ModelBaseMaterial> materials;
  std::vector<ModelBaseLight> lights;
  std::vector<ModelBaseMesh> meshes;
  std::vector<ModelBaseMeshVertex> meshVertices;
  std::vector<float> meshUvs;
  std::vector<ModelBaseFace> faces;
  std::vector<ModelBaseTriangleList> triangleLists;
  std::vector<uint32_t> listVertexRefs;
  std::vector<uint16_t> listIndices;
  std::vector<uint16_t> outlineIndices;
  std::vector<ModelBaseListVertex> listVertices;

  std::vector<ModelBaseKeySet> keySets;
  std::vector<float> keyData;
  std::vector<ModelBaseAnimation> animations;
  std::vector<ModelBaseAnimationSet> animationSets;
  std::vector<int32_t> animationTable;  // set x frameCount + frame -> animation, -1 none

  bool hasShapes = false;
  uint32_t shapeValue40 = 0;
  uint32_t shapeValues48[4] = {};
  std::vector<ModelBaseShape> shapes;
  std::vector<ModelBaseShapeMesh> shapeMeshes;
  std::vector<uint32_t> shapeVertices;  // 7 values per vertex

  bool hasPhysics = false;
  float physicsGravity = 0;
  std::vector<ModelBaseRigidBody> rigidBodies;
  std::vector<ModelBaseJoint> joints;

  // Name at a start in the name area ("" when out of range).
  const char16_t* Name(int32_t start) const;
};

// Handles. type 13 is the model-base kind; asyncFlag non-zero leaves one pending load that
// EndHandleAsyncLoad ends. -1 on failure.
KitHandle CreateKitHandle(int32_t type, int32_t asyncFlag, int32_t reserved);
int EndHandleAsyncLoad(KitHandle handle);
int DestroyKitHandle(KitHandle handle);
std::shared_ptr<ModelBase> GetModelBase(KitHandle handle);  // null unless a live model base
constexpr int32_t kModelBaseHandleType = 13;

// Post-processing of a finished base.
void ComputeModelBaseFrameMatrices(ModelBase& base);
void ClassifyMeshTranslucency(ModelBase& base);
void SetupModelBatchDrawing(ModelBase& base);
int OptimizeModelBaseVertices(KitHandle handle);
int RecalculateModelBaseNormals(KitHandle handle, float smoothingAngle, int32_t asyncFlag);
void ComputeMeshTangents(ModelBase& base, int32_t mesh);
// Adds each face normal of the frame's meshes to its three vertex normals, then normalises
// the frame's normals.
void AddFaceNormals(ModelBase& base, int32_t frame);
// Fills the list's vertices (skinned ones in the bind pose); false on a bad bone or index.
bool BuildTriangleListVertices(ModelBase& base, int32_t list);
void BuildOutlineTriangleIndices(ModelBase& base, int32_t list);

// The local matrix of a frame from its transform values (scale, inner rotation, rotation,
// outer rotation, translation) and the rotation of one angle triple in an order.
Matrix4 MakeFrameLocalMatrix(const ModelBaseFrame& frame);
Matrix4 MakeOrderedRotation(Vector3 angles, int32_t rotationOrder);
