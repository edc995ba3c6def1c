// From a finished model base to the geometry the kit draws and collides with.
#include <cstring>

#include "files/mv1/mv1.h"
#include "kit/math.h"
#include "kit/strings.h"

namespace {

// Channels come from packed ARGB: red is bits 16-23, green 8-15, blue 0-7 and alpha 24-31, each
// divided by 255. For example, 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.502.
FloatColor UnpackColor(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
          static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
          static_cast<float>(argb >> 24) / 255.0f};
}

// Texture addressing of the file (1 wrap, 2 mirror, 3 clamp, 4 border, 5 mirror once).
int AddressMode(int32_t mode) {
  // Mirror and mirror once map to 1, clamp and border to 2, and wrap or any other code to 0.
  switch (mode) {
    case 2: case 5: return 1;
    case 3: case 4: return 2;
    default: return 0;
  }
}

int DiffuseTexture(const ModelBase& base, const ModelBaseMaterial& material) {
  // Only the first diffuse layer counts. The result is -1 when there are no layers or when its
  // index falls outside base.textures, so a result of 0 or more can index textures directly.
  if (material.diffuseLayerCount <= 0) return -1;
  int32_t texture = material.diffuseLayers[0].texture;
  return texture >= 0 && static_cast<size_t>(texture) < base.textures.size() ? texture : -1;
}

}  // namespace

// out is reset first. Textures and materials are then copied in file order, so the indices that
// materials and meshes hold keep naming the same entries.
int ConvertModelBaseToGeometry(const ModelBase& base, ModelGeometry* out) {
  *out = ModelGeometry{};
  out->textures.reserve(base.textures.size());
  for (const ModelBaseTexture& t : base.textures) {
    ModelTexture tex;
    tex.image = t.image;
    tex.usedFallback = t.usedFallback;
    // Filter code 0 stays 0; every other code becomes 1.
    tex.filter = t.filterMode == 0 ? 0 : 1;
    tex.addressU = AddressMode(t.addressModeU);
    tex.addressV = AddressMode(t.addressModeV);
    out->textures.push_back(std::move(tex));
  }
  out->materials.reserve(base.materials.size());
  for (const ModelBaseMaterial& m : base.materials) {
    ModelMaterial mat;
    mat.name = Utf16ToUtf8(base.Name(m.name));
    mat.diffuse = m.diffuseColor;
    mat.ambient = m.ambientColor;
    mat.specular = m.specularColor;
    mat.emissive = m.emissiveColor;
    mat.power = m.specularPower;
    mat.diffuseTexture = DiffuseTexture(base, m);
    out->materials.push_back(std::move(mat));
  }
  out->frames.resize(base.frames.size());
  for (size_t f = 0; f < base.frames.size(); ++f) {
    const ModelBaseFrame& bf = base.frames[f];
    ModelFrame& frame = out->frames[f];
    frame.name = Utf16ToUtf8(base.Name(bf.name));
    frame.parent = bf.parent;
    frame.localMatrix = bf.localMatrix;
    frame.worldMatrix = bf.worldMatrix;
    frame.visible = (bf.frameFlags & 1) != 0;
    // Counts triangles across all meshes of one frame, so polygonIndex numbers are frame-wide and
    // restart at 0 for the next frame.
    int32_t polygon = 0;
    for (int32_t i = 0; i < bf.meshCount; ++i) {
      const ModelBaseMesh& mesh = base.meshes[bf.firstMesh + i];
      ModelMesh out_mesh;
      out_mesh.material = mesh.material;
      out_mesh.visible = mesh.visible != 0;
      // Both are the mesh's own: other meshes of its material keep theirs.
      out_mesh.useVertexColor = mesh.useVertexDiffuse != 0;
      out_mesh.translucent = mesh.translucent;
      out_mesh.vertexAlpha = mesh.vertexAlpha != 0 ? 1 : 0;
      // A mesh with no valid material, or whose material has no diffuse texture, keeps a UV scale
      // of 1.
      float scaleU = 1, scaleV = 1;
      if (mesh.material >= 0 && static_cast<size_t>(mesh.material) < base.materials.size()) {
        int texture = DiffuseTexture(base, base.materials[mesh.material]);
        if (texture >= 0) {
          scaleU = base.textures[texture].textureScaleU;
          scaleV = base.textures[texture].textureScaleV;
        }
      }
      for (int32_t l = 0; l < mesh.triangleListCount; ++l) {
        const ModelBaseTriangleList& list = base.triangleLists[mesh.firstTriangleList + l];
        // The vertices of every list of the mesh go into one array. Adding first turns list-local
        // indices into mesh ones: index 2 of a list that follows a 10-vertex list becomes 12.
        const uint32_t first = static_cast<uint32_t>(out_mesh.vertices.size());
        for (int32_t v = 0; v < list.vertexCount; ++v) {
          const ModelBaseListVertex& lv = base.listVertices[list.firstBuiltVertex + v];
          ModelVertex vertex;
          vertex.position = lv.position;
          // Quantised normals are only nearly unit; a missing normal stays 0.
          const float length = GetVectorLength(lv.normal);
          vertex.normal = length > 1e-6f ? ScaleVector(lv.normal, 1.0f / length) : lv.normal;
          vertex.u = lv.u * scaleU;
          vertex.v = lv.v * scaleV;
          vertex.color = UnpackColor(lv.diffuse);
          out_mesh.vertices.push_back(vertex);
        }
        // Only whole triangles are taken; a trailing one or two indices are dropped.
        for (int32_t k = 0; k + 2 < list.indexCount; k += 3) {
          for (int j = 0; j < 3; ++j)
            out_mesh.indices.push_back(first + base.listIndices[list.firstIndex + k + j]);
          out_mesh.polygonIndex.push_back(polygon++);
        }
      }
      frame.meshes.push_back(std::move(out_mesh));
    }
  }
  return 0;
}

int ReadMv1ModelFile(const uint8_t* data, size_t size, const char16_t* path, ModelGeometry* out) {
  // Anything without the signature is reported as 1, meaning not an MV1 file, before any work is
  // done.
  if (!data || size < 4 || std::memcmp(data, kMv1Signature, 4) != 0) return 1;
  ModelLoadSettings settings = GetModelLoadDefaults();
  settings.fileImage = data;
  settings.fileSize = size;
  settings.filePath = path ? path : u"";
  // Textures are named relative to the model's folder.
  const size_t cut = settings.filePath.find_last_of(u"\\/");
  const size_t nameStart = cut == std::u16string::npos ? 0 : cut + 1;
  if (cut != std::u16string::npos) settings.textureDirectory = settings.filePath.substr(0, cut + 1);
  settings.fileName = settings.filePath.substr(nameStart);
  const size_t dot = settings.fileName.find_last_of(u'.');
  if (dot != std::u16string::npos) settings.fileName.resize(dot);

  KitHandle handle = LoadMv1ModelBase(settings, 0);
  if (handle == -1) return -1;
  std::shared_ptr<ModelBase> base = GetModelBase(handle);
  int result = base ? ConvertModelBaseToGeometry(*base, out) : -1;
  // The handle is destroyed whether or not conversion succeeded; the geometry has already been
  // written into out by then.
  DestroyKitHandle(handle);
  return result;
}
