/*
 * Turns a Canvas into a DDS file or PNG bytes. DDS output is either raw 32-bit BGRA or DXT1/DXT5
 * blocks compressed with stb_dxt. PNG output comes from stb_image_write. The DDS header is written
 * field by field in little-endian order through Put32.
 */
#include "image_files.h"

#include <cstdio>
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace datagen {
namespace {

// Little-endian: 0x11223344 is written as 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The first character goes in the low byte, so the four characters appear in file order.
uint32_t FourCC(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace

std::vector<uint8_t> EncodeDds(const Canvas& c, DdsFormat format) {
  const int w = c.width(), h = c.height();
  const bool compressed = format != DdsFormat::A8R8G8B8;
  const int blockBytes = format == DdsFormat::DXT1 ? 8 : 16;
  // Block counts round up, so a picture 30 pixels wide needs 8 blocks per row.
  const uint32_t bw = uint32_t((w + 3) / 4), bh = uint32_t((h + 3) / 4);
  std::vector<uint8_t> out;
  Put32(out, FourCC("DDS "));
  Put32(out, 124);
  // CAPS | HEIGHT | WIDTH | PIXELFORMAT, plus LINEARSIZE or PITCH.
  Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | (compressed ? 0x80000 : 0x8));
  Put32(out, uint32_t(h));
  Put32(out, uint32_t(w));
  // Total compressed size for block formats, otherwise the byte pitch of one row.
  Put32(out, compressed ? bw * bh * uint32_t(blockBytes) : uint32_t(w) * 4);
  Put32(out, 0);  // depth
  Put32(out, 0);  // mip levels
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, 32);  // pixel format size
  if (compressed) {
    Put32(out, 0x4);  // FOURCC
    Put32(out, FourCC(format == DdsFormat::DXT1 ? "DXT1" : "DXT5"));
    for (int i = 0; i < 5; ++i) Put32(out, 0);
  } else {
    Put32(out, 0x1 | 0x40);  // ALPHAPIXELS | RGB
    Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0x00ff0000);
    Put32(out, 0x0000ff00);
    Put32(out, 0x000000ff);
    Put32(out, 0xff000000);
  }
  Put32(out, 0x1000);  // TEXTURE
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  const std::vector<uint8_t>& px = c.pixels();
  if (!compressed) {
    out.reserve(out.size() + px.size());
    // The canvas stores R,G,B,A, but the masks above put blue in the low byte, so each pixel is
    // written as B,G,R,A.
    for (size_t i = 0; i < px.size(); i += 4) {
      out.push_back(px[i + 2]);
      out.push_back(px[i + 1]);
      out.push_back(px[i + 0]);
      out.push_back(px[i + 3]);
    }
    return out;
  }
  unsigned char block[64];
  unsigned char dst[16];
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          // Partial edge blocks repeat the last column and row. For a 30-wide picture, block
          // columns 30 and 31 copy column 29.
          int sx = std::min(int(bx * 4) + x, w - 1), sy = std::min(int(by * 4) + y, h - 1);
          std::memcpy(block + (y * 4 + x) * 4, &px[(size_t(sy) * w + sx) * 4], 4);
        }
      // Only DXT5 asks for alpha. Just blockBytes of the output are kept: 8 for DXT1 and 16 for
      // DXT5.
      stb_compress_dxt_block(dst, block, format == DdsFormat::DXT5 ? 1 : 0, STB_DXT_HIGHQUAL);
      out.insert(out.end(), dst, dst + blockBytes);
    }
  return out;
}

// Returns an empty vector if stb fails to encode.
std::vector<uint8_t> EncodePng(const Canvas& c) {
  int len = 0;
  unsigned char* data = stbi_write_png_to_mem(c.pixels().data(), c.width() * 4, c.width(), c.height(), 4, &len);
  std::vector<uint8_t> out;
  if (data) {
    out.assign(data, data + len);
    STBIW_FREE(data);
  }
  return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close result counts too, so an error flushing buffered data also returns false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace datagen
