// kit-snapshot: renders what the kit draws or plays into files a person can look at or hear.
#include <cstdio>
#include <cstring>
#include "snapshot.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kit-snapshot card|sound|dialog|3d ARGS...\n");
    return 2;
  }
  const char* cmd = argv[1];
  if (std::strcmp(cmd, "card") == 0) return SnapshotCard(argc - 1, argv + 1);
  if (std::strcmp(cmd, "sound") == 0) return SnapshotSound(argc - 1, argv + 1);
  if (std::strcmp(cmd, "dialog") == 0) return SnapshotDialog(argc - 1, argv + 1);
  if (std::strcmp(cmd, "3d") == 0) return Snapshot3d(argc - 1, argv + 1);
  std::fprintf(stderr, "kit-snapshot: unknown subcommand %s\n", cmd);
  return 2;
}
