// Model objects: the load chain (registered readers, then MQO) and the state the game sets.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>
#include "kit/math.h"
#include "kit_internal.h"
#include "model_object.h"

namespace {

std::mutex g_readersMutex;
// A function-local static built on first use; g_readersMutex guards every access to it.
std::vector<ModelFileReader>& Readers() {
  static std::vector<ModelFileReader> readers;
  return readers;
}

// 0 when one of the readers took the bytes. A reader that refuses them, damaged or not its
// format, hands them on to the next one.
int ReadModelBytes(const std::vector<uint8_t>& bytes, const std::u16string& path, ModelGeometry* out) {
  // Readers are copied under the lock and run without it, so a registration during a load cannot
  // change the list being walked.
  std::vector<ModelFileReader> readers;
  {
    std::lock_guard<std::mutex> lock(g_readersMutex);
    readers = Readers();
  }
  // Each refusal resets the output to an empty ModelGeometry before the next reader. The MQO
  // reader is tried after all registered ones, so -1 means every reader refused.
  for (ModelFileReader reader : readers) {
    if (reader(bytes.data(), bytes.size(), path.c_str(), out) == 0) return 0;
    *out = ModelGeometry{};
  }
  return ReadMqoModel(bytes.data(), bytes.size(), path.c_str(), out) == 0 ? 0 : -1;
}

}  // namespace

void RegisterModelFileReader(ModelFileReader reader) {
  if (!reader) return;
  std::lock_guard<std::mutex> lock(g_readersMutex);
  auto& readers = Readers();
  // A reader already in the list is not added again, and readers are tried in registration order.
  if (std::find(readers.begin(), readers.end(), reader) == readers.end()) readers.push_back(reader);
}

std::shared_ptr<ModelObject> FindModelObject(KitHandle model) {
  return FindKitObjectAs<ModelObject>(model, HandleKind::Model);
}

KitHandle CreateModelFromGeometry(ModelGeometry geometry) {
  auto obj = std::make_shared<ModelObject>();
  obj->geometry = std::make_shared<const ModelGeometry>(std::move(geometry));
  // Already loaded, so GetModelGeometry returns the geometry at once.
  obj->loadState = 0;
  return AddKitObject(HandleKind::Model, obj);
}

KitHandle LoadModel(const char* path) {
  if (!path || !*path) return -1;
  auto obj = std::make_shared<ModelObject>();
  obj->countsAsGameLoad = true;
  KitHandle handle = AddKitObject(HandleKind::Model, obj);
  // A handle of 0 is rejected here as well as -1.
  if (handle == -1 || handle == 0) return -1;
  std::string pathUtf8(path);
  ModelObject* raw = obj.get();
  // Decided before the load starts: a loader thread may fail it before we look again.
  const bool background = IsAsyncLoadingOn();
  // The lambda holds its own copy of the path, so the caller's buffer need not outlive a
  // background load; no main-thread step is passed.
  StartKitLoad(obj, [raw, pathUtf8]() {
    std::vector<uint8_t> bytes;
    if (!ReadKitFileWhole(pathUtf8.c_str(), &bytes)) return false;
    auto geometry = std::make_shared<ModelGeometry>();
    if (ReadModelBytes(bytes, kitmodel::Utf8ToUtf16(pathUtf8), geometry.get()) != 0) return false;
    raw->geometry = std::move(geometry);
    return true;
  }, {});
  // Without background loading the work has already run, so -1 here is final and the handle is
  // removed; in background mode a failure shows later through loadState.
  if (!background && obj->loadState.load() == -1) {
    RemoveKitObject(handle);
    return -1;
  }
  return handle;
}

int DeleteModel(KitHandle model) {
  // Handle 0 is treated as nothing to delete and succeeds.
  if (model == 0) return 0;
  if (!FindModelObject(model)) return -1;
  return RemoveKitObject(model) ? 0 : -1;
}

int SetModelScale(KitHandle model, Vector3 scale) {
  auto obj = FindModelObject(model);
  if (!obj) return -1;
  obj->state.scale = scale;
  return 0;
}

int SetModelPosition(KitHandle model, Vector3 position) {
  auto obj = FindModelObject(model);
  if (!obj) return -1;
  obj->state.position = position;
  return 0;
}

int SetModelRotation(KitHandle model, Vector3 angles) {
  auto obj = FindModelObject(model);
  if (!obj) return -1;
  obj->state.rotation = angles;
  // Whichever of SetModelRotation or SetModelMatrix ran last decides the orientation that
  // ComputeModelTransform uses.
  obj->state.useMatrix = false;
  return 0;
}

int SetModelMatrix(KitHandle model, const Matrix4& matrix) {
  auto obj = FindModelObject(model);
  if (!obj) return -1;
  obj->state.matrix = matrix;
  obj->state.useMatrix = true;
  return 0;
}

int SetModelOpacity(KitHandle model, float opacity) {
  auto obj = FindModelObject(model);
  if (!obj) return -1;
  // Example: 1.5 gives 1 and -0.2 gives 0.
  obj->state.opacity = opacity > 1 ? 1.0f : opacity > 0 ? opacity : 0.0f;  // NaN gives 0
  return 0;
}

int SetMaterialEmissiveColor(KitHandle model, int material, FloatColor color) {
  auto obj = FindModelObject(model);
  if (!obj || material < 0) return -1;
  // The material index is checked against the material count only once geometry is loaded; before
  // that, any non-negative index is stored.
  if (obj->loadState.load() == 0 && obj->geometry &&
      size_t(material) >= obj->geometry->materials.size())
    return -1;
  obj->state.emissive[material] = color;
  return 0;
}

int SetModelTextureFilter(KitHandle model, int mode) {
  auto obj = FindModelObject(model);
  if (!obj || (mode != 0 && mode != 1)) return -1;
  obj->state.textureFilter = mode;
  return 0;
}

int SetModelUseVertexDiffuse(KitHandle model, int enabled) {
  auto obj = FindModelObject(model);
  if (!obj) return -1;
  obj->state.useVertexDiffuse = enabled != 0 ? 1 : 0;
  return 0;
}

const ModelGeometry* GetModelGeometry(KitHandle model) {
  auto obj = FindModelObject(model);
  // Null while the load is pending or has failed.
  if (!obj || obj->loadState.load() != 0) return nullptr;
  return obj->geometry.get();
}

Matrix4 ComputeModelTransform(const ModelState& s) {
  Matrix4 orientation = s.useMatrix
      ? s.matrix
      : MultiplyMatrices(MultiplyMatrices(MakeRotationX(s.rotation.x), MakeRotationY(s.rotation.y)),
                         MakeRotationZ(s.rotation.z));
  // Applies scale, then orientation (X, Y, Z rotations in that order unless a matrix was set),
  // then translation. Example: scale (2,2,2), no rotation and position (1,0,0) send the point
  // (1,0,0) to (2,0,0), then to (3,0,0).
  return MultiplyMatrices(MultiplyMatrices(MakeScaleMatrix(s.scale), orientation),
                          MakeTranslationMatrix(s.position));
}

int GetModelTransform(KitHandle model, Matrix4* out) {
  auto obj = FindModelObject(model);
  if (!obj || !out) return -1;
  *out = ComputeModelTransform(obj->state);
  return 0;
}
