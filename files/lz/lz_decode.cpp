// LZ decoder. Token format after the escape byte E:
//   E E                      literal E
//   E m [x] [d0 [d1 [d2]]]   match; m' = m - 1 when m > E, else m (so m' is 0..254)
//     bits 0-1 of m': distance kind (0: one byte, 1: u16, 2: u24, 3: previous distance + 1)
//     bit 2: a length byte x follows and gives bits 5-12 of the length field
//     bits 3-7: bits 0-4 of the length field; length = field + 4
//     distance = distance field + 1
// Every read and write is bounded; the hot paths copy 8 or 16 bytes at a time.
#include "files/lz/lz.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the LZ decoder assumes little-endian loads");

namespace {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Byte-exact copy of n bytes from dist back, where the regions may overlap: blocks that never
// overlap their source, doubling in size (d, 2d, 4d, ... then the remainder).
inline void CopyOverlapping(uint8_t* op, size_t dist, size_t n) {
  if (dist >= n) {
    std::memcpy(op, op - dist, n);
    return;
  }
  if (dist == 1) {
    std::memset(op, op[-1], n);
    return;
  }
  size_t done = 0;
  size_t block = dist;
  while (n - done > block) {
    std::memcpy(op + done, op + done - block, block);
    done += block;
    block *= 2;
  }
  std::memcpy(op + done, op + done - block, n - done);
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The fast loop runs while this much input and output is left: enough to read a 16-byte literal
// block, and after up to 15 literals the longest token with a 4-byte load of its distance (7
// bytes); and to write a whole 16-byte literal block or a 32-byte match block.
constexpr ptrdiff_t kFastInput = 24;
constexpr ptrdiff_t kFastOutput = 32;

// The high bit of each byte of v that equals the escape byte (the lowest one set is exact).
inline uint64_t EscapeBytes(uint64_t v, uint64_t escapeMask) {
  uint64_t x = v ^ escapeMask;
  return (x - kOnes) & ~x & kHighs;
}

int64_t DecodeTokens(const uint8_t* ip, const uint8_t* iend, uint8_t* const dst, uint8_t* const oend,
                     uint8_t escape) {
  uint8_t* op = dst;
  size_t prevDist = 0;
  const uint64_t escapeMask = kOnes * escape;
  for (;;) {
    size_t len;
    size_t dist;
    if (iend - ip >= kFastInput && oend - op >= kFastOutput) [[likely]] {
      // Text and models are mostly matches back to back: the byte test is cheaper than the
      // scan there. Literals go sixteen at a time, as runs between matches are mostly shorter.
      if (*ip != escape) {
        uint64_t v0 = Load64(ip);
        uint64_t v1 = Load64(ip + 8);
        uint64_t z0 = EscapeBytes(v0, escapeMask);
        uint64_t z1 = EscapeBytes(v1, escapeMask);
        std::memcpy(op, &v0, 8);
        std::memcpy(op + 8, &v1, 8);
        if ((z0 | z1) == 0) {
          ip += 16;
          op += 16;
          continue;
        }
        size_t k = z0 != 0 ? static_cast<size_t>(std::countr_zero(z0)) >> 3
                           : 8 + (static_cast<size_t>(std::countr_zero(z1)) >> 3);
        ip += k;
        op += k;
      }
      // *ip is the escape byte, with at least 9 input bytes from here.
      uint32_t m = ip[1];
      if (m == escape) {
        *op++ = escape;
        ip += 2;
        continue;
      }
      // No table look-ups on the way to the next token: the token's size is plain arithmetic,
      // so the decoder does not wait on a load before it can read the next one.
      uint32_t code = m - (m > escape ? 1u : 0u);
      uint32_t ext = (code >> 2) & 1;
      uint32_t kind = code & 3;
      uint32_t distBytes = (kind + 1) & 3;  // 1, 2, 3, and 0 for kind 3
      len = (code >> 3) | ((static_cast<size_t>(ip[2]) << 5) & (0 - static_cast<size_t>(ext)));
      const uint8_t* dp = ip + 2 + ext;
      uint32_t field = Load32(dp) & static_cast<uint32_t>((uint64_t{1} << (8 * distBytes)) - 1);
      dist = kind == 3 ? prevDist : field;
      ip = dp + distBytes;
    } else {
      // Near either end: one byte and one field at a time, each checked.
      if (ip >= iend) break;
      if (*ip != escape) {
        if (op == oend) return -1;
        *op++ = *ip++;
        continue;
      }
      if (iend - ip < 2) return -1;
      uint32_t m = ip[1];
      if (m == escape) {
        if (op == oend) return -1;
        *op++ = escape;
        ip += 2;
        continue;
      }
      uint32_t code = m - (m > escape ? 1u : 0u);
      ip += 2;
      len = code >> 3;
      if (code & 4) {
        if (ip >= iend) return -1;
        len |= static_cast<size_t>(*ip++) << 5;
      }
      uint32_t distBytes = ((code & 3) + 1) & 3;
      if (static_cast<size_t>(iend - ip) < distBytes) return -1;
      dist = 0;
      for (uint32_t i = 0; i < distBytes; ++i) dist |= static_cast<size_t>(ip[i]) << (8 * i);
      if ((code & 3) == 3) dist = prevDist;
      ip += distBytes;
    }
    len += kLzMinMatch;
    dist += 1;
    prevDist = dist;
    if (dist > static_cast<size_t>(op - dst) || len > static_cast<size_t>(oend - op)) return -1;
    const uint8_t* from = op - dist;
    if (dist >= 8 && static_cast<size_t>(oend - op) >= len + kFastOutput) [[likely]] {
      // Room to run past the end of the match: whole blocks, the excess is overwritten later.
      // Most matches are 32 bytes or shorter, so the first 32 bytes go without a loop test.
      if (dist >= 16) {
        std::memcpy(op, from, 16);
        std::memcpy(op + 16, from + 16, 16);
        for (size_t i = 32; i < len; i += 16) std::memcpy(op + i, from + i, 16);
      } else {
        std::memcpy(op, from, 8);
        std::memcpy(op + 8, from + 8, 8);
        std::memcpy(op + 16, from + 16, 8);
        std::memcpy(op + 24, from + 24, 8);
        for (size_t i = 32; i < len; i += 8) std::memcpy(op + i, from + i, 8);
      }
    } else {
      CopyOverlapping(op, dist, len);
    }
    op += len;
  }
  if (op != oend) return -1;
  return oend - dst;
}

}  // namespace

int64_t QueryLzDecodedSize(const void* src, size_t srcSize) {
  if (src == nullptr || srcSize < kLzHeaderSize) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(src);
  uint32_t encoded = Load32(p + 4);
  if (encoded < kLzHeaderSize || encoded > srcSize) return -1;
  // The most any token gives is a longest match from three bytes; a header that claims more than
  // its tokens can make is damaged, and its size must not be trusted for an allocation.
  const uint64_t decoded = Load32(p);
  if (decoded > (uint64_t{encoded} - kLzHeaderSize + 2) / 3 * kLzMaxMatch) return -1;
  return static_cast<int64_t>(decoded);
}

int64_t DecompressLzBounded(const void* src, size_t srcSize, void* dst, size_t dstCapacity) {
  int64_t decoded = QueryLzDecodedSize(src, srcSize);
  if (decoded < 0) return -1;
  if (static_cast<uint64_t>(decoded) > dstCapacity) return -1;
  if (decoded > 0 && dst == nullptr) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(src);
  uint32_t encoded = Load32(p + 4);
  uint8_t* out = static_cast<uint8_t*>(dst);
  return DecodeTokens(p + kLzHeaderSize, p + encoded, out, out + decoded, p[8]);
}

uint32_t DecompressLz(const void* stream, void* dest) {
  const uint8_t* p = static_cast<const uint8_t*>(stream);
  uint32_t decoded = Load32(p);
  if (dest == nullptr) return decoded;
  uint32_t encoded = Load32(p + 4);
  int64_t r = DecompressLzBounded(stream, encoded, dest, decoded);
  return r < 0 ? 0xFFFFFFFFu : decoded;
}
