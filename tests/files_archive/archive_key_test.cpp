#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "files/archive/archive_key.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes KeyOf(const char* s) {
  ArchiveKey k;
  DeriveArchiveKey(s, &k);
  return Bytes(k.bytes, k.bytes + 12);
}

TEST(ArchiveKey, DerivationGoldenValues) {
  // Worked out independently of the code from the scrambler table: key string repeated to 12
  // bytes (cut to its first 12), then each byte XORed, rotated left and added per position.
  struct Case {
    const char* key;
    Bytes expected;
  } cases[] = {
      {"abc", {0xF8, 0xA7, 0x67, 0x4A, 0x96, 0x3A, 0xA4, 0x51, 0x0B, 0xF0, 0x93, 0x66}},
      {"Sorubel", {0x67, 0x08, 0x45, 0x45, 0x96, 0x3B, 0x54, 0xAF, 0x8C, 0x68, 0x50, 0x6A}},
      {"ABCDEFGHIJKL", {0xF7, 0xA3, 0xA7, 0x01, 0x0A, 0xCC, 0x06, 0xA5, 0xD0, 0xA7, 0xCD, 0x12}},
      {"0123456789ABCDEFGHIJ", {0x72, 0xD1, 0xC5, 0xB6, 0xCD, 0x63, 0xF7, 0xE7, 0xA2, 0x32, 0x4B, 0xEA}},
      // No key string, and an empty one, use the filler byte.
      {nullptr, {0xA6, 0xA0, 0xD6, 0x5C, 0x77, 0x16, 0x30, 0xE2, 0xD4, 0xAE, 0x85, 0x87}},
      {"", {0xA6, 0xA0, 0xD6, 0x5C, 0x77, 0x16, 0x30, 0xE2, 0xD4, 0xAE, 0x85, 0x87}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyOf(c.key), c.expected) << (c.key ? c.key : "(null)");
  // The 7-byte key repeats its bytes 0..4 after itself: same input bytes, same key bytes as a
  // 12-byte string spelled out that way.
  EXPECT_EQ(KeyOf("Sorubel"), KeyOf("SorubelSorub"));
  EXPECT_EQ(KeyOf("abc"), KeyOf("abcabcabcabc"));
}

TEST(ArchiveKey, EachPositionTransformIsOneToOne) {
  for (int pos = 0; pos < kArchiveKeySize; ++pos) {
    std::set<uint8_t> seen;
    for (int b = 0; b < 256; ++b) seen.insert(TransformArchiveKeyByte(pos, static_cast<uint8_t>(b)));
    EXPECT_EQ(seen.size(), 256u) << "position " << pos;
  }
}

TEST(ArchiveKey, FallbackKeyIsTwelveEqualUntransformedBytes) {
  ArchiveKey k;
  SetFallbackArchiveKey(&k);
  for (uint8_t b : k.bytes) EXPECT_EQ(b, kArchiveFallbackKeyByte);
}

TEST(ArchiveKey, StoredKeyString) {
  StoreArchiveKeyString("0123456789ABCDEFGHIJ");
  ASSERT_NE(GetStoredArchiveKeyString(), nullptr);
  EXPECT_STREQ(GetStoredArchiveKeyString(), "0123456789AB");
  StoreArchiveKeyString("Sorubel");
  EXPECT_STREQ(GetStoredArchiveKeyString(), "Sorubel");
  StoreArchiveKeyString("");
  EXPECT_EQ(GetStoredArchiveKeyString(), nullptr);
  StoreArchiveKeyString("x");
  StoreArchiveKeyString(nullptr);
  EXPECT_EQ(GetStoredArchiveKeyString(), nullptr);
}

TEST(ArchiveKey, XorPhases) {
  ArchiveKey k;
  for (int i = 0; i < 12; ++i) k.bytes[i] = static_cast<uint8_t>(0x10 + i);
  uint8_t three[3] = {0, 0, 0};
  XorWithArchiveKey(three, 3, 11, k);
  EXPECT_EQ(three[0], 0x1B);
  EXPECT_EQ(three[1], 0x10);
  EXPECT_EQ(three[2], 0x11);
  // A byte at absolute offset 1,000 uses key byte 1,000 mod 12 = 4.
  uint8_t one = 0;
  XorWithArchiveKey(&one, 1, 1000, k);
  EXPECT_EQ(one, 0x14);
  // A 64-bit phase.
  one = 0;
  XorWithArchiveKey(&one, 1, 0xFFFFFFFFFFFFFFF0ull, k);
  EXPECT_EQ(one, 0x10 + 0xFFFFFFFFFFFFFFF0ull % 12);
}

TEST(ArchiveKey, WideXorEqualsByteRule) {
  ArchiveKey k;
  DeriveArchiveKey("Sorubel", &k);
  std::mt19937_64 rng(7);
  for (int round = 0; round < 300; ++round) {
    size_t n = rng() % 300;
    uint64_t phase = round < 150 ? rng() % 40 : rng();
    size_t start = rng() % 8;  // unaligned buffers too
    Bytes buf(n + start + 1);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    Bytes expect = buf;
    for (size_t i = 0; i < n; ++i) expect[start + i] ^= k.bytes[(phase + i) % 12];
    XorWithArchiveKey(buf.data() + start, n, phase, k);
    ASSERT_EQ(buf, expect) << "n " << n << " phase " << phase;
  }
}

TEST(ArchiveKey, ReadWithKey) {
  ArchiveKey k;
  DeriveArchiveKey("abc", &k);
  Bytes plain(100);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 3);
  Bytes stored = plain;
  XorWithArchiveKey(stored.data(), stored.size(), 0, k);
  MemoryReadSource source(stored.data(), stored.size());
  // Phase all ones: the offset of the read.
  Bytes got(10);
  ASSERT_EQ(ReadWithArchiveKey(got.data(), 10, &source, 37, k, kArchivePhaseAtOffset), 0);
  EXPECT_EQ(got, Bytes(plain.begin() + 37, plain.begin() + 47));
  // An explicit phase.
  Bytes region(5);
  std::memcpy(region.data(), plain.data(), 5);
  XorWithArchiveKey(region.data(), 5, 100 + 10, k);  // scrambled at its own phase
  MemoryReadSource regionSource(region.data(), region.size());
  Bytes back(5);
  ASSERT_EQ(ReadWithArchiveKey(back.data(), 5, &regionSource, 0, k, 110), 0);
  EXPECT_EQ(back, Bytes(plain.begin(), plain.begin() + 5));
  // A read cut short by the end of the source fails.
  Bytes tail(10);
  EXPECT_EQ(ReadWithArchiveKey(tail.data(), 10, &source, 95, k, kArchivePhaseAtOffset), -1);
}

}  // namespace
