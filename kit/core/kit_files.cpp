/*
 * Reads a whole file into bytes through the kit's stream functions; the UTF-8 entry converts the
 * path and forwards to the UTF-16 reader. The reader does one read sized by the stream's reported
 * length, then appends 16 KiB chunks until a read returns nothing.
 */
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
  // The size from the stream is a hint: read it in one go, then until a read gives nothing.
  uint64_t hint = 0;
  if (SeekStream(s, 0, 2) == 0) {
    int64_t size = TellStream(s);
    // Sizes from 2^31 up go to the chunk loop, so the count always fits ReadStream's uint32_t.
    if (size > 0 && size < (int64_t{1} << 31)) hint = static_cast<uint64_t>(size);
    if (SeekStream(s, 0, 0) != 0) ok = false;
  }
  if (ok && hint > 0) {
    out->resize(hint);
    int64_t n = ReadStream(out->data(), 1, static_cast<uint32_t>(hint), s);
    if (n < 0) ok = false;
    out->resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  uint8_t chunk[16384];
  while (ok) {
    int64_t n = ReadStream(chunk, 1, sizeof chunk, s);
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->insert(out->end(), chunk, chunk + n);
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
