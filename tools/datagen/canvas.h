#pragma once
// RGBA drawing surface for the generated pictures: anti-aliased shapes by signed distance.
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};
constexpr Rgba RGB(int r, int g, int b, int a = 255) {
  return Rgba{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
}
Rgba Mix(Rgba a, Rgba b, float t);
Rgba Shade(Rgba c, float factor);  // multiplies r, g, b
Rgba WithAlpha(Rgba c, int a);

struct Pt {
  float x = 0, y = 0;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int w, int h, Rgba fill = RGB(0, 0, 0, 0));
  int width() const { return w_; }
  int height() const { return h_; }
  std::vector<uint8_t>& pixels() { return px_; }
  const std::vector<uint8_t>& pixels() const { return px_; }
  Rgba Get(int x, int y) const;
  void Set(int x, int y, Rgba c);
  // Source-over blend of c with extra coverage 0..1.
  void Blend(int x, int y, Rgba c, float coverage);

  // Restricts every drawing operation to a rectangle (cells never bleed into neighbours).
  void SetClip(int x, int y, int w, int h);
  void ResetClip();

  void Fill(Rgba c);
  void FillRect(float x, float y, float w, float h, Rgba c);
  void ClearRect(int x, int y, int w, int h, Rgba c = RGB(0, 0, 0, 0));  // replaces, no blend
  void VerticalGradient(float x, float y, float w, float h, Rgba top, Rgba bottom);
  void HorizontalGradient(float x, float y, float w, float h, Rgba left, Rgba right);
  void RadialGradient(float cx, float cy, float r, Rgba inner, Rgba outer);  // clipped disc

  // Signed-distance shapes (negative inside), edge anti-aliased over one pixel.
  template <typename Sdf>
  void FillSdf(float x0, float y0, float x1, float y1, const Sdf& sdf, Rgba c);
  // Stripes of the given width every period pixels along x, leaning by slope (x per y).
  void DiagonalStripes(float period, float width, float slope, Rgba c);
  void FillCircle(float cx, float cy, float r, Rgba c);
  void Ring(float cx, float cy, float r, float thickness, Rgba c);
  void FillEllipse(float cx, float cy, float rx, float ry, Rgba c);
  void FillRoundRect(float x, float y, float w, float h, float radius, Rgba c);
  void RoundRectOutline(float x, float y, float w, float h, float radius, float thickness, Rgba c);
  void RectOutline(float x, float y, float w, float h, float thickness, Rgba c);
  void Line(float x0, float y0, float x1, float y1, float thickness, Rgba c);
  void FillPolygon(const std::vector<Pt>& pts, Rgba c);
  void PolygonOutline(const std::vector<Pt>& pts, float thickness, Rgba c);
  void FillStar(float cx, float cy, float rOuter, float rInner, int points, float angle, Rgba c);

  // Copies another canvas in (source-over).
  void Draw(const Canvas& src, int dx, int dy);

 private:
  int w_ = 0, h_ = 0;
  int cx0_ = 0, cy0_ = 0, cx1_ = 0, cy1_ = 0;  // clip, exclusive max
  std::vector<uint8_t> px_;
};

template <typename Sdf>
void Canvas::FillSdf(float x0, float y0, float x1, float y1, const Sdf& sdf, Rgba c) {
  int ix0 = x0 < cx0_ ? cx0_ : int(x0) - 1, iy0 = y0 < cy0_ ? cy0_ : int(y0) - 1;
  int ix1 = x1 + 2 > cx1_ ? cx1_ : int(x1) + 2, iy1 = y1 + 2 > cy1_ ? cy1_ : int(y1) + 2;
  if (ix0 < cx0_) ix0 = cx0_;
  if (iy0 < cy0_) iy0 = cy0_;
  for (int py = iy0; py < iy1; ++py)
    for (int px = ix0; px < ix1; ++px) {
      float cov = 0.5f - sdf(px + 0.5f, py + 0.5f);
      if (cov > 0) Blend(px, py, c, cov > 1 ? 1.0f : cov);
    }
}

std::vector<Pt> StarPoints(float cx, float cy, float rOuter, float rInner, int points, float angle);
std::vector<Pt> RegularPolygon(float cx, float cy, float r, int sides, float angle);

}  // namespace datagen
