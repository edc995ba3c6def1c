#pragma once
// A model's static GPU buffers (internal to the kit, main thread only): each mesh's distinct
// vertices once with the indices that name them, and the model's textures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gl_state.h"
#include "model_object.h"

struct GpuVertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
static_assert(sizeof(GpuVertex) == 36, "vertices are compared as bytes: no padding");

struct GpuMesh {
  int material = 0;
  GLsizei indexCount = 0;
  size_t indexOffset = 0;  // bytes
  GLint baseVertex = 0;
  bool visible = true;
  bool vertexAlphaTranslucent = false;  // drawn with its vertex colours, it is translucent
  Vector3 boxMin{0, 0, 0}, boxMax{0, 0, 0};  // of its vertices, in its frame's space
  bool useVertexColor = false;
  bool translucent = false;
};

struct GpuFrame {
  int firstMesh = 0, meshCount = 0;
};

struct ModelGpu {
  uint64_t contextGeneration = 0;
  GLuint vbo = 0, ibo = 0;
  std::vector<GLuint> textures;
  std::vector<bool> clearTexels;  // by texture: a texel an opaque draw must drop (alpha 1/255 or less)
  std::vector<GpuMesh> meshes;
  std::vector<GpuFrame> frames;
  ~ModelGpu() {
    if (vbo) DeleteGlNameLater(GlNameKind::Buffer, vbo, contextGeneration);
    if (ibo) DeleteGlNameLater(GlNameKind::Buffer, ibo, contextGeneration);
    for (GLuint t : textures)
      if (t) DeleteGlNameLater(GlNameKind::Texture, t, contextGeneration);
  }
};

// The model's buffers for the current context, made at its first draw. The element buffer binds
// to vertexArray, the renderer's (a core context keeps that binding in a vertex array).
ModelGpu* ModelBuffers(ModelObject& obj, GLuint vertexArray);
void BindModelBuffers(const ModelGpu& gpu);
