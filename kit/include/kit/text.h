#pragma once
// Fonts and text. Text is UTF-8; (x, y) is the top-left of the line.
#include "kit/types.h"

// fontType 1: edged; 35: edged and anti-aliased. charset, italic and reuse handle as passed (-1, 0, -1).
KitHandle CreateFontToHandle(const char* fontName, int size, int thickness, int fontType, int charset,
                             int edgeSize, int italic, KitHandle reuse);
int DrawTextWithFont(int x, int y, const char* text, PackedColor color, KitHandle font,
                     PackedColor edgeColor = 0, int vertical = 0);
int DrawFormattedTextWithFont(int x, int y, PackedColor color, KitHandle font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Width in pixels of the first charCount characters; equals the drawn width.
int GetTextWidth(const char* text, int charCount, KitHandle font, int vertical = 0);
int GetFormattedTextWidth(KitHandle font, const char* format, ...) __attribute__((format(printf, 2, 3)));
int CountCharacters(const char* text);  // code points
