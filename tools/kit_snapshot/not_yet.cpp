// Subcommands whose owners have not landed yet report so plainly.
// Remove a function from here when its own file defines it.
#include <cstdio>
#include "snapshot.h"

[[maybe_unused]] static int NotYet(const char* what) {
  std::fprintf(stderr, "kit-snapshot %s: not available yet\n", what);
  return 1;
}
