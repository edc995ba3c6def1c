/*
 * Parses one UTF-16 course line into float and integer fields without depending on the locale.
 * TakeNumber copies one number's characters into a small ASCII buffer. ScanCourseLine converts
 * that buffer with std::from_chars and stores the result through the field's pointer. One cursor
 * runs across all fields, so each field starts where the previous number ended.
 */
#include "race/course_scanner.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Only these six ASCII white-space units are skipped between fields; any other unit, wider spaces
// included, is not skipped.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

struct Cursor {
  const char16_t* line;
  int at, end;
  // Reads at or past end return 0, which is neither a digit nor a space, so every scanning loop
  // stops at the line's end without its own bound check.
  char16_t Peek(int ahead = 0) const { return at + ahead < end ? line[at + ahead] : u'\0'; }
};

// Copies an optional sign and digits (and for floats a fraction and exponent) into out as
// ASCII; returns false when no digit was found. The cursor moves past what was taken.
bool TakeNumber(Cursor& c, bool allowFraction, char* out, int outSize) {
  int n = 0;
  auto put = [&](char ch) {
    if (n < outSize - 1) out[n++] = ch;
    return n < outSize - 1;
  };
  int digits = 0;
  // A leading '+' is consumed but not copied, because from_chars rejects a '+'; a '-' is copied.
  if (c.Peek() == u'+' || c.Peek() == u'-') {
    if (c.Peek() == u'-') put('-');
    ++c.at;
  }
  bool fits = true;
  while (IsDigit(c.Peek())) {
    fits = put(static_cast<char>(c.Peek())) && fits;
    ++c.at;
    ++digits;
  }
  if (allowFraction && c.Peek() == u'.') {
    fits = put('.') && fits;
    ++c.at;
    while (IsDigit(c.Peek())) {
      fits = put(static_cast<char>(c.Peek())) && fits;
      ++c.at;
      ++digits;
    }
  }
  // A sign or a lone '.' with no digits fails here, for example "-x" or ".e3".
  if (digits == 0) return false;
  if (allowFraction && (c.Peek() == u'e' || c.Peek() == u'E')) {
    // An exponent only counts when digits follow; otherwise the 'e' is left unread.
    int ahead = 1;
    if (c.Peek(1) == u'+' || c.Peek(1) == u'-') ahead = 2;
    if (IsDigit(c.Peek(ahead))) {
      fits = put('e') && fits;
      // As with the leading sign, only a '-' of the exponent is copied, and a '+' is just skipped.
      if (c.Peek(1) == u'-') fits = put('-') && fits;
      c.at += ahead;
      while (IsDigit(c.Peek())) {
        fits = put(static_cast<char>(c.Peek())) && fits;
        ++c.at;
      }
    }
  }
  out[n] = '\0';
  return fits;
}

}  // namespace

int ScanCourseLine(const char16_t* line, int maxUnits, const CourseField* fields, int fieldCount) {
  if (!line || !fields || maxUnits <= 0) return 0;
  // end becomes the terminating zero or maxUnits, whichever comes first.
  Cursor c{line, 0, 0};
  while (c.end < maxUnits && line[c.end] != u'\0') ++c.end;

  int stored = 0;
  for (int i = 0; i < fieldCount; ++i) {
    while (IsSpace(c.Peek())) ++c.at;
    char text[96];
    const bool isFloat = fields[i].type == CourseField::Float;
    // The first field that fails stops the scan: fields already stored keep their values, and
    // later targets are untouched. For example, "12.5 -3 x" read as Float, Int, Float stores 12.5
    // and -3 and returns 2.
    if (!TakeNumber(c, isFloat, text, sizeof text)) return stored;
    const char* last = text + std::strlen(text);
    if (isFloat) {
      float value = 0;
      const auto r = std::from_chars(text, last, value, std::chars_format::general);
      // Text that from_chars does not consume fully is refused, and so are out-of-range or
      // non-finite values.
      if (r.ec != std::errc() || r.ptr != last || !std::isfinite(value)) return stored;
      *static_cast<float*>(fields[i].target) = value;
    } else {
      int32_t value = 0;
      const auto r = std::from_chars(text, last, value);
      // An integer beyond 32 bits gives result_out_of_range and stops the scan.
      if (r.ec != std::errc() || r.ptr != last) return stored;
      *static_cast<int32_t*>(fields[i].target) = value;
    }
    ++stored;
  }
  return stored;
}
