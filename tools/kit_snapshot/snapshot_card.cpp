// kit-snapshot card OUT.png: every 2D draw kind, blend and clip, DDS pictures of each format and
// the game's Japanese texts in every font it makes, rendered with the kit into a PNG.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "glyph_raster.h"
#include "kit/draw2d.h"
#include "kit/image.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "snapshot.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Card size in pixels. The background fill, the text bands and the wrap test use it, and the clip
// reset reaches one pixel past it on each side.
constexpr int kCardW = 1280, kCardH = 1200;

// The sample picture: a colour gradient, an alpha ramp on the right half and a big "F", so
// mirroring and turning show.
CpuImage MakePattern(int n) {
  CpuImage img;
  img.width = img.height = n;
  // Four bytes per pixel in RGBA order, rows from top to bottom. The size is computed in size_t.
  img.rgba.resize(size_t(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      uint8_t* p = &img.rgba[(size_t(y) * n + x) * 4];
      // Red rises from left to right and green from top to bottom, from 0 at the first column or
      // row to 255 at the last. For n = 64 and x = 63 this gives 255*63/63 = 255.
      p[0] = uint8_t(255 * x / (n - 1));
      p[1] = uint8_t(255 * y / (n - 1));
      p[2] = 160;
      // The left half is fully opaque. The right half drops by up to 200: for n = 64, x = 32 gives
      // 255, and x = 63 gives 255 - 6200/32 = 255 - 193 = 62.
      p[3] = x < n / 2 ? 255 : uint8_t(255 - 200 * (x - n / 2) / (n / 2));
    }
  }
  GlyphFontSpec spec;
  // The letter is three quarters of the picture high, so 48 px for n = 64. If OpenGlyphFont yields
  // nothing, the pattern is returned without the letter.
  spec.size = n * 3 / 4;
  spec.thickness = 9;
  spec.edgeSize = 2;
  if (auto f = OpenGlyphFont(spec)) DrawGlyphText(&img, *f, n / 5, n / 12, "F", 0xFFFFFF, 0x000000);
  return img;
}

// One uncompressed DDS layout: bits per pixel and one mask per channel. A zero mask means that
// channel is not stored, and Pack then gives 0.
struct MaskFormat {
  const char* name;
  int bits;
  uint32_t r, g, b, a;
};

// Stores v low byte first into four bytes that must already exist at 'at'.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

// Builds the 128-byte DDS prefix: the 4-byte magic, then a 124-byte header with flags, dimensions
// and the pixel-format block. Every other field stays zero. Height is stored before width.
std::vector<uint8_t> DdsHeader(int w, int h, uint32_t pfFlags, uint32_t fourCC, int bits, uint32_t r, uint32_t g,
                               uint32_t b, uint32_t a) {
  std::vector<uint8_t> f(128, 0);
  std::memcpy(f.data(), "DDS ", 4);
  Put32(f, 4, 124);
  Put32(f, 8, 0x1 | 0x2 | 0x4 | 0x1000);
  Put32(f, 12, uint32_t(h));
  Put32(f, 16, uint32_t(w));
  Put32(f, 76, 32);
  Put32(f, 80, pfFlags);
  Put32(f, 84, fourCC);
  Put32(f, 88, uint32_t(bits));
  Put32(f, 92, r);
  Put32(f, 96, g);
  Put32(f, 100, b);
  Put32(f, 104, a);
  Put32(f, 108, 0x1000);
  return f;
}

// Scales an 8-bit value to the width of the mask, rounding to nearest, and shifts it into place.
// For mask 0xF800 the shift is 11 and the maximum 31: v = 255 gives 31 << 11 = 0xF800, and v = 128
// gives (3968 + 127)/255 = 16.
uint32_t Pack(uint32_t mask, uint8_t v) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t max = mask >> shift;
  return ((uint32_t(v) * max + 127) / 255) << shift;
}

// Writes the header, then each pixel in row order. All four channels are packed into one value,
// whose low bits/8 bytes are emitted low byte first. A format with an alpha mask gets the
// pixel-format flag with its low bit also set.
std::vector<uint8_t> EncodeMasked(const CpuImage& img, const MaskFormat& fmt) {
  auto f = DdsHeader(img.width, img.height, fmt.a ? 0x41 : 0x40, 0, fmt.bits, fmt.r, fmt.g, fmt.b, fmt.a);
  for (int i = 0; i < img.width * img.height; ++i) {
    const uint8_t* p = &img.rgba[size_t(i) * 4];
    uint32_t v = Pack(fmt.r, p[0]) | Pack(fmt.g, p[1]) | Pack(fmt.b, p[2]) | Pack(fmt.a, p[3]);
    for (int k = 0; k < fmt.bits / 8; ++k) f.push_back(uint8_t(v >> (8 * k)));
  }
  return f;
}

// Compresses the image in 4x4 blocks, left to right and then top to bottom, behind a fourCC
// header. Every block reads a full 4x4 pixels; the 64-pixel sample gives 16 x 16 blocks.
std::vector<uint8_t> EncodeDxt(const CpuImage& img, int kind) {
  const char* cc = kind == 1 ? "DXT1" : kind == 3 ? "DXT3" : "DXT5";
  // Packs the four characters low byte first, so the first character lands in the lowest byte.
  uint32_t fourCC = uint32_t(cc[0]) | uint32_t(cc[1]) << 8 | uint32_t(cc[2]) << 16 | uint32_t(cc[3]) << 24;
  auto f = DdsHeader(img.width, img.height, 0x4, fourCC, 0, 0, 0, 0, 0);
  for (int by = 0; by < img.height; by += 4) {
    for (int bx = 0; bx < img.width; bx += 4) {
      uint8_t block[64];
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          std::memcpy(&block[(y * 4 + x) * 4], &img.rgba[(size_t(by + y) * img.width + bx + x) * 4], 4);
      uint8_t out[16];
      // A DXT3 block has 8 bytes of explicit alpha, two pixels per byte with the first pixel in
      // the low nibble. The 8-byte colour block follows, compressed without alpha.
      if (kind == 3) {
        // Explicit 4-bit alpha, then the colour block.
        for (int i = 0; i < 8; ++i)
          f.push_back(uint8_t((block[(i * 2) * 4 + 3] >> 4) | (block[(i * 2 + 1) * 4 + 3] & 0xF0)));
        stb_compress_dxt_block(out, block, 0, STB_DXT_HIGHQUAL);
        f.insert(f.end(), out, out + 8);
      } else {
        // With the alpha argument set, stb gives a 16-byte block, alpha then colour, for DXT5. For
        // DXT1 only the first 8 bytes, the colour block, are kept.
        stb_compress_dxt_block(out, block, kind == 5 ? 1 : 0, STB_DXT_HIGHQUAL);
        f.insert(f.end(), out, out + (kind == 5 ? 16 : 8));
      }
    }
  }
  return f;
}

// Returns true only when every byte was written and the close also succeeded. The close runs even
// after a short write.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  return std::fclose(fp) == 0 && ok;
}

// Covers the area with 8-pixel squares in two alternating greys, so transparency in a picture
// drawn on top shows. The last row and column are cut at the area's edge.
void Checker(int x, int y, int w, int h) {
  for (int j = 0; j < h; j += 8)
    for (int i = 0; i < w; i += 8)
      FillRectangle(x + i, y + j, x + std::min(i + 8, w), y + std::min(j + 8, h),
                    ((i + j) / 8) % 2 ? MakeColor(90, 90, 90) : MakeColor(150, 150, 150));
}

// Draws a caption in pale yellow with the given font handle.
void Label(int x, int y, KitHandle font, const char* text) {
  DrawTextWithFont(x, y, text, MakeColor(255, 255, 210), font);
}

// Starts the kit at the card size in a window and writes and loads the DDS test pictures. It then
// draws every section onto the back buffer in a fixed layout and hands over to
// SaveFrameAndShutDown. Returns 1 if the kit does not start. The current directory is the
// temporary one set by RunPictureSnapshot, so the .dds files land there.
int Render(const std::string& outPath) {
  SetScreenMode(kCardW, kCardH, 32, 60);
  ChangeWindowMode(1);
  if (InitializeKit() != 0) {
    std::fprintf(stderr, "kit-snapshot card: the kit did not start\n");
    return 1;
  }
  SetDrawFilterMode(1);
  CpuImage pattern = MakePattern(64);

  // DDS pictures of every format, written and loaded back through the kit.
  const MaskFormat masked[] = {
      {"A8R8G8B8", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
      {"X8R8G8B8", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
      {"A8B8G8R8", 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
      {"R8G8B8", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
      {"R5G6B5", 16, 0xF800, 0x07E0, 0x001F, 0},
      {"A1R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {"X1R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0},
      {"A4R4G4B4", 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
  };
  // Pairs each format name with the handle the kit returned for its file. A failed load shows in
  // row 2, where a non-zero DrawImage result paints the cell magenta.
  struct Loaded {
    std::string name;
    KitHandle handle;
  };
  std::vector<Loaded> pictures;
  for (const auto& fmt : masked) {
    std::string file = std::string(fmt.name) + ".dds";
    // The file is written and then loaded back under the same relative name. A failed write
    // therefore shows up as a failed load.
    WriteBytes(file, EncodeMasked(pattern, fmt));
    pictures.push_back({fmt.name, LoadImageFile(file.c_str(), 0)});
  }
  for (int kind : {1, 3, 5}) {
    std::string name = "DXT" + std::to_string(kind);
    WriteBytes(name + ".dds", EncodeDxt(pattern, kind));
    pictures.push_back({name, LoadImageFile((name + ".dds").c_str(), 0)});
  }
  // The A8R8G8B8 picture, loaded first, is used for every draw-kind sample in row 1.
  KitHandle pic = pictures[0].handle;
  KitHandle labelFont = CreateFontToHandle("メイリオ", 12, 5, 35, -1, 1, 0, -1);

  SelectDrawTarget(DrawTargetBackBuffer);
  ClearScreen(nullptr);
  FillRectangle(0, 0, kCardW, kCardH, MakeColor(24, 32, 48));

  // --- Row 1: the draw kinds ---
  const int y0 = 24;
  // Row 1 samples are 64 px wide with a 74 px pitch; the first three start at 10, 84 and 158.
  FillRectangle(10, y0, 74, y0 + 64, MakeColor(220, 40, 40));
  Label(10, y0 + 70, labelFont, "Fill");
  DrawRectangle(84, y0, 148, y0 + 64, MakeColor(40, 220, 40), 0);
  DrawRectangle(94, y0 + 10, 138, y0 + 54, MakeColor(40, 120, 255), 1);
  Label(84, y0 + 70, labelFont, "Rect");
  Checker(158, y0, 64, 64);
  DrawImage(158, y0, pic, 1);
  Label(158, y0 + 70, labelFont, "Image");
  Checker(232, y0, 64, 64);
  DrawMirroredImage(232, y0, pic, 1);
  Label(232, y0 + 70, labelFont, "Mirror");
  Checker(306, y0, 64, 64);
  DrawImage(306, y0, pic, 0);
  Label(306, y0 + 70, labelFont, "No alpha");
  // The first region is drawn at an integer position. The same region is then drawn 32 px lower at
  // a half-pixel offset with the last argument set.
  DrawImageRegion(380, y0, 0, 0, 32, 32, pic, 1, 0);
  DrawImageRegionF(380.5f, y0 + 32.5f, 0, 0, 32, 32, pic, 1, 1);
  Label(380, y0 + 70, labelFont, "Region");
  // std::acos(-1.0) is pi, so pi/6 is 30 degrees. The position given is the centre, so y0 + 32
  // centres a 64 px picture in the row.
  DrawRotatedImage(470, y0 + 32, 1.0, std::acos(-1.0) / 6, pic, 1, 0);
  Label(440, y0 + 70, labelFont, "Rot 30");
  DrawRotatedImageF(560.5f, y0 + 32.5f, 0.75, -std::acos(-1.0) / 2, pic, 1, 0);
  Label(530, y0 + 70, labelFont, "RotF -90");
  DrawRotatedImageRegion(650, y0 + 32, 0, 0, 40, 48, 1.25, std::acos(-1.0) / 4, pic, 1, 1);
  Label(620, y0 + 70, labelFont, "Rot+mirror");
  DrawRotatedImageRegionF(760.0f, y0 + 32.0f, 16, 16, 48, 48, 0.0, 0.0, pic, 1, 0);  // scale 0: nothing
  // The visible region call, at the same centre as the scale-0 call, turned by pi (180 degrees).
  DrawRotatedImageRegionF(760.0f, y0 + 32.0f, 16, 16, 48, 48, 1.0, std::acos(-1.0), pic, 1, 0);
  Label(740, y0 + 70, labelFont, "RegionF 180");

  // Blend: stripes under half-opaque colours and a half-opaque picture.
  for (int i = 0; i < 8; ++i)
    FillRectangle(830 + i * 16, y0, 830 + i * 16 + 8, y0 + 64, MakeColor(255, 255, 255));
  // Blend state persists across draws. Here 128 gives the 50% pass and 64 the 25% pass, and
  // blending is set back to None before the label is drawn.
  SetBlendMode(BlendMode::Alpha, 128);
  FillRectangle(830, y0 + 8, 958, y0 + 30, MakeColor(255, 0, 0));
  DrawImageRegion(862, y0 + 34, 0, 0, 64, 30, pic, 1, 0);
  SetBlendMode(BlendMode::Alpha, 64);
  FillRectangle(830, y0 + 34, 860, y0 + 60, MakeColor(0, 0, 255));
  SetBlendMode(BlendMode::None, 0);
  Label(830, y0 + 70, labelFont, "Blend 50%/25%");

  // Clip: a large picture and fill cut to a window, then the clip reset by a target change.
  DrawRectangle(969, y0 - 1, 1043, y0 + 65, MakeColor(255, 255, 0), 0);
  // The picture is scaled by 2.5, so it reaches well past the yellow frame and the clip must cut
  // it. Afterwards the clip is widened past the card on every side.
  SetClipRectangle(970, y0, 1042, y0 + 64);
  DrawRotatedImage(1006, y0 + 32, 2.5, 0.3, pic, 1, 0);
  SetClipRectangle(-1, -1, kCardW + 1, kCardH + 1);
  Label(970, y0 + 70, labelFont, "Clip");

  // An off-screen target, multisampled, drawn as a picture.
  SetMultisampleMode(4, 4);
  KitHandle target = CreateOffscreenImage(96, 64, 0);
  // Multisampling is on only while the target is created and is switched off straight after.
  SetMultisampleMode(0, 0);
  SelectDrawTarget(target);
  ClearScreen(nullptr);
  FillRectangle(0, 0, 96, 64, MakeColor(60, 20, 80));
  DrawRotatedImage(48, 32, 0.8, 0.4, pic, 1, 0);
  // The yellow corner lets the mirrored copy at x 1164 show which side was flipped.
  FillRectangle(0, 0, 12, 12, MakeColor(255, 255, 0));  // marks the top-left
  // Drawing returns to the back buffer before the target is drawn as a picture, and the saved
  // frame is read from the back buffer.
  SelectDrawTarget(DrawTargetBackBuffer);
  DrawImage(1060, y0, target, 0);
  DrawMirroredImage(1164, y0, target, 0);
  Label(1060, y0 + 70, labelFont, "Target (MSAA), mirrored");

  // --- Row 2: DDS formats ---
  const int y1 = 130;
  // One 114 px column per picture: the picture over a checker, then its right 32 px (the alpha
  // ramp) drawn without alpha at x + 66. Eight masked and three DXT pictures give eleven columns,
  // the last one starting at 1150.
  for (size_t i = 0; i < pictures.size(); ++i) {
    int x = 10 + int(i) * 114;
    Checker(x, y1, 64, 64);
    if (DrawImage(x, y1, pictures[i].handle, 1) != 0) FillRectangle(x, y1, x + 64, y1 + 64, MakeColor(255, 0, 255));
    DrawImageRegion(x + 66, y1, 32, 0, 32, 64, pictures[i].handle, 0, 0);  // the alpha ramp, opaque
    Label(x, y1 + 68, labelFont, pictures[i].name.c_str());
  }

  // --- Text: the three fonts of both resolutions, edged and anti-aliased ---
  const char* texts[] = {"読み込み中... 100％", "【スタッフクレジット】", "★★★☆☆"};
  // Three size and edge pairs for the small set and three for the large set. Each pair is created
  // twice, as type 1 and type 35, which gives twelve font rows.
  struct FontCase {
    int size, edge;
  } sizes[] = {{24, 2}, {20, 2}, {12, 2}, {48, 3}, {40, 3}, {24, 3}};
  int y = 236;
  for (auto& s : sizes) {
    for (int type : {1, 35}) {
      KitHandle font = CreateFontToHandle("メイリオ", s.size, 9, type, -1, s.edge, 0, -1);
      char tag[64];
      std::snprintf(tag, sizeof tag, "%d/%s/e%d", s.size, type == 1 ? "edge" : "edge+AA", s.edge);
      Label(10, y + 2, labelFont, tag);
      int x = 130;
      // Row height is the glyph size plus one edge on each side: size 24 with edge 2 gives 28.
      int lineHeight = s.size + 2 * s.edge;
      // A lighter band, so black edges show.
      FillRectangle(126, y - 2, kCardW - 4, y + lineHeight + 4, MakeColor(96, 118, 150));
      for (const char* t : texts) {
        // The width is asked for by character count from CountCharacters, not by byte length,
        // because the texts are multibyte.
        int w = GetTextWidth(t, CountCharacters(t), font);
        if (x + w > kCardW - 10) {
          x = 130;
          y += lineHeight + 2;
          FillRectangle(126, y - 2, kCardW - 4, y + lineHeight + 4, MakeColor(96, 118, 150));
        }
        // The measured width, underlined, shows that it matches the drawn text.
        FillRectangle(x, y + lineHeight, x + w, y + lineHeight + 1, MakeColor(0, 200, 255));
        // The last argument is 0 for type 1 and a red colour for type 35.
        DrawTextWithFont(x, y, t, MakeColor(255, 255, 255), font, type == 1 ? 0 : MakeColor(200, 40, 40));
        x += w + 16;
      }
      y += lineHeight + 6;
      // Each font is deleted after its row, so only the label font stays alive.
      DeleteHandle(font);
    }
  }
  // A double and three long long values match %.0f and the three %02lld, printing "60 FPS
  // 01:02.03" followed by the function name.
  DrawFormattedTextWithFont(10, y + 4, MakeColor(255, 255, 255), labelFont, "%.0f FPS  %02lld:%02lld.%02lld  %s",
                            59.94, 1LL, 2LL, 3LL, "DrawFormattedTextWithFont");

  // Presents the frame, saves it as a PNG to outPath and shuts the kit down; the return code comes
  // from that call.
  return SaveFrameAndShutDown("card", outPath);
}

}  // namespace

// Entry for the card subcommand. The argument check and the temporary directory come from
// RunPictureSnapshot.
int SnapshotCard(int argc, char** argv) { return RunPictureSnapshot("card", argc, argv, Render); }
