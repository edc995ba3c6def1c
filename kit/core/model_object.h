#pragma once
// The kit's model object (internal): loaded geometry, the state the game sets, and slots the
// renderer and the collision queries fill lazily on the main thread.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include "handle_table.h"
#include "kit/model.h"

struct ModelState {
  Vector3 scale{1, 1, 1};
  Vector3 position;
  Vector3 rotation;          // about x, then y, then z
  bool useMatrix = false;    // matrix replaces rotation until SetModelRotation
  Matrix4 matrix;
  float opacity = 1;
  std::map<int, FloatColor> emissive;  // material -> colour set by the game
  int textureFilter = -1;              // -1: as loaded; 0 nearest, 1 bilinear
  int useVertexDiffuse = -1;           // -1: each mesh as loaded; 0 material diffuse, 1 vertex colours
};

struct ModelObject : KitObject {
  // Written once by the load before loadState turns 0; read only when loadState is 0.
  std::shared_ptr<const ModelGeometry> geometry;
  ModelState state;  // main thread
  std::shared_ptr<void> gpu;  // the renderer's buffers, made on first draw
  std::mutex collisionMutex;
  std::shared_ptr<void> collision;  // world-space triangle index for the current transform
};

std::shared_ptr<ModelObject> FindModelObject(KitHandle model);  // null unless a live model
// A ready model made from geometry already in memory (tests, tools, the course builder).
KitHandle CreateModelFromGeometry(ModelGeometry geometry);
// Drawn transform of a state: scale x (rotation x, y, z or matrix) x translation.
Matrix4 ComputeModelTransform(const ModelState& state);

namespace kitmodel {
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Names in model files: UTF-8 when they are valid UTF-8, CP932 otherwise.
std::string NameToUtf8(std::string_view raw);
}  // namespace kitmodel
