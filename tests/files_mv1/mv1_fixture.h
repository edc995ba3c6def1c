#pragma once
// Small writer-made models and a loader for the MV1 reader tests.
#include <cstring>
#include <memory>
#include <vector>

#include "files/mv1/mv1.h"
#include "kit/model_base.h"
#include "tools/mv1_writer/mv1_writer.h"

// Loads a file image; the handle is destroyed with the object.
struct LoadedBase {
  KitHandle handle = -1;
  std::shared_ptr<ModelBase> base;
  explicit LoadedBase(const std::vector<uint8_t>& file, ModelLoadSettings settings = {},
                      int32_t asyncFlag = 0) {
    settings.fileImage = file.data();
    settings.fileSize = file.size();
    handle = LoadMv1ModelBase(settings, asyncFlag);
    if (handle != -1) base = GetModelBase(handle);
  }
  ~LoadedBase() {
    if (handle != -1) DestroyKitHandle(handle);
  }
  bool ok() const { return base != nullptr; }
};

inline int LoadResult(const std::vector<uint8_t>& file) {
  LoadedBase loaded(file);
  return loaded.ok() ? 0 : -1;
}

inline mv1w::Vertex V(float x, float y, float z, float u = 0, float v = 0) {
  mv1w::Vertex vertex;
  vertex.position = {x, y, z};
  vertex.normal = {0, 0, -1};
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

// One frame, one material, one triangle.
inline mv1w::Model TriangleModel() {
  mv1w::Model model;
  mv1w::Material material;
  material.name = "mat";
  model.materials.push_back(material);
  mv1w::Frame frame;
  frame.name = "root";
  mv1w::Mesh mesh;
  mesh.vertices = {V(0, 0, 0, 0, 0), V(0, 1, 0, 0, 1), V(1, 0, 0, 1, 0)};
  mesh.indices = {0, 1, 2};
  frame.meshes.push_back(mesh);
  model.frames.push_back(frame);
  return model;
}

// A model using every record kind (mv1_animation_test.cpp).
mv1w::Model SmallFullModel();

template <class T>
T ReadAt(const std::vector<uint8_t>& image, size_t off) {
  T v{};
  std::memcpy(&v, image.data() + off, sizeof(T));
  return v;
}
template <class T>
void WriteAt(std::vector<uint8_t>* image, size_t off, T v) {
  std::memcpy(image->data() + off, &v, sizeof(T));
}
