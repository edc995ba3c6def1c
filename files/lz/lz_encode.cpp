// LZ encoder for our own tools (archive packer, MV1 writer, sample data). Hash-chain match
// finder with one step of lazy matching; the escape byte is the least frequent byte value.
// Deterministic: no randomness, no dependence on addresses or threads.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "files/lz/lz.h"

namespace {

constexpr int kHashBits = 17;
constexpr uint32_t kWindowBits = 20;
constexpr uint32_t kWindow = 1u << kWindowBits;
constexpr uint32_t kMaxDistance = kWindow - 1;  // well inside the u24 reach of the format
constexpr int kChainDepth = 48;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// A match must save at least this many bytes over literals: a token that saves one byte costs
// the decoder more time than the byte is worth.
constexpr int32_t kMinSaving = 2;
// Lazy matching gives up a match for a literal and the match one byte on only when that one saves
// more than this many bytes more. A literal between two matches costs the decoder a mispredicted
// branch, about as long as decoding fifty bytes of matches: with a margin of 1, text had such a
// literal before one match in seven; a margin of 8 takes half of them away and decodes text a
// quarter faster, for 1.3% more bytes (models and pictures 0.1 to 1.2%).
constexpr int32_t kLazyMargin = 8;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t Hash4(const uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - kHashBits); }

struct Match {
  uint32_t len = 0;
  uint32_t dist = 0;
  int32_t saving = 0;  // bytes saved against writing the same bytes as literals
};

// Bytes a match token takes, given the distance of the previous match.
inline uint32_t DistanceBytes(uint32_t dist, uint32_t len, uint32_t prevDist) {
  uint32_t field = len - kLzMinMatch;
  bool ext = field >= 32;
  // Kind 3 with the extension bit and length bits 31 would be the code 255, which cannot exist.
  if (dist == prevDist + 1 && !(ext && (field & 31) == 31)) return 0;
  uint32_t d = dist - 1;
  return d < 0x100 ? 1 : d < 0x10000 ? 2 : 3;
}

inline uint32_t MatchCost(uint32_t dist, uint32_t len, uint32_t prevDist) {
  return 2 + (len - kLzMinMatch >= 32 ? 1 : 0) + DistanceBytes(dist, len, prevDist);
}

class Encoder {
 public:
  Encoder(const uint8_t* data, size_t size, uint8_t escape, std::vector<uint8_t>* out)
      : in_(data), size_(size), escape_(escape), out_(out) {
    // A ring of the window's size; a smaller input needs only its own size (no wrap).
    size_t ring = 1;
    while (ring < size && ring < kWindow) ring *= 2;
    prev_.assign(ring, kNone);
    ringMask_ = ring - 1;
    head_.fill(kNone);
  }

  void Run() {
    size_t pos = 0;
    Match cur = size_ >= kLzMinMatch ? Find(pos) : Match{};
    while (pos < size_) {
      if (cur.saving < kMinSaving) {
        Literal(in_[pos]);
        Insert(pos);
        ++pos;
        cur = pos + kLzMinMatch <= size_ ? Find(pos) : Match{};
        continue;
      }
      // One step of lazy matching: a clearly better match one byte on wins over this one.
      Insert(pos);
      Match next = pos + 1 + kLzMinMatch <= size_ ? Find(pos + 1) : Match{};
      if (next.saving > cur.saving + kLazyMargin) {
        Literal(in_[pos]);
        ++pos;
        cur = next;
        continue;
      }
      EmitMatch(cur.len, cur.dist);
      size_t end = pos + cur.len;
      for (size_t p = pos + 1; p < end; ++p) Insert(p);
      pos = end;
      cur = pos + kLzMinMatch <= size_ ? Find(pos) : Match{};
    }
  }

 private:
  void Insert(size_t pos) {
    if (pos + kLzMinMatch > size_) return;
    if (lastInserted_ != kNone && pos <= lastInserted_) return;  // never twice: no chain loops
    uint32_t h = Hash4(in_ + pos);
    prev_[pos & ringMask_] = head_[h];
    head_[h] = static_cast<uint32_t>(pos);
    lastInserted_ = static_cast<uint32_t>(pos);
  }

  uint32_t MatchLength(size_t pos, size_t cand) const {
    size_t limit = std::min<size_t>(size_ - pos, kLzMaxMatch);
    size_t n = 0;
    while (n + 8 <= limit) {
      uint64_t a, b;
      std::memcpy(&a, in_ + pos + n, 8);
      std::memcpy(&b, in_ + cand + n, 8);
      if (a != b) return static_cast<uint32_t>(n + (__builtin_ctzll(a ^ b) >> 3));
      n += 8;
    }
    while (n < limit && in_[pos + n] == in_[cand + n]) ++n;
    return static_cast<uint32_t>(n);
  }

  void Consider(size_t pos, size_t cand, Match* best) const {
    uint32_t len = MatchLength(pos, cand);
    if (len < kLzMinMatch) return;
    uint32_t dist = static_cast<uint32_t>(pos - cand);
    int32_t saving = static_cast<int32_t>(len) - static_cast<int32_t>(MatchCost(dist, len, prevDist_));
    if (saving > best->saving || (saving == best->saving && saving > 0 && len > best->len)) {
      *best = Match{len, dist, saving};
    }
  }

  // Best match at pos, given the distance of the last emitted match.
  Match Find(size_t pos) const {
    Match best;
    // The distance after the previous one costs no distance bytes: try it first.
    uint64_t rep = static_cast<uint64_t>(prevDist_) + 1;
    if (rep <= pos && rep <= kMaxDistance) Consider(pos, pos - rep, &best);
    uint32_t cand = head_[Hash4(in_ + pos)];
    for (int depth = 0; depth < kChainDepth && cand != kNone && cand < pos; ++depth) {
      if (pos - cand > kMaxDistance) break;
      Consider(pos, cand, &best);
      if (best.len == kLzMaxMatch) break;
      uint32_t next = prev_[cand & ringMask_];
      if (next == kNone || next >= cand) break;
      cand = next;
    }
    return best;
  }

  void Literal(uint8_t b) {
    out_->push_back(b);
    if (b == escape_) out_->push_back(b);
  }

  void EmitMatch(uint32_t len, uint32_t dist) {
    uint32_t field = len - kLzMinMatch;
    bool ext = field >= 32;
    uint32_t distBytes = DistanceBytes(dist, len, prevDist_);
    uint32_t kind = distBytes == 0 ? 3 : distBytes - 1;
    uint32_t code = ((field & 31) << 3) | (ext ? 4u : 0u) | kind;
    uint32_t m = code < escape_ ? code : code + 1;
    out_->push_back(escape_);
    out_->push_back(static_cast<uint8_t>(m));
    if (ext) out_->push_back(static_cast<uint8_t>(field >> 5));
    uint32_t d = dist - 1;
    for (uint32_t i = 0; i < distBytes; ++i) out_->push_back(static_cast<uint8_t>(d >> (8 * i)));
    prevDist_ = dist;
  }

  const uint8_t* in_;
  size_t size_;
  uint8_t escape_;
  std::vector<uint8_t>* out_;
  std::array<uint32_t, 1u << kHashBits> head_;
  std::vector<uint32_t> prev_;
  size_t ringMask_ = 0;
  uint32_t prevDist_ = 0;
  uint32_t lastInserted_ = kNone;
};

}  // namespace

bool CompressLz(const void* data, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  // Worst case: every byte a literal, escape bytes doubled (at most size / 256 of them).
  if (size > 0xF0000000u) return false;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  std::array<size_t, 256> freq{};
  for (size_t i = 0; i < size; ++i) ++freq[in[i]];
  uint8_t escape = static_cast<uint8_t>(std::min_element(freq.begin(), freq.end()) - freq.begin());
  out->reserve(kLzHeaderSize + size + size / 256 + 16);
  out->resize(kLzHeaderSize);
  auto encoder = std::make_unique<Encoder>(in, size, escape, out);
  encoder->Run();
  uint32_t decoded = static_cast<uint32_t>(size);
  uint32_t encoded = static_cast<uint32_t>(out->size());
  std::memcpy(out->data(), &decoded, 4);
  std::memcpy(out->data() + 4, &encoded, 4);
  (*out)[8] = escape;
  return true;
}
