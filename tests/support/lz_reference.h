#pragma once
// A plain LZ decoder for tests: one byte and one field at a time, straight from the token format
// (files/lz/lz_decode.cpp), every bound checked as it goes. The optimised decoder must agree with
// it on any input: the same bytes for a sound stream, a refusal for a damaged one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lz_reference {

// The decoded bytes, or false where DecompressLzBounded with that capacity must refuse.
inline bool Decode(const uint8_t* src, size_t srcSize, size_t capacity, std::vector<uint8_t>* out) {
  out->clear();
  if (src == nullptr || srcSize < 9) return false;
  uint32_t decoded, encoded;
  std::memcpy(&decoded, src, 4);
  std::memcpy(&encoded, src + 4, 4);
  if (encoded < 9 || encoded > srcSize || decoded > capacity) return false;
  const uint8_t e = src[8];
  size_t i = 9;
  size_t prev = 0;
  while (i < encoded) {
    if (src[i] != e) {
      out->push_back(src[i++]);
    } else if (i + 1 >= encoded) {
      return false;
    } else if (src[i + 1] == e) {
      out->push_back(e);
      i += 2;
    } else {
      uint32_t m = src[i + 1];
      uint32_t code = m > e ? m - 1 : m;
      i += 2;
      size_t len = code >> 3;
      if (code & 4) {
        if (i >= encoded) return false;
        len |= static_cast<size_t>(src[i++]) << 5;
      }
      size_t dist = prev;
      if ((code & 3) != 3) {
        size_t n = (code & 3) + 1;
        if (encoded - i < n) return false;
        dist = 0;
        for (size_t k = 0; k < n; ++k) dist |= static_cast<size_t>(src[i + k]) << (8 * k);
        i += n;
      }
      len += 4;
      dist += 1;
      prev = dist;
      if (dist > out->size() || len > decoded - out->size()) return false;
      for (size_t k = 0; k < len; ++k) out->push_back((*out)[out->size() - dist]);
    }
    if (out->size() > decoded) return false;
  }
  return out->size() == decoded;
}

}  // namespace lz_reference
