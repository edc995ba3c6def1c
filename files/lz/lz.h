#pragma once
// The LZ stream used inside the data archive and MV1 files.
//
// Layout (little-endian): u32 DecodedSize, u32 EncodedSize (whole stream, these 9 header bytes
// included), u8 EscapeByte, then tokens. A byte other than the escape byte is a literal; the
// escape byte twice is the escape byte as a literal; the escape byte followed by a code starts a
// match (see lz_decode.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kLzHeaderSize = 9;
inline constexpr uint32_t kLzMinMatch = 4;
inline constexpr uint32_t kLzMaxMatch = 8195;
inline constexpr uint32_t kLzMaxDistance = 1u << 24;

// Size query and decode of a stream whose extent is taken from its own header.
// A null destination returns DecodedSize without reading the tokens. With a destination of
// DecodedSize bytes it decodes and returns DecodedSize; a damaged stream returns 0xFFFFFFFF and
// never reads past EncodedSize bytes nor writes past DecodedSize bytes.
uint32_t DecompressLz(const void* stream, void* dest);

// DecodedSize from the header of a stream of srcSize bytes; -1 when the header is damaged
// (fewer than 9 bytes, EncodedSize below 9 or larger than srcSize, or a DecodedSize larger than
// EncodedSize bytes of tokens can produce, so a caller may allocate what it returns).
int64_t QueryLzDecodedSize(const void* src, size_t srcSize);

// The bounded decoder every caller in this project uses: decodes the stream held in
// src[0, srcSize) into dst[0, dstCapacity). Returns DecodedSize, or -1 for a damaged stream:
// a token cut short, a match before the start of the output, output beyond DecodedSize or the
// capacity, fewer bytes than DecodedSize, or EncodedSize outside 9..srcSize.
// Bytes of the stream after EncodedSize are ignored.
int64_t DecompressLzBounded(const void* src, size_t srcSize, void* dst, size_t dstCapacity);

// Encodes data into one LzStream (deterministic: the same input gives the same bytes).
// When no match pays, the stream holds only literals. false when size does not fit the
// 32-bit header fields.
bool CompressLz(const void* data, size_t size, std::vector<uint8_t>* out);
