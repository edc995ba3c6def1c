#pragma once
// Services the kit's areas share with each other (internal to the kit).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "handle_table.h"

// Reads a whole file through the kit's file access (the stream table, so out of archives).
// Game paths are UTF-8 with '\' separators. false when the file cannot be read.
bool ReadKitFileWhole(const char* path, std::vector<uint8_t>* out);
bool ReadKitFileWholeUtf16(const char16_t* path, std::vector<uint8_t>* out);

// Background loading. While SetAsyncLoading(1) is in force, StartKitLoad runs cpuWork on a
// loader thread and then queues mainThreadWork (GL uploads) for the main thread; otherwise both
// run at once. object->loadState is 1 while pending, 0 when both succeeded, -1 when either
// failed. Either function may be empty.
bool IsAsyncLoadingOn();
void StartKitLoad(std::shared_ptr<KitObject> object, std::function<bool()> cpuWork,
                  std::function<bool()> mainThreadWork);
// Runs the work queued for the main thread (ProcessWindowMessages, FlipScreen and
// GetPendingLoadCount call it).
void RunMainThreadQueue();

// Called by InitializeKit / ShutDownKit: loader threads, the archive layer's hooks.
int StartKitCore();
int ShutDownKitCore();

// Called by ResetKitForTesting, in registration order, after the loader threads stopped and
// before the handle table is cleared: each area returns its own static state to a fresh
// process's. Wiring (hooks, registered readers, the stream table) is not reset.
void RegisterKitResetCallback(void (*callback)());
// Called by ExitProgram, last registered first, after the loader threads stopped and before
// the process ends: stop any thread of your own (audio) there.
void RegisterKitExitCallback(void (*callback)());
