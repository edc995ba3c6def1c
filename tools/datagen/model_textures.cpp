// The pictures models and courses wear. Most are light greys that the material colour tints,
// so one picture serves every kart and every theme; small, so a texel shows on screen and the
// course's texture filter setting visibly smooths the road or leaves it blocky.
#include "model_textures.h"

#include <cmath>

#include "canvas.h"
#include "image_files.h"

namespace datagen {
namespace {

struct Lcg {
  uint32_t s;
  float Next() {
    s = s * 1664525u + 1013904223u;
    return float(s >> 8) / 16777216.0f;
  }
};

Rgba Grey(int v, int a = 255) { return RGB(v, v, v, a); }

// Asphalt: light grain with a few darker flecks and a faint seam, tiled.
Canvas PaintRoad() {
  const int n = 32;
  Canvas c(n, n, Grey(235));
  Lcg rng{17};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float g = 205 + rng.Next() * 50;
      if (rng.Next() < 0.06f) g -= 60;
      c.Set(x, y, Grey(int(g)));
    }
  for (int x = 0; x < n; ++x) c.Set(x, 0, Grey(170));
  return c;
}

// Walls: blocks in offset courses with darker joints, tiled.
Canvas PaintWall() {
  const int n = 64;
  Canvas c(n, n, Grey(225));
  Lcg rng{29};
  for (int row = 0; row < 4; ++row) {
    const int y0 = row * 16, shift = row % 2 ? 16 : 0;
    for (int b = -1; b < 3; ++b) {
      const float x0 = float(b * 32 + shift);
      c.FillRect(x0 + 1, float(y0 + 1), 30, 14, Grey(int(200 + rng.Next() * 50)));
    }
    c.FillRect(0, float(y0), float(n), 1, Grey(120));
  }
  for (int row = 0; row < 4; ++row)
    for (int b = 0; b < 3; ++b) {
      const float x = float(b * 32 + (row % 2 ? 16 : 0));
      c.FillRect(x, float(row * 16), 1, 16, Grey(120));
    }
  return c;
}

// Grass or sand (the theme's colour decides): soft clumps, tiled.
Canvas PaintGround() {
  const int n = 64;
  Canvas c(n, n, Grey(215));
  Lcg rng{41};
  for (int i = 0; i < 220; ++i) {
    float x = rng.Next() * n, y = rng.Next() * n, r = 1 + rng.Next() * 2.5f;
    Rgba tone = Grey(int(180 + rng.Next() * 75));
    // Drawn again one tile over where it crosses an edge, so the picture tiles.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) c.FillCircle(x + dx * n, y + dy * n, r, tone);
  }
  return c;
}

// Kart panels: a light body with a racing stripe, panel lines and rivets.
Canvas PaintKartBody() {
  const int n = 64;
  Canvas c(n, n, Grey(240));
  c.FillRect(0, 24, float(n), 16, Grey(170));
  c.FillRect(0, 22, float(n), 2, Grey(255));
  c.FillRect(0, 40, float(n), 2, Grey(255));
  c.RectOutline(1, 1, float(n - 2), float(n - 2), 1.5f, Grey(150));
  for (float x : {6.0f, 58.0f})
    for (float y : {6.0f, 58.0f}) c.FillCircle(x, y, 2, Grey(130));
  return c;
}

// The figures' faces: brows, lashes, a smile and blushing cheeks on a clear ground. The colour
// picture carries the colours; its "_a" picture beside it says where the face is drawn.
constexpr int kFace = 128;
void PaintFaceFeatures(Canvas& c, bool alpha) {
  auto colour = [&](Rgba rgb, int a) { return alpha ? Grey(a) : rgb; };
  // Eyes lie at u 0.31 and 0.69, v 0.47; the mouth at v 0.9 (see the face decal in the models).
  for (int side = -1; side <= 1; side += 2) {
    const float ex = kFace * (0.5f + side * 0.19f);
    c.Line(ex - 9, kFace * 0.21f, ex + 9, kFace * 0.19f, 3, colour(RGB(90, 55, 40), 255));
    c.Line(ex - 10, kFace * 0.36f, ex + 10, kFace * 0.35f, 2.5f, colour(RGB(40, 25, 25), 255));
    c.FillEllipse(kFace * (0.5f + side * 0.31f), kFace * 0.71f, 11, 6, colour(RGB(250, 130, 150), 110));
  }
  c.PolygonOutline({{kFace * 0.42f, kFace * 0.86f}, {kFace * 0.5f, kFace * 0.92f}, {kFace * 0.58f, kFace * 0.86f}},
                   3, colour(RGB(190, 60, 70), 255));
}

Canvas PaintFace(bool alpha) {
  Canvas c(kFace, kFace, alpha ? Grey(0) : RGB(255, 220, 200));
  PaintFaceFeatures(c, alpha);
  return c;
}

}  // namespace

std::vector<uint8_t> PaintModelTexture(const std::string& file) {
  if (file == "KartBody.dds") return EncodeDds(PaintKartBody(), DdsFormat::DXT1);
  if (file == "Face.png") return EncodePng(PaintFace(false));
  if (file == "Face_a.png") return EncodePng(PaintFace(true));
  return {};
}

void AddCourseTextures(std::map<std::string, std::vector<uint8_t>>* files) {
  (*files)[std::string(kCourseTextureFolder) + "Road.png"] = EncodePng(PaintRoad());
  (*files)[std::string(kCourseTextureFolder) + "Wall.dds"] = EncodeDds(PaintWall(), DdsFormat::A8R8G8B8);
  (*files)[std::string(kCourseTextureFolder) + "Ground.png"] = EncodePng(PaintGround());
}

}  // namespace datagen
