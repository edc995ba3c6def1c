/*
 * Keeps ModelBase data behind handles and derives from it what drawing needs: frame matrices and
 * their inverses, mesh translucency, smoothed normals and tangents, built list vertices with
 * optional skinning, and outline indices. Frames, meshes and lists point into flat shared arrays
 * by first index and count. BuildTriangleListVertices reads the world and inverse world matrices
 * that ComputeModelBaseFrameMatrices writes, so that call runs first.
 */
#include "kit/model_base.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "handle_table.h"
#include "kit/math.h"

namespace {
// The ModelBase is held by shared_ptr so that GetModelBase can hand out a pointer that outlives
// removal of the handle.
struct ModelBaseObject : KitObject {
  std::shared_ptr<ModelBase> base = std::make_shared<ModelBase>();
};

std::shared_ptr<ModelBaseObject> FindBaseObject(KitHandle handle) {
  return FindKitObjectAs<ModelBaseObject>(handle, HandleKind::ModelBase);
}

// Copies a 4x3 bone matrix stored column by column into a row-vector Matrix4.
Matrix4 BoneMatrix(const ModelBaseSkinBone& bone) {
  Matrix4 m;
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 4; ++row) m.m[row][column] = bone.boneMatrix[column][row];
  // The fourth column is set to (0,0,0,1), so row 3 carries the bone's translation.
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0;
  m.m[3][3] = 1;
  return m;
}

const ModelBaseFrame* FrameOfMesh(const ModelBase& base, const ModelBaseMesh& mesh) {
  if (mesh.frame < 0 || static_cast<size_t>(mesh.frame) >= base.frames.size()) return nullptr;
  return &base.frames[mesh.frame];
}
}  // namespace

ModelLoadSettings& GetModelLoadDefaults() {
  // One process-wide settings object; callers change it through the returned reference.
  static ModelLoadSettings defaults;
  return defaults;
}

const char16_t* ModelBase::Name(int32_t start) const {
  if (start < 0 || static_cast<size_t>(start) >= nameArea.size()) return u"";
  return nameArea.data() + start;
}

KitHandle CreateKitHandle(int32_t type, int32_t asyncFlag, int32_t /*reserved*/) {
  // Any other type gives -1. A non-zero asyncFlag leaves loadState at 1 until EndHandleAsyncLoad
  // is called.
  if (type != kModelBaseHandleType) return -1;
  auto object = std::make_shared<ModelBaseObject>();
  object->loadState = asyncFlag != 0 ? 1 : 0;
  return AddKitObject(HandleKind::ModelBase, object);
}

int EndHandleAsyncLoad(KitHandle handle) {
  auto object = FindBaseObject(handle);
  if (!object) return -1;
  int expected = 1;
  // Only a pending 1 becomes 0, so a handle already marked failed stays at -1; the call succeeds
  // either way.
  object->loadState.compare_exchange_strong(expected, 0);
  return 0;
}

int DestroyKitHandle(KitHandle handle) {
  auto object = FindBaseObject(handle);
  if (!object) return -1;
  object->loadState = -1;  // anyone still holding the object sees it failed
  return RemoveKitObject(handle) ? 0 : -1;
}

std::shared_ptr<ModelBase> GetModelBase(KitHandle handle) {
  auto object = FindBaseObject(handle);
  if (!object) return nullptr;
  // Aliasing constructor: the pointer addresses the ModelBase but shares ownership of the whole
  // object, which keeps it alive after the handle is deleted.
  return std::shared_ptr<ModelBase>(object, object->base.get());
}

Matrix4 MakeOrderedRotation(Vector3 angles, int32_t rotationOrder) {
  const Matrix4 x = MakeRotationX(angles.x), y = MakeRotationY(angles.y),
                z = MakeRotationZ(angles.z);
  switch (rotationOrder) {
    // The left factor applies first: order 0 is X, then Y, then Z, and order 4 is Z, then X, then
    // Y. Any order outside 0-5 gives no rotation.
    case 0: return MultiplyMatrices(MultiplyMatrices(x, y), z);
    case 1: return MultiplyMatrices(MultiplyMatrices(x, z), y);
    case 2: return MultiplyMatrices(MultiplyMatrices(y, z), x);
    case 3: return MultiplyMatrices(MultiplyMatrices(y, x), z);
    case 4: return MultiplyMatrices(MultiplyMatrices(z, x), y);
    case 5: return MultiplyMatrices(MultiplyMatrices(z, y), x);
    default: return MakeIdentityMatrix();
  }
}

Matrix4 MakeFrameLocalMatrix(const ModelBaseFrame& frame) {
  // Applied in turn: scale, optional inner rotation, rotation, optional outer rotation, then
  // translation, with each rotation in the frame's own axis order.
  Matrix4 m = MakeScaleMatrix(frame.scale);
  if (frame.hasInnerRotation)
    m = MultiplyMatrices(m, MakeOrderedRotation(frame.innerRotation, frame.rotationOrder));
  m = MultiplyMatrices(m, MakeOrderedRotation(frame.rotation, frame.rotationOrder));
  if (frame.hasOuterRotation)
    m = MultiplyMatrices(m, MakeOrderedRotation(frame.outerRotation, frame.rotationOrder));
  return MultiplyMatrices(m, MakeTranslationMatrix(frame.translation));
}

void ComputeModelBaseFrameMatrices(ModelBase& base) {
  for (size_t i = 0; i < base.frames.size(); ++i) {
    ModelBaseFrame& frame = base.frames[i];
    // A frame's local matrix applies before its parent's world matrix. A frame whose parent is
    // negative, or not below its own index, is treated as a root.
    frame.localMatrix = MakeFrameLocalMatrix(frame);
    // The reader guarantees parent < own index, so the parent's world matrix is ready.
    if (frame.parent >= 0 && static_cast<size_t>(frame.parent) < i)
      frame.worldMatrix = MultiplyMatrices(frame.localMatrix, base.frames[frame.parent].worldMatrix);
    else
      frame.worldMatrix = frame.localMatrix;
    // A world matrix that cannot be inverted gets identity as its inverse.
    if (!InvertMatrix(frame.worldMatrix, &frame.inverseWorldMatrix))
      frame.inverseWorldMatrix = MakeIdentityMatrix();
  }
}

void ClassifyMeshTranslucency(ModelBase& base) {
  for (ModelBaseMesh& mesh : base.meshes) {
    // Every mesh starts translucent and is marked opaque only after all checks pass: a valid
    // material, blendMode 1 with blendParam 255, full alpha, and, when diffuse layers exist, a
    // valid first texture without translucent pixels.
    mesh.translucent = true;
    if (mesh.material < 0 || static_cast<size_t>(mesh.material) >= base.materials.size()) continue;
    const ModelBaseMaterial& material = base.materials[mesh.material];
    if (material.blendMode != 1 || material.blendParam != 255) continue;
    // With vertex diffuse on, full alpha means a vertexAlpha of 0; otherwise the material's
    // diffuse alpha must be exactly 1.
    bool fullAlpha = mesh.useVertexDiffuse != 0 ? mesh.vertexAlpha == 0
                                                : material.diffuseColor.a == 1.0f;
    if (!fullAlpha) continue;
    if (material.diffuseLayerCount > 0) {
      int32_t texture = material.diffuseLayers[0].texture;
      if (texture < 0 || static_cast<size_t>(texture) >= base.textures.size()) continue;
      if (base.textures[texture].translucentPixels) continue;
    }
    mesh.translucent = false;
  }
}

void SetupModelBatchDrawing(ModelBase& base) {
  // Every list is already resolved into one vertex layout, which is what batching needs.
  base.batchPrepared = true;
}

// Adds each face's unit normal to the stored normal of all three corners, then normalizes every
// normal of the frame, so corners that share a normal index are smoothed together. Normals are
// expected to be zeroed first, as RecalculateModelBaseNormals does.
void AddFaceNormals(ModelBase& base, int32_t frameIndex) {
  ModelBaseFrame& frame = base.frames[frameIndex];
  for (int32_t m = 0; m < frame.meshCount; ++m) {
    const ModelBaseMesh& mesh = base.meshes[frame.firstMesh + m];
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
      const ModelBaseFace& face = base.faces[mesh.firstFace + f];
      const ModelBaseMeshVertex* v[3];
      // Face corners count from the mesh's first vertex, while position and normal indices count
      // from the frame's first entries.
      for (int k = 0; k < 3; ++k) v[k] = &base.meshVertices[mesh.firstVertex + face.vertices[k]];
      Vector3 p0 = base.positions[frame.firstPosition + v[0]->positionIndex];
      Vector3 p1 = base.positions[frame.firstPosition + v[1]->positionIndex];
      Vector3 p2 = base.positions[frame.firstPosition + v[2]->positionIndex];
      Vector3 n = NormalizeVector(CrossVectors(SubtractVectors(p1, p0), SubtractVectors(p2, p0)));
      for (int k = 0; k < 3; ++k) {
        Vector3& target = base.normals[frame.firstNormal + v[k]->normalIndex].normal;
        target = AddVectors(target, n);
      }
    }
  }
  for (int32_t i = 0; i < frame.normalCount; ++i) {
    Vector3& n = base.normals[frame.firstNormal + i].normal;
    n = NormalizeVector(n);
  }
}

void ComputeMeshTangents(ModelBase& base, int32_t meshIndex) {
  const ModelBaseMesh& mesh = base.meshes[meshIndex];
  const ModelBaseFrame* frame = FrameOfMesh(base, mesh);
  if (!frame || frame->normalCount == 0) return;
  // Each mesh vertex has uvStride floats, and the first two are taken as u and v; a mesh without
  // UVs gives 0 for both.
  const int32_t uvStride = mesh.uvSetCount * mesh.uvUnitCount;
  auto uvOf = [&](uint32_t vertex, float* u, float* v) {
    if (uvStride == 0) {
      *u = *v = 0;
      return;
    }
    const float* uv = &base.meshUvs[mesh.firstUv + static_cast<size_t>(vertex) * uvStride];
    *u = uv[0];
    *v = uv[1];
  };
  // Tangents and binormals of this mesh's normals are cleared first because the face loop adds
  // into them.
  for (int32_t i = 0; i < mesh.vertexCount; ++i) {
    ModelBaseNormal& n = base.normals[frame->firstNormal + base.meshVertices[mesh.firstVertex + i].normalIndex];
    n.tangent = n.binormal = Vector3{};
  }
  for (int32_t f = 0; f < mesh.faceCount; ++f) {
    const ModelBaseFace& face = base.faces[mesh.firstFace + f];
    Vector3 p[3];
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      const ModelBaseMeshVertex& mv = base.meshVertices[mesh.firstVertex + face.vertices[k]];
      p[k] = base.positions[frame->firstPosition + mv.positionIndex];
      uvOf(face.vertices[k], &u[k], &v[k]);
    }
    Vector3 e1 = SubtractVectors(p[1], p[0]), e2 = SubtractVectors(p[2], p[0]);
    // Example: edges (1,0,0) and (0,1,0) with UV deltas (1,0) and (0,1) give det 1, tangent
    // (1,0,0) and binormal (0,1,0).
    float du1 = u[1] - u[0], dv1 = v[1] - v[0], du2 = u[2] - u[0], dv2 = v[2] - v[0];
    float det = du1 * dv2 - du2 * dv1;
    if (std::fabs(det) < 1e-12f) continue;
    float r = 1.0f / det;
    Vector3 t = ScaleVector(SubtractVectors(ScaleVector(e1, dv2), ScaleVector(e2, dv1)), r);
    Vector3 b = ScaleVector(SubtractVectors(ScaleVector(e2, du1), ScaleVector(e1, du2)), r);
    for (int k = 0; k < 3; ++k) {
      const ModelBaseMeshVertex& mv = base.meshVertices[mesh.firstVertex + face.vertices[k]];
      ModelBaseNormal& n = base.normals[frame->firstNormal + mv.normalIndex];
      n.tangent = AddVectors(n.tangent, t);
      n.binormal = AddVectors(n.binormal, b);
    }
  }
  for (int32_t i = 0; i < mesh.vertexCount; ++i) {
    ModelBaseNormal& n = base.normals[frame->firstNormal + base.meshVertices[mesh.firstVertex + i].normalIndex];
    // Keep the tangent perpendicular to the normal.
    Vector3 t = SubtractVectors(n.tangent, ScaleVector(n.normal, DotVectors(n.normal, n.tangent)));
    // A tangent parallel to the normal, or zero, keeps its summed value; otherwise the binormal is
    // rebuilt as normal cross tangent, not kept from the sums.
    if (DotVectors(t, t) < 1e-12f) continue;
    n.tangent = NormalizeVector(t);
    n.binormal = NormalizeVector(CrossVectors(n.normal, n.tangent));
  }
}

// Writes one built vertex per list entry, starting at firstBuiltVertex, and returns false on the
// first out-of-range reference, leaving the entries already written.
bool BuildTriangleListVertices(ModelBase& base, int32_t listIndex) {
  ModelBaseTriangleList& list = base.triangleLists[listIndex];
  const ModelBaseMesh& mesh = base.meshes[list.mesh];
  const ModelBaseFrame* frame = FrameOfMesh(base, mesh);
  if (!frame) return false;
  const int32_t uvStride = mesh.uvSetCount * mesh.uvUnitCount;
  // Bone offset times bone frame, once per bone of the frame.
  std::vector<Matrix4> boneMatrices;
  // Skinning applies only to a list with a non-zero vertexType in a frame that has weights; each
  // bone matrix is the bone's offset followed by its frame's world matrix.
  if (list.vertexType != 0 && frame->weightsPerPosition > 0) {
    boneMatrices.resize(frame->skinBoneRefCount);
    for (int32_t k = 0; k < frame->skinBoneRefCount; ++k) {
      const ModelBaseSkinBone& bone = base.skinBones[base.skinBoneRefs[frame->skinBoneRefStart + k]];
      boneMatrices[k] = MultiplyMatrices(BoneMatrix(bone), base.frames[bone.boneFrame].worldMatrix);
    }
  }
  for (int32_t i = 0; i < list.vertexCount; ++i) {
    uint32_t ref = base.listVertexRefs[list.firstVertexRef + i];
    if (ref >= static_cast<uint32_t>(mesh.vertexCount)) return false;
    const ModelBaseMeshVertex& mv = base.meshVertices[mesh.firstVertex + ref];
    if (mv.positionIndex >= static_cast<uint32_t>(frame->positionCount) ||
        mv.normalIndex >= static_cast<uint32_t>(frame->normalCount))
      return false;
    ModelBaseListVertex& out = base.listVertices[list.firstBuiltVertex + i];
    Vector3 p = base.positions[frame->firstPosition + mv.positionIndex];
    Vector3 n = base.normals[frame->firstNormal + mv.normalIndex].normal;
    if (list.vertexType != 0 && frame->weightsPerPosition > 0) {
      Vector3 skinnedP{}, skinnedN{};
      float total = 0;
      // A position's slots are consecutive; a negative bone ends them and a zero weight is
      // skipped. Example: weights 0.25 and 0.75 give 0.25*p1 + 0.75*p2.
      const ModelBaseWeight* slots = base.weights.data() + frame->firstWeightSlot(mv.positionIndex);
      for (int32_t s = 0; s < frame->weightsPerPosition; ++s) {
        const ModelBaseWeight& ws = slots[s];
        if (ws.bone < 0) break;
        if (ws.weight == 0) continue;
        if (ws.bone >= frame->skinBoneRefCount) return false;
        const Matrix4& m = boneMatrices[ws.bone];
        skinnedP = AddVectors(skinnedP, ScaleVector(TransformPoint(p, m), ws.weight));
        skinnedN = AddVectors(skinnedN, ScaleVector(TransformDirection(n, m), ws.weight));
        total += ws.weight;
      }
      // The sums are not divided by total; total only shows whether any slot applied, and with
      // none the unskinned p and n are kept.
      if (total > 0) {
        // Skinned results are in model space; the list keeps its frame's space.
        p = TransformPoint(skinnedP, frame->inverseWorldMatrix);
        n = NormalizeVector(TransformDirection(skinnedN, frame->inverseWorldMatrix));
      }
    }
    out.position = p;
    out.normal = n;
    if (uvStride > 0) {
      const float* uv = &base.meshUvs[mesh.firstUv + static_cast<size_t>(ref) * uvStride];
      out.u = uv[0];
      out.v = uv[1];
    }
    out.diffuse = mv.colors[0];
    out.outline = mv.outline;
  }
  return true;
}

void BuildOutlineTriangleIndices(ModelBase& base, int32_t listIndex) {
  ModelBaseTriangleList& list = base.triangleLists[listIndex];
  list.outlineIndexCount = 0;
  // Walks whole triangles, so one or two trailing indices are ignored. A triangle is copied only
  // when all three indices are in range and each corner's outline is at least 0.0001. Copies are
  // packed from firstIndex, so outlineIndexCount stays a multiple of 3.
  for (int32_t i = 0; i + 2 < list.indexCount; i += 3) {
    bool outlined = true;
    for (int k = 0; k < 3; ++k) {
      uint16_t index = base.listIndices[list.firstIndex + i + k];
      if (index >= list.vertexCount ||
          base.listVertices[list.firstBuiltVertex + index].outline < 0.0001f)
        outlined = false;
    }
    if (!outlined) continue;
    for (int k = 0; k < 3; ++k)
      base.outlineIndices[list.firstIndex + list.outlineIndexCount++] =
          base.listIndices[list.firstIndex + i + k];
  }
}

int OptimizeModelBaseVertices(KitHandle handle) {
  auto base = GetModelBase(handle);
  if (!base) return -1;
  // Points every mesh vertex at the first position with the same coordinates and weights.
  for (const ModelBaseFrame& frame : base->frames) {
    if (frame.positionCount == 0) continue;
    // The key is the raw bytes of the position followed by its weight slots, so only bit-identical
    // entries merge, and emplace keeps the first index. Example: positions 0, 1 and 2, where 2
    // equals 0, give remap {0, 1, 0}.
    std::unordered_map<std::string, uint32_t> first;
    std::vector<uint32_t> remap(frame.positionCount);
    for (int32_t i = 0; i < frame.positionCount; ++i) {
      std::string key(reinterpret_cast<const char*>(&base->positions[frame.firstPosition + i]),
                      sizeof(Vector3));
      if (frame.weightsPerPosition > 0)
        key.append(reinterpret_cast<const char*>(&base->weights[frame.firstWeightSlot(i)]),
                   sizeof(ModelBaseWeight) * frame.weightsPerPosition);
      remap[i] = first.emplace(key, static_cast<uint32_t>(i)).first->second;
    }
    for (int32_t m = 0; m < frame.meshCount; ++m) {
      ModelBaseMesh& mesh = base->meshes[frame.firstMesh + m];
      // Meshes whose frame field differs are skipped, and an index beyond the count is left as it
      // is; no positions are removed.
      if (mesh.frame != frame.index) continue;
      for (int32_t v = 0; v < mesh.vertexCount; ++v) {
        ModelBaseMeshVertex& mv = base->meshVertices[mesh.firstVertex + v];
        if (mv.positionIndex < remap.size()) mv.positionIndex = remap[mv.positionIndex];
      }
    }
  }
  return 0;
}

int RecalculateModelBaseNormals(KitHandle handle, float /*smoothingAngle*/, int32_t /*asyncFlag*/) {
  auto base = GetModelBase(handle);
  if (!base) return -1;
  // Smooth normals shared through the stored normal indices.
  for (size_t f = 0; f < base->frames.size(); ++f) {
    ModelBaseFrame& frame = base->frames[f];
    // Frames without positions or normals keep their normals; the others are zeroed, then rebuilt
    // from face normals.
    if (frame.positionCount == 0 || frame.normalCount == 0) continue;
    for (int32_t i = 0; i < frame.normalCount; ++i) base->normals[frame.firstNormal + i].normal = {};
    AddFaceNormals(*base, static_cast<int32_t>(f));
  }
  // Tangents are then rebuilt for every mesh; ComputeMeshTangents skips a mesh whose frame is
  // missing or has no normals.
  for (size_t m = 0; m < base->meshes.size(); ++m) ComputeMeshTangents(*base, static_cast<int32_t>(m));
  return 0;
}
