#pragma once
// The archive key: the stored key string, the 12-byte key derived from it and the XOR that
// scrambles and unscrambles every byte of an archive over a running phase.
#include <cstddef>
#include <cstdint>

#include "files/archive/archive_scrambler.h"

struct ArchiveKey {
  uint8_t bytes[kArchiveKeySize];
};

// Keeps a narrow (code page 932) key string, cut to its first 12 bytes. Null or an empty string
// clears it (an empty key string counts as no key string). Returns 0.
int StoreArchiveKeyString(const char* keyString);
// The stored key string, or null when none is set.
const char* GetStoredArchiveKeyString();

// Fills key from a key string (null or empty: the filler byte repeated), each byte passed
// through its position's transformation.
void DeriveArchiveKey(const char* keyString, ArchiveKey* key);
// The fallback key: twelve equal bytes, untransformed.
void SetFallbackArchiveKey(ArchiveKey* key);

// XORs byte i of buffer with key[(phase + i) mod 12], in place.
void XorWithArchiveKey(void* buffer, uint64_t count, uint64_t phase, const ArchiveKey& key);

inline constexpr uint64_t kArchivePhaseAtOffset = ~uint64_t{0};

// Positional read access to an archive's bytes (a file or an image in memory).
class ArchiveReadSource {
 public:
  virtual ~ArchiveReadSource() = default;
  // Reads up to count bytes at the absolute offset; returns the number read (fewer only at the
  // end of the source), or -1 on an error.
  virtual int64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) = 0;
  // Size of the source in bytes.
  virtual uint64_t Size() const = 0;
};

class MemoryReadSource : public ArchiveReadSource {
 public:
  MemoryReadSource(const void* data, uint64_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) override;
  uint64_t Size() const override { return size_; }

 private:
  const uint8_t* data_;
  uint64_t size_;
};

// Reads count bytes at offset from source and unscrambles them at phase (kArchivePhaseAtOffset:
// the offset itself). Returns 0, or -1 when fewer than count bytes could be read (a short read is
// never unscrambled as if complete).
int ReadWithArchiveKey(void* buffer, uint64_t count, ArchiveReadSource* source, uint64_t offset,
                       const ArchiveKey& key, uint64_t phase);
