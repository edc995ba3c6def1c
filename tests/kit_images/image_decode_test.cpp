/*
 * Exercises DecodeImage on hand-built DDS files, pictures written by stb_image_write, zlib-built
 * PNGs, real files on disk and damaged or lying inputs. Byte helpers lay out DDS headers, DXT
 * blocks, PNG chunks and JPEG segments. Each test decodes into a CpuImage and checks size, RGBA
 * bytes, hasAlpha and the return code. The budget tests also check the memory peak reported by
 * GetPictureDecodePeakForTesting. Failure is expected as -1, and for DDS it must leave the output
 * as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_config.h"
#include "kit/image.h"
#include "kit/testing.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
  // Writes v little-endian at byte offset at; the four bytes must already exist in b.
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Bits for the pixel-format flags word that DdsHeader writes at offset 80.
constexpr uint32_t kFourCC = 0x4, kRgb = 0x40, kAlphaPixels = 0x1;

struct PixelFormat {
  uint32_t flags;
  uint32_t fourcc;
  uint32_t bits;
  uint32_t r, g, b, a;
};

// Builds a 128-byte header. It holds the magic, 124 at offset 4 and 32 at offset 76 (the sizes the
// damaged-file cases falsify), height at 12 before width at 16, and the pixel format from 80 to
// 104. Pixel data is appended after byte 128.
Bytes DdsHeader(int w, int h, const PixelFormat& pf) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  Put32(b, 4, 124);
  Put32(b, 8, 0x1007);
  Put32(b, 12, uint32_t(h));
  Put32(b, 16, uint32_t(w));
  Put32(b, 76, 32);
  Put32(b, 80, pf.flags);
  Put32(b, 84, pf.fourcc);
  Put32(b, 88, pf.bits);
  Put32(b, 92, pf.r);
  Put32(b, 96, pf.g);
  Put32(b, 100, pf.b);
  Put32(b, 104, pf.a);
  return b;
}

// Packs four characters so the first is the lowest byte, matching how Put32 stores the fourcc.
uint32_t CC(const char* s) { return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24; }

std::vector<uint8_t> Pixel(const CpuImage& img, int x, int y) {
  // Row-major, four bytes per pixel; x and y are not checked against the picture size.
  const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// One uncompressed layout: a 2x1 picture whose two raw pixels decode to known colours.
struct UncompressedCase {
  const char* name;
  PixelFormat pf;
  std::vector<uint8_t> raw;       // both pixels, little-endian
  std::vector<uint8_t> expected;  // 8 bytes RGBA RGBA
  bool hasAlpha;
};

TEST(DdsDecode, UncompressedLayoutsGiveKnownColours) {
  // Raw pixels are read little-endian and split by the masks: 30 20 10 80 is 0x80102030, giving
  // red 0x10, green 0x20, blue 0x30, alpha 0x80. Without an alpha mask alpha is 0xFF whatever the
  // raw byte. Narrow fields round to nearest: 5-bit 16 gives 16*255/31 = 131.6, so 0x84. Four-bit
  // fields multiply by 17, so 0x8321 gives A 0x88, R 0x33, G 0x22, B 0x11.
  const UncompressedCase cases[] = {
      {"A8R8G8B8", {kRgb | kAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {0x30, 0x20, 0x10, 0x80, 0xFF, 0x00, 0x00, 0x00},
       {0x10, 0x20, 0x30, 0x80, 0x00, 0x00, 0xFF, 0x00}, true},
      {"X8R8G8B8", {kRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
       {0x30, 0x20, 0x10, 0x00, 0x01, 0x02, 0x03, 0x77},
       {0x10, 0x20, 0x30, 0xFF, 0x03, 0x02, 0x01, 0xFF}, false},
      {"A8B8G8R8", {kRgb | kAlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       {0x10, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0xFF, 0xFF},
       {0x10, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"R8G8B8", {kRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
       {0x30, 0x20, 0x10, 0xCC, 0xBB, 0xAA},
       {0x10, 0x20, 0x30, 0xFF, 0xAA, 0xBB, 0xCC, 0xFF}, false},
      {"R5G6B5", {kRgb, 0, 16, 0xF800, 0x07E0, 0x1F, 0},
       {0x00, 0xF8, 0x1F, 0x00},  // pure red, pure blue
       {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, false},
      {"A1R5G5B5", {kRgb | kAlphaPixels, 0, 16, 0x7C00, 0x03E0, 0x1F, 0x8000},
       {0xE0, 0x83, 0x1F, 0x00},  // opaque green, transparent blue
       {0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00}, true},
      {"X1R5G5B5", {kRgb, 0, 16, 0x7C00, 0x03E0, 0x1F, 0},
       {0x00, 0x7C, 0x10, 0x42},  // red; grey 16/31
       {0xFF, 0x00, 0x00, 0xFF, 0x84, 0x84, 0x84, 0xFF}, false},
      {"A4R4G4B4", {kRgb | kAlphaPixels, 0, 16, 0x0F00, 0x00F0, 0x0F, 0xF000},
       {0x21, 0x83, 0xFF, 0x0F},
       {0x33, 0x22, 0x11, 0x88, 0xFF, 0xFF, 0xFF, 0x00}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = DdsHeader(2, 1, c.pf);
    file.insert(file.end(), c.raw.begin(), c.raw.end());
    CpuImage img;
    ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0);
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 1);
    EXPECT_EQ(img.rgba, c.expected);
    EXPECT_EQ(img.hasAlpha, c.hasAlpha);
  }
}

// DXT colour block: endpoints c0, c1 (565) and 2-bit indices, row by row.
void PutColourBlock(Bytes& b, uint16_t c0, uint16_t c1, const int idx[16]) {
  b.push_back(uint8_t(c0));
  b.push_back(uint8_t(c0 >> 8));
  b.push_back(uint8_t(c1));
  b.push_back(uint8_t(c1 >> 8));
  uint32_t bits = 0;
  // Pixel i (row i/4, column i%4) takes bits 2i and 2i+1, and the 32 bits follow the two endpoints
  // low byte first.
  for (int i = 0; i < 16; ++i) bits |= uint32_t(idx[i]) << (2 * i);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(bits >> (8 * i)));
}

TEST(DdsDecode, Dxt1FourColourAndTransparentModes) {
  // 8 x 4: left block red/blue in four-colour mode, right block in three-colour mode.
  Bytes file = DdsHeader(8, 4, {kFourCC, CC("DXT1"), 0, 0, 0, 0, 0});
  // With c0 > c1 numerically, the left block is in four-colour mode: index 2 is (2*c0+c1)/3,
  // giving 170 red and 85 blue, and index 3 is the reverse. The right block has c0 < c1, so it
  // uses three-colour mode: index 2 is the average, 127 after truncation, and index 3 is
  // transparent black.
  const int idx[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  PutColourBlock(file, 0xF800, 0x001F, idx);
  PutColourBlock(file, 0x001F, 0xF800, idx);
  CpuImage img;
  ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0);
  EXPECT_EQ(Pixel(img, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(img, 1, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(img, 2, 1), (std::vector<uint8_t>{170, 0, 85, 255}));
  EXPECT_EQ(Pixel(img, 3, 3), (std::vector<uint8_t>{85, 0, 170, 255}));
  // (6,2) is column 2 of the right block, index 2, the average; (7,0) is column 3, index 3,
  // transparent.
  EXPECT_EQ(Pixel(img, 6, 2), (std::vector<uint8_t>{127, 0, 127, 255}));
  EXPECT_EQ(Pixel(img, 7, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(img.hasAlpha);
}

TEST(DdsDecode, Dxt3AndDxt5Alpha) {
  const int idx[16] = {};
  {
    Bytes file = DdsHeader(4, 4, {kFourCC, CC("DXT3"), 0, 0, 0, 0, 0});
    // Byte i holds nibble 2i low and 2i+1 high, so pixel k gets 4-bit alpha k, which expands by 17
    // to k*17.
    for (int i = 0; i < 8; ++i) file.push_back(uint8_t(0x10 * (2 * i + 1) + 2 * i));  // nibbles 2i, 2i+1
    PutColourBlock(file, 0x07E0, 0x0000, idx);
    CpuImage img;
    ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(img.rgba[size_t(i) * 4 + 3], uint8_t(i * 17)) << i;
    EXPECT_EQ(Pixel(img, 0, 0)[1], 255);
  }
  {
    // Eight-value ramp 255..0 and the six-value form with its fixed 0 and 255.
    for (bool eight : {true, false}) {
      Bytes file = DdsHeader(4, 4, {kFourCC, CC("DXT5"), 0, 0, 0, 0, 0});
      // Alpha endpoints come first: 255 then 0 selects the eight-value form, and 0 then 250 the
      // six-value form.
      file.push_back(eight ? 255 : 0);
      file.push_back(eight ? 0 : 250);
      uint64_t bits = 0;
      // Sixteen 3-bit indices cycling 0..7 are packed low bits first into 48 bits and written as 6
      // bytes.
      for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
      for (int i = 0; i < 6; ++i) file.push_back(uint8_t(bits >> (8 * i)));
      PutColourBlock(file, 0xFFFF, 0xFFFF, idx);
      CpuImage img;
      ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0);
      // The eight-value ramp truncates: index 2 is 6*255/7 = 218.6, so 218, and index 7 is 255/7 =
      // 36.4, so 36. In the six-value form indices 2..5 step by 250/5 = 50, while 6 and 7 are the
      // fixed 0 and 255.
      const std::vector<int> want = eight ? std::vector<int>{255, 0, 218, 182, 145, 109, 72, 36}
                                          : std::vector<int>{0, 250, 50, 100, 150, 200, 0, 255};
      for (int i = 0; i < 16; ++i) EXPECT_EQ(img.rgba[size_t(i) * 4 + 3], want[size_t(i % 8)]) << i;
    }
  }
}

TEST(DdsDecode, PartialBlocksAtTheEdges) {
  // 5 x 3 needs 2 x 1 blocks; pixels outside the picture are dropped.
  Bytes file = DdsHeader(5, 3, {kFourCC, CC("DXT1"), 0, 0, 0, 0, 0});
  // The first block is all index 0 (red) and the second all index 1 (blue). Only column 0 of the
  // second block lies inside the 5-pixel width, at x=4.
  const int zero[16] = {}, one[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  PutColourBlock(file, 0xF800, 0x001F, zero);
  PutColourBlock(file, 0xF800, 0x001F, one);
  CpuImage img;
  ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0);
  ASSERT_EQ(img.rgba.size(), size_t(5 * 3 * 4));
  EXPECT_EQ(Pixel(img, 3, 2), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(img, 4, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_FALSE(img.hasAlpha);
}

TEST(DdsDecode, DamagedFilesAreRefused) {
  const PixelFormat argb{kRgb | kAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  const PixelFormat dxt1{kFourCC, CC("DXT1"), 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes file;
  };
  // Appends n zero bytes of pixel data after the header.
  auto withData = [](Bytes b, size_t n) {
    b.resize(b.size() + n, 0);
    return b;
  };
  Bytes badSize = withData(DdsHeader(2, 2, argb), 16);
  Put32(badSize, 4, 100);
  Bytes badPfSize = withData(DdsHeader(2, 2, argb), 16);
  Put32(badPfSize, 76, 31);
  Bytes shortHeader = DdsHeader(2, 2, argb);
  shortHeader.resize(100);
  // A 2x2 32-bit picture needs 16 data bytes, so 15 is one short. An 8x8 DXT1 needs four 8-byte
  // blocks, 32 bytes, and gets 31. The huge picture would need 60000*60000*4 = 14.4e9 bytes. The
  // split red mask 0xFF00FF is not one run of bits.
  std::vector<Case> cases = {
      {"short header", shortHeader},
      {"header size", badSize},
      {"pixel format size", badPfSize},
      {"zero width", withData(DdsHeader(0, 2, argb), 16)},
      {"huge picture", withData(DdsHeader(60000, 60000, argb), 16)},
      {"data one byte short", withData(DdsHeader(2, 2, argb), 15)},
      {"dxt data short", withData(DdsHeader(8, 8, dxt1), 31)},
      {"unknown fourcc", withData(DdsHeader(4, 4, {kFourCC, CC("ATI2"), 0, 0, 0, 0, 0}), 64)},
      {"8-bit", withData(DdsHeader(2, 2, {kRgb, 0, 8, 0xE0, 0x1C, 0x3, 0}), 64)},
      {"split mask", withData(DdsHeader(2, 2, {kRgb, 0, 32, 0xFF00FF, 0xFF00, 0xFF000000, 0}), 64)},
      {"mask beyond 16 bits", withData(DdsHeader(2, 2, {kRgb, 0, 16, 0xF0000, 0xF0, 0xF, 0}), 64)},
      {"no format flags", withData(DdsHeader(2, 2, {0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}), 64)},
      {"not a picture", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"empty", Bytes{}},
  };
  for (auto& c : cases) {
    CpuImage img;
    // Serves as a sentinel: if a failing decode wrote into img, the width would no longer be 7.
    img.width = 7;
    EXPECT_EQ(DecodeImage(c.file.data(), c.file.size(), &img), -1) << c.name;
    EXPECT_EQ(img.width, 7) << c.name << ": output untouched on failure";
  }
}

Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file; a file that can't be opened yields an empty vector, which the caller
  // asserts against.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DdsDecode, RealFilesDecodeToTheirSize) {
  struct Case {
    const char* file;
    int w, h;
    bool alphaVaries;
  };
  // The test card is a disc on transparent corners; the dice stand on a transparent ground.
  const Case cases[] = {{"kodim23_bc1.dds", 768, 512, false},
                        {"testcard_bc2.dds", 256, 256, true},
                        {"dice_bc3.dds", 800, 600, true}};
  // One directory per process id, so concurrent runs don't overwrite each other's PNGs.
  std::filesystem::path outDir = std::filesystem::path(testing::TempDir()) / ("kit_images_dds_" + std::to_string(getpid()));
  std::filesystem::create_directories(outDir);
  for (const Case& c : cases) {
    Bytes file = ReadAll(std::filesystem::path(GAME_TESTDATA_DIR) / "dds" / c.file);
    ASSERT_FALSE(file.empty()) << c.file;
    CpuImage img;
    ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0) << c.file;
    EXPECT_EQ(img.width, c.w);
    EXPECT_EQ(img.height, c.h);
    int minAlpha = 255;
    // Starts at byte 3, the first alpha, and steps by 4; any alpha below 128 counts as varying.
    for (size_t i = 3; i < img.rgba.size(); i += 4) minAlpha = std::min<int>(minAlpha, img.rgba[i]);
    EXPECT_EQ(minAlpha < 128, c.alphaVaries) << c.file;
    // For a person to look at.
    std::string png = (outDir / (std::string(c.file) + ".png")).string();
    EXPECT_NE(stbi_write_png(png.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4), 0);
    // Truncated copies are refused, never read past the end.
    for (size_t cut : {size_t(4), size_t(127), size_t(128), file.size() / 2, file.size() - 1}) {
      CpuImage part;
      EXPECT_EQ(DecodeImage(file.data(), cut, &part), -1) << c.file << " cut at " << cut;
    }
  }
  std::printf("decoded DDS pictures written to %s\n", outDir.string().c_str());
}

void AppendBytes(void* ctx, void* data, int size) {
  // Serves as the stb_image_write callback: ctx is the Bytes to append to, and data with size is
  // the next piece of output.
  auto* out = static_cast<Bytes*>(ctx);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

TEST(ImageDecode, PngBmpTgaThroughTheCommonPath) {
  const int w = 3, h = 2;
  std::vector<uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) {
    // Six pixels with distinct colour bytes, with pixel 4 alone transparent, so a dropped or
    // ignored alpha channel shows.
    rgba.insert(rgba.end(), {uint8_t(i * 40), uint8_t(255 - i * 30), uint8_t(i * 7), uint8_t(i == 4 ? 0 : 255)});
  }
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  struct Case {
    const char* name;
    int channels;
    int (*write)(Bytes*, int, const void*);
  };
  const Case cases[] = {
      {"png rgba", 4, [](Bytes* o, int c, const void* d) { return stbi_write_png_to_func(AppendBytes, o, 3, 2, c, d, 3 * c); }},
      {"png rgb", 3, [](Bytes* o, int c, const void* d) { return stbi_write_png_to_func(AppendBytes, o, 3, 2, c, d, 3 * c); }},
      {"bmp rgb", 3, [](Bytes* o, int c, const void* d) { return stbi_write_bmp_to_func(AppendBytes, o, 3, 2, c, d); }},
      {"tga rgba", 4, [](Bytes* o, int c, const void* d) { return stbi_write_tga_to_func(AppendBytes, o, 3, 2, c, d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file;
    ASSERT_NE(c.write(&file, c.channels, c.channels == 4 ? rgba.data() : rgb.data()), 0);
    CpuImage img;
    ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0);
    EXPECT_EQ(img.width, w);
    EXPECT_EQ(img.height, h);
    EXPECT_EQ(img.hasAlpha, c.channels == 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
      // Three-channel sources must decode with alpha 255 and hasAlpha false; every other byte must
      // come back exactly.
      uint8_t want = (i % 4 == 3 && c.channels == 3) ? 255 : rgba[i];
      ASSERT_EQ(img.rgba[i], want) << "byte " << i;
    }
    // A cut file never crashes; PNG's checksums refuse it (BMP and TGA carry none).
    CpuImage part;
    int r = DecodeImage(file.data(), file.size() / 2, &part);
    // Names starting with 'p' are the PNG cases.
    if (c.name[0] == 'p') {
      EXPECT_EQ(r, -1);
    }
    // When a cut BMP or TGA is accepted, its buffer must still match its reported size.
    if (r == 0) {
      EXPECT_EQ(part.rgba.size(), size_t(part.width) * size_t(part.height) * 4);
    }
  }
}


// --- Allocation bounds of the stb path ---

void PutBe32(Bytes* b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b->push_back(uint8_t(v >> shift));
}

// One PNG chunk; claimedLength stands in for the body's real length when it is not zero.
void AppendPngChunk(Bytes* png, const char* type, const Bytes& body, uint32_t claimedLength = 0) {
  // The CRC below still covers the real type and body, so only the length field lies.
  PutBe32(png, claimedLength ? claimedLength : uint32_t(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png->insert(png->end(), typed.begin(), typed.end());
  PutBe32(png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

Bytes PngHeader(uint32_t w, uint32_t h, int depth, int colourType, bool interlaced) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(&ihdr, w);
  PutBe32(&ihdr, h);
  // After width and height come bit depth, colour type, two zero method bytes, then the interlace
  // flag.
  ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(colourType), 0, 0, uint8_t(interlaced ? 1 : 0)});
  AppendPngChunk(&png, "IHDR", ihdr);
  // Colour type 3 needs a palette of 1<<depth entries of 3 bytes, all 0x80; depth 8 gives 768
  // bytes.
  if (colourType == 3) AppendPngChunk(&png, "PLTE", Bytes(3 << depth, 0x80));
  return png;
}

// A whole PNG: rows of `pattern` bytes (0: flat), plain or in the seven interlace passes.
Bytes MakePng(int w, int h, int depth, int colourType, bool interlaced, uint8_t pattern) {
  // Samples per pixel are 4 for colour type 6, 3 for type 2, 2 for type 4, and 1 otherwise (grey
  // and palette).
  const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
  struct Pass {
    int x0, y0, dx, dy;
  };
  const Pass plain[] = {{0, 0, 1, 1}};
  const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  Bytes raw;
  for (const Pass& p : interlaced ? std::vector<Pass>(adam7, adam7 + 7) : std::vector<Pass>(plain, plain + 1)) {
    // Pass sizes round up: width 300 in the pass starting at x 4 with step 8 holds (300-4+7)/8 =
    // 37 pixels. A 1x1 picture has no pixels in any pass after the first, so those passes write no
    // rows.
    const size_t pw = size_t((w - p.x0 + p.dx - 1) / p.dx), ph = size_t((h - p.y0 + p.dy - 1) / p.dy);
    if (pw == 0 || ph == 0) continue;
    // Rounds bits up to whole bytes: 2048 one-bit pixels take 256 bytes.
    const size_t rowBytes = (pw * channels * depth + 7) / 8;
    for (size_t y = 0; y < ph; ++y) {
      raw.push_back(0);  // filter: none
      // Pattern 0 makes every byte zero, a flat picture that compresses to very little.
      for (size_t x = 0; x < rowBytes; ++x) raw.push_back(uint8_t((x * 7 + y * 13) * pattern));
    }
  }
  // compressBound sizes the buffer, and compress2 then shrinks packedSize to the bytes it wrote.
  uLongf packedSize = compressBound(uLong(raw.size()));
  Bytes packed(packedSize);
  EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9), Z_OK);
  packed.resize(packedSize);
  Bytes png = PngHeader(uint32_t(w), uint32_t(h), depth, colourType, interlaced);
  AppendPngChunk(&png, "IDAT", packed);
  AppendPngChunk(&png, "IEND", {});
  return png;
}

Bytes WriteWithStb(int (*write)(stbi_write_func*, void*, int, int, int, const void*), int w, int h, int channels,
                   uint8_t value) {
  Bytes pixels(size_t(w) * h * channels, value);
  Bytes file;
  EXPECT_NE(write(AppendBytes, &file, w, h, channels, pixels.data()), 0);
  return file;
}

int WriteJpeg(stbi_write_func* f, void* c, int w, int h, int channels, const void* d) {
  // Fixes quality at 90 so the JPEG writer fits the signature WriteWithStb takes.
  return stbi_write_jpg_to_func(f, c, w, h, channels, d, 90);
}

TEST(ImageDecode, PicturesOfEveryKindDecodeWithinTheirBudget) {
  struct Case {
    const char* name;
    Bytes file;
    int width, height;
  };
  const Case cases[] = {
      // The most memory per pixel stb needs: 16-bit samples, gathered from seven passes.
      {"png 16-bit rgba interlaced", MakePng(300, 200, 16, 6, true, 1), 300, 200},
      // The most pixels per byte: a flat 1-bit picture.
      {"png 1-bit grey flat", MakePng(2048, 2048, 1, 0, true, 0), 2048, 2048},
      {"png palette", MakePng(64, 48, 8, 3, false, 1), 64, 48},
      {"jpeg progressive", ReadAll(std::filesystem::path(KIT_IMAGES_DIR) / "progressive_96x64.jpg"), 96, 64},
      {"jpeg flat", WriteWithStb(WriteJpeg, 1024, 1024, 1, 128), 1024, 1024},
      {"tga run-length flat", WriteWithStb(stbi_write_tga_to_func, 1000, 1000, 3, 7), 1000, 1000},
      {"bmp", WriteWithStb(stbi_write_bmp_to_func, 33, 17, 3, 9), 33, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpuImage img;
    ASSERT_EQ(DecodeImage(c.file.data(), c.file.size(), &img), 0);
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    // The picture itself came through the budgeted allocator.
    EXPECT_GE(GetPictureDecodePeakForTesting(), size_t(c.width) * c.height * 4);
  }
}

TEST(ImageDecode, ClaimsBeyondWhatTheFileHoldsAreRefusedCheaply) {
  // Found by fuzzing: a 51-byte PNG whose data chunk claims 0x70001649 bytes; stb sized its
  // buffer by the claim before finding the bytes missing.
  const Bytes fuzzFind = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                          0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06,
                          0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x70, 0x00, 0x16, 0x49, 0x49, 0x44,
                          0x41, 0x54, 0x00, 0x00, 0x00, 0x00, 0x00, 0x87, 0x00, 0x00, 0x00, 0x00};
  // The IDAT body is 34 zero bytes while its length field claims `claim`.
  auto claimingIdat = [](uint32_t claim) {
    Bytes png = PngHeader(1, 1, 8, 6, false);
    AppendPngChunk(&png, "IDAT", Bytes(34, 0), claim);
    return png;
  };
  // A real file whose header is changed to claim a picture far larger than its bytes.
  auto withSize = [](Bytes file, size_t widthAt, size_t heightAt, int bytes, bool bigEndian, uint32_t w, uint32_t h) {
    for (int i = 0; i < bytes; ++i) {
      // bytes is 2 or 4, and the shift walks most significant first for big-endian fields and
      // least significant first otherwise.
      const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
      file[widthAt + i] = uint8_t(w >> shift);
      file[heightAt + i] = uint8_t(h >> shift);
    }
    return file;
  };
  const Bytes smallJpeg = WriteWithStb(WriteJpeg, 8, 8, 1, 128);
  size_t sof = 0;  // the frame header: FF C0, length, precision, height, width
  while (sof + 9 < smallJpeg.size() && !(smallJpeg[sof] == 0xFF && smallJpeg[sof + 1] == 0xC0)) ++sof;
  // The scan stops at the first FF C0 with nine bytes after its start; reaching the end instead
  // fails here.
  ASSERT_LT(sof + 9, smallJpeg.size());
  struct Case {
    const char* name;
    Bytes file;
  };
  // PNG width and height are written big-endian at 16 and 20, after the 8-byte signature and the
  // IHDR length and type. The JPEG frame header takes height at +5 and width at +7. BMP takes them
  // little-endian at 18 and 22, and TGA as 16-bit values at 12 and 14.
  const Case cases[] = {
      {"png data chunk claiming 1.75 GiB (fuzz find)", fuzzFind},
      {"png data chunk claiming 2 GiB", claimingIdat(0x80001649)},
      {"png data chunk claiming 64 MiB", claimingIdat(64u << 20)},
      {"png of 1000x1000 in 60 bytes", withSize(MakePng(1, 1, 8, 6, false, 1), 16, 20, 4, true, 1000, 1000)},
      {"jpeg of 3000x3000 in a few hundred bytes", withSize(smallJpeg, sof + 7, sof + 5, 2, true, 3000, 3000)},
      {"bmp of 1000x1000 without its pixels",
       withSize(WriteWithStb(stbi_write_bmp_to_func, 2, 2, 3, 9), 18, 22, 4, false, 1000, 1000)},
      {"tga of 600x600 without its pixels",
       withSize(WriteWithStb(stbi_write_tga_to_func, 2, 2, 3, 9), 12, 14, 2, false, 600, 600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpuImage img;
    EXPECT_EQ(DecodeImage(c.file.data(), c.file.size(), &img), -1);
    // Each refusal must come before any large buffer, keeping the peak under 64 KiB.
    EXPECT_LT(GetPictureDecodePeakForTesting(), size_t(64 * 1024));
  }
}

TEST(ImageDecode, JpegHuffmanTablesStbCannotHoldAreRefused) {
  const Bytes jpeg = WriteWithStb(WriteJpeg, 16, 16, 3, 90);
  // Starts after the two-byte start marker and finds the first FF DA, the scan header.
  size_t sos = 2;
  while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos + 1, jpeg.size());
  // One more table segment just before the scan, replacing the file's table of that class and id.
  auto withTable = [&](uint8_t classAndId, const Bytes& counts, uint8_t symbol) {
    size_t codes = 0;
    for (uint8_t c : counts) codes += c;
    // The length counts itself: 2 length bytes, 1 class/id byte and 16 counts make 19, plus one
    // byte per code. 300 codes give 319 = 0x013F, the length written by hand in the last case.
    Bytes segment = {0xFF, 0xC4, uint8_t((19 + codes) >> 8), uint8_t(19 + codes), classAndId};
    segment.insert(segment.end(), counts.begin(), counts.end());
    segment.insert(segment.end(), codes, symbol);
    Bytes file(jpeg.begin(), jpeg.begin() + sos);
    file.insert(file.end(), segment.begin(), segment.end());
    file.insert(file.end(), jpeg.begin() + sos, jpeg.end());
    return file;
  };
  // Counts for code lengths 15 and 16: 255 + 45 = 300.
  Bytes tooMany(16, 0);  // 300 codes: more than a table holds
  tooMany[14] = 255;
  tooMany[15] = 45;
  // A single code of length 1, whose symbol becomes the 200 of the case name.
  Bytes one(16, 0);
  one[0] = 1;
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"dc table of 300 codes", withTable(0x00, tooMany, 1)},
      {"ac table of 300 codes", withTable(0x10, tooMany, 1)},
      {"dc code for 200 bits", withTable(0x00, one, 200)},
      {"same table after the end of the scan", [&] {
         Bytes file = withTable(0x01, tooMany, 1);
         // Removes the 319-byte segment inserted before the scan, leaving the original file. The
         // same segment is then placed just before the last two bytes.
         file.erase(file.begin() + sos, file.begin() + sos + 19 + 300);
         file.insert(file.end() - 2, {0xFF, 0xC4, 0x01, 0x3F, 0x01});  // before the end-of-image marker
         file.insert(file.end() - 2, tooMany.begin(), tooMany.end());
         file.insert(file.end() - 2, 300, 1);
         return file;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpuImage img;
    EXPECT_EQ(DecodeImage(c.file.data(), c.file.size(), &img), -1);
  }
  // The same insertion with a sound table still decodes.
  Bytes sound(16, 0);
  // Three codes of length 2 in table class 0, id 3, all with symbol 5.
  sound[1] = 3;
  const Bytes fine = withTable(0x03, sound, 5);
  CpuImage img;
  EXPECT_EQ(DecodeImage(fine.data(), fine.size(), &img), 0);
}

TEST(ImageDecode, JpegScanWithAnUndefinedTableDecodesTheSameEveryTime) {
  Bytes jpeg = WriteWithStb(WriteJpeg, 16, 16, 3, 90);
  size_t sos = 2;
  while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos + 6, jpeg.size());
  // The selector byte sits at sos+6, after the marker (2 bytes), length (2), component count (1)
  // and first component id (1).
  jpeg[sos + 6] = 0x33;  // the first component's tables: DC 3 and AC 3, which no segment defines
  // stb reads the tables out of its own fresh allocation: what the heap held before must not show.
  std::vector<std::pair<int, Bytes>> results;
  for (uint8_t fill : {0x00, 0xFF, 0x5A}) {
    std::vector<void*> blocks;
    // Allocates 64 blocks from 1 KiB to 64 KiB, fills them and frees them, so the decode's
    // allocations are likely to reuse memory holding fill.
    for (size_t size = 1024; size <= 64 * 1024; size += 1024) {
      blocks.push_back(std::malloc(size));
      std::memset(blocks.back(), fill, size);
    }
    for (void* block : blocks) std::free(block);
    CpuImage img;
    const int result = DecodeImage(jpeg.data(), jpeg.size(), &img);
    // Keeps the return code and the pixels; all three runs must agree, whatever the decode
    // returned.
    results.emplace_back(result, std::move(img.rgba));
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

}  // namespace
