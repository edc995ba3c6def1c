/*
 * Kit time in milliseconds since static initialisation, or a virtual counter for tests that waits
 * advance instead of sleeping. Tests can also override the hour of the local date. All state is
 * atomic, so any thread may read the clock.
 */
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "kit/system.h"
#include "kit/testing.h"
#include "kit_internal.h"

namespace {
using Clock = std::chrono::steady_clock;
const Clock::time_point gKitStart = Clock::now();
std::atomic<bool> gVirtual{false};
std::atomic<int64_t> gVirtualMs{0};
std::atomic<int> gLocalHour{-1};
}  // namespace

int64_t GetMilliseconds() {
  if (gVirtual.load()) return gVirtualMs.load();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gKitStart).count();
}

int WaitMilliseconds(int64_t ms) {
  if (ms <= 0) return 0;
  if (gVirtual.load()) {
    // Under the virtual clock a wait returns at once and moves time forward by ms.
    gVirtualMs.fetch_add(ms);
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}

// Under the virtual clock a sleep only yields: threads that poll must not move the game's time.
int SleepThread(int ms) {
  if (ms <= 0 || gVirtual.load()) {
    std::this_thread::yield();
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}

int GetLocalDateTime(KitDateTime* out) {
  if (!out) return -1;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&now, &tm)) return -1;
  *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  int hour = gLocalHour.load();
  if (hour >= 0) out->hour = hour;
  return 0;
}

void UseVirtualClockForTesting(bool enabled) {
  // The counter restarts at 0 only when switching on from off; turning it on again while on keeps
  // the time.
  if (enabled && !gVirtual.load()) gVirtualMs.store(0);
  gVirtual.store(enabled);
}

void AdvanceVirtualClockForTesting(int64_t ms) {
  if (ms > 0) gVirtualMs.fetch_add(ms);
}

// An hour outside 0..23 clears the override.
void SetLocalHourForTesting(int hour) { gLocalHour.store(hour >= 0 && hour <= 23 ? hour : -1); }

void ResetKitTimeForTesting() {
  gVirtual.store(false);
  gVirtualMs.store(0);
  gLocalHour.store(-1);
}
