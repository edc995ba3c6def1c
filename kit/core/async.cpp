/*
 * Runs kit loads in two parts: a CPU part on a small pool of loader threads, then an optional part
 * that must run on the main thread. StartKitLoad does one of three things: it runs both parts at
 * once when async loading is off, runs the CPU part inline when called from a loader thread, or
 * queues the job for the pool. When a CPU part finishes and the job has main-thread work, the job
 * goes to gMainQueue, which RunMainThreadQueue drains and GetPendingLoadCount calls on every poll.
 * An object's loadState is 1 while loading, then 0 on success or -1 on failure. StopKitLoaders
 * joins the pool and fails every job still queued.
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core_parts.h"
#include "kit/async.h"
#include "kit_internal.h"

namespace {
struct LoadJob {
  std::shared_ptr<KitObject> object;
  std::function<bool()> cpuWork;
  std::function<bool()> mainThreadWork;
  // True only while this job holds one unit of gPendingGameLoads; Finish clears it so that unit is
  // released exactly once.
  bool counted = false;
};

std::atomic<bool> gAsyncOn{false};
std::atomic<int> gPendingGameLoads{0};

std::mutex gPoolMutex;  // guards the job queue, the threads and the stop flag
std::condition_variable gPoolWake;
std::deque<LoadJob> gJobs;
std::vector<std::thread> gLoaders;
bool gStopping = false;

std::mutex gMainMutex;
std::deque<LoadJob> gMainQueue;

thread_local bool tOnLoaderThread = false;

// Publishes the result in loadState (0 ok, -1 failed) and gives back the pending count if the job
// held one.
void Finish(LoadJob& job, bool ok) {
  job.object->loadState.store(ok ? 0 : -1);
  if (job.counted) gPendingGameLoads.fetch_sub(1);
  job.counted = false;
}

// After the CPU part: queue the main-thread part, or finish.
void AfterCpuWork(LoadJob&& job, bool ok) {
  if (!ok || !job.mainThreadWork) {
    Finish(job, ok);
    return;
  }
  std::lock_guard<std::mutex> lock(gMainMutex);
  gMainQueue.push_back(std::move(job));
}

bool RunCpu(LoadJob& job) {
  if (!job.cpuWork) return true;
  try {
    return job.cpuWork();
  } catch (...) {
    return false;  // a failed load, never a dead loader
  }
}

// Stop wins even when jobs remain, because StopKitLoaders takes the queue and fails those jobs
// itself; the CPU part runs outside the lock so other threads can keep queuing.
void LoaderMain() {
  tOnLoaderThread = true;
  for (;;) {
    LoadJob job;
    {
      std::unique_lock<std::mutex> lock(gPoolMutex);
      gPoolWake.wait(lock, [] { return gStopping || !gJobs.empty(); });
      if (gStopping) return;
      job = std::move(gJobs.front());
      gJobs.pop_front();
    }
    bool ok = RunCpu(job);
    AfterCpuWork(std::move(job), ok);
  }
}

void StartLoadersLocked() {
  // Threads start lazily on the first async load, and never while a stop is in progress.
  if (!gLoaders.empty() || gStopping) return;
  // hardware_concurrency may report 0; the clamp keeps the pool between 2 and 4 threads, e.g. 8
  // cores gives 4 and 0 gives 2.
  unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  for (unsigned i = 0; i < n; ++i) gLoaders.emplace_back(LoaderMain);
}
}  // namespace

void StartKitLoaders() {
  std::lock_guard<std::mutex> lock(gPoolMutex);
  StartLoadersLocked();
}

// Both queues are taken and the stop flag is set under the lock, but joins happen after it is
// released so loaders can wake and leave; every dropped job is then failed, and gStopping is reset
// so a later load can start a fresh pool.
void StopKitLoaders() {
  std::vector<std::thread> threads;
  std::deque<LoadJob> dropped;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    gStopping = true;
    threads.swap(gLoaders);
    dropped.swap(gJobs);
  }
  gPoolWake.notify_all();
  for (std::thread& t : threads) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id())
      t.detach();  // ExitProgram called from a load: this thread ends with the process
    else
      t.join();
  }
  {
    // Taken after the joins, so jobs that loaders moved here while finishing are failed too.
    std::lock_guard<std::mutex> lock(gMainMutex);
    for (LoadJob& job : gMainQueue) dropped.push_back(std::move(job));
    gMainQueue.clear();
  }
  for (LoadJob& job : dropped) Finish(job, false);
  std::lock_guard<std::mutex> lock(gPoolMutex);
  gStopping = false;
}

void ResetKitLoadsForTesting() {
  StopKitLoaders();
  gAsyncOn.store(false);
  gPendingGameLoads.store(0);
}

bool IsAsyncLoadingOn() { return gAsyncOn.load(); }

int SetAsyncLoading(int enabled) {
  gAsyncOn.store(enabled != 0);
  return 0;
}

void StartKitLoad(std::shared_ptr<KitObject> object, std::function<bool()> cpuWork,
                  std::function<bool()> mainThreadWork) {
  if (!object) return;
  LoadJob job{std::move(object), std::move(cpuWork), std::move(mainThreadWork), false};
  // Marks the object as loading before either part runs, on both the sync and the async paths.
  job.object->loadState.store(1);
  if (!gAsyncOn.load()) {
    // Synchronous: both parts now, on this thread.
    bool ok = RunCpu(job);
    if (ok && job.mainThreadWork) {
      try {
        ok = job.mainThreadWork();
      } catch (...) {
        ok = false;
      }
    }
    Finish(job, ok);
    return;
  }
  // Only async loads touch the counter; synchronous ones are finished before StartKitLoad returns.
  if (job.object->countsAsGameLoad) {
    job.counted = true;
    gPendingGameLoads.fetch_add(1);
  }
  if (tOnLoaderThread) {
    // A load started by a load (a model's textures): its CPU part runs inside the outer job,
    // so a full pool never waits on itself.
    bool ok = RunCpu(job);
    AfterCpuWork(std::move(job), ok);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    StartLoadersLocked();
    if (!gStopping) {
      gJobs.push_back(std::move(job));
      // A null object after this block means the job was queued; a live one means the pool was
      // stopping.
      job.object = nullptr;
    }
  }
  if (job.object) {
    Finish(job, false);  // the kit is shutting down
    return;
  }
  gPoolWake.notify_one();
}

// Skipped on loader threads; it pops one job per lock, so main-thread work runs unlocked and may
// queue further jobs, which this same loop then picks up.
void RunMainThreadQueue() {
  if (tOnLoaderThread) return;
  for (;;) {
    LoadJob job;
    {
      std::lock_guard<std::mutex> lock(gMainMutex);
      if (gMainQueue.empty()) return;
      job = std::move(gMainQueue.front());
      gMainQueue.pop_front();
    }
    bool ok;
    try {
      ok = job.mainThreadWork();
    } catch (...) {
      ok = false;
    }
    Finish(job, ok);
  }
}

// Draining first means the count drops as soon as a job's last part has run.
int GetPendingLoadCount() {
  RunMainThreadQueue();
  return gPendingGameLoads.load();
}

// An unknown handle reports -1, the same as a failed load.
int GetHandleLoadState(KitHandle handle) {
  std::shared_ptr<KitObject> object = FindAnyKitObject(handle);
  if (!object) return -1;
  return object->loadState.load();
}
