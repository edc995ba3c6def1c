// Code page conversions, character stepping and the string helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/strings.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Builds a byte vector from a list of ints, keeping only the low 8 bits of each value.
Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

// Encodes each UTF-16 code unit little-endian, low byte first: for example, 0x3042 becomes 0x42,
// 0x30. A surrogate pair stays as its two units.
Bytes Wide(std::u16string_view s) {
  Bytes b;
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  return b;
}

// Converts and returns the bytes before the terminator (or "refused").
struct Result {
  int ret;
  Bytes bytes;
};
// Runs one conversion into a buffer filled with the marker byte 0xCC, which is 8 bytes longer than
// the size passed in. That marker is how writes past destBytes are caught.
Result Convert(const Bytes& in, int from, int to, size_t destBytes = 256) {
  Bytes src = in;
  // Four zero bytes end the source whether the source page reads 1-, 2- or 4-byte units.
  for (int i = 0; i < 4; ++i) src.push_back(0);  // terminator of any width
  Bytes dst(destBytes + 8, 0xCC);
  int r = ConvertCodePage(src.data(), from, dst.data(), to, destBytes);
  Result out{r, {}};
  if (r > 0) {
    // The return value counts the terminator, which is one code unit of the target page. For
    // example, r = 3 into CP932 with unit 1 leaves 2 payload bytes.
    int unit = GetCodeUnitBytes(to);
    out.bytes.assign(dst.begin(), dst.begin() + (r - unit));
    // Every byte of the terminator unit must be zero, not only the first.
    for (int k = 0; k < unit; ++k) EXPECT_EQ(dst[r - unit + k], 0) << "terminated";
  }
  // dst[destBytes] is the first byte beyond the allowed size, so it must still hold the marker.
  EXPECT_EQ(dst[destBytes], 0xCC) << "nothing written past the destination";
  return out;
}

TEST(KitCodePages, Conversions) {
  // The test checks that the initialization flag is set before it runs any conversions.
  InitializeCharacterCodes();
  EXPECT_TRUE(AreCharacterCodesInitialized());
  struct Case {
    const char* name;
    Bytes in;
    int from, to;
    Bytes out;  // empty with ok=false: refused
    bool ok;
  } cases[] = {
      {"kanji with trail 0x5C", Wide(u"表示"), CodePageWide, CodePageShiftJis, B({0x95, 0x5C, 0x8E, 0xA6}), true},
      {"trail 0x5C back", B({0x83, 0x5C, 0x5C}), CodePageShiftJis, CodePageWide, Wide(u"ソ\\"), true},
      {"trail in a-z", B({0x82, 0x61, 0x61}), CodePageShiftJis, CodePageWide, Wide(u"Ｂa"), true},
      {"half-width kana", B({0xB1}), CodePageShiftJis, CodePageUtf8, B({0xEF, 0xBD, 0xB1}), true},
      {"yen sign has no CP932 byte", Wide(u"¥100"), CodePageWide, CodePageShiftJis, {}, false},
      {"overline has no CP932 byte", Wide(u"‾"), CodePageWide, CodePageShiftJis, {}, false},
      {"surrogate pair to UTF-8", Wide(u"\U0001F600"), CodePageWide, CodePageUtf8, B({0xF0, 0x9F, 0x98, 0x80}), true},
      {"surrogate pair to UTF-32LE", Wide(u"\U0001F600"), CodePageWide, CodePageUtf32Le, B({0x00, 0xF6, 0x01, 0x00}), true},
      {"UTF-32BE to wide", B({0, 1, 0xF6, 0}), CodePageUtf32Be, CodePageWide, Wide(u"\U0001F600"), true},
      {"lone high surrogate", B({0x00, 0xD8, 0x41, 0x00}), CodePageWide, CodePageUtf8, {}, false},
      {"UTF-16BE", B({0x30, 0x42}), CodePageUtf16Be, CodePageWide, Wide(u"あ"), true},
      {"1252 euro and e-acute", B({0x80, 0xE9}), CodePageWestern, CodePageWide, Wide(u"€é"), true},
      {"GBK", Wide(u"中"), CodePageWide, CodePageGbk, B({0xD6, 0xD0}), true},
      {"Korean", Wide(u"한"), CodePageWide, CodePageKorean, B({0xC7, 0xD1}), true},
      {"Big5", Wide(u"中"), CodePageWide, CodePageBig5, B({0xA4, 0xA4}), true},
      {"bad UTF-8", B({0xC3, 0x28}), CodePageUtf8, CodePageWide, {}, false},
      {"cut lead byte", B({0x95}), CodePageShiftJis, CodePageWide, {}, false},
      {"empty", {}, CodePageShiftJis, CodePageWide, {}, true},
      {"unknown page", B({'A'}), 437, CodePageWide, {}, false},
  };
  // Accepted cases need a positive return and exactly the expected bytes. The "empty" case still
  // returns a positive count, because the terminator alone is written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default room of 256 bytes is far more than any case needs, so no result here is cut
    // short.
    Result r = Convert(c.in, c.from, c.to);
    if (c.ok) {
      EXPECT_GT(r.ret, 0);
      EXPECT_EQ(r.bytes, c.out);
    } else {
      // Refused cases are checked only for the -1 return value; their output bytes are not
      // compared.
      EXPECT_EQ(r.ret, -1);
    }
  }
}

TEST(KitCodePages, ResultIsCutAtACharacterBoundary) {
  // 表示 is 4 bytes in CP932; 4 bytes of room hold 表 and the terminator only.
  Result r = Convert(Wide(u"表示"), CodePageWide, CodePageShiftJis, 4);
  // The returned 3 is 2 bytes for 表 plus 1 terminator byte, because 示 plus the terminator would
  // need 5.
  EXPECT_EQ(r.ret, 3);
  EXPECT_EQ(r.bytes, B({0x95, 0x5C}));
  // A surrogate pair is never split.
  r = Convert(Wide(u"a\U0001F600"), CodePageWide, CodePageWide, 6);
  // "a" takes 2 bytes and the pair takes 4, so both plus a 2-byte terminator need 8. With 6 bytes
  // of room only "a" and the terminator fit, giving 4.
  EXPECT_EQ(r.ret, 4);
  EXPECT_EQ(r.bytes, Wide(u"a"));
  // Without a destination: the size the whole result needs.
  Bytes src = Wide(u"表示");
  src.push_back(0);
  src.push_back(0);
  // With a null destination and size 0, the call reports the full need: 4 CP932 bytes plus 1
  // terminator gives 5.
  EXPECT_EQ(ConvertCodePage(src.data(), CodePageWide, nullptr, CodePageShiftJis, 0), 5);
  // The source is never read past sourceBytes.
  const uint8_t unterminated[] = {'A', 'B', 'C'};
  char out[8];
  // The sixth argument limits the source to 2 bytes, so 'C' is never read. The result is "AB" plus
  // a terminator, which is 3.
  EXPECT_EQ(ConvertCodePage(unterminated, CodePageShiftJis, out, CodePageShiftJis, sizeof out, 2), 3);
  EXPECT_STREQ(out, "AB");
}

TEST(KitCodePages, CharacterStepping) {
  struct Case {
    const char* name;
    Bytes text;  // terminated inside
    int codePage;
    std::vector<int> steps;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"CP932 mixed", B({'a', 0x95, 0x5C, 0xB1, 0x82, 0x61, 0}), CodePageShiftJis, {1, 2, 1, 2}, {'a', 0x955C, 0xB1, 0x8261}},
      {"CP932 lead before terminator", B({0x95, 0}), CodePageShiftJis, {1}, {0x95}},
      {"GBK", B({0xD6, 0xD0, 'x', 0}), CodePageGbk, {2, 1}, {0xD6D0, 'x'}},
      {"1252 high bytes are single", B({0x95, 0x5C, 0}), CodePageWestern, {1, 1}, {0x95, 0x5C}},
      {"UTF-8", B({'A', 0xC3, 0xA9, 0xE8, 0xA1, 0xA8, 0xF0, 0x9F, 0x98, 0x80, 0}), CodePageUtf8, {1, 2, 3, 4}, {'A', 0xE9, 0x8868, 0x1F600}},
      {"UTF-8 damaged lead", B({0xE8, 'A', 0}), CodePageUtf8, {1, 1}, {0xE8, 'A'}},
      {"UTF-16LE pair", B({0x3D, 0xD8, 0x00, 0xDE, 'a', 0, 0, 0}), CodePageUtf16Le, {4, 2}, {0x1F600, 'a'}},
      {"UTF-16BE lone low", B({0xDC, 0x00, 0, 'b', 0, 0}), CodePageUtf16Be, {2, 2}, {0xDC00, 'b'}},
      {"UTF-32BE", B({0, 1, 0xF6, 0, 0, 0, 0, 'c', 0, 0, 0, 0}), CodePageUtf32Be, {4, 4}, {0x1F600, 'c'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t at = 0;
    std::vector<int> steps;
    std::vector<uint32_t> codes;
    for (;;) {
      int n = 0;
      // The last argument tells GetCharacterCode how many bytes remain, so a lead byte at the end
      // is read as a single byte. A zero step means the terminator was reached and ends the loop.
      uint32_t code = GetCharacterCode(c.text.data() + at, c.codePage, &n, c.text.size() - at);
      if (n == 0) break;
      EXPECT_EQ(GetCharacterBytes(c.text.data() + at, c.codePage), n);
      steps.push_back(n);
      codes.push_back(code);
      at += n;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(codes, c.codes);
    // GetStringBytes must equal the summed steps, that is, the byte offset of the terminator.
    EXPECT_EQ(GetStringBytes(c.text.data(), c.codePage), at);
    // Writing the codes back gives the same bytes (damaged input aside).
    if (std::string(c.name).find("damaged") != std::string::npos) continue;
    Bytes rebuilt;
    for (uint32_t code : codes) {
      // Four bytes is the widest single character among these pages: UTF-8 at most and UTF-32
      // always.
      uint8_t tmp[4];
      int n = PutCharacterCode(code, c.codePage, tmp);
      rebuilt.insert(rebuilt.end(), tmp, tmp + n);
    }
    EXPECT_EQ(rebuilt, Bytes(c.text.begin(), c.text.begin() + at));
  }
  // A cut double-byte character at the end of the available bytes is one byte.
  const uint8_t cut[] = {0x95, 0x5C};
  // With only one byte available, the CP932 lead 0x95 counts as a 1-byte character. With none
  // available, the count is 0.
  EXPECT_EQ(GetCharacterBytes(cut, CodePageShiftJis, 1), 1);
  EXPECT_EQ(GetCharacterBytes(cut, CodePageShiftJis, 0), 0);
}

TEST(KitCodePages, UpperCasingLeavesDoubleByteCharactersAlone) {
  uint8_t sjis[] = {'d', 'a', 't', 'a', 0x82, 0x61, 0x95, 0x5C, 'x', 0};
  // The trail byte 0x61 inside 0x82 0x61 is an ASCII 'a' value, but it stays as it is because it
  // belongs to a double-byte character.
  UpperCaseAsciiLetters(sjis, CodePageShiftJis);
  EXPECT_EQ(Bytes(sjis, sjis + 10), B({'D', 'A', 'T', 'A', 0x82, 0x61, 0x95, 0x5C, 'X', 0}));
  char16_t wide[] = u"abcｚé";
  // Only ASCII a-z change, so the full-width ｚ and é stay as they are.
  UpperCaseAsciiLetters(wide, CodePageWide);
  EXPECT_EQ(std::u16string(wide), u"ABCｚé");
  uint8_t be[] = {0, 'a', 0x00, 0xE9, 0, 0};
  // UTF-16BE units are read high byte first, so the 'a' sits in the second byte of its unit.
  UpperCaseAsciiLetters(be, CodePageUtf16Be);
  EXPECT_EQ(Bytes(be, be + 6), B({0, 'A', 0x00, 0xE9, 0, 0}));
}

TEST(KitStrings, BoundedCopies) {
  char out[5];
  // A 5-byte destination holds two CP932 characters (4 bytes) plus the terminator.
  EXPECT_EQ(CopyStringBounded(out, "\x95\x5C\x95\x5C", sizeof out, CodePageShiftJis), 4);
  // With 4 bytes of room, 0x95 0x5C plus the terminator would need 5, so the copy stops after
  // "ab".
  EXPECT_EQ(CopyStringBounded(out, "ab\x95\x5C", 4, CodePageShiftJis), 2) << "no half character";
  EXPECT_STREQ(out, "ab");

  char16_t w[6];
  // Sizes are in bytes: 12 bytes is 6 units, which holds 5 characters and the terminator.
  EXPECT_EQ(CopyWideStringBounded(w, u"abcdefgh", sizeof w), 5);
  EXPECT_EQ(std::u16string(w), u"abcde");
  EXPECT_EQ(CopyWideStringBounded(w, u"tex", sizeof w), 3);
  EXPECT_EQ(AppendWideString(w, u"/", sizeof w), 4);
  // Only 'x' fits after "tex/", which brings the length to the 5-character limit.
  EXPECT_EQ(AppendWideString(w, u"xyz", sizeof w), 5);
  EXPECT_EQ(std::u16string(w), u"tex/x");
  EXPECT_EQ(GetWideStringLength(w), 5u);
  EXPECT_EQ(GetWideStringLength(nullptr), 0u);
  char16_t big[16];
  CopyWideString(big, u"model");
  EXPECT_EQ(std::u16string(big), u"model");

  uint8_t mem[8];
  FillBytes(mem, 0xAB, sizeof mem);
  EXPECT_EQ(mem[7], 0xAB);
  CopyBytes(mem + 1, mem, 4);  // overlapping
  void* p = AllocateKitMemory(16, __FILE__, __LINE__);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FreeKitMemory(p), 0);
  // Freeing null succeeds just like freeing a real block.
  EXPECT_EQ(FreeKitMemory(nullptr), 0);
  // A request this large returns null rather than throwing.
  EXPECT_EQ(AllocateKitMemory(SIZE_MAX / 2), nullptr) << "null, never an exception";
}

TEST(KitStrings, Utf8AndUtf16) {
  EXPECT_EQ(Utf8ToUtf16("Data\\表.mv1"), u"Data\\表.mv1");
  EXPECT_EQ(Utf16ToUtf8(u"クルリナ2 \U0001F600"), "クルリナ2 \U0001F600");
  // A sequence cut short at the end becomes one U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD") << "cut sequence";
  // An encoded surrogate is refused byte by byte, giving three replacement characters.
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD") << "encoded surrogate";
  // A lone surrogate is written to UTF-8 as the three bytes of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
}  // namespace
