/*
 * Paints the game's textures and loading pictures from filled shapes, outlines and text, and
 * reports where each screen's drawings lie so that text placed over them can be checked.
 * PaintTexture maps a texture name to a painter. Each painter draws a fixed layout scaled by k (1,
 * or 2 for the large size), and atlases draw shared pieces (faces, karts, badges, cursor, item
 * icons, cup emblems) into clipped cells. Screen frames come from one FrameLook table.
 * GetScreenLayout reads that table and the same title, watch and star constants, so its rectangles
 * match the paint, and FindCrowding tests a box against them. Scattered decoration comes from
 * seeded generators, so every run paints the same pixels.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "looks.h"
#include "text.h"

namespace datagen {
namespace {

constexpr float kPi = 3.14159265f;
constexpr Rgba kWhite = RGB(255, 255, 255);
constexpr Rgba kBlack = RGB(0, 0, 0);

// The defaults leave edgeWidth at 0, so a call with only size and fill gives text without an
// outline.
TextStyle Style(float size, Rgba fill, Rgba edge = RGB(0, 0, 0), float edgeWidth = 0) {
  TextStyle s;
  s.size = size;
  s.fill = fill;
  s.edge = edge;
  s.edgeWidth = edgeWidth;
  return s;
}

// Small deterministic generator for scattered decoration (stars, dots).
struct Lcg {
  // The whole generator state; the same seed always replays the same sequence.
  uint32_t s;
  explicit Lcg(uint32_t seed) : s(seed) {}
  // Keeps the top 24 bits of the new state and divides by 2^24, giving a value in [0, 1): the
  // largest, 16777215, becomes about 0.99999994. Twenty-four bits fit a float's mantissa exactly,
  // so nothing rounds up to 1.
  float Next() {
    s = s * 1664525u + 1013904223u;
    return float(s >> 8) / float(1u << 24);
  }
};

// --- Small drawings shared by several pictures -------------------------------------------

void DrawFace(Canvas& c, float cx, float cy, float r, const FigureLook& f) {
  // Paint order forms the layers: back hair, then shoulders, head, fringe, ornaments and finally
  // the features, each covering what came before.
  const Rgba hair = f.hairColor;
  const Rgba dark = Shade(hair, 0.7f);
  // Hair behind the head.
  switch (f.hair) {
    case HairStyle::Long:
      // Long hair is a rounded slab starting 0.3r above the centre and 2r tall, so it shows around
      // the head and down onto the shoulders.
      c.FillRoundRect(cx - r * 1.05f, cy - r * 0.3f, r * 2.1f, r * 2.0f, r * 0.5f, dark);
      break;
    case HairStyle::Twintails:
      c.FillEllipse(cx - r * 1.25f, cy + r * 0.5f, r * 0.38f, r * 0.8f, hair);
      c.FillEllipse(cx + r * 1.25f, cy + r * 0.5f, r * 0.38f, r * 0.8f, hair);
      c.FillCircle(cx - r * 0.95f, cy - r * 0.35f, r * 0.2f, f.accentColor);
      c.FillCircle(cx + r * 0.95f, cy - r * 0.35f, r * 0.2f, f.accentColor);
      break;
    case HairStyle::Ponytail:
      c.FillEllipse(cx + r * 1.05f, cy + r * 0.2f, r * 0.35f, r * 0.75f, hair);
      break;
    case HairStyle::Bun:
      c.FillCircle(cx, cy - r * 1.05f, r * 0.42f, hair);
      break;
    default:
      break;
  }
  // Neck and shoulders.
  c.FillRoundRect(cx - r * 1.1f, cy + r * 0.95f, r * 2.2f, r * 1.2f, r * 0.5f, f.outfitColor);
  c.FillRect(cx - r * 0.3f, cy + r * 0.95f, r * 0.6f, r * 0.25f, f.accentColor);
  // Head.
  c.FillEllipse(cx, cy, r * 0.92f, r, f.skinColor);
  // Fringe and top hair.
  if (f.hair == HairStyle::Cap) {
    // The first value is the distance to an ellipse centred 0.25r above the face centre, in units
    // of r. The second is the signed height against the brim line at cy - 0.25r. Their max keeps
    // only the part of the ellipse above that line, a dome whose bottom edge is flat.
    c.FillSdf(cx - r, cy - r * 1.2f, cx + r, cy - r * 0.15f, [=](float x, float y) {
      float dx = (x - cx) / (r * 1.0f), dy = (y - (cy - r * 0.25f)) / (r * 0.95f);
      float d = (std::sqrt(dx * dx + dy * dy) - 1) * r;
      return std::max(d, y - (cy - r * 0.25f));
    }, f.accentColor);
    // The peak sticks out to the right of the cap, from 0.1r left of centre to 1.35r right of it.
    c.FillRoundRect(cx - r * 0.1f, cy - r * 0.42f, r * 1.45f, r * 0.26f, r * 0.12f, Shade(f.accentColor, 0.8f));
    c.FillRect(cx - r * 0.9f, cy - r * 0.3f, r * 0.25f, r * 0.45f, hair);
  } else {
    c.FillSdf(cx - r * 1.1f, cy - r * 1.2f, cx + r * 1.1f, cy + r * 0.1f, [=](float x, float y) {
      float dx = (x - cx) / (r * 1.02f), dy = (y - (cy - r * 0.05f)) / (r * 1.08f);
      float d = (std::sqrt(dx * dx + dy * dy) - 1) * r;
      // Cut the fringe with a wavy edge.
      float edge = cy - r * 0.28f + std::sin((x - cx) / r * 9.0f) * r * 0.06f;
      return std::max(d, y - edge);
    }, hair);
    if (f.hair == HairStyle::Spiky) {
      for (int i = -2; i <= 2; ++i) {
        // Screen y grows downward, so -pi/2 points straight up. The five spikes sit at 0.45 rad
        // steps from -0.9 to +0.9 around it, each a triangle with its base 0.8r out and its tip
        // 1.35r out.
        float a = -kPi / 2 + i * 0.45f;
        std::vector<Pt> spike = {{cx + std::cos(a - 0.2f) * r * 0.8f, cy + std::sin(a - 0.2f) * r * 0.8f},
                                 {cx + std::cos(a) * r * 1.35f, cy + std::sin(a) * r * 1.35f},
                                 {cx + std::cos(a + 0.2f) * r * 0.8f, cy + std::sin(a + 0.2f) * r * 0.8f}};
        c.FillPolygon(spike, hair);
      }
    }
    // Short and spiky hair get thin straight side locks. Every other style gets longer rounded
    // strands that reach below the eyes.
    if (f.hair == HairStyle::Short || f.hair == HairStyle::Spiky) {
      c.FillRect(cx - r * 0.95f, cy - r * 0.3f, r * 0.18f, r * 0.5f, hair);
      c.FillRect(cx + r * 0.77f, cy - r * 0.3f, r * 0.18f, r * 0.5f, hair);
    } else {
      c.FillRoundRect(cx - r * 1.0f, cy - r * 0.45f, r * 0.3f, r * 1.1f, r * 0.15f, hair);
      c.FillRoundRect(cx + r * 0.7f, cy - r * 0.45f, r * 0.3f, r * 1.1f, r * 0.15f, hair);
    }
  }
  // Girls get a four-point star clip, except with twintails, whose accent bobbles were already
  // drawn above.
  if (f.girl && f.hair != HairStyle::Twintails)
    c.FillStar(cx + r * 0.55f, cy - r * 0.62f, r * 0.22f, r * 0.1f, 4, 0.4f, f.accentColor);
  // Eyes, cheeks and mouth.
  float ey = cy + r * 0.12f, ex = r * 0.36f;
  // s is -1 for the left eye and +1 for the right; the highlight is nudged up and to the left on
  // both.
  for (int s = -1; s <= 1; s += 2) {
    c.FillEllipse(cx + s * ex, ey, r * 0.15f, r * (f.girl ? 0.22f : 0.18f), f.eyeColor);
    c.FillCircle(cx + s * ex - r * 0.04f, ey - r * 0.07f, r * 0.06f, kWhite);
    // Alpha 150 lets the skin show through the blush.
    if (f.girl) c.FillEllipse(cx + s * r * 0.55f, cy + r * 0.45f, r * 0.13f, r * 0.07f, RGB(255, 150, 150, 150));
  }
  // The mouth stroke is never thinner than one pixel, however small r is.
  c.Line(cx - r * 0.12f, cy + r * 0.55f, cx + r * 0.12f, cy + r * 0.55f, std::max(1.0f, r * 0.06f), RGB(150, 60, 60));
}

// Lays out every part as a fraction of the box. The body polygon runs from 0.22h at the cockpit
// down to 0.72h, and the wheel centres sit at 0.74h.
void DrawKartSide(Canvas& c, float x, float y, float w, float h, const KartLook& k, int type) {
  // x, y, w, h: the box the kart fills, facing right.
  const float wr = h * 0.22f;
  // A flat, translucent ellipse under the wheels serves as the shadow.
  c.FillEllipse(x + w * 0.5f, y + h * 0.94f, w * 0.46f, h * 0.06f, RGB(0, 0, 0, 90));
  std::vector<Pt> body = {{x + w * 0.05f, y + h * 0.55f}, {x + w * 0.12f, y + h * 0.38f},
                          {x + w * 0.45f, y + h * 0.36f}, {x + w * 0.55f, y + h * 0.22f},
                          {x + w * 0.68f, y + h * 0.22f}, {x + w * 0.72f, y + h * 0.40f},
                          {x + w * 0.95f, y + h * 0.48f}, {x + w * 0.97f, y + h * 0.66f},
                          {x + w * 0.05f, y + h * 0.72f}};
  Rgba bodyColor = k.body;
  c.FillPolygon(body, bodyColor);
  if (k.pattern == KartPattern::Rainbow) {
    static const Rgba kBands[6] = {RGB(240, 60, 60), RGB(250, 160, 40), RGB(250, 230, 60),
                                   RGB(70, 200, 90), RGB(60, 140, 240), RGB(150, 80, 220)};
    for (int i = 0; i < 6; ++i) {
      // Six clip strips, each 0.06h tall, start at 0.36h. Refilling the body inside each strip
      // gives colour bands that follow the body's outline. The +1 closes the gaps that int
      // truncation would leave: with h = 44, 2.64 becomes 2 + 1 = 3 rows.
      c.SetClip(int(x), int(y + h * (0.36f + i * 0.06f)), int(w), int(h * 0.06f) + 1);
      c.FillPolygon(body, kBands[i]);
    }
    c.ResetClip();
  }
  if (k.pattern == KartPattern::Gold) {
    c.FillPolygon({{x + w * 0.15f, y + h * 0.42f}, {x + w * 0.9f, y + h * 0.52f}, {x + w * 0.9f, y + h * 0.56f},
                   {x + w * 0.15f, y + h * 0.47f}}, RGB(255, 250, 210, 200));
  }
  // Four pattern spots sit 0.18w apart; odd spots drop by 0.03h so they zigzag.
  for (int i = 0; i < 4; ++i) {
    float px = x + w * (0.2f + 0.18f * i), py = y + h * (0.58f + 0.03f * (i % 2));
    if (k.pattern == KartPattern::Stars) c.FillStar(px, py, h * 0.08f, h * 0.035f, 5, 0, k.trim);
    if (k.pattern == KartPattern::Dots) c.FillCircle(px, py, h * 0.05f, k.trim);
    if (k.pattern == KartPattern::Flowers) {
      for (int p = 0; p < 5; ++p) {
        // Five petals sit 72 degrees apart around each spot, with a yellow centre drawn last.
        float a = p * 2 * kPi / 5;
        c.FillCircle(px + std::cos(a) * h * 0.04f, py + std::sin(a) * h * 0.04f, h * 0.03f, k.trim);
      }
      c.FillCircle(px, py, h * 0.025f, RGB(255, 220, 60));
    }
  }
  // The outline comes after every pattern, so its dark edge covers the bands and spots that reach
  // the body's border.
  c.PolygonOutline(body, std::max(1.0f, h * 0.025f), Shade(bodyColor, 0.45f));
  // Seat, steering wheel, spoiler, number.
  c.FillRoundRect(x + w * 0.3f, y + h * 0.2f, w * 0.1f, h * 0.2f, h * 0.03f, RGB(50, 50, 60));
  c.Line(x + w * 0.5f, y + h * 0.3f, x + w * 0.56f, y + h * 0.2f, std::max(1.0f, h * 0.04f), RGB(40, 40, 40));
  // The spoiler is a trim-coloured wing on a darker post at the kart's back.
  c.FillRect(x + w * 0.04f, y + h * 0.2f, w * 0.1f, h * 0.05f, k.trim);
  c.FillRect(x + w * 0.07f, y + h * 0.24f, w * 0.03f, h * 0.16f, Shade(k.trim, 0.7f));
  for (float wx : {x + w * 0.22f, x + w * 0.8f}) {
    c.FillCircle(wx, y + h * 0.74f, wr, RGB(30, 30, 35));
    c.FillCircle(wx, y + h * 0.74f, wr * 0.5f, RGB(190, 190, 200));
  }
  // A negative type skips the number badge; the title passes -1. Otherwise the badge shows type +
  // 1, so kart 0 reads "1".
  if (type >= 0) {
    char num[8];
    std::snprintf(num, sizeof num, "%d", type + 1);
    c.FillCircle(x + w * 0.62f, y + h * 0.52f, h * 0.09f, kWhite);
    DrawTextInBox(c, x + w * 0.62f - h * 0.09f, y + h * 0.43f, h * 0.18f, h * 0.18f, num, Style(h * 0.15f, kBlack));
  }
}

// The frame is inset by 2k. A thick yellow stroke goes down first and a thin pale one over its
// middle.
void DrawSelectCursor(Canvas& c, float x, float y, float w, float h, float k) {
  c.RoundRectOutline(x + 2 * k, y + 2 * k, w - 4 * k, h - 4 * k, 5 * k, 3 * k, RGB(255, 230, 40));
  c.RoundRectOutline(x + 2 * k, y + 2 * k, w - 4 * k, h - 4 * k, 5 * k, 1 * k, RGB(255, 255, 200));
  float s = 7 * k;
  for (int i = 0; i < 4; ++i) {
    // i % 2 picks the right side and i / 2 the bottom, so i = 0..3 covers top-left, top-right,
    // bottom-left and bottom-right.
    float cx = (i % 2) ? x + w - 2 * k : x + 2 * k, cy = (i / 2) ? y + h - 2 * k : y + 2 * k;
    c.FillCircle(cx, cy, s * 0.45f, RGB(255, 120, 40));
  }
}

// nameTop: where the cell's name strip starts, below the cell's top. An opaque band hides the
// whole strip behind "LOCK": a name showing through or around the word reads as clutter.
void DrawLockBadge(Canvas& c, float x, float y, float w, float h, float nameTop, float k) {
  // Darkens the whole cell first, so the padlock stands out over the picture.
  c.FillRect(x, y, w, h, RGB(0, 0, 0, 150));
  float cx = x + w / 2, cy = y + h * 0.45f, s = std::min(w, h) * 0.22f;
  c.Ring(cx, cy - s * 0.7f, s * 0.6f, s * 0.3f, RGB(210, 210, 220));
  c.FillRoundRect(cx - s, cy - s * 0.5f, s * 2, s * 1.5f, s * 0.25f, RGB(240, 190, 40));
  c.FillCircle(cx, cy + s * 0.15f, s * 0.22f, RGB(80, 60, 20));
  // The word stays this high so the select cursor's frame, drawn over the cell's edge, leaves
  // it whole. The band starts on a whole row: a part-covered row would let the name through.
  const float wordTop = y + h * 0.72f;
  // Both atlases end up with wordTop as the top of the band. Figure cells (48 tall, nameTop 37.44)
  // give wordTop y + 34.56, and the band starts at floor(y + 34.56). Kart cells (60 tall, nameTop
  // 48) give y + 43.2.
  const float bandTop = std::floor(std::min(y + nameTop, wordTop));
  c.FillRect(x, bandTop, w, y + h - bandTop, RGB(20, 20, 28));
  DrawTextInBox(c, x, wordTop, w, h * 0.26f, "LOCK", Style(10 * k, kWhite, kBlack, 1 * k));
}

void DrawSoldOutBadge(Canvas& c, float x, float y, float w, float h, float k) {
  c.FillRect(x, y, w, h, RGB(0, 0, 0, 90));
  // The red sash is far larger than the cell, so it is clipped to the cell's box.
  c.SetClip(int(x), int(y), int(w), int(h));
  c.FillPolygon({{x - w, y + h * 1.1f}, {x + w * 1.1f, y - h * 0.3f}, {x + w * 1.3f, y - h * 0.05f},
                 {x - w * 0.8f, y + h * 1.4f}}, RGB(220, 30, 40, 230));
  c.ResetClip();
  c.RoundRectOutline(x + w * 0.1f, y + h * 0.3f, w * 0.8f, h * 0.4f, 3 * k, 2 * k, RGB(255, 255, 255));
  DrawTextInBox(c, x + w * 0.1f, y + h * 0.3f, w * 0.8f, h * 0.4f, "売り切れ",
                Style(11 * k, kWhite, RGB(150, 0, 0), 1 * k));
}

// --- Item icons --------------------------------------------------------------------------

void DrawShell(Canvas& c, float cx, float cy, float r, Rgba color) {
  // A darker disc, shifted down by 0.1r and drawn first, shows below the shell as its rim.
  c.FillCircle(cx, cy + r * 0.1f, r, Shade(color, 0.6f));
  c.FillCircle(cx, cy, r * 0.92f, color);
  // Six small hexagons sit 60 degrees apart, 0.55r out, around a larger centre hexagon.
  for (int i = 0; i < 6; ++i) {
    float a = i * kPi / 3;
    c.FillPolygon(RegularPolygon(cx + std::cos(a) * r * 0.55f, cy + std::sin(a) * r * 0.55f, r * 0.22f, 6, 0),
                  Shade(color, 1.25f));
  }
  c.FillPolygon(RegularPolygon(cx, cy, r * 0.3f, 6, 0), Shade(color, 1.3f));
  c.Ring(cx, cy + r * 0.1f, r * 0.98f, r * 0.12f, RGB(250, 250, 240));
  c.FillEllipse(cx - r * 0.35f, cy - r * 0.45f, r * 0.25f, r * 0.15f, RGB(255, 255, 255, 170));
}

// kind follows the order of kItemNames. A kind outside 0..10 matches no case and draws nothing.
// The icon's radius is 0.36 of the cell, centred in it.
void DrawItemIcon(Canvas& c, int kind, float x, float y, float s, float k) {
  float cx = x + s / 2, cy = y + s / 2, r = s * 0.36f;
  switch (kind) {
    case 0:
      DrawShell(c, cx, cy, r, RGB(60, 190, 70));
      break;
    case 1:
      DrawShell(c, cx, cy, r, RGB(220, 50, 50));
      c.Ring(cx, cy - r * 0.05f, r * 0.4f, r * 0.22f, RGB(230, 230, 240));
      c.FillRect(cx - r * 0.62f, cy, r * 1.24f, r * 0.5f, RGB(220, 50, 50));
      c.FillRect(cx - r * 0.51f, cy - r * 0.05f, r * 0.22f, r * 0.4f, RGB(60, 90, 230));
      c.FillRect(cx + r * 0.29f, cy - r * 0.05f, r * 0.22f, r * 0.4f, RGB(60, 90, 230));
      break;
    case 2:
      c.FillEllipse(cx, cy + r * 0.35f, r * 1.15f, r * 0.55f, RGB(25, 20, 30));
      c.FillCircle(cx - r * 0.6f, cy + r * 0.2f, r * 0.4f, RGB(25, 20, 30));
      c.FillCircle(cx + r * 0.5f, cy + r * 0.15f, r * 0.45f, RGB(25, 20, 30));
      c.FillEllipse(cx - r * 0.2f, cy + r * 0.1f, r * 0.45f, r * 0.12f, RGB(140, 100, 200, 180));
      c.FillEllipse(cx + r * 0.4f, cy + r * 0.35f, r * 0.3f, r * 0.08f, RGB(100, 200, 200, 160));
      c.FillEllipse(cx, cy - r * 0.75f, r * 0.22f, r * 0.32f, RGB(25, 20, 30));
      break;
    case 3:
      c.FillCircle(cx, cy + r * 0.15f, r * 0.9f, RGB(30, 30, 40));
      c.FillEllipse(cx - r * 0.3f, cy - r * 0.2f, r * 0.25f, r * 0.18f, RGB(140, 140, 160));
      c.FillRect(cx - r * 0.2f, cy - r * 0.95f, r * 0.4f, r * 0.3f, RGB(90, 90, 100));
      // The fuse runs up and to the right from the bomb's cap, ending in a six-point spark.
      c.Line(cx, cy - r * 0.95f, cx + r * 0.35f, cy - r * 1.2f, 2 * k, RGB(160, 120, 60));
      c.FillStar(cx + r * 0.45f, cy - r * 1.25f, r * 0.3f, r * 0.12f, 6, 0, RGB(255, 200, 40));
      break;
    case 4:
      for (int i = 0; i < 6; ++i) {
        // Six ellipses go from top to bottom (t = 0 to 1). Each is narrower than the last (1.1r
        // down to 0.3r), darker, and shifted sideways by a sine, which builds the tapering whirl.
        float t = i / 5.0f;
        float ry = cy - r + t * r * 2.0f;
        float rx = r * (1.1f - t * 0.8f);
        c.FillEllipse(cx + std::sin(t * 5) * r * 0.15f, ry, rx, r * 0.2f, Mix(RGB(180, 190, 200), RGB(110, 120, 140), t));
        c.FillEllipse(cx + std::sin(t * 5) * r * 0.15f, ry - r * 0.05f, rx * 0.7f, r * 0.1f, RGB(230, 235, 245));
      }
      break;
    case 5:
      c.FillCircle(cx, cy, r * 1.05f, RGB(80, 170, 255, 110));
      c.Ring(cx, cy, r * 1.0f, 2.5f * k, RGB(120, 200, 255));
      c.FillEllipse(cx - r * 0.4f, cy - r * 0.45f, r * 0.3f, r * 0.18f, RGB(255, 255, 255, 210));
      c.FillPolygon({{cx, cy - r * 0.55f}, {cx + r * 0.45f, cy - r * 0.35f}, {cx + r * 0.4f, cy + r * 0.2f},
                     {cx, cy + r * 0.6f}, {cx - r * 0.4f, cy + r * 0.2f}, {cx - r * 0.45f, cy - r * 0.35f}},
                    RGB(60, 120, 230));
      break;
    case 6:
    case 7: {
      // Kinds 6 and 7 share one drawing. Only the colours differ, and 7 adds an "X" above.
      Rgba body = kind == 6 ? RGB(230, 120, 40) : RGB(150, 60, 210);
      c.FillPolygon({{cx - r * 0.2f, cy - r * 0.35f}, {cx - r * 1.25f, cy - r * 0.1f}, {cx - r * 1.05f, cy + r * 0.1f},
                     {cx - r * 1.25f, cy + r * 0.35f}, {cx - r * 0.2f, cy + r * 0.25f}},
                    kind == 6 ? RGB(255, 200, 60) : RGB(120, 220, 255));
      c.FillRoundRect(cx - r * 0.4f, cy - r * 0.5f, r * 1.4f, r * 1.0f, r * 0.3f, body);
      c.FillRect(cx - r * 0.5f, cy - r * 0.55f, r * 0.25f, r * 1.1f, RGB(90, 90, 100));
      c.FillRect(cx + r * 0.1f, cy - r * 0.42f, r * 0.08f, r * 0.84f, Shade(body, 0.7f));
      c.FillRect(cx + r * 0.45f, cy - r * 0.42f, r * 0.08f, r * 0.84f, Shade(body, 0.7f));
      if (kind == 7) DrawTextInBox(c, cx - r * 0.1f, cy - r * 1.2f, r * 1.2f, r * 0.8f, "X", Style(14 * k, RGB(255, 240, 80), kBlack, 1 * k));
      break;
    }
    case 8:
      c.FillEllipse(cx, cy - r * 0.25f, r * 0.5f, r * 0.45f, RGB(150, 230, 255, 220));
      c.FillEllipse(cx, cy + r * 0.1f, r * 1.2f, r * 0.38f, RGB(170, 170, 185));
      c.FillEllipse(cx, cy + r * 0.02f, r * 1.1f, r * 0.22f, RGB(215, 215, 225));
      for (int i = -2; i <= 2; ++i) c.FillCircle(cx + i * r * 0.42f, cy + r * 0.2f, r * 0.09f, RGB(255, 230, 60));
      c.FillEllipse(cx, cy + r * 0.45f, r * 0.5f, r * 0.12f, RGB(110, 110, 125));
      break;
    case 9:
      c.FillStar(cx, cy + r * 0.05f, r * 1.2f, r * 0.5f, 5, 0, RGB(230, 160, 20));
      c.FillStar(cx, cy + r * 0.05f, r * 1.05f, r * 0.42f, 5, 0, RGB(255, 225, 50));
      c.FillEllipse(cx - r * 0.18f, cy - r * 0.05f, r * 0.08f, r * 0.16f, kBlack);
      c.FillEllipse(cx + r * 0.18f, cy - r * 0.05f, r * 0.08f, r * 0.16f, kBlack);
      break;
    case 10:
      c.FillCircle(cx, cy, r * 0.95f, RGB(130, 200, 245));
      c.FillCircle(cx - r * 0.1f, cy - r * 0.1f, r * 0.75f, RGB(190, 235, 255));
      c.FillEllipse(cx - r * 0.35f, cy - r * 0.4f, r * 0.25f, r * 0.15f, kWhite);
      for (int i = 0; i < 3; ++i) {
        // Three strokes 60 degrees apart cross at one point below and right of the centre, forming
        // a six-armed flake.
        float a = i * kPi / 3;
        c.Line(cx + r * 0.15f - std::cos(a) * r * 0.35f, cy + r * 0.15f - std::sin(a) * r * 0.35f,
               cx + r * 0.15f + std::cos(a) * r * 0.35f, cy + r * 0.15f + std::sin(a) * r * 0.35f, 1.5f * k,
               kWhite);
      }
      break;
  }
}

// PaintItem looks a name up with the same index it passes to DrawItemIcon, so the order here must
// match the case numbers there.
const char* kItemNames[11] = {"コウラ", "マグネット", "オイル", "ばくだん", "たつまき", "バリア",
                              "ターボ", "ターボX", "UFO", "スター", "アイス"};

// --- Whole pictures ----------------------------------------------------------------------

Canvas PaintSpeedMeter(bool large) {
  // The layout holds digit cells 24 wide across the top for 0 to 9, "km/h" from x 240, the needle
  // cell at (0, 40, 160, 160) and the dial at (160, 40, 200, 200).
  const float k = large ? 2 : 1;
  Canvas c(int(360 * k), int(240 * k));
  for (int d = 0; d < 10; ++d) {
    char s[4];
    std::snprintf(s, sizeof s, "%d", d);
    DrawTextInBox(c, 24 * d * k, 0, 24 * k, 40 * k, s, Style(30 * k, RGB(255, 255, 255), RGB(20, 40, 90), 2 * k));
  }
  DrawTextInBox(c, 240 * k, 0, 80 * k, 40 * k, "km/h", Style(20 * k, RGB(255, 240, 120), RGB(20, 40, 90), 2 * k));
  // Needle: at angle 0 it points up-left; the game turns it by the speed about the cell's centre.
  {
    float cx = 80 * k, cy = 120 * k;  // centre of the needle cell (0, 40, 160, 160)
    // In screen coordinates, with y down, pi + 0.95 gives cos -0.58 and sin -0.81. At k = 1 and
    // length 76 the tip lands at about (35.8, 58.2), up and to the left of the centre (80, 120).
    float a = kPi + 0.95f;  // screen angle, clockwise from +x
    float ex = cx + std::cos(a) * 76 * k, ey = cy + std::sin(a) * 76 * k;
    // The unit normal to the needle; the triangle's base corners sit 4k to either side of the
    // centre along it.
    float nx = -std::sin(a), ny = std::cos(a);
    c.FillPolygon({{cx + nx * 4 * k, cy + ny * 4 * k}, {ex, ey}, {cx - nx * 4 * k, cy - ny * 4 * k}},
                  RGB(255, 60, 40));
    c.Line(cx, cy, ex, ey, 1.2f * k, RGB(255, 200, 160));
    c.FillCircle(cx, cy, 9 * k, RGB(60, 60, 70));
    c.FillCircle(cx, cy, 5 * k, RGB(200, 200, 210));
  }
  // Dial: the picture is placed so that its point (180, 120) is the screen's corner.
  {
    // The dial's centre (340, 160) at k = 1 lies near the clip's right edge, so only the left part
    // of each circle and its ticks shows inside the 200 by 200 cell.
    float ox = 160 * k, oy = 40 * k;
    float cx = ox + 180 * k, cy = oy + 120 * k;
    c.SetClip(int(ox), int(oy), int(200 * k), int(200 * k));
    c.FillCircle(cx, cy, 118 * k, RGB(10, 20, 50, 170));
    c.Ring(cx, cy, 116 * k, 3 * k, RGB(120, 200, 255));
    for (int s = 0; s <= 11; ++s) {
      // Tick s sits at the needle's rest angle plus (s / 10 - 0.7) rad, so tick 7 lines up with
      // the needle as drawn. Ticks 0 to 11 span 1.1 rad.
      float a = kPi + 0.95f + (s / 10.0f - 0.7f);
      // Odd ticks start further out and so are shorter. Ticks 9 to 11 are red. Only even ticks get
      // a label, s * 10, so 0, 20 up to 100.
      float r0 = s % 2 ? 104 * k : 98 * k, r1 = 112 * k;
      Rgba col = s >= 9 ? RGB(255, 80, 60) : kWhite;
      c.Line(cx + std::cos(a) * r0, cy + std::sin(a) * r0, cx + std::cos(a) * r1, cy + std::sin(a) * r1, 2 * k, col);
      if (s % 2 == 0) {
        char n[8];
        std::snprintf(n, sizeof n, "%d", s * 10);
        float tx = cx + std::cos(a) * 88 * k, ty = cy + std::sin(a) * 88 * k;
        DrawTextInBox(c, tx - 12 * k, ty - 7 * k, 24 * k, 14 * k, n, Style(9 * k, col));
      }
    }
    // The dark box is drawn before the clip is dropped, so it is cut at the cell's edges like the
    // rest of the dial.
    c.FillRoundRect(ox + 24 * k, oy + 58 * k, 156 * k, 44 * k, 6 * k, RGB(0, 0, 0, 150));
    c.ResetClip();
  }
  return c;
}

Canvas PaintRank(bool large) {
  const float k = large ? 2 : 1;
  Canvas c(320, int(1200 * k));
  // Twelve places, each in a row 100k tall. Gold, silver and bronze colours go to the first three,
  // and blue to the rest.
  for (int p = 0; p < 12; ++p) {
    float y = 100 * p * k, h = 100 * k;
    Rgba fill = p == 0 ? RGB(255, 215, 40) : p == 1 ? RGB(220, 225, 235) : p == 2 ? RGB(230, 150, 80) : RGB(120, 190, 255);
    Rgba edge = p == 0 ? RGB(150, 60, 0) : p == 1 ? RGB(70, 80, 100) : p == 2 ? RGB(110, 50, 10) : RGB(20, 40, 110);
    char num[8];
    std::snprintf(num, sizeof num, "%d", p + 1);
    float big = 80 * k;
    float nw = MeasureText(num, big);
    float sw = MeasureText("位", big * 0.5f);
    float total = nw + sw;
    // Shrinks the number and the unit together whenever their joined width would pass 300.
    float scale = total > 300 ? 300 / total : 1.0f;
    const float numSize = big * scale, unitSize = numSize * 0.5f;
    // Centres the number's height in its row, then lifts it by 2k.
    const float top = y + (h - numSize) / 2 - 2 * k;
    DrawText(c, 10, top, num, Style(numSize, fill, edge, 3 * k));
    // "位" on the same baseline (the kit's ascent is 0.88 of the size).
    DrawText(c, 10 + nw * scale + 8 * k, top + (numSize - unitSize) * 0.88f, "位", Style(unitSize, fill, edge, 2 * k));
  }
  return c;
}

Canvas PaintItem(bool large) {
  const float k = large ? 2 : 1;
  const float s = 48 * k;
  Canvas c(int(528 * k), int(144 * k));
  // Three rows of the eleven icons. Rows u = 1 and 2 add a red badge reading "x2" or "x3".
  for (int u = 0; u < 3; ++u)
    for (int i = 0; i < 11; ++i) {
      float x = i * s, y = u * s;
      // The clip keeps each icon and its name inside its own 48k cell.
      c.SetClip(int(x), int(y), int(s), int(s));
      // The icon is raised by 3k to clear the name strip, which fills the cell's bottom 24
      // percent.
      DrawItemIcon(c, i, x, y - 3 * k, s, k);
      DrawTextInBox(c, x, y + s * 0.76f, s, s * 0.24f, kItemNames[i], Style(8 * k, kWhite, kBlack, 1 * k));
      if (u > 0) {
        char t[8];
        std::snprintf(t, sizeof t, "x%d", u + 1);
        c.FillCircle(x + s * 0.8f, y + s * 0.2f, s * 0.18f, RGB(230, 40, 40));
        DrawTextInBox(c, x + s * 0.62f, y + s * 0.02f, s * 0.36f, s * 0.36f, t, Style(10 * k, kWhite));
      }
      c.ResetClip();
    }
  return c;
}

Canvas PaintItemWaku(bool large) {
  const float k = large ? 2 : 1;
  Canvas c(int(64 * k), int(64 * k));
  // Three strokes: a thick gold ring, a thin pale line over its middle, and a thin dark border at
  // the very edge of the picture.
  c.RoundRectOutline(3 * k, 3 * k, 58 * k, 58 * k, 10 * k, 5 * k, RGB(255, 200, 40));
  c.RoundRectOutline(3 * k, 3 * k, 58 * k, 58 * k, 10 * k, 2 * k, RGB(255, 250, 200));
  c.RoundRectOutline(0.5f * k, 0.5f * k, 63 * k, 63 * k, 12 * k, 1 * k, RGB(120, 70, 0));
  return c;
}

Canvas PaintPosition2D(bool large) {
  // The size is set in pixels rather than through k: 64 by 32 when large, 32 by 16 otherwise.
  Canvas c(large ? 64 : 32, large ? 32 : 16);
  auto arrow = [&](float x, float w, float h, Rgba col) {
    // Each arrow is clipped to its own cell. The 0.3 insets keep its points just inside, so the
    // two arrows never share a pixel.
    c.SetClip(int(x), 0, int(w), int(h));
    c.FillPolygon({{x + w / 2, 0.3f}, {x + w - 0.3f, h - 0.3f}, {x + w / 2, h * 0.72f}, {x + 0.3f, h - 0.3f}}, col);
    c.ResetClip();
  };
  if (large) {
    arrow(0, 15, 20, RGB(255, 230, 30));
    arrow(15, 15, 20, RGB(60, 150, 255));
    c.FillCircle(40, 10, 8.5f, RGB(255, 60, 60));
    c.Ring(40, 10, 8.5f, 2, kWhite);
  } else {
    arrow(0, 7, 10, RGB(255, 230, 30));
    arrow(7, 7, 10, RGB(60, 150, 255));
    c.FillCircle(20, 5, 4.3f, RGB(255, 60, 60));
    c.Ring(20, 5, 4.3f, 1, kWhite);
  }
  return c;
}

Canvas PaintCountDown(bool large) {
  const float k = large ? 2 : 1;
  Canvas c(int(400 * k), int(500 * k));
  struct Row {
    const char* text;
    Rgba fill, edge;
    float size;
  };
  // All rows but the last use size 90. "FINISH!!" is longer and uses 72.
  const Row rows[5] = {{"3", RGB(255, 80, 80), RGB(90, 0, 0), 90},
                       {"2", RGB(255, 170, 40), RGB(100, 40, 0), 90},
                       {"1", RGB(255, 240, 60), RGB(100, 80, 0), 90},
                       {"GO!!", RGB(80, 240, 110), RGB(0, 70, 20), 90},
                       {"FINISH!!", RGB(255, 255, 255), RGB(200, 30, 60), 72}};
  for (int r = 0; r < 5; ++r) {
    float y = 100 * r * k, h = 100 * k;
    if (r == 4) {
      c.SetClip(0, int(y), int(400 * k), int(h));
      // The finish row gets two checkered bars, at 4k and 84k below its top and 12k tall. Twenty
      // squares of 20k fill the 400k width, alternating dark and light by (i + j) % 2.
      for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 2; ++j)
          if ((i + j) % 2 == 0) c.FillRect(i * 20 * k, y + (j == 0 ? 4 : 84) * k, 20 * k, 12 * k, RGB(30, 30, 30, 220));
          else c.FillRect(i * 20 * k, y + (j == 0 ? 4 : 84) * k, 20 * k, 12 * k, RGB(255, 255, 255, 220));
      c.ResetClip();
    }
    TextStyle s = Style(rows[r].size * k, rows[r].fill, rows[r].edge, 4 * k);
    DrawTextInBox(c, 0, y, 400 * k, h, rows[r].text, s);
  }
  return c;
}

// Twenty-four faces fill a 6 by 4 grid of 48k cells, 288k wide. A seventh column at 288k holds the
// lock badge in row 0, the cursor in row 1 and the sold-out badge in row 3. Row 2 of that column
// stays empty.
Canvas PaintFigureAtlas(bool large) {
  const float k = large ? 2 : 1;
  const float s = 48 * k;
  // The name strip covers the bottom 22 percent of a cell. DrawLockBadge gets the same value, so
  // its band hides the strip.
  const float nameTop = s * 0.78f;
  Canvas c(int(336 * k), int(192 * k));
  for (int n = 0; n < 24; ++n) {
    // n % 6 is the column and n / 6 the row: figure 7 lands at (48k, 48k).
    float x = (n % 6) * s, y = (n / 6) * s;
    const FigureLook& f = GetFigureLook(n);
    c.SetClip(int(x), int(y), int(s), int(s));
    Rgba bg = f.girl ? RGB(255, 220, 235) : RGB(210, 230, 255);
    c.VerticalGradient(x, y, s, s, bg, Shade(bg, 0.8f));
    DrawFace(c, x + s / 2, y + s * 0.44f, s * 0.27f, f);
    c.FillRect(x, y + nameTop, s, s * 0.22f, RGB(0, 0, 0, 140));
    DrawTextInBox(c, x, y + nameTop, s, s * 0.22f, f.name, Style(9 * k, kWhite));
    c.RectOutline(x, y, s, s, 1 * k, RGB(255, 255, 255, 200));
    c.ResetClip();
  }
  c.SetClip(int(288 * k), 0, int(s), int(s));
  DrawLockBadge(c, 288 * k, 0, s, s, nameTop, k);
  c.SetClip(int(288 * k), int(48 * k), int(s), int(s));
  DrawSelectCursor(c, 288 * k, 48 * k, s, s, k);
  c.SetClip(int(288 * k), int(144 * k), int(s), int(s));
  DrawSoldOutBadge(c, 288 * k, 144 * k, s, s, k);
  c.ResetClip();
  return c;
}

// Eight karts fill a 4 by 2 grid of 80 by 60 cells. The extra cells hold the cursor at (320, 0),
// the lock badge at (320, 60) and the sold-out badge at (400, 0). (400, 60) stays empty.
Canvas PaintKartAtlas(bool large) {
  const float k = large ? 2 : 1;
  const float w = 80 * k, h = 60 * k;
  // The label strip is the bottom 12k of a cell. The kart's box is inset by 6k on the sides and
  // top and by 10k at the bottom, so it ends just above the strip.
  const float nameTop = h - 12 * k;
  Canvas c(int(480 * k), int(120 * k));
  for (int t = 0; t < 8; ++t) {
    float x = (t % 4) * w, y = (t / 4) * h;
    c.SetClip(int(x), int(y), int(w), int(h));
    c.FillRoundRect(x + 1 * k, y + 1 * k, w - 2 * k, h - 2 * k, 6 * k, RGB(20, 30, 60, 170));
    DrawKartSide(c, x + 6 * k, y + 6 * k, w - 12 * k, h - 16 * k, GetKartLook(t), t);
    char label[16];
    std::snprintf(label, sizeof label, "カート%d", t + 1);
    DrawTextInBox(c, x, y + nameTop, w, 11 * k, label, Style(8 * k, kWhite, kBlack, 1 * k));
    c.ResetClip();
  }
  c.SetClip(int(320 * k), 0, int(w), int(h));
  DrawSelectCursor(c, 320 * k, 0, w, h, k);
  c.SetClip(int(320 * k), int(60 * k), int(w), int(h));
  DrawLockBadge(c, 320 * k, 60 * k, w, h, nameTop, k);
  c.SetClip(int(400 * k), 0, int(w), int(h));
  DrawSoldOutBadge(c, 400 * k, 0, w, h, k);
  c.ResetClip();
  return c;
}

// cup indexes three four-entry tables, so it must lie in 0..3.
void DrawCupEmblem(Canvas& c, int cup, float x, float y, float s, float k) {
  static const Rgba kTop[4] = {RGB(120, 200, 255), RGB(60, 60, 120), RGB(255, 200, 120), RGB(100, 210, 255)};
  static const Rgba kBottom[4] = {RGB(200, 240, 255), RGB(250, 150, 90), RGB(250, 240, 180), RGB(220, 250, 255)};
  static const char* kNames[4] = {"マウンテンカップ", "シティカップ", "砂漠カップ", "海岸カップ"};
  // The gold frame is drawn under a clip on the whole cell. The scene is then clipped to an inset
  // of 6k, so the gradient and the ground rectangles, which reach past the cell, stay inside the
  // frame.
  c.SetClip(int(x), int(y), int(s), int(s));
  c.FillRoundRect(x + 2 * k, y + 2 * k, s - 4 * k, s - 4 * k, 14 * k, RGB(200, 150, 20));
  c.SetClip(int(x + 6 * k), int(y + 6 * k), int(s - 12 * k), int(s - 12 * k));
  c.VerticalGradient(x, y, s, s, kTop[cup], kBottom[cup]);
  float gy = y + s * 0.7f;
  switch (cup) {
    case 0:
      c.FillPolygon({{x, gy}, {x + s * 0.35f, y + s * 0.25f}, {x + s * 0.7f, gy}}, RGB(90, 120, 160));
      c.FillPolygon({{x + s * 0.28f, y + s * 0.33f}, {x + s * 0.35f, y + s * 0.25f}, {x + s * 0.42f, y + s * 0.33f},
                     {x + s * 0.35f, y + s * 0.36f}}, kWhite);
      c.FillPolygon({{x + s * 0.4f, gy}, {x + s * 0.7f, y + s * 0.38f}, {x + s, gy}}, RGB(70, 140, 90));
      c.FillRect(x, gy, s, s, RGB(90, 170, 70));
      break;
    case 1:
      for (int i = 0; i < 6; ++i) {
        // (i * 5) % 4 gives 0, 1, 2, 3, 0, 1 for the six towers, so their heights run 0.25, 0.33,
        // 0.41, 0.49, 0.25, 0.33 of s.
        float bh = s * (0.25f + 0.08f * ((i * 5) % 4));
        float bx = x + s * (0.06f + i * 0.15f);
        c.FillRect(bx, gy - bh, s * 0.13f, bh, RGB(40 + i * 8, 40 + i * 6, 70 + i * 10));
        for (int wy = 0; wy < 4; ++wy)
          c.FillRect(bx + s * 0.03f, gy - bh + s * (0.04f + wy * 0.06f), s * 0.03f, s * 0.03f, RGB(255, 230, 120));
      }
      c.FillRect(x, gy, s, s, RGB(70, 70, 80));
      c.FillRect(x, gy + s * 0.1f, s, s * 0.03f, RGB(250, 250, 250));
      break;
    case 2:
      c.FillCircle(x + s * 0.72f, y + s * 0.28f, s * 0.12f, RGB(255, 120, 40));
      c.FillEllipse(x + s * 0.3f, gy + s * 0.05f, s * 0.5f, s * 0.15f, RGB(230, 180, 90));
      c.FillEllipse(x + s * 0.8f, gy + s * 0.08f, s * 0.45f, s * 0.12f, RGB(220, 160, 70));
      c.FillRect(x, gy + s * 0.08f, s, s, RGB(230, 180, 90));
      c.FillRoundRect(x + s * 0.2f, y + s * 0.38f, s * 0.07f, s * 0.32f, s * 0.03f, RGB(60, 150, 60));
      c.FillRoundRect(x + s * 0.13f, y + s * 0.45f, s * 0.06f, s * 0.13f, s * 0.03f, RGB(60, 150, 60));
      break;
    case 3:
      c.FillCircle(x + s * 0.25f, y + s * 0.25f, s * 0.1f, RGB(255, 240, 120));
      c.FillRect(x, gy - s * 0.12f, s, s, RGB(40, 120, 220));
      for (int i = 0; i < 5; ++i)
        c.FillEllipse(x + s * (0.1f + i * 0.22f), gy - s * 0.12f, s * 0.1f, s * 0.03f, RGB(220, 240, 255));
      c.FillEllipse(x + s * 0.7f, gy + s * 0.12f, s * 0.5f, s * 0.12f, RGB(250, 230, 170));
      c.FillRect(x + s * 0.2f, gy - s * 0.4f, s * 0.02f, s * 0.3f, RGB(140, 90, 40));
      c.FillPolygon({{x + s * 0.22f, gy - s * 0.4f}, {x + s * 0.34f, gy - s * 0.25f}, {x + s * 0.22f, gy - s * 0.22f}},
                    kWhite);
      break;
  }
  // Trophy over the scene.
  float tx = x + s * 0.5f, ty = y + s * 0.5f;
  c.FillPolygon({{tx - s * 0.14f, ty - s * 0.2f}, {tx + s * 0.14f, ty - s * 0.2f}, {tx + s * 0.08f, ty},
                 {tx - s * 0.08f, ty}}, RGB(255, 210, 40));
  c.Ring(tx - s * 0.15f, ty - s * 0.12f, s * 0.05f, s * 0.02f, RGB(255, 210, 40));
  c.Ring(tx + s * 0.15f, ty - s * 0.12f, s * 0.05f, s * 0.02f, RGB(255, 210, 40));
  c.FillRect(tx - s * 0.02f, ty, s * 0.04f, s * 0.07f, RGB(230, 180, 30));
  c.FillRect(tx - s * 0.08f, ty + s * 0.07f, s * 0.16f, s * 0.04f, RGB(180, 120, 20));
  // Back to the full cell, so the name strip can cover the frame's inner border at the bottom.
  c.SetClip(int(x), int(y), int(s), int(s));
  c.FillRect(x + 6 * k, y + s * 0.8f, s - 12 * k, s * 0.2f - 6 * k, RGB(0, 0, 0, 140));
  DrawTextInBox(c, x + 6 * k, y + s * 0.8f, s - 12 * k, s * 0.2f - 6 * k, kNames[cup], Style(12 * k, kWhite));
  c.ResetClip();
}

Canvas PaintCupAtlas(bool large) {
  const float k = large ? 2 : 1;
  const float s = 128 * k;
  Canvas c(int(512 * k), int(384 * k));
  // The four emblems fill the top row of 128k cells. The row at 128k stays empty, and the cursor
  // sits in the first cell of the row at 256k.
  for (int i = 0; i < 4; ++i) DrawCupEmblem(c, i, i * s, 0, s, k);
  c.SetClip(0, int(256 * k), int(s), int(s));
  // The cursor's scale is raised to 1.6k so its stroke and corner dots suit a cell much larger
  // than the 48k cells it is also used for.
  DrawSelectCursor(c, 0, 256 * k, s, s, k * 1.6f);
  c.ResetClip();
  return c;
}

// --- Screen-sized pictures ---------------------------------------------------------------

// A screen's frame picture: its colours, the screen's name written small in the top-left
// corner, the band behind the heading and the panels behind the screen's other texts and
// pictures, in 640x360 coordinates.
struct FrameLook {
  const char* file;
  const char* label;  // "": none
  Rgba top, bottom, accent;
  // A band whose height is 0 is skipped both when painting and in FindCrowding.
  Panel band;
  std::vector<Panel> panels;
  // Where the corner label's top-left lies; only the kart shop moves it.
  Pt labelAt = {12, 10};
};

// The shared heading band: the full width, from y 42 to 82.
constexpr Panel kBand = {0, 42, 640, 40};
// FindCrowding uses the same width, so its test matches the painted lines.
constexpr float kBandLine = 2;     // along the band's long edges, inside it

// Beside the grids: the kart screens' stats box ends short of the turning model's panel, and
// that panel reaches down to the checkered strip, since a kart turning its near corner toward
// the camera comes low on the screen (the previews are checked against these in the tests).
const std::vector<FrameLook>& FrameLooks() {
  // Built once on first use and never changed, so the pointers that FindFrameLook hands out stay
  // valid. Order matters: PaintTexture falls back to the last entry for a name not listed here.
  static const std::vector<FrameLook> looks = {
      {"HaikiFrame.dds", "ENGINE CLASS  排気量セレクト", RGB(250, 150, 60), RGB(170, 40, 40), RGB(255, 230, 120),
       kBand, {{200, 155, 240, 110}}},
      {"FigureFrame.dds", "FIGURE SELECT  フィギュアセレクト", RGB(255, 150, 200), RGB(140, 60, 160),
       RGB(255, 220, 250), kBand, {{44, 94, 300, 204}, {380, 100, 220, 236}}},
      {"KartFrame.dds", "KART SELECT  カートセレクト", RGB(90, 200, 250), RGB(30, 70, 160), RGB(200, 250, 255),
       kBand, {{44, 194, 332, 132}, {190, 90, 200, 82}, {400, 150, 224, 189}}},
      // The cups stand in a tray that starts below their tops: the course step, drawn over this
      // frame, has its second course's line just above them.
      {"CupFrame.dds", "CUP SELECT  カップセレクト", RGB(250, 210, 70), RGB(200, 90, 20), RGB(255, 250, 200),
       kBand, {{44, 212, 524, 122}}},
      // The shops' lines above their grids stand too close together for an edge between any two
      // of them, so one deep band holds the heading and all of them. The kart shop's heading
      // stands high, so its band starts above the corner label, which moves into the band.
      {"KartShopFrame.dds", "KART SHOP  カートショップ", RGB(80, 200, 140), RGB(20, 90, 70), RGB(220, 255, 200),
       {0, 17, 640, 163}, {{44, 194, 332, 132}, {400, 196, 224, 143}}, {12, 24}},
      // The figure grid lies over the foot of the band; the buying lines have a panel under it.
      {"FigureShopFrame.dds", "FIGURE SHOP  フィギュアショップ", RGB(250, 170, 120), RGB(150, 60, 100),
       RGB(255, 230, 200), {0, 42, 640, 98}, {{90, 295, 330, 42}}},
      // Shown by the Time Attack ranking and by Free Drive's settings, so it names neither.
      {"TimeAttackRankingFrame.dds", "", RGB(60, 60, 120), RGB(20, 20, 50), RGB(120, 220, 255), kBand,
       {{120, 90, 400, 240}}},
      {"FreeDriveFrame.dds", "FREE DRIVE  フリードライブ", RGB(120, 220, 120), RGB(30, 110, 60),
       RGB(230, 255, 200), kBand, {{120, 94, 400, 190}}},
      {"MissionRunLevelSelectFrame.dds", "MISSION RUN  レベルセレクト", RGB(200, 80, 220), RGB(60, 20, 110),
       RGB(250, 200, 255), kBand, {{220, 165, 200, 140}}},
      {"MissionRunMissionSelectFrame.dds", "MISSION RUN  ミッションセレクト", RGB(150, 90, 230), RGB(40, 20, 100),
       RGB(220, 200, 255), kBand, {{50, 172, 250, 120}, {360, 172, 260, 120}}},
      // No heading here, and the credit lines rise through the whole screen: no band.
      {"StaffCredit.dds", "STAFF CREDIT  スタッフクレジット", RGB(20, 30, 80), RGB(80, 40, 110), RGB(255, 240, 180),
       {0, 0, 0, 0}, {}},
  };
  return looks;
}

const FrameLook* FindFrameLook(const std::string& file) {
  // An exact match on the file name; returns nullptr when nothing matches.
  for (const FrameLook& look : FrameLooks())
    if (file == look.file) return &look;
  return nullptr;
}

// Used both to draw the corner label and to size its mark in GetScreenLayout.
constexpr float kLabelSize = 11;
// The checkered strip along the bottom.
constexpr Panel kStrip = {0, 340, 640, 10};
// The stopwatch beside the ranking: its face's centre and radius.
constexpr Pt kWatchAt = {570, 200};
constexpr float kWatchRadius = 40;
// The star over the staff credits: centre and outer radius.
constexpr Pt kStarAt = {560, 70};
constexpr float kStarRadius = 24;

// Layers go from the back forward: gradient, stripes, scattered circles, band, checkered strip,
// outer frame, panels and then the label, so the label is never covered.
void PaintFrame(Canvas& c, const FrameLook& t, float k, uint32_t seed) {
  const float W = 640 * k, H = 360 * k;
  c.VerticalGradient(0, 0, W, H, t.top, t.bottom);
  // Diagonal stripes and soft circles.
  c.DiagonalStripes(40 * k, 18 * k, 0.6f, RGB(255, 255, 255, 14));
  // The seed comes from the file name, so each frame scatters its 14 circles in its own way, the
  // same way on every run.
  Lcg rng(seed);
  for (int i = 0; i < 14; ++i) {
    float x = rng.Next() * W, y = rng.Next() * H, r = (10 + rng.Next() * 40) * k;
    c.FillCircle(x, y, r, WithAlpha(t.accent, 26));
  }
  // Header band behind the title line and a checkered strip at the bottom.
  const Panel& b = t.band;
  if (b.h > 0) {
    c.FillRect(b.x * k, b.y * k, b.w * k, b.h * k, RGB(0, 0, 0, 90));
    c.FillRect(b.x * k, b.y * k, b.w * k, kBandLine * k, WithAlpha(t.accent, 220));
    c.FillRect(b.x * k, (b.y + b.h - kBandLine) * k, b.w * k, kBandLine * k, WithAlpha(t.accent, 220));
  }
  // A cell is 5 units: 64 columns 10 units wide cover the 640 width, and two rows of 5 fill the
  // strip from 340 to 350.
  const float cell = kStrip.h / 2;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 2; ++j)
      c.FillRect(i * 2 * cell * k, (kStrip.y + j * cell) * k, 2 * cell * k, cell * k,
                 (i + j) % 2 ? RGB(20, 20, 20, 160) : RGB(255, 255, 255, 160));
  c.RoundRectOutline(4 * k, 4 * k, W - 8 * k, H - 8 * k, 10 * k, 3 * k, WithAlpha(t.accent, 230));
  for (const Panel& p : t.panels) {
    // The panel radius and border width are shared with FindCrowding, which measures clearance
    // from the same outline.
    c.FillRoundRect(p.x * k, p.y * k, p.w * k, p.h * k, kPanelRadius * k, RGB(0, 0, 20, 120));
    c.RoundRectOutline(p.x * k, p.y * k, p.w * k, p.h * k, kPanelRadius * k, kPanelBorder * k,
                       WithAlpha(t.accent, 200));
  }
  TextStyle s = Style(kLabelSize * k, RGB(255, 255, 255, 200), RGB(0, 0, 0, 120), 1 * k);
  s.align = Align::Left;
  // An empty label draws nothing and, in GetScreenLayout, adds no mark.
  if (*t.label != '\0') DrawText(c, t.labelAt.x * k, t.labelAt.y * k, t.label, s);
}

Canvas PaintScreenFrame(const FrameLook& look, bool large) {
  const float k = large ? 2 : 1;
  Canvas c(int(640 * k), int(360 * k));
  const std::string name = look.file;
  uint32_t seed = 1;
  // The seed is a rolling hash: 31 times the previous value plus each byte. A one-letter name "A"
  // gives 1 * 31 + 65 = 96.
  for (char ch : name) seed = seed * 31 + uint8_t(ch);
  PaintFrame(c, look, k, seed);
  // Compared with the file name of the look that was passed in. A name unknown to PaintTexture
  // falls back to the last look, so it also gets these stars.
  if (name == "StaffCredit.dds") {
    Lcg rng(77);
    // The dots stay in the top 300 units, above the checkered strip.
    for (int i = 0; i < 160; ++i) {
      float x = rng.Next() * 640 * k, y = rng.Next() * 300 * k, r = (0.5f + rng.Next() * 1.5f) * k;
      c.FillCircle(x, y, r, RGB(255, 255, 230, int(120 + rng.Next() * 135)));
    }
    c.FillStar(kStarAt.x * k, kStarAt.y * k, kStarRadius * k, 10 * k, 5, 0.2f, RGB(255, 230, 120, 200));
  }
  if (name == "TimeAttackRankingFrame.dds") {
    // A stopwatch beside the ranking.
    const float x = kWatchAt.x * k, y = kWatchAt.y * k, r = kWatchRadius * k;
    c.FillCircle(x, y, r, RGB(230, 230, 240));
    c.Ring(x, y, r, 5 * k, RGB(80, 90, 120));
    c.FillRect(x - 8 * k, y - r - 10 * k, 16 * k, 10 * k, RGB(80, 90, 120));
    c.Line(x, y, x, y - 30 * k, 3 * k, RGB(220, 40, 40));
    c.Line(x, y, x + 20 * k, y + 10 * k, 3 * k, RGB(40, 40, 60));
  }
  return c;
}

void DrawTitleLogo(Canvas& c, float k, bool night) {
  const float W = 640 * k;
  // Swoosh behind the letters.
  c.FillEllipse(W / 2, 48 * k, 210 * k, 30 * k, night ? RGB(80, 40, 160, 170) : RGB(255, 255, 255, 170));
  c.FillPolygon({{W / 2 - 230 * k, 70 * k}, {W / 2 + 200 * k, 58 * k}, {W / 2 + 240 * k, 66 * k}, {W / 2 - 200 * k, 78 * k}},
                night ? RGB(120, 220, 255, 200) : RGB(255, 120, 40, 220));
  TextStyle s = Style(58 * k, night ? RGB(255, 240, 120) : RGB(255, 90, 140), night ? RGB(20, 10, 60) : RGB(255, 255, 255), 5 * k);
  // The title is drawn twice: first with a thick 5k edge, then with a fully transparent fill and a
  // thin 1.5k edge in a second colour, laid over the first as an inner outline.
  DrawTextInBox(c, 0, 14 * k, W, 68 * k, "クルリナ2", s);
  TextStyle s2 = Style(58 * k, RGB(0, 0, 0, 0), night ? RGB(255, 200, 80) : RGB(120, 30, 60), 1.5f * k);
  DrawTextInBox(c, 0, 14 * k, W, 68 * k, "クルリナ2", s2);
}

// The two karts on the title, each with its driver peeking out, out of the way of the prompt and
// the menu between them.
struct TitleKart {
  // In 640 by 360 units, like the other layout constants.
  Panel box;  // the box the kart fills
  int kart;
  // The centre of the driver's face, placed above the kart's seat.
  Pt face;
  float faceRadius;
  int figure;
};
// Kart looks 0 and 2 with figures 0 and 14. GetScreenLayout marks the union of each box and its
// face's reach.
constexpr TitleKart kTitleKarts[2] = {{{20, 250, 150, 100}, 0, {75, 258}, 16, 0},
                                      {{470, 262, 130, 86}, 2, {517, 272}, 14, 14}};

// The sun or the moon, and the clouds by the first of their four puffs, clear of the title's
// lines.
constexpr Pt kTitleSun = {560, 50};
constexpr float kTitleSunRadius = 30;
constexpr Pt kTitleMoon = {540, 60};
constexpr float kTitleMoonRadius = 26;
// Each cloud is four puffs from its point, 14 apart. Odd puffs sit 4 lower with radius 18 instead
// of 14.
constexpr Pt kTitleClouds[6] = {{153, 150}, {478, 150}, {32, 143}, {231, 46}, {44, 158}, {586, 140}};
// How far a cloud's puffs reach from its first one.
constexpr Panel kCloudReach = {-14, -18, 74, 40};

Canvas PaintTitle(bool large, bool night) {
  const float k = large ? 2 : 1;
  const float W = 640 * k, H = 360 * k;
  Canvas c{int(W), int(H)};
  if (night) {
    // The sky gradient covers only the top 70 percent, and the ground drawn below hides the rest.
    c.VerticalGradient(0, 0, W, H * 0.7f, RGB(10, 10, 40), RGB(60, 40, 110));
    Lcg rng(2024);
    for (int i = 0; i < 220; ++i)
      c.FillCircle(rng.Next() * W, rng.Next() * H * 0.6f, (0.4f + rng.Next()) * k, RGB(255, 255, 220, int(100 + rng.Next() * 155)));
    c.FillCircle(kTitleMoon.x * k, kTitleMoon.y * k, kTitleMoonRadius * k, RGB(255, 250, 210));
    // A sky-coloured disc, shifted up and to the right over the moon, leaves a crescent.
    c.FillCircle((kTitleMoon.x + 12) * k, (kTitleMoon.y - 6) * k, 24 * k, RGB(25, 20, 60));  // a crescent
  } else {
    c.VerticalGradient(0, 0, W, H * 0.7f, RGB(80, 160, 250), RGB(200, 235, 255));
    c.FillCircle(kTitleSun.x * k, kTitleSun.y * k, kTitleSunRadius * k, RGB(255, 250, 200));
    for (const Pt& cloud : kTitleClouds)
      for (int j = 0; j < 4; ++j)
        c.FillCircle((cloud.x + j * 14) * k, (cloud.y + (j % 2) * 4) * k, (14 + 4 * (j % 2)) * k,
                     RGB(255, 255, 255, 220));
  }
  // Hills, road and karts.
  Rgba hill = night ? RGB(30, 50, 60) : RGB(90, 190, 90);
  c.FillEllipse(120 * k, 270 * k, 260 * k, 80 * k, Shade(hill, 0.85f));
  c.FillEllipse(520 * k, 280 * k, 280 * k, 90 * k, hill);
  c.FillRect(0, 250 * k, W, H, night ? RGB(30, 45, 50) : RGB(110, 200, 100));
  // The road widens from 16 percent of the width at the horizon to wider than the canvas at the
  // bottom.
  c.FillPolygon({{W * 0.42f, 250 * k}, {W * 0.58f, 250 * k}, {W * 1.1f, H}, {-W * 0.1f, H}}, night ? RGB(50, 50, 60) : RGB(120, 120, 130));
  for (int i = 0; i < 6; ++i) {
    float t0 = i / 6.0f, t1 = t0 + 0.08f;
    // Squaring t spaces the dashes further apart toward the bottom. At k = 1, t = 0.5 gives y =
    // 250 + 110 * 0.25 = 277.5, and the half-width grows from 2 to 8.
    auto lerpY = [&](float t) { return 250 * k + (H - 250 * k) * t * t; };
    float y0 = lerpY(t0), y1 = lerpY(t1);
    float hw0 = 2 * k + 6 * k * t0, hw1 = 2 * k + 6 * k * t1;
    c.FillPolygon({{W / 2 - hw0, y0}, {W / 2 + hw0, y0}, {W / 2 + hw1, y1}, {W / 2 - hw1, y1}}, RGB(250, 250, 250, 200));
  }
  // Both karts go down before either face, so neither kart is painted over the other driver.
  for (const TitleKart& t : kTitleKarts)
    DrawKartSide(c, t.box.x * k, t.box.y * k, t.box.w * k, t.box.h * k, GetKartLook(t.kart), -1);
  for (const TitleKart& t : kTitleKarts)
    DrawFace(c, t.face.x * k, t.face.y * k, t.faceRadius * k, GetFigureLook(t.figure));
  // The night tint dims the scene before the logo is drawn, so the logo keeps its full colour.
  if (night) c.FillRect(0, 0, W, H, RGB(0, 0, 40, 40));
  DrawTitleLogo(c, k, night);
  return c;
}

Canvas PaintPause(bool large) {
  const float k = large ? 2 : 1;
  const float W = 640 * k, H = 360 * k;
  Canvas c(int(W), int(H), RGB(0, 0, 30, 120));
  // The panel sits below the pause symbol and the "PAUSE" heading.
  c.FillRoundRect(170 * k, 205 * k, 300 * k, 100 * k, 12 * k, RGB(0, 0, 0, 170));
  c.RoundRectOutline(170 * k, 205 * k, 300 * k, 100 * k, 12 * k, 2 * k, RGB(120, 200, 255, 230));
  // Pause symbol above the panel.
  c.FillCircle(W / 2, 150 * k, 44 * k, RGB(255, 255, 255, 60));
  c.FillRoundRect(W / 2 - 22 * k, 122 * k, 14 * k, 56 * k, 4 * k, RGB(255, 255, 255, 230));
  c.FillRoundRect(W / 2 + 8 * k, 122 * k, 14 * k, 56 * k, 4 * k, RGB(255, 255, 255, 230));
  DrawTextInBox(c, 0, 60 * k, W, 40 * k, "PAUSE", Style(30 * k, RGB(255, 255, 255, 230), RGB(30, 60, 140), 2 * k));
  return c;
}

// The mascot, a round purple creature with long ears, running to the left.
void DrawMascotRunning(Canvas& c, float x, float y, float w, int phase) {
  const Rgba body = RGB(170, 120, 230), dark = RGB(110, 70, 170), belly = RGB(250, 235, 255);
  // The drawing is designed in a frame 40 units wide; s scales it to w. phase 0, 1 or 2 sets the
  // leg angle to 0.5, 0 or -0.5 rad, and phase 1 also lifts everything by 3s.
  float cx = x + w / 2, s = w / 40.0f;
  float bob = (phase == 1 ? -3.0f : 0.0f) * s;
  float legA = phase == 0 ? 0.5f : phase == 1 ? 0.0f : -0.5f;
  // Legs.
  for (int side = -1; side <= 1; side += 2) {
    // side flips the angle, so the legs always swing in opposite directions.
    float a = legA * side;
    float hx = cx + side * 4 * s, hy = y + 92 * s + bob;
    float fx = hx + std::sin(a) * 16 * s, fy = hy + std::cos(a) * 16 * s;
    c.Line(hx, hy, fx, fy, 6 * s, dark);
    c.FillEllipse(fx - 3 * s, fy, 6 * s, 3.5f * s, RGB(250, 200, 60));
  }
  // Tail.
  c.FillCircle(cx + 13 * s, y + 82 * s + bob, 5 * s, belly);
  // Body and head.
  c.FillEllipse(cx, y + 78 * s + bob, 14 * s, 18 * s, body);
  c.FillEllipse(cx - 3 * s, y + 81 * s + bob, 8 * s, 12 * s, belly);
  // Ears.
  c.FillEllipse(cx - 2 * s, y + 22 * s + bob, 5 * s, 17 * s, body);
  c.FillEllipse(cx + 8 * s, y + 24 * s + bob, 5 * s, 16 * s, dark);
  c.FillEllipse(cx - 2 * s, y + 24 * s + bob, 2.5f * s, 12 * s, RGB(255, 180, 220));
  c.FillCircle(cx, y + 50 * s + bob, 16 * s, body);
  // Face toward the left.
  c.FillEllipse(cx - 7 * s, y + 48 * s + bob, 3 * s, 4.5f * s, RGB(30, 20, 50));
  c.FillCircle(cx - 8 * s, y + 46.5f * s + bob, 1.2f * s, RGB(255, 255, 255));
  c.FillEllipse(cx - 11 * s, y + 55 * s + bob, 3 * s, 2 * s, RGB(255, 150, 180));
  c.FillCircle(cx - 15.5f * s, y + 52 * s + bob, 1.6f * s, RGB(240, 90, 120));
  // Arms swinging.
  float armA = -legA;
  c.Line(cx, y + 72 * s + bob, cx - 8 * s + std::sin(armA) * 8 * s, y + 82 * s + bob, 4.5f * s, dark);
  // Star on the head.
  c.FillStar(cx + 6 * s, y + 36 * s + bob, 5 * s, 2 * s, 5, 0.2f, RGB(255, 230, 60));
}

// Scales a panel from 640 by 360 units by k, then moves every side out by `by` pixels; a negative
// `by` shrinks it. p = {44, 94, 300, 204}, k = 2, by = 3 gives (85, 185) to (691, 599).
Box Grown(const Panel& p, float k, float by) {
  return {p.x * k - by, p.y * k - by, (p.x + p.w) * k + by, (p.y + p.h) * k + by};
}

// The comparisons are strict, so boxes that only share an edge do not meet.
bool Meet(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Inside `outer` with its corners rounded by `radius`.
bool Holds(const Box& outer, float radius, const Box& inner) {
  // First the plain box test. Any inner corner outside the bounding box fails at once.
  if (inner.x0 < outer.x0 || inner.y0 < outer.y0 || inner.x1 > outer.x1 || inner.y1 > outer.y1) return false;
  // Then each corner of inner is measured from the nearest point of the rectangle of corner
  // centres, and any corner further than radius is cut off. With outer 0..100 and radius 10,
  // corner (1, 1) is about 12.7 from (10, 10), so the test fails.
  for (float x : {inner.x0, inner.x1})
    for (float y : {inner.y0, inner.y1}) {
      const float cx = std::clamp(x, outer.x0 + radius, outer.x1 - radius);
      const float cy = std::clamp(y, outer.y0 + radius, outer.y1 - radius);
      if (std::hypot(x - cx, y - cy) > radius) return false;
    }
  return true;
}

std::string Describe(const Panel& p) {
  char text[64];
  // %g drops trailing zeros, giving text like "44,94 300x204".
  std::snprintf(text, sizeof text, "%g,%g %gx%g", p.x, p.y, p.w, p.h);
  return text;
}

// The smallest panel that covers both.
Panel Union(const Panel& a, const Panel& b) {
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

}  // namespace

// Returns, in 640 by 360 units, the heading band, the panels and the marks (drawings that text
// must stay clear of) of one screen picture. Title screens get marks only.
ScreenLayout GetScreenLayout(const std::string& name) {
  ScreenLayout layout;
  if (name == "TitleScreen_Noon.dds" || name == "TitleScreen_Night.dds") {
    // The logo and its swoosh.
    layout.marks.push_back({90, 14, 470, 68});  // the logo on its swoosh
    if (name == "TitleScreen_Noon.dds") {
      layout.marks.push_back({kTitleSun.x - kTitleSunRadius, kTitleSun.y - kTitleSunRadius, 2 * kTitleSunRadius,
                              2 * kTitleSunRadius});
      for (const Pt& cloud : kTitleClouds)
        layout.marks.push_back({cloud.x + kCloudReach.x, cloud.y + kCloudReach.y, kCloudReach.w, kCloudReach.h});
    } else {
      layout.marks.push_back({kTitleMoon.x - kTitleMoonRadius, kTitleMoon.y - kTitleMoonRadius,
                              2 * kTitleMoonRadius, 2 * kTitleMoonRadius});
    }
    for (const TitleKart& t : kTitleKarts) {
      // Hair and shoulders reach this far round a face.
      const float r = t.faceRadius;
      // A face's hair and shoulders reach 1.65r to either side, 1.5r up and 2.15r down. For the
      // first kart, r = 16 gives {48.6, 234, 52.8, 58.4}, and its union with the kart box is {20,
      // 234, 150, 116}.
      layout.marks.push_back(Union(t.box, {t.face.x - 1.65f * r, t.face.y - 1.5f * r, 3.3f * r, 3.65f * r}));
    }
    return layout;
  }
  const FrameLook* look = FindFrameLook(name);
  // A name missing from the table gets an empty layout.
  if (look == nullptr) return layout;
  layout.band = look->band;
  layout.panels = look->panels;
  if (*look->label != '\0')
    layout.marks.push_back(
        {look->labelAt.x, look->labelAt.y, MeasureText(look->label, kLabelSize) + 2, kLabelSize + 2});
  // Every frame marks the checkered strip, including the one without a band.
  layout.marks.push_back(kStrip);
  if (name == "TimeAttackRankingFrame.dds")
    layout.marks.push_back({kWatchAt.x - kWatchRadius, kWatchAt.y - kWatchRadius - 10, 2 * kWatchRadius,
                            2 * kWatchRadius + 10});
  if (name == "StaffCredit.dds")
    layout.marks.push_back({kStarAt.x - kStarRadius, kStarAt.y - kStarRadius, 2 * kStarRadius, 2 * kStarRadius});
  return layout;
}

// box is in scaled pixels, and room is the extra clearance in 640 by 360 units. Returns one line
// for each problem, or an empty string when the box is clear.
std::string FindCrowding(const ScreenLayout& layout, float k, const Box& box, float room) {
  std::string found;
  // `in`: how far the lines reach inside the outline, `out`: outside it.
  auto edge = [&](const std::string& name, const Panel& p, float in, float out, float radius) {
    // A band or panel is fine if the box lies wholly inside it, inset past its lines plus room, or
    // wholly clear of it, grown past its lines plus room. Anything between straddles an edge.
    const float inset = (in + room) * k;
    // The corner radius shrinks by the same inset, and never below 0.
    if (Holds(Grown(p, k, -inset), std::max(0.0f, radius * k - inset), box)) return;
    if (!Meet(Grown(p, k, (out + room) * k), box)) return;
    found += "on an edge of " + name + " " + Describe(p) + "\n";
  };
  // The band's lines lie inside it, kBandLine deep, so nothing reaches outside.
  if (layout.band.h > 0) edge("the band", layout.band, kBandLine, 0, 0);
  for (size_t i = 0; i < layout.panels.size(); ++i)
    edge("panel " + std::to_string(i), layout.panels[i], kPanelBorder / 2, kPanelBorder / 2, kPanelRadius);
  for (const Panel& mark : layout.marks)
    if (Meet(Grown(mark, k, room * k), box)) found += "on the drawing at " + Describe(mark) + "\n";
  return found;
}

Canvas PaintTexture(const TextureFile& tex, bool large) {
  const std::string& n = tex.name;
  // Fixed names go first. Every other name is taken as a screen frame.
  if (n == "TitleScreen_Noon.dds") return PaintTitle(large, false);
  if (n == "TitleScreen_Night.dds") return PaintTitle(large, true);
  if (n == "SpeedMeter.dds") return PaintSpeedMeter(large);
  if (n == "Rank.dds") return PaintRank(large);
  if (n == "Item.dds") return PaintItem(large);
  if (n == "ItemWaku.dds") return PaintItemWaku(large);
  if (n == "Position2D.dds") return PaintPosition2D(large);
  if (n == "CountDown.dds") return PaintCountDown(large);
  if (n == "Figure.dds") return PaintFigureAtlas(large);
  if (n == "Kart.dds") return PaintKartAtlas(large);
  if (n == "GP_Cup.dds") return PaintCupAtlas(large);
  if (n == "Pause.dds") return PaintPause(large);
  const FrameLook* look = FindFrameLook(n);
  // An unknown name is painted with the last look, the staff credit frame.
  return PaintScreenFrame(look != nullptr ? *look : FrameLooks().back(), large);
}

Canvas PaintLoadingPicture(const LoadingPicture& p) {
  Canvas c(p.w, p.h);
  // Mascot pictures hold three 40 by 120 frames side by side, phases 0 to 2, each clipped to its
  // own frame.
  if (p.path.find("Sorubel") != std::string::npos) {
    for (int i = 0; i < 3; ++i) {
      c.SetClip(40 * i, 0, 40, 120);
      DrawMascotRunning(c, 40.0f * i, 0, 40, i);
    }
    c.ResetClip();
  } else {
    // Any other path gets the loading panel, with its text drawn at fixed coordinates.
    c.FillRoundRect(4, 30, 192, 60, 14, RGB(0, 40, 60, 170));
    c.RoundRectOutline(4, 30, 192, 60, 14, 2, RGB(0, 255, 192));
    DrawTextInBox(c, 4, 32, 192, 34, "しばらくお待ちください", Style(17, kWhite, RGB(0, 80, 60), 2));
    DrawTextInBox(c, 4, 62, 192, 24, "NOW LOADING...", Style(13, RGB(0, 255, 192)));
  }
  return c;
}

}  // namespace datagen
