/*
 * Keeps the archive key string, turns it into the 12-byte key, and applies that key by XOR at a
 * given phase. ReadWithArchiveKey joins a positional read from a file or memory source with the
 * XOR.
 */
#include "files/archive/archive_key.h"

#include <cstring>

namespace {

// At most 12 bytes plus a terminator; empty means no key string.
char g_keyString[kArchiveKeySize + 1];
bool g_keyInUse = false;

}  // namespace

int StoreArchiveKeyString(const char* keyString) {
  if (keyString == nullptr || keyString[0] == '\0') {
    g_keyInUse = false;
    g_keyString[0] = '\0';
    return 0;
  }
  // Key strings longer than 12 bytes keep only their first 12 bytes.
  size_t n = strnlen(keyString, kArchiveKeySize);
  std::memcpy(g_keyString, keyString, n);
  g_keyString[n] = '\0';
  g_keyInUse = true;
  return 0;
}

const char* GetStoredArchiveKeyString() { return g_keyInUse ? g_keyString : nullptr; }

void DeriveArchiveKey(const char* keyString, ArchiveKey* key) {
  size_t len = keyString == nullptr ? 0 : strnlen(keyString, kArchiveKeySize);
  for (int i = 0; i < kArchiveKeySize; ++i) {
    // The string repeats to fill the 12 positions, so "abc" gives abcabcabcabc before each byte is
    // transformed. A null or empty string uses the filler byte everywhere.
    uint8_t b = len == 0 ? kArchiveKeyFillerByte : static_cast<uint8_t>(keyString[i % len]);
    key->bytes[i] = TransformArchiveKeyByte(i, b);
  }
}

void SetFallbackArchiveKey(ArchiveKey* key) { std::memset(key->bytes, kArchiveFallbackKeyByte, kArchiveKeySize); }

void XorWithArchiveKey(void* buffer, uint64_t count, uint64_t phase, const ArchiveKey& key) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  // The phase picks the key index of the first byte. For example, phase 14 gives index 2, so 10
  // bytes are done singly before the runs start at index 0.
  unsigned k = static_cast<unsigned>(phase % kArchiveKeySize);
  // Bytes up to the next key index 0, one at a time.
  while (count > 0 && k != 0) {
    *p++ ^= key.bytes[k];
    k = k + 1 == kArchiveKeySize ? 0 : k + 1;
    --count;
  }
  // Whole 48-byte runs (four key periods) as six 64-bit XORs.
  uint64_t w[6];
  // The runs always start at key index 0, so the 48-byte pattern is the key repeated four times.
  for (int i = 0; i < 48; ++i) reinterpret_cast<uint8_t*>(w)[i] = key.bytes[i % kArchiveKeySize];
  while (count >= 48) {
    for (int i = 0; i < 6; ++i) {
      uint64_t v;
      std::memcpy(&v, p + 8 * i, 8);
      v ^= w[i];
      std::memcpy(p + 8 * i, &v, 8);
    }
    p += 48;
    count -= 48;
  }
  // The rest: whole 12-byte blocks as three 32-bit XORs, then single bytes.
  while (count >= kArchiveKeySize) {
    for (int i = 0; i < 3; ++i) {
      uint32_t v, kw;
      std::memcpy(&v, p + 4 * i, 4);
      std::memcpy(&kw, key.bytes + 4 * i, 4);
      v ^= kw;
      std::memcpy(p + 4 * i, &v, 4);
    }
    p += kArchiveKeySize;
    count -= kArchiveKeySize;
  }
  // Fewer than 12 bytes are left here, and they start at key index 0.
  for (uint64_t i = 0; i < count; ++i) p[i] ^= key.bytes[i];
}

int64_t MemoryReadSource::ReadAt(uint64_t offset, void* buffer, uint64_t count) {
  // An offset at or past the end yields 0 bytes. ReadWithArchiveKey treats any count shorter than
  // asked as failure.
  if (offset >= size_) return 0;
  uint64_t n = count < size_ - offset ? count : size_ - offset;
  std::memcpy(buffer, data_ + offset, n);
  return static_cast<int64_t>(n);
}

int ReadWithArchiveKey(void* buffer, uint64_t count, ArchiveReadSource* source, uint64_t offset,
                       const ArchiveKey& key, uint64_t phase) {
  if (count == 0) return 0;
  if (source == nullptr) return -1;
  int64_t got = source->ReadAt(offset, buffer, count);
  if (got < 0 || static_cast<uint64_t>(got) != count) return -1;
  // kArchivePhaseAtOffset makes the key phase the read offset itself.
  XorWithArchiveKey(buffer, count, phase == kArchivePhaseAtOffset ? offset : phase, key);
  return 0;
}
