// model-tool: loads a model file (MQO or MV1) through the kit and describes what it holds.
//   model-tool info FILE
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/registration.h"
#include "kit/model.h"

namespace {

// Loads one model and prints its frames, meshes, materials and textures, plus the bounding box of
// all vertices after each frame's world matrix. Returns 1 if the file is not a regular file, its
// folder cannot be entered or the kit cannot read it.
int Info(const char* file) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(file, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    std::fprintf(stderr, "model-tool: cannot read %s\n", file);
    return 1;
  }
  // The kit reads game paths relative to the working directory; textures are found beside
  // the model the same way.
  std::filesystem::current_path(path.parent_path(), ec);
  if (ec) {
    std::fprintf(stderr, "model-tool: cannot enter %s\n", path.parent_path().c_str());
    return 1;
  }
  RegisterGameFileReaders();
  // Loaded by file name alone, because the working directory is now the model's folder.
  KitHandle model = LoadModel(path.filename().string().c_str());
  // Geometry is asked for only when the handle is above 0.
  const ModelGeometry* g = model > 0 ? GetModelGeometry(model) : nullptr;
  if (!g) {
    std::fprintf(stderr, "model-tool: %s is not a model the kit can read\n", file);
    return 1;
  }
  size_t totalTriangles = 0, totalVertices = 0;
  // Both corners start at the opposite extremes, so the first vertex sets them. With no vertices
  // they stay unchanged and "bounds: none" is printed instead.
  Vector3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  std::printf("%s\n", file);
  std::printf("frames: %zu\n", g->frames.size());
  for (size_t f = 0; f < g->frames.size(); ++f) {
    const ModelFrame& frame = g->frames[f];
    size_t triangles = 0, vertices = 0;
    for (const ModelMesh& mesh : frame.meshes) {
      // Triangles are the index count divided by three; an incomplete trailing triple is not
      // counted.
      triangles += mesh.indices.size() / 3;
      vertices += mesh.vertices.size();
      for (const ModelVertex& v : mesh.vertices) {
        // Bounds in model space: the frame's world matrix applied (row vectors).
        const Matrix4& m = frame.worldMatrix;
        Vector3 p = v.position;
        // Row vector times matrix, with row 3 as the translation. For example p = (1, 0, 0) with
        // only a translation (5, 0, 0) gives (6, 0, 0).
        Vector3 w{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
      }
    }
    totalTriangles += triangles;
    totalVertices += vertices;
    std::printf("  frame %zu \"%s\" parent %d%s: %zu meshes, %zu triangles, %zu vertices\n", f,
                frame.name.c_str(), frame.parent, frame.visible ? "" : " (hidden)", frame.meshes.size(),
                triangles, vertices);
    for (const ModelMesh& mesh : frame.meshes) {
      std::printf("    mesh material %d: %zu triangles\n", mesh.material, mesh.indices.size() / 3);
    }
  }
  std::printf("triangles: %zu, vertices: %zu\n", totalTriangles, totalVertices);
  std::printf("materials: %zu\n", g->materials.size());
  for (size_t i = 0; i < g->materials.size(); ++i) {
    const ModelMaterial& m = g->materials[i];
    std::printf("  material %zu \"%s\": diffuse %.3f %.3f %.3f %.3f, emissive %.3f %.3f %.3f, texture %d%s\n", i,
                m.name.c_str(), m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a, m.emissive.r, m.emissive.g,
                m.emissive.b, m.diffuseTexture, m.translucent ? ", translucent" : "");
  }
  std::printf("textures: %zu\n", g->textures.size());
  for (size_t i = 0; i < g->textures.size(); ++i) {
    const ModelTexture& t = g->textures[i];
    std::printf("  texture %zu: %d x %d%s%s\n", i, t.image ? t.image->width : 0, t.image ? t.image->height : 0,
                t.image && t.image->hasAlpha ? ", alpha" : "", t.usedFallback ? ", file not read (fallback)" : "");
  }
  if (totalVertices > 0) {
    std::printf("bounds: (%.3f, %.3f, %.3f) - (%.3f, %.3f, %.3f)\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  } else {
    std::printf("bounds: none\n");
  }
  DeleteModel(model);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the exact form "info FILE" is accepted; anything else prints the usage and returns 2.
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);
  std::fprintf(stderr, "usage: model-tool info FILE\n");
  return 2;
}
