// Archives held in memory (in place, copy, keep scrambled), whole-file preload, and closing in
// every mode. The header block is always an owned copy that was checked before use, so a file's
// data overlapping it in a damaged image can never change what lookups read.
#include <cstring>
#include <vector>

#include "files/archive/archive.h"
#include "kit/strings.h"

namespace {

// Every file's stored bytes below the directory, XORed at phase DataSize.
int XorFilesBelow(ArchiveState* state, const uint8_t* directory) {
  if (!state->memory || state->image == nullptr) return -1;
  const uint64_t stride = ArchiveFileEntrySize(state->header.Version);
  std::vector<const uint8_t*> pending{directory};
  while (!pending.empty()) {
    ArchiveDirectoryInfo dir = ReadArchiveDirectory(state, pending.back());
    pending.pop_back();
    const uint8_t* entry = state->fileTable + dir.FirstFileEntryOffset;
    for (uint64_t i = 0; i < dir.FileCount; ++i, entry += stride) {
      ArchiveEntryInfo e = ReadArchiveEntry(state, entry);
      if (e.isDirectory) {
        pending.push_back(state->directoryTable + e.DataAddress);
        continue;
      }
      if (e.DataSize == 0) continue;
      uint64_t stored = e.compressed ? e.CompressedSize : e.DataSize;
      XorWithArchiveKey(state->image + state->header.DataStartAddress + e.DataAddress, stored, e.DataSize,
                        state->key);
    }
  }
  return 0;
}

// Versions 5 and 6 in place or copied: the header block (phase 0) and every file's bytes. The
// same call scrambles them back; the order does not matter, even where regions overlap.
void XorImageRegions(ArchiveState* state) {
  XorWithArchiveKey(state->image + state->header.NameTableOffset, state->header.HeadSize, 0, state->key);
  XorFilesBelow(state, ArchiveRootDirectory(state));
}

void FreeHeaderBlock(ArchiveState* state) {
  if (state->ownsHeaderBlock) FreeKitMemory(state->headerBlock);
  state->headerBlock = nullptr;
  state->ownsHeaderBlock = false;
}

}  // namespace

int XorArchiveFileData32(ArchiveState* state, const uint8_t* directory) {
  if (state == nullptr || state->is64 || !state->memory) return -1;
  if (state->header.Version != 5) return 0;  // versions 0 to 4 are handled as a whole image
  return XorFilesBelow(state, directory);
}

int XorArchiveFileData64(ArchiveState* state, const uint8_t* directory) {
  if (state == nullptr || !state->is64 || !state->memory) return -1;
  return XorFilesBelow(state, directory);
}

int CompleteArchivePreload(ArchiveState* state) {
  // Preloads are finished inside PreloadArchiveFromFile; nothing is ever left pending.
  (void)state;
  return 1;
}

void* GetArchiveMemoryImage(ArchiveState* state) {
  if (state == nullptr || !state->memory) return nullptr;
  CompleteArchivePreload(state);
  return state->image;
}

int OpenArchiveFromMemory(ArchiveState* state, void* image, uint64_t imageSize, int copy, int keepScrambled,
                          const char* keyString, const char16_t* path) {
  if (state == nullptr || image == nullptr || state->stream != nullptr || state->image != nullptr) return -1;
  ClearArchiveState(state);
  if (path) state->path = path;
  DeriveArchiveKey(keyString, &state->key);
  // Header and header block are read through the key from the untouched image and checked
  // against its size before anything is unscrambled in place.
  MemoryReadSource source(image, imageSize);
  if (ReadArchiveHeaderFromSource(state, &source) != 0 || ReadArchiveHeaderBlockFromSource(state, &source) != 0) {
    const ArchiveOpenFailure why = state->openFailure;
    ClearArchiveState(state);
    state->openFailure = why;
    return -1;
  }
  uint8_t* work = static_cast<uint8_t*>(image);
  if (copy) {
    work = static_cast<uint8_t*>(AllocateKitMemory(imageSize ? imageSize : 1, __FILE__, __LINE__));
    if (work == nullptr) {
      FreeHeaderBlock(state);
      ClearArchiveState(state);
      return -1;
    }
    std::memcpy(work, image, imageSize);
    state->callerImage = static_cast<uint8_t*>(image);
    state->copied = true;
    keepScrambled = 0;
  }
  state->image = work;
  state->imageSize = imageSize;
  state->memory = true;
  state->openedFromMemory = true;
  state->keepScrambled = keepScrambled != 0;
  if (!state->keepScrambled) {
    if (!ArchiveUsesRegionPhases(state->header.Version)) {
      XorWithArchiveKey(work, imageSize, 0, state->key);
    } else {
      XorImageRegions(state);
    }
  }
  return 0;
}

int PreloadArchiveFromFile(ArchiveState* state, const char16_t* path, const char* keyString, int async) {
  (void)async;
  // Opened as a file archive first (key, header and header block checked), then read whole.
  if (OpenArchiveFromFile(state, path, keyString) != 0) return -1;
  ArchiveFileSource* source = state->stream;
  state->stream = nullptr;
  uint64_t size = source->Size();
  uint8_t* image = static_cast<uint8_t*>(AllocateKitMemory(size ? size : 1, __FILE__, __LINE__));
  bool ok = image != nullptr && source->ReadAt(0, image, size) == static_cast<int64_t>(size);
  delete source;
  if (!ok) {
    FreeKitMemory(image);
    FreeHeaderBlock(state);
    ClearArchiveState(state);
    return -1;
  }
  state->image = image;
  state->imageSize = size;
  state->memory = true;
  if (!ArchiveUsesRegionPhases(state->header.Version)) {
    XorWithArchiveKey(image, size, 0, state->key);
  } else {
    XorFilesBelow(state, ArchiveRootDirectory(state));
  }
  return 0;
}

int CloseArchive(ArchiveState* state) {
  if (state == nullptr) return 0;
  if (state->stream == nullptr && state->image == nullptr) return 0;
  CompleteArchivePreload(state);
  if (state->stream != nullptr) {
    delete state->stream;
  } else if (!state->openedFromMemory) {
    FreeKitMemory(state->image);  // preloaded
  } else if (state->copied) {
    FreeKitMemory(state->image);
  } else if (!state->keepScrambled) {
    // In place: hand the caller's image back scrambled exactly as it was given.
    if (!ArchiveUsesRegionPhases(state->header.Version)) {
      XorWithArchiveKey(state->image, state->imageSize, 0, state->key);
    } else {
      XorImageRegions(state);
    }
  }
  FreeHeaderBlock(state);
  ClearArchiveState(state);
  return 0;
}

int CloseAndClearArchive(ArchiveState* state) {
  CloseArchive(state);
  return ClearArchiveState(state);
}
