#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/lz/lz.h"
#include "tests/support/lz_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Stream(uint32_t decodedSize, uint8_t escape, const Bytes& tokens) {
  Bytes s(9);
  uint32_t encoded = static_cast<uint32_t>(9 + tokens.size());
  std::memcpy(s.data(), &decodedSize, 4);
  std::memcpy(s.data() + 4, &encoded, 4);
  s[8] = escape;
  s.insert(s.end(), tokens.begin(), tokens.end());
  return s;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// Decodes with a heap buffer of exactly the decoded size, so the sanitizers see any overrun.
bool Decode(const Bytes& stream, Bytes* out) {
  int64_t size = QueryLzDecodedSize(stream.data(), stream.size());
  if (size < 0) return false;
  out->assign(static_cast<size_t>(size), 0);
  Bytes exact(stream);
  return DecompressLzBounded(exact.data(), exact.size(), out->data(), out->size()) == size;
}

// Distance 2 over "ab": n bytes alternating a, b.
std::string Alternating(int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r.push_back(i % 2 ? 'b' : 'a');
  return r;
}

struct Golden {
  const char* name;
  uint8_t escape;
  Bytes tokens;
  std::string expected;
};

// Token strings worked out by hand from the format description.
std::vector<Golden> GoldenCases() {
  return {
      {"literals", 0xFF, Str("ABC"), "ABC"},
      {"escaped escape byte", 'A', Cat({Str("x"), {'A', 'A'}, Str("y")}), "xAy"},
      // m' = 0: kind 0, length 4; distance byte 3 -> distance 4.
      {"kind 0", 0xFF, Cat({Str("abcd"), {0xFF, 0x00, 0x03}}), "abcdabcd"},
      {"kind 1", 0xFF, Cat({Str("abcd"), {0xFF, 0x01, 0x03, 0x00}}), "abcdabcd"},
      {"kind 2", 0xFF, Cat({Str("abcd"), {0xFF, 0x02, 0x03, 0x00, 0x00}}), "abcdabcd"},
      // Kind 1 reaching 260 back: 260 literals 0..255,0..3 then 4 bytes from 260 back (0,1,2,3).
      {"kind 1 long distance", 0xFF, {}, ""},  // filled below
      // First kind 3: distance 0 + 1 = 1; the next kind 3: 1 + 1 = 2.
      {"kind 3 after kind 3", 0xFF, Cat({Str("abc"), {0xFF, 0x03}, Str("x"), {0xFF, 0x03}}), "abcccccxcxcx"},
      // Kind 0 distance 3, then kind 3 gives distance 4.
      {"kind 3 after kind 0", 0xFF, Cat({Str("abcdef"), {0xFF, 0x00, 0x02, 0xFF, 0x03}}), "abcdefdefddefd"},
      // m' = 8 (length 5, kind 0) is written 9 above the escape byte 5 ...
      {"code above escape", 0x05, Cat({Str("abcd"), {0x05, 0x09, 0x03}}), "abcdabcda"},
      // ... and m = E + 1 stands for m' = E.
      {"code E+1 is m' E", 0x08, Cat({Str("abcd"), {0x08, 0x09, 0x03}}), "abcdabcda"},
      {"code below escape", 0x80, Cat({Str("abcd"), {0x80, 0x08, 0x03}}), "abcdabcda"},
      // Overlap: length field 6 (m' 48), distance 3.
      {"overlapping copy", 0xFF, Cat({Str("xyz"), {0xFF, 48, 0x02}}), "xyzxyzxyzxyzx"},
      // Extension: m' = (3 << 3) | 4 | 1 = 29, x = 2 -> field 3 | 64 = 67, length 71, u16 distance.
      {"extension byte", 0xFF, Cat({Str("ab"), {0xFF, 29, 0x02, 0x01, 0x00}}), "ab" + Alternating(71)},
      // m' = 252 (bits 31, extension, kind 0), x = 255: field 8191, length 8195, distance 1.
      {"longest match", 0xFF, Cat({Str("q"), {0xFF, 252, 0xFF, 0x00}}), std::string(8196, 'q')},
      {"longest match, escape 0", 0x00, Cat({Str("q"), {0x00, 253, 0xFF, 0x00}}), std::string(8196, 'q')},
      {"empty", 0x00, {}, ""},
  };
}

TEST(LzDecode, GoldenTokenStrings) {
  for (Golden g : GoldenCases()) {
    if (std::string(g.name) == "kind 1 long distance") {
      for (int i = 0; i < 260; ++i) g.tokens.push_back(static_cast<uint8_t>(i == 255 ? 0 : i));
      Bytes m = {0xFF, 0x01, 0x03, 0x01};  // field 259 -> distance 260
      g.tokens.insert(g.tokens.end(), m.begin(), m.end());
      for (int i = 0; i < 260; ++i) g.expected.push_back(static_cast<char>(i == 255 ? 0 : i));
      g.expected += std::string("\0\1\2\3", 4);
    }
    Bytes stream = Stream(static_cast<uint32_t>(g.expected.size()), g.escape, g.tokens);
    Bytes out;
    ASSERT_TRUE(Decode(stream, &out)) << g.name;
    EXPECT_EQ(std::string(out.begin(), out.end()), g.expected) << g.name;
    // The classic entry point gives the same.
    Bytes out2(g.expected.size() + 1, 0xEE);
    EXPECT_EQ(DecompressLz(stream.data(), out2.data()), g.expected.size()) << g.name;
    EXPECT_EQ(std::string(out2.begin(), out2.end() - 1), g.expected) << g.name;
    EXPECT_EQ(out2.back(), 0xEE) << g.name;
    // The same tokens with room after them take the decoder's fast path.
    const uint8_t pad = g.escape == '.' ? ',' : '.';
    Bytes padded = Stream(static_cast<uint32_t>(g.expected.size() + 40), g.escape, Cat({g.tokens, Bytes(40, pad)}));
    ASSERT_TRUE(Decode(padded, &out)) << g.name << " with room after";
    EXPECT_EQ(std::string(out.begin(), out.end()), g.expected + std::string(40, static_cast<char>(pad)))
        << g.name << " with room after";
  }
}

// Block copies of each distance class (one byte repeated, under 8, under 16, under 32, beyond)
// and lengths around 16, 32 and the extension, near the end of the output and with room after.
TEST(LzDecode, MatchCopiesOfEveryShape) {
  const size_t dists[] = {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 100, 300};
  const size_t lens[] = {4, 5, 8, 15, 16, 17, 31, 32, 33, 35, 36, 48, 64, 65, 100, 8195};
  for (size_t dist : dists) {
    for (size_t len : lens) {
      for (size_t room : {0, 1, 31, 40}) {
        Bytes tokens;
        for (size_t i = 0; i < dist; ++i) tokens.push_back(static_cast<uint8_t>('a' + i % 26));
        size_t field = len - 4;
        tokens.push_back(0xFF);
        tokens.push_back(static_cast<uint8_t>(((field & 31) << 3) | (field >= 32 ? 4 : 0) | 1));
        if (field >= 32) tokens.push_back(static_cast<uint8_t>(field >> 5));
        tokens.push_back(static_cast<uint8_t>(dist - 1));
        tokens.push_back(static_cast<uint8_t>((dist - 1) >> 8));
        tokens.insert(tokens.end(), room, 'z');
        Bytes stream = Stream(static_cast<uint32_t>(dist + len + room), 0xFF, tokens);
        Bytes expected, out;
        ASSERT_TRUE(lz_reference::Decode(stream.data(), stream.size(), stream.size() * 4 + 8200, &expected));
        ASSERT_TRUE(Decode(stream, &out)) << "distance " << dist << " length " << len << " room " << room;
        EXPECT_TRUE(out == expected) << "distance " << dist << " length " << len << " room " << room;
      }
    }
  }
}

TEST(LzDecode, NullDestinationIsASizeQuery) {
  // The tokens are garbage: a size query never looks at them.
  Bytes stream = Stream(12345, 0x00, {0x00, 0x07});
  EXPECT_EQ(DecompressLz(stream.data(), nullptr), 12345u);
}

// A caller allocates what the header claims, so a claim no tokens can make is refused up front:
// three token bytes give at most one longest match.
TEST(LzDecode, AClaimBeyondWhatTheTokensCanMakeIsRefused) {
  struct Case {
    uint32_t decodedSize;
    size_t tokenBytes;
    int64_t expected;
  } cases[] = {
      {0, 0, 0},
      {1, 0, -1},
      {kLzMaxMatch, 3, kLzMaxMatch},
      {kLzMaxMatch + 1, 3, -1},
      {2 * kLzMaxMatch, 4, 2 * kLzMaxMatch},
      {1000, 1000, 1000},
      {0xFFFFFFFEu, 1000, -1},
  };
  for (const Case& c : cases) {
    Bytes stream = Stream(c.decodedSize, 0xFF, Bytes(c.tokenBytes, 0x41));
    EXPECT_EQ(QueryLzDecodedSize(stream.data(), stream.size()), c.expected) << c.decodedSize << " from " << c.tokenBytes;
    Bytes out(16);
    if (c.expected < 0) {
      EXPECT_EQ(DecompressLzBounded(stream.data(), stream.size(), out.data(), out.size()), -1);
    }
  }
}

TEST(LzDecode, DamagedStreamsAreRefused) {
  struct Case {
    const char* name;
    Bytes stream;
    size_t capacity;
  };
  auto s = [](uint32_t decoded, Bytes tokens) { return Stream(decoded, 0xFF, tokens); };
  Bytes encodedTooLarge = s(3, Str("abc"));
  encodedTooLarge[4] = 13;  // claims one byte more than there is
  Bytes encodedTooSmall = s(0, {});
  encodedTooSmall[4] = 8;
  std::vector<Case> cases = {
      {"header cut", Bytes{1, 0, 0, 0, 9, 0, 0, 0}, 16},
      {"EncodedSize beyond the input", encodedTooLarge, 16},
      {"EncodedSize below the header", encodedTooSmall, 16},
      {"escape byte last", s(1, {'a', 0xFF}), 16},
      {"kind 0 without distance", s(8, Cat({Str("abcd"), {0xFF, 0x00}})), 16},
      {"kind 1 cut", s(8, Cat({Str("abcd"), {0xFF, 0x01, 0x03}})), 16},
      {"kind 2 cut", s(8, Cat({Str("abcd"), {0xFF, 0x02, 0x03, 0x00}})), 16},
      {"extension byte missing", s(40, Cat({Str("abcd"), {0xFF, 0x04}})), 64},
      {"match before the start", s(8, Cat({Str("abc"), {0xFF, 0x00, 0x03}})), 16},
      {"first match with no output", s(4, {0xFF, 0x03}), 16},
      {"kind 3 chain past the start", s(12, Cat({Str("a"), {0xFF, 0x03, 0xFF, 0x03}})), 16},
      {"literals past DecodedSize", s(2, Str("abc")), 16},
      {"match past DecodedSize", s(6, Cat({Str("abcd"), {0xFF, 0x00, 0x03}})), 16},
      {"long match past DecodedSize", s(100, Cat({Str("q"), {0xFF, 252, 0xFF, 0x00}})), 100},
      {"escaped literal past DecodedSize", s(1, Cat({Str("a"), {0xFF, 0xFF}})), 16},
      {"fewer bytes than DecodedSize", s(5, Str("abcd")), 16},
      {"DecodedSize above capacity", s(4, Str("abcd")), 3},
      {"empty stream claiming output", s(7, {}), 16},
  };
  for (const Case& c : cases) {
    Bytes in(c.stream);
    Bytes out(c.capacity);
    EXPECT_EQ(DecompressLzBounded(in.data(), in.size(), out.data(), out.size()), -1) << c.name;
  }
  EXPECT_EQ(DecompressLzBounded(nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(QueryLzDecodedSize(encodedTooLarge.data(), encodedTooLarge.size()), -1);
  // The classic entry point bounds itself by the header's own sizes.
  Bytes past = s(2, Str("abc"));
  Bytes out(2);
  EXPECT_EQ(DecompressLz(past.data(), out.data()), 0xFFFFFFFFu);
}

// Faults in the match fields, met with plenty of input and output left (the fast path).
TEST(LzDecode, DamagedMatchesAreRefusedWithRoomAfter) {
  struct Case {
    const char* name;
    Bytes tokens;
    uint32_t decodedBeforePadding;
  } cases[] = {
      {"kind 0 before the start", Cat({Str("abc"), {0xFF, 0x00, 0x03}}), 7},
      {"kind 1 before the start", Cat({Str("abc"), {0xFF, 0x01, 0x03, 0x01}}), 7},
      {"kind 2 before the start", Cat({Str("abc"), {0xFF, 0x02, 0x00, 0x00, 0x01}}), 7},
      {"first match with no output", {0xFF, 0x03}, 4},
      {"long match past DecodedSize", Cat({Str("q"), {0xFF, 252, 0xFF, 0x00}}), 100},
  };
  for (const Case& c : cases) {
    Bytes stream = Stream(c.decodedBeforePadding + 40, 0xFF, Cat({c.tokens, Bytes(40, '.')}));
    Bytes out(c.decodedBeforePadding + 40);
    EXPECT_EQ(DecompressLzBounded(stream.data(), stream.size(), out.data(), out.size()), -1) << c.name;
  }
}

TEST(LzDecode, BytesAfterEncodedSizeAreIgnored) {
  Bytes stream = Stream(3, 0xFF, Str("abc"));
  stream.push_back('z');
  Bytes out;
  ASSERT_TRUE(Decode(stream, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
}

// ---- Encoder round trips ----

Bytes TextLike(size_t n, uint32_t seed) {
  static const char* words[] = {"kart ", "course ", "item ", "the ", "lap ", "boost ", "drift ",
                                "\xE3\x82\xAF\xE3\x83\xAB ", "mission ", "star\n", "0.25 ", "1,024 "};
  std::mt19937 rng(seed);
  Bytes r;
  while (r.size() < n) {
    const char* w = words[rng() % 12];
    r.insert(r.end(), w, w + std::strlen(w));
  }
  r.resize(n);
  return r;
}

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes r(n);
  for (auto& b : r) b = static_cast<uint8_t>(rng());
  return r;
}

Bytes BinaryLike(size_t n, uint32_t seed) {
  // Records of small integers and floats, like model data.
  std::mt19937 rng(seed);
  Bytes r;
  while (r.size() < n) {
    uint32_t rec[6] = {static_cast<uint32_t>(rng() % 64), 0, 1, static_cast<uint32_t>(r.size() / 32), 0, 0};
    float f = static_cast<float>(rng() % 100) * 0.25f;
    std::memcpy(&rec[4], &f, 4);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(rec);
    r.insert(r.end(), p, p + sizeof rec);
  }
  r.resize(n);
  return r;
}

Bytes AudioLike(size_t n) {
  Bytes r(n);
  for (size_t i = 0; i + 1 < n; i += 2) {
    int16_t v = static_cast<int16_t>(8000 * std::sin(i * 0.01) + 3000 * std::sin(i * 0.0731));
    std::memcpy(&r[i], &v, 2);
  }
  return r;
}

// Literal runs and copies whose distances often follow the previous one by 1, with lengths around
// the 5-bit and extension boundaries (35, 36, 67, 99, 8195): exercises every token kind.
Bytes MatchShapes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes r = Random(64, seed + 1);
  static const uint32_t lens[] = {4, 5, 35, 36, 67, 99, 131, 300, 8195, 9000};
  uint32_t prev = 1;
  while (r.size() < n) {
    for (uint32_t k = rng() % 3 + 1; k > 0; --k) r.push_back(static_cast<uint8_t>(rng()));
    uint32_t dist = rng() % 2 ? prev + 1 : rng() % 3 == 0 ? 70000 + rng() % 100 : 1 + rng() % 300;
    if (dist > r.size()) dist = static_cast<uint32_t>(r.size());
    uint32_t len = lens[rng() % 10];
    for (uint32_t i = 0; i < len; ++i) r.push_back(r[r.size() - dist]);
    prev = dist;
  }
  r.resize(n);
  return r;
}

// Walks the tokens of a well-formed stream and counts the distance kinds used.
std::array<int, 4> CountKinds(const Bytes& s) {
  std::array<int, 4> kinds{};
  uint8_t e = s[8];
  size_t i = 9;
  while (i < s.size()) {
    if (s[i] != e) { ++i; continue; }
    uint8_t m = s[i + 1];
    if (m == e) { i += 2; continue; }
    uint32_t code = m > e ? m - 1 : m;
    ++kinds[code & 3];
    i += 2 + ((code & 4) ? 1 : 0) + ((code & 3) == 3 ? 0 : (code & 3) + 1);
  }
  return kinds;
}

TEST(LzEncode, RoundTripsVariedData) {
  Bytes allValues;
  for (int i = 0; i < 4096; ++i) allValues.push_back(static_cast<uint8_t>(i * 7));
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"three bytes", {1, 2, 3}},
      {"text", TextLike(300000, 1)},
      {"binary", BinaryLike(300000, 2)},
      {"audio", AudioLike(300000)},
      {"incompressible", Random(200000, 3)},
      {"one long run", Bytes(70000, 0x5A)},
      {"every byte value", allValues},
      {"match shapes", MatchShapes(400000, 4)},
      {"match shapes 2", MatchShapes(400000, 5)},
  };
  for (const Case& c : cases) {
    Bytes enc;
    ASSERT_TRUE(CompressLz(c.data.data(), c.data.size(), &enc)) << c.name;
    EXPECT_EQ(DecompressLz(enc.data(), nullptr), c.data.size()) << c.name;
    // Never worse than literals with doubled escape bytes.
    EXPECT_LE(enc.size(), 9 + c.data.size() + c.data.size() / 256 + 1) << c.name;
    Bytes dec;
    ASSERT_TRUE(Decode(enc, &dec)) << c.name;
    EXPECT_TRUE(dec == c.data) << c.name;
    Bytes again;
    CompressLz(c.data.data(), c.data.size(), &again);
    EXPECT_TRUE(again == enc) << c.name << ": output not deterministic";
  }
}

TEST(LzEncode, UsesEveryTokenKindAndCompresses) {
  Bytes data = MatchShapes(400000, 4);
  Bytes text = TextLike(100000, 9);
  data.insert(data.end(), text.begin(), text.end());
  Bytes enc;
  ASSERT_TRUE(CompressLz(data.data(), data.size(), &enc));
  std::array<int, 4> kinds = CountKinds(enc);
  for (int k = 0; k < 4; ++k) EXPECT_GT(kinds[k], 0) << "kind " << k;
  EXPECT_LT(enc.size(), data.size() / 2);
}

// Streams of every kind of data, damaged byte by byte, cut short or with a wrong EncodedSize: the
// decoder agrees with the plain one on each, whether it accepts it or not.
TEST(LzDecode, AgreesWithAPlainDecoderOnDamagedStreams) {
  const Bytes inputs[] = {TextLike(20000, 21), BinaryLike(20000, 22), AudioLike(20000), MatchShapes(30000, 23),
                          Bytes(5000, 0x5A)};
  std::mt19937 rng(24);
  int accepted = 0, refused = 0;
  for (const Bytes& input : inputs) {
    Bytes good;
    ASSERT_TRUE(CompressLz(input.data(), input.size(), &good));
    for (int trial = 0; trial < 400; ++trial) {
      Bytes s = good;
      switch (trial % 4) {
        case 0:  // one to three bytes of the tokens changed
          for (uint32_t k = rng() % 3 + 1; k > 0; --k) s[9 + rng() % (s.size() - 9)] = static_cast<uint8_t>(rng());
          break;
        case 1:  // the stream cut short, EncodedSize telling the truth
          s.resize(9 + rng() % (s.size() - 9));
          s[4] = static_cast<uint8_t>(s.size());
          s[5] = static_cast<uint8_t>(s.size() >> 8);
          s[6] = static_cast<uint8_t>(s.size() >> 16);
          break;
        case 2:  // DecodedSize a little off
          s[0] = static_cast<uint8_t>(s[0] + static_cast<int>(rng() % 65) - 32);
          break;
        default:  // the escape byte changed
          s[8] = static_cast<uint8_t>(rng());
          break;
      }
      Bytes expected, out;
      bool ok = lz_reference::Decode(s.data(), s.size(), input.size() + 64, &expected);
      out.assign(input.size() + 64, 0);
      int64_t r = DecompressLzBounded(s.data(), s.size(), out.data(), out.size());
      ASSERT_EQ(r >= 0, ok) << "trial " << trial;
      if (!ok) {
        ++refused;
        EXPECT_EQ(r, -1);
        continue;
      }
      ++accepted;
      ASSERT_EQ(static_cast<size_t>(r), expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "trial " << trial;
    }
  }
  // Both outcomes were exercised.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

TEST(LzEncode, EscapeByteIsTheLeastFrequent) {
  Bytes data;
  for (int v = 0; v < 256; ++v) data.insert(data.end(), v == 0x37 ? 1 : 3, static_cast<uint8_t>(v));
  Bytes enc;
  ASSERT_TRUE(CompressLz(data.data(), data.size(), &enc));
  EXPECT_EQ(enc[8], 0x37);
}

}  // namespace
