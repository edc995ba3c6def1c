#pragma once
// Data files read line by line through the kit's file access (so out of archives).
#include <cstdint>
#include "kit/types.h"

// Path in UTF-8 with '\' separators. Returns 0 when the file cannot be opened.
KitHandle OpenDataFile(const char* path, int mode);
int SeekDataFile(KitHandle file, int64_t offset, int origin);
// UTF-16LE text: BOM skipped at offset 0; a line ends only at CR LF; at most size-1 units
// are stored, terminated. At the end of the file the buffer is left as it was and -1 returned.
int ReadDataFileLine(char16_t* buffer, int size, KitHandle file);
// Closed with DeleteHandle.
