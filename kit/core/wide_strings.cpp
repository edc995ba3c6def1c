/*
 * UTF-16 string helpers: length, copies and appends that always write a terminator, and conversion
 * between UTF-8 and UTF-16. Bounded forms take the area size in bytes, store at most one unit
 * fewer than it holds, and return the units written. Bad input in either conversion becomes U+FFFD
 * instead of failing.
 */
#include "kit/strings.h"

size_t GetWideStringLength(const char16_t* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

int CopyWideString(char16_t* dest, const char16_t* source) {
  if (!dest) return -1;
  size_t n = 0;
  if (source)
    for (; source[n]; ++n) dest[n] = source[n];
  dest[n] = 0;
  return 0;
}

int CopyWideStringBounded(char16_t* dest, const char16_t* source, size_t destBytes) {
  size_t room = destBytes / sizeof(char16_t);
  // Fewer than 2 bytes leaves no room even for a terminator, so nothing is written.
  if (!dest || room == 0) return 0;
  size_t n = 0;
  if (source)
    for (; n + 1 < room && source[n]; ++n) dest[n] = source[n];
  dest[n] = 0;
  return static_cast<int>(n);
}

int AppendWideString(char16_t* dest, const char16_t* source, size_t destBytes) {
  size_t room = destBytes / sizeof(char16_t);
  if (!dest || room == 0) return 0;
  size_t n = 0;
  while (n < room && dest[n]) ++n;
  if (n == room) {  // not terminated within the area: terminate at its end
    dest[room - 1] = 0;
    return static_cast<int>(room - 1);
  }
  if (source)
    for (size_t i = 0; n + 1 < room && source[i]; ++i) dest[n++] = source[i];
  dest[n] = 0;
  return static_cast<int>(n);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    uint32_t cp;
    int extra;
    if (b < 0x80) { cp = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // Happens, for example, when a 3-byte lead is the second-last byte.
    if (i + extra >= text.size()) {  // cut short by the end
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      uint8_t c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (c & 0x3F);
    }
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 would give 0, below its minimum 0x80), values past U+10FFFF
    // and encoded surrogates.
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // A bad sequence costs only one byte, so the bytes after the lead are examined again as
      // leads.
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // Code points above U+FFFF split into a pair: U+1F600 becomes D83D DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // An unpaired surrogate becomes U+FFFD, which is written below as three bytes.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}
