#include "files/registration.h"

#include "files/archive/archive_streams.h"
#include "files/mv1/mv1.h"
#include "kit/model.h"

void RegisterGameFileReaders() {
  // The archive layer serves every kit file read; the kit starts and ends it.
  InstallArchiveStreamFunctions();
  RegisterArchiveLayerHooks(InitArchiveLayer, TermArchiveLayer);
  RegisterModelFileReader(ReadMv1ModelFile);
}
