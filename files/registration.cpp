#include "files/registration.h"

void RegisterGameFileReaders() {
  // The archive layer and the MV1 reader add themselves here as they land.
}
