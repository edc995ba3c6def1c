// PNG, JPEG, BMP and TGA through stb_image, with every allocation it makes held to a budget
// derived from the picture's size and the file's. Only this file compiles stb.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image_decode.h"
#include "kit/testing.h"

namespace {

// stb_image allocates through these hooks, against a budget set for each decode on this thread:
// a damaged header or chunk length then fails the decode instead of asking for gigabytes.
thread_local size_t t_stbBytesLeft = 0;
thread_local size_t t_stbBytesHeld = 0;
thread_local size_t t_stbPeak = 0;
constexpr size_t kStbBlockHeader = 16;  // the block's size, keeping malloc's alignment

void NoteStbBlock(size_t added, size_t removed) {
  t_stbBytesLeft = t_stbBytesLeft + removed - added;
  t_stbBytesHeld = t_stbBytesHeld + added - removed;
  if (t_stbBytesHeld > t_stbPeak) t_stbPeak = t_stbBytesHeld;
}

// Zeroed: stb 2.27 decodes a JPEG scan with a Huffman table the file never defined, reading
// whatever its allocation held; zeros make that an empty table.
void* StbMalloc(size_t n) {
  if (n > t_stbBytesLeft) return nullptr;
  auto* block = static_cast<unsigned char*>(std::calloc(1, n + kStbBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &n, sizeof n);
  NoteStbBlock(n, 0);
  return block + kStbBlockHeader;
}

void StbFree(void* p) {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kStbBlockHeader;
  size_t n;
  std::memcpy(&n, block, sizeof n);
  NoteStbBlock(0, n);
  std::free(block);
}

void* StbRealloc(void* p, size_t n) {
  if (!p) return StbMalloc(n);
  auto* block = static_cast<unsigned char*>(p) - kStbBlockHeader;
  size_t old;
  std::memcpy(&old, block, sizeof old);
  if (n > old && n - old > t_stbBytesLeft) return nullptr;
  auto* moved = static_cast<unsigned char*>(std::realloc(block, n + kStbBlockHeader));
  if (!moved) return nullptr;
  std::memcpy(moved, &n, sizeof n);
  NoteStbBlock(n, old);
  return moved + kStbBlockHeader;
}

// The budget of one decode; whatever stb still holds at the end is its own leak, not ours.
struct StbBudget {
  explicit StbBudget(size_t bytes) {
    t_stbBytesLeft = bytes;
    t_stbBytesHeld = 0;
    t_stbPeak = 0;
  }
  ~StbBudget() { t_stbBytesLeft = 0; }
};

}  // namespace

#define STBI_MALLOC(n) StbMalloc(n)
#define STBI_REALLOC(p, n) StbRealloc(p, n)
#define STBI_FREE(p) StbFree(p)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
// stb_image copies zero bytes from or to a null buffer on some damaged files (an empty
// first IDAT chunk): harmless, but undefined for memcpy, so those copies are skipped.
static inline void* StbCopy(void* dst, const void* src, size_t n) {
  return n == 0 ? dst : std::memcpy(dst, src, n);
}
#define memcpy(dst, src, n) StbCopy(dst, src, n)
#include <stb_image.h>
#undef memcpy
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// The formats stb decodes, told apart by stb's own tests in the order its loader tries them.
// pixelsPerByte: the most pixels one byte of the format can stand for (the densest encoding),
// so a header claiming more than the bytes can hold is damage, refused before decoding.
struct StbFormat {
  int (*test)(stbi__context*);
  uint64_t pixelsPerByte;
};
constexpr StbFormat kStbFormats[] = {
    {stbi__png_test, 8 * 1032},   // 1-bit pixels, deflate packs 1032 bytes into one at best
    {stbi__bmp_test, 8},          // 1-bit pixels, no compression
    {stbi__jpeg_test, 32 * 32 * 8},  // one bit per block of a 4x4-subsampled component
    {stbi__tga_test, 64},         // 128 pixels in a two-byte run of palette indices
};

// Bytes stb may hold at once for a picture: its measured peak is 28 per pixel (a 16-bit,
// interlaced PNG), plus the compressed data gathered (at most twice the file) and tables.
constexpr uint64_t kStbBytesPerPixel = 32;
constexpr uint64_t kStbFixedBytes = 64 * 1024;

// Every PNG chunk lies inside the file, so stb never sizes a buffer by a chunk length the
// file cannot hold.
bool PngChunksFit(const uint8_t* data, size_t size) {
  size_t at = 8;
  while (size - at >= 12) {
    const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                            uint32_t(data[at + 2]) << 8 | uint32_t(data[at + 3]);
    if (length > size - at - 12) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + size_t(length);
  }
  return false;
}

// Every Huffman table stb could build from a JPEG holds at most 256 codes, and DC codes stand
// for bit counts up to 15: stb 2.27 writes past its tables and reads past its masks otherwise.
// Markers are found the way stb finds them (fill bytes, stuffed zeros and restarts skipped), and
// stb stops at the first segment that does not end where its length says, so walking by the
// lengths reaches every table it would read.
bool JpegHuffmanTablesSound(const uint8_t* data, size_t size) {
  auto byteAt = [&](size_t i) -> unsigned { return i < size ? data[i] : 0; };  // stb reads zeros past the end
  size_t at = 2;  // after the start-of-image marker
  while (at < size) {
    if (data[at++] != 0xFF) continue;
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) break;
    const unsigned marker = data[at++];
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no segment
    if (marker == 0xD9) break;  // end of image
    const size_t length = byteAt(at) << 8 | byteAt(at + 1);
    if (marker == 0xC4) {
      size_t table = at + 2;
      for (int64_t left = int64_t(length) - 2; left > 0;) {
        const unsigned classAndId = byteAt(table);
        size_t codes = 0;
        for (int i = 1; i <= 16; ++i) codes += byteAt(table + i);
        if (codes > 256) return false;
        if ((classAndId >> 4) == 0)
          for (size_t i = 0; i < codes; ++i)
            if (byteAt(table + 17 + i) > 15) return false;
        table += 17 + codes;
        left -= int64_t(17 + codes);
      }
    }
    at += length < 2 ? 2 : length;
  }
  return true;
}

}  // namespace

size_t GetPictureDecodePeakForTesting() { return t_stbPeak; }

int DecodeStbPicture(const uint8_t* data, size_t size, CpuImage* out) {
  t_stbPeak = 0;
  if (size > size_t(std::numeric_limits<int>::max())) return -1;
  const StbFormat* format = nullptr;
  int w = 0, h = 0, channels = 0;
  {
    StbBudget budget(kStbFixedBytes);  // telling the format and reading a header need only tables
    stbi__context context;
    stbi__start_mem(&context, data, int(size));
    for (const StbFormat& f : kStbFormats) {
      if (f.test(&context)) {
        format = &f;
        break;
      }
    }
    if (!format) return -1;
    if (format->test == stbi__png_test && !PngChunksFit(data, size)) return -1;
    if (format->test == stbi__jpeg_test && !JpegHuffmanTablesSound(data, size)) return -1;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &channels)) return -1;
  }
  if (w <= 0 || h <= 0) return -1;
  const uint64_t pixels = uint64_t(w) * uint64_t(h);
  if (pixels > kMaxPicturePixels || pixels > uint64_t(size) * format->pixelsPerByte) return -1;
  StbBudget budget(size_t(pixels * kStbBytesPerPixel + uint64_t(size) * 2 + kStbFixedBytes));
  stbi_uc* pixelData = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
  if (!pixelData) return -1;
  out->width = w;
  out->height = h;
  out->hasAlpha = channels == 2 || channels == 4;
  out->rgba.assign(pixelData, pixelData + size_t(w) * size_t(h) * 4);
  stbi_image_free(pixelData);
  return 0;
}
