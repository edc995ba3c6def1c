#include <cstdlib>
#include <cstring>

#include "kit/strings.h"
#include "kit/system.h"

void* AllocateKitMemory(size_t size, const char* file, int line) {
  // A size no machine can give (a damaged count) is refused before malloc sees it.
  constexpr size_t kLargest = size_t{1} << 40;
  void* p = size > kLargest ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (!p) PrintKitLog("out of memory: %zu bytes (%s:%d)\n", size, file ? file : "?", line);
  return p;
}

int FreeKitMemory(void* memory) {
  std::free(memory);
  return 0;
}

void FillBytes(void* dest, int value, size_t count) {
  if (count) std::memset(dest, value, count);
}

void CopyBytes(void* dest, const void* source, size_t count) {
  if (count) std::memmove(dest, source, count);
}
