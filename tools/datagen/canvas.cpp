/*
 * Paints RGBA pixels into a row-major byte buffer, four bytes per pixel, and every drawing call
 * writes through Set or Blend so the clip rectangle applies. Most shapes are written as
 * signed-distance lambdas handed to FillSdf, which turns the distance at each pixel centre into
 * coverage. Blend then composites source-over with that coverage. Polygon shapes get their
 * distance from PolygonSdf. StarPoints and RegularPolygon build the point lists those shapes take.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace datagen {
namespace {

// Rounds to nearest and saturates: 127.6 gives 128, -3 gives 0 and 300 gives 255.
uint8_t ClampByte(float v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return uint8_t(v + 0.5f);
}

// Projects the point onto the segment, with t clamped to 0..1 so points past an end measure to
// that endpoint. A zero-length segment uses t = 0. Example: a=(0,0), b=(10,0), p=(15,3) gives t
// 1.5, clamped to 1, so the distance is sqrt(25+9), about 5.83.
float SegmentDistance(float px, float py, Pt a, Pt b) {
  float vx = b.x - a.x, vy = b.y - a.y;
  float wx = px - a.x, wy = py - a.y;
  float len2 = vx * vx + vy * vy;
  float t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  float dx = wx - vx * t, dy = wy - vy * t;
  return std::sqrt(dx * dx + dy * dy);
}

// Distance to the nearest edge, made negative inside by an even-odd crossing count, so regions a
// self-crossing outline covers twice count as outside. Callers pass at least two points.
float PolygonSdf(const std::vector<Pt>& pts, float px, float py) {
  float d = 1e30f;
  bool inside = false;
  size_t n = pts.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    d = std::min(d, SegmentDistance(px, py, pts[j], pts[i]));
    const Pt& a = pts[i];
    const Pt& b = pts[j];
    // The division runs only when the two y tests differ, so the edge is never horizontal and the
    // divisor is never zero.
    if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside ? -d : d;
}

// Padding widens the box so the one-pixel anti-aliased fringe, and for outlines the stroke width,
// fall inside it.
void Bounds(const std::vector<Pt>& pts, float pad, float* x0, float* y0, float* x1, float* y1) {
  *x0 = *y0 = 1e30f;
  *x1 = *y1 = -1e30f;
  for (const Pt& p : pts) {
    *x0 = std::min(*x0, p.x);
    *y0 = std::min(*y0, p.y);
    *x1 = std::max(*x1, p.x);
    *y1 = std::max(*y1, p.y);
  }
  *x0 -= pad;
  *y0 -= pad;
  *x1 += pad;
  *y1 += pad;
}

}  // namespace

// Because t is clamped, callers may pass ratios above 1 and get b. For example, RadialGradient's
// corner pixels get the outer colour. Mixing 0 and 200 at t = 0.25 gives 50.
Rgba Mix(Rgba a, Rgba b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return Rgba{ClampByte(a.r + (b.r - a.r) * t), ClampByte(a.g + (b.g - a.g) * t),
              ClampByte(a.b + (b.b - a.b) * t), ClampByte(a.a + (b.a - a.a) * t)};
}

// Alpha is kept. A factor above 1 brightens until each channel saturates at 255.
Rgba Shade(Rgba c, float f) { return Rgba{ClampByte(c.r * f), ClampByte(c.g * f), ClampByte(c.b * f), c.a}; }

Rgba WithAlpha(Rgba c, int a) {
  c.a = uint8_t(std::clamp(a, 0, 255));
  return c;
}

// The clip is reset before anything else so it covers the whole new size. The fill is stored as
// given without blending, so a translucent fill keeps its alpha.
Canvas::Canvas(int w, int h, Rgba fill) : w_(w), h_(h), px_(size_t(w) * h * 4) {
  ResetClip();
  for (int i = 0; i < w * h; ++i) {
    px_[i * 4 + 0] = fill.r;
    px_[i * 4 + 1] = fill.g;
    px_[i * 4 + 2] = fill.b;
    px_[i * 4 + 3] = fill.a;
  }
}

// The rectangle is intersected with the canvas. A rectangle wholly outside leaves max <= min, and
// every drawing call then writes nothing.
void Canvas::SetClip(int x, int y, int w, int h) {
  cx0_ = std::max(0, x);
  cy0_ = std::max(0, y);
  cx1_ = std::min(w_, x + w);
  cy1_ = std::min(h_, y + h);
}

void Canvas::ResetClip() {
  cx0_ = cy0_ = 0;
  cx1_ = w_;
  cy1_ = h_;
}

// Reads ignore the clip. Outside the canvas they return transparent black, which Draw then skips.
Rgba Canvas::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return Rgba{0, 0, 0, 0};
  const uint8_t* p = &px_[(size_t(y) * w_ + x) * 4];
  return Rgba{p[0], p[1], p[2], p[3]};
}

void Canvas::Set(int x, int y, Rgba c) {
  if (x < cx0_ || y < cy0_ || x >= cx1_ || y >= cy1_) return;
  uint8_t* p = &px_[(size_t(y) * w_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

// Source-over on straight (non-premultiplied) colour: each channel is weighted by its alpha and
// divided by the result alpha. Half coverage of opaque red over opaque blue gives (128,0,128,255).
// Over a fully transparent pixel it gives (255,0,0,128), so colours do not darken at anti-aliased
// edges.
void Canvas::Blend(int x, int y, Rgba c, float coverage) {
  if (x < cx0_ || y < cy0_ || x >= cx1_ || y >= cy1_) return;
  float sa = c.a / 255.0f * std::clamp(coverage, 0.0f, 1.0f);
  if (sa <= 0) return;
  uint8_t* p = &px_[(size_t(y) * w_ + x) * 4];
  float da = p[3] / 255.0f;
  float oa = sa + da * (1 - sa);
  if (oa <= 0) return;
  auto ch = [&](int i, uint8_t s) { p[i] = ClampByte((s * sa + p[i] * da * (1 - sa)) / oa); };
  ch(0, c.r);
  ch(1, c.g);
  ch(2, c.b);
  p[3] = ClampByte(oa * 255);
}

void Canvas::Fill(Rgba c) { FillRect(0, 0, float(w_), float(h_), c); }

// Edge pixels get the fraction of the pixel the rectangle covers. For x = 0.5 and w = 2, pixels 0,
// 1 and 2 get coverage 0.5, 1 and 0.5.
void Canvas::FillRect(float x, float y, float w, float h, Rgba c) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  int x1 = int(std::ceil(x + w)), y1 = int(std::ceil(y + h));
  for (int py = y0; py < y1; ++py) {
    float cy = std::min(float(py + 1), y + h) - std::max(float(py), y);
    for (int px = x0; px < x1; ++px) {
      float cx = std::min(float(px + 1), x + w) - std::max(float(px), x);
      Blend(px, py, c, cx * cy);
    }
  }
}

// Goes through Set, so the clip still applies even though nothing is blended.
void Canvas::ClearRect(int x, int y, int w, int h, Rgba c) {
  for (int py = y; py < y + h; ++py)
    for (int px = x; px < x + w; ++px) Set(px, py, c);
}

// One 1-pixel row per integer row, with t running from 0 at y to 1 at y + h - 1. When h <= 1 the
// top colour is used alone.
void Canvas::VerticalGradient(float x, float y, float w, float h, Rgba top, Rgba bottom) {
  for (int py = int(y); py < int(y + h); ++py) {
    float t = h > 1 ? (py - y) / (h - 1) : 0;
    FillRect(x, float(py), w, 1, Mix(top, bottom, t));
  }
}

void Canvas::HorizontalGradient(float x, float y, float w, float h, Rgba left, Rgba right) {
  for (int px = int(x); px < int(x + w); ++px) {
    float t = w > 1 ? (px - x) / (w - 1) : 0;
    FillRect(float(px), y, 1, h, Mix(left, right, t));
  }
}

// The box is padded one pixel past the radius for the soft edge. Coverage comes from the centre
// distance, and colour from d / r, which Mix clamps.
void Canvas::RadialGradient(float cx, float cy, float r, Rgba inner, Rgba outer) {
  for (int py = int(cy - r) - 1; py <= int(cy + r) + 1; ++py)
    for (int px = int(cx - r) - 1; px <= int(cx + r) + 1; ++px) {
      float dx = px + 0.5f - cx, dy = py + 0.5f - cy;
      float d = std::sqrt(dx * dx + dy * dy);
      float cov = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
      if (cov > 0) Blend(px, py, Mix(inner, outer, d / r), cov);
    }
}

void Canvas::DiagonalStripes(float period, float width, float slope, Rgba c) {
  for (int py = cy0_; py < cy1_; ++py)
    for (int px = cx0_; px < cx1_; ++px) {
      float u = std::fmod(px + 0.5f + (py + 0.5f) * slope, period);
      if (u < 0) u += period;
      float cov = std::clamp(width * 0.5f + 0.5f - std::fabs(u - width * 0.5f), 0.0f, 1.0f);
      if (cov > 0) Blend(px, py, c, cov);
    }
}

void Canvas::FillCircle(float cx, float cy, float r, Rgba c) {
  FillSdf(cx - r, cy - r, cx + r, cy + r,
          [=](float x, float y) { return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r; }, c);
}

// Distance from the circle of radius r, minus half the thickness, gives a band t wide centred on
// r.
void Canvas::Ring(float cx, float cy, float r, float t, Rgba c) {
  FillSdf(cx - r - t, cy - r - t, cx + r + t, cy + r + t,
          [=](float x, float y) {
            return std::fabs(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r) - t * 0.5f;
          },
          c);
}

// Scaling the normalised distance by the smaller radius keeps the edge about one pixel soft. The
// distance is exact only when rx equals ry.
void Canvas::FillEllipse(float cx, float cy, float rx, float ry, Rgba c) {
  float m = std::min(rx, ry);
  FillSdf(cx - rx, cy - ry, cx + rx, cy + ry,
          [=](float x, float y) {
            float nx = (x - cx) / rx, ny = (y - cy) / ry;
            return (std::sqrt(nx * nx + ny * ny) - 1) * m;
          },
          c);
}

// Box distance with rounded corners. The radius is capped at half the shorter side, so an
// oversized radius gives a capsule or circle.
static float RoundRectSdf(float px, float py, float x, float y, float w, float h, float r) {
  float hx = w * 0.5f, hy = h * 0.5f;
  r = std::min(r, std::min(hx, hy));
  float qx = std::fabs(px - (x + hx)) - (hx - r);
  float qy = std::fabs(py - (y + hy)) - (hy - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

void Canvas::FillRoundRect(float x, float y, float w, float h, float r, Rgba c) {
  FillSdf(x, y, x + w, y + h, [=](float px, float py) { return RoundRectSdf(px, py, x, y, w, h, r); }, c);
}

void Canvas::RoundRectOutline(float x, float y, float w, float h, float r, float t, Rgba c) {
  FillSdf(x - t, y - t, x + w + t, y + h + t,
          [=](float px, float py) { return std::fabs(RoundRectSdf(px, py, x, y, w, h, r)) - t * 0.5f; }, c);
}

// The side strips are shortened by 2t so the corners are not covered twice, which would stack a
// translucent colour.
void Canvas::RectOutline(float x, float y, float w, float h, float t, Rgba c) {
  FillRect(x, y, w, t, c);
  FillRect(x, y + h - t, w, t, c);
  FillRect(x, y + t, t, h - 2 * t, c);
  FillRect(x + w - t, y + t, t, h - 2 * t, c);
}

// A capsule around the segment, so the ends are rounded and half the thickness reaches past each
// endpoint.
void Canvas::Line(float x0, float y0, float x1, float y1, float t, Rgba c) {
  Pt a{x0, y0}, b{x1, y1};
  FillSdf(std::min(x0, x1) - t, std::min(y0, y1) - t, std::max(x0, x1) + t, std::max(y0, y1) + t,
          [=](float px, float py) { return SegmentDistance(px, py, a, b) - t * 0.5f; }, c);
}

// Fewer than three points encloses nothing, so nothing is drawn.
void Canvas::FillPolygon(const std::vector<Pt>& pts, Rgba c) {
  if (pts.size() < 3) return;
  float x0, y0, x1, y1;
  Bounds(pts, 1, &x0, &y0, &x1, &y1);
  FillSdf(x0, y0, x1, y1, [&](float px, float py) { return PolygonSdf(pts, px, py); }, c);
}

void Canvas::PolygonOutline(const std::vector<Pt>& pts, float t, Rgba c) {
  if (pts.size() < 2) return;
  float x0, y0, x1, y1;
  Bounds(pts, t + 1, &x0, &y0, &x1, &y1);
  FillSdf(x0, y0, x1, y1, [&](float px, float py) { return std::fabs(PolygonSdf(pts, px, py)) - t * 0.5f; },
          c);
}

void Canvas::FillStar(float cx, float cy, float ro, float ri, int n, float angle, Rgba c) {
  FillPolygon(StarPoints(cx, cy, ro, ri, n, angle), c);
}

// The clip applies at the destination. Fully transparent source pixels are skipped; all others
// blend at full coverage.
void Canvas::Draw(const Canvas& src, int dx, int dy) {
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      Rgba c = src.Get(x, y);
      if (c.a) Blend(dx + x, dy + y, c, 1.0f);
    }
}

// Produces 2n points, alternating outer and inner radius every pi / n radians. The first point is
// straight up, then turned by angle.
std::vector<Pt> StarPoints(float cx, float cy, float ro, float ri, int n, float angle) {
  std::vector<Pt> pts;
  for (int i = 0; i < n * 2; ++i) {
    float a = angle + float(M_PI) * i / n - float(M_PI) / 2;
    float r = (i % 2) ? ri : ro;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

// The first vertex is straight up, with the rest spaced 2pi / sides apart, turned by angle.
std::vector<Pt> RegularPolygon(float cx, float cy, float r, int sides, float angle) {
  std::vector<Pt> pts;
  for (int i = 0; i < sides; ++i) {
    float a = angle + 2 * float(M_PI) * i / sides - float(M_PI) / 2;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

}  // namespace datagen
