#pragma once
// Code pages, character stepping, string and memory helpers.
// Wide strings are char16_t (UTF-16 in host order, i.e. code page 1200 on our machines).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Code page numbers the archive and model files use.
constexpr int CodePageShiftJis = 932;
constexpr int CodePageGbk = 936;
constexpr int CodePageKorean = 949;
constexpr int CodePageBig5 = 950;
constexpr int CodePageWestern = 1252;
constexpr int CodePageUtf16Le = 1200;
constexpr int CodePageUtf16Be = 1201;
constexpr int CodePageUtf32Le = 32766;
constexpr int CodePageUtf32Be = 32767;
constexpr int CodePageUtf8 = 65001;
constexpr int CodePageWide = CodePageUtf16Le;  // char16_t strings

// Sets up the character tables once (safe to call from any thread, any number of times).
int InitializeCharacterCodes();
bool AreCharacterCodesInitialized();

// Converts the terminated string source (at most sourceBytes bytes are read; the terminator is
// one code unit of zeros) from one code page to another. Writes at most destBytes bytes, always
// terminated when destBytes holds at least one code unit; a result that does not fit is cut at a
// character boundary. Returns the bytes written, terminator included (with dest null: the bytes
// the whole result needs). -1 for an unknown code page, bad input, or a character that the target
// cannot hold exactly (it would not convert back to the same character); dest then holds an empty
// string when there is room.
int ConvertCodePage(const void* source, int sourceCodePage, void* dest, int destCodePage,
                    size_t destBytes, size_t sourceBytes = SIZE_MAX);

// Bytes of one code unit: 1, 2 or 4; 0 for an unknown code page.
int GetCodeUnitBytes(int codePage);
// CP932, 936, 949 and 950: characters of one or two bytes.
bool IsDoubleByteCodePage(int codePage);
// One code unit at p (1, 2 or 4 bytes by the code page, in its byte order).
uint32_t ReadCodeUnit(const uint8_t* p, int codePage);
void WriteCodeUnit(uint8_t* p, uint32_t value, int codePage);
// 1 when byte starts a two-byte character in the (double-byte) code page.
int IsLeadByte(uint8_t byte, int codePage);
// Bytes of the character at text (0 at the terminator). Never more than available; a character
// cut by the end of available or damaged counts as one code unit.
int GetCharacterBytes(const void* text, int codePage, size_t available = SIZE_MAX);
// The character at text as one number (double-byte pages: lead * 256 + trail; Unicode pages:
// the code point; a lone surrogate as it stands), and its byte count. 0 at the terminator.
uint32_t GetCharacterCode(const void* text, int codePage, int* byteCount, size_t available = SIZE_MAX);
// Writes one character in the code page's encoding (no terminator); returns the bytes written
// (at most 4), 0 when it cannot be encoded.
int PutCharacterCode(uint32_t code, int codePage, void* dest);
// Length in bytes without the terminator.
size_t GetStringBytes(const void* text, int codePage);
// Changes a-z to A-Z in place, one character at a time (the bytes of a double-byte character
// are never touched). Returns 0.
int UpperCaseAsciiLetters(void* text, int codePage);
// Copies a terminated string into destBytes bytes, cut at a character boundary and terminated.
// Returns the bytes written without the terminator.
int CopyStringBounded(void* dest, const void* source, size_t destBytes, int codePage);

// --- Wide strings (sizes in bytes, as the callers count them) ---
size_t GetWideStringLength(const char16_t* text);  // code units
int CopyWideString(char16_t* dest, const char16_t* source);
// Copies into destBytes bytes, cut and terminated; returns the units copied.
int CopyWideStringBounded(char16_t* dest, const char16_t* source, size_t destBytes);
// Appends within destBytes bytes, cut and terminated; returns the new length in units.
int AppendWideString(char16_t* dest, const char16_t* source, size_t destBytes);

// UTF-8 <-> UTF-16 for the kit's own use (game paths and texts). Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// --- Memory: never throws; null when nothing can be had ---
// file and line name the caller, for the log when an allocation fails.
void* AllocateKitMemory(size_t size, const char* file = nullptr, int line = 0);
int FreeKitMemory(void* memory);  // null is harmless
void FillBytes(void* dest, int value, size_t count);
void CopyBytes(void* dest, const void* source, size_t count);  // regions may overlap
