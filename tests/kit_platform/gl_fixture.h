#pragma once
// A started kit with a small back buffer, in a folder of its own (one running copy per folder).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/draw2d.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "../kit_images/test_dds.h"

// The folder and the read-back shared by the kit's drawing tests; the derived SetUp calls
// EnterOwnFolder() first, then sets the screen mode and starts the kit.
template <int W, int H>
class KitFolderTest : public ::testing::Test {
 protected:
  static constexpr int kW = W, kH = H;
  void EnterOwnFolder() {
    char tmpl[] = "/tmp/kit_gl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    oldDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    ShutDownKit();
    std::filesystem::current_path(oldDir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Flips and reads the back buffer.
  void Grab() {
    ASSERT_EQ(FlipScreen(), 0);
    int w = 0, h = 0;
    ASSERT_TRUE(ReadBackBufferForTesting(&w, &h, &pixels_));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
  }
  const uint8_t* PixelBytes(int x, int y) const { return &pixels_[(size_t(y) * kW + x) * 4]; }  // R G B A
  std::string dir_;
  std::filesystem::path oldDir_;
  std::vector<uint8_t> pixels_;
};

class GlTest : public KitFolderTest<64, 48> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnterOwnFolder());
    SetScreenMode(kW, kH, 32, 60);
    SetWindowCaption("クルリナ2 ver.1.16");
    SetWindowIcon(101);
    ASSERT_EQ(InitializeKit(), 0);
    SetDrawFilterMode(0);
    SetBlendMode(BlendMode::None, 0);
  }
  uint32_t Px(int x, int y) const {  // 0xRRGGBB
    const uint8_t* p = PixelBytes(x, y);
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
};

// An uncompressed 32-bit DDS file of the RGBA pixels (0xRRGGBBAA).
inline std::vector<uint8_t> MakeDds32(int w, int h, const std::vector<uint32_t>& rgba) {
  std::vector<uint32_t> argb;
  for (uint32_t c : rgba) argb.push_back((c >> 8) | (c << 24));
  return MakeArgbDds(w, h, argb);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), fp);
  std::fclose(fp);
}
