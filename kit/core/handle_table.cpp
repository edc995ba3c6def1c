#include "handle_table.h"

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

// Layout of a handle: bit 31 clear, kind in bits 27..30, generation in bits 20..26,
// slot + 1 in bits 0..19. Slot + 1 keeps the low part non-zero.
namespace {
constexpr int kSlotBits = 20;
constexpr int kGenerationBits = 7;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
constexpr uint32_t kMaxSlots = kSlotMask - 1;

struct Slot {
  std::shared_ptr<KitObject> object;
  HandleKind kind = HandleKind::None;
  uint32_t generation = 0;
};

std::mutex gMutex;
std::vector<Slot> gSlots;
// Oldest freed slot first, so a slot comes back (and its 7-bit generation wraps) as late
// as possible and a stale handle stays dead for long.
std::deque<uint32_t> gFree;

KitHandle MakeHandle(HandleKind kind, uint32_t generation, uint32_t slot) {
  uint32_t v = (static_cast<uint32_t>(kind) << (kSlotBits + kGenerationBits)) |
               ((generation & kGenerationMask) << kSlotBits) | (slot + 1);
  return static_cast<KitHandle>(v);
}

// Slot of a live handle, or -1. Caller holds gMutex.
int64_t LocateLocked(KitHandle handle) {
  if (handle <= 0) return -1;
  uint32_t v = static_cast<uint32_t>(handle);
  uint32_t low = v & kSlotMask;
  if (low == 0) return -1;
  uint32_t slot = low - 1;
  if (slot >= gSlots.size()) return -1;
  const Slot& s = gSlots[slot];
  if (!s.object) return -1;
  if (static_cast<uint32_t>(s.kind) != (v >> (kSlotBits + kGenerationBits))) return -1;
  if ((s.generation & kGenerationMask) != ((v >> kSlotBits) & kGenerationMask)) return -1;
  return slot;
}
}  // namespace

KitHandle AddKitObject(HandleKind kind, std::shared_ptr<KitObject> object) {
  if (!object || kind == HandleKind::None || kind >= HandleKind::Count) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  uint32_t slot;
  if (!gFree.empty()) {
    slot = gFree.front();
    gFree.pop_front();
  } else {
    if (gSlots.size() >= kMaxSlots) return -1;
    slot = static_cast<uint32_t>(gSlots.size());
    gSlots.emplace_back();
  }
  Slot& s = gSlots[slot];
  s.object = std::move(object);
  s.kind = kind;
  return MakeHandle(kind, s.generation, slot);
}

std::shared_ptr<KitObject> FindKitObject(KitHandle handle, HandleKind kind) {
  std::lock_guard<std::mutex> lock(gMutex);
  int64_t slot = LocateLocked(handle);
  if (slot < 0 || gSlots[slot].kind != kind) return nullptr;
  return gSlots[slot].object;
}

std::shared_ptr<KitObject> FindAnyKitObject(KitHandle handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  int64_t slot = LocateLocked(handle);
  return slot < 0 ? nullptr : gSlots[slot].object;
}

HandleKind GetKitHandleKind(KitHandle handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  int64_t slot = LocateLocked(handle);
  return slot < 0 ? HandleKind::None : gSlots[slot].kind;
}

bool RemoveKitObject(KitHandle handle) {
  std::shared_ptr<KitObject> released;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> lock(gMutex);
    int64_t slot = LocateLocked(handle);
    if (slot < 0) return false;
    Slot& s = gSlots[slot];
    released = std::move(s.object);
    s.kind = HandleKind::None;
    s.generation++;
    // A slot whose generation would wrap is retired: no handle value is ever issued twice.
    if ((s.generation & kGenerationMask) != 0) gFree.push_back(static_cast<uint32_t>(slot));
  }
  return true;
}

void ForEachKitObject(HandleKind kind, const std::function<void(KitHandle, KitObject&)>& fn) {
  std::vector<std::pair<KitHandle, std::shared_ptr<KitObject>>> live;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    for (uint32_t i = 0; i < gSlots.size(); ++i) {
      const Slot& s = gSlots[i];
      if (s.object && s.kind == kind) live.emplace_back(MakeHandle(kind, s.generation, i), s.object);
    }
  }
  for (auto& [h, obj] : live) fn(h, *obj);
}

void ClearKitHandles() {
  std::vector<Slot> old;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Generations survive so stale handles stay invalid.
    for (uint32_t i = 0; i < gSlots.size(); ++i) {
      if (gSlots[i].object) {
        old.push_back(std::move(gSlots[i]));
        gSlots[i].object.reset();
        gSlots[i].kind = HandleKind::None;
        gSlots[i].generation = old.back().generation + 1;
        if ((gSlots[i].generation & kGenerationMask) != 0) gFree.push_back(i);
      }
    }
  }
}
