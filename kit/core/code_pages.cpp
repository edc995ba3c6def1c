/*
 * Converts text between a fixed set of code pages and walks text one character at a time.
 * Whole-string conversion goes through iconv, using converters cached per thread. ConvertCodePage
 * checks each result by converting both sides to UTF-32LE and comparing them, so a lossy
 * conversion fails instead of substituting characters. The single-character helpers decode and
 * encode by hand: double-byte pages by lead-byte ranges, UTF-16 with surrogate pairs, UTF-8 up to
 * four bytes, and any other page as fixed units. GetCodeUnitBytes gives the unit size (1, 2 or 4)
 * and returns 0 for unknown pages; a terminator is one unit of zero bytes.
 */
#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "kit/strings.h"

namespace {
// nullptr marks a page as unsupported, and GetCodeUnitBytes turns that into 0 so callers reject
// the page before reaching iconv.
const char* IconvName(int codePage) {
  switch (codePage) {
    case CodePageShiftJis: return "CP932";
    case CodePageGbk: return "CP936";
    case CodePageKorean: return "CP949";
    case CodePageBig5: return "CP950";
    case CodePageWestern: return "CP1252";
    case CodePageUtf16Le: return "UTF-16LE";
    case CodePageUtf16Be: return "UTF-16BE";
    case CodePageUtf32Le: return "UTF-32LE";
    case CodePageUtf32Be: return "UTF-32BE";
    case CodePageUtf8: return "UTF-8";
    default: return nullptr;
  }
}

std::atomic<bool> gInitialized{false};

// One converter per direction and thread (an iconv_t must not be shared between threads).
struct ConverterCache {
  std::map<std::pair<int, int>, iconv_t> converters;
  ~ConverterCache() {
    for (auto& [key, cd] : converters) iconv_close(cd);
  }
  // iconv_open takes the target name first; a failed open returns -1 without caching it, so the
  // next call tries again.
  iconv_t Get(int from, int to) {
    auto it = converters.find({from, to});
    if (it != converters.end()) return it->second;
    iconv_t cd = iconv_open(IconvName(to), IconvName(from));
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    converters.emplace(std::make_pair(from, to), cd);
    return cd;
  }
};
thread_local ConverterCache tConverters;

bool RunIconv(int from, int to, const uint8_t* src, size_t srcBytes, std::string* out) {
  out->clear();
  if (srcBytes == 0) return true;
  iconv_t cd = tConverters.Get(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Clears any shift state left in the cached converter by an earlier string.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // fresh state
  // Starts with four output bytes per input byte plus slack; on E2BIG the buffer doubles and the
  // loop resumes where iconv stopped, since in and inLeft have already advanced.
  out->resize(srcBytes * 4 + 16);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(src));
  size_t inLeft = srcBytes;
  size_t used = 0;
  for (;;) {
    char* o = out->data() + used;
    size_t oLeft = out->size() - used;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    // used is recomputed from oLeft so that after a resize the next call writes just past the
    // bytes already converted.
    used = out->size() - oLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out->resize(out->size() * 2);
      continue;
    }
    return false;  // EILSEQ or EINVAL: a character the other side cannot hold, or cut input
  }
  char* o = out->data() + used;
  size_t oLeft = out->size() - used;
  // The flush call with no input writes any closing shift sequence the converter still owes.
  if (iconv(cd, nullptr, nullptr, &o, &oLeft) == static_cast<size_t>(-1)) return false;
  used = out->size() - oLeft;
  out->resize(used);
  // glibc writes a BOM for "UTF-16"/"UTF-32" only; the LE/BE names never do.
  return true;
}

// Length in bytes of a terminated string, looking at no more than limit bytes.
size_t TerminatedBytes(const uint8_t* text, int unit, size_t limit) {
  // Counts whole units up to the first all-zero unit; with no terminator it stops at the last
  // whole unit that fits, e.g. unit 2 and limit 5 return 4.
  size_t n = 0;
  while (n + unit <= limit) {
    bool zero = true;
    for (int k = 0; k < unit; ++k)
      if (text[n + k]) zero = false;
    if (zero) return n;
    n += unit;
  }
  return n;
}

}  // namespace

int InitializeCharacterCodes() {
  // Loads the converters once so that later conversions on any thread find them ready.
  std::string warm;
  const uint8_t a[] = {'A'};
  RunIconv(CodePageShiftJis, CodePageUtf16Le, a, 1, &warm);
  gInitialized.store(true);
  return 0;
}

bool AreCharacterCodesInitialized() { return gInitialized.load(); }

bool IsDoubleByteCodePage(int codePage) {
  return codePage == CodePageShiftJis || codePage == CodePageGbk || codePage == CodePageKorean ||
         codePage == CodePageBig5;
}

// Reads one unit in the page's byte order; single- and double-byte pages return only the first
// byte.
uint32_t ReadCodeUnit(const uint8_t* p, int codePage) {
  switch (codePage) {
    case CodePageUtf16Le: return p[0] | (p[1] << 8);
    case CodePageUtf16Be: return (p[0] << 8) | p[1];
    case CodePageUtf32Le: return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    case CodePageUtf32Be: return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    default: return p[0];
  }
}

void WriteCodeUnit(uint8_t* p, uint32_t v, int codePage) {
  switch (codePage) {
    case CodePageUtf16Le: p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; break;
    case CodePageUtf16Be: p[0] = (v >> 8) & 0xFF; p[1] = v & 0xFF; break;
    case CodePageUtf32Le: p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = v >> 24; break;
    case CodePageUtf32Be: p[0] = v >> 24; p[1] = (v >> 16) & 0xFF; p[2] = (v >> 8) & 0xFF; p[3] = v & 0xFF; break;
    default: p[0] = v & 0xFF; break;
  }
}

int GetCodeUnitBytes(int codePage) {
  if (!IconvName(codePage)) return 0;
  if (codePage == CodePageUtf16Le || codePage == CodePageUtf16Be) return 2;
  if (codePage == CodePageUtf32Le || codePage == CodePageUtf32Be) return 4;
  return 1;
}

// For Shift-JIS, bytes from 0xA0 to 0xDF fall outside both lead ranges and so stand alone.
int IsLeadByte(uint8_t b, int codePage) {
  switch (codePage) {
    case CodePageShiftJis: return ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 1 : 0;
    case CodePageGbk:
    case CodePageKorean:
    case CodePageBig5: return (b >= 0x81 && b <= 0xFE) ? 1 : 0;
    default: return 0;
  }
}

// Returns only the length: 0 at a terminator, for a null pointer, an unknown page or too few
// available bytes.
int GetCharacterBytes(const void* text, int codePage, size_t available) {
  int code = 0;
  GetCharacterCode(text, codePage, &code, available);
  return code;
}

// byteCount gets 0 only at the end or on bad input; damaged sequences decode as one unit, so a
// caller walking text always advances.
uint32_t GetCharacterCode(const void* text, int codePage, int* byteCount, size_t available) {
  int dummy;
  int& count = byteCount ? *byteCount : dummy;
  count = 0;
  const int unit = GetCodeUnitBytes(codePage);
  if (!text || unit == 0 || available < static_cast<size_t>(unit)) return 0;
  const auto* p = static_cast<const uint8_t*>(text);
  uint32_t first = ReadCodeUnit(p, codePage);
  if (first == 0) return 0;
  count = unit;
  if (IsDoubleByteCodePage(codePage)) {
    // A lead byte followed by zero is returned alone, so the terminator is never swallowed.
    if (IsLeadByte(p[0], codePage) && available >= 2 && p[1] != 0) {
      count = 2;
      return (static_cast<uint32_t>(p[0]) << 8) | p[1];
    }
    return first;
  }
  if (codePage == CodePageUtf16Le || codePage == CodePageUtf16Be) {
    if (first >= 0xD800 && first <= 0xDBFF && available >= 4) {
      uint32_t second = ReadCodeUnit(p + 2, codePage);
      if (second >= 0xDC00 && second <= 0xDFFF) {
        count = 4;
        // E.g. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
      }
    }
    return first;
  }
  if (codePage == CodePageUtf8 && first >= 0x80) {
    // The lead byte's pattern gives the continuation count: 110xxxxx gives 1, 1110xxxx gives 2,
    // 11110xxx gives 3; a stray continuation byte gives 0 and is returned alone.
    int extra = (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : (first & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0 || available < static_cast<size_t>(1 + extra)) return first;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07; e.g. C3 A9 gives (0x03 << 6) |
    // 0x29 = 0xE9.
    uint32_t cp = first & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xC0) != 0x80) return first;  // damaged: one byte at a time
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    count = 1 + extra;
    return cp;
  }
  return first;
}

// Writes one character with no terminator and returns its byte count, or 0 when the code does not
// fit the page; double-byte codes go high byte first, mirroring GetCharacterCode.
int PutCharacterCode(uint32_t code, int codePage, void* dest) {
  if (!dest || !IconvName(codePage)) return 0;
  auto* p = static_cast<uint8_t*>(dest);
  if (IsDoubleByteCodePage(codePage)) {
    if (code > 0xFFFF) return 0;
    if (code > 0xFF) {
      p[0] = static_cast<uint8_t>(code >> 8);
      p[1] = static_cast<uint8_t>(code);
      return 2;
    }
    p[0] = static_cast<uint8_t>(code);
    return 1;
  }
  switch (codePage) {
    case CodePageWestern:
      if (code > 0xFF) return 0;
      p[0] = static_cast<uint8_t>(code);
      return 1;
    case CodePageUtf8:
      if (code < 0x80) { p[0] = static_cast<uint8_t>(code); return 1; }
      if (code < 0x800) { p[0] = 0xC0 | (code >> 6); p[1] = 0x80 | (code & 0x3F); return 2; }
      if (code < 0x10000) {
        p[0] = 0xE0 | (code >> 12); p[1] = 0x80 | ((code >> 6) & 0x3F); p[2] = 0x80 | (code & 0x3F);
        return 3;
      }
      if (code > 0x10FFFF) return 0;
      p[0] = 0xF0 | (code >> 18); p[1] = 0x80 | ((code >> 12) & 0x3F);
      p[2] = 0x80 | ((code >> 6) & 0x3F); p[3] = 0x80 | (code & 0x3F);
      return 4;
    case CodePageUtf16Le:
    case CodePageUtf16Be:
      if (code < 0x10000) { WriteCodeUnit(p, code, codePage); return 2; }
      if (code > 0x10FFFF) return 0;
      // E.g. 0x1F600 leaves 0xF600; shifted down by 10 it is 0x3D, giving D83D, and its low ten
      // bits 0x200 give DE00.
      WriteCodeUnit(p, 0xD800 + ((code - 0x10000) >> 10), codePage);
      WriteCodeUnit(p + 2, 0xDC00 + ((code - 0x10000) & 0x3FF), codePage);
      return 4;
    // Only the two UTF-32 pages reach this case.
    default:
      WriteCodeUnit(p, code, codePage);
      return 4;
  }
}

// Byte length without the terminator; the scan limit is effectively unbounded, so the text must be
// terminated.
size_t GetStringBytes(const void* text, int codePage) {
  int unit = GetCodeUnitBytes(codePage);
  if (!text || unit == 0) return 0;
  return TerminatedBytes(static_cast<const uint8_t*>(text), unit, SIZE_MAX - 8);
}

int UpperCaseAsciiLetters(void* text, int codePage) {
  if (!text || GetCodeUnitBytes(codePage) == 0) return 0;
  auto* p = static_cast<uint8_t*>(text);
  for (;;) {
    int n = 0;
    uint32_t c = GetCharacterCode(p, codePage, &n);
    if (n == 0) break;
    // Only letters that fill one whole unit are changed, so the trailing byte of a double-byte
    // character is never altered.
    if (c >= 'a' && c <= 'z' && n == GetCodeUnitBytes(codePage)) WriteCodeUnit(p, c - 32, codePage);
    p += n;
  }
  return 0;
}

// Copies whole characters while one terminator unit still fits and returns the bytes copied, not
// counting the terminator; e.g. UTF-16LE with destBytes 7 copies two characters (4 bytes), because
// a third would need 4 + 2 + 2 = 8 bytes.
int CopyStringBounded(void* dest, const void* source, size_t destBytes, int codePage) {
  const int unit = GetCodeUnitBytes(codePage);
  if (!dest || unit == 0 || destBytes < static_cast<size_t>(unit)) return 0;
  auto* d = static_cast<uint8_t*>(dest);
  const auto* s = static_cast<const uint8_t*>(source);
  size_t used = 0;
  while (s) {
    int n = GetCharacterBytes(s + used, codePage);
    if (n == 0 || used + n + unit > destBytes) break;
    std::memcpy(d + used, s + used, n);
    used += n;
  }
  std::memset(d + used, 0, unit);
  return static_cast<int>(used);
}

// Returns the bytes written including the terminator, or the size needed when dest is null; on
// failure it returns -1 and, when there is room, leaves dest as an empty string.
int ConvertCodePage(const void* source, int sourceCodePage, void* dest, int destCodePage,
                    size_t destBytes, size_t sourceBytes) {
  const int srcUnit = GetCodeUnitBytes(sourceCodePage);
  const int dstUnit = GetCodeUnitBytes(destCodePage);
  auto fail = [&]() {
    if (dest && dstUnit && destBytes >= static_cast<size_t>(dstUnit)) std::memset(dest, 0, dstUnit);
    return -1;
  };
  if (!source || srcUnit == 0 || dstUnit == 0) return fail();
  const auto* src = static_cast<const uint8_t*>(source);
  // sourceBytes bounds the scan, so the source need not be terminated within it.
  size_t srcLen = TerminatedBytes(src, srcUnit, sourceBytes);
  std::string converted;
  // Same page on both sides: bytes are copied as they are, with no check.
  if (sourceCodePage == destCodePage) {
    converted.assign(reinterpret_cast<const char*>(src), srcLen);
  } else {
    if (!RunIconv(sourceCodePage, destCodePage, src, srcLen, &converted)) return fail();
    // Exactness: both sides must name the same characters (CP932 has no U+00A5, so a yen
    // sign must not come out as the byte of a backslash).
    std::string a, b;
    if (!RunIconv(sourceCodePage, CodePageUtf32Le, src, srcLen, &a) ||
        !RunIconv(destCodePage, CodePageUtf32Le, reinterpret_cast<const uint8_t*>(converted.data()),
                  converted.size(), &b) ||
        a != b)
      return fail();
  }
  // This size query includes the terminator, so a caller can allocate exactly this much.
  if (!dest) return static_cast<int>(converted.size() + dstUnit);
  // A buffer too small for even the terminator is left untouched.
  if (destBytes < static_cast<size_t>(dstUnit)) return -1;
  // Cut at a character boundary so that the terminator fits.
  size_t used = 0;
  const auto* c = reinterpret_cast<const uint8_t*>(converted.data());
  while (used < converted.size()) {
    // E.g. a two-byte UTF-8 character with destBytes 2: 0 + 2 + 1 > 2, so nothing is copied and
    // the result is 1, the terminator alone.
    int n = GetCharacterBytes(c + used, destCodePage, converted.size() - used);
    if (n == 0) n = dstUnit;  // a zero character inside the text (cannot come from iconv)
    if (used + n + dstUnit > destBytes) break;
    used += n;
  }
  std::memcpy(dest, c, used);
  std::memset(static_cast<uint8_t*>(dest) + used, 0, dstUnit);
  // Unlike CopyStringBounded, the count here includes the terminator.
  return static_cast<int>(used + dstUnit);
}
