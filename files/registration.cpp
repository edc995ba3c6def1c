#include "files/registration.h"

#include "files/mv1/mv1.h"
#include "kit/model.h"

void RegisterGameFileReaders() {
  // The archive layer and the MV1 reader add themselves here as they land.
  RegisterModelFileReader(ReadMv1ModelFile);
}
