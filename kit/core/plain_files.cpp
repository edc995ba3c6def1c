/*
 * Maps paths written in drive-letter form, such as "C:\GAME\DATA", onto real POSIX paths, and
 * offers read-only file handles and directory searches on top of that mapping.
 * CurrentWorkingDirectory takes a locked snapshot of one of two things: the process directory,
 * shown as the pseudo-drive "Z:", or a test-injected pair of real folder and shown path.
 * MakeShownAbsolute applies a path to that snapshot, and ResolveUtf8 then finds each component
 * below the base on disk, ignoring a-z case. Open files and finds are heap objects whose pointers
 * are kept in mutex-guarded sets, so later calls can check that a handle is still live. Under
 * injection, changing directory only records a shown path; otherwise it calls chdir.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "core_parts.h"
#include "kit/files.h"
#include "kit/strings.h"
#include "kit/testing.h"

namespace {
// --- Working directory -------------------------------------------------------------------
std::mutex gWdMutex;
// Set by SetWorkingDirectoryForTesting when either argument is non-empty; while false the other
// three strings are ignored.
bool gInjected = false;
std::string gInjectedReal;       // real folder behind the presented one
std::u16string gInjectedShown;   // e.g. C:\GAME
std::u16string gInjectedCurrent; // the current directory, at or below it (empty: the same)

// Only a-z are folded; every other byte, including UTF-8 sequences, must match exactly.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Retries getcwd with a doubled buffer on ERANGE (4096, 8192, ...) up to a last try at 2 MiB.
// After that, or on any other error, it gives "/".
std::string ProcessDirectory() {
  std::string buf(4096, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return std::string(buf.c_str());
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
}

std::u16string PseudoDriveForm(const std::string& real) {
  std::string s = "Z:";
  if (real.empty() || real == "/") {
    s += '\\';
  } else {
    for (char c : real) s += (c == '/') ? '\\' : c;
  }
  return Utf8ToUtf16(s);
}

// A snapshot of the working-directory state: real, drive and parts describe the base that maps
// onto a real folder, while currentDrive and currentParts give where relative paths start.
struct WorkingDirectory {
  std::string real;                // real folder behind the base
  std::string drive;               // base: "Z:" etc., upper-case
  std::vector<std::string> parts;  // base: shown components
  std::string currentDrive;        // the current directory (relative paths start there)
  std::vector<std::string> currentParts;
  bool injected;
};

// Splits an absolute shown path ("C:\GAME\X") into drive and components.
void SplitShown(const std::string& shown, std::string* drive, std::vector<std::string>* parts) {
  // Separators of either kind are collapsed and empty components dropped, so "c:\GAME//X\" gives
  // drive "C:" and {"GAME", "X"}. Without a leading "x:" the drive stays empty.
  drive->clear();
  parts->clear();
  size_t i = 0;
  if (shown.size() >= 2 && shown[1] == ':') {
    *drive = std::string(1, AsciiUpper(shown[0])) + ":";
    i = 2;
  }
  std::string cur;
  // Running i up to size() inclusive flushes the last component when there is no trailing
  // separator.
  for (; i <= shown.size(); ++i) {
    if (i == shown.size() || IsSeparator(shown[i])) {
      if (!cur.empty()) parts->push_back(cur);
      cur.clear();
    } else {
      cur += shown[i];
    }
  }
}

// Copies the globals under the lock so callers work on a consistent snapshot; when nothing is
// injected, the process directory is read after the lock is released.
WorkingDirectory CurrentWorkingDirectory() {
  WorkingDirectory wd;
  std::u16string shown, current;
  {
    std::lock_guard<std::mutex> lock(gWdMutex);
    wd.injected = gInjected;
    if (gInjected) {
      // An empty injected real folder or shown path falls back to the process directory or its
      // pseudo-drive form.
      wd.real = gInjectedReal.empty() ? ProcessDirectory() : gInjectedReal;
      shown = gInjectedShown.empty() ? PseudoDriveForm(wd.real) : gInjectedShown;
      current = gInjectedCurrent;
    }
  }
  if (!wd.injected) {
    wd.real = ProcessDirectory();
    shown = PseudoDriveForm(wd.real);
  }
  SplitShown(Utf16ToUtf8(shown), &wd.drive, &wd.parts);
  // An empty current directory means the base itself.
  if (current.empty()) {
    wd.currentDrive = wd.drive;
    wd.currentParts = wd.parts;
  } else {
    SplitShown(Utf16ToUtf8(current), &wd.currentDrive, &wd.currentParts);
  }
  return wd;
}

// The root gives "C:\"; {"GAME","X"} gives "C:\GAME\X".
std::u16string ShownForm(const std::string& drive, const std::vector<std::string>& parts) {
  std::string s = drive;
  if (parts.empty()) s += '\\';
  for (const std::string& p : parts) s += '\\' + p;
  return Utf8ToUtf16(s);
}

// Makes the shown absolute form of a path: drive and components, with "." and ".." applied.
bool MakeShownAbsolute(const std::string& path, const WorkingDirectory& wd, std::string* drive,
                       std::vector<std::string>* parts) {
  // Returns false only for a path starting with two separators. A leading separator starts at the
  // root of the current drive, and "x:\" at that drive's root. A bare "x:" starts at the current
  // directory if x is the current drive, else at its root; anything else starts at the current
  // directory. Example: current "C:\GAME" and path "..\DATA\.\A.BIN" give "C:" and
  // {"DATA","A.BIN"}. A ".." at the root stays at the root.
  size_t i = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return false;  // network
  if (!path.empty() && IsSeparator(path[0])) {
    *drive = wd.currentDrive;
    parts->clear();
    i = 1;
  } else if (path.size() >= 2 && path[1] == ':' &&
             ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    *drive = std::string(1, AsciiUpper(path[0])) + ":";
    i = 2;
    if (i < path.size() && IsSeparator(path[i])) {
      parts->clear();
      ++i;
    } else if (*drive == wd.currentDrive) {
      *parts = wd.currentParts;
    } else {
      parts->clear();
    }
  } else {
    *drive = wd.currentDrive;
    *parts = wd.currentParts;
  }
  std::string cur;
  for (; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (cur == "..") {
        if (!parts->empty()) parts->pop_back();
      } else if (!cur.empty() && cur != ".") {
        parts->push_back(cur);
      }
      cur.clear();
    } else {
      cur += path[i];
    }
  }
  return true;
}

// The one entry of dir whose name equals name apart from a-z case; the exact name first.
bool ResolveComponent(const std::string& dir, const std::string& name, std::string* found) {
  // lstat is tried first, so an exact name wins even when a case variant also exists, and a
  // symlink counts even if its target is missing.
  std::string exact = (dir == "/" ? "" : dir) + "/" + name;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  // Only when the exact name is absent is the directory scanned for a-z case variants.
  int matches = 0;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (EqualsIgnoringAsciiCase(entry, name)) {
      ++matches;
      *found = entry;
    }
  }
  closedir(d);
  return matches == 1;  // none, or two that differ only in case: no guess
}

// Example: real "/srv/g", shown "C:\GAME" and path "c:\game\Data\a.bin". The first part matches
// the base ignoring case, then "Data" and "a.bin" are looked up on disk one by one, giving e.g.
// "/srv/g/data/a.bin". A missing or ambiguous component fails the whole path.
bool ResolveUtf8(const std::string& path, std::string* out) {
  if (path.empty()) return false;
  WorkingDirectory wd = CurrentWorkingDirectory();
  std::string drive;
  std::vector<std::string> parts;
  if (!MakeShownAbsolute(path, wd, &drive, &parts)) return false;
  // The base counts as a prefix only if the drive matches and each base component matches,
  // ignoring a-z case.
  bool below = drive == wd.drive && parts.size() >= wd.parts.size();
  for (size_t k = 0; below && k < wd.parts.size(); ++k)
    if (!EqualsIgnoringAsciiCase(parts[k], wd.parts[k])) below = false;
  if (below) {
    std::string real = wd.real;
    for (size_t k = wd.parts.size(); k < parts.size(); ++k) {
      std::string name;
      if (!ResolveComponent(real.empty() ? "/" : real, parts[k], &name)) return false;
      real = (real == "/" ? "" : real) + "/" + name;
    }
    *out = real.empty() ? "/" : real;
    return true;
  }
  // Outside the working directory only the pseudo-drive has a meaning, taken as it stands.
  if (wd.injected || drive != "Z:") return false;
  std::string real;
  for (const std::string& p : parts) real += "/" + p;
  *out = real.empty() ? "/" : real;
  return true;
}

// Returns an all-zero date if the time cannot be converted.
KitDateTime LocalDate(time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return KitDateTime{};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
}  // namespace

// Both pointers must be non-null; out is written only on success.
bool ResolveKitPath(const char16_t* path, std::string* out) {
  if (!path || !out) return false;
  return ResolveUtf8(Utf16ToUtf8(path), out);
}

// Returns the length in UTF-16 units without terminator, whatever destBytes is, so a null dest
// just queries the size; the copy itself is bounded by destBytes.
int QueryCurrentDirectory(char16_t* dest, size_t destBytes) {
  WorkingDirectory wd = CurrentWorkingDirectory();
  std::u16string shown = ShownForm(wd.currentDrive, wd.currentParts);
  if (dest) CopyWideStringBounded(dest, shown.c_str(), destBytes);
  return static_cast<int>(shown.size());
}

// The target must resolve and be an existing directory (stat follows symlinks) before anything
// changes.
int ChangeCurrentDirectory(const char16_t* path) {
  if (!path) return -1;
  std::string utf8 = Utf16ToUtf8(path);
  std::string real;
  if (!ResolveUtf8(utf8, &real)) return -1;
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  WorkingDirectory wd = CurrentWorkingDirectory();
  // Without injection the process directory is changed, and later snapshots read it back through
  // getcwd.
  if (!wd.injected) return chdir(real.c_str()) == 0 ? 0 : -1;
  std::string drive;
  std::vector<std::string> parts;
  // Cannot fail here, since ResolveUtf8 already accepted the same path. Its result becomes the new
  // shown current directory, and the real process directory is left alone.
  MakeShownAbsolute(utf8, wd, &drive, &parts);
  std::lock_guard<std::mutex> lock(gWdMutex);
  gInjectedCurrent = ShownForm(drive, parts);
  return 0;
}

void SetWorkingDirectoryForTesting(const std::string& realDirectory, const std::u16string& presented) {
  std::lock_guard<std::mutex> lock(gWdMutex);
  // Two empty values turn injection off; every call also resets the current directory to the base.
  gInjected = !realDirectory.empty() || !presented.empty();
  gInjectedReal = realDirectory;
  gInjectedShown = presented;
  gInjectedCurrent.clear();
}

void ResetPlainFilesForTesting() { SetWorkingDirectoryForTesting(std::string(), std::u16string()); }

// Reads fileTime as ten-millionths of a second since 1601, drops the fraction and shifts to the
// Unix epoch before converting to local time. Returns -1 if out is null or the time cannot be
// converted.
int ConvertFileTimeToLocalDate(uint64_t fileTime, KitDateTime* out) {
  if (!out) return -1;
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  int64_t seconds = static_cast<int64_t>(fileTime / 10000000u) - kSecondsFrom1601To1970;
  std::tm tm{};
  time_t t = static_cast<time_t>(seconds);
  if (!localtime_r(&t, &tm)) return -1;
  *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return 0;
}

// --- Plain read-only files -------------------------------------------------------------------
struct KitReadOnlyFile {
  // position lives here rather than in the descriptor, because reads use pread, which leaves the
  // descriptor offset untouched. size is fixed at open, so later growth of the file is not seen.
  int fd = -1;
  int64_t size = 0;
  int64_t position = 0;
  bool eof = false;
};

namespace {
std::mutex gOpenMutex;
std::unordered_set<KitReadOnlyFile*> gOpenFiles;  // so a second close is refused, not a crash
}  // namespace

// Only regular files open, and the three int arguments are ignored. The new object is registered
// so that close can refuse a pointer it does not know.
KitReadOnlyFile* OpenReadOnlyFile(const char16_t* path, int, int, int) {
  std::string real;
  if (!ResolveKitPath(path, &real)) return nullptr;
  int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  auto* file = new (std::nothrow) KitReadOnlyFile;
  if (!file) {
    close(fd);
    return nullptr;
  }
  file->fd = fd;
  file->size = st.st_size;
  std::lock_guard<std::mutex> lock(gOpenMutex);
  gOpenFiles.insert(file);
  return file;
}

int64_t ReadReadOnlyFile(void* dest, uint64_t elementSize, uint64_t count, KitReadOnlyFile* file) {
  if (!file) return -1;
  // A zero-size request returns 0 without touching eof.
  if (elementSize == 0 || count == 0) return 0;
  if (file->position >= file->size) {
    file->eof = true;
    return 0;
  }
  uint64_t want;
  // An overflowing product is treated as "everything left", since the request is clamped to the
  // remaining bytes anyway.
  if (__builtin_mul_overflow(elementSize, count, &want)) want = UINT64_MAX;
  uint64_t left = static_cast<uint64_t>(file->size - file->position);
  if (want > left) want = left;
  if (!dest) return -1;
  uint64_t done = 0;
  auto* out = static_cast<uint8_t*>(dest);
  while (done < want) {
    // Reads in pieces of at most 1 GiB and retries after EINTR.
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(want - done, 1u << 30));
    ssize_t n = pread(file->fd, out + done, chunk, static_cast<off_t>(file->position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank under us: a short read
    done += static_cast<uint64_t>(n);
  }
  // position moves by every byte read, so a trailing partial element is consumed but not counted.
  // Example: with 10 bytes left, elementSize 4 and count 3 read 10 bytes and return 2.
  file->position += static_cast<int64_t>(done);
  // eof is set only by a read that gets nothing, not by one that merely reaches the end.
  if (done == 0) file->eof = true;
  return static_cast<int64_t>(done / elementSize);
}

// origin 0 is the start, 1 the current position and 2 the end. The target is clamped into [0,
// size], so a valid origin never fails, and eof is cleared.
int SeekReadOnlyFile(KitReadOnlyFile* file, int64_t offset, int origin) {
  if (!file || origin < 0 || origin > 2) return -1;
  file->position = ClampedSeekTarget(file->position, file->size, offset, origin);
  file->eof = false;
  return 0;
}

// Example: position 10, size 100, origin 1 and offset -50 give -40, clamped to 0. An overflowing
// sum goes to 0 or to size, by offset's sign.
int64_t ClampedSeekTarget(int64_t position, int64_t size, int64_t offset, int origin) {
  int64_t base = origin == 1 ? position : origin == 2 ? size : 0;
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : size;
  return std::clamp<int64_t>(target, 0, size);
}

int64_t TellReadOnlyFile(KitReadOnlyFile* file) { return file ? file->position : -1; }
// Returns -1 once a read has found nothing (or for null), 0 otherwise.
int CheckReadOnlyFileEof(KitReadOnlyFile* file) { return (!file || file->eof) ? -1 : 0; }
// Any non-null handle reports 1.
int CheckReadOnlyFileIdle(KitReadOnlyFile* file) { return file ? 1 : -1; }
int64_t GetReadOnlyFileSize(KitReadOnlyFile* file) { return file ? file->size : -1; }

// Only a pointer still in the open set is closed and freed; a second close of the same pointer
// returns -1.
int CloseReadOnlyFile(KitReadOnlyFile* file) {
  if (!file) return -1;
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    if (gOpenFiles.erase(file) == 0) return -1;
  }
  close(file->fd);
  delete file;
  return 0;
}

// --- Plain finds -----------------------------------------------------------------------------
namespace {
// Holds every match, collected in full when the find starts; next is the index
// FindNextReadOnlyFile hands out next.
struct PlainFind {
  std::vector<KitFindData> matches;
  size_t next = 0;
};
std::mutex gFindMutex;
std::unordered_set<PlainFind*> gFinds;

char16_t UpperUnit(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// "*" any run, "?" any one unit, the rest equal apart from a-z case; the whole name must match.
bool MatchWildcard(const char16_t* name, const char16_t* pattern) {
  // Keeps only the latest star to backtrack to: on a mismatch, that star absorbs one more unit of
  // the name and matching resumes after it. Example: "DATA.BIN" matches "*.b?n" but "DATA.BINX"
  // does not. Trailing stars may match nothing.
  const char16_t* starP = nullptr;
  const char16_t* starN = nullptr;
  while (*name) {
    if (*pattern == u'*') {
      starP = ++pattern;
      starN = name;
    } else if (*pattern == u'?' || (*pattern && UpperUnit(*pattern) == UpperUnit(*name))) {
      ++pattern;
      ++name;
    } else if (starP) {
      pattern = starP;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  return *pattern == 0;
}

// The name is truncated to fit out->name. stat follows symlinks; if it fails, only the name is
// filled and the other fields stay zero.
void FillFindData(const std::string& full, const std::string& name, KitFindData* out) {
  *out = KitFindData{};
  std::u16string wide = Utf8ToUtf16(name);
  CopyWideStringBounded(out->name, wide.c_str(), sizeof(out->name));
  struct stat st;
  if (stat(full.c_str(), &st) == 0) {
    out->isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    out->size = out->isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
    out->lastWriteDate = LocalDate(st.st_mtime);
    out->creationDate = out->lastWriteDate;  // Linux keeps no reliable creation time
  }
}
}  // namespace

// The pattern is split after its last "\", "/" or ":". So "C:*.TXT" searches "C:" (the current
// directory if C: is current) for "*.TXT", and a pattern with no separator searches the current
// directory. Returns -1 when nothing matches; a handle exists only if something does.
KitFindHandle FindFirstReadOnlyFile(const char16_t* pattern, KitFindData* out) {
  if (!pattern || !out) return -1;
  std::u16string p = pattern;
  size_t cut = p.find_last_of(u"\\/:");
  std::u16string dirPart = cut == std::u16string::npos ? u"" : p.substr(0, cut + 1);
  std::u16string namePart = cut == std::u16string::npos ? p : p.substr(cut + 1);
  if (namePart.empty()) return -1;
  std::string dir;
  if (!ResolveUtf8(dirPart.empty() ? std::string(".") : Utf16ToUtf8(dirPart), &dir)) return -1;
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  // The system's order is arbitrary; ours is "." and ".." first, then by name.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    // Plain byte comparison, so upper-case names sort before lower-case ones.
    return a < b;
  });
  auto* find = new (std::nothrow) PlainFind;
  if (!find) return -1;
  for (const std::string& name : names) {
    std::u16string wide = Utf8ToUtf16(name);
    if (!MatchWildcard(wide.c_str(), namePart.c_str())) continue;
    KitFindData data;
    FillFindData((dir == "/" ? "" : dir) + "/" + name, name, &data);
    find->matches.push_back(data);
  }
  if (find->matches.empty()) {
    delete find;
    return -1;
  }
  *out = find->matches[0];
  // The first match is returned here, so FindNextReadOnlyFile starts at the second.
  find->next = 1;
  std::lock_guard<std::mutex> lock(gFindMutex);
  gFinds.insert(find);
  return reinterpret_cast<KitFindHandle>(find);
}

// Rejects handles not in the live set, and keeps returning -1 once the matches run out. A null out
// still advances.
int FindNextReadOnlyFile(KitFindHandle handle, KitFindData* out) {
  auto* find = reinterpret_cast<PlainFind*>(handle);
  {
    std::lock_guard<std::mutex> lock(gFindMutex);
    if (!gFinds.count(find)) return -1;
  }
  if (find->next >= find->matches.size()) return -1;
  if (out) *out = find->matches[find->next];
  ++find->next;
  return 0;
}

// Frees the find; a handle never issued or already closed gives -1.
int CloseReadOnlyFind(KitFindHandle handle) {
  auto* find = reinterpret_cast<PlainFind*>(handle);
  {
    std::lock_guard<std::mutex> lock(gFindMutex);
    if (gFinds.erase(find) == 0) return -1;
  }
  delete find;
  return 0;
}
