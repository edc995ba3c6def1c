/*
 * Turns an in-memory Model into an MV1 byte image and packs the image into a file. BuildMv1Image
 * first numbers the meshes, splits their triangles into index lists, and computes world matrices
 * and change-set bit masks. It then reserves fixed-size record regions, so every record's offset
 * is known before any record is filled. Variable data blocks and the strings are appended after
 * them, and the 256-byte header is written last with counts, totals and first-record offsets.
 * PackMv1Image swaps the first four bytes for the magic and stores the rest LZ-compressed or as an
 * escaped literal stream; WriteMv1 chains the two.
 */
#include "tools/mv1_writer/mv1_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "files/lz/lz.h"
#include "kit/math.h"

namespace mv1w {
namespace {

// The header is allocated first at offset 0, so every record offset is at least 256 and 0 can mean
// "no record".
constexpr uint32_t kHeaderBytes = 256;
constexpr double kPi = 3.14159265358979323846;

// Growing image with little-endian stores at fixed offsets.
struct Image {
  std::vector<uint8_t> b;
  uint32_t Alloc(size_t n) {
    while (b.size() % 4) b.push_back(0);
    uint32_t off = static_cast<uint32_t>(b.size());
    b.resize(b.size() + n, 0);
    return off;
  }
  void U8(uint32_t off, uint8_t v) { b.at(off) = v; }
  // at() on the last byte of the span checks that the whole store lies inside b before memcpy
  // copies the value's bytes in from off.
  void U16(uint32_t off, uint16_t v) { std::memcpy(&b.at(off + 1) - 1, &v, 2); }
  void U32(uint32_t off, uint32_t v) { std::memcpy(&b.at(off + 3) - 3, &v, 4); }
  void I32(uint32_t off, int32_t v) { U32(off, static_cast<uint32_t>(v)); }
  void F32(uint32_t off, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(off, u);
  }
  void V3(uint32_t off, Vector3 v) {
    F32(off, v.x);
    F32(off + 4, v.y);
    F32(off + 8, v.z);
  }
  void Color(uint32_t off, FloatColor c) {
    F32(off, c.r);
    F32(off + 4, c.g);
    F32(off + 8, c.b);
    F32(off + 12, c.a);
  }
};

// Appends values to a data block.
struct Bytes {
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
  }
  void F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
};

// UTF-16 units of a UTF-8 string, terminator included.
uint32_t Utf16Units(const std::string& s) {
  uint32_t units = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Collects zero-terminated names in one block. Add returns the offset within this block, not
// within the image, and equal names are stored again each time.
struct Strings {
  std::vector<uint8_t> data;
  // Running total of UTF-16 units; it goes into the header.
  uint32_t units = 0;
  bool utf8 = true;
  // Each use is converted separately by the reader, so each use counts.
  uint32_t Add(const std::string& s) {
    // When names are not UTF-8, any byte of 0x80 or above throws invalid_argument before anything
    // is stored.
    if (!utf8)
      for (char c : s)
        if (static_cast<uint8_t>(c) >= 0x80) throw std::invalid_argument("Shift-JIS names must be ASCII");
    units += Utf16Units(s);
    uint32_t off = static_cast<uint32_t>(data.size());
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
    return off;
  }
};

// Returns round((value - min)/scale) clamped to 0..65535; a zero scale gives 0. For example value
// 0.5, min 0 and scale 1/65535 give round(32767.5) = 32768.
uint16_t Quantise(double value, double min, double scale) {
  if (scale == 0) return 0;
  double q = std::round((value - min) / scale);
  return static_cast<uint16_t>(std::clamp(q, 0.0, 65535.0));
}

// The writer's own reading of the key min and scale bytes (power-of-ten table P of 48 entries).
double PowerTable(int i) {
  if (i < 16) return std::pow(10.0, i);
  if (i < 32) return std::pow(10.0, -(i - 16));
  if (i < 40) return std::pow(10.0, i - 32);
  return std::pow(10.0, -(i - 40));
}
// With the top bit set the value is 0. Otherwise bit 5 picks the positive-power or negative-power
// half, the low five bits give the index and bit 6 the sign: 0x02 gives 100, 0x42 gives -100 and
// 0x22 gives 10^-2. The value is rounded through float.
double MinByteValue(uint8_t b) {
  if (b & 0x80) return 0.0;
  double v = static_cast<float>(PowerTable(16 * ((b >> 5) & 1) + (b & 0x1F)));
  return (b & 0x40) ? -v : v;
}
// The low nibble times a power of ten taken from entries 32-47 by the high nibble. 0x35 gives 5 x
// 10^3 = 5000, and 0x9A gives 10 x 10^-1 = 1.
double ScaleByteValue(uint8_t c) { return (c & 0x0F) * static_cast<double>(static_cast<float>(PowerTable(32 + (c >> 4)))); }

// Floats per key for each key-set type. Type 2 has 12, or 0 when flag 0x100 is set, and unlisted
// types have 0. With 0, the key count comes from the times instead.
int FloatsPerKey(const KeySet& k) {
  switch (k.type) {
    case 0: case 7: return 4;
    case 1: return 3;
    case 5: return 1;
    case 2: return (k.flags & 0x100) ? 0 : 12;
    default: return 0;
  }
}

// One triangle list: the bones it may use (sorted), the mesh vertices it uses in first-use order,
// and 16-bit indices into that vertex list.
struct ListPlan {
  int mesh = 0;   // model mesh number
  int type = 0;
  std::vector<uint16_t> bones;
  // The largest weight count of any vertex in the list.
  int maxBones = 0;
  std::vector<uint32_t> refs;      // mesh vertices
  std::vector<uint16_t> indices;   // into refs
};

// An explicit vertexType of 0 or more wins. Otherwise the most weights on any vertex decides: none
// gives 0, up to 4 gives 1, up to 8 gives 2, and more gives 3.
int VertexTypeOf(const Mesh& mesh) {
  if (mesh.vertexType >= 0) return mesh.vertexType;
  size_t most = 0;
  for (const Vertex& v : mesh.vertices) most = std::max(most, v.weights.size());
  if (most == 0) return 0;
  return most <= 4 ? 1 : most <= 8 ? 2 : 3;
}

// Splits a mesh's triangles into lists that respect the list limits.
void PlanLists(const Mesh& mesh, int meshNumber, std::vector<ListPlan>* out) {
  const int type = VertexTypeOf(mesh);
  // Forced into 3..65535, so one triangle always fits the vertex limit; 0 becomes 3.
  const size_t vertexLimit = static_cast<size_t>(std::clamp(mesh.maxListVertices, 3, 65535));
  size_t t = 0;
  const size_t triangles = mesh.indices.size() / 3;
  do {
    ListPlan plan;
    plan.mesh = meshNumber;
    plan.type = type;
    // Maps a mesh vertex to its place in this list's refs, or -1 while unused; it is rebuilt for
    // each list.
    std::vector<int32_t> local(mesh.vertices.size(), -1);
    std::vector<bool> boneUsed;
    for (; t < triangles; ++t) {
      size_t newVertices = 0, newBones = 0;
      // Holds the triangle's new bones, so a bone shared by two of its vertices counts once.
      std::vector<int> addedBones;
      for (int k = 0; k < 3; ++k) {
        uint32_t v = mesh.indices[t * 3 + k];
        if (local[v] < 0) ++newVertices;
        if (type == 1 || type == 2)
          for (const Weight& w : mesh.vertices[v].weights)
            if (std::find(plan.bones.begin(), plan.bones.end(), w.bone) == plan.bones.end() &&
                std::find(addedBones.begin(), addedBones.end(), w.bone) == addedBones.end()) {
              addedBones.push_back(w.bone);
              ++newBones;
            }
      }
      // Checked before anything is added, so a triangle is never split across lists.
      if (plan.refs.size() + newVertices > vertexLimit || plan.indices.size() + 3 > 65535 ||
          plan.bones.size() + newBones > 54)
        break;
      for (int b : addedBones) plan.bones.push_back(static_cast<uint16_t>(b));
      for (int k = 0; k < 3; ++k) {
        uint32_t v = mesh.indices[t * 3 + k];
        if (local[v] < 0) {
          local[v] = static_cast<int32_t>(plan.refs.size());
          plan.refs.push_back(v);
          plan.maxBones = std::max(plan.maxBones, static_cast<int>(mesh.vertices[v].weights.size()));
        }
        plan.indices.push_back(static_cast<uint16_t>(local[v]));
      }
    }
    // Indices point into refs, not into bones, so sorting the bones needs no remapping.
    std::sort(plan.bones.begin(), plan.bones.end());
    // A list that took no triangle while triangles remain means one triangle alone breaks a limit.
    // Only the bone limit can do that, since the other two always admit one triangle.
    if (plan.indices.empty() && t < triangles) throw std::invalid_argument("triangle does not fit a list");
    out->push_back(std::move(plan));
  } while (t < triangles);
}

// Width code for an index into count items: 1 up to 256 (one byte), 2 up to 65536, otherwise 3.
// PutIndex writes 1, 2 or 4 bytes to match.
uint32_t IndexCodeFor(size_t count) { return count <= 256 ? 1 : count <= 65536 ? 2 : 3; }

void PutIndex(Bytes* d, uint32_t code, uint32_t v) {
  if (code == 1) d->U8(static_cast<uint8_t>(v));
  else if (code == 2) d->U16(static_cast<uint16_t>(v));
  else if (code == 3) d->U32(v);
}

// Multiplies left to right: scale, the optional inner rotation, the rotation, the optional outer
// rotation, then the translation. rotationOrder sets the order of the three axis matrices; any
// other value gives no rotation.
Matrix4 LocalMatrix(const Frame& f) {
  auto rot = [&](Vector3 a) {
    Matrix4 x = MakeRotationX(a.x), y = MakeRotationY(a.y), z = MakeRotationZ(a.z);
    switch (f.rotationOrder) {
      case 0: return MultiplyMatrices(MultiplyMatrices(x, y), z);
      case 1: return MultiplyMatrices(MultiplyMatrices(x, z), y);
      case 2: return MultiplyMatrices(MultiplyMatrices(y, z), x);
      case 3: return MultiplyMatrices(MultiplyMatrices(y, x), z);
      case 4: return MultiplyMatrices(MultiplyMatrices(z, x), y);
      case 5: return MultiplyMatrices(MultiplyMatrices(z, y), x);
      default: return MakeIdentityMatrix();
    }
  };
  Matrix4 m = MakeScaleMatrix(f.scale);
  if (f.innerRotation) m = MultiplyMatrices(m, rot(*f.innerRotation));
  m = MultiplyMatrices(m, rot(f.rotation));
  if (f.outerRotation) m = MultiplyMatrices(m, rot(*f.outerRotation));
  return MultiplyMatrices(m, MakeTranslationMatrix(f.translation));
}

}  // namespace

// Throws invalid_argument when a parent does not precede its child, a triangle fits no list, or a
// material has more than 8 layers. The at() lookups throw out_of_range for material, light, set,
// frame, mesh or body numbers outside their lists.
std::vector<uint8_t> BuildMv1Image(const Model& model) {
  const int frameCount = static_cast<int>(model.frames.size());
  // With parents before children the world matrices are built in one forward pass. A negative
  // parent marks a top frame, so frame 0 must be one.
  for (int i = 0; i < frameCount; ++i)
    if (model.frames[i].parent >= i) throw std::invalid_argument("a parent must precede its child");

  // Model mesh numbers and list plans.
  std::vector<int> firstMeshOf(frameCount + 1, 0);
  std::vector<const Mesh*> meshes;
  std::vector<int> meshFrame;
  for (int f = 0; f < frameCount; ++f) {
    firstMeshOf[f] = static_cast<int>(meshes.size());
    for (const Mesh& m : model.frames[f].meshes) {
      meshes.push_back(&m);
      meshFrame.push_back(f);
    }
  }
  firstMeshOf[frameCount] = static_cast<int>(meshes.size());
  std::vector<ListPlan> lists;
  std::vector<int> firstListOf(meshes.size() + 1, 0);
  for (size_t m = 0; m < meshes.size(); ++m) {
    firstListOf[m] = static_cast<int>(lists.size());
    // A mesh without indices gets no list.
    if (!meshes[m]->indices.empty()) PlanLists(*meshes[m], static_cast<int>(m), &lists);
  }
  firstListOf[meshes.size()] = static_cast<int>(lists.size());

  // World matrices for default bone offsets.
  std::vector<Matrix4> world(frameCount);
  for (int f = 0; f < frameCount; ++f) {
    Matrix4 local = LocalMatrix(model.frames[f]);
    // The local matrix times the parent's world matrix; the parent's was computed earlier thanks
    // to the order check.
    world[f] = model.frames[f].parent >= 0 ? MultiplyMatrices(local, world[model.frames[f].parent]) : local;
  }

  // Change-set bits: depth first, a frame, then its meshes, then its children.
  std::vector<int> bit1(frameCount), bit2(frameCount), subFrames(frameCount, 0), subMeshes(frameCount, 0);
  std::vector<int> meshBit(meshes.size());
  std::vector<std::vector<int>> children(frameCount);
  std::vector<int> tops;
  for (int f = 0; f < frameCount; ++f) {
    if (model.frames[f].parent >= 0) children[model.frames[f].parent].push_back(f);
    else tops.push_back(f);
  }
  int counter1 = 1, counter2 = 1;
  std::vector<int> stack;
  auto visit = [&](auto&& self, int f) -> void {
    bit1[f] = counter1++;
    for (int m = firstMeshOf[f]; m < firstMeshOf[f + 1]; ++m) meshBit[m] = counter1++;
    bit2[f] = counter2++;
    for (int c : children[f]) self(self, c);
    // subFrames counts descendant frames, and subMeshes the meshes of the frame and all
    // descendants. Take A with one mesh and a child B with two: A gets bit1 1, its mesh 2, B 3 and
    // B's meshes 4 and 5, so A has subFrames 1 and subMeshes 3.
    subFrames[f] = counter2 - bit2[f] - 1;
    subMeshes[f] = counter1 - bit1[f] - 1 - subFrames[f];
  };
  for (int t : tops) visit(visit, t);
  // Builds the words holding bits bit..bit+count-1, starting at word bit/32, appends them to block
  // and returns their start and count. Bit 30 with count 4 gives two words: bits 30 and 31 in the
  // first, bits 0 and 1 in the second.
  auto maskWords = [](int bit, int count, std::vector<uint32_t>* block) {
    int first = bit / 32;
    int words = (count + bit % 32 + 31) / 32;
    size_t position = block->size();
    for (int w = 0; w < words; ++w) {
      uint32_t word = 0;
      for (int b = bit; b < bit + count; ++b)
        if (b / 32 == first + w) word |= 1u << (b % 32);
      block->push_back(word);
    }
    return std::make_pair(position, words);
  };
  // Each frame gets its own copy of the words its mask spans, even when masks of different frames
  // share a word.
  std::vector<uint32_t> block1, block2;
  std::vector<std::pair<size_t, int>> mask1(frameCount), mask2(frameCount);
  for (int f = 0; f < frameCount; ++f) {
    mask1[f] = maskWords(bit1[f], 1 + subFrames[f] + subMeshes[f], &block1);
    mask2[f] = maskWords(bit2[f], 1 + subFrames[f], &block2);
  }

  Image img;
  // The header is the first allocation, so it sits at offset 0. The magic is written here and
  // again by PackMv1Image.
  img.Alloc(kHeaderBytes);
  std::memcpy(img.b.data(), "MV11", 4);
  Strings strings;
  strings.utf8 = model.utf8Names;

  // Record regions.
  auto region = [&](size_t count, size_t bytes) {
    std::vector<uint32_t> offsets(count);
    for (size_t i = 0; i < count; ++i) offsets[i] = img.Alloc(bytes);
    return offsets;
  };
  const std::vector<uint32_t> frameAt = region(frameCount, 244);
  const std::vector<uint32_t> meshAt = region(meshes.size(), 76);
  const std::vector<uint32_t> listAt = region(lists.size(), 28);
  const std::vector<uint32_t> materialAt = region(model.materials.size(), 716);
  const std::vector<uint32_t> textureAt = region(model.textures.size(), 64);
  const std::vector<uint32_t> lightAt = region(model.lights.size(), 100);
  size_t skinBoneCount = 0;
  for (const Frame& f : model.frames) skinBoneCount += f.bones.size();
  // Three parallel arrays indexed by bone number across all frames: the 84-byte bone records, an
  // 8-byte use pair per bone, and a 4-byte reference to each record.
  const uint32_t skinBoneFirst = img.Alloc(84 * skinBoneCount);
  const uint32_t skinUseFirst = img.Alloc(8 * skinBoneCount);
  const uint32_t skinRefFirst = img.Alloc(4 * skinBoneCount);
  const uint32_t block1At = img.Alloc(4 * block1.size());
  const uint32_t block2At = img.Alloc(4 * block2.size());
  for (size_t i = 0; i < block1.size(); ++i) img.U32(block1At + 4 * i, block1[i]);
  for (size_t i = 0; i < block2.size(); ++i) img.U32(block2At + 4 * i, block2[i]);

  // Offset of record i + 1, or 0 after the last one, which chains each region into a list.
  auto next = [&](const std::vector<uint32_t>& at, size_t i) {
    return i + 1 < at.size() ? at[i + 1] : 0u;
  };
  auto firstOf = [](const std::vector<uint32_t>& at) { return at.empty() ? 0u : at[0]; };
  // Named records start alike: the next record of the list, the name and the number.
  auto putNamedHead = [&](const std::vector<uint32_t>& at, size_t i, const std::string& name) {
    img.U32(at[i] + 4, next(at, i));
    img.U32(at[i] + 8, strings.Add(name));
    img.I32(at[i] + 12, static_cast<int32_t>(i));
  };
  // A negative frame number becomes offset 0.
  auto frameRef = [&](int f) { return f >= 0 ? frameAt[f] : 0u; };
  // Copies a data block to a new 4-aligned offset and returns it. An empty block still gets an
  // offset, at the current end.
  auto putData = [&](const Bytes& d) {
    uint32_t off = img.Alloc(d.b.size());
    if (!d.b.empty()) std::memcpy(img.b.data() + off, d.b.data(), d.b.size());
    return off;
  };

  // Totals.
  uint64_t positionBytes = 0, normalTotal = 0, faceTotal = 0, listVertexTotal = 0, indexTotal = 0;
  uint64_t rigid = 0, skin4 = 0, skin8 = 0, freeBytes = 0, keyBytes = 0;

  // Frames.
  size_t boneNumber = 0;
  for (int f = 0; f < frameCount; ++f) {
    const Frame& fr = model.frames[f];
    const uint32_t r = frameAt[f];
    putNamedHead(frameAt, f, fr.name);
    // The word index of the frame's own bit, the offset of its copied mask words, its one-bit mask
    // within that word and the word count. The four fields after repeat this for the frame-only
    // numbering.
    img.I32(r + 16, bit1[f] / 32);
    img.U32(r + 20, block1At + 4 * static_cast<uint32_t>(mask1[f].first));
    img.U32(r + 24, 1u << (bit1[f] % 32));
    img.I32(r + 28, mask1[f].second);
    img.I32(r + 32, bit2[f] / 32);
    img.U32(r + 36, block2At + 4 * static_cast<uint32_t>(mask2[f].first));
    img.U32(r + 40, 1u << (bit2[f] % 32));
    img.I32(r + 44, mask2[f].second);
    img.I32(r + 48, subMeshes[f]);
    img.I32(r + 52, subFrames[f]);
    img.U32(r + 56, frameRef(fr.parent));
    // Sibling lists are in ascending frame order, because children and tops were filled that way;
    // the previous and next sibling come from the frame's place in its list.
    const std::vector<int>& siblings = fr.parent >= 0 ? children[fr.parent] : tops;
    size_t pos = std::find(siblings.begin(), siblings.end(), f) - siblings.begin();
    img.U32(r + 60, children[f].empty() ? 0 : frameAt[children[f].front()]);
    img.U32(r + 64, children[f].empty() ? 0 : frameAt[children[f].back()]);
    img.U32(r + 68, pos > 0 ? frameAt[siblings[pos - 1]] : 0);
    img.U32(r + 72, pos + 1 < siblings.size() ? frameAt[siblings[pos + 1]] : 0);
    img.V3(r + 76, fr.translation);
    img.V3(r + 88, fr.scale);
    img.V3(r + 100, fr.rotation);
    img.I32(r + 112, fr.rotationOrder);
    uint32_t flags = (fr.visible ? 1 : 0) | (fr.outerRotation ? 4 : 0) | (fr.innerRotation ? 8 : 0);
    img.U32(r + 132, flags);
    const int meshCount = firstMeshOf[f + 1] - firstMeshOf[f];
    img.I32(r + 148, meshCount);
    img.U32(r + 152, meshCount > 0 ? meshAt[firstMeshOf[f]] : 0);
    if (fr.outerRotation) img.V3(r + 220, *fr.outerRotation);
    if (fr.innerRotation) img.V3(r + 232, *fr.innerRotation);
    // Light numbers go through at(), so a number outside the list throws.
    img.U32(r + 172, fr.light >= 0 ? lightAt.at(fr.light) : 0);
    img.F32(r + 180, fr.smoothingAngle);

    // Skin bones of the frame and its part of the reference list.
    img.I32(r + 164, static_cast<int32_t>(fr.bones.size()));
    // The frame's slice of the reference array starts at its first bone's number; bone numbers
    // keep counting across frames.
    img.U32(r + 168, fr.bones.empty() ? 0 : skinRefFirst + 4 * static_cast<uint32_t>(boneNumber));
    if (!fr.bones.empty()) img.U32(r + 160, skinBoneFirst + 84 * static_cast<uint32_t>(boneNumber));
    for (const Bone& bone : fr.bones) {
      const uint32_t b = skinBoneFirst + 84 * static_cast<uint32_t>(boneNumber);
      // Bone records chain across frame boundaries; only the last bone overall has next 0.
      img.U32(b + 4, boneNumber + 1 < skinBoneCount ? b + 84 : 0);
      img.I32(b + 8, static_cast<int32_t>(boneNumber));
      img.I32(b + 12, bone.frame);
      Matrix4 offset;
      if (bone.offset) offset = *bone.offset;
      else InvertMatrix(world.at(bone.frame), &offset);
      bool plain = true;
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
          // Stored transposed, as three rows of four: stored row r is matrix column r, so its
          // fourth float is m[3][r], the translation. plain stays 1 only if the 3x3 part is
          // exactly the identity; the translation does not affect it.
          img.F32(b + 16 + 16 * row + 4 * col, offset.m[col][row]);
          if (col < 3 && offset.m[col][row] != (col == row ? 1.0f : 0.0f)) plain = false;
        }
      img.I32(b + 64, plain ? 1 : 0);
      img.I32(b + 68, 1);
      img.U32(b + 72, skinUseFirst + 8 * static_cast<uint32_t>(boneNumber));
      // The use pair holds the frame that owns the bone and the bone's own frame.
      img.U32(skinUseFirst + 8 * boneNumber, static_cast<uint32_t>(f));
      img.U32(skinUseFirst + 8 * boneNumber + 4, static_cast<uint32_t>(bone.frame));
      img.U32(skinRefFirst + 4 * boneNumber, b);
      ++boneNumber;
    }

    // Vertex data: one position and one normal per mesh vertex.
    std::vector<const Vertex*> verts;
    for (const Mesh& m : fr.meshes)
      for (const Vertex& v : m.vertices) verts.push_back(&v);
    // A negative weightsPerPosition means the largest weight count of any vertex in the frame.
    int wpp = fr.weightsPerPosition;
    if (wpp < 0) {
      wpp = 0;
      for (const Vertex* v : verts) wpp = std::max(wpp, static_cast<int>(v->weights.size()));
    }
    const bool storeNormals = fr.normals != NormalEncoding::None;
    uint16_t vflags = 0;
    if (fr.positions == PositionEncoding::Quantised) vflags |= 4;
    if (wpp == 0) vflags |= 8;
    if (fr.wideBoneIndex) vflags |= 0x10;
    if (fr.wideWeight) vflags |= 0x20;
    vflags |= fr.normals == NormalEncoding::S8 ? 1 : fr.normals == NormalEncoding::S16 ? 2
                                                 : fr.normals == NormalEncoding::F32 ? 3 : 0;
    if (fr.tangents) vflags |= 0x40;
    img.U16(r + 176, vflags);
    img.U16(r + 178, static_cast<uint16_t>(wpp));
    // An explicit normalPassValue wins; otherwise the value is 0 when normals are stored and 1
    // when they are not.
    img.U32(r + 184, fr.normalPassValue ? *fr.normalPassValue : (storeNormals ? 0u : 1u));
    img.I32(r + 188, static_cast<int32_t>(verts.size()));
    img.I32(r + 192, static_cast<int32_t>(verts.size()));
    if (!verts.empty()) {
      Bytes d;
      if (vflags & 4) {
        // Quantised positions store each axis's minimum and range as floats, then every coordinate
        // as a 16-bit step of range/60000, so values run 0..60000. With lo -1 and hi 1, coordinate
        // 0 gives round(1/(2/60000)) = 30000; a flat axis has range 0 and stores 0.
        float lo[3], hi[3];
        for (int a = 0; a < 3; ++a) lo[a] = hi[a] = (&verts[0]->position.x)[a];
        for (const Vertex* v : verts)
          for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], (&v->position.x)[a]);
            hi[a] = std::max(hi[a], (&v->position.x)[a]);
          }
        for (int a = 0; a < 3; ++a) {
          d.F32(lo[a]);
          d.F32(hi[a] - lo[a]);
        }
        for (const Vertex* v : verts)
          for (int a = 0; a < 3; ++a) {
            double range = static_cast<double>(hi[a]) - lo[a];
            d.U16(Quantise((&v->position.x)[a], lo[a], range / 60000.0));
          }
      } else {
        for (const Vertex* v : verts) {
          d.F32(v->position.x);
          d.F32(v->position.y);
          d.F32(v->position.z);
        }
      }
      // Writes at most wpp bone/weight pairs per vertex and drops any extras. A vertex with fewer
      // gets one terminator (0xFF or 0xFFFF) after its pairs. Weights are clamped to 0..1, so 0.5
      // stores as lround(127.5) = 128 in a byte.
      if (!(vflags & 8))
        for (const Vertex* v : verts) {
          int written = 0;
          for (const Weight& w : v->weights) {
            if (written == wpp) break;
            if (fr.wideBoneIndex) d.U16(static_cast<uint16_t>(w.bone));
            else d.U8(static_cast<uint8_t>(w.bone));
            if (fr.wideWeight) d.U16(static_cast<uint16_t>(std::lround(std::clamp(w.weight, 0.0f, 1.0f) * 65535.0)));
            else d.U8(static_cast<uint8_t>(std::lround(std::clamp(w.weight, 0.0f, 1.0f) * 255.0)));
            ++written;
          }
          if (written < wpp) {
            if (fr.wideBoneIndex) d.U16(0xFFFF);
            else d.U8(0xFF);
          }
        }
      if (storeNormals)
        for (const Vertex* v : verts) {
          // With tangents on, nine values are written per vertex instead of three, and the six
          // tangent values are zeros.
          float comps[9] = {v->normal.x, v->normal.y, v->normal.z, 0, 0, 0, 0, 0, 0};
          for (int k = 0; k < (fr.tangents ? 9 : 3); ++k) {
            if (fr.normals == NormalEncoding::S8)
              d.U8(static_cast<uint8_t>(static_cast<int8_t>(std::lround(std::clamp(comps[k], -1.0f, 1.0f) * 127.0))));
            else if (fr.normals == NormalEncoding::S16)
              d.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(comps[k], -1.0f, 1.0f) * 32767.0))));
            else
              d.F32(comps[k]);
          }
        }
      img.U32(r + 196, putData(d));
      // Counted as 12 bytes plus 8 per weight slot for each vertex, whatever encoding was written.
      positionBytes += verts.size() * (12 + 8ull * wpp);
      normalTotal += verts.size();
    }

    // Meshes of the frame.
    uint32_t firstVertex = 0;
    for (int m = firstMeshOf[f]; m < firstMeshOf[f + 1]; ++m) {
      const Mesh& mesh = *meshes[m];
      const uint32_t mr = meshAt[m];
      img.U32(mr + 4, next(meshAt, m));
      img.I32(mr + 8, m);
      img.U32(mr + 12, frameAt[f]);
      img.U32(mr + 16, materialAt.at(mesh.material));
      img.I32(mr + 20, meshBit[m] / 32);
      img.U32(mr + 28, 1u << (meshBit[m] % 32));
      img.I32(mr + 32, 1);
      img.I32(mr + 36, mesh.useVertexDiffuse ? 1 : 0);
      img.U8(mr + 44, mesh.vertexAlpha ? 1 : 0);
      const int listCount = firstListOf[m + 1] - firstListOf[m];
      img.I32(mr + 48, listCount);
      img.U32(mr + 52, listCount > 0 ? listAt[firstListOf[m]] : 0);
      img.U8(mr + 56, mesh.visible ? 1 : 0);
      img.U8(mr + 58, static_cast<uint8_t>(mesh.uvSets));
      img.U8(mr + 59, 2);
      // The default index widths come from the frame's vertex total, not the mesh's, because the
      // indices reach into frame-wide data.
      const uint32_t posCode = mesh.positionIndexCode >= 0 ? mesh.positionIndexCode : IndexCodeFor(verts.size());
      const uint32_t normCode = mesh.normalIndexCode >= 0 ? mesh.normalIndexCode : IndexCodeFor(verts.size());
      uint32_t meshFlags = posCode | (normCode << 2) | (mesh.uv16 ? 0x10 : 0) |
                           (mesh.sharedColors ? 0x20 : 0) | (mesh.outlineBits ? 0x40 : 0);
      img.U32(mr + 60, meshFlags);
      img.I32(mr + 64, static_cast<int32_t>(mesh.vertices.size()));
      img.I32(mr + 68, static_cast<int32_t>(mesh.indices.size() / 3));
      faceTotal += mesh.indices.size() / 3;
      Bytes d;
      if (mesh.sharedColors) {
        // Shared colours take the first vertex's pair; an empty mesh stores 0xFFFFFFFF and 0.
        d.U32(mesh.vertices.empty() ? 0xFFFFFFFF : mesh.vertices[0].color);
        d.U32(mesh.vertices.empty() ? 0 : mesh.vertices[0].color2);
      }
      // Identity mapping: vertex v of the mesh is entry firstVertex + v in both the position data
      // and the normal data.
      for (size_t v = 0; v < mesh.vertices.size(); ++v) PutIndex(&d, posCode, firstVertex + static_cast<uint32_t>(v));
      for (size_t v = 0; v < mesh.vertices.size(); ++v) PutIndex(&d, normCode, firstVertex + static_cast<uint32_t>(v));
      if (!mesh.sharedColors)
        for (const Vertex& v : mesh.vertices) {
          d.U32(v.color);
          d.U32(v.color2);
        }
      // The same u and v are written for every UV set.
      for (const Vertex& v : mesh.vertices)
        for (int set = 0; set < mesh.uvSets; ++set) {
          if (mesh.uv16) {
            // 16-bit UVs map 0..1 onto 0..65535, clamped outside that range.
            d.U16(Quantise(v.u, 0, 1.0 / 65535.0));
            d.U16(Quantise(v.v, 0, 1.0 / 65535.0));
          } else {
            d.F32(v.u);
            d.F32(v.v);
          }
        }
      if (mesh.outlineBits) {
        std::vector<uint8_t> bits((mesh.vertices.size() + 7) / 8, 0);
        for (size_t v = 0; v < mesh.vertices.size(); ++v)
          if (!mesh.vertices[v].outline) bits[v / 8] |= static_cast<uint8_t>(1u << (v % 8));
        for (uint8_t b : bits) d.U8(b);
      }
      img.U32(mr + 72, putData(d));
      firstVertex += static_cast<uint32_t>(mesh.vertices.size());
    }
  }

  // Triangle lists.
  for (size_t l = 0; l < lists.size(); ++l) {
    const ListPlan& plan = lists[l];
    const uint32_t r = listAt[l];
    const Mesh& mesh = *meshes[plan.mesh];
    img.U32(r + 4, next(listAt, l));
    img.I32(r + 8, static_cast<int32_t>(l));
    img.U32(r + 12, meshAt[plan.mesh]);
    img.U16(r + 16, static_cast<uint16_t>(plan.type));
    // These width codes run 0, 1, 2 for 1, 2 and 4 bytes, unlike IndexCodeFor's 1, 2, 3. Refs
    // index the whole mesh, while local indices index only the list's refs.
    const uint32_t refCode = mesh.vertices.size() <= 256 ? 0 : mesh.vertices.size() <= 65536 ? 1 : 2;
    const uint32_t indexCode = plan.refs.size() <= 256 ? 0 : 1;
    img.U16(r + 18, static_cast<uint16_t>(refCode | (indexCode << 2)));
    img.U16(r + 20, static_cast<uint16_t>(plan.refs.size()));
    img.U16(r + 22, static_cast<uint16_t>(plan.indices.size()));
    Bytes d;
    // Types 1 and 2 start with the sorted bone list and its count; type 3 starts with only the
    // largest weight count.
    if (plan.type == 1 || plan.type == 2) {
      d.U16(static_cast<uint16_t>(plan.bones.size()));
      for (uint16_t b : plan.bones) d.U16(b);
    } else if (plan.type == 3) {
      d.U16(static_cast<uint16_t>(plan.maxBones));
    }
    for (uint32_t ref : plan.refs) {
      if (refCode == 0) d.U8(static_cast<uint8_t>(ref));
      else if (refCode == 1) d.U16(static_cast<uint16_t>(ref));
      else d.U32(ref);
    }
    for (uint16_t index : plan.indices) {
      if (indexCode == 0) d.U8(static_cast<uint8_t>(index));
      else d.U16(index);
    }
    img.U32(r + 24, putData(d));
    listVertexTotal += plan.refs.size();
    indexTotal += plan.indices.size();
    if (plan.type == 0) rigid += plan.refs.size();
    else if (plan.type == 1) skin4 += plan.refs.size();
    else if (plan.type == 2) skin8 += plan.refs.size();
    else freeBytes += plan.refs.size() * static_cast<uint64_t>((plan.maxBones * 8 + 47) / 16 * 16);
  }

  // Textures, materials, lights.
  for (size_t t = 0; t < model.textures.size(); ++t) {
    const Texture& tex = model.textures[t];
    const uint32_t r = textureAt[t];
    img.U32(r + 4, next(textureAt, t));
    img.U32(r + 8, strings.Add(tex.name));
    // Name offset 0 means none, so file names never sit at the very start of the strings.
    if (!tex.colorFile.empty()) {
      if (strings.data.empty()) strings.Add("");
      img.U32(r + 16, strings.Add(tex.colorFile));
    }
    if (!tex.alphaFile.empty()) img.U32(r + 20, strings.Add(tex.alphaFile));
    img.I32(r + 24, tex.bumpMap);
    img.F32(r + 28, tex.bumpScale);
    img.I32(r + 32, tex.addressU);
    img.I32(r + 36, tex.addressV);
    img.I32(r + 40, tex.filter);
    img.U32(r + 52, tex.flags);
    img.F32(r + 56, tex.scaleU);
    img.F32(r + 60, tex.scaleV);
  }
  for (size_t i = 0; i < model.materials.size(); ++i) {
    const Material& mat = model.materials[i];
    const uint32_t r = materialAt[i];
    putNamedHead(materialAt, i, mat.name);
    img.Color(r + 16, mat.diffuse);
    img.Color(r + 32, mat.ambient);
    img.Color(r + 48, mat.specular);
    img.Color(r + 64, mat.emissive);
    img.F32(r + 80, mat.power);
    // More than 8 layers throws before any layer is written. Each layer's texture number gets its
    // own 24-byte slot from +92.
    if (mat.textures.size() > 8) throw std::invalid_argument("at most 8 diffuse layers");
    img.I32(r + 88, static_cast<int32_t>(mat.textures.size()));
    for (size_t e = 0; e < mat.textures.size(); ++e) img.I32(r + 92 + 24 * e, mat.textures[e]);
    img.I32(r + 688, mat.blendMode);
    img.I32(r + 692, mat.blendParam);
    // The 48-byte toon block is allocated only when present, after all fixed regions, and is
    // linked from +712.
    if (mat.toon) {
      const Toon& t = *mat.toon;
      const uint32_t tb = img.Alloc(48);
      img.I32(tb, t.kind);
      img.I32(tb + 4, t.value4);
      img.I32(tb + 8, t.value8);
      img.I32(tb + 12, t.value12);
      img.I32(tb + 16, t.value16);
      img.U32(tb + 20, t.value20);
      img.Color(tb + 24, t.color);
      img.U32(tb + 40, t.value40);
      img.U8(tb + 44, t.sphereFlag);
      img.U8(tb + 45, t.sphereMode);
      img.U16(tb + 46, static_cast<uint16_t>(t.sphereTexture));
      img.U32(r + 712, tb);
    }
  }
  for (size_t i = 0; i < model.lights.size(); ++i) {
    const Light& light = model.lights[i];
    const uint32_t r = lightAt[i];
    putNamedHead(lightAt, i, light.name);
    img.U32(r + 16, light.value16);
    img.U32(r + 20, light.value20);
    img.Color(r + 24, light.color1);
    img.Color(r + 40, light.color2);
    img.Color(r + 56, light.color3);
    for (int k = 0; k < 7; ++k) img.F32(r + 72 + 4 * k, light.params[k]);
  }

  // Animations (grouped by set), their key sets, and the sets.
  std::vector<const Animation*> anims;
  for (const Animation& a : model.animations) anims.push_back(&a);
  // The stable sort by set keeps model order within each set and makes each set's animations
  // contiguous, so a set record can give its first animation and a count.
  std::stable_sort(anims.begin(), anims.end(), [](const Animation* a, const Animation* b) { return a->set < b->set; });
  size_t keySetCount = 0;
  for (const Animation* a : anims) keySetCount += a->keySets.size();
  // Key-set records are 20 bytes each, and keyNumber runs on across animations.
  const uint32_t keySetFirst = img.Alloc(20 * keySetCount);
  const std::vector<uint32_t> animAt = region(anims.size(), 28);
  const std::vector<uint32_t> setAt = region(model.animationSets.size(), 48);
  size_t keyNumber = 0;
  for (size_t a = 0; a < anims.size(); ++a) {
    const Animation& an = *anims[a];
    const uint32_t r = animAt[a];
    img.I32(r, static_cast<int32_t>(a));
    img.U32(r + 4, setAt.at(an.set));
    img.I32(r + 8, an.frame);
    img.U32(r + 12, an.value12);
    img.U32(r + 16, an.value16);
    img.I32(r + 20, static_cast<int32_t>(an.keySets.size()));
    img.U32(r + 24, an.keySets.empty() ? 0 : keySetFirst + 20 * static_cast<uint32_t>(keyNumber));
    for (const KeySet& k : an.keySets) {
      const uint32_t kr = keySetFirst + 20 * static_cast<uint32_t>(keyNumber++);
      img.U8(kr, k.type);
      img.U8(kr + 1, k.target);
      img.U16(kr + 2, k.flags);
      const int fpk = FloatsPerKey(k);
      const bool evenly = (k.flags & 8) != 0;
      // Flag 1 means a single key. Otherwise the key count is the value count divided by the
      // floats per key, or the number of times when a key has no floats: 12 values of type 1 give
      // 4 keys.
      const uint32_t keyCount = (k.flags & 1) ? 1
                                : fpk > 0 ? static_cast<uint32_t>(k.values.size() / fpk)
                                          : static_cast<uint32_t>(k.times.size());
      Bytes d;
      // Target 18 starts the data with a 16-bit number.
      if (k.target == 18) d.U16(static_cast<uint16_t>(k.targetNumber));
      if (!(k.flags & 1)) {
        // The key count is stored as a byte with flag 2, as 16 bits with flag 4, and otherwise as
        // 32 bits.
        if (k.flags & 2) d.U8(static_cast<uint8_t>(keyCount));
        else if (k.flags & 4) d.U16(static_cast<uint16_t>(keyCount));
        else d.U32(keyCount);
        // Evenly spaced keys store a start and a step instead of times. The start is 16 bits with
        // 0x10, left out with 0x20, and otherwise a float; the step is 16 bits with 0x40,
        // otherwise a float.
        if (evenly) {
          if (k.flags & 0x10) d.U16(static_cast<uint16_t>(std::lround(k.start)));
          else if (!(k.flags & 0x20)) d.F32(k.start);
          if (k.flags & 0x40) d.U16(static_cast<uint16_t>(std::lround(k.step)));
          else d.F32(k.step);
        } else {
          // Quantised times are read through MinByteValue and ScaleByteValue. With min 0x80 (0)
          // and scale 0x9A (1.0), time 30 is stored as 30.
          if (k.flags & 0x80) {
            d.U8(k.timeMin);
            d.U8(k.timeScale);
            for (uint32_t i = 0; i < keyCount; ++i)
              d.U16(Quantise(k.times.at(i), MinByteValue(k.timeMin), ScaleByteValue(k.timeScale)));
          } else {
            for (uint32_t i = 0; i < keyCount; ++i) d.F32(k.times.at(i));
          }
          // keyBytes adds four bytes per time and per value, whatever width was actually stored.
          keyBytes += 4ull * keyCount;
        }
      }
      const size_t valueCount = static_cast<size_t>(keyCount) * fpk;
      if (valueCount > 0) {
        // Quantised values: flag 0x200 maps -pi..pi and flag 0x400 maps 0..2pi onto 0..65535,
        // otherwise a stored min and scale byte pair is used. Value 0 under 0x200 gives
        // round(32767.5) = 32768.
        if (k.flags & 0x100) {
          if (k.flags & 0x200) {
            for (size_t i = 0; i < valueCount; ++i) d.U16(Quantise(k.values.at(i), -kPi, 2 * kPi / 65535.0));
          } else if (k.flags & 0x400) {
            for (size_t i = 0; i < valueCount; ++i) d.U16(Quantise(k.values.at(i), 0, 2 * kPi / 65535.0));
          } else {
            d.U8(k.valueMin);
            d.U8(k.valueScale);
            for (size_t i = 0; i < valueCount; ++i)
              d.U16(Quantise(k.values.at(i), MinByteValue(k.valueMin), ScaleByteValue(k.valueScale)));
          }
        } else {
          for (size_t i = 0; i < valueCount; ++i) d.F32(k.values.at(i));
        }
        keyBytes += 4ull * valueCount;
      }
      img.U32(kr + 4, putData(d));
    }
  }
  for (size_t s = 0; s < model.animationSets.size(); ++s) {
    const AnimationSet& set = model.animationSets[s];
    const uint32_t r = setAt[s];
    putNamedHead(setAt, s, set.name);
    img.U32(r + 16, set.value16);
    // The scan runs over the sorted list, so first is the set's lowest position and count is how
    // many animations it has.
    int count = 0, first = -1;
    for (size_t a = 0; a < anims.size(); ++a)
      if (anims[a]->set == static_cast<int>(s)) {
        if (first < 0) first = static_cast<int>(a);
        ++count;
      }
    img.I32(r + 20, count);
    img.U32(r + 24, first >= 0 ? animAt[first] : 0);
    img.U32(r + 44, set.flags);
  }

  // Shapes (grouped by frame).
  uint32_t shapeBlock = 0;
  if (!model.shapes.empty()) {
    std::vector<const Shape*> shapes;
    for (const Shape& s : model.shapes) shapes.push_back(&s);
    // Sorting by frame keeps each frame's shapes contiguous for the frame descriptors below.
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape* a, const Shape* b) { return a->frame < b->frame; });
    size_t shapeMeshCount = 0;
    for (const Shape* s : shapes) shapeMeshCount += s->meshes.size();
    shapeBlock = img.Alloc(64);
    const std::vector<uint32_t> shapeAt = region(shapes.size(), 28);
    const std::vector<uint32_t> shapeMeshAt = region(shapeMeshCount, 28);
    // The stride is at least 28 bytes, room for the seven 32-bit values each shape vertex stores;
    // the rest of a wider stride stays zero.
    const int stride = std::max(model.shapeVertexStride, 28);
    size_t vertexTotal = 0, sm = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
      const Shape& s = *shapes[i];
      const uint32_t r = shapeAt[i];
      putNamedHead(shapeAt, i, s.name);
      img.U32(r + 16, frameAt.at(s.frame));
      img.U32(r + 20, s.value20);
      // sm counts shape meshes across all shapes, so it indexes the single shared region.
      img.U32(r + 24, s.meshes.empty() ? 0 : shapeMeshAt[sm]);
      for (const ShapeMesh& mesh : s.meshes) {
        const uint32_t mr = shapeMeshAt[sm];
        img.U32(mr + 4, next(shapeMeshAt, sm));
        img.I32(mr + 8, static_cast<int32_t>(sm));
        img.U32(mr + 12, meshAt.at(mesh.mesh));
        img.I32(mr + 20, static_cast<int32_t>(mesh.vertices.size()));
        if (!mesh.vertices.empty()) {
          const uint32_t va = img.Alloc(static_cast<size_t>(stride) * mesh.vertices.size());
          for (size_t v = 0; v < mesh.vertices.size(); ++v)
            for (int k = 0; k < 7; ++k) img.U32(va + stride * v + 4 * k, mesh.vertices[v][k]);
          img.U32(mr + 24, va);
          vertexTotal += mesh.vertices.size();
        }
        ++sm;
      }
    }
    img.I32(shapeBlock + 8, static_cast<int32_t>(shapes.size()));
    img.U32(shapeBlock + 12, firstOf(shapeAt));
    img.I32(shapeBlock + 16, static_cast<int32_t>(shapeMeshCount));
    img.U32(shapeBlock + 20, firstOf(shapeMeshAt));
    img.I32(shapeBlock + 24, static_cast<int32_t>(vertexTotal));
    img.U32(shapeBlock + 40, model.shapeValue40);
    img.I32(shapeBlock + 44, stride);
    for (int k = 0; k < 4; ++k) img.U32(shapeBlock + 48 + 4 * k, model.shapeValues48[k]);
    // Frame shape descriptors.
    for (int f = 0; f < frameCount; ++f) {
      int count = 0, first = -1;
      for (size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i]->frame == f) {
          if (first < 0) first = static_cast<int>(i);
          ++count;
        }
      if (count == 0) continue;
      const uint32_t desc = img.Alloc(8);
      img.I32(desc, count);
      img.U32(desc + 4, shapeAt[first]);
      img.U32(frameAt[f] + 216, desc);
    }
  }

  // Physics.
  uint32_t physicsBlock = 0;
  if (model.physics) {
    // The physics block holds the gravity, then the body count and first body, then the joint
    // count and first joint.
    physicsBlock = img.Alloc(20);
    const std::vector<uint32_t> bodyAt = region(model.bodies.size(), 96);
    const std::vector<uint32_t> jointAt = region(model.joints.size(), 120);
    img.F32(physicsBlock, model.gravity);
    img.I32(physicsBlock + 4, static_cast<int32_t>(bodyAt.size()));
    img.U32(physicsBlock + 8, firstOf(bodyAt));
    img.I32(physicsBlock + 12, static_cast<int32_t>(jointAt.size()));
    img.U32(physicsBlock + 16, firstOf(jointAt));
    for (size_t i = 0; i < bodyAt.size(); ++i) {
      const RigidBody& body = model.bodies[i];
      putNamedHead(bodyAt, i, body.name);
      img.U32(bodyAt[i] + 16, frameAt.at(body.frame));
      for (int k = 0; k < 19; ++k) img.U32(bodyAt[i] + 20 + 4 * k, body.params[k]);
    }
    for (size_t i = 0; i < jointAt.size(); ++i) {
      const Joint& joint = model.joints[i];
      putNamedHead(jointAt, i, joint.name);
      // Joint ends are body offsets looked up with at(), so a body number outside the list throws.
      img.U32(jointAt[i] + 16, bodyAt.at(joint.bodyA));
      img.U32(jointAt[i] + 20, bodyAt.at(joint.bodyB));
      for (int k = 0; k < 24; ++k) img.U32(jointAt[i] + 24 + 4 * k, joint.params[k]);
    }
  }

  // Strings last, then the header.
  const uint32_t stringAt = img.Alloc(strings.data.size());
  if (!strings.data.empty()) std::memcpy(img.b.data() + stringAt, strings.data.data(), strings.data.size());

  img.U32(8, model.modelValue8);
  img.U32(16, static_cast<uint32_t>(4 * block1.size()));
  img.U32(20, static_cast<uint32_t>(4 * block2.size()));
  img.U32(24, block1.empty() ? 0 : block1At);
  img.U32(28, block2.empty() ? 0 : block2At);
  img.I32(32, frameCount);
  img.U32(36, firstOf(frameAt));
  img.I32(40, static_cast<int32_t>(tops.size()));
  img.U32(44, tops.empty() ? 0 : frameAt[tops.front()]);
  img.U32(48, tops.empty() ? 0 : frameAt[tops.back()]);
  img.I32(52, static_cast<int32_t>(skinBoneCount));
  img.U32(56, skinBoneCount ? skinRefFirst : 0);
  img.I32(60, static_cast<int32_t>(materialAt.size()));
  img.U32(64, firstOf(materialAt));
  img.I32(68, static_cast<int32_t>(textureAt.size()));
  img.U32(72, firstOf(textureAt));
  img.I32(76, static_cast<int32_t>(meshAt.size()));
  img.U32(80, firstOf(meshAt));
  img.I32(84, static_cast<int32_t>(lightAt.size()));
  img.U32(88, firstOf(lightAt));
  img.I32(92, static_cast<int32_t>(skinBoneCount));
  img.U32(96, skinBoneCount ? skinBoneFirst : 0);
  img.I32(100, static_cast<int32_t>(skinBoneCount));
  img.U32(104, skinBoneCount ? skinUseFirst : 0);
  img.I32(108, static_cast<int32_t>(lists.size()));
  img.U32(112, firstOf(listAt));
  img.I32(124, static_cast<int32_t>(rigid));
  img.I32(128, static_cast<int32_t>(skin4));
  img.I32(132, static_cast<int32_t>(skin8));
  img.I32(136, static_cast<int32_t>(freeBytes));
  img.I32(140, static_cast<int32_t>(positionBytes));
  img.I32(144, static_cast<int32_t>(normalTotal));
  img.I32(152, static_cast<int32_t>(faceTotal));
  img.I32(156, static_cast<int32_t>(listVertexTotal));
  img.I32(160, static_cast<int32_t>(indexTotal));
  img.U32(164, model.modelValue164);
  img.U32(168, model.modelValue168);
  // Total UTF-16 units over every name use, duplicates included.
  img.I32(172, static_cast<int32_t>(strings.units));
  img.U32(176, stringAt);
  img.I32(180, static_cast<int32_t>(keyBytes));
  img.I32(192, static_cast<int32_t>(keySetCount));
  // 20 and 28 are the key-set and animation record sizes.
  img.I32(196, 20);
  img.U32(200, keySetCount ? keySetFirst : 0);
  img.I32(204, static_cast<int32_t>(anims.size()));
  img.I32(208, 28);
  img.U32(212, firstOf(animAt));
  img.I32(216, static_cast<int32_t>(setAt.size()));
  img.U32(220, firstOf(setAt));
  img.U32(240, shapeBlock);
  img.U32(244, physicsBlock);
  img.U8(248, model.modelByte248);
  img.U8(249, model.utf8Names ? 1 : 0);
  return img.b;
}

// Drops the image's first four bytes and writes the magic in their place. The rest goes through
// CompressLz or into an escaped literal stream.
std::vector<uint8_t> PackMv1Image(const std::vector<uint8_t>& image, bool compress) {
  if (image.size() < 4) throw std::invalid_argument("an image starts with 4 unused bytes");
  const uint8_t* body = image.data() + 4;
  const size_t size = image.size() - 4;
  std::vector<uint8_t> stream;
  if (compress) {
    if (!CompressLz(body, size, &stream)) throw std::runtime_error("body too large");
  } else {
    // Literals only: the escape byte is the least used value, doubled where it occurs.
    size_t counts[256] = {};
    for (size_t i = 0; i < size; ++i) ++counts[body[i]];
    // min_element picks the first least-counted value, so when some byte value is missing from the
    // body, the lowest such value becomes the escape and nothing is doubled.
    uint8_t escape = static_cast<uint8_t>(std::min_element(counts, counts + 256) - counts);
    // The nine-byte prefix is filled in once the stream is known: decoded size, encoded size
    // including the prefix, and the escape byte. A body of 41 41 42 gives escape 00, a 12-byte
    // stream, and sizes 3 and 12.
    stream.resize(9);
    for (size_t i = 0; i < size; ++i) {
      stream.push_back(body[i]);
      if (body[i] == escape) stream.push_back(escape);
    }
    uint32_t decoded = static_cast<uint32_t>(size), encoded = static_cast<uint32_t>(stream.size());
    std::memcpy(stream.data(), &decoded, 4);
    std::memcpy(stream.data() + 4, &encoded, 4);
    stream[8] = escape;
  }
  std::vector<uint8_t> file(4 + stream.size());
  std::memcpy(file.data(), "MV11", 4);
  std::memcpy(file.data() + 4, stream.data(), stream.size());
  return file;
}

// Builds the image, then packs it; exceptions from either step pass through to the caller.
std::vector<uint8_t> WriteMv1(const Model& model, bool compress) {
  return PackMv1Image(BuildMv1Image(model), compress);
}

}  // namespace mv1w
