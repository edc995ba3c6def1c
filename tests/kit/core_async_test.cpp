// Background loading: pending count, per-handle states, the main-thread queue, shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "handle_table.h"
#include "kit/async.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit_internal.h"

namespace {
struct Asset : KitObject {};

// A gate the test opens to let loader work finish.
struct Gate {
  std::atomic<bool> open{false};
  void Wait() const {
    while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

KitHandle Request(bool gameLoad, std::function<bool()> cpu, std::function<bool()> main) {
  auto a = std::make_shared<Asset>();
  a->countsAsGameLoad = gameLoad;
  KitHandle h = AddKitObject(HandleKind::Image, a);
  StartKitLoad(a, std::move(cpu), std::move(main));
  return h;
}

// Polls like the loading screen until nothing is pending (bounded).
bool DrainLikeLoadingScreen() {
  for (int i = 0; i < 5000; ++i) {
    if (GetPendingLoadCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class KitAsync : public ::testing::Test {
 protected:
  void SetUp() override { ResetKitForTesting(); }
  void TearDown() override { ResetKitForTesting(); }
};

TEST_F(KitAsync, SynchronousWhenOff) {
  std::thread::id ran;
  KitHandle ok = Request(true, [&] { ran = std::this_thread::get_id(); return true; }, [] { return true; });
  EXPECT_EQ(ran, std::this_thread::get_id());
  EXPECT_EQ(GetHandleLoadState(ok), 0);
  EXPECT_EQ(GetHandleLoadState(Request(true, [] { return false; }, nullptr)), -1);
  EXPECT_EQ(GetHandleLoadState(Request(true, [] { return true; }, [] { return false; })), -1);
  EXPECT_EQ(GetPendingLoadCount(), 0);
}

TEST_F(KitAsync, PendingCountStatesAndMainThreadQueue) {
  SetAsyncLoading(1);
  EXPECT_TRUE(IsAsyncLoadingOn());
  Gate gate;
  std::atomic<int> mainRuns{0};
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<bool> mainOnMain{true};
  auto mainWork = [&] {
    if (std::this_thread::get_id() != mainThread) mainOnMain = false;
    ++mainRuns;
    return true;
  };
  KitHandle good = Request(true, [&] { gate.Wait(); return true; }, mainWork);
  KitHandle bad = Request(true, [&] { gate.Wait(); return false; }, mainWork);
  KitHandle cpuOnly = Request(true, [&] { gate.Wait(); return true; }, nullptr);
  KitHandle internal = Request(false, [&] { gate.Wait(); return true; }, nullptr);
  // Returned at once, all pending; the kit's own load does not count.
  EXPECT_EQ(GetHandleLoadState(good), 1);
  EXPECT_EQ(GetHandleLoadState(internal), 1);
  EXPECT_EQ(GetPendingLoadCount(), 3);
  gate.open = true;
  // The main-thread part waits for the main thread: good stays pending until polled.
  for (int i = 0; i < 5000 && GetHandleLoadState(cpuOnly) == 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(GetHandleLoadState(cpuOnly), 0);
  ASSERT_TRUE(DrainLikeLoadingScreen());
  EXPECT_EQ(GetHandleLoadState(good), 0);
  EXPECT_EQ(GetHandleLoadState(bad), -1);
  EXPECT_EQ(mainRuns.load(), 1) << "a failed CPU part never reaches the main thread";
  EXPECT_TRUE(mainOnMain.load());
  for (int i = 0; i < 5000 && GetHandleLoadState(internal) == 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(GetHandleLoadState(internal), 0);
}

TEST_F(KitAsync, LoadStartedByALoadDoesNotDeadlockAFullPool) {
  SetAsyncLoading(1);
  std::vector<KitHandle> outer;
  std::vector<KitHandle> inner(16, -1);
  for (int i = 0; i < 16; ++i) {
    outer.push_back(Request(true, [&inner, i] {
      // A model's texture: started on the loader thread, its upload on the main thread.
      inner[i] = Request(false, [] { return true; }, [] { return true; });
      return true;
    }, nullptr));
  }
  ASSERT_TRUE(DrainLikeLoadingScreen());
  for (int i = 0; i < 200; ++i) RunMainThreadQueue();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(GetHandleLoadState(outer[i]), 0);
    EXPECT_EQ(GetHandleLoadState(inner[i]), 0);
  }
}

TEST_F(KitAsync, ShutDownJoinsWithLoadsInFlight) {
  ASSERT_EQ(StartKitCore(), 0);
  SetAsyncLoading(1);
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  Gate gate;
  std::vector<KitHandle> handles;
  // Every running load waits until the shut-down has begun, so none can finish early
  // however slowly this thread is scheduled.
  for (int i = 0; i < 40; ++i)
    handles.push_back(Request(true, [&] {
      ++started;
      gate.Wait();
      ++finished;
      return true;
    }, [] { return true; }));
  while (started.load() == 0) std::this_thread::yield();
  // A load asked for once the shut-down has begun is refused at once: that opens the gate.
  std::thread opener([&] {
    for (;;) {
      KitHandle probe = Request(false, [] { return true; }, nullptr);
      if (GetHandleLoadState(probe) == -1) break;
      std::this_thread::yield();
    }
    gate.open = true;
  });
  int stopped = ShutDownKitCore();
  opener.join();
  ASSERT_EQ(stopped, 0);
  // Every job that began also ended before the join returned; the rest never ran.
  EXPECT_EQ(started.load(), finished.load());
  EXPECT_LT(started.load(), 40);
  int failed = 0;
  for (KitHandle h : handles) {
    int s = GetHandleLoadState(h);
    EXPECT_NE(s, 1) << "nothing stays pending after shut-down";
    if (s == -1) ++failed;
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(GetPendingLoadCount(), 0);
  EXPECT_EQ(ShutDownKitCore(), -1);
}

int gArchiveStarts = 0;
int gArchiveEnds = 0;
int StartHook() { return ++gArchiveStarts, 0; }
int EndHook() { return ++gArchiveEnds, 0; }

TEST_F(KitAsync, CoreStartAndEndCallTheArchiveHooks) {
  gArchiveStarts = gArchiveEnds = 0;
  RegisterArchiveLayerHooks(StartHook, EndHook);
  ASSERT_EQ(StartKitCore(), 0);
  EXPECT_EQ(StartKitCore(), -1);
  EXPECT_EQ(gArchiveStarts, 1);
  EXPECT_EQ(gArchiveEnds, 0);
  ASSERT_EQ(ShutDownKitCore(), 0);
  EXPECT_EQ(gArchiveEnds, 1);
  RegisterArchiveLayerHooks(nullptr, nullptr);
}

TEST_F(KitAsync, DeletedWhilePendingIsHarmless) {
  SetAsyncLoading(1);
  Gate gate;
  KitHandle h = Request(true, [&] { gate.Wait(); return true; }, [] { return true; });
  EXPECT_EQ(DeleteHandle(h), 0);
  EXPECT_EQ(GetHandleLoadState(h), -1);
  gate.open = true;
  EXPECT_TRUE(DrainLikeLoadingScreen());
}

void ExitChild() {
  SetAsyncLoading(1);
  for (int i = 0; i < 8; ++i)
    Request(true, [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return true;
    }, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ExitProgram(7);
}

TEST(KitExit, ExitProgramStopsLoadersAndEndsWithTheCode) {
  EXPECT_EXIT(ExitChild(), ::testing::ExitedWithCode(7), "");
}
}  // namespace
