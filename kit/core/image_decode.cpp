// Picture decoding on the CPU: our own DDS reader; the other formats go to stb_image.
#include <cstring>

#include "image_decode.h"
#include "kit/image.h"

namespace {

// Little-endian reads, the byte order of DDS fields.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Packs four characters as a DDS fourCC field stores them, with the first character in the low
// byte.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

constexpr size_t kDdsHeaderEnd = 128;  // magic + 124-byte header
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;

// One channel described by a bit mask: its shift and width; width 0 means absent.
struct MaskChannel {
  int shift = 0;
  int bits = 0;
  // Finds the mask's lowest set bit and width, and refuses masks with holes. 0x0F0 gives shift 4
  // and bits 4; 0x0B0 fails because 0xB & 0xC is nonzero.
  bool Read(uint32_t mask) {
    // An empty mask succeeds and leaves bits 0, meaning the channel is absent.
    if (mask == 0) return true;
    shift = __builtin_ctz(mask);
    uint32_t m = mask >> shift;
    if ((m & (m + 1)) != 0) return false;  // not contiguous
    bits = 32 - __builtin_clz(m);
    return true;
  }
  // Wider fields keep their top 8 bits; narrower ones are rescaled with rounding, e.g. 5-bit 31
  // gives 255 and 16 gives (4080+15)/31 = 132.
  uint8_t Expand(uint32_t pixel) const {
    uint32_t v = (pixel >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    uint32_t max = (1u << bits) - 1;
    return uint8_t((v * 255 + max / 2) / max);
  }
};

// Reads w*h pixels of 2, 3 or 4 bytes straight after the 128-byte header and unpacks each channel
// through its mask into RGBA; luminance files copy one channel into all three colours.
bool DecodeDdsUncompressed(const uint8_t* data, size_t size, uint32_t flags, uint32_t bitCount,
                           const uint8_t* masks, int w, int h, CpuImage* out) {
  if (bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
  MaskChannel r, g, b, a;
  uint32_t rMask = ReadU32(masks), gMask = ReadU32(masks + 4), bMask = ReadU32(masks + 8);
  // The alpha mask counts only when the alpha-pixels flag is set.
  uint32_t aMask = (flags & kPfAlphaPixels) ? ReadU32(masks + 12) : 0;
  bool luminance = (flags & kPfLuminance) && !(flags & kPfRgb);
  // Masks must fit inside the pixel's bits; a 16-bit format with any mask bit above bit 15 is
  // refused.
  if (bitCount < 32) {
    uint32_t limit = (1u << bitCount) - 1;
    if ((rMask | gMask | bMask | aMask) & ~limit) return false;
  }
  if (!r.Read(rMask) || !g.Read(gMask) || !b.Read(bMask) || !a.Read(aMask)) return false;
  // Red is always required; green and blue are required unless the file is luminance-only.
  if (r.bits == 0 || (!luminance && (g.bits == 0 || b.bits == 0))) return false;
  size_t bpp = bitCount / 8;
  size_t need = size_t(w) * size_t(h) * bpp;
  // DecodeDds has already checked size ≥ 128, so this subtraction cannot wrap.
  if (size - kDdsHeaderEnd < need) return false;
  out->width = w;
  out->height = h;
  out->hasAlpha = a.bits > 0;
  out->rgba.assign(size_t(w) * size_t(h) * 4, 0);
  const uint8_t* src = data + kDdsHeaderEnd;
  uint8_t* dst = out->rgba.data();
  for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i, src += bpp, dst += 4) {
    uint32_t px = bpp == 2 ? ReadU16(src)
                  : bpp == 3 ? uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16
                             : ReadU32(src);
    dst[0] = r.Expand(px);
    dst[1] = luminance ? dst[0] : g.Expand(px);
    dst[2] = luminance ? dst[0] : b.Expand(px);
    dst[3] = a.bits ? a.Expand(px) : 255;
  }
  return true;
}

// Repeats each field's top bits into its low bits, so 31 and 63 map to 255 and 0 stays 0.
void Expand565(uint16_t c, uint8_t* rgb) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  rgb[0] = uint8_t(r << 3 | r >> 2);
  rgb[1] = uint8_t(g << 2 | g >> 4);
  rgb[2] = uint8_t(b << 3 | b >> 2);
}

// Colour part of a DXT block: 4 RGBA entries; DXT1 mode allows the 3-colour + transparent form.
void BlockPalette(const uint8_t* block, bool dxt1, uint8_t pal[4][4]) {
  uint16_t c0 = ReadU16(block), c1 = ReadU16(block + 2);
  Expand565(c0, pal[0]);
  Expand565(c1, pal[1]);
  pal[0][3] = pal[1][3] = 255;
  // c0 > c1, or any non-DXT1 block, gives four opaque colours with two one-third interpolants.
  // Otherwise, in DXT1, entry 2 is the midpoint and entry 3 is transparent black.
  if (!dxt1 || c0 > c1) {
    for (int k = 0; k < 3; ++k) {
      pal[2][k] = uint8_t((2 * pal[0][k] + pal[1][k]) / 3);
      pal[3][k] = uint8_t((pal[0][k] + 2 * pal[1][k]) / 3);
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int k = 0; k < 3; ++k) {
      pal[2][k] = uint8_t((pal[0][k] + pal[1][k]) / 2);
      pal[3][k] = 0;
    }
    pal[2][3] = 255;
    pal[3][3] = 0;
  }
}

// Kind 1 is DXT1 with 8-byte blocks. Kind 3 has explicit 4-bit alpha and kind 5 interpolated
// alpha; both use 16-byte blocks with alpha in the first 8 bytes and colour in the last 8. Blocks
// cover 4x4 pixels, rounded up, so a 6x5 picture reads 2x2 blocks.
bool DecodeDdsBlocks(const uint8_t* data, size_t size, int kind, int w, int h, CpuImage* out) {
  size_t blockBytes = kind == 1 ? 8 : 16;
  size_t bw = (size_t(w) + 3) / 4, bh = (size_t(h) + 3) / 4;
  if (size - kDdsHeaderEnd < bw * bh * blockBytes) return false;
  out->width = w;
  out->height = h;
  out->rgba.assign(size_t(w) * size_t(h) * 4, 0);
  bool anyTransparent = false;
  const uint8_t* block = data + kDdsHeaderEnd;
  for (size_t by = 0; by < bh; ++by) {
    for (size_t bx = 0; bx < bw; ++bx, block += blockBytes) {
      const uint8_t* colour = kind == 1 ? block : block + 8;
      uint8_t pal[4][4];
      BlockPalette(colour, kind == 1, pal);
      // Two bits per pixel, pixel 0 in the lowest bits, row by row.
      uint32_t indices = ReadU32(colour + 4);
      uint8_t alpha[16];
      if (kind == 3) {
        for (int i = 0; i < 16; ++i) {
          int nib = (block[i / 2] >> ((i & 1) * 4)) & 15;
          // 4-bit alpha is widened by 17, so 15 gives 255.
          alpha[i] = uint8_t(nib * 17);
        }
      } else if (kind == 5) {
        uint8_t a[8];
        a[0] = block[0];
        a[1] = block[1];
        // a0 > a1 gives six interpolated values; otherwise four interpolants plus fixed 0 and 255
        // fill the eight entries.
        if (a[0] > a[1]) {
          for (int i = 1; i < 7; ++i) a[i + 1] = uint8_t(((7 - i) * a[0] + i * a[1]) / 7);
        } else {
          for (int i = 1; i < 5; ++i) a[i + 1] = uint8_t(((5 - i) * a[0] + i * a[1]) / 5);
          a[6] = 0;
          a[7] = 255;
        }
        uint64_t bits = 0;
        // Gathers 48 bits of 3-bit indices, one per pixel, little-endian.
        for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) alpha[i] = a[(bits >> (3 * i)) & 7];
      }
      for (int py = 0; py < 4; ++py) {
        size_t y = by * 4 + size_t(py);
        // Pixels of edge blocks that fall past the picture are skipped.
        if (y >= size_t(h)) break;
        for (int px = 0; px < 4; ++px) {
          size_t x = bx * 4 + size_t(px);
          if (x >= size_t(w)) break;
          int i = py * 4 + px;
          const uint8_t* c = pal[(indices >> (2 * i)) & 3];
          uint8_t* d = &out->rgba[(y * size_t(w) + x) * 4];
          d[0] = c[0];
          d[1] = c[1];
          d[2] = c[2];
          d[3] = kind == 1 ? c[3] : alpha[i];
          if (d[3] != 255) anyTransparent = true;
        }
      }
    }
  }
  // DXT1 reports alpha only when some pixel used the transparent entry; the other kinds always
  // report it.
  out->hasAlpha = kind != 1 || anyTransparent;
  return true;
}

// Checks the header: size field 124, nonzero sides within kMaxPictureSide, at most
// kMaxPicturePixels pixels, and a 32-byte pixel format. It then dispatches on the fourCC or on the
// RGB and luminance flags. out is written only on success; any other format gives -1.
int DecodeDds(const uint8_t* data, size_t size, CpuImage* out) {
  if (size < kDdsHeaderEnd) return -1;
  const uint8_t* hdr = data + 4;
  if (ReadU32(hdr) != 124) return -1;
  uint32_t h32 = ReadU32(hdr + 8), w32 = ReadU32(hdr + 12);
  if (w32 == 0 || h32 == 0 || w32 > uint32_t(kMaxPictureSide) || h32 > uint32_t(kMaxPictureSide)) return -1;
  if (uint64_t(w32) * h32 > kMaxPicturePixels) return -1;
  int w = int(w32), h = int(h32);
  const uint8_t* pf = hdr + 72;
  if (ReadU32(pf) != 32) return -1;
  uint32_t pfFlags = ReadU32(pf + 4);
  CpuImage img;
  bool ok = false;
  if (pfFlags & kPfFourCC) {
    uint32_t cc = ReadU32(pf + 8);
    // DXT2 shares the DXT3 decoder and DXT4 the DXT5 one.
    int kind = cc == FourCC('D', 'X', 'T', '1')   ? 1
               : cc == FourCC('D', 'X', 'T', '2') ? 3
               : cc == FourCC('D', 'X', 'T', '3') ? 3
               : cc == FourCC('D', 'X', 'T', '4') ? 5
               : cc == FourCC('D', 'X', 'T', '5') ? 5
                                                  : 0;
    if (kind == 0) return -1;
    ok = DecodeDdsBlocks(data, size, kind, w, h, &img);
  } else if (pfFlags & (kPfRgb | kPfLuminance)) {
    ok = DecodeDdsUncompressed(data, size, pfFlags, ReadU32(pf + 12), pf + 16, w, h, &img);
  }
  if (!ok) return -1;
  *out = std::move(img);
  return 0;
}

}  // namespace

// Data starting with the "DDS " magic goes to the DDS reader and everything else to stb; null
// pointers or fewer than four bytes give -1.
int DecodeImage(const uint8_t* data, size_t size, CpuImage* out) {
  if (!data || !out || size < 4) return -1;
  if (std::memcmp(data, "DDS ", 4) == 0) return DecodeDds(data, size, out);
  return DecodeStbPicture(data, size, out);
}
