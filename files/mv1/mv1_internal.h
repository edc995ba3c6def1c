#pragma once
// Pieces of the MV1 reader that tests check on their own.
#include <cstdint>

// Key-data min and scale bytes (power-of-ten table).
float DecodeMv1MinByte(uint8_t b);
float DecodeMv1ScaleByte(uint8_t c);
