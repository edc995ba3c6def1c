#include <string>
#include <vector>

#include "kit/datafile.h"
#include "kit/files.h"
#include "kit/strings.h"
#include "kit_internal.h"

namespace {
// Course text files are small: the whole file is read at the open, through the stream table.
struct DataFile : KitObject {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

std::shared_ptr<DataFile> Find(KitHandle h) { return FindKitObjectAs<DataFile>(h, HandleKind::DataFile); }

char16_t UnitAt(const DataFile& f, size_t pos) {
  return static_cast<char16_t>(f.bytes[pos] | (f.bytes[pos + 1] << 8));  // little-endian
}
}  // namespace

KitHandle OpenDataFile(const char* path, int /*mode*/) {
  if (!path) return 0;
  auto file = std::make_shared<DataFile>();
  if (!ReadKitFileWhole(path, &file->bytes)) return 0;
  KitHandle h = AddKitObject(HandleKind::DataFile, file);
  return h == -1 ? 0 : h;
}

int SeekDataFile(KitHandle h, int64_t offset, int origin) {
  auto f = Find(h);
  if (!f) return -1;
  f->position = static_cast<size_t>(ClampedSeekTarget(static_cast<int64_t>(f->position),
                                                      static_cast<int64_t>(f->bytes.size()), offset, origin));
  return 0;
}

int ReadDataFileLine(char16_t* buffer, int size, KitHandle h) {
  auto f = Find(h);
  if (!f || !buffer || size < 1) return -1;
  size_t pos = f->position;
  const size_t total = f->bytes.size();
  if (pos == 0 && total >= 2 && UnitAt(*f, 0) == 0xFEFF) pos = 2;
  if (pos > total) pos = total;
  // Whole units from pos on (a seek may have left pos odd).
  const size_t end = pos + ((total - pos) & ~size_t{1});
  if (pos >= end) {
    f->position = pos;
    return -1;  // the buffer keeps what it held
  }
  int stored = 0;
  while (pos < end && stored < size - 1) {
    char16_t c = UnitAt(*f, pos);
    if (c == u'\r' && pos + 2 < end && UnitAt(*f, pos + 2) == u'\n') {
      pos += 4;
      break;
    }
    buffer[stored++] = c;
    pos += 2;
  }
  buffer[stored] = 0;
  f->position = pos;
  return 0;
}
