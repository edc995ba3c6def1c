#pragma once
// The kit's table of objects behind KitHandle values (internal to the kit).
// Handles are typed and generation-checked: a deleted handle or one of another kind
// finds nothing, and 0 and -1 are never issued.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include "kit/types.h"

enum class HandleKind : uint8_t {
  None = 0,
  Image,           // loaded picture (texture)
  OffscreenImage,  // draw target that can be drawn as an image
  Model,
  ModelBase,       // MV1 model base while it is being read
  Sound,
  Font,
  Light,
  ShadowMap,
  DataFile,
  Count
};

// Base of every object held by a handle. loadState: 1 pending, 0 usable, -1 failed.
struct KitObject {
  virtual ~KitObject() = default;
  std::atomic<int> loadState{0};
  bool countsAsGameLoad = false;  // pending loads the game asked for (GetPendingLoadCount)
};

KitHandle AddKitObject(HandleKind kind, std::shared_ptr<KitObject> object);
std::shared_ptr<KitObject> FindKitObject(KitHandle handle, HandleKind kind);
template <class T>
std::shared_ptr<T> FindKitObjectAs(KitHandle handle, HandleKind kind) {
  return std::static_pointer_cast<T>(FindKitObject(handle, kind));
}
HandleKind GetKitHandleKind(KitHandle handle);       // None for anything not live
std::shared_ptr<KitObject> FindAnyKitObject(KitHandle handle);
bool RemoveKitObject(KitHandle handle);              // false when not live
// Calls fn for every live object of the kind (under no lock: fn may use the table).
void ForEachKitObject(HandleKind kind, const std::function<void(KitHandle, KitObject&)>& fn);
void ClearKitHandles();  // releases every object (shut-down, tests)
