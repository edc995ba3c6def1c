/*
 * Builds an archive image in memory from a tree of Node objects that AddFile and AddDirectory
 * fill, then optionally saves it to a file. Write orders the folders breadth first and gives each
 * folder's entries consecutive slots in name order. It then builds a name table, a file table and
 * a directory table, and packs these into one header block after the fixed header, followed by the
 * file data. While placing each value it records the field's offset and size in an ArchiveLayout,
 * and at the end it XORs the image with the archive key. ArchivePhaseAt, PatchArchiveBytes and
 * PatchArchiveValue use that layout to put new plain values into the scrambled image, so a test
 * can damage one field at a time.
 */
#include "archive_writer.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "files/archive/archive.h"
#include "files/lz/lz.h"
#include "kit/strings.h"

// isDirectory starts true, so each intermediate node that children[] creates on a path is a
// folder. The map keeps children sorted by UTF-8 byte order, which makes the output order
// deterministic.
struct ArchiveWriter::Node {
  bool isDirectory = true;
  std::vector<uint8_t> bytes;
  uint64_t time = 0;
  std::map<std::string, std::unique_ptr<Node>> children;  // by UTF-8 name: the stored order
};

namespace {

bool SplitPath(std::string_view path, std::vector<std::string>* parts, std::string* error) {
  parts->clear();
  std::string cur;
  // The loop runs one step past the end so the last component is flushed. An empty component ends
  // the split, so "", "a//b", "/a" and "a/" all fail, as do "." and "..".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (cur.empty() || cur == "." || cur == "..") {
        if (error) *error = "bad path component in \"" + std::string(path) + "\"";
        return false;
      }
      parts->push_back(cur);
      cur.clear();
    } else {
      cur += path[i];
    }
  }
  return true;
}

// Writes the low size bytes of value, little-endian, into bytes that must already exist.
void Put(std::vector<uint8_t>* out, uint64_t offset, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) (*out)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// A linear search that returns the first field with this name, or nullptr if there is none.
const ArchiveFieldPlace* ArchiveLayout::Find(std::string_view name) const {
  for (const ArchiveFieldPlace& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

uint64_t ArchivePhaseAt(const ArchiveLayout& layout, uint64_t offset) {
  // Without region phases, the key phase of a byte is its absolute offset. With them, the header
  // keeps its offset and the header block restarts at 0. File data starts at the file's decoded
  // size, to match the XOR calls at the end of Write. For example, a file stored at offset 1000
  // with a decoded size of 50 gives byte 1003 phase 53.
  if (!ArchiveUsesRegionPhases(layout.version) || offset < layout.headerSize) return offset;
  if (offset >= layout.headerBlockOffset && offset < layout.headerBlockOffset + layout.headSize)
    return offset - layout.headerBlockOffset;
  for (const auto& f : layout.files)
    if (offset >= f.offset && offset < f.offset + f.storedSize) return f.dataSize + (offset - f.offset);
  return offset;
}

void PatchArchiveBytes(std::vector<uint8_t>* archive, const ArchiveLayout& layout, uint64_t offset,
                       const void* plain, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(plain);
  // Bytes past the end of the image are dropped. Storing plain XOR key at a byte's phase is what
  // the scrambler itself would have written there.
  for (size_t i = 0; i < count && offset + i < archive->size(); ++i) {
    uint64_t phase = ArchivePhaseAt(layout, offset + i);
    (*archive)[offset + i] = p[i] ^ layout.key.bytes[phase % kArchiveKeySize];
  }
}

void PatchArchiveValue(std::vector<uint8_t>* archive, const ArchiveLayout& layout, const ArchiveFieldPlace& field,
                       uint64_t value) {
  uint8_t bytes[8];
  // The value is split little-endian, and only field.size of its bytes are written.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  PatchArchiveBytes(archive, layout, field.offset, bytes, field.size);
}

ArchiveWriter::ArchiveWriter() : root_(std::make_unique<Node>()) {}
ArchiveWriter::~ArchiveWriter() = default;
size_t ArchiveWriter::FileCount() const { return files_; }

bool ArchiveWriter::AddDirectory(std::string_view path, std::string* error) {
  std::vector<std::string> parts;
  if (!SplitPath(path, &parts, error)) return false;
  Node* node = root_.get();
  for (const std::string& part : parts) {
    auto& child = node->children[part];
    // Folders missing on the path are created. Ones made before an error stay in the tree.
    if (!child) child = std::make_unique<Node>();
    if (!child->isDirectory) {
      if (error) *error = "\"" + part + "\" is a file and a folder";
      return false;
    }
    node = child.get();
  }
  return true;
}

bool ArchiveWriter::AddFile(std::string_view path, std::vector<uint8_t> bytes, uint64_t writeTime,
                            std::string* error) {
  std::vector<std::string> parts;
  if (!SplitPath(path, &parts, error)) return false;
  Node* node = root_.get();
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto& child = node->children[parts[i]];
    if (!child) child = std::make_unique<Node>();
    if (!child->isDirectory) {
      if (error) *error = "\"" + parts[i] + "\" is a file and a folder";
      return false;
    }
    node = child.get();
  }
  // A later file at the same path replaces the earlier one and does not raise files_; only a
  // folder already at the path is refused.
  auto& leaf = node->children[parts.back()];
  if (leaf && leaf->isDirectory) {
    if (error) *error = "\"" + std::string(path) + "\" is a folder";
    return false;
  }
  if (!leaf) ++files_;
  leaf = std::make_unique<Node>();
  leaf->isDirectory = false;
  leaf->bytes = std::move(bytes);
  leaf->time = writeTime;
  return true;
}

bool ArchiveWriter::Write(const ArchiveWriteOptions& o, std::vector<uint8_t>* out, std::string* error,
                          ArchiveLayout* layoutOut) const {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Code pages 1200 and 65001 are allowed only from version 4, the first version whose header has
  // a CodePage field.
  if (o.version < 0 || o.version > 6) return fail("version must be 0 to 6");
  if (o.codePage != 932 && o.codePage != 1200 && o.codePage != 65001) return fail("code page must be 932, 1200 or 65001");
  if (o.version < 4 && o.codePage != 932) return fail("versions 0 to 3 hold code page 932 names only");
  InitializeCharacterCodes();
  const uint32_t version = static_cast<uint32_t>(o.version);
  const bool is64 = version == 6;
  const uint64_t headerSize = ArchiveHeaderSize(version);
  const uint64_t entrySize = ArchiveFileEntrySize(version);
  const uint64_t dirSize = ArchiveDirectoryRecordSize(version);
  // The all-ones value of the field width is both the size limit and the "none" marker, used for
  // the root's parent and for CompressedSize of uncompressed entries.
  const uint64_t maxField = is64 ? ~0ull : 0xFFFFFFFFull;

  // Directories breadth first; each directory's entries back to back in name order.
  struct Entry {
    const Node* node;
    std::string path;
    uint64_t nameOffset = 0;
    uint64_t dirIndex = 0;  // directories: index of their record
  };
  struct Dir {
    const Node* node;
    std::string path;
    uint64_t parent;       // record index, ~0 at the root
    uint64_t selfEntry;    // entry index of its own entry (root: 0)
    uint64_t firstEntry = 0;
  };
  std::vector<Dir> dirs{{root_.get(), "", ~0ull, 0}};
  std::vector<Entry> entries;
  // dirs grows while it is walked by index, which gives breadth-first order, and each folder's
  // children take consecutive entries from firstEntry. For example, a root holding "a" and "b.txt"
  // gives entries a and b.txt, and dirs[1] is "a" with parent 0 and selfEntry 0.
  for (size_t d = 0; d < dirs.size(); ++d) {
    dirs[d].firstEntry = entries.size();
    for (const auto& [name, child] : dirs[d].node->children) {
      Entry e{child.get(), dirs[d].path.empty() ? name : dirs[d].path + "\\" + name};
      if (child->isDirectory) {
        e.dirIndex = dirs.size();
        dirs.push_back({child.get(), e.path, d, entries.size()});
      }
      entries.push_back(e);
    }
  }

  // Name table, with the clash check per directory.
  std::vector<uint8_t> names;
  // unit is the terminator's size: ConvertCodePage's count includes it, so "abc" in 932 gives 4
  // and len 3.
  const int unit = o.codePage == 1200 ? 2 : 1;
  for (const Dir& dir : dirs) {
    std::set<std::vector<uint8_t>> seen;
    size_t count = dir.node->children.size();
    for (size_t i = 0; i < count; ++i) {
      Entry& e = entries[dir.firstEntry + i];
      std::string leaf = e.path.substr(e.path.rfind('\\') == std::string::npos ? 0 : e.path.rfind('\\') + 1);
      std::vector<uint8_t> stored(leaf.size() * 4 + 8, 0);
      int written = ConvertCodePage(leaf.c_str(), CodePageUtf8, stored.data(), o.codePage, stored.size());
      if (written < unit) return fail("name \"" + e.path + "\" does not convert to code page " + std::to_string(o.codePage));
      size_t len = static_cast<size_t>(written - unit);
      ArchiveNameLookup rec;
      size_t recLen = 0;
      // The lookup record must cover the same length as the conversion; a shorter record means the
      // name stopped early.
      if (BuildArchiveNameLookup(o.codePage, stored.data(), &rec, &recLen) != 0 || recLen != len)
        return fail("name \"" + e.path + "\" is too long or holds a separator");
      std::vector<uint8_t> upper(rec.name, rec.name + 4 * rec.WordCount);
      // Clashes are checked within one folder on the upper-cased words, so "A.txt" and "a.txt"
      // there are refused.
      if (!seen.insert(upper).second) return fail("names collide after upper-casing: \"" + e.path + "\"");
      e.nameOffset = names.size();
      size_t words = 4u * rec.WordCount;
      // Each name record is WordCount and Parity as 16-bit little-endian values, then the
      // upper-cased words, then the stored name zero-padded to the same 4*WordCount bytes.
      names.push_back(static_cast<uint8_t>(rec.WordCount));
      names.push_back(static_cast<uint8_t>(rec.WordCount >> 8));
      names.push_back(static_cast<uint8_t>(rec.Parity));
      names.push_back(static_cast<uint8_t>(rec.Parity >> 8));
      names.insert(names.end(), upper.begin(), upper.end());
      stored.resize(words);  // the name and its zero padding
      std::fill(stored.begin() + len, stored.end(), 0);
      names.insert(names.end(), stored.begin(), stored.end());
    }
  }

  // File data, compressed where it pays.
  struct Data {
    std::vector<uint8_t> lz;
    bool compressed = false;
    uint64_t address = 0;
    uint64_t stored = 0;
  };
  std::vector<Data> data(entries.size());
  uint64_t dataSize = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Node* n = entries[i].node;
    if (n->isDirectory) continue;
    if (n->bytes.size() > 0xFFFFFFFFull) return fail("file \"" + entries[i].path + "\" is 4 GB or larger");
    Data& d = data[i];
    // LZ is tried only from version 2 and only on non-empty files, and is kept only when strictly
    // smaller; otherwise the raw bytes are stored.
    if (o.compress && version >= 2 && !n->bytes.empty()) {
      if (CompressLz(n->bytes.data(), n->bytes.size(), &d.lz) && d.lz.size() < n->bytes.size()) d.compressed = true;
      else d.lz.clear();
    }
    d.stored = d.compressed ? d.lz.size() : n->bytes.size();
    // Data addresses are relative to dataStart, packed in entry order; folders take no data bytes.
    d.address = dataSize;
    dataSize += d.stored;
  }

  // The table offsets are relative to the header block, which starts with the name table at 0.
  const uint64_t fileTableOffset = names.size();
  const uint64_t dirTableOffset = fileTableOffset + entries.size() * entrySize;
  const uint64_t headSize = dirTableOffset + dirs.size() * dirSize;
  const uint64_t blockOffset = headerSize;
  const uint64_t dataStart = blockOffset + headSize;
  // HeadSize is written as a 4-byte field whatever the version, hence this limit.
  if (headSize > 0xFFFFFFFFull) return fail("header block too large");
  if (dataStart + dataSize > maxField) return fail("archive too large for version " + std::to_string(version));

  ArchiveLayout layout;
  layout.version = version;
  layout.headerSize = headerSize;
  layout.headerBlockOffset = blockOffset;
  layout.headSize = headSize;
  layout.dataStart = dataStart;
  std::vector<uint8_t>& img = *out;
  img.assign(dataStart + dataSize, 0);
  // Writes the plain value into the image and records where it went, so tests can later patch the
  // same field.
  auto field = [&](const std::string& name, uint64_t offset, uint64_t value, int size, bool dirEntry = false,
                   bool compressed = false) {
    Put(&img, offset, value, size);
    layout.fields.push_back({name, offset, static_cast<uint32_t>(size), dirEntry, compressed});
  };

  // Header.
  const int w = is64 ? 8 : 4;
  field("header.Signature", 0, kArchiveSignature, 2);
  field("header.Version", 2, version, 2);
  field("header.HeadSize", 4, headSize, 4);
  field("header.DataStartAddress", 8, dataStart, w);
  field("header.NameTableOffset", 8 + w, blockOffset, w);
  field("header.FileTableOffset", 8 + 2 * w, fileTableOffset, w);
  field("header.DirectoryTableOffset", 8 + 3 * w, dirTableOffset, w);
  if (version >= 4) field("header.CodePage", 8 + 4 * w, static_cast<uint64_t>(o.codePage), w);

  // Name table.
  std::memcpy(img.data() + blockOffset, names.data(), names.size());
  // Only each name's WordCount is recorded as a field.
  for (size_t i = 0; i < entries.size(); ++i)
    layout.fields.push_back({"name[" + std::to_string(i) + "].WordCount", blockOffset + entries[i].nameOffset, 2});

  // File table.
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const Node* n = e.node;
    uint64_t at = blockOffset + fileTableOffset + i * entrySize;
    std::string p = "entry[" + std::to_string(i) + "].";
    // A time of 0 is replaced with kArchiveWriterDefaultTime, so an entry without a time still
    // gets a fixed value.
    uint64_t time = n->time ? n->time : kArchiveWriterDefaultTime;
    bool dir = n->isDirectory;
    bool comp = !dir && data[i].compressed;
    field(p + "NameOffset", at, e.nameOffset, w, dir, comp);
    // 0x10 and 0x20 are the Windows directory and archive attribute bits.
    field(p + "Attributes", at + w, dir ? 0x10 : 0x20, w, dir, comp);
    field(p + "CreationTime", at + 2 * w, time, 8, dir, comp);
    field(p + "LastAccessTime", at + 2 * w + 8, time, 8, dir, comp);
    field(p + "LastWriteTime", at + 2 * w + 16, time, 8, dir, comp);
    // For a folder this is the byte offset of its record in the directory table; for a file it is
    // its offset from dataStart.
    field(p + "DataAddress", at + 2 * w + 24, dir ? e.dirIndex * dirSize : data[i].address, w, dir, comp);
    field(p + "DataSize", at + 3 * w + 24, dir ? 0 : n->bytes.size(), w, dir, comp);
    if (version >= 2) field(p + "CompressedSize", at + 4 * w + 24, comp ? data[i].stored : maxField, w, dir, comp);
  }

  // Directory table.
  for (size_t d = 0; d < dirs.size(); ++d) {
    uint64_t at = blockOffset + dirTableOffset + d * dirSize;
    std::string p = "dir[" + std::to_string(d) + "].";
    // The root has no entry of its own and gets 0; other folders get the byte offset of their
    // entry in the file table.
    field(p + "DirectoryAddress", at, d == 0 ? 0 : dirs[d].selfEntry * entrySize, w);
    field(p + "ParentDirectoryOffset", at + w, d == 0 ? maxField : dirs[d].parent * dirSize, w);
    field(p + "FileCount", at + 2 * w, dirs[d].node->children.size(), w);
    field(p + "FirstFileEntryOffset", at + 3 * w, dirs[d].firstEntry * entrySize, w);
  }

  // Data.
  for (size_t i = 0; i < entries.size(); ++i) {
    const Node* n = entries[i].node;
    if (n->isDirectory) continue;
    const Data& d = data[i];
    uint64_t at = dataStart + d.address;
    // Empty files are skipped, so memcpy never gets an empty vector's data pointer.
    if (d.stored) std::memcpy(img.data() + at, d.compressed ? d.lz.data() : n->bytes.data(), d.stored);
    layout.files.push_back({entries[i].path, at, d.stored, n->bytes.size(), d.compressed});
  }

  // Scramble.
  if (o.fallbackKey) {
    SetFallbackArchiveKey(&layout.key);
  } else {
    DeriveArchiveKey(o.keyString.empty() ? nullptr : o.keyString.c_str(), &layout.key);
  }
  // The regions cover the whole image, so each byte is scrambled once at the phase that
  // ArchivePhaseAt reports for it.
  if (!ArchiveUsesRegionPhases(version)) {
    XorWithArchiveKey(img.data(), img.size(), 0, layout.key);
  } else {
    XorWithArchiveKey(img.data(), headerSize, 0, layout.key);
    XorWithArchiveKey(img.data() + blockOffset, headSize, 0, layout.key);
    for (const auto& f : layout.files) XorWithArchiveKey(img.data() + f.offset, f.storedSize, f.dataSize, layout.key);
  }
  // layoutOut is filled only on success.
  if (layoutOut) *layoutOut = std::move(layout);
  return true;
}

bool ArchiveWriter::WriteToFile(const ArchiveWriteOptions& options, const std::string& filePath,
                                std::string* error) const {
  std::vector<uint8_t> bytes;
  if (!Write(options, &bytes, error)) return false;
  // The data goes to a ".tmp" file that is renamed only after the write and fclose have both
  // succeeded. fclose is checked because buffered write errors show up there. On any failure the
  // temporary file is removed and filePath is left as it was.
  std::string tmp = filePath + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) {
    if (error) *error = "cannot create " + tmp;
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), filePath.c_str()) != 0) {
    std::remove(tmp.c_str());
    if (error) *error = "cannot write " + filePath;
    return false;
  }
  return true;
}
