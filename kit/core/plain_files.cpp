#include "kit/files.h"
#include "kit/testing.h"

// Filled in with the pseudo-drive working directory next.
KitReadOnlyFile* OpenReadOnlyFile(const char16_t*, int, int, int) { return nullptr; }
int64_t ReadReadOnlyFile(void*, uint64_t, uint64_t, KitReadOnlyFile*) { return -1; }
int SeekReadOnlyFile(KitReadOnlyFile*, int64_t, int) { return -1; }
int64_t TellReadOnlyFile(KitReadOnlyFile*) { return -1; }
int CheckReadOnlyFileEof(KitReadOnlyFile*) { return -1; }
int CheckReadOnlyFileIdle(KitReadOnlyFile*) { return -1; }
int CloseReadOnlyFile(KitReadOnlyFile*) { return -1; }
int64_t GetReadOnlyFileSize(KitReadOnlyFile*) { return -1; }
KitFindHandle FindFirstReadOnlyFile(const char16_t*, KitFindData*) { return -1; }
int FindNextReadOnlyFile(KitFindHandle, KitFindData*) { return -1; }
int CloseReadOnlyFind(KitFindHandle) { return -1; }
int QueryCurrentDirectory(char16_t*, size_t) { return -1; }
int ChangeCurrentDirectory(const char16_t*) { return -1; }
bool ResolveKitPath(const char16_t*, std::string*) { return false; }
int ConvertFileTimeToLocalDate(uint64_t, KitDateTime*) { return -1; }
void SetWorkingDirectoryForTesting(const std::string&, const std::u16string&) {}
