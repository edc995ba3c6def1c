// Texture images of binary models.
#include "kit/model_texture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/strings.h"
#include "kit/system.h"
#include "kit_internal.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The colour file name with "_a" in front of its extension ("kart.bmp" -> "kart_a.bmp").
std::u16string AlphaNameFor(const std::u16string& color) {
  size_t dot = color.find_last_of(u'.');
  size_t sep = color.find_last_of(u"\\/");
  // A dot that comes before the last separator belongs to a folder name, so the suffix goes at the
  // end instead: "tex.v1\kart" gives "tex.v1\kart_a", and "kart" gives "kart_a".
  if (dot == std::u16string::npos || (sep != std::u16string::npos && dot < sep))
    return color + u"_a";
  return color.substr(0, dot) + u"_a" + color.substr(dot);
}

bool IsBmp32(const std::vector<uint8_t>& bytes) {
  // Bytes 28 and 29 are the little-endian bits-per-pixel field of the BMP info header, so this
  // accepts only 32-bit BMPs; files under 30 bytes are never treated as 32-bit.
  return bytes.size() >= 30 && bytes[0] == 'B' && bytes[1] == 'M' && bytes[28] == 32 && bytes[29] == 0;
}

// Height map (red channel) to a tangent-space normal map.
void MakeNormalMap(CpuImage* image, float step) {
  // Keeping nz above zero means len can never be zero, so the divisions below stay finite even on
  // a flat height map.
  if (step < 1e-6f) step = 1e-6f;
  const int w = image->width, h = image->height;
  std::vector<uint8_t> out(image->rgba.size());
  // Samples outside the picture are clamped to the nearest edge pixel, so border pixels take their
  // slope from a repeated edge.
  auto height = [&](int x, int y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return image->rgba[(static_cast<size_t>(y) * w + x) * 4] / 255.0f;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Central differences over two pixels: heights 0.2 on the left and 0.6 on the right give dx
      // = 0.2.
      float dx = (height(x + 1, y) - height(x - 1, y)) * 0.5f;
      float dy = (height(x, y + 1) - height(x, y - 1)) * 0.5f;
      float nx = -dx, ny = -dy, nz = step;
      float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      uint8_t* p = &out[(static_cast<size_t>(y) * w + x) * 4];
      // Maps each component from [-1, 1] to [0, 255]: a flat area gives (0, 0, step), which
      // normalises to (0, 0, 1) and stores 128, 128, 255.
      p[0] = static_cast<uint8_t>(std::lround((nx / len * 0.5f + 0.5f) * 255.0f));
      p[1] = static_cast<uint8_t>(std::lround((ny / len * 0.5f + 0.5f) * 255.0f));
      p[2] = static_cast<uint8_t>(std::lround((nz / len * 0.5f + 0.5f) * 255.0f));
      p[3] = 255;
    }
  image->rgba = std::move(out);
  // The height picture's alpha is not carried over; every output pixel is opaque.
  image->hasAlpha = false;
}

void Turn180(CpuImage* image) {
  const size_t pixels = static_cast<size_t>(image->width) * image->height;
  // Swapping pixel i with pixel pixels-1-i reverses the whole pixel order, which flips rows and
  // columns together; with an odd count the middle pixel stays in place.
  for (size_t i = 0; i < pixels / 2; ++i)
    std::swap_ranges(&image->rgba[i * 4], &image->rgba[i * 4 + 4], &image->rgba[(pixels - 1 - i) * 4]);
}

// The alpha picture's red channel becomes the alpha of the colour picture (nearest sample
// when the sizes differ).
void ApplyAlpha(CpuImage* color, const CpuImage& alpha) {
  // An empty alpha picture leaves the colour picture and its hasAlpha flag as they were.
  if (alpha.width <= 0 || alpha.height <= 0) return;
  for (int y = 0; y < color->height; ++y)
    for (int x = 0; x < color->width; ++x) {
      // Nearest sample by integer scaling: with a colour picture 4 wide and an alpha picture 2
      // wide, x = 3 reads alpha column 3 * 2 / 4 = 1; 64-bit products keep large sizes from
      // overflowing.
      int ax = static_cast<int>(static_cast<int64_t>(x) * alpha.width / color->width);
      int ay = static_cast<int>(static_cast<int64_t>(y) * alpha.height / color->height);
      color->rgba[(static_cast<size_t>(y) * color->width + x) * 4 + 3] =
          alpha.rgba[(static_cast<size_t>(ay) * alpha.width + ax) * 4];
    }
  color->hasAlpha = true;
}

void LogUnreadable(const char16_t* path) {
  PrintKitLog("model texture file cannot be read: %s\n", Utf16ToUtf8(path).c_str());
}

}  // namespace

std::shared_ptr<const CpuImage> GetFallbackTextureImage() {
  // Plain white, so a model whose picture is missing still shows its material colours.
  static const std::shared_ptr<const CpuImage> image = [] {
    auto img = std::make_shared<CpuImage>();
    img->width = img->height = 2;
    img->rgba.assign(16, 255);
    return img;
  }();
  return image;
}

void ConvertToFullPath(const char16_t* name, char16_t* dest, size_t destBytes,
                       const char16_t* textureDirectory) {
  // destBytes counts bytes, so anything under one char16_t leaves dest untouched.
  if (!dest || destBytes < 2) return;
  std::u16string file = name ? name : u"";
  // Absolute means a leading separator or a drive letter such as "C:"; only relative names get
  // textureDirectory in front.
  const bool absolute =
      (!file.empty() && IsSeparator(file[0])) || (file.size() >= 2 && file[1] == u':');
  std::u16string full = absolute || !textureDirectory ? file : std::u16string(textureDirectory) + file;
  // Game paths use '\' throughout.
  std::replace(full.begin(), full.end(), u'/', u'\\');
  CopyWideStringBounded(dest, full.c_str(), destBytes);
}

int LoadModelTexture(const char16_t* colorPath, const char16_t* alphaPath,
                     const char16_t* /*textureDirectory*/, int32_t bumpMap, float bumpScale,
                     int32_t turn180, int32_t bmpAlphaIsOpaque, void* /*readFunction*/,
                     int32_t /*reuse*/, int32_t /*asyncFlag*/, ModelTextureResult* out) {
  if (!out) return -1;
  *out = ModelTextureResult{};
  auto image = std::make_shared<CpuImage>();
  bool haveColor = false;
  if (colorPath) {
    std::vector<uint8_t> bytes;
    if (ReadKitFileWholeUtf16(colorPath, &bytes)) {
      // A file that is read but cannot be decoded fails the load, while a file that cannot be read
      // falls back to the white image below.
      if (DecodeImage(bytes.data(), bytes.size(), image.get()) != 0) return -1;
      // A 32-bit BMP whose alpha bytes are all zero carries no real alpha, so with
      // bmpAlphaIsOpaque it is made fully opaque instead of invisible.
      if (bmpAlphaIsOpaque && IsBmp32(bytes)) {
        bool allZero = true;
        for (size_t i = 3; i < image->rgba.size(); i += 4) allZero = allZero && image->rgba[i] == 0;
        if (allZero) {
          for (size_t i = 3; i < image->rgba.size(); i += 4) image->rgba[i] = 255;
          image->hasAlpha = false;
        }
      }
      out->colorFileBytes = std::move(bytes);
      haveColor = true;
    } else {
      LogUnreadable(colorPath);
    }
  }
  if (!haveColor) {
    *image = *GetFallbackTextureImage();
    out->usedFallback = true;
  }
  // Runs before the alpha plane is applied, because MakeNormalMap sets every alpha to 255.
  if (bumpMap != 0) MakeNormalMap(image.get(), bumpScale);

  // Alpha from a named file, else quietly from "<colour>_a.<ext>".
  std::u16string alphaName;
  const bool named = alphaPath != nullptr;
  if (named) alphaName = alphaPath;
  else if (colorPath && haveColor) alphaName = AlphaNameFor(colorPath);
  if (!alphaName.empty()) {
    std::vector<uint8_t> bytes;
    if (ReadKitFileWholeUtf16(alphaName.c_str(), &bytes)) {
      CpuImage alpha;
      if (DecodeImage(bytes.data(), bytes.size(), &alpha) == 0) {
        ApplyAlpha(image.get(), alpha);
        out->alphaFileBytes = std::move(bytes);
      } else if (named) {
        return -1;
      }
    } else if (named) {
      // An unreadable named alpha picture is only logged; the colour picture is still returned.
      LogUnreadable(alphaName.c_str());
    }
  }
  // Turned after the alpha is applied, so colour and alpha turn together.
  if (turn180) Turn180(image.get());
  // Reports whether any pixel's alpha is below 255; the fallback image and a normal map never
  // report this.
  for (size_t i = 3; i < image->rgba.size(); i += 4)
    if (image->rgba[i] != 255) {
      out->translucentPixels = true;
      break;
    }
  out->image = std::move(image);
  return 0;
}
