/*
 * Keeps one mutex-guarded generator state, seeded lazily from the clocks on the first draw or
 * explicitly by a test seed. GetRandomInt maps the upper 32 bits of each draw into 0..max
 * inclusive, redrawing values that would bias the result.
 */
#include <chrono>
#include <mutex>

#include "kit/math.h"
#include "kit/testing.h"
#include "kit_internal.h"

// xoshiro256** with our own unbiased bounded mapping, so a seed gives the same draws on
// every compiler and library.
namespace {
std::mutex gRandomMutex;
uint64_t gState[4];
bool gSeeded = false;

uint64_t SplitMix64(uint64_t* x) {
  uint64_t z = (*x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void SeedLocked(uint64_t seed) {
  for (uint64_t& s : gState) s = SplitMix64(&seed);
  gSeeded = true;
}

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Callers must hold gRandomMutex. If no seed is set, the steady and system clock readings are
// combined into one first.
uint64_t NextLocked() {
  if (!gSeeded)
    SeedLocked(static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  uint64_t result = Rotl(gState[1] * 5, 7) * 9;
  uint64_t t = gState[1] << 17;
  gState[2] ^= gState[0];
  gState[3] ^= gState[1];
  gState[1] ^= gState[2];
  gState[0] ^= gState[3];
  gState[2] ^= t;
  gState[3] = Rotl(gState[3], 45);
  return result;
}
}  // namespace

// Returns 0 for max 0 or below; otherwise a value from 0 to max inclusive.
int32_t GetRandomInt(int32_t max) {
  if (max <= 0) return 0;
  uint64_t range = static_cast<uint64_t>(max) + 1;  // at most 2^31
  std::lock_guard<std::mutex> lock(gRandomMutex);
  // Multiply-shift with rejection of the short first segment: unbiased.
  uint64_t threshold = (0x100000000ull - range) % range;
  for (;;) {
    uint64_t x = NextLocked() >> 32;
    uint64_t m = x * range;
    if ((m & 0xFFFFFFFFull) >= threshold) return static_cast<int32_t>(m >> 32);
  }
}

void SetRandomSeedForTesting(uint64_t seed) {
  std::lock_guard<std::mutex> lock(gRandomMutex);
  SeedLocked(seed);
}

// Only clears the flag; the next draw reseeds from the clocks.
void SeedKitRandomFromClock() {
  std::lock_guard<std::mutex> lock(gRandomMutex);
  gSeeded = false;
}
