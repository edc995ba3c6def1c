#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_config.h"
#include "kit/image.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr uint32_t kFourCC = 0x4, kRgb = 0x40, kAlphaPixels = 0x1;

struct PixelFormat {
  uint32_t flags;
  uint32_t fourcc;
  uint32_t bits;
  uint32_t r, g, b, a;
};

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

uint32_t CC(const char* s) { return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24; }

std::vector<uint8_t> Pixel(const CpuImage& img, int x, int y) {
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
  for (int i = 0; i < 16; ++i) bits |= uint32_t(idx[i]) << (2 * i);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(bits >> (8 * i)));
}

TEST(DdsDecode, Dxt1FourColourAndTransparentModes) {
  // 8 x 4: left block red/blue in four-colour mode, right block in three-colour mode.
  Bytes file = DdsHeader(8, 4, {kFourCC, CC("DXT1"), 0, 0, 0, 0, 0});
  const int idx[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  PutColourBlock(file, 0xF800, 0x001F, idx);
  PutColourBlock(file, 0x001F, 0xF800, idx);
  CpuImage img;
  ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0);
  EXPECT_EQ(Pixel(img, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(img, 1, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(img, 2, 1), (std::vector<uint8_t>{170, 0, 85, 255}));
  EXPECT_EQ(Pixel(img, 3, 3), (std::vector<uint8_t>{85, 0, 170, 255}));
  EXPECT_EQ(Pixel(img, 6, 2), (std::vector<uint8_t>{127, 0, 127, 255}));
  EXPECT_EQ(Pixel(img, 7, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(img.hasAlpha);
}

TEST(DdsDecode, Dxt3AndDxt5Alpha) {
  const int idx[16] = {};
  {
    Bytes file = DdsHeader(4, 4, {kFourCC, CC("DXT3"), 0, 0, 0, 0, 0});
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
      file.push_back(eight ? 255 : 0);
      file.push_back(eight ? 0 : 250);
      uint64_t bits = 0;
      for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
      for (int i = 0; i < 6; ++i) file.push_back(uint8_t(bits >> (8 * i)));
      PutColourBlock(file, 0xFFFF, 0xFFFF, idx);
      CpuImage img;
      ASSERT_EQ(DecodeImage(file.data(), file.size(), &img), 0);
      const std::vector<int> want = eight ? std::vector<int>{255, 0, 218, 182, 145, 109, 72, 36}
                                          : std::vector<int>{0, 250, 50, 100, 150, 200, 0, 255};
      for (int i = 0; i < 16; ++i) EXPECT_EQ(img.rgba[size_t(i) * 4 + 3], want[size_t(i % 8)]) << i;
    }
  }
}

TEST(DdsDecode, PartialBlocksAtTheEdges) {
  // 5 x 3 needs 2 x 1 blocks; pixels outside the picture are dropped.
  Bytes file = DdsHeader(5, 3, {kFourCC, CC("DXT1"), 0, 0, 0, 0, 0});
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
    img.width = 7;
    EXPECT_EQ(DecodeImage(c.file.data(), c.file.size(), &img), -1) << c.name;
    EXPECT_EQ(img.width, 7) << c.name << ": output untouched on failure";
  }
}

Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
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
  auto* out = static_cast<Bytes*>(ctx);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

TEST(ImageDecode, PngBmpTgaThroughTheCommonPath) {
  const int w = 3, h = 2;
  std::vector<uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) {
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
      uint8_t want = (i % 4 == 3 && c.channels == 3) ? 255 : rgba[i];
      ASSERT_EQ(img.rgba[i], want) << "byte " << i;
    }
    // A cut file never crashes; PNG's checksums refuse it (BMP and TGA carry none).
    CpuImage part;
    int r = DecodeImage(file.data(), file.size() / 2, &part);
    if (c.name[0] == 'p') {
      EXPECT_EQ(r, -1);
    }
    if (r == 0) {
      EXPECT_EQ(part.rgba.size(), size_t(part.width) * size_t(part.height) * 4);
    }
  }
}

}  // namespace
