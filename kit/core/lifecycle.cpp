/*
 * Starts and stops the kit core and runs the registered reset and exit callbacks. The archive
 * hooks, both callback lists and the started flag are all kept under one mutex. Each entry point
 * copies what it needs under the lock, then calls hooks and callbacks after releasing it. Loader
 * threads are stopped before any exit or reset callback runs.
 */
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core_parts.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit_internal.h"

namespace {
std::mutex gHookMutex;
ArchiveLayerHook gArchiveStart = nullptr;
ArchiveLayerHook gArchiveEnd = nullptr;
std::vector<void (*)()> gResetCallbacks;
std::vector<void (*)()> gExitCallbacks;
// Set by StartKitCore and cleared by ShutDownKitCore or a reset, so a second start, or a second
// shutdown, in a row returns -1.
bool gCoreStarted = false;

// A callback registered twice still runs once.
void AddCallbackOnce(std::vector<void (*)()>* list, void (*callback)()) {
  if (!callback) return;
  std::lock_guard<std::mutex> lock(gHookMutex);
  for (auto* c : *list)
    if (c == callback) return;
  list->push_back(callback);
}
}  // namespace

void RegisterArchiveLayerHooks(ArchiveLayerHook start, ArchiveLayerHook end) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gArchiveStart = start;
  gArchiveEnd = end;
}

void RegisterKitResetCallback(void (*callback)()) { AddCallbackOnce(&gResetCallbacks, callback); }

void RegisterKitExitCallback(void (*callback)()) { AddCallbackOnce(&gExitCallbacks, callback); }

int StartKitCore() {
  ArchiveLayerHook start;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    if (gCoreStarted) return -1;
    gCoreStarted = true;
    start = gArchiveStart;
  }
  StartKitLoaders();
  if (start) start();  // -1 only means it was already started (lazily, by a first open)
  return 0;
}

int ShutDownKitCore() {
  ArchiveLayerHook end;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    if (!gCoreStarted) return -1;
    gCoreStarted = false;
    end = gArchiveEnd;
  }
  StopKitLoaders();
  if (end) end();
  return 0;
}

int DeleteHandle(KitHandle handle) { return RemoveKitObject(handle) ? 0 : -1; }

void ExitProgram(int code) {
  // Nothing of the kit may run on while the process tears down its statics.
  StopKitLoaders();
  // Callbacks run on a copy outside the lock, since a callback that registers another would
  // otherwise deadlock on gHookMutex.
  std::vector<void (*)()> callbacks;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    callbacks = gExitCallbacks;
  }
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) (*it)();
  std::fflush(nullptr);
  std::exit(code);
}

void ResetKitForTesting() {
  StopKitLoaders();
  std::vector<void (*)()> callbacks;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    callbacks = gResetCallbacks;
    gCoreStarted = false;
  }
  // Reset callbacks run in registration order and before ClearKitHandles, while objects are still
  // in the table.
  for (auto* c : callbacks) c();
  ClearKitHandles();
  ResetKitLoadsForTesting();
  ResetKitLogForTesting();
  ResetKitTimeForTesting();
  ResetPlainFilesForTesting();
  SeedKitRandomFromClock();
}
