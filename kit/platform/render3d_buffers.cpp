// Model buffers for the 3D renderer: the vertices of every mesh of a model in one vertex buffer,
// each distinct vertex once, their indices in one element buffer, and the model's textures.
#include "render3d_buffers.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

uint8_t ToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return uint8_t(v * 255.0f + 0.5f);
}

// Appends the distinct vertices of mesh to out, in their first appearance's order, and sets
// remap[i] to where mesh[i] landed. Model files repeat a shared corner once per triangle, and
// the software renderer shades each index it is sent once per batch: fewer vertices, less work
// on the main thread, the same picture (equal bytes shade alike).
void AppendDistinctVertices(const std::vector<GpuVertex>& mesh, std::vector<GpuVertex>* out,
                            std::vector<uint32_t>* remap) {
  const size_t n = mesh.size();
  auto less = [&mesh](uint32_t a, uint32_t b) { return std::memcmp(&mesh[a], &mesh[b], sizeof(GpuVertex)) < 0; };
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
  std::stable_sort(order.begin(), order.end(), less);
  std::vector<uint32_t> same(n);  // each vertex's first equal one
  for (size_t k = 0; k < n; ++k)
    same[order[k]] = k > 0 && !less(order[k - 1], order[k]) ? same[order[k - 1]] : order[k];
  remap->assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (same[i] == i) {
      (*remap)[i] = uint32_t(out->size());
      out->push_back(mesh[i]);
    } else {
      (*remap)[i] = (*remap)[same[i]];
    }
  }
}

std::shared_ptr<ModelGpu> BuildModelGpu(const ModelGeometry& g, GLuint vertexArray) {
  auto gpu = std::make_shared<ModelGpu>();
  gpu->contextGeneration = GetGlContextGeneration();
  size_t vertexCount = 0, indexCount = 0;
  for (const ModelFrame& f : g.frames)
    for (const ModelMesh& m : f.meshes) {
      vertexCount += m.vertices.size();
      indexCount += m.indices.size();
    }
  std::vector<GpuVertex> vertices;
  std::vector<uint32_t> indices;
  vertices.reserve(vertexCount);
  indices.reserve(indexCount);
  std::vector<GpuVertex> meshVertices;
  std::vector<uint32_t> remap;
  for (const ModelFrame& f : g.frames) {
    GpuFrame gf;
    gf.firstMesh = int(gpu->meshes.size());
    for (const ModelMesh& m : f.meshes) {
      GpuMesh gm;
      gm.material = m.material;
      gm.visible = m.visible;
      gm.useVertexColor = m.useVertexColor;
      gm.translucent = m.translucent;
      gm.baseVertex = GLint(vertices.size());
      gm.indexOffset = indices.size() * sizeof(uint32_t);
      meshVertices.clear();
      bool alphaBelowOne = false;
      if (!m.vertices.empty()) gm.boxMin = gm.boxMax = m.vertices[0].position;
      for (const ModelVertex& v : m.vertices) {
        gm.boxMin = {std::min(gm.boxMin.x, v.position.x), std::min(gm.boxMin.y, v.position.y),
                     std::min(gm.boxMin.z, v.position.z)};
        gm.boxMax = {std::max(gm.boxMax.x, v.position.x), std::max(gm.boxMax.y, v.position.y),
                     std::max(gm.boxMax.z, v.position.z)};
        GpuVertex gv{{v.position.x, v.position.y, v.position.z},
                     {v.normal.x, v.normal.y, v.normal.z},
                     {v.u, v.v},
                     {ToByte(v.color.r), ToByte(v.color.g), ToByte(v.color.b), ToByte(v.color.a)}};
        if (gv.color[3] < 255) alphaBelowOne = true;
        meshVertices.push_back(gv);
      }
      gm.vertexAlphaTranslucent = m.vertexAlpha >= 0 ? m.vertexAlpha != 0 : alphaBelowOne;
      AppendDistinctVertices(meshVertices, &vertices, &remap);
      const uint32_t n = uint32_t(m.vertices.size());
      for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        // A triangle naming a vertex the mesh lacks is dropped rather than read out of bounds.
        if (m.indices[t] >= n || m.indices[t + 1] >= n || m.indices[t + 2] >= n) continue;
        for (int k = 0; k < 3; ++k) indices.push_back(remap[m.indices[t + size_t(k)]] - uint32_t(gm.baseVertex));
      }
      gm.indexCount = GLsizei(indices.size() - gm.indexOffset / sizeof(uint32_t));
      if (gm.indexCount > 0) {
        gpu->meshes.push_back(gm);
      } else {
        vertices.resize(size_t(gm.baseVertex));  // nothing names them
      }
    }
    gf.meshCount = int(gpu->meshes.size()) - gf.firstMesh;
    gpu->frames.push_back(gf);
  }
  glBindVertexArray(vertexArray);  // element buffers bind to a vertex array in a core context
  glGenBuffers(1, &gpu->vbo);
  glBindBuffer(GL_ARRAY_BUFFER, gpu->vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GpuVertex)), vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &gpu->ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

  gpu->textures.assign(g.textures.size(), 0);
  gpu->clearTexels.assign(g.textures.size(), false);
  for (size_t i = 0; i < g.textures.size(); ++i) {
    const CpuImage* img = g.textures[i].image.get();
    if (!img || img->width <= 0 || img->height <= 0 ||
        img->rgba.size() < size_t(img->width) * size_t(img->height) * 4)
      continue;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    gpu->textures[i] = t;
    // A filtered alpha can fall below the opaque draws' cut-off only near such a texel.
    for (size_t a = 3; a < img->rgba.size() && !gpu->clearTexels[i]; a += 4) gpu->clearTexels[i] = img->rgba[a] <= 1;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return gpu;
}

}  // namespace

ModelGpu* ModelBuffers(ModelObject& obj, GLuint vertexArray) {
  auto gpu = std::static_pointer_cast<ModelGpu>(obj.gpu);
  if (!gpu || gpu->contextGeneration != GetGlContextGeneration()) {
    gpu = BuildModelGpu(*obj.geometry, vertexArray);
    obj.gpu = gpu;
  }
  return gpu.get();
}

void BindModelBuffers(const ModelGpu& gpu) {
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
  const GLsizei stride = sizeof(GpuVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(GpuVertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(GpuVertex, normal));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(GpuVertex, uv));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(GpuVertex, color));
}
