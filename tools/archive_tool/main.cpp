// archive-tool: packs, lists, extracts and checks data archives, and reads one path the way the
// game does (through the kit's file access, so out of a "Data.bin" beside it).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "files/archive/archive.h"
#include "files/archive/archive_streams.h"
#include "game_config.h"
#include "kit/files.h"
#include "kit/strings.h"

namespace fs = std::filesystem;

namespace {

// Prints the command summary to standard error and returns 2, so a caller can tell a misuse apart
// from a failed operation, which Fail reports with 1.
int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  archive-tool pack DIR OUT.bin [--version N] [--codepage 932|utf16|utf8] [--store]\n"
               "                                [--key STRING | --fallback-key]\n"
               "  archive-tool list ARCHIVE [--key STRING]\n"
               "  archive-tool extract ARCHIVE DIR [--key STRING]\n"
               "  archive-tool verify ARCHIVE [--key STRING]\n"
               "  archive-tool cat PATH\n");
  return 2;
}

// The 1 returned here becomes the process exit status through Run and main.
int Fail(const std::string& message) {
  std::fprintf(stderr, "archive-tool: %s\n", message.c_str());
  return 1;
}

// Converts the modification time to Windows file-time ticks: seconds since 1970 are shifted by the
// 11644473600 seconds back to 1601, scaled to 100-nanosecond units, and the nanoseconds are added
// in those units. A time of 0 gives 116444736000000000. A file that cannot be stat'ed gets 0,
// which Write replaces with kArchiveWriterDefaultTime.
uint64_t WindowsFileTime(const fs::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return 0;
  return (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

// Finds the size by seeking to the end and back. It returns false when the file cannot be opened
// or not every byte is read.
bool ReadWhole(const fs::path& p, std::vector<uint8_t>* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0);
  out->resize(static_cast<size_t>(size));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(out->data()), size));
}

// The kit path of a file given on the command line.
std::u16string KitPath(const std::string& arg) {
  // Makes the argument absolute against the current folder and normalizes away "." and ".." steps.
  // It then prefixes "Z:" and converts the result to UTF-16 for the kit's file calls.
  std::error_code ec;
  fs::path abs = fs::absolute(arg, ec);
  return Utf8ToUtf16("Z:" + abs.lexically_normal().string());
}

// DIR and OUT are the first two arguments, and options are read from index 2. An unknown option,
// or one that is missing its value, prints usage.
int Pack(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  ArchiveWriteOptions o;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--version" && hasValue) {
      const std::string& v = args[++i];
      // Only a single character is accepted, so "10" and "-1" fail on length and a digit above
      // kArchiveMaxVersion fails on range.
      if (v.size() != 1 || v[0] < '0' || v[0] > '0' + kArchiveMaxVersion)
        return Fail("--version wants a version from 0 to " + std::to_string(kArchiveMaxVersion) + ", not " + v);
      o.version = v[0] - '0';
    } else if (a == "--codepage" && hasValue) {
      std::string cp = args[++i];
      // Maps the option's words to the numeric code pages the writer takes; anything else becomes
      // -1 and is refused.
      o.codePage = cp == "932" ? 932 : cp == "utf16" ? 1200 : cp == "utf8" ? 65001 : -1;
      if (o.codePage < 0) return Fail("unknown code page " + cp);
    } else if (a == "--store") {
      o.compress = false;
    } else if (a == "--key" && hasValue) {
      o.keyString = args[++i];
    } else if (a == "--fallback-key") {
      o.fallbackKey = true;
    } else {
      return Usage();
    }
  }
  fs::path root = args[0];
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return Fail(args[0] + " is not a folder");
  ArchiveWriter writer;
  std::vector<fs::path> items;
  // The whole tree is listed before anything is added, so an error while listing stops the command
  // before any packing starts.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    items.push_back(it->path());
  if (ec) return Fail("cannot read " + args[0] + ": " + ec.message());
  for (const fs::path& p : items) {
    std::string rel = p.lexically_relative(root).string();
    // Host separators become "\\" as in the archive; SplitPath would accept either one.
    for (char& c : rel)
      if (c == '/') c = '\\';
    std::string error;
    // An item that is neither a folder nor a regular file is skipped without a message.
    if (fs::is_directory(p, ec)) {
      if (!writer.AddDirectory(rel, &error)) return Fail(error);
    } else if (fs::is_regular_file(p, ec)) {
      std::vector<uint8_t> bytes;
      if (!ReadWhole(p, &bytes)) return Fail("cannot read " + p.string());
      if (!writer.AddFile(rel, std::move(bytes), WindowsFileTime(p), &error)) return Fail(error);
    }
  }
  std::string error;
  // The writer writes OUT.tmp and renames it, so a failed pack leaves an existing OUT untouched.
  if (!writer.WriteToFile(o, args[1], &error)) return Fail(error);
  return 0;
}

// Closes the archive when it goes out of scope, so each return after a successful OpenForReading,
// error returns included, releases it.
struct Opened {
  ArchiveState state;
  ~Opened() { CloseArchive(&state); }
};

// Scans the words after the positional arguments. Each "--key VALUE" replaces the game's default
// key, and the last one wins. Any other word, or a final "--key" with no value, sets *ok to false.
// An empty VALUE later opens the archive without a key.
std::string KeyOption(const std::vector<std::string>& args, size_t from, bool* ok) {
  std::string key = GAME_ARCHIVE_KEY_UTF8;
  *ok = true;
  for (size_t i = from; i < args.size(); ++i) {
    if (args[i] == "--key" && i + 1 < args.size()) key = args[++i];
    else *ok = false;
  }
  return key;
}

// Returns 0 on success, or 1 after printing a message, so callers can write "if (int r = ...)
// return r". The file's status is checked first, so a missing file, a folder or a special file
// each gets its own message instead of a generic open failure.
int OpenForReading(const std::string& file, const std::string& key, Opened* a) {
  std::u16string path = KitPath(file);
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) return Fail(file + ": no such file");
  if (fs::is_directory(status)) return Fail(file + ": is a folder, not an archive");
  if (!fs::is_regular_file(status)) return Fail(file + ": is not a plain file");
  if (OpenArchiveFromFile(&a->state, path.c_str(), key.empty() ? nullptr : key.c_str()) != 0)
    return Fail(file + ": cannot open as an archive: it " + DescribeArchiveOpenFailure(a->state.openFailure));
  return 0;
}

// A stored name as UTF-8; false when it cannot be converted.
bool StoredNameUtf8(const ArchiveState& s, const ArchiveNameRecord* name, std::string* out) {
  // WordCount counts 4-byte units of the stored name. The buffer allows three UTF-8 bytes for each
  // stored byte plus slack, and it starts zeroed, so the copy into *out ends at the first NUL.
  size_t bytes = 4u * name->WordCount;
  std::vector<char> buf(bytes * 3 + 8);
  if (ConvertCodePage(ArchiveStoredName(name), s.codePage, buf.data(), CodePageUtf8, buf.size(), bytes) < 0) return false;
  *out = buf.data();
  return true;
}

// Walks every entry, depth first in file-table order (a folder before what it holds), with its
// path below the root ("\\" between names) and its own name. visit returns false to stop.
bool Walk(ArchiveState* s, const uint8_t* dir, const std::string& prefix,
          const std::function<bool(const std::string& path, const std::string& name, const ArchiveEntryInfo&,
                                   bool nameOk)>& visit) {
  // The entries of a directory lie back to back in the file table from FirstFileEntryOffset, each
  // ArchiveFileEntrySize(version) bytes long.
  ArchiveDirectoryInfo d = ReadArchiveDirectory(s, dir);
  const uint64_t stride = ArchiveFileEntrySize(s->header.Version);
  for (uint64_t i = 0; i < d.FileCount; ++i) {
    const uint8_t* raw = s->fileTable + d.FirstFileEntryOffset + i * stride;
    ArchiveEntryInfo e = ReadArchiveEntry(s, raw);
    std::string name;
    // A name that does not convert still reaches visit, with nameOk false and an empty name; each
    // command decides what that means.
    bool ok = StoredNameUtf8(*s, GetArchiveEntryName(s, raw), &name);
    std::string path = prefix.empty() ? name : prefix + "\\" + name;
    // visit runs before the walk goes into a folder, so a folder is seen before what it holds. A
    // false at any depth ends the whole walk.
    if (!visit(path, name, e, ok)) return false;
    // A directory entry's DataAddress is the offset of its record in the directory table, which is
    // how the recursion finds the child folder.
    if (e.isDirectory && !Walk(s, s->directoryTable + e.DataAddress, path, visit)) return false;
  }
  return true;
}

// Each folder is printed with a trailing "\\". Each file is printed with its decoded size and then
// either its compressed size or "stored", separated by tabs. The result of Walk is ignored because
// this visitor never stops it.
int List(const std::vector<std::string>& args) {
  bool ok;
  std::string key = KeyOption(args, 1, &ok);
  if (args.empty() || !ok) return Usage();
  Opened a;
  if (int r = OpenForReading(args[0], key, &a)) return r;
  Walk(&a.state, ArchiveRootDirectory(&a.state), "", [](const std::string& path, const std::string&, const ArchiveEntryInfo& e, bool) {
    if (e.isDirectory) std::printf("%s\\\n", path.c_str());
    else if (e.compressed) std::printf("%s\t%llu\tcompressed %llu\n", path.c_str(), (unsigned long long)e.DataSize,
                                       (unsigned long long)e.CompressedSize);
    else std::printf("%s\t%llu\tstored\n", path.c_str(), (unsigned long long)e.DataSize);
    return true;
  });
  return 0;
}

// A file's decoded bytes. Its size is checked against what the archive holds before anything is
// allocated, so a damaged size is reported as damage, not met as an allocation of gigabytes.
bool LoadFile(ArchiveState* s, const ArchiveEntryInfo& e, std::vector<uint8_t>* bytes) {
  if (CheckArchiveFileSize(s, e) != 0) return false;
  bytes->resize(e.DataSize);
  return LoadArchiveFileData(s, e, bytes->data(), bytes->size()) == 0;
}

// A name from an archive is used as one folder or file name only: no "..", ".", separators,
// NUL or empty names.
bool SafeComponent(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

// The output folder is made first, even for an empty archive. Because Walk shows each folder
// before its contents, every file's folder already exists when the file is written.
int Extract(const std::vector<std::string>& args) {
  bool ok;
  std::string key = KeyOption(args, 2, &ok);
  if (args.size() < 2 || !ok) return Usage();
  Opened a;
  if (int r = OpenForReading(args[0], key, &a)) return r;
  fs::path out = args[1];
  std::string failure;
  auto makeFolder = [&](const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) failure = "cannot create " + folder.string();
    return !ec;
  };
  if (!makeFolder(out)) return Fail(failure);
  bool done = Walk(&a.state, ArchiveRootDirectory(&a.state), "",
                   [&](const std::string& path, const std::string& name, const ArchiveEntryInfo& e, bool nameOk) {
    // The folders on the way had their names checked, so the separators are the only ones.
    std::string parent = path.substr(0, path.size() - name.size());
    if (!parent.empty()) parent.pop_back();  // the separator before the name
    std::replace(parent.begin(), parent.end(), '\\', '/');
    // For example, path "a\\b\\c.txt" with name "c.txt" leaves "a\\b\\", then "a\\b", then "a/b",
    // so the file is written to OUT/a/b/c.txt.
    const fs::path folder = parent.empty() ? out : out / fs::u8path(parent);
    // Only this entry's own name is checked here; its parent folders passed the same check when
    // they were visited.
    if (!nameOk || !SafeComponent(name)) {
      failure = "unsafe or unreadable name in folder " + folder.string();
      return false;
    }
    const fs::path target = folder / fs::u8path(name);
    if (e.isDirectory) return makeFolder(target);
    std::vector<uint8_t> bytes;
    if (!LoadFile(&a.state, e, &bytes)) {
      failure = "damaged data: " + target.string();
      return false;
    }
    // A file that already exists at the target is truncated and overwritten.
    std::ofstream f(target, std::ios::binary | std::ios::trunc);
    if (!f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
      failure = "cannot write " + target.string();
      return false;
    }
    return true;
  });
  if (!done) return Fail(failure);
  return 0;
}

// Decodes every file in full but keeps nothing, and only counts the files and totals their decoded
// sizes. The walk stops at the first unreadable name or damaged file, and that message is kept in
// failure.
int Verify(const std::vector<std::string>& args) {
  bool ok;
  std::string key = KeyOption(args, 1, &ok);
  if (args.empty() || !ok) return Usage();
  Opened a;
  if (int r = OpenForReading(args[0], key, &a)) return r;
  std::string failure;
  uint64_t files = 0, bytesTotal = 0;
  Walk(&a.state, ArchiveRootDirectory(&a.state), "", [&](const std::string& path, const std::string&, const ArchiveEntryInfo& e, bool nameOk) {
    // A folder whose name cannot be read fails as well, because this check comes before the
    // directory test.
    if (!nameOk) {
      failure = "unreadable name under " + path;
      return false;
    }
    if (e.isDirectory) return true;
    std::vector<uint8_t> bytes;
    if (!LoadFile(&a.state, e, &bytes)) {
      failure = "damaged data: " + path;
      return false;
    }
    ++files;
    bytesTotal += e.DataSize;
    return true;
  });
  if (!failure.empty()) return Fail(args[0] + ": " + failure);
  std::printf("%s: version %u, %llu files, %llu bytes: ok\n", args[0].c_str(), a.state.header.Version,
              (unsigned long long)files, (unsigned long long)bytesTotal);
  return 0;
}

// Reads one path as the game does: through the kit's stream table with the archive layer in it,
// from the current folder, with the game's archive extension and key.
int Cat(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  // The archive layer is installed and configured before the first OpenStream, so the lookup can
  // find the path in an archive as well as on disk.
  InstallArchiveStreamFunctions();
  SetArchiveFileExtension(u"bin");
  SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
  std::u16string path = Utf8ToUtf16(args[0]);
  StreamHandle s = OpenStream(path.c_str(), 0, 1, 0);
  if (s == 0) return Fail(args[0] + ": no such file (in an archive or on disk)");
  // Copies in 64 KiB chunks until ReadStream returns 0 or a negative value. The final fflush
  // catches a write error still waiting in stdout's buffer.
  std::vector<uint8_t> buf(1 << 16);
  for (;;) {
    int64_t n = ReadStream(buf.data(), 1, static_cast<uint32_t>(buf.size()), s);
    if (n <= 0) break;
    if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
      CloseStream(s);
      return Fail("cannot write to standard output");
    }
  }
  CloseStream(s);
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write to standard output");
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  // Runs once before dispatch, so it is done before any command converts names. The words after
  // the command word are passed on, and an unknown command prints usage.
  InitializeCharacterCodes();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "pack") return Pack(args);
  if (command == "list") return List(args);
  if (command == "extract") return Extract(args);
  if (command == "verify") return Verify(args);
  if (command == "cat") return Cat(args);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  // Sizes are checked before allocating; this is the last guard, so the tool never aborts.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
}
