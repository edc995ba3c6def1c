#include "kit/strings.h"

// Filled in with the iconv conversions next.
int InitializeCharacterCodes() { return 0; }
bool AreCharacterCodesInitialized() { return true; }
int ConvertCodePage(const void*, int, void*, int, size_t, size_t) { return -1; }
int GetCodeUnitBytes(int) { return 0; }
int IsLeadByte(uint8_t, int) { return 0; }
int GetCharacterBytes(const void*, int, size_t) { return 0; }
uint32_t GetCharacterCode(const void*, int, int* byteCount, size_t) {
  if (byteCount) *byteCount = 0;
  return 0;
}
int PutCharacterCode(uint32_t, int, void*) { return 0; }
size_t GetStringBytes(const void*, int) { return 0; }
int UpperCaseAsciiLetters(void*, int) { return 0; }
int CopyStringBounded(void*, const void*, size_t, int) { return 0; }
