#include <string>

#include "kit/files.h"
#include "kit/strings.h"
#include "kit_internal.h"

bool ReadKitFileWholeUtf16(const char16_t* path, std::vector<uint8_t>* out) {
  if (!path || !out) return false;
  out->clear();
  StreamHandle s = OpenStream(path, 0, 1, 0);
  if (!s) return false;
  bool ok = true;
  // Size from the stream, then read until a read gives nothing (the size is only a hint).
  if (SeekStream(s, 0, 2) == 0) {
    int64_t size = TellStream(s);
    if (size > 0 && size < (int64_t{1} << 31)) out->reserve(static_cast<size_t>(size));
    SeekStream(s, 0, 0);
  }
  constexpr uint32_t kChunk = 1 << 16;
  for (;;) {
    size_t used = out->size();
    out->resize(used + kChunk);
    int64_t n = ReadStream(out->data() + used, 1, kChunk, s);
    if (n < 0) {
      ok = false;
      n = 0;
    }
    out->resize(used + static_cast<size_t>(n));
    if (n == 0) break;
  }
  CloseStream(s);
  if (!ok) out->clear();
  return ok;
}

bool ReadKitFileWhole(const char* path, std::vector<uint8_t>* out) {
  if (!path || !out) return false;
  std::u16string wide = Utf8ToUtf16(path);
  return ReadKitFileWholeUtf16(wide.c_str(), out);
}
