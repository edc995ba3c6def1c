// MV1 reader. The file is read in two phases: a survey walks every chain and record with
// bounds-checked reads, checks indices, references and totals and measures every store
// without building anything; then the stores are allocated once and the records are built.
// Index values inside data blocks (mesh, list and bone indices) are checked while building.
#include <cmath>
#include <cstring>
#include <vector>

#include "files/lz/lz.h"
#include "files/mv1/mv1.h"
#include "files/mv1/mv1_internal.h"
#include "kit/model_texture.h"
#include "kit/strings.h"
#include "kit/system.h"

namespace {

// The decoded image may not exceed 256 MiB. Run checks the stream's declared size against this
// before it allocates anything.
constexpr uint64_t kMaxImageBytes = 256ull << 20;
// A model may not need more memory than this allowance plus a multiple of its image.
constexpr uint64_t kBudgetBase = 4ull << 20;
// With a 1,000,000-byte image, the measured stores may total 4,194,304 + 64,000,000 = 68,194,304
// bytes. CheckTotals counts the image itself inside that total.
constexpr uint64_t kBudgetPerImageByte = 64;
// Path buffers hold 1536 UTF-16 units; the path calls receive the size in bytes, kPathUnits * 2.
constexpr size_t kPathUnits = 3072 / 2;
// The texture directory keeps at most kDirectoryUnits - 1 = 1537 units. It gains a trailing '/'
// only while that keeps it under kDirectoryUnits.
constexpr size_t kDirectoryUnits = 3076 / 2;

// Sizes of the fixed records (the last field read, plus its width).
constexpr uint32_t kHeaderBytes = 250;
// The rotations at 220 and 232 are present only under frame flags 4 and 8, and SurveyFrames checks
// their 12 bytes each separately.
constexpr uint32_t kFrameBytes = 220;  // + 12 per optional rotation
constexpr uint32_t kSkinBoneBytes = 84;
// There are three layer groups, at 88, 284 and 480. Each is a count followed by eight 24-byte
// entries, 196 bytes in all. Further values follow up to the toon offset at 712.
constexpr uint32_t kMaterialBytes = 716;
constexpr uint32_t kToonBytes = 48;
constexpr uint32_t kTextureBytes = 64;
constexpr uint32_t kLightBytes = 100;
constexpr uint32_t kMeshBytes = 76;
constexpr uint32_t kListBytes = 28;
// Key-set records are packed at exactly this stride; SurveyAnimations rejects any other header
// stride.
constexpr uint32_t kKeySetBytes = 20;
constexpr uint32_t kAnimationBytes = 28;
constexpr uint32_t kAnimationSetBytes = 48;
constexpr uint32_t kShapeBlockBytes = 64;
constexpr uint32_t kShapeBytes = 28;
constexpr uint32_t kShapeMeshBytes = 28;
constexpr uint32_t kShapeVertexBytes = 28;
constexpr uint32_t kPhysicsBlockBytes = 20;
constexpr uint32_t kRigidBodyBytes = 96;
constexpr uint32_t kJointBytes = 120;

// Bounds-checked little-endian reads of the image. A read outside it returns 0 and marks the
// reader bad; callers check bad at record boundaries.
struct Image {
  const uint8_t* p = nullptr;
  uint64_t n = 0;
  bool bad = false;

  // The test is written as len <= n - off after checking off <= n, so off + len can never
  // overflow. With n 100, off 90 and len 20, it compares 20 with 10 and fails.
  bool Has(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
  // bad is sticky: once any read has failed, Need returns false even for an in-range request.
  bool Need(uint64_t off, uint64_t len) {
    if (!Has(off, len)) bad = true;
    return !bad;
  }
  template <class T>
  T Get(uint64_t off) {
    // The value is value-initialised, so a read outside the image yields zero; memcpy allows any
    // alignment of the offset.
    T v{};
    if (!Has(off, sizeof(T))) {
      bad = true;
      return v;
    }
    std::memcpy(&v, p + off, sizeof(T));
    return v;
  }
  uint8_t U8(uint64_t off) { return Get<uint8_t>(off); }
  uint16_t U16(uint64_t off) { return Get<uint16_t>(off); }
  uint32_t U32(uint64_t off) { return Get<uint32_t>(off); }
  int32_t I32(uint64_t off) { return Get<int32_t>(off); }
  float F32(uint64_t off) { return Get<float>(off); }
  Vector3 V3(uint64_t off) { return {F32(off), F32(off + 4), F32(off + 8)}; }
  FloatColor Color(uint64_t off) { return {F32(off), F32(off + 4), F32(off + 8), F32(off + 12)}; }
  // The whole range is checked once. A zero length copies nothing, so the data() of an empty
  // vector is never handed to memcpy.
  void Copy(void* dest, uint64_t off, uint64_t len) {
    if (Need(off, len) && len > 0) std::memcpy(dest, p + off, len);
  }
};

// Moving read position inside a data block.
struct Cursor {
  Image* img;
  uint64_t pos;
  uint8_t U8() { return img->U8(Step(1)); }
  uint16_t U16() { return img->U16(Step(2)); }
  uint32_t U32() { return img->U32(Step(4)); }
  float F32() { return img->F32(Step(4)); }
  // Returns the old position and advances even when the read then fails. After a failed read,
  // later positions mean nothing and only img->bad tells.
  uint64_t Step(uint64_t len) {
    uint64_t at = pos;
    pos += len;
    return at;
  }
};

// Everything the survey learns and the build uses.
struct Survey {
  // header
  uint32_t changeSize1 = 0, changeSize2 = 0, changeOffset1 = 0, changeOffset2 = 0;
  // Counts are read as signed values so that the survey can reject negative ones before they are
  // used as sizes or cast to unsigned.
  int32_t frameCount = 0, topFrameCount = 0, skinRefCount = 0, materialCount = 0, textureCount = 0;
  int32_t meshCount = 0, lightCount = 0, skinBoneCount = 0, skinUseCount = 0, listCount = 0;
  uint32_t firstFrame = 0, firstTopFrame = 0, lastTopFrame = 0, skinRefList = 0, firstMaterial = 0;
  uint32_t firstTexture = 0, firstMesh = 0, firstLight = 0, firstSkinBone = 0, skinUseOffset = 0;
  uint32_t firstList = 0, stringData = 0, shapeBlock = 0, physicsBlock = 0;
  int32_t nameUnitTotal = 0;
  int32_t keySetCount = 0, keySetStride = 0, animationCount = 0, animationStride = 0,
          animationSetCount = 0;
  uint32_t firstKeySet = 0, firstAnimation = 0, firstAnimationSet = 0;
  bool utf8 = false;
  bool readPhysics = false;

  int32_t shapeCount = 0, shapeMeshCount = 0;
  uint32_t firstShape = 0, firstShapeMesh = 0;
  int32_t shapeVertexStride = 0;
  int32_t bodyCount = 0, jointCount = 0;
  uint32_t firstBody = 0, firstJoint = 0;

  // record offsets in chain order (own index = position)
  std::vector<uint32_t> frames, materials, textures, meshes, lights, skinBones, lists, shapes,
      shapeMeshes, bodies, joints, animationSets;

  // measured needs
  uint64_t positions = 0, weightSlots = 0, normals = 0, meshVertices = 0, meshUvs = 0, faces = 0;
  // These sums size every store in BuildHeaderValues. CheckTotals compares them with the header
  // totals and with the memory allowance.
  uint64_t listRefs = 0, listIndices = 0, listVertices = 0, keyFloats = 0, shapeVertices = 0;
  // Names are counted per reference, so a name shared by two records is counted twice.
  uint64_t nameUnits = 0;  // upper bound of the converted names
};

// The in-file size of one key-set's data and its store needs.
struct KeyLayout {
  uint32_t keyCount = 0;
  bool oneKey = false, timesAreList = false;
  uint32_t valuesPerKey = 0;
  // timeFloats equals keyCount only when times are stored as a list; start-and-step key sets store
  // no times. valueFloats is keyCount times valuesPerKey.
  uint64_t timeFloats = 0, valueFloats = 0;
};

// Gives the floats per key by key type: 4 for types 0 and 7, 3 for type 1, 1 for type 5, 12 for
// type 2 unless flag 0x100 is set, and 0 for any other type. A 0 makes KeyData read no values.
int ValuesPerKey(uint8_t type, uint16_t flags) {
  switch (type) {
    case 0: case 7: return 4;
    case 1: return 3;
    case 5: return 1;
    case 2: return (flags & 0x100) ? 0 : 12;
    default: return 0;
  }
}

// Power-of-ten table of the min and scale bytes.
float PowerOfTen(int i) {
  // The table holds four runs: indices 0-15 are 1e0 to 1e15, 16-31 are 1e0 to 1e-15, 32-39 are 1e0
  // to 1e7, and 40-47 are 1e0 to 1e-7. The two byte decoders below keep the index inside 0..47.
  static const float table[48] = {
      1e0f,  1e1f,  1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f,  1e10f,  1e11f,
      1e12f, 1e13f, 1e14f, 1e15f, 1e0f,  1e-1f, 1e-2f, 1e-3f, 1e-4f, 1e-5f, 1e-6f,  1e-7f,
      1e-8f, 1e-9f, 1e-10f, 1e-11f, 1e-12f, 1e-13f, 1e-14f, 1e-15f, 1e0f, 1e1f, 1e2f, 1e3f,
      1e4f,  1e5f,  1e6f,  1e7f,  1e0f,  1e-1f, 1e-2f, 1e-3f, 1e-4f, 1e-5f, 1e-6f,  1e-7f};
  return table[i];
}

}  // namespace

// Shared with the tests through mv1_internal.h.
float DecodeMv1MinByte(uint8_t b) {
  // Bit 7 gives 0. Otherwise bit 5 picks the negative-exponent run, bits 0-4 give the exponent and
  // bit 6 gives the sign. For example, 0x42 has bit 6 set, bit 5 clear and exponent 2, giving
  // -100.
  if (b & 0x80) return 0.0f;
  float v = PowerOfTen(16 * ((b >> 5) & 1) + (b & 0x1F));
  return (b & 0x40) ? -v : v;
}

float DecodeMv1ScaleByte(uint8_t c) {
  // The low nibble is a multiplier from 0 to 15, and the high nibble picks table entry 32 to 47.
  // For example, 0x93 gives 3 × table[41] = 3 × 0.1 = 0.3.
  return static_cast<float>(c & 0x0F) * PowerOfTen(32 + (c >> 4));
}

namespace {

// One reader serves one load. Run surveys the decoded image into s_, then creates the handle and
// fills the base's stores through b_. The next counters hand each record its slice of each store.
class Mv1Reader {
 public:
  Mv1Reader(const ModelLoadSettings& settings, int32_t asyncFlag)
      : settings_(settings), async_(asyncFlag) {}
  ~Mv1Reader() = default;
  KitHandle Run();

 private:
  // --- survey ---
  bool SurveyHeader();
  bool WalkChain(uint32_t first, int32_t count, uint32_t indexAt, uint32_t bytes,
                 std::vector<uint32_t>* out);
  bool Resolve(uint32_t ref, const std::vector<uint32_t>& offsets, uint32_t indexAt, int32_t* out);
  bool ResolveFrame(uint32_t ref, int32_t* out) { return Resolve(ref, s_.frames, 12, out); }
  bool CheckName(uint32_t nameOffset);
  bool SurveyFrames();
  bool SurveySkinBones();
  bool SurveyTextures();
  bool SurveyMaterials();
  bool SurveyLights();
  bool SurveyMeshes();
  bool SurveyShapes();
  bool SurveyShapeBlock();
  bool SurveyPhysics();
  bool SurveyLists();
  bool SurveyAnimations();
  bool CheckTotals();

  // --- shared decoders (measure only when the outputs are null) ---
  bool FrameVertexData(uint64_t at, uint16_t flags, int32_t wpp, int32_t positionCount,
                       int32_t normalCount, ModelBaseFrame* frame);
  bool MeshVertexData(uint64_t at, ModelBaseMesh* mesh, const ModelBaseFrame* frame);
  bool ListData(uint64_t at, ModelBaseTriangleList* list, int32_t* maxBones);
  bool KeyData(uint64_t at, uint8_t type, uint8_t target, uint16_t flags, KeyLayout* layout,
               ModelBaseKeySet* set);

  // --- build ---
  bool ConvertName(uint32_t nameOffset, int32_t* start);
  bool BuildHeaderValues();
  bool BuildFrames();
  bool BuildTextures();
  bool BuildMaterials();
  bool BuildLights();
  bool BuildMeshes();
  bool BuildShapes();
  bool BuildPhysics();
  bool BuildSkinBones();
  bool BuildLists();
  bool BuildFaces();
  void FaceNormalPass();
  bool BuildAnimations();
  KitHandle Fail();

  // This is a reference, so the settings must outlive the reader; Run reads them up to its end.
  const ModelLoadSettings& settings_;
  int32_t async_;
  // Holds four zero bytes ahead of the decoded data, so offsets in the records count from the
  // start of the file, signature included.
  std::vector<uint8_t> buffer_;
  Image img_;
  Survey s_;
  // -1 while no handle exists. Fail destroys a live handle, and Run clears this field after
  // handing the handle out so that it is not destroyed.
  KitHandle handle_ = -1;
  std::shared_ptr<ModelBase> base_;
  // Null during the survey; ListData tests it to tell measuring apart from building.
  ModelBase* b_ = nullptr;
  std::u16string textureDirectory_;
  // take-next counters of the stores
  uint64_t nextPosition_ = 0, nextWeight_ = 0, nextNormal_ = 0, nextMeshVertex_ = 0,
           nextMeshUv_ = 0, nextFace_ = 0, nextListRef_ = 0, nextListIndex_ = 0,
           nextListVertex_ = 0, nextKeyFloat_ = 0, nextShapeVertex_ = 0;
};

// Follows the link at +4 from first for count records. Each record must fit in bytes and carry its
// own position in the index field at indexAt. A zero offset within the count fails. A link back to
// an earlier record also fails, because that record's index is smaller than k. The last record's
// link is never read.
bool Mv1Reader::WalkChain(uint32_t first, int32_t count, uint32_t indexAt, uint32_t bytes,
                          std::vector<uint32_t>* out) {
  out->clear();
  // A negative count is damage; a count of zero gives an empty, valid chain.
  if (count < 0) return false;
  if (count == 0) return true;
  // Each record has its own index field, so a chain cannot hold more records than that.
  if (static_cast<uint64_t>(count) > img_.n / 4) return false;
  uint32_t off = first;
  for (int32_t k = 0; k < count; ++k) {
    if (off == 0 || !img_.Has(off, bytes)) return false;
    if (img_.I32(static_cast<uint64_t>(off) + indexAt) != k) return false;
    out->push_back(off);
    if (k + 1 < count) off = img_.U32(static_cast<uint64_t>(off) + 4);
  }
  return !img_.bad;
}

// A reference names one of the counted records (0 = none gives -1).
bool Mv1Reader::Resolve(uint32_t ref, const std::vector<uint32_t>& offsets, uint32_t indexAt,
                        int32_t* out) {
  *out = -1;
  if (ref == 0) return true;
  // The named record must carry an index whose recorded offset is exactly ref. A reference into
  // the middle of a record, or to a record outside the counted chain, is therefore rejected.
  if (!img_.Has(static_cast<uint64_t>(ref) + indexAt, 4)) return false;
  int32_t index = img_.I32(static_cast<uint64_t>(ref) + indexAt);
  if (index < 0 || static_cast<size_t>(index) >= offsets.size() || offsets[index] != ref)
    return false;
  *out = index;
  return true;
}

// A name lies at the string area plus nameOffset and must end with a 0 byte inside the image. Its
// length including the terminator is added to nameUnits; for "abc" that is 4.
bool Mv1Reader::CheckName(uint32_t nameOffset) {
  uint64_t at = static_cast<uint64_t>(s_.stringData) + nameOffset;
  if (at >= img_.n) return false;
  const void* end = std::memchr(img_.p + at, 0, img_.n - at);
  if (!end) return false;
  s_.nameUnits += static_cast<const uint8_t*>(end) - (img_.p + at) + 1;
  return true;
}

bool Mv1Reader::SurveyHeader() {
  Image& m = img_;
  // The image must hold the whole 250-byte header, so the fixed-offset reads below stay in bounds.
  if (m.n < kHeaderBytes) return false;
  s_.changeSize1 = m.U32(16);
  s_.changeSize2 = m.U32(20);
  s_.changeOffset1 = m.U32(24);
  s_.changeOffset2 = m.U32(28);
  // A change block of size 0 is absent, and its offset is not checked.
  if ((s_.changeSize1 && !m.Has(s_.changeOffset1, s_.changeSize1)) ||
      (s_.changeSize2 && !m.Has(s_.changeOffset2, s_.changeSize2)))
    return false;
  s_.frameCount = m.I32(32);
  s_.firstFrame = m.U32(36);
  s_.topFrameCount = m.I32(40);
  s_.firstTopFrame = m.U32(44);
  s_.lastTopFrame = m.U32(48);
  s_.skinRefCount = m.I32(52);
  s_.skinRefList = m.U32(56);
  s_.materialCount = m.I32(60);
  s_.firstMaterial = m.U32(64);
  s_.textureCount = m.I32(68);
  s_.firstTexture = m.U32(72);
  s_.meshCount = m.I32(76);
  s_.firstMesh = m.U32(80);
  s_.lightCount = m.I32(84);
  s_.firstLight = m.U32(88);
  s_.skinBoneCount = m.I32(92);
  s_.firstSkinBone = m.U32(96);
  s_.skinUseCount = m.I32(100);
  s_.skinUseOffset = m.U32(104);
  s_.listCount = m.I32(108);
  s_.firstList = m.U32(112);
  s_.nameUnitTotal = m.I32(172);
  s_.stringData = m.U32(176);
  s_.keySetCount = m.I32(192);
  s_.keySetStride = m.I32(196);
  s_.firstKeySet = m.U32(200);
  s_.animationCount = m.I32(204);
  s_.animationStride = m.I32(208);
  s_.firstAnimation = m.U32(212);
  s_.animationSetCount = m.I32(216);
  s_.firstAnimationSet = m.U32(220);
  s_.shapeBlock = m.U32(240);
  s_.physicsBlock = m.U32(244);
  s_.utf8 = m.U8(249) != 0;
  // Physics is read when the block exists, unless the settings' skipPhysics is exactly 1.
  s_.readPhysics = s_.physicsBlock != 0 && settings_.skipPhysics != 1;
  // Top frames are a subset of the frames, so their count may not exceed frameCount.
  if (s_.topFrameCount < 0 || s_.topFrameCount > s_.frameCount || s_.nameUnitTotal < 0) return false;
  // CheckTotals compares these header totals with the measured needs and casts them to unsigned,
  // so any negative total is rejected here first.
  for (int32_t total : {m.I32(124), m.I32(128), m.I32(132), m.I32(136), m.I32(140), m.I32(144),
                        m.I32(152), m.I32(156), m.I32(160), m.I32(180)})
    if (total < 0) return false;
  // The widths are multiplied in 64 bits, so a large count cannot wrap the length passed to Has.
  if (s_.skinRefCount < 0 || (s_.skinRefCount > 0 && !m.Has(s_.skinRefList, 4ull * s_.skinRefCount)))
    return false;
  if (s_.skinUseCount < 0 ||
      (s_.skinUseCount > 0 && !m.Has(s_.skinUseOffset, 8ull * s_.skinUseCount)))
    return false;
  return !m.bad;
}

// With frame null, only sizes are checked and the cursor walked to find each section. With a
// frame, the stores are filled at the frame's slices. The sections follow in order: positions,
// weights, normals.
bool Mv1Reader::FrameVertexData(uint64_t at, uint16_t flags, int32_t wpp, int32_t positionCount,
                                int32_t normalCount, ModelBaseFrame* frame) {
  Cursor c{&img_, at};
  const uint64_t count = static_cast<uint64_t>(positionCount);
  Vector3* positions = frame ? b_->positions.data() + frame->firstPosition : nullptr;
  if (flags & 4) {
    float box[6];
    for (float& v : box) v = c.F32();
    // Quantised positions start with six floats, an offset and a range per axis. Each u16 q then
    // becomes q × range / 60000 + offset; with offset -1 and range 2, q 30000 becomes 0.
    if (!img_.Need(c.pos, count * 6)) return false;
    // When measuring, the positions are skipped rather than read, so that the weights are found at
    // the right offset.
    if (positions)
      for (uint64_t i = 0; i < count; ++i) {
        float q[3];
        for (float& v : q) v = static_cast<float>(c.U16());
        positions[i] = {q[0] * box[1] / 60000.0f + box[0], q[1] * box[3] / 60000.0f + box[2],
                        q[2] * box[5] / 60000.0f + box[4]};
      }
    else
      c.pos += count * 6;
  } else {
    if (!img_.Need(c.pos, count * 12)) return false;
    if (positions)
      for (uint64_t i = 0; i < count; ++i) {
        float x = c.F32(), y = c.F32(), z = c.F32();
        positions[i] = {x, y, z};
      }
    else
      c.pos += count * 12;
  }
  // Weights are present unless flag 8 is set. Their length varies with terminators, so no size is
  // checked up front and each read is tested instead. Measuring still walks them, because the
  // normals start where they end.
  if (!(flags & 8) && wpp > 0) {
    const bool wideIndex = flags & 0x10, wideWeight = flags & 0x20;
    for (uint64_t i = 0; i < count; ++i) {
      ModelBaseWeight* slots = frame ? b_->weights.data() + frame->firstWeightSlot(static_cast<int32_t>(i)) : nullptr;
      // For example, weights 0.6 and 0.3 sum to 0.9, so the second becomes 0.4; a single weight of
      // 0.6 stays 0.6.
      float sum = 0;
      int32_t read = 0;
      for (int32_t e = 0; e < wpp; ++e) {
        // Flag 0x10 widens bone indices to u16, and flag 0x20 widens weights to u16. Weights are
        // scaled so that the largest stored value is 1.
        uint32_t index = wideIndex ? c.U16() : c.U8();
        if (img_.bad) return false;
        // An all-ones index ends this position's list early: the slot is marked -1, and later
        // slots keep whatever they held.
        if (index == (wideIndex ? 0xFFFFu : 0xFFu)) {
          if (slots) slots[e].bone = -1;
          break;
        }
        float w = wideWeight ? c.U16() / 65535.0f : c.U8() / 255.0f;
        if (slots) {
          slots[e].bone = static_cast<int32_t>(index);
          slots[e].weight = w;
        }
        sum += w;
        ++read;
      }
      // Only the last of two or more weights takes up what is missing to 1.
      if (slots && sum < 1.0f && read >= 2) slots[read - 1].weight += 1.0f - sum;
    }
  }
  // Normal kind 1 is signed bytes over 127, kind 2 is signed u16 over 32767, and kind 3 is floats.
  // Flag 0x40 adds tangent and binormal, so kind 2 with that flag takes 18 bytes per normal;
  // without it, tangent and binormal stay 0.
  const int normalKind = flags & 3;
  if (normalKind != 0) {
    const uint64_t components = (flags & 0x40) ? 9 : 3;
    const uint64_t width = normalKind == 1 ? 1 : normalKind == 2 ? 2 : 4;
    const uint64_t n = static_cast<uint64_t>(normalCount);
    if (!img_.Need(c.pos, n * components * width)) return false;
    // When measuring, the normals are only bounds-checked and the cursor is not moved, since
    // nothing in this block is read after them.
    if (frame) {
      for (uint64_t i = 0; i < n; ++i) {
        float v[9] = {};
        for (uint64_t k = 0; k < components; ++k) {
          if (normalKind == 1) v[k] = static_cast<int8_t>(c.U8()) / 127.0f;
          else if (normalKind == 2) v[k] = static_cast<int16_t>(c.U16()) / 32767.0f;
          else v[k] = c.F32();
        }
        ModelBaseNormal& out = b_->normals[frame->firstNormal + i];
        out.normal = {v[0], v[1], v[2]};
        out.tangent = {v[3], v[4], v[5]};
        out.binormal = {v[6], v[7], v[8]};
      }
    }
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyFrames() {
  if (!WalkChain(s_.firstFrame, s_.frameCount, 12, kFrameBytes, &s_.frames)) return false;
  int32_t top;
  // The first and last top frame must be frames of the chain, or 0 for none.
  if (!ResolveFrame(s_.firstTopFrame, &top) || !ResolveFrame(s_.lastTopFrame, &top)) return false;
  for (int32_t k = 0; k < s_.frameCount; ++k) {
    const uint64_t f = s_.frames[k];
    if (!CheckName(img_.U32(f + 8))) return false;
    // A root's -1 passes the parent-order test below. The same rule makes a cycle of parents
    // impossible.
    int32_t link;
    if (!ResolveFrame(img_.U32(f + 56), &link) || link >= k) return false;  // parents first
    for (uint32_t at : {60u, 64u, 68u, 72u})
      if (!ResolveFrame(img_.U32(f + at), &link)) return false;
    // Change-set masks lie inside their blocks.
    for (int set = 0; set < 2; ++set) {
      uint32_t blockOffset = set ? s_.changeOffset2 : s_.changeOffset1;
      uint32_t blockSize = set ? s_.changeSize2 : s_.changeSize1;
      // Example: a block at 1000 of 16 bytes with the mask at 1006 rounds down to byte 4. Then 4 +
      // 4 × words must stay within 16, so two words pass and four fail.
      int32_t word = img_.I32(f + 16 + 16 * set);
      uint32_t mask = img_.U32(f + 20 + 16 * set);
      int32_t words = img_.I32(f + 28 + 16 * set);
      if (word < 0 || words < 0) return false;
      if (words > 0 && (mask < blockOffset ||
                        (uint64_t{mask} - blockOffset) / 4 * 4 + 4ull * words > blockSize))
        return false;
    }
    uint32_t flags = img_.U32(f + 132);
    // Each optional rotation needs 12 more bytes beyond the fixed record.
    if ((flags & 4) && !img_.Need(f + 220, 12)) return false;
    if ((flags & 8) && !img_.Need(f + 232, 12)) return false;
    int32_t meshCount = img_.I32(f + 148);
    // Only the header bound is checked here. BuildFrames checks the frame's run of meshes once its
    // first mesh is resolved.
    if (meshCount < 0 || meshCount > s_.meshCount) return false;
    int32_t refCount = img_.I32(f + 164);
    uint32_t refStart = img_.U32(f + 168);
    if (refCount < 0) return false;
    // Example: with the ref list at 500, a start of 508 and 3 refs, entries 2 to 4 are used, so
    // skinRefCount must be at least 5.
    if (refCount > 0 && (refStart < s_.skinRefList ||
                         (uint64_t{refStart} - s_.skinRefList) / 4 + refCount >
                             static_cast<uint64_t>(s_.skinRefCount)))
      return false;
    int32_t positionCount = img_.I32(f + 188), normalCount = img_.I32(f + 192);
    if (positionCount < 0 || normalCount < 0) return false;
    // Vertex data is measured only when the frame has positions. The normals of a frame without
    // positions are neither read nor counted.
    if (positionCount > 0) {
      uint16_t vflags = img_.U16(f + 176);
      int32_t wpp = img_.U16(f + 178);
      if (!FrameVertexData(img_.U32(f + 196), vflags, wpp, positionCount, normalCount, nullptr))
        return false;
      s_.positions += positionCount;
      // Every position gets wpp slots, whatever its terminators, which matches the slices
      // BuildFrames hands out.
      s_.weightSlots += static_cast<uint64_t>(positionCount) * wpp;
      s_.normals += normalCount;
    }
    uint32_t shapes = img_.U32(f + 216);
    if (shapes != 0) {
      // The descriptor holds a count and a shape reference. The reference is checked in
      // SurveyShapes, once the shape chain is known.
      if (!img_.Need(shapes, 8) || img_.I32(shapes) < 0) return false;
    }
    if (img_.bad) return false;
  }
  return true;
}

bool Mv1Reader::SurveySkinBones() {
  if (!WalkChain(s_.firstSkinBone, s_.skinBoneCount, 8, kSkinBoneBytes, &s_.skinBones)) return false;
  for (int32_t k = 0; k < s_.skinBoneCount; ++k) {
    // Bones are also addressed by position from the first one.
    if (s_.skinBones[k] != uint64_t{s_.firstSkinBone} + uint64_t{kSkinBoneBytes} * k) return false;
    const uint64_t r = s_.skinBones[k];
    int32_t boneFrame = img_.I32(r + 12);
    // The bone's frame is a plain index, not a reference.
    if (boneFrame < 0 || boneFrame >= s_.frameCount) return false;
    int32_t uses = img_.I32(r + 68);
    uint32_t firstUse = img_.U32(r + 72);
    if (uses < 0) return false;
    // Uses are 8-byte entries of the use area, checked as a slice within skinUseCount.
    if (uses > 0 && (firstUse < s_.skinUseOffset ||
                     (uint64_t{firstUse} - s_.skinUseOffset) / 8 + uses >
                         static_cast<uint64_t>(s_.skinUseCount)))
      return false;
  }
  for (int32_t i = 0; i < s_.skinRefCount; ++i) {
    // Each ref must point exactly at a bone record. With bones starting at 2000, an offset of 2168
    // is bone 2 and needs at least three bones.
    uint32_t off = img_.U32(uint64_t{s_.skinRefList} + 4ull * i);
    if (off < s_.firstSkinBone || (off - s_.firstSkinBone) % kSkinBoneBytes != 0 ||
        (off - s_.firstSkinBone) / kSkinBoneBytes >= static_cast<uint32_t>(s_.skinBoneCount))
      return false;
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyTextures() {
  // Textures hold no index: they are walked by their links alone.
  s_.textures.clear();
  // The count is bounded by the image size before walking, which limits how many links are
  // followed.
  if (s_.textureCount < 0 || static_cast<uint64_t>(s_.textureCount) > img_.n / kTextureBytes)
    return false;
  uint32_t off = s_.firstTexture;
  for (int32_t k = 0; k < s_.textureCount; ++k) {
    if (!img_.Has(off, kTextureBytes)) return false;
    s_.textures.push_back(off);
    if (k + 1 < s_.textureCount) off = img_.U32(uint64_t{off} + 4);
  }
  for (uint32_t t : s_.textures) {
    if (!CheckName(img_.U32(uint64_t{t} + 8))) return false;
    // The color and alpha file names at 16 and 20 are optional, with 0 meaning none. The texture's
    // own name at 8 is always checked, even at offset 0.
    for (uint32_t at : {16u, 20u}) {
      uint32_t name = img_.U32(uint64_t{t} + at);
      if (name != 0 && !CheckName(name)) return false;
    }
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyMaterials() {
  if (!WalkChain(s_.firstMaterial, s_.materialCount, 12, kMaterialBytes, &s_.materials)) return false;
  for (uint32_t m : s_.materials) {
    if (!CheckName(img_.U32(uint64_t{m} + 8))) return false;
    for (uint32_t group : {88u, 284u, 480u}) {
      int32_t count = img_.I32(uint64_t{m} + group);
      // Each group holds at most eight layers, and every counted layer must name a texture index
      // below textureCount.
      if (count < 0 || count > 8) return false;
      for (int32_t e = 0; e < count; ++e) {
        int32_t texture = img_.I32(uint64_t{m} + group + 4 + 24ull * e);
        if (texture < 0 || texture >= s_.textureCount) return false;
      }
    }
    uint32_t toon = img_.U32(uint64_t{m} + 712);
    // A toon block is optional; when one is present, all 48 bytes must fit.
    if (toon != 0 && !img_.Has(toon, kToonBytes)) return false;
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyLights() {
  if (!WalkChain(s_.firstLight, s_.lightCount, 12, kLightBytes, &s_.lights)) return false;
  for (uint32_t l : s_.lights)
    if (!CheckName(img_.U32(uint64_t{l} + 8))) return false;
  return !img_.bad;
}

// Width in bytes of a mesh index (1 u8, 2 u16, 3 u32, 0 none).
uint64_t MeshIndexWidth(uint32_t code) { return code == 0 ? 0 : code == 3 ? 4 : code; }

bool Mv1Reader::MeshVertexData(uint64_t at, ModelBaseMesh* mesh, const ModelBaseFrame* frame) {
  const uint32_t flags = mesh->meshFlags;
  const uint64_t count = static_cast<uint64_t>(mesh->vertexCount);
  const uint64_t posWidth = MeshIndexWidth(flags & 3), normWidth = MeshIndexWidth((flags >> 2) & 3);
  const uint64_t uvBytes = count * mesh->uvSetCount * ((flags & 0x10) ? 4 : 8);
  // Example: 10 vertices, flags 1 (u8 position indices, no normal indices), no UV sets and no
  // outline bits give 80 color bytes + 10 index bytes = 90. With outline bits, 10 vertices add 2
  // bytes.
  const uint64_t total = ((flags & 0x20) ? 8 : count * 8) + count * (posWidth + normWidth) +
                         uvBytes + ((flags & 0x40) ? (count + 7) / 8 : 0);
  if (!img_.Need(at, total)) return false;
  // Measuring stops here: the extent is all the survey needs from this block.
  if (!frame) return true;
  Cursor c{&img_, at};
  ModelBaseMeshVertex* v = b_->meshVertices.data() + mesh->firstVertex;
  uint32_t shared[2] = {};
  // Flag 0x20 gives one color pair shared by every vertex, read before the indices. Otherwise each
  // vertex's pair follows the indices.
  if (flags & 0x20) {
    shared[0] = c.U32();
    shared[1] = c.U32();
  }
  auto readIndex = [&](uint64_t width) -> uint32_t {
    return width == 1 ? c.U8() : width == 2 ? c.U16() : width == 4 ? c.U32() : 0;
  };
  // Indices must name positions and normals of the mesh's own frame, so that frame must be built
  // before its meshes.
  const uint32_t positionLimit = static_cast<uint32_t>(frame->positionCount);
  const uint32_t normalLimit = static_cast<uint32_t>(frame->normalCount);
  for (uint64_t i = 0; i < count; ++i) {
    v[i].positionIndex = readIndex(posWidth);
    if (v[i].positionIndex >= positionLimit) return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    v[i].normalIndex = readIndex(normWidth);
    if (v[i].normalIndex >= normalLimit) return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (flags & 0x20) {
      v[i].colors[0] = shared[0];
      v[i].colors[1] = shared[1];
    } else {
      v[i].colors[0] = c.U32();
      v[i].colors[1] = c.U32();
    }
  }
  // Each vertex owns uvSetCount × uvUnitCount floats. Only the first two of each set are read; the
  // rest keep the zero they were resized with.
  const uint64_t stride = uint64_t{mesh->uvSetCount} * mesh->uvUnitCount;
  for (uint64_t i = 0; i < count; ++i)
    for (uint64_t set = 0; set < mesh->uvSetCount; ++set) {
      float* uv = &b_->meshUvs[mesh->firstUv + i * stride + set * mesh->uvUnitCount];
      // Flag 0x10 stores each coordinate as a u16 over 65535; otherwise it is a float.
      for (int k = 0; k < 2; ++k) uv[k] = (flags & 0x10) ? c.U16() / 65535.0f : c.F32();
    }
  for (uint64_t i = 0; i < count; ++i) {
    if (flags & 0x40) {
      // Outline bits are read in place without moving the cursor, as this is the last section. A
      // set bit gives 0 and a clear one gives 1.
      uint8_t bits = img_.U8(c.pos + i / 8);
      v[i].outline = (bits >> (i % 8)) & 1 ? 0.0f : 1.0f;
    } else {
      v[i].outline = 0.0f;
    }
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyMeshes() {
  if (!WalkChain(s_.firstMesh, s_.meshCount, 8, kMeshBytes, &s_.meshes)) return false;
  for (uint32_t m : s_.meshes) {
    const uint64_t r = m;
    int32_t frame;
    // A mesh must name both a frame and a material; 0 for either is damage here.
    if (!ResolveFrame(img_.U32(r + 12), &frame) || frame < 0) return false;
    int32_t material;
    if (!Resolve(img_.U32(r + 16), s_.materials, 12, &material) || material < 0) return false;
    int32_t listCount = img_.I32(r + 48);
    if (listCount < 0 || listCount > s_.listCount) return false;
    ModelBaseMesh mesh;
    mesh.uvSetCount = img_.U8(r + 58);
    mesh.uvUnitCount = img_.U8(r + 59);
    mesh.meshFlags = img_.U32(r + 60);
    mesh.vertexCount = img_.I32(r + 64);
    int32_t faceCount = img_.I32(r + 68);
    if (mesh.vertexCount < 0 || faceCount < 0) return false;
    // A UV set needs at least two units, because two floats are written per set.
    if (mesh.uvSetCount > 0 && mesh.uvUnitCount < 2) return false;
    if (!MeshVertexData(img_.U32(r + 72), &mesh, nullptr)) return false;
    s_.meshVertices += mesh.vertexCount;
    s_.meshUvs += uint64_t{mesh.uvSetCount} * mesh.uvUnitCount * mesh.vertexCount;
    s_.faces += faceCount;
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyShapes() {
  // The shape block is surveyed first, because the frame descriptors resolve against its shape
  // chain.
  if (s_.shapeBlock != 0 && !SurveyShapeBlock()) return false;
  // Frame shape descriptors name counted shapes.
  for (uint32_t f : s_.frames) {
    uint32_t desc = img_.U32(uint64_t{f} + 216);
    if (desc == 0) continue;
    int32_t count = img_.I32(desc), first;
    if (!Resolve(img_.U32(uint64_t{desc} + 4), s_.shapes, 12, &first)) return false;
    // All count shapes from first on must exist.
    if (count > 0 && (first < 0 || int64_t{first} + count > s_.shapeCount)) return false;
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyShapeBlock() {
  const uint64_t blk = s_.shapeBlock;
  if (!img_.Has(blk, kShapeBlockBytes)) return false;
  s_.shapeCount = img_.I32(blk + 8);
  s_.firstShape = img_.U32(blk + 12);
  s_.shapeMeshCount = img_.I32(blk + 16);
  s_.firstShapeMesh = img_.U32(blk + 20);
  int32_t vertexTotal = img_.I32(blk + 24);
  s_.shapeVertexStride = img_.I32(blk + 44);
  // The stride must be at least one vertex record, so records may be spaced apart but never
  // overlap.
  if (vertexTotal < 0 || s_.shapeVertexStride < static_cast<int32_t>(kShapeVertexBytes)) return false;
  if (!WalkChain(s_.firstShape, s_.shapeCount, 12, kShapeBytes, &s_.shapes) ||
      !WalkChain(s_.firstShapeMesh, s_.shapeMeshCount, 8, kShapeMeshBytes, &s_.shapeMeshes))
    return false;
  for (uint32_t sh : s_.shapes) {
    int32_t ref;
    if (!CheckName(img_.U32(uint64_t{sh} + 8)) || !ResolveFrame(img_.U32(uint64_t{sh} + 16), &ref) ||
        !Resolve(img_.U32(uint64_t{sh} + 24), s_.shapeMeshes, 8, &ref))
      return false;
  }
  for (uint32_t sm : s_.shapeMeshes) {
    int32_t mesh;
    if (!Resolve(img_.U32(uint64_t{sm} + 12), s_.meshes, 8, &mesh)) return false;
    int32_t count = img_.I32(uint64_t{sm} + 20);
    uint32_t first = img_.U32(uint64_t{sm} + 24);
    if (count < 0) return false;
    if (first != 0 && count > 0) {
      // The last vertex record ends at (count - 1) × stride + 28; with 3 vertices and stride 32,
      // that is 92 bytes.
      uint64_t span = uint64_t(count - 1) * uint64_t(s_.shapeVertexStride) + kShapeVertexBytes;
      if (!img_.Has(first, span)) return false;
      s_.shapeVertices += count;
    }
  }
  // Only vertices of shape meshes that carry data are counted, and their sum may not exceed the
  // block's total.
  if (s_.shapeVertices > static_cast<uint64_t>(vertexTotal)) return false;
  return !img_.bad;
}

bool Mv1Reader::SurveyPhysics() {
  // Without physics, bodies and joints stay empty, so the build allocates none.
  if (!s_.readPhysics) return true;
  const uint64_t blk = s_.physicsBlock;
  if (!img_.Has(blk, kPhysicsBlockBytes)) return false;
  s_.bodyCount = img_.I32(blk + 4);
  s_.firstBody = img_.U32(blk + 8);
  s_.jointCount = img_.I32(blk + 12);
  s_.firstJoint = img_.U32(blk + 16);
  if (!WalkChain(s_.firstBody, s_.bodyCount, 12, kRigidBodyBytes, &s_.bodies) ||
      !WalkChain(s_.firstJoint, s_.jointCount, 12, kJointBytes, &s_.joints))
    return false;
  int32_t ref;
  for (uint32_t body : s_.bodies)
    if (!CheckName(img_.U32(uint64_t{body} + 8)) || !ResolveFrame(img_.U32(uint64_t{body} + 16), &ref))
      return false;
  for (uint32_t joint : s_.joints)
    if (!CheckName(img_.U32(uint64_t{joint} + 8)) ||
        !Resolve(img_.U32(uint64_t{joint} + 16), s_.bodies, 12, &ref) ||
        !Resolve(img_.U32(uint64_t{joint} + 20), s_.bodies, 12, &ref))
      return false;
  return !img_.bad;
}

// In-memory vertex size of a list by vertex type.
int32_t ListVertexSize(uint16_t type, int32_t maxBones) {
  // Type 3 takes 8 bytes per bone plus 32, rounded up to a multiple of 16: no bones give 32, one
  // gives 48 and four give 64.
  switch (type) {
    case 0: return 32;
    case 1: return 48;
    case 2: return 64;
    default: return (maxBones * 8 + 47) / 16 * 16;
  }
}

bool Mv1Reader::ListData(uint64_t at, ModelBaseTriangleList* list, int32_t* maxBones) {
  Cursor c{&img_, at};
  int32_t boneCount = 0;
  // Types 1 and 2 carry a bone table of at most 54 u16 entries, stored only while building. Type 3
  // carries just a bone count, which sets its vertex size.
  if (list->vertexType == 1 || list->vertexType == 2) {
    boneCount = c.U16();
    if (boneCount > 54) return false;
    for (int32_t i = 0; i < boneCount; ++i) {
      uint16_t bone = c.U16();
      if (b_) list->bones[i] = bone;
    }
  } else if (list->vertexType == 3) {
    boneCount = c.U16();
  }
  *maxBones = boneCount;
  const uint32_t refCode = list->listFlags & 3, indexCode = (list->listFlags >> 2) & 3;
  // Reference code 3 and index codes 2 and 3 have width 0: nothing is read for them, and every
  // entry is 0.
  const uint64_t refWidth = refCode == 0 ? 1 : refCode == 1 ? 2 : refCode == 2 ? 4 : 0;
  const uint64_t indexWidth = indexCode == 0 ? 1 : indexCode == 1 ? 2 : 0;
  if (!img_.Need(c.pos, uint64_t(list->vertexCount) * refWidth + uint64_t(list->indexCount) * indexWidth))
    return false;
  // While surveying, only the extent is checked, since the mesh and frame that the values are
  // checked against are not built yet.
  if (!b_) return !img_.bad;
  list->boneCount = boneCount;
  const ModelBaseMesh& mesh = b_->meshes[list->mesh];
  const ModelBaseFrame& frame = b_->frames[mesh.frame];
  // Bone numbers index the frame's skin-bone refs, so they must stay below that count.
  if (list->vertexType == 1 || list->vertexType == 2)
    for (int32_t i = 0; i < boneCount; ++i)
      if (list->bones[i] >= frame.skinBoneRefCount) return false;
  for (int32_t i = 0; i < list->vertexCount; ++i) {
    uint32_t ref = refWidth == 1 ? c.U8() : refWidth == 2 ? c.U16() : refWidth == 4 ? c.U32() : 0;
    // Each reference names a vertex of the list's mesh, and each index below names a vertex of the
    // list.
    if (ref >= static_cast<uint32_t>(mesh.vertexCount)) return false;
    b_->listVertexRefs[list->firstVertexRef + i] = ref;
  }
  for (int32_t i = 0; i < list->indexCount; ++i) {
    uint16_t index = indexWidth == 1 ? c.U8() : indexWidth == 2 ? c.U16() : 0;
    if (index >= list->vertexCount) return false;
    b_->listIndices[list->firstIndex + i] = index;
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyLists() {
  if (!WalkChain(s_.firstList, s_.listCount, 8, kListBytes, &s_.lists)) return false;
  for (uint32_t l : s_.lists) {
    const uint64_t r = l;
    ModelBaseTriangleList list;
    if (!Resolve(img_.U32(r + 12), s_.meshes, 8, &list.mesh) || list.mesh < 0) return false;
    list.vertexType = img_.U16(r + 16);
    list.listFlags = img_.U16(r + 18);
    list.vertexCount = img_.U16(r + 20);
    list.indexCount = img_.U16(r + 22);
    // Index counts must be a multiple of 3 so that every list is whole triangles. Vertex types
    // above 3 are rejected.
    if (list.vertexType > 3 || list.indexCount % 3 != 0) return false;
    int32_t maxBones = 0;
    if (!ListData(img_.U32(r + 24), &list, &maxBones)) return false;
    s_.listRefs += list.vertexCount;
    s_.listIndices += list.indexCount;
    s_.listVertices += list.vertexCount;
  }
  return !img_.bad;
}

bool Mv1Reader::KeyData(uint64_t at, uint8_t type, uint8_t target, uint16_t flags,
                        KeyLayout* layout, ModelBaseKeySet* set) {
  // The layout is: a u16 target number when the target is 18; the key count, unless flag 1 makes
  // it a single key; the times; then the values. Measuring checks extents, while building writes
  // times and values at the set's first time and first value.
  Cursor c{&img_, at};
  if (target == 18) {
    uint16_t number = c.U16();
    if (set) set->targetNumber = number;
  }
  KeyLayout& k = *layout;
  float start = 0, step = 1;
  float* times = set ? b_->keyData.data() + set->firstTime : nullptr;
  if (flags & 1) {
    k.oneKey = true;
    k.keyCount = 1;
  } else {
    // Flag 2 gives a u8 count, flag 4 a u16, and otherwise the count is a u32.
    k.keyCount = (flags & 2) ? c.U8() : (flags & 4) ? c.U16() : c.U32();
    // The count must fit the int32 keyCount it is stored in.
    if (k.keyCount > 0x7FFFFFFF) return false;
    if (flags & 8) {
      // Flag 8 gives a start and step instead of a list. The start is a u16 under 0x10, zero under
      // 0x20, and otherwise a float; the step is a u16 under 0x40, otherwise a float.
      start = (flags & 0x10) ? static_cast<float>(c.U16()) : (flags & 0x20) ? 0.0f : c.F32();
      step = (flags & 0x40) ? static_cast<float>(c.U16()) : c.F32();
    } else {
      k.timesAreList = true;
      k.timeFloats = k.keyCount;
      if (flags & 0x80) {
        // Quantised times: each u16 q becomes q × scale + min. For example, min byte 0 gives 1 and
        // scale byte 0x12 gives 20, so q 3 becomes 61.
        float min = DecodeMv1MinByte(c.U8()), scale = DecodeMv1ScaleByte(c.U8());
        if (!img_.Need(c.pos, 2ull * k.keyCount)) return false;
        if (times)
          for (uint32_t i = 0; i < k.keyCount; ++i) times[i] = static_cast<float>(c.U16()) * scale + min;
        else
          c.pos += 2ull * k.keyCount;
      } else {
        if (!img_.Need(c.pos, 4ull * k.keyCount)) return false;
        if (times)
          for (uint32_t i = 0; i < k.keyCount; ++i) times[i] = c.F32();
        else
          c.pos += 4ull * k.keyCount;
      }
    }
  }
  k.valuesPerKey = ValuesPerKey(type, flags);
  k.valueFloats = uint64_t{k.keyCount} * k.valuesPerKey;
  // When measuring, values are checked but the cursor is not moved past them, as they end the
  // block.
  if (k.valueFloats > 0) {
    float* values = set ? b_->keyData.data() + set->firstValue : nullptr;
    if (flags & 0x100) {
      float min = 0, scale = 0;
      // Flag 0x200 maps 0..65535 onto -π..π, and flag 0x400 onto 0..2π. With neither, min and
      // scale bytes come first, as for the times. For 0x200, q 0 gives -π and q 65535 gives π.
      const int mode = (flags & 0x200) ? 1 : (flags & 0x400) ? 2 : 0;
      if (mode == 0) {
        min = DecodeMv1MinByte(c.U8());
        scale = DecodeMv1ScaleByte(c.U8());
      }
      if (!img_.Need(c.pos, 2 * k.valueFloats)) return false;
      if (values)
        for (uint64_t i = 0; i < k.valueFloats; ++i) {
          float q = static_cast<float>(c.U16());
          values[i] = mode == 1   ? q * 6.2831855f / 65535.0f - 3.1415927f
                      : mode == 2 ? q * 6.2831855f / 65535.0f
                                  : q * scale + min;
        }
    } else {
      if (!img_.Need(c.pos, 4 * k.valueFloats)) return false;
      if (values)
        for (uint64_t i = 0; i < k.valueFloats; ++i) values[i] = c.F32();
    }
  }
  if (set) {
    set->timesAreList = k.timesAreList;
    set->keyCount = static_cast<int32_t>(k.keyCount);
    set->startTime = start;
    set->timeStep = step;
    set->valuesPerKey = static_cast<int32_t>(k.valuesPerKey);
  }
  return !img_.bad;
}

bool Mv1Reader::SurveyAnimations() {
  if (s_.keySetCount < 0 || s_.animationCount < 0) return false;
  if (s_.keySetCount > 0) {
    // Animations find their key sets by 20-byte records, so no other stride is readable.
    if (s_.keySetStride != static_cast<int32_t>(kKeySetBytes) ||
        !img_.Has(s_.firstKeySet, uint64_t{kKeySetBytes} * s_.keySetCount))
      return false;
    for (int32_t k = 0; k < s_.keySetCount; ++k) {
      const uint64_t r = uint64_t{s_.firstKeySet} + uint64_t{kKeySetBytes} * k;
      KeyLayout layout;
      if (!KeyData(img_.U32(r + 4), img_.U8(r), img_.U8(r + 1), img_.U16(r + 2), &layout, nullptr))
        return false;
      // Each key set's measured times and values are added to one float store shared by all sets.
      s_.keyFloats += layout.timeFloats + layout.valueFloats;
    }
  }
  if (!WalkChain(s_.firstAnimationSet, s_.animationSetCount, 12, kAnimationSetBytes, &s_.animationSets))
    return false;
  if (s_.animationCount > 0) {
    // Animation records may be spaced by any stride of at least 28 bytes; only the last record
    // needs its full size to fit.
    if (s_.animationStride < static_cast<int32_t>(kAnimationBytes) ||
        !img_.Has(s_.firstAnimation,
                  uint64_t(s_.animationCount - 1) * uint64_t(s_.animationStride) + kAnimationBytes))
      return false;
  }
  for (int32_t k = 0; k < s_.animationCount; ++k) {
    const uint64_t r = s_.firstAnimation + uint64_t(s_.animationStride) * k;
    // Animation records carry their index first, and it must match their position.
    if (img_.I32(r) != k) return false;
    int32_t set;
    if (!Resolve(img_.U32(r + 4), s_.animationSets, 12, &set) || set < 0) return false;
    int32_t frame = img_.I32(r + 8);
    if (frame < 0 || frame >= s_.frameCount) return false;
    int32_t count = img_.I32(r + 20);
    uint32_t first = img_.U32(r + 24);
    if (count < 0) return false;
    // An animation's key sets must be a run of whole 20-byte records inside the key-set table.
    if (count > 0 && (first < s_.firstKeySet || (first - s_.firstKeySet) % kKeySetBytes != 0 ||
                      (first - s_.firstKeySet) / kKeySetBytes + uint64_t(count) >
                          static_cast<uint64_t>(s_.keySetCount)))
      return false;
  }
  for (uint32_t set : s_.animationSets) {
    if (!CheckName(img_.U32(uint64_t{set} + 8))) return false;
    int32_t count = img_.I32(uint64_t{set} + 20);
    uint32_t first = img_.U32(uint64_t{set} + 24);
    if (count < 0) return false;
    if (first != 0) {
      // The animationCount test comes before the modulo, so the stride is only divided by after it
      // has been checked to be at least 28.
      if (first < s_.firstAnimation || s_.animationCount == 0 ||
          (first - s_.firstAnimation) % static_cast<uint32_t>(s_.animationStride) != 0)
        return false;
      uint64_t index = (first - s_.firstAnimation) / static_cast<uint32_t>(s_.animationStride);
      // The set's animations must form a run of existing records.
      if (index + count > static_cast<uint64_t>(s_.animationCount)) return false;
    }
  }
  return !img_.bad;
}

// The header's totals must hold what the records need, and the whole model must fit the
// memory allowance.
bool Mv1Reader::CheckTotals() {
  Image& m = img_;
  uint64_t rigid = 0, skin4 = 0, skin8 = 0, freeBytes = 0;
  // Counts list vertices by type. For type 3, the bone count is read from the list data to size
  // its vertices the way ListVertexSize does when building.
  for (uint32_t l : s_.lists) {
    uint16_t type = m.U16(uint64_t{l} + 16);
    uint64_t count = m.U16(uint64_t{l} + 20);
    if (type == 0) rigid += count;
    else if (type == 1) skin4 += count;
    else if (type == 2) skin8 += count;
    else {
      Cursor c{&m, m.U32(uint64_t{l} + 24)};
      freeBytes += count * static_cast<uint64_t>(ListVertexSize(3, c.U16()));
    }
  }
  // Positions take 12 bytes and weight slots 8, the same units as the header's total at 140.
  uint64_t positionBytes = s_.positions * 12 + s_.weightSlots * 8;
  auto total = [&](uint32_t at) { return static_cast<uint64_t>(m.I32(at)); };
  // Each header total must be at least what the records measured. The casts are sound because
  // SurveyHeader rejected negative totals.
  if (total(124) < rigid || total(128) < skin4 || total(132) < skin8 || total(136) < freeBytes ||
      total(140) < positionBytes || total(144) < s_.normals || total(152) < s_.faces ||
      total(156) < s_.listRefs || total(160) < s_.listIndices || total(180) < s_.keyFloats * 4)
    return false;
  // The image itself is counted in the bytes, so the allowance covers it too.
  uint64_t bytes = positionBytes + s_.normals * sizeof(ModelBaseNormal) +
                   s_.meshVertices * sizeof(ModelBaseMeshVertex) + s_.meshUvs * 4 +
                   s_.faces * sizeof(ModelBaseFace) + s_.listRefs * 4 + s_.listIndices * 4 +
                   s_.listVertices * sizeof(ModelBaseListVertex) + s_.keyFloats * 4 +
                   s_.shapeVertices * 28 + s_.nameUnits * 2 +
                   uint64_t(s_.animationSetCount) * uint64_t(s_.frameCount) * 4 +
                   s_.frames.size() * sizeof(ModelBaseFrame) +
                   s_.meshes.size() * sizeof(ModelBaseMesh) +
                   s_.materials.size() * sizeof(ModelBaseMaterial) +
                   s_.lists.size() * sizeof(ModelBaseTriangleList) +
                   uint64_t(s_.keySetCount) * sizeof(ModelBaseKeySet) + m.n;
  return bytes <= kBudgetBase + kBudgetPerImageByte * m.n && !m.bad;
}

// Converts one name into the name area; false when the area is too small or the bytes are bad.
bool Mv1Reader::ConvertName(uint32_t nameOffset, int32_t* start) {
  const uint64_t at = uint64_t{s_.stringData} + nameOffset;
  if (at >= img_.n) return false;
  const int codePage = s_.utf8 ? CodePageUtf8 : CodePageShiftJis;
  if (!AreCharacterCodesInitialized()) InitializeCharacterCodes();
  // available keeps the conversion inside the image. room is the unused part of the name area in
  // bytes, while nameAreaFill counts UTF-16 units.
  const size_t available = img_.n - at;
  const size_t room = (b_->nameArea.size() - b_->nameAreaFill) * 2;
  // A first call with no destination measures the bytes needed. The name is rejected if it
  // converts to less than one unit or does not fit.
  int need = ConvertCodePage(img_.p + at, codePage, nullptr, CodePageWide, 0, available);
  if (need < 2 || static_cast<size_t>(need) > room) return false;
  char16_t* dest = b_->nameArea.data() + b_->nameAreaFill;
  int written = ConvertCodePage(img_.p + at, codePage, dest, CodePageWide, room, available);
  if (written != need) return false;
  *start = static_cast<int32_t>(b_->nameAreaFill);
  // For example, need of 8 bytes moves the fill by 4 units, so names lie one after another in
  // build order.
  b_->nameAreaFill += static_cast<size_t>(written) / 2;
  return true;
}

bool Mv1Reader::BuildHeaderValues() {
  Image& m = img_;
  ModelBase& b = *b_;
  b.modelValue8 = m.U32(8);
  b.modelValue164 = m.U32(164);
  b.modelValue168 = m.U32(168);
  b.modelByte248 = m.U8(248);
  b.batchDrawing = settings_.batchDrawing;
  b.changeBlock1.resize(s_.changeSize1);
  b.changeBlock2.resize(s_.changeSize2);
  // Both change blocks are copied whole; a size of 0 copies nothing.
  m.Copy(b.changeBlock1.data(), s_.changeOffset1, s_.changeSize1);
  m.Copy(b.changeBlock2.data(), s_.changeOffset2, s_.changeSize2);
  b.skinBoneRefs.resize(s_.skinRefCount);
  // Ref offsets become bone indices. The survey checked their alignment, so with bones starting at
  // 2000 an offset of 2168 becomes 2.
  for (int32_t i = 0; i < s_.skinRefCount; ++i)
    b.skinBoneRefs[i] = static_cast<int32_t>(
        (m.U32(uint64_t{s_.skinRefList} + 4ull * i) - s_.firstSkinBone) / kSkinBoneBytes);
  // Uses are kept as raw bytes, 8 per entry.
  b.skinBoneUses.resize(8ull * s_.skinUseCount);
  m.Copy(b.skinBoneUses.data(), s_.skinUseOffset, b.skinBoneUses.size());
  if (s_.shapeBlock != 0) {
    b.hasShapes = true;
    b.shapeValue40 = m.U32(uint64_t{s_.shapeBlock} + 40);
    for (int i = 0; i < 4; ++i) b.shapeValues48[i] = m.U32(uint64_t{s_.shapeBlock} + 48 + 4 * i);
  }
  if (s_.readPhysics) {
    b.hasPhysics = true;
    b.physicsGravity = m.F32(s_.physicsBlock);
  }
  // One allocation per store, sized by the survey.
  b.nameArea.assign(std::min<uint64_t>(s_.nameUnits, static_cast<uint64_t>(s_.nameUnitTotal)), u'\0');
  b.frames.resize(s_.frames.size());
  b.positions.resize(s_.positions);
  b.weights.resize(s_.weightSlots);
  b.normals.resize(s_.normals);
  b.skinBones.resize(s_.skinBones.size());
  b.textures.resize(s_.textures.size());
  b.materials.resize(s_.materials.size());
  b.lights.resize(s_.lights.size());
  b.meshes.resize(s_.meshes.size());
  b.meshVertices.resize(s_.meshVertices);
  b.meshUvs.resize(s_.meshUvs);
  b.faces.resize(s_.faces);
  b.triangleLists.resize(s_.lists.size());
  b.listVertexRefs.resize(s_.listRefs);
  b.listIndices.resize(s_.listIndices);
  // Outline indices get one slot per list index.
  b.outlineIndices.resize(s_.listIndices);
  b.listVertices.resize(s_.listVertices);
  b.keySets.resize(s_.keySetCount);
  b.keyData.resize(s_.keyFloats);
  b.animations.resize(s_.animationCount);
  b.animationSets.resize(s_.animationSets.size());
  // One slot per pair of animation set and frame, holding -1 where no animation applies.
  b.animationTable.assign(uint64_t(s_.animationSetCount) * uint64_t(s_.frameCount), -1);
  b.shapes.resize(s_.shapes.size());
  b.shapeMeshes.resize(s_.shapeMeshes.size());
  // Each shape vertex takes seven u32 values.
  b.shapeVertices.resize(s_.shapeVertices * 7);
  b.rigidBodies.resize(s_.bodies.size());
  b.joints.resize(s_.joints.size());
  b.topFrameCount = s_.topFrameCount;
  // Both references were checked in the survey, so the results are not tested.
  ResolveFrame(s_.firstTopFrame, &b.firstTopFrame);
  ResolveFrame(s_.lastTopFrame, &b.lastTopFrame);
  return !m.bad;
}

bool Mv1Reader::BuildFrames() {
  Image& m = img_;
  for (size_t k = 0; k < s_.frames.size(); ++k) {
    const uint64_t r = s_.frames[k];
    ModelBaseFrame& f = b_->frames[k];
    // Names are converted in build order, so each record type's names follow one another in the
    // name area.
    if (!ConvertName(m.U32(r + 8), &f.name)) return false;
    f.index = static_cast<int32_t>(k);
    ModelBaseChangeDescriptor* sets[2] = {&f.change1, &f.change2};
    for (int set = 0; set < 2; ++set) {
      uint32_t blockOffset = set ? s_.changeOffset2 : s_.changeOffset1;
      sets[set]->word = m.I32(r + 16 + 16 * set);
      uint32_t mask = m.U32(r + 20 + 16 * set);
      // maskPosition is a word index inside the block. A mask below the block passes the survey
      // only with no words, and is then set to 0.
      sets[set]->maskPosition = mask >= blockOffset ? (mask - blockOffset) / 4 : 0;
      sets[set]->bit = m.U32(r + 24 + 16 * set);
      sets[set]->wordCount = m.I32(r + 28 + 16 * set);
    }
    f.subtreeMeshCount = m.I32(r + 48);
    f.subtreeFrameCount = m.I32(r + 52);
    // These links were resolved in the survey, so the return values are not tested.
    ResolveFrame(m.U32(r + 56), &f.parent);
    ResolveFrame(m.U32(r + 60), &f.firstChild);
    ResolveFrame(m.U32(r + 64), &f.lastChild);
    ResolveFrame(m.U32(r + 68), &f.previousSibling);
    ResolveFrame(m.U32(r + 72), &f.nextSibling);
    f.translation = m.V3(r + 76);
    // forceUnitScale replaces the file's scale with 1 on every axis.
    f.scale = settings_.forceUnitScale ? Vector3{1, 1, 1} : m.V3(r + 88);
    f.rotation = m.V3(r + 100);
    f.rotationOrder = m.I32(r + 112);
    m.Copy(f.frameValue116, r + 116, 16);
    f.frameFlags = m.U32(r + 132);
    f.separateFlag = (f.frameFlags & 2) != 0;
    if (f.frameFlags & 4) {
      f.hasOuterRotation = true;
      f.outerRotation = m.V3(r + 220);
    }
    if (f.frameFlags & 8) {
      f.hasInnerRotation = true;
      f.innerRotation = m.V3(r + 232);
    }
    for (int i = 0; i < 3; ++i) f.frameValues136[i] = m.U32(r + 136 + 4 * i);
    f.meshCount = m.I32(r + 148);
    if (!Resolve(m.U32(r + 152), s_.meshes, 8, &f.firstMesh)) return false;
    // A frame's meshes must be a run inside the mesh chain, starting at its first mesh.
    if (f.meshCount > 0 && (f.firstMesh < 0 || int64_t{f.firstMesh} + f.meshCount > s_.meshCount))
      return false;
    f.frameValue156 = m.U32(r + 156);
    if (!Resolve(m.U32(r + 160), s_.skinBones, 8, &f.skinBone)) return false;
    f.skinBoneRefCount = m.I32(r + 164);
    uint32_t refStart = m.U32(r + 168);
    // The ref start becomes an index into skinBoneRefs, rounding down as the survey did.
    f.skinBoneRefStart = refStart >= s_.skinRefList && f.skinBoneRefCount > 0
                             ? static_cast<int32_t>((refStart - s_.skinRefList) / 4)
                             : 0;
    if (!Resolve(m.U32(r + 172), s_.lights, 12, &f.light)) return false;
    f.vertexFlags = m.U16(r + 176);
    f.weightsPerPosition = m.U16(r + 178);
    f.smoothingAngle = m.F32(r + 180);
    f.normalPassValue = m.U32(r + 184);
    uint32_t shapes = m.U32(r + 216);
    if (shapes != 0) {
      f.shapeCount = m.I32(shapes);
      // The shape reference was already checked in SurveyShapes.
      Resolve(m.U32(uint64_t{shapes} + 4), s_.shapes, 12, &f.firstShape);
    }
    int32_t positionCount = m.I32(r + 188);
    if (positionCount > 0) {
      f.positionCount = positionCount;
      // The slices are set before FrameVertexData, which writes through them. Each frame with
      // positions takes the next slices in chain order, matching the survey's sums.
      f.firstPosition = static_cast<int32_t>(nextPosition_);
      f.firstWeight = static_cast<int32_t>(nextWeight_);
      f.normalCount = m.I32(r + 192);
      f.firstNormal = static_cast<int32_t>(nextNormal_);
      nextPosition_ += f.positionCount;
      nextWeight_ += uint64_t(f.positionCount) * f.weightsPerPosition;
      nextNormal_ += f.normalCount;
      if (!FrameVertexData(m.U32(r + 196), f.vertexFlags, f.weightsPerPosition, f.positionCount,
                           f.normalCount, &f))
        return false;
      // A frame with positions but no normal data makes Run compute face normals.
      if ((f.vertexFlags & 3) == 0) b_->missingNormals = true;
    }
  }
  return !m.bad;
}

bool Mv1Reader::BuildTextures() {
  Image& m = img_;
  for (size_t k = 0; k < s_.textures.size(); ++k) {
    const uint64_t r = s_.textures[k];
    ModelBaseTexture& t = b_->textures[k];
    if (!ConvertName(m.U32(r + 8), &t.name)) return false;
    uint32_t textureFlags = m.U32(r + 52);
    // Bit 0 goes to turn180 and bit 1 to bmpAlphaIsOpaque; both are also passed to
    // LoadModelTexture.
    t.turn180 = textureFlags & 1;
    t.bmpAlphaIsOpaque = (textureFlags & 2) != 0;
    std::u16string colorPath, alphaPath;
    // Converts an optional file name into the name area and builds its path in a bounded buffer,
    // made full against the texture directory when there is one. An offset of 0 leaves start and
    // path untouched.
    auto makePath = [&](uint32_t nameOffset, int32_t* start, std::u16string* path) {
      if (nameOffset == 0) return true;
      if (!ConvertName(nameOffset, start)) return false;
      std::vector<char16_t> buffer(kPathUnits, u'\0');
      if (!textureDirectory_.empty())
        ConvertToFullPath(b_->Name(*start), buffer.data(), kPathUnits * 2, textureDirectory_.c_str());
      else
        CopyWideStringBounded(buffer.data(), b_->Name(*start), kPathUnits * 2);
      *path = buffer.data();
      return true;
    };
    if (!makePath(m.U32(r + 16), &t.colorFileName, &colorPath) ||
        !makePath(m.U32(r + 20), &t.alphaFileName, &alphaPath))
      return false;
    t.bumpMap = m.I32(r + 24);
    t.bumpScale = m.F32(r + 28);
    ModelTextureResult result;
    // A texture that cannot be built fails the whole load after the texture's name is logged.
    if (LoadModelTexture(t.colorFileName >= 0 ? colorPath.c_str() : nullptr,
                         t.alphaFileName >= 0 ? alphaPath.c_str() : nullptr,
                         textureDirectory_.empty() ? nullptr : textureDirectory_.c_str(), t.bumpMap,
                         t.bumpScale, textureFlags & 1, (textureFlags >> 1) & 1, nullptr, 0, async_,
                         &result) != 0) {
      std::string name = Utf16ToUtf8(b_->Name(t.name));
      PrintKitLog("MV1 LoadModel Error : Txture Load Error : %s\n", name.c_str());
      return false;
    }
    t.image = result.image;
    t.colorFileBytes = std::move(result.colorFileBytes);
    t.alphaFileBytes = std::move(result.alphaFileBytes);
    t.translucentPixels = result.translucentPixels;
    t.usedFallback = result.usedFallback;
    // A file for which the loader returned no bytes loses its name index.
    if (t.colorFileBytes.empty()) t.colorFileName = -1;
    if (t.alphaFileBytes.empty()) t.alphaFileName = -1;
    t.addressModeU = m.I32(r + 32);
    t.addressModeV = m.I32(r + 36);
    t.filterMode = m.I32(r + 40);
    // Flag 4 carries UV scales; without it, the texture keeps its existing values.
    if (textureFlags & 4) {
      t.textureScaleU = m.F32(r + 56);
      t.textureScaleV = m.F32(r + 60);
    }
    // Width and height are 0 when no image was built.
    t.width = t.image ? t.image->width : 0;
    t.height = t.image ? t.image->height : 0;
  }
  return !m.bad;
}

bool Mv1Reader::BuildMaterials() {
  Image& m = img_;
  for (size_t k = 0; k < s_.materials.size(); ++k) {
    const uint64_t r = s_.materials[k];
    ModelBaseMaterial& mat = b_->materials[k];
    if (!ConvertName(m.U32(r + 8), &mat.name)) return false;
    mat.index = static_cast<int32_t>(k);
    mat.diffuseColor = m.Color(r + 16);
    mat.ambientColor = m.Color(r + 32);
    mat.specularColor = m.Color(r + 48);
    mat.emissiveColor = m.Color(r + 64);
    mat.specularPower = m.F32(r + 80);
    int32_t* counts[3] = {&mat.diffuseLayerCount, &mat.layerCount2, &mat.layerCount3};
    ModelBaseLayer* groups[3] = {mat.diffuseLayers, mat.layers2, mat.layers3};
    const uint32_t groupAt[3] = {88, 284, 480};
    // All eight entries of each group are read whatever the count, which the survey bounded to 8.
    for (int g = 0; g < 3; ++g) {
      *counts[g] = m.I32(r + groupAt[g]);
      for (int e = 0; e < 8; ++e) {
        groups[g][e].texture = m.I32(r + groupAt[g] + 4 + 24 * e);
        groups[g][e].layerValue = m.I32(r + groupAt[g] + 8 + 24 * e);
      }
    }
    for (int i = 0; i < 3; ++i) mat.materialValues676[i] = m.U32(r + 676 + 4 * i);
    mat.blendMode = m.I32(r + 688);
    mat.blendParam = m.I32(r + 692);
    const uint64_t toon = m.U32(r + 712);
    if (toon != 0) {
      mat.toonKind = m.I32(toon);
      mat.toonValue4 = m.I32(toon + 4);
      mat.toonValue8 = m.I32(toon + 8);
      mat.toonValue12 = m.I32(toon + 12);
      mat.toonValue16 = m.I32(toon + 16);
      mat.toonValue20 = m.U32(toon + 20);
      mat.toonColor = m.Color(toon + 24);
      mat.toonValue40 = m.U32(toon + 40);
      mat.toonSphereFlag = m.U8(toon + 44);
      // The sphere values are read only when the toon block's sphere flag is set.
      if (mat.toonSphereFlag) {
        mat.toonSphereMode = m.U8(toon + 45);
        mat.toonSphereTexture = m.Get<int16_t>(toon + 46);
      }
    }
  }
  return !m.bad;
}

bool Mv1Reader::BuildLights() {
  Image& m = img_;
  for (size_t k = 0; k < s_.lights.size(); ++k) {
    const uint64_t r = s_.lights[k];
    ModelBaseLight& l = b_->lights[k];
    if (!ConvertName(m.U32(r + 8), &l.name)) return false;
    l.index = static_cast<int32_t>(k);
    l.lightValue16 = m.U32(r + 16);
    l.lightValue20 = m.U32(r + 20);
    l.lightColor1 = m.Color(r + 24);
    l.lightColor2 = m.Color(r + 40);
    l.lightColor3 = m.Color(r + 56);
    for (int i = 0; i < 7; ++i) l.lightParams[i] = m.F32(r + 72 + 4 * i);
  }
  return !m.bad;
}

bool Mv1Reader::BuildMeshes() {
  Image& m = img_;
  for (size_t k = 0; k < s_.meshes.size(); ++k) {
    const uint64_t r = s_.meshes[k];
    ModelBaseMesh& mesh = b_->meshes[k];
    mesh.index = static_cast<int32_t>(k);
    // The frame and material were resolved in the survey, so these results are not tested.
    ResolveFrame(m.U32(r + 12), &mesh.frame);
    Resolve(m.U32(r + 16), s_.materials, 12, &mesh.material);
    mesh.changeWord = m.I32(r + 20);
    mesh.changeBit = m.U32(r + 28);
    mesh.changeWordCount = m.I32(r + 32);
    mesh.useVertexDiffuse = m.I32(r + 36);
    mesh.meshValue40 = m.U32(r + 40);
    mesh.vertexAlpha = m.U8(r + 44);
    mesh.meshByte45 = m.U8(r + 45);
    mesh.triangleListCount = m.I32(r + 48);
    // A mesh's lists must form a run inside the list chain, which BuildLists and BuildFaces rely
    // on.
    if (!Resolve(m.U32(r + 52), s_.lists, 8, &mesh.firstTriangleList)) return false;
    if (mesh.triangleListCount > 0 &&
        (mesh.firstTriangleList < 0 ||
         int64_t{mesh.firstTriangleList} + mesh.triangleListCount > s_.listCount))
      return false;
    mesh.visible = m.U8(r + 56);
    mesh.meshByte57 = m.U8(r + 57);
    mesh.uvSetCount = m.U8(r + 58);
    mesh.uvUnitCount = m.U8(r + 59);
    mesh.meshFlags = m.U32(r + 60);
    mesh.vertexCount = m.I32(r + 64);
    // The size is 20 bytes plus 4 per UV float; one set of two units gives 28.
    mesh.vertexSize = 20 + mesh.uvSetCount * mesh.uvUnitCount * 4;
    mesh.faceCapacity = m.I32(r + 68);
    mesh.firstVertex = static_cast<int32_t>(nextMeshVertex_);
    mesh.firstUv = static_cast<int32_t>(nextMeshUv_);
    mesh.firstFace = static_cast<int32_t>(nextFace_);
    nextMeshVertex_ += mesh.vertexCount;
    b_->meshVertexBytes += uint64_t(mesh.vertexCount) * uint64_t(mesh.vertexSize);
    nextMeshUv_ += uint64_t(mesh.vertexCount) * mesh.uvSetCount * mesh.uvUnitCount;
    // Faces are reserved by the record's capacity; BuildFaces fills them and fails if a mesh needs
    // more.
    nextFace_ += mesh.faceCapacity;
    // The frame is already built, so indices are checked against its position and normal counts.
    if (!MeshVertexData(m.U32(r + 72), &mesh, &b_->frames[mesh.frame])) return false;
  }
  // A frame's meshes are its own: their positions and normals index into it.
  for (const ModelBaseFrame& f : b_->frames)
    for (int32_t i = 0; i < f.meshCount; ++i)
      if (b_->meshes[f.firstMesh + i].frame != f.index) return false;
  return !m.bad;
}

bool Mv1Reader::BuildShapes() {
  if (!b_->hasShapes) return true;
  Image& m = img_;
  for (size_t k = 0; k < s_.shapes.size(); ++k) {
    const uint64_t r = s_.shapes[k];
    ModelBaseShape& sh = b_->shapes[k];
    if (!ConvertName(m.U32(r + 8), &sh.name)) return false;
    sh.index = static_cast<int32_t>(k);
    ResolveFrame(m.U32(r + 16), &sh.frame);
    sh.shapeValue20 = m.U32(r + 20);
    Resolve(m.U32(r + 24), s_.shapeMeshes, 8, &sh.firstShapeMesh);
  }
  for (size_t k = 0; k < s_.shapeMeshes.size(); ++k) {
    const uint64_t r = s_.shapeMeshes[k];
    ModelBaseShapeMesh& sm = b_->shapeMeshes[k];
    sm.index = static_cast<int32_t>(k);
    Resolve(m.U32(r + 12), s_.meshes, 8, &sm.mesh);
    uint32_t first = m.U32(r + 24);
    // Only shape meshes that carry data take a vertex slice. The first 28 bytes of each
    // stride-spaced record become seven u32 values.
    if (first != 0) {
      sm.vertexCount = m.I32(r + 20);
      sm.firstVertex = static_cast<int32_t>(nextShapeVertex_);
      for (int32_t v = 0; v < sm.vertexCount; ++v)
        for (int i = 0; i < 7; ++i)
          b_->shapeVertices[(nextShapeVertex_ + v) * 7 + i] =
              m.U32(first + uint64_t(v) * s_.shapeVertexStride + 4 * i);
      nextShapeVertex_ += sm.vertexCount;
    }
  }
  return !m.bad;
}

bool Mv1Reader::BuildPhysics() {
  if (!b_->hasPhysics) return true;
  Image& m = img_;
  for (size_t k = 0; k < s_.bodies.size(); ++k) {
    const uint64_t r = s_.bodies[k];
    ModelBaseRigidBody& body = b_->rigidBodies[k];
    if (!ConvertName(m.U32(r + 8), &body.name)) return false;
    body.index = static_cast<int32_t>(k);
    // Body frames and joint bodies were resolved in the survey; the parameters are copied as raw
    // words.
    ResolveFrame(m.U32(r + 16), &body.frame);
    for (int i = 0; i < 19; ++i) body.bodyParams[i] = m.U32(r + 20 + 4 * i);
  }
  for (size_t k = 0; k < s_.joints.size(); ++k) {
    const uint64_t r = s_.joints[k];
    ModelBaseJoint& joint = b_->joints[k];
    if (!ConvertName(m.U32(r + 8), &joint.name)) return false;
    joint.index = static_cast<int32_t>(k);
    Resolve(m.U32(r + 16), s_.bodies, 12, &joint.bodyA);
    Resolve(m.U32(r + 20), s_.bodies, 12, &joint.bodyB);
    for (int i = 0; i < 24; ++i) joint.jointParams[i] = m.U32(r + 24 + 4 * i);
  }
  return !m.bad;
}

bool Mv1Reader::BuildSkinBones() {
  Image& m = img_;
  for (size_t k = 0; k < s_.skinBones.size(); ++k) {
    const uint64_t r = s_.skinBones[k];
    ModelBaseSkinBone& bone = b_->skinBones[k];
    bone.index = static_cast<int32_t>(k);
    bone.boneFrame = m.I32(r + 12);
    // A 3×4 matrix, stored row by row from offset 16.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) bone.boneMatrix[row][col] = m.F32(r + 16 + 16 * row + 4 * col);
    bone.boneMatrixPlain = m.I32(r + 64);
    bone.useCount = m.I32(r + 68);
    uint32_t firstUse = m.U32(r + 72);
    // firstUse becomes an index into the 8-byte use entries.
    bone.firstUse = firstUse >= s_.skinUseOffset ? (firstUse - s_.skinUseOffset) / 8 : 0;
  }
  return !m.bad;
}

bool Mv1Reader::BuildLists() {
  Image& m = img_;
  for (size_t k = 0; k < s_.lists.size(); ++k) {
    const uint64_t r = s_.lists[k];
    ModelBaseTriangleList& list = b_->triangleLists[k];
    list.index = static_cast<int32_t>(k);
    // The survey required every list to name a mesh, so list.mesh is a valid index here.
    Resolve(m.U32(r + 12), s_.meshes, 8, &list.mesh);
    const ModelBaseMesh& mesh = b_->meshes[list.mesh];
    // The list must lie among its mesh's lists: faces record its position there.
    if (list.index < mesh.firstTriangleList ||
        list.index >= mesh.firstTriangleList + mesh.triangleListCount)
      return false;
    list.vertexType = m.U16(r + 16);
    list.listFlags = m.U16(r + 18);
    list.vertexCount = m.U16(r + 20);
    list.indexCount = m.U16(r + 22);
    // Refs, indices and built vertices take slices in chain order; refs and built vertices both
    // take vertexCount entries.
    list.firstVertexRef = static_cast<int32_t>(nextListRef_);
    list.firstIndex = static_cast<int32_t>(nextListIndex_);
    list.firstBuiltVertex = static_cast<int32_t>(nextListVertex_);
    nextListRef_ += list.vertexCount;
    nextListIndex_ += list.indexCount;
    nextListVertex_ += list.vertexCount;
    int32_t maxBones = 0;
    // Needs the mesh and its frame built, for the reference and bone checks.
    if (!ListData(m.U32(r + 24), &list, &maxBones)) return false;
    // For type 3, the size uses the bone count read from the list data.
    list.vertexSize = ListVertexSize(list.vertexType, maxBones);
  }
  return !m.bad;
}

bool Mv1Reader::BuildFaces() {
  for (const ModelBaseTriangleList& list : b_->triangleLists) {
    ModelBaseMesh& mesh = b_->meshes[list.mesh];
    // Each triangle becomes a face of the list's mesh, placed after the faces already added for
    // that mesh.
    for (int32_t i = 0; i + 2 < list.indexCount; i += 3) {
      if (mesh.faceCount >= mesh.faceCapacity) return false;
      ModelBaseFace& face = b_->faces[mesh.firstFace + mesh.faceCount++];
      face.vertexType = list.vertexType;
      // The list's position among its mesh's lists, which BuildLists checked is in range.
      face.listPosition = static_cast<uint16_t>(list.index - mesh.firstTriangleList);
      // Each corner goes through the index, then the list's ref. With indices 2, 0, 1 and refs 7,
      // 9, 4, the face gets mesh vertices 4, 7, 9.
      for (int k = 0; k < 3; ++k)
        face.vertices[k] = b_->listVertexRefs[list.firstVertexRef + b_->listIndices[list.firstIndex + i + k]];
    }
  }
  return true;
}

void Mv1Reader::FaceNormalPass() {
  // Face normals are added only to frames whose normalPassValue is nonzero; tangents are computed
  // for every mesh.
  for (size_t f = 0; f < b_->frames.size(); ++f)
    if (b_->frames[f].normalPassValue != 0) AddFaceNormals(*b_, static_cast<int32_t>(f));
  for (size_t mesh = 0; mesh < b_->meshes.size(); ++mesh)
    ComputeMeshTangents(*b_, static_cast<int32_t>(mesh));
}

bool Mv1Reader::BuildAnimations() {
  Image& m = img_;
  for (int32_t k = 0; k < s_.keySetCount; ++k) {
    const uint64_t r = uint64_t{s_.firstKeySet} + uint64_t{kKeySetBytes} * k;
    ModelBaseKeySet& set = b_->keySets[k];
    set.keyType = m.U8(r);
    set.keyTarget = m.U8(r + 1);
    set.keyFlags = m.U16(r + 2);
    // Measure first to place times and values in the key store.
    KeyLayout layout;
    // The first call only measures, to place the times and then the values in the key store; the
    // second call fills them.
    if (!KeyData(m.U32(r + 4), set.keyType, set.keyTarget, set.keyFlags, &layout, nullptr)) return false;
    set.firstTime = static_cast<int32_t>(nextKeyFloat_);
    set.firstValue = static_cast<int32_t>(nextKeyFloat_ + layout.timeFloats);
    nextKeyFloat_ += layout.timeFloats + layout.valueFloats;
    if (!KeyData(m.U32(r + 4), set.keyType, set.keyTarget, set.keyFlags, &layout, &set)) return false;
    // With forceUnitScale, key sets whose target is 5 to 8 keep their data but get a key count of
    // 0.
    if (settings_.forceUnitScale && set.keyTarget >= 5 && set.keyTarget <= 8) set.keyCount = 0;
  }
  for (size_t k = 0; k < s_.animationSets.size(); ++k) {
    const uint64_t r = s_.animationSets[k];
    ModelBaseAnimationSet& set = b_->animationSets[k];
    if (!ConvertName(m.U32(r + 8), &set.name)) return false;
    set.index = static_cast<int32_t>(k);
    set.animationSetValue16 = m.U32(r + 16);
    set.animationCount = m.I32(r + 20);
    uint32_t first = m.U32(r + 24);
    // The survey checked that the first animation lies on a stride boundary; an offset of 0 means
    // none and gives -1.
    set.firstAnimation = first == 0 ? -1
                                    : static_cast<int32_t>((first - s_.firstAnimation) /
                                                           static_cast<uint32_t>(s_.animationStride));
    uint32_t flags = m.U32(r + 44);
    set.flag0 = flags & 1;
    set.flag1 = (flags & 2) != 0;
    set.flag2 = (flags & 4) != 0;
  }
  for (int32_t k = 0; k < s_.animationCount; ++k) {
    const uint64_t r = s_.firstAnimation + uint64_t(s_.animationStride) * k;
    ModelBaseAnimation& a = b_->animations[k];
    a.index = k;
    // The set is a valid index here, since the survey required every animation to name one. For
    // example, set 1 and frame 3 with 10 frames give table slot 13.
    Resolve(m.U32(r + 4), s_.animationSets, 12, &a.animationSet);
    a.targetFrame = m.I32(r + 8);
    a.animationValue12 = m.U32(r + 12);
    a.animationValue16 = m.U32(r + 16);
    a.keySetCount = m.I32(r + 20);
    uint32_t first = m.U32(r + 24);
    // A key-set offset becomes an index of 20-byte records.
    a.firstKeySet = a.keySetCount > 0 ? static_cast<int32_t>((first - s_.firstKeySet) / kKeySetBytes) : 0;
    // A later animation of the same set and frame replaces an earlier one.
    b_->animationTable[uint64_t(a.animationSet) * uint64_t(s_.frameCount) + a.targetFrame] = k;
  }
  return !m.bad;
}

KitHandle Mv1Reader::Fail() {
  // Ends a pending asynchronous load before destroying the handle, then frees the image and
  // returns -1 for Run to pass on.
  if (handle_ != -1) {
    if (async_) EndHandleAsyncLoad(handle_);
    DestroyKitHandle(handle_);
    handle_ = -1;
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  return -1;
}

KitHandle Mv1Reader::Run() {
  const uint8_t* file = settings_.fileImage;
  const size_t size = settings_.fileSize;
  // 1. texture directory, ending in a separator
  if (!settings_.textureDirectory.empty()) {
    // The directory is cut to 1537 units. A separator is added only when it does not already end
    // in one and there is room.
    textureDirectory_ = settings_.textureDirectory.substr(0, kDirectoryUnits - 1);
    char16_t last = textureDirectory_.back();
    if (last != u'\\' && last != u'/' && textureDirectory_.size() + 1 < kDirectoryUnits)
      textureDirectory_ += u'/';
  }
  // 2. container
  if (!file || size < 4 || std::memcmp(file, kMv1Signature, 4) != 0) return -1;
  // The LZ stream follows the signature. Its header gives the decoded size, which is checked
  // against kMaxImageBytes before anything is allocated.
  int64_t decoded = QueryLzDecodedSize(file + 4, size - 4);
  if (decoded < 0 || static_cast<uint64_t>(decoded) > kMaxImageBytes) return -1;
  try {
    // Four lead bytes before the decoded data keep offsets counted from the start of the file.
    buffer_.resize(static_cast<size_t>(decoded) + 4);
  } catch (const std::bad_alloc&) {
    PrintKitLogUtf16(u"MV1 LoadModel Error : 圧縮データを解凍するためのメモリ領域の確保に失敗しました");
    return -1;
  }
  // The stream must decode to exactly the declared size.
  if (DecompressLzBounded(file + 4, size - 4, buffer_.data() + 4, static_cast<size_t>(decoded)) != decoded)
    return Fail();
  img_ = Image{buffer_.data(), buffer_.size()};

  // Survey: nothing is built until the whole file has been checked.
  if (!SurveyHeader() || !SurveyFrames() || !SurveySkinBones() || !SurveyTextures() ||
      !SurveyMaterials() || !SurveyLights() || !SurveyMeshes() || !SurveyShapes() ||
      !SurveyPhysics() || !SurveyLists() || !SurveyAnimations() || !CheckTotals())
    return Fail();

  // 4-6. handle, stores, model-wide values
  handle_ = CreateKitHandle(kModelBaseHandleType, async_, -1);
  // The handle is created only after the whole survey has passed, so a damaged file never creates
  // one.
  if (handle_ == -1) return Fail();
  base_ = GetModelBase(handle_);
  if (!base_) return Fail();
  b_ = base_.get();
  b_->fileName = settings_.fileName;
  b_->filePath = settings_.filePath;
  b_->textureDirectory = textureDirectory_;
  // Every store is allocated inside BuildHeaderValues, so an allocation failure there fails the
  // load instead of propagating.
  try {
    if (!BuildHeaderValues()) return Fail();
  } catch (const std::bad_alloc&) {
    return Fail();
  }
  // 9-18. records in the order of the format
  if (!BuildFrames() || !BuildTextures() || !BuildMaterials() || !BuildLights() || !BuildMeshes() ||
      !BuildShapes() || !BuildPhysics() || !BuildSkinBones() || !BuildLists() || !BuildFaces())
    return Fail();
  // Face normals are computed when some frame lacked normal data or the kit's defaults ask for
  // recomputing. This happens before animations are built.
  if (b_->missingNormals || GetModelLoadDefaults().recomputeNormals != 0) FaceNormalPass();
  if (!BuildAnimations()) return Fail();
  // 19-23. post-processing
  ComputeModelBaseFrameMatrices(*b_);
  ClassifyMeshTranslucency(*b_);
  if (b_->batchDrawing != 0) SetupModelBatchDrawing(*b_);
  // The image is freed once every read from it is done; the steps after this use only the base.
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (settings_.optimizeVertices != 0) OptimizeModelBaseVertices(handle_);
  if (settings_.recomputeNormals != 0)
    RecalculateModelBaseNormals(handle_, settings_.smoothingAngle, async_);
  // Each triangle list's vertices are built after all post-processing; a list that fails fails the
  // load.
  for (size_t i = 0; i < b_->triangleLists.size(); ++i) {
    // A skinned vertex naming a bone outside its frame's list is damage.
    if (!BuildTriangleListVertices(*b_, static_cast<int32_t>(i))) return Fail();
    BuildOutlineTriangleIndices(*b_, static_cast<int32_t>(i));
  }
  // handle_ is cleared before returning, so nothing destroys the handle being handed out.
  if (async_) EndHandleAsyncLoad(handle_);
  KitHandle result = handle_;
  handle_ = -1;
  return result;
}

}  // namespace

KitHandle LoadMv1ModelBase(const ModelLoadSettings& settings, int32_t asyncFlag) {
  // The reader lives for this one call and holds the settings by reference.
  Mv1Reader reader(settings, asyncFlag);
  return reader.Run();
}
