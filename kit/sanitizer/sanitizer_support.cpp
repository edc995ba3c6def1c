// Sanitizer builds only, compiled into every program that links the platform layer.
#include <dlfcn.h>

// Libraries are never unloaded, so the leak check at exit still sees the GL driver's own data
// (SDL unloads it first otherwise, and what it held shows up as leaks no module can be named for).
extern "C" int dlclose(void*) { return 0; }

// The third-party leaks of kit/sanitizer/leaks.supp, without an environment variable.
extern "C" const char* __lsan_default_suppressions() {
  return
#include "leak_suppressions.inc"
      ;
}
