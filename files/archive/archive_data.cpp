// Reading a file's bytes out of an open archive: stored bytes on demand, compressed files whole.
#include <cstring>

#include "files/archive/archive.h"
#include "files/lz/lz.h"
#include "kit/strings.h"

namespace {

// The key phase of the byte at position p of a file's stored bytes.
uint64_t FilePhase(const ArchiveState* state, const ArchiveEntryInfo& e, uint64_t p) {
  if (ArchiveUsesRegionPhases(state->header.Version)) return e.DataSize + p;
  return state->header.DataStartAddress + e.DataAddress + p;
}

// Stored bytes [p, p + n) of a file (compressed or not), unscrambled into dest.
int ReadStoredRange(ArchiveState* state, const ArchiveEntryInfo& e, uint64_t p, void* dest, uint64_t n) {
  if (n == 0) return 0;
  uint64_t offset = state->header.DataStartAddress + e.DataAddress + p;
  if (state->stream != nullptr)
    return ReadWithArchiveKey(dest, n, state->stream, offset, state->key, FilePhase(state, e, p));
  if (state->image == nullptr || offset > state->imageSize || n > state->imageSize - offset) return -1;
  std::memcpy(dest, state->image + offset, n);
  if (state->keepScrambled) XorWithArchiveKey(dest, n, FilePhase(state, e, p), state->key);
  return 0;
}

}  // namespace

int ReadArchiveStoredBytes(ArchiveState* state, const ArchiveEntryInfo& e, uint64_t position, void* dest,
                           uint64_t n) {
  if (state == nullptr || e.compressed || position > e.DataSize || n > e.DataSize - position) return -1;
  return ReadStoredRange(state, e, position, dest, n);
}

int CheckArchiveFileSize(ArchiveState* state, const ArchiveEntryInfo& e) {
  if (state == nullptr || e.isDirectory) return -1;
  if (!e.compressed) return 0;  // the open checked that the stored bytes lie in the file
  uint8_t header[kLzHeaderSize];
  if (e.CompressedSize < sizeof header || ReadStoredRange(state, e, 0, header, sizeof header) != 0) return -1;
  const int64_t decoded = QueryLzDecodedSize(header, e.CompressedSize);
  return decoded >= 0 && static_cast<uint64_t>(decoded) == e.DataSize ? 0 : -1;
}

int LoadArchiveFileData(ArchiveState* state, const ArchiveEntryInfo& e, void* dest, uint64_t destSize) {
  if (state == nullptr || e.isDirectory || destSize < e.DataSize) return -1;
  if (!e.compressed) return ReadStoredRange(state, e, 0, dest, e.DataSize);
  const uint64_t size = e.CompressedSize;
  // A memory image that is already unscrambled is decoded where it lies.
  if (state->stream == nullptr && state->image != nullptr && !state->keepScrambled) {
    const uint8_t* src = state->image + state->header.DataStartAddress + e.DataAddress;
    return DecompressLzBounded(src, size, dest, e.DataSize) == static_cast<int64_t>(e.DataSize) ? 0 : -1;
  }
  void* buffer = AllocateKitMemory(size ? size : 1, __FILE__, __LINE__);
  if (buffer == nullptr) return -1;
  int result = -1;
  if (ReadStoredRange(state, e, 0, buffer, size) == 0 &&
      DecompressLzBounded(buffer, size, dest, e.DataSize) == static_cast<int64_t>(e.DataSize))
    result = 0;
  FreeKitMemory(buffer);
  return result;
}
