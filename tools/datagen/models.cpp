// Every model of the game. Sizes are in file units chosen so that, at the scale the game gives
// each model, it matches the distances the race uses (kart collision radius 5, item touch
// radii 10 to 50, round obstacle push radius 105, stone radius 25). Karts face +z; figures,
// the mascot, the engine-class sample and the jump pad face -z (toward the viewer).
#include "models.h"

#include <cmath>

#include "looks.h"
#include "shapes.h"

namespace datagen {
namespace {

constexpr float kPi = 3.14159265f;

// Copies the colour's r, g and b into Mat and leaves out its own alpha channel, so transparency
// comes only from the alpha argument, which is opaque by default.
MaterialSpec FromRgba(const char* name, Rgba c, float alpha = 1) { return Mat(name, c.r, c.g, c.b, alpha); }

// The driver figure sits this high above its origin (file units at 1/15: 2.8 world units), and
// the race draws that origin 4 above the kart's ground point: the kart's seat (file units at
// 0.05) meets it there.
constexpr float kFigureSeat = 42;
constexpr float kKartSeatTop = (4 + kFigureSeat / 15) * 20;

// --- Karts ---------------------------------------------------------------------------------

// Kart facing +z, wheels on y = 0, about 200 long and 150 wide (10 x 7.5 at scale 0.05).
// seatTop: height of the seat, where the driver figure sits.
void BuildKart(ModelBuilder& b, int frame, const KartLook& look, const Place& base, bool computer,
               float seatTop) {
  // The order of the AddMaterial calls fixes the material indices. Body is added first, then brake
  // light and glow, so they land on the indices 1 and 2 that the comments below say the game
  // relies on. Adding another material before mGlow would shift them.
  MaterialSpec body = FromRgba("Body", look.body);
  // Only the Gold pattern gets a coloured highlight with power 30. Every other pattern keeps Mat's
  // plain specular.
  if (look.pattern == KartPattern::Gold) {
    body.specular = {1, 0.9f, 0.6f, 1};
    body.power = 30;
  }
  // The grey panel picture from PaintModelTexture, tinted by the material colour, so one picture
  // serves every kart look.
  body.texture = "KartBody.dds";
  int mBody = b.AddMaterial(body);
  int mBrake = b.AddMaterial(Mat("BrakeLight", 120, 20, 20));  // 1: the game lights it while braking
  // 2: the game sets its glow colour. On the computer kart it is the whole bodywork, so the
  // glow, which follows each kart's speed, shows from every side.
  MaterialSpec glow = computer ? Mat("Glow", 120, 120, 130) : Mat("Glow", 40, 40, 50);
  // Textured only on the computer kart, because only there does the glow material cover the
  // bodywork panels.
  if (computer) glow.texture = "KartBody.dds";
  int mGlow = b.AddMaterial(glow);
  // Parts drawn with mPanels take the body colour on player karts and the game-driven glow on the
  // computer kart. The floor and seat tower always keep mBody.
  const int mPanels = computer ? mGlow : mBody;
  int mTyre = b.AddMaterial(Mat("Tyre", 30, 30, 35));
  int mTrim = b.AddMaterial(FromRgba("Trim", look.trim));
  int mSeat = b.AddMaterial(Mat("Seat", 50, 50, 60));
  int mMetal = b.AddMaterial(Mat("Metal", 190, 190, 200));
  // Each part's Place has base as its parent, so turning or scaling base moves the whole kart.
  // HaikiSample uses this to turn the kart round and enlarge it.
  auto P = [&](float x, float y, float z, float ax = 0, float ay = 0, float az = 0) {
    Place p = At(x, y, z, ax, ay, az);
    p.parent = &base;
    return p;
  };
  b.Use(frame, mBody);
  // The floor spans y 17 to 31. The seat tower below starts from its top at 31.
  b.Box(P(0, 24, 0), {110, 14, 190});       // floor
  b.Use(frame, mPanels);
  b.Box(P(0, 40, 58), {84, 26, 76});        // nose
  b.Box(P(0, 32, 100), {120, 16, 16});      // front bumper
  b.Box(P(0, 82, -96), {140, 6, 26});       // spoiler
  // Rainbow karts swap the two solid pods for coloured layers, and every other pattern keeps the
  // plain pods.
  if (look.pattern != KartPattern::Rainbow) {
    b.Box(P(56, 38, -8), {30, 30, 104});    // side pods
    b.Box(P(-56, 38, -8), {30, 30, 104});
  } else {
    // A 5-high band starts at y 25.5 and each next one is 5 higher, so the six stacked bands fill
    // 23 to 53, the same span as the 30-high pod centred at 38 that they replace.
    static const Rgba kBands[6] = {RGB(240, 60, 60), RGB(250, 160, 40), RGB(250, 230, 60),
                                   RGB(70, 200, 90), RGB(60, 140, 240), RGB(150, 80, 220)};
    for (int i = 0; i < 6; ++i) {
      // Adds a new material for each band, after the fixed indices 0 to 2, so the game's brake and
      // glow slots stay where they are.
      b.Use(frame, b.AddMaterial(FromRgba("Rainbow", kBands[i])));
      b.Box(P(56, 25.5f + i * 5, -8), {30, 5, 104});
      b.Box(P(-56, 25.5f + i * 5, -8), {30, 5, 104});
    }
  }
  b.Use(frame, mTrim);
  b.Box(P(0, 54, 58), {60, 3, 60});         // bonnet stripe
  b.Box(P(50, 72, -96), {8, 24, 10});       // spoiler posts
  b.Box(P(-50, 72, -96), {8, 24, 10});
  b.Box(P(0, 48, -78), {70, 32, 30});       // engine cover
  // The driver figure sits on a raised seat, as high as the race draws it above the kart.
  b.Use(frame, mBody);
  // The box runs from the floor top at 31 up to seatTop, whatever seat height the caller passes.
  // For the race kart (136) it is centred at 83.5 and 105 tall. For HaikiSample's seat of 56 it is
  // centred at 43.5 and 25 tall.
  b.Box(P(0, (31 + seatTop) / 2, 4), {62, seatTop - 31, 58});            // seat tower
  b.Use(frame, mSeat);
  b.Cylinder(P(0, seatTop - 3, 4), 38, 38, 6, b.Seg(20));                 // seat
  b.Box(P(0, seatTop + 8, -30), {56, 28, 8});                           // back rest
  b.Use(frame, mMetal);
  b.Cylinder(P(0, 58, 42, -0.9f, 0, 0), 3, 3, 34, b.Seg(8));             // steering column
  b.Torus(P(0, 70, 34, -0.6f, 0, 0), 14, 3, b.Seg(16), b.Seg(6));        // steering wheel
  b.Cylinder(P(20, 46, -100, kPi / 2, 0, 0), 7, 9, 20, b.Seg(10));       // exhausts
  b.Cylinder(P(-20, 46, -100, kPi / 2, 0, 0), 7, 9, 20, b.Seg(10));
  // The four wheels. sz < 0 means the rear axle at z = -66, which gets larger tyres (radius 26,
  // width 30) than the front (22, 24). Centring each at y = r puts the tyre bottoms on y = 0.
  for (int sx = -1; sx <= 1; sx += 2)
    for (int sz = -1; sz <= 1; sz += 2) {
      float r = sz < 0 ? 26 : 22;
      b.Use(frame, mTyre);
      // Turning a quarter turn about z lays the cylinder's axis along x, the axle direction.
      b.Cylinder(P(sx * 66.0f, r, sz * 66.0f, 0, 0, kPi / 2), r, r, sz < 0 ? 30 : 24, b.Seg(16));
      b.Use(frame, mMetal);
      // The hub is pushed out along x by about half the tyre width: 15.5 for the 30-wide rear tyre
      // and 12.5 for the 24-wide front one. This puts the thin disc at the tyre's outer side.
      b.Cylinder(P(sx * (66.0f + (sz < 0 ? 15.5f : 12.5f)), r, sz * 66.0f, 0, 0, kPi / 2), r * 0.5f, r * 0.5f, 2, b.Seg(12));
    }
  b.Use(frame, mBrake);
  b.Box(P(30, 48, -94), {22, 10, 4});
  b.Box(P(-30, 48, -94), {22, 10, 4});
  b.Use(frame, mGlow);
  // At x = ±73 these strips sit just outside the side pods' outer faces at ±71 (56 + 15), so they
  // stay visible.
  b.Box(P(73, 18, -8), {4, 6, 150});        // glow strips along the sides
  b.Box(P(-73, 18, -8), {4, 6, 150});
  // Just ahead of the front bumper's face at z 108.
  b.Box(P(0, 42, 109), {100, 6, 3});
  // Patterns on the side pods.
  if (look.pattern == KartPattern::Stars || look.pattern == KartPattern::Dots || look.pattern == KartPattern::Flowers) {
    // Pattern materials come after the fixed indices, so the brake and glow slots are untouched.
    int mPat = b.AddMaterial(FromRgba("Pattern", look.trim));
    int mCentre = b.AddMaterial(Mat("PatternCentre", 255, 220, 60));
    for (int sx = -1; sx <= 1; sx += 2)
      for (int i = 0; i < 3; ++i) {
        // Three decorations per side, at z -44, -10 and 24. x = ±71.5 is half a unit outside the
        // pod face at ±71.
        float z = -44 + i * 34.0f, x = sx * 71.5f;
        b.Use(frame, mPat);
        if (look.pattern == KartPattern::Stars) {
          std::vector<V3> star;
          for (int k = 0; k < 10; ++k) {
            // Ten corner points that alternate between an outer radius of 11 and an inner radius
            // of 4.5, stepping by a tenth of a turn. For k = 0 the angle is -π/2, and -sin of it
            // gives y = +11, so the first point is the top tip.
            float a = kPi * k / 5 - kPi / 2, r = k % 2 ? 4.5f : 11;
            star.push_back({r * std::cos(a), -r * std::sin(a), 0});
          }
          // The quarter turn about y, signed by the side, turns the flat star to face outward on
          // either side of the kart.
          b.Prism(P(x, 38, z, 0, sx * kPi / 2, 0), star, 2);
        } else if (look.pattern == KartPattern::Dots) {
          b.Sphere(P(x, 38, z), {2, 9, 9}, b.Seg(10), b.Seg(6));
        } else {
          // Five petals on a ring of radius 6 around each flower's centre, in the pod's side plane
          // (y and z).
          for (int k = 0; k < 5; ++k) {
            float a = k * 2 * kPi / 5;
            b.Sphere(P(x, 38 + 6 * std::sin(a), z + 6 * std::cos(a)), {2, 4, 4}, b.Seg(8), b.Seg(4));
          }
          b.Use(frame, mCentre);
          // The centre is pushed 0.5 further out than the petals so it shows in front of them.
          b.Sphere(P(x + sx * 0.5f, 38, z), {2, 3, 3}, b.Seg(8), b.Seg(4));
        }
      }
  }
}

// --- Figures -------------------------------------------------------------------------------

// Figure facing -z, sitting cross-legged on kFigureSeat, its head about 10 units above the
// origin: the previews put the origin on the floor of their camera's view, so the figure has to
// sit well above it to stay inside the panel.
void BuildFigure(ModelBuilder& b, int frame, const FigureLook& f, const Place& base) {
  // The figure's height scales only the y of each part's position, measured from the seat line.
  // Sizes and x or z positions are unchanged, so taller figures spread their parts further apart
  // without growing them.
  const float s = f.height;
  // Body-unit y that P maps to kFigureSeat for any height. For example, the head centre at 92
  // lands at (92 - 20) · s + 42, which is 114 for s = 1 and 106.8 for s = 0.9.
  const float kSeatLine = 20;  // y of the legs' underside in the body's own units
  int mSkin = b.AddMaterial(FromRgba("Skin", f.skinColor));
  int mHair = b.AddMaterial(FromRgba("Hair", f.hairColor));
  int mOutfit = b.AddMaterial(FromRgba("Outfit", f.outfitColor));
  int mAccent = b.AddMaterial(FromRgba("Accent", f.accentColor));
  int mEye = b.AddMaterial(FromRgba("Eye", f.eyeColor));
  int mWhite = b.AddMaterial(Mat("White", 250, 250, 250));
  int mShoe = b.AddMaterial(Mat("Shoes", 90, 50, 40));
  // Girls' legs show skin. Other figures get trousers in a darker shade of the outfit.
  int mLegs = f.girl ? mSkin : b.AddMaterial(FromRgba("Trousers", Shade(f.outfitColor, 0.55f)));
  auto P = [&](float x, float y, float z, float ax = 0, float ay = 0, float az = 0) {
    Place p = At(x, (y - kSeatLine) * s + kFigureSeat, z, ax, ay, az);
    p.parent = &base;
    return p;
  };
  const int seg = b.Seg(16), ring = b.Seg(10);
  // Legs crossed in front: thighs out to the knees, each shin back across to the other side.
  auto limb = [&](V3 from, V3 to, float r0, float r1) {
    V3 d = to - from, m = (from + to) * 0.5f;
    b.Cylinder(P(m.x, m.y, m.z, kPi / 2, std::atan2(d.x, d.z), 0), r0, r1, std::sqrt(Dot(d, d)), b.Seg(10));
  };
  b.Use(frame, mLegs);
  for (int side = -1; side <= 1; side += 2) {
    // Different heights for the two shins keep them from running through each other where they
    // cross.
    float y = side < 0 ? 25.0f : 28.0f;  // the shins cross one above the other
    // Each thigh runs forward (-z) and out to the knee. The shin then runs back across to the
    // other side, ending at x = -side · 7, z = -22.
    limb({side * 9.0f, 26, 2}, {side * 21.0f, 26, -12}, 6.5f, 6);
    limb({side * 21.0f, y, -12}, {-side * 7.0f, y, -22}, 5.5f, 5);
  }
  b.Use(frame, mShoe);
  // Placed at the shins' ends: the side -1 shin ends at (7, 25, -22) and the side +1 shin at (-7,
  // 28, -22).
  b.Sphere(P(7, 25, -23, 0, -1.1f, 0), {5, 5, 8}, b.Seg(10), b.Seg(6));
  b.Sphere(P(-7, 28, -23, 0, 1.1f, 0), {5, 5, 8}, b.Seg(10), b.Seg(6));
  // Body: a dress flares out, a jacket stays straight.
  b.Use(frame, mOutfit);
  if (f.girl) {
    // The dress is a flared skirt from radius 24 at the bottom to 13 at the waist, topped by a
    // bodice.
    b.Cylinder(P(0, 42, 0), 24, 13, 24, seg);
    b.Cylinder(P(0, 60, 0), 13, 15, 14, seg);
  } else {
    b.Cylinder(P(0, 38, 0), 17, 17, 14, seg);
    b.Cylinder(P(0, 53, 0), 17, 16, 18, seg);
  }
  b.Use(frame, mAccent);
  if (f.girl) b.Sphere(P(0, 63, -13), {7, 5, 4}, b.Seg(10), b.Seg(6));  // ribbon at the collar
  else b.Torus(P(0, 65, 0), 12, 3.5f, b.Seg(14), b.Seg(6));           // scarf
  // Arms and hands.
  for (int side = -1; side <= 1; side += 2) {
    b.Use(frame, mOutfit);
    // Each arm leans outward by 0.35 radians about z, with the hands below and slightly outside at
    // x = ±24.5.
    b.Cylinder(P(side * 20.0f, 52, 0, 0, 0, side * 0.35f), 4.5f, 5, 24, b.Seg(8));
    b.Use(frame, mSkin);
    b.Sphere(P(side * 24.5f, 39, 0), {5, 5, 5}, b.Seg(8), b.Seg(6));
  }
  // Head.
  const float hy = 92, hr = 27;
  b.Use(frame, mSkin);
  // The head is slightly flattened in y and z, so its front surface lies near z = -0.95 · hr. The
  // eyes at -0.9 · hr sit just inside it and poke through.
  b.Sphere(P(0, hy, 0), {hr, hr * 0.95f, hr * 0.95f}, seg, ring);
  b.Cylinder(P(0, 68, 0), 6, 6, 8, b.Seg(8));
  // Face on the -z side.
  b.Use(frame, mEye);
  b.Sphere(P(-9, hy - 1, -hr * 0.9f), {4, f.girl ? 6.0f : 5.0f, 2}, b.Seg(8), b.Seg(6));
  b.Sphere(P(9, hy - 1, -hr * 0.9f), {4, f.girl ? 6.0f : 5.0f, 2}, b.Seg(8), b.Seg(6));
  b.Use(frame, mWhite);
  // Both glints sit one unit toward -x of their eye's centre, at -10 and 8 against -9 and 9, so
  // they match like a single light source.
  b.Sphere(P(-10, hy + 1.5f, -hr * 0.93f), {1.4f, 1.4f, 1}, b.Seg(6), b.Seg(4));
  b.Sphere(P(8, hy + 1.5f, -hr * 0.93f), {1.4f, 1.4f, 1}, b.Seg(6), b.Seg(4));
  // Brows, lashes, mouth and cheeks: a picture with its alpha picture, laid over the front of
  // the head just above its skin (its clear parts show the skin through).
  MaterialSpec face = Mat("Face", 255, 255, 255);
  face.texture = "Face.png";
  b.Use(frame, b.AddMaterial(face));
  // The radius is 1.02 times the head's, so the decal floats just above the skin. Its angular
  // window (1.8 radians wide, centred on -π/2, and -0.6 to 0.45 in the other direction) covers the
  // features painted at fixed u and v in the face picture.
  b.Decal(P(0, hy, 0), {hr * 1.02f, hr * 0.97f, hr * 0.97f}, -kPi / 2 - 0.9f, -kPi / 2 + 0.9f, -0.6f, 0.45f,
          b.Seg(12), b.Seg(8));
  // Hair.
  b.Use(frame, mHair);
  // The cap look draws a crown and visor in the accent colour, then switches back to the hair
  // material for the tufts at the sides. That leaves mHair active when the switch below begins.
  if (f.hair == HairStyle::Cap) {
    b.Use(frame, mAccent);
    b.Hemisphere(P(0, hy + 4, 0), {hr * 1.06f, hr * 0.95f, hr * 1.06f}, seg, b.Seg(6));
    b.Box(P(0, hy + 5, -hr * 1.15f), {hr * 1.3f, 2.5f, hr * 0.9f});  // visor
    b.Use(frame, mHair);
    b.Box(P(-hr * 0.85f, hy - 4, 2), {6, 16, 20});
    b.Box(P(hr * 0.85f, hy - 4, 2), {6, 16, 20});
  } else {
    // Cap of hair sitting back from the face, plus the fringe.
    b.Sphere(P(0, hy + 6, 7), {hr * 1.08f, hr * 0.94f, hr * 0.98f}, seg, ring);
    b.Box(P(0, hy + 15, -hr * 0.74f), {hr * 1.5f, 8, 8});
    b.Box(P(-hr * 0.88f, hy - 4, -3), {7, 22, 18});
    b.Box(P(hr * 0.88f, hy - 4, -3), {7, 22, 18});
  }
  // Extra hair for each style, drawn with the hair material already active. Cap and any other
  // style add nothing here.
  switch (f.hair) {
    case HairStyle::Twintails:
      for (int side = -1; side <= 1; side += 2) {
        b.Sphere(P(side * 34.0f, hy - 14, 6), {8, 24, 8}, b.Seg(10), b.Seg(8));
        b.Use(frame, mAccent);
        b.Sphere(P(side * 29.0f, hy + 8, 4), {5, 5, 5}, b.Seg(8), b.Seg(6));
        // Switches back to hair after each ribbon, so the second tail is hair-coloured too.
        b.Use(frame, mHair);
      }
      break;
    case HairStyle::Ponytail:
      b.Sphere(P(0, hy - 6, 34), {9, 26, 9}, b.Seg(10), b.Seg(8));
      b.Use(frame, mAccent);
      b.Sphere(P(0, hy + 16, 28), {6, 5, 5}, b.Seg(8), b.Seg(6));
      break;
    case HairStyle::Long:
      b.Box(P(0, hy - 20, 14), {hr * 2.0f, 46, 14});
      break;
    case HairStyle::Bob:
      b.Box(P(0, hy - 8, 10), {hr * 2.2f, 24, 26});
      b.Box(P(-hr * 0.95f, hy - 10, -6), {9, 22, 22});
      b.Box(P(hr * 0.95f, hy - 10, -6), {9, 22, 22});
      break;
    case HairStyle::Bun:
      b.Sphere(P(0, hy + hr + 6, 6), {12, 12, 12}, b.Seg(12), b.Seg(8));
      break;
    case HairStyle::Spiky:
      for (int i = 0; i < 5; ++i) {
        float a = -0.8f + i * 0.4f;
        // Five cones tapering from radius 8 to a point, fanned over angles -0.8 to 0.8. x = sin(a)
        // · 18, and each cone drops by |a| · 8 and leans outward by 1.2 · a, so the outer spikes
        // sit lower and splay more.
        b.Cylinder(P(std::sin(a) * 18, hy + hr + 2 - std::fabs(a) * 8, 4, 0, 0, -a * 1.2f), 8, 0, 22, b.Seg(8));
      }
      break;
    default:
      break;
  }
  // A bow for girls whose style has no hair ties of its own; twintails and ponytails already carry
  // accent balls.
  if (f.girl && f.hair != HairStyle::Twintails && f.hair != HairStyle::Ponytail) {
    b.Use(frame, mAccent);
    b.Sphere(P(14, hy + 20, -10), {6, 5, 4}, b.Seg(8), b.Seg(6));
  }
}

// --- Objects -------------------------------------------------------------------------------

// A question mark in the xy plane, base at y = 0, given height.
void BuildQuestionMark(ModelBuilder& b, int frame, int material, const Place& base, float height) {
  // The mark is laid out on a 10-unit grid, and u turns one grid unit into the requested height.
  // Height 200 on the item box gives u = 20. Hatena's height of 3 gives u = 0.3.
  const float u = height / 10;
  auto P = [&](float x, float y, float z, float ax = 0, float ay = 0, float az = 0) {
    Place p = At(x * u, y * u, z * u, ax, ay, az);
    p.parent = &base;
    return p;
  };
  b.Use(frame, material);
  // Hook: a ring turned into the xy plane, running from the bottom (where the stem meets it)
  // round the right, over the top and down the left.
  b.Torus(P(0, 7, 0, -kPi / 2, 0, -kPi / 2), 2.2f * u, 0.75f * u, b.Seg(20), b.Seg(8), 4.4f);
  b.Cylinder(P(0, 3.9f, 0), 0.75f * u, 0.75f * u, 2.6f * u, b.Seg(10));
  // A dot with radius 0.95 centred at 0.9 reaches down to about y = 0, the base.
  b.Sphere(P(0, 0.9f, 0), {0.95f * u, 0.95f * u, 0.95f * u}, b.Seg(12), b.Seg(8));
}

// k scales both positions (through P) and radii (through R) evenly. Parts are placed straight in
// the frame with no parent Place, so the caller moves the mascot through its frame.
void BuildMascot(ModelBuilder& b, int frame, float k) {
  int mBody = b.AddMaterial(Mat("Body", 170, 120, 230));
  int mDark = b.AddMaterial(Mat("Ears", 110, 70, 170));
  int mBelly = b.AddMaterial(Mat("Belly", 250, 235, 255));
  int mEye = b.AddMaterial(Mat("Eyes", 30, 20, 50));
  int mFeet = b.AddMaterial(Mat("Feet", 250, 200, 60));
  int mStar = b.AddMaterial(Glow("Star", 255, 230, 60, 0.5f));
  auto P = [&](float x, float y, float z, float ax = 0, float ay = 0, float az = 0) {
    return At(x * k, y * k, z * k, ax, ay, az);
  };
  V3 one{k, k, k};
  auto R = [&](float x, float y, float z) { return V3{x * one.x, y * one.y, z * one.z}; };
  b.Use(frame, mFeet);
  b.Sphere(P(-2.2f, 0.8f, -1), R(1.6f, 0.8f, 2.4f), b.Seg(10), b.Seg(6));
  b.Sphere(P(2.2f, 0.8f, -1), R(1.6f, 0.8f, 2.4f), b.Seg(10), b.Seg(6));
  b.Use(frame, mBody);
  b.Sphere(P(0, 5, 0), R(4.2f, 4.6f, 4.0f), b.Seg(16), b.Seg(10));
  b.Sphere(P(0, 11.5f, 0), R(4.6f, 4.4f, 4.4f), b.Seg(16), b.Seg(10));
  b.Sphere(P(-4.2f, 6, 0), R(1.2f, 2.6f, 1.2f), b.Seg(8), b.Seg(6));
  b.Sphere(P(4.2f, 6, 0), R(1.2f, 2.6f, 1.2f), b.Seg(8), b.Seg(6));
  b.Use(frame, mDark);
  b.Sphere(P(-2.2f, 17.5f, 0.5f, 0, 0, 0.2f), R(1.3f, 4.5f, 1.1f), b.Seg(10), b.Seg(8));
  b.Sphere(P(2.2f, 17.5f, 0.5f, 0, 0, -0.2f), R(1.3f, 4.5f, 1.1f), b.Seg(10), b.Seg(8));
  b.Use(frame, mBelly);
  b.Sphere(P(0, 4.8f, -2.6f), R(2.8f, 3.2f, 1.6f), b.Seg(12), b.Seg(8));
  b.Sphere(P(0, 3.2f, 3.8f), R(1.3f, 1.3f, 1.3f), b.Seg(8), b.Seg(6));  // tail
  b.Use(frame, mEye);
  b.Sphere(P(-1.6f, 12, -4.0f), R(0.7f, 1.1f, 0.4f), b.Seg(8), b.Seg(6));
  b.Sphere(P(1.6f, 12, -4.0f), R(0.7f, 1.1f, 0.4f), b.Seg(8), b.Seg(6));
  b.Use(frame, mStar);
  std::vector<V3> star;
  for (int i = 0; i < 10; ++i) {
    // The same ten-point star as the kart's, with an outer radius of 1.6 · k and an inner radius
    // of 0.7 · k, set on the front of the head at z = -3.6 · k.
    float a = kPi * i / 5 - kPi / 2, r = (i % 2 ? 0.7f : 1.6f) * k;
    star.push_back({r * std::cos(a), -r * std::sin(a), 0});
  }
  b.Prism(P(1.5f, 16.5f, -3.6f), star, 0.5f * k);
}

// Ten points starting at +π/2 and stepping by π/5, alternating between outer and inner radius. For
// i = 0 the point is (0, rOuter), the top tip. The result is a flat outline in the xy plane for
// Prism.
std::vector<V3> StarOutline(float rOuter, float rInner) {
  std::vector<V3> star;
  for (int i = 0; i < 10; ++i) {
    float a = kPi * i / 5 + kPi / 2, r = i % 2 ? rInner : rOuter;
    star.push_back({r * std::cos(a), r * std::sin(a), 0});
  }
  return star;
}

// A dome flattened to 62 high over a 78 radius, with six raised plates every 60° on a ring of
// radius 48, one on top, and a rim ring and base disc. The magnet variant adds a half ring (π
// radians) whose two ends carry the pole cylinders at x = ±20, the half ring's radius.
void BuildShell(ModelBuilder& b, int frame, Rgba color, bool magnet) {
  int mShell = b.AddMaterial(FromRgba("Shell", color));
  int mPlate = b.AddMaterial(FromRgba("Plates", Shade(color, 1.25f)));
  int mRim = b.AddMaterial(Mat("Rim", 250, 250, 235));
  b.Use(frame, mShell);
  b.Hemisphere(At(0, -10, 0), {78, 62, 78}, b.Seg(20), b.Seg(8));
  b.Use(frame, mPlate);
  for (int i = 0; i < 6; ++i) {
    float a = i * kPi / 3;
    b.Sphere(At(std::cos(a) * 48, 22, std::sin(a) * 48, 0, -a, -0.6f), {16, 8, 16}, b.Seg(6), b.Seg(4));
  }
  b.Sphere(At(0, 50, 0), {20, 6, 20}, b.Seg(6), b.Seg(4));
  b.Use(frame, mRim);
  b.Torus(At(0, -10, 0), 78, 10, b.Seg(24), b.Seg(8));
  b.Cylinder(At(0, -18, 0), 80, 80, 6, b.Seg(20));
  if (magnet) {
    int mMagnet = b.AddMaterial(Mat("Magnet", 220, 220, 230));
    int mPole = b.AddMaterial(Mat("Poles", 60, 90, 230));
    b.Use(frame, mMagnet);
    b.Torus(At(0, 80, 0, -kPi / 2, 0, 0), 20, 7, b.Seg(12), b.Seg(6), kPi);
    b.Use(frame, mPole);
    b.Cylinder(At(-20, 66, 0), 7, 7, 28, b.Seg(8));
    b.Cylinder(At(20, 66, 0), 7, 7, 28, b.Seg(8));
  }
}

// The strong engine has two burners at x = ±34 joined by a crossbar and topped by a fin. The other
// has a single burner at x = 0. Both point the flames backward (-z), and the strong one's flames
// are longer (80 against 60).
void BuildEngine(ModelBuilder& b, int frame, bool strong) {
  // Sits behind the kart (kart rear at z = -100 in kart units), 2 world units up.
  int mBody = b.AddMaterial(strong ? Mat("Engine", 150, 60, 210) : Mat("Engine", 230, 120, 40));
  int mMetal = b.AddMaterial(Mat("Nozzle", 90, 90, 100));
  int mFlame = b.AddMaterial(strong ? Glow("Flame", 120, 220, 255, 0.9f) : Glow("Flame", 255, 200, 60, 0.9f));
  int mCore = b.AddMaterial(Glow("Core", 255, 255, 230, 1.0f));
  std::vector<float> xs = strong ? std::vector<float>{-34, 34} : std::vector<float>{0};
  for (float x : xs) {
    b.Use(frame, mBody);
    b.Cylinder(At(x, 20, -122, kPi / 2, 0, 0), 22, 22, 44, b.Seg(16));
    b.Sphere(At(x, 20, -100), {22, 22, 14}, b.Seg(16), b.Seg(8));
    b.Use(frame, mMetal);
    b.Cylinder(At(x, 20, -150, kPi / 2, 0, 0), 24, 16, 12, b.Seg(16));
    b.Torus(At(x, 20, -112, kPi / 2, 0, 0), 22, 3, b.Seg(16), b.Seg(6));
    b.Use(frame, mFlame);
    b.Cylinder(At(x, 20, -185, -kPi / 2, 0, 0), 17, 0, strong ? 80.0f : 60.0f, b.Seg(12));
    b.Use(frame, mCore);
    b.Cylinder(At(x, 20, -172, -kPi / 2, 0, 0), 9, 0, strong ? 50.0f : 36.0f, b.Seg(10));
  }
  if (strong) {
    b.Use(frame, mBody);
    b.Box(At(0, 20, -122), {60, 8, 30});
    b.Use(frame, mFlame);
    b.Prism(At(0, 52, -122, 0, kPi / 2, 0), {{-14, -10, 0}, {14, -10, 0}, {0, 14, 0}}, 4);  // fin
  }
}

// Tilts the box about all three axes from one number, with different signs and rates so chunks
// lean unevenly. It uses whichever material the caller last selected.
void BuildIceChunk(ModelBuilder& b, V3 centre, V3 size, float tilt) {
  b.Box(At(centre.x, centre.y, centre.z, tilt, tilt * 1.7f, -tilt), size);
}

// Makes one frame, "Root", and lets each kind add its own materials and shapes to it. Kinds with
// no case return that frame empty. No texture list is passed to Finish here.
ModelGeometry BuildObject(const ModelFile& file) {
  ModelBuilder b(2);
  int f0 = b.AddFrame("Root");
  switch (file.kind) {
    case ModelKind::ItemBox: {
      // 300 across (9 world units at 0.03), centred: the boxes turn about x and z.
      int mBox = b.AddMaterial(Mat("Box", 120, 200, 255, 0.55f));
      int mEdge = b.AddMaterial(Glow("Edges", 255, 240, 120, 0.4f));
      int mMark = b.AddMaterial(Glow("Mark", 255, 255, 255, 0.5f));
      b.Use(f0, mBox);
      b.Box(At(0, 0, 0), {300, 300, 300});
      b.Use(f0, mEdge);
      // Twelve edge bars: for each axis a, four bars at the (±150, ±150) corners of the other two
      // axes. They are 312 long against the box's 300, so they overlap at the corners.
      for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 4; ++i) {
          float u = (i & 1) ? 150 : -150, v = (i & 2) ? 150 : -150;
          V3 c = a == 0 ? V3{0, u, v} : a == 1 ? V3{u, 0, v} : V3{u, v, 0};
          V3 s = a == 0 ? V3{312, 14, 14} : a == 1 ? V3{14, 312, 14} : V3{14, 14, 312};
          b.Box(At(c.x, c.y, c.z), s);
        }
      // Question marks on the four sides.
      for (int i = 0; i < 4; ++i) {
        float a = i * kPi / 2;
        // The turn a about y and the position 154 out, just past the face at 150, put one mark on
        // each side. i = 0 lands at z = -154 on the -z face. A base at -100 with height 200 keeps
        // each mark inside the 300 box.
        Place p = At(std::sin(a) * -154, -100, std::cos(a) * -154, 0, a, 0);
        BuildQuestionMark(b, f0, mMark, p, 200);
      }
      break;
    }
    case ModelKind::GreenComa:
      BuildShell(b, f0, RGB(60, 190, 70), false);
      break;
    case ModelKind::MagnetComa:
      BuildShell(b, f0, RGB(220, 50, 50), true);
      break;
    case ModelKind::Oil: {
      MaterialSpec oil = Mat("Oil", 25, 20, 30);
      // A bright specular highlight with power 40 gives the dark slick a wet shine.
      oil.specular = {0.8f, 0.8f, 0.9f, 1};
      oil.power = 40;
      int mOil = b.AddMaterial(oil);
      int mSheen = b.AddMaterial(Mat("Sheen", 140, 100, 200));
      b.Use(f0, mOil);
      // Four thin, overlapping discs of different radii make an uneven puddle outline.
      b.Cylinder(At(0, 1.5f, 0), 80, 80, 3, b.Seg(24));
      b.Cylinder(At(-55, 1.5f, 40), 38, 38, 3, b.Seg(14));
      b.Cylinder(At(60, 1.5f, -30), 42, 42, 3, b.Seg(14));
      b.Cylinder(At(10, 1.5f, -75), 30, 30, 3, b.Seg(12));
      b.Use(f0, mSheen);
      b.Sphere(At(-20, 3.2f, 10), {30, 1, 10}, b.Seg(12), b.Seg(4));
      b.Sphere(At(30, 3.2f, -20), {18, 1, 6}, b.Seg(10), b.Seg(4));
      break;
    }
    case ModelKind::Bakudan: {
      // Material 0 is the body the game makes flash before the blast.
      int mBody = b.AddMaterial(Mat("Body", 35, 35, 45));
      int mCap = b.AddMaterial(Mat("Cap", 120, 120, 130));
      int mFuse = b.AddMaterial(Mat("Fuse", 170, 130, 70));
      int mSpark = b.AddMaterial(Glow("Spark", 255, 200, 40, 1.0f));
      int mShine = b.AddMaterial(Mat("Shine", 150, 150, 170));
      b.Use(f0, mBody);
      // Centred at 70 with radius 70, so the bomb rests on y = 0.
      b.Sphere(At(0, 70, 0), {70, 70, 70}, b.Seg(20), b.Seg(14));
      b.Use(f0, mShine);
      b.Sphere(At(-28, 98, -44), {14, 10, 6}, b.Seg(8), b.Seg(6));
      b.Use(f0, mCap);
      b.Cylinder(At(0, 142, 0), 20, 20, 16, b.Seg(12));
      b.Use(f0, mFuse);
      b.Cylinder(At(8, 162, 0, 0, 0, -0.5f), 3, 3, 30, b.Seg(6));
      b.Use(f0, mSpark);
      b.Prism(At(18, 178, 0), StarOutline(14, 5), 6);
      // A second copy turned a quarter turn about y crosses the first, so the spark shows from the
      // side too.
      b.Prism(At(18, 178, 0, 0, kPi / 2, 0), StarOutline(14, 5), 6);
      break;
    }
    case ModelKind::Tatumaki: {
      int mWind = b.AddMaterial(Mat("Wind", 190, 200, 215, 0.7f));
      int mStreak = b.AddMaterial(Mat("Streaks", 240, 245, 255, 0.8f));
      // Eight rings going up. With t = i / 7 from 0 to 1, the radius is 18 + 62t², growing from 18
      // to 80 faster near the top. The height runs from 12 to 202, and x sways by sin(5t) · 10.
      for (int i = 0; i < 8; ++i) {
        float t = i / 7.0f;
        float r = 18 + 62 * t * t;
        float y = 12 + t * 190;
        float x = std::sin(t * 5) * 10;
        b.Use(f0, mWind);
        b.Torus(At(x, y, 0), r, 8 + 6 * t, b.Seg(20), b.Seg(6));
        b.Use(f0, mStreak);
        // A partial ring of 3.5 radians, turned a further 2t about y at each level, so the streaks
        // spiral up the funnel.
        b.Torus(At(x, y + 10, 0, 0, t * 2, 0), r * 0.9f, 3, b.Seg(16), b.Seg(4), 3.5f);
      }
      b.Use(f0, mWind);
      b.Cylinder(At(0, 100, 0), 14, 70, 200, b.Seg(16), false);
      break;
    }
    case ModelKind::Barrier: {
      // Shell round the kart: 8 world units across at 0.1666.
      int mShield = b.AddMaterial(Glow("Shield", 110, 190, 255, 0.3f));
      // The Glow helper's alpha is replaced here and the material is marked translucent, by
      // editing the geometry's stored material directly.
      b.geometry().materials[size_t(mShield)].diffuse.a = 0.45f;
      b.geometry().materials[size_t(mShield)].translucent = true;
      int mRing = b.AddMaterial(Glow("Ring", 200, 240, 255, 0.6f));
      b.Use(f0, mShield);
      b.Sphere(At(0, 36, 0), {50, 46, 56}, b.Seg(24), b.Seg(14));
      b.Use(f0, mRing);
      b.Torus(At(0, 36, 0), 51, 1.5f, b.Seg(32), b.Seg(4));
      b.Torus(At(0, 36, 0, kPi / 2, 0, 0), 51, 1.5f, b.Seg(32), b.Seg(4));
      break;
    }
    case ModelKind::TurboEngine:
      BuildEngine(b, f0, false);
      break;
    case ModelKind::TurboEngineX:
      BuildEngine(b, f0, true);
      break;
    case ModelKind::Ufo: {
      int mHull = b.AddMaterial(Mat("Hull", 175, 175, 190));
      int mDome = b.AddMaterial(Mat("Dome", 150, 230, 255, 0.7f));
      int mLights = b.AddMaterial(Glow("Lights", 255, 230, 60, 0.9f));
      int mUnder = b.AddMaterial(Mat("Under", 100, 100, 115));
      int mBeam = b.AddMaterial(Glow("Beam", 120, 255, 160, 0.7f));
      b.Use(f0, mHull);
      b.Sphere(At(0, 0, 0), {70, 14, 70}, b.Seg(24), b.Seg(10));
      b.Use(f0, mDome);
      b.Hemisphere(At(0, 8, 0), {30, 26, 30}, b.Seg(16), b.Seg(6));
      b.Use(f0, mUnder);
      b.Cylinder(At(0, -14, 0), 26, 34, 8, b.Seg(16));
      b.Use(f0, mBeam);
      b.Cylinder(At(0, -20, 0), 14, 14, 4, b.Seg(12));
      b.Use(f0, mLights);
      // Eight lights every 45° around the rim at radius 56, inside the hull's 70 radius and 2
      // above its centre.
      for (int i = 0; i < 8; ++i) {
        float a = i * kPi / 4;
        b.Sphere(At(std::cos(a) * 56, 2, std::sin(a) * 56), {6, 6, 6}, b.Seg(8), b.Seg(6));
      }
      break;
    }
    case ModelKind::Bakuhatu: {
      // Scaled 0.5 .. 2.0 by the blast; radius 35 grows to 70 world units.
      int mOuter = b.AddMaterial(Glow("Fire", 255, 120, 30, 0.8f));
      int mInner = b.AddMaterial(Glow("Core", 255, 230, 90, 1.0f));
      int mSmoke = b.AddMaterial(Mat("Smoke", 90, 80, 80, 0.8f));
      b.Use(f0, mOuter);
      b.Sphere(At(0, 0, 0), {30, 30, 30}, b.Seg(16), b.Seg(10));
      for (int i = 0; i < 14; ++i) {
        // Each spike direction comes from a spiral. y is spaced evenly from 1 - 1/14 to -1 + 1/14,
        // and the angle advances by about the golden angle, which spreads the 14 directions fairly
        // evenly over the sphere. For i = 0: y ≈ 0.929, and the ring radius is √(1 - y²) ≈ 0.371.
        float a = i * 2.39996f, y = 1 - 2 * (i + 0.5f) / 14;
        float r = std::sqrt(1 - y * y);
        V3 d{std::cos(a) * r, y, std::sin(a) * r};
        // The tilt from +y toward the direction is acos(d.y), with d.y clamped to [-1, 1] so that
        // rounding just past 1 cannot make acos fail. The turn about y, from atan2, then aims the
        // cone.
        float ax = std::acos(std::fmax(-1.f, std::fmin(1.f, d.y)));
        float ay = std::atan2(d.x, d.z);
        // The cones start at distance 34, just outside the fire sphere of radius 30.
        b.Cylinder(At(d.x * 34, d.y * 34, d.z * 34, ax, ay, 0), 9, 0, 22, b.Seg(6));
      }
      b.Use(f0, mInner);
      b.Sphere(At(0, 0, 0), {20, 20, 20}, b.Seg(12), b.Seg(8));
      b.Use(f0, mSmoke);
      for (int i = 0; i < 5; ++i) {
        float a = i * kPi * 2 / 5;
        b.Sphere(At(std::cos(a) * 26, 18 + (i % 2) * 6, std::sin(a) * 26), {14, 12, 14}, b.Seg(10), b.Seg(6));
      }
      break;
    }
    case ModelKind::Star: {
      int mStar = b.AddMaterial(Glow("Star", 255, 220, 40, 0.6f));
      int mEye = b.AddMaterial(Mat("Eyes", 20, 20, 20));
      b.Use(f0, mStar);
      // The prism is 30 deep, and eyes are set on both faces at z = ±15, so the star has a face on
      // either side.
      b.Prism(At(0, 0, 0), StarOutline(80, 34), 30);
      b.Use(f0, mEye);
      b.Sphere(At(-12, 6, -15), {4, 9, 2}, b.Seg(8), b.Seg(6));
      b.Sphere(At(12, 6, -15), {4, 9, 2}, b.Seg(8), b.Seg(6));
      b.Sphere(At(-12, 6, 15), {4, 9, 2}, b.Seg(8), b.Seg(6));
      b.Sphere(At(12, 6, 15), {4, 9, 2}, b.Seg(8), b.Seg(6));
      break;
    }
    case ModelKind::IceBall: {
      int mIce = b.AddMaterial(Mat("Ice", 150, 215, 250, 0.8f));
      int mCore = b.AddMaterial(Glow("Frost", 230, 250, 255, 0.4f));
      b.Use(f0, mIce);
      b.Sphere(At(0, 0, 0), {80, 80, 80}, b.Seg(20), b.Seg(14));
      b.Use(f0, mCore);
      // Three horizontal bars 60° apart plus one vertical bar make a frosty core inside the
      // translucent ball.
      for (int i = 0; i < 3; ++i) b.Box(At(0, 0, 0, 0, i * kPi / 3, 0), {150, 10, 10});
      b.Box(At(0, 0, 0), {10, 150, 10});
      break;
    }
    case ModelKind::RoundObject: {
      // Swinging ball, radius 95, standing on the ground; the push radius is 105.
      int mBall = b.AddMaterial(Mat("Ball", 230, 70, 60));
      int mBand = b.AddMaterial(Mat("Band", 250, 240, 220));
      int mSpike = b.AddMaterial(Mat("Studs", 170, 170, 180));
      b.Use(f0, mBall);
      // Centred at 95 with radius 95, so the ball touches the ground at y = 0.
      b.Sphere(At(0, 95, 0), {95, 95, 95}, b.Seg(24), b.Seg(16));
      b.Use(f0, mBand);
      b.Torus(At(0, 95, 0), 95, 8, b.Seg(32), b.Seg(6));
      b.Torus(At(0, 95, 0, kPi / 2, 0, 0), 95, 8, b.Seg(32), b.Seg(6));
      b.Use(f0, mSpike);
      for (int i = 0; i < 12; ++i) {
        float a = i * 2.39996f, y = 1 - 2 * (i + 0.5f) / 12;
        float r = std::sqrt(1 - y * y);
        V3 d{std::cos(a) * r, y, std::sin(a) * r};
        float ax = std::acos(std::fmax(-1.f, std::fmin(1.f, d.y)));
        float ay = std::atan2(d.x, d.z);
        // The same spiral spread as the blast spikes, with 12 studs starting 100 from the ball's
        // centre, just past its surface.
        b.Cylinder(At(d.x * 100, 95 + d.y * 100, d.z * 100, ax, ay, 0), 10, 0, 18, b.Seg(8));
      }
      break;
    }
    case ModelKind::StoneObject: {
      // Rock of radius 25 about its centre (the stone is held 25 above the ground).
      int mRock = b.AddMaterial(Mat("Rock", 140, 130, 120));
      int mMoss = b.AddMaterial(Mat("Moss", 90, 130, 70));
      b.Use(f0, mRock);
      b.Sphere(At(0, 0, 0), {25, 23, 24}, b.Seg(10), b.Seg(6));
      b.Sphere(At(8, 6, -6), {14, 12, 14}, b.Seg(6), b.Seg(4));
      b.Sphere(At(-9, -4, 7), {13, 14, 12}, b.Seg(6), b.Seg(4));
      b.Use(f0, mMoss);
      b.Sphere(At(-4, 17, -2), {12, 6, 10}, b.Seg(8), b.Seg(4));
      break;
    }
    case ModelKind::JumpObject: {
      // A spring pad 30 world units across at 0.05, with an arrow board facing -z.
      int mPad = b.AddMaterial(Mat("Pad", 250, 200, 40));
      int mStripe = b.AddMaterial(Mat("Stripes", 40, 40, 40));
      int mSpring = b.AddMaterial(Mat("Spring", 200, 200, 210));
      int mArrow = b.AddMaterial(Glow("Arrow", 255, 80, 60, 0.5f));
      int mBoard = b.AddMaterial(Mat("Board", 250, 250, 250));
      b.Use(f0, mStripe);
      b.Cylinder(At(0, 15, 0), 300, 300, 30, b.Seg(32));
      b.Use(f0, mSpring);
      // Four coils between the base and the pad, 30 apart, from y 45 to 135.
      for (int i = 0; i < 4; ++i) b.Torus(At(0, 45 + i * 30, 0), 220, 12, b.Seg(32), b.Seg(6));
      b.Use(f0, mPad);
      b.Cylinder(At(0, 160, 0), 260, 260, 24, b.Seg(32));
      b.Use(f0, mStripe);
      for (int i = 0; i < 6; ++i) {
        float a = i * kPi / 3;
        // Six dark stripes, each 60° apart on a ring of radius 180 on the pad's top, each turned
        // to point along its radius.
        b.Box(At(std::cos(a) * 180, 173, std::sin(a) * 180, 0, -a, 0), {90, 4, 30});
      }
      b.Use(f0, mBoard);
      b.Box(At(0, 420, 200), {320, 320, 20});
      b.Use(f0, mArrow);
      // An arrow outline pointing up, with a shaft 100 wide from -120 to 10 and a head reaching
      // 130. At z = 188 it sits just in front of the board's face at 190, on the -z side.
      b.Prism(At(0, 420, 188), {{-50, -120, 0}, {50, -120, 0}, {50, 10, 0}, {110, 10, 0}, {0, 130, 0}, {-110, 10, 0}, {-50, 10, 0}}, 8);
      b.Use(f0, mSpring);
      b.Box(At(-120, 300, 200), {20, 260, 20});
      b.Box(At(120, 300, 200), {20, 260, 20});
      break;
    }
    case ModelKind::IceBlock: {
      // Frame 0 whole block round a kart, frames 1..3 ever more broken.
      int mIce = b.AddMaterial(Mat("Ice", 170, 225, 255, 0.6f));
      int mCrack = b.AddMaterial(Glow("Cracks", 240, 250, 255, 0.5f));
      // The first frame was made as "Root" by BuildObject, so it is renamed here to match the
      // frames added after it.
      b.geometry().frames[0].name = "Whole";
      b.Use(f0, mIce);
      b.Box(At(0, 60, 0), {150, 120, 200});
      int f1 = b.AddFrame("Cracked");
      b.Use(f1, mIce);
      BuildIceChunk(b, {-38, 60, 0}, {72, 118, 196}, 0.0f);
      BuildIceChunk(b, {38, 60, -50}, {72, 118, 96}, 0.0f);
      BuildIceChunk(b, {38, 60, 50}, {72, 118, 96}, 0.0f);
      b.Use(f1, mCrack);
      // Two thin glowing slabs along the gaps between the three chunks, slightly larger than the
      // block so they show through the surface.
      b.Box(At(0, 60, 0), {4, 122, 202});
      b.Box(At(38, 60, 0), {74, 122, 4});
      int f2 = b.AddFrame("Broken");
      b.Use(f2, mIce);
      BuildIceChunk(b, {-45, 45, -55}, {60, 90, 80}, 0.1f);
      BuildIceChunk(b, {45, 40, -50}, {55, 80, 80}, -0.12f);
      BuildIceChunk(b, {-45, 38, 55}, {60, 76, 80}, 0.15f);
      BuildIceChunk(b, {48, 35, 55}, {50, 70, 75}, -0.1f);
      BuildIceChunk(b, {0, 100, 0}, {60, 30, 60}, 0.2f);
      int f3 = b.AddFrame("Shattered");
      b.Use(f3, mIce);
      for (int i = 0; i < 7; ++i) {
        float a = i * 0.9f;
        // Seven small chunks on an oval (radius 75 in x, 95 in z) near the ground. The tilt cycles
        // through 0, 0.3 and 0.6.
        BuildIceChunk(b, {std::cos(a) * 75, 14, std::sin(a) * 95}, {34, 28, 34}, 0.3f * (i % 3));
      }
      // Fit round a kart and its driver: 10 x 14 x 13 world units at scale 0.1.
      for (ModelFrame& fr : b.geometry().frames)
        for (ModelMesh& mesh : fr.meshes)
          for (ModelVertex& v : mesh.vertices) {
            v.position = {v.position.x * 0.67f, v.position.y * 1.17f, v.position.z * 0.65f};
            // Normals are divided by the same factors the positions were multiplied by, then
            // normalised again. Under an uneven scale this keeps each normal perpendicular to its
            // stretched surface.
            V3 n = Normalized({v.normal.x / 0.67f, v.normal.y / 1.17f, v.normal.z / 0.65f});
            v.normal = {n.x, n.y, n.z};
          }
      break;
    }
    case ModelKind::Diamond: {
      int mGem = b.AddMaterial(Glow("Gem", 120, 230, 255, 0.4f));
      // The highlight colour and power are set on the stored material directly, after Glow has
      // made it.
      b.geometry().materials[size_t(mGem)].specular = {1, 1, 1, 1};
      b.geometry().materials[size_t(mGem)].power = 50;
      int mTop = b.AddMaterial(Glow("Table", 200, 250, 255, 0.5f));
      b.Use(f0, mGem);
      // The facet count is a literal 8, not b.Seg, so the gem keeps eight sides at every quality
      // setting.
      b.Cylinder(At(0, -20, 0), 0, 70, 90, 8, false);  // pavilion, point down
      b.Cylinder(At(0, 40, 0), 70, 40, 30, 8, false);  // crown
      b.Use(f0, mTop);
      b.Cylinder(At(0, 55.5f, 0), 40, 40, 1, 8, true);
      break;
    }
    case ModelKind::Hatena: {
      // "?" 3 units tall: 10.5 world units at scale 3.5, facing -z, standing 2.8 above the origin
      // like the figures, so that it sits inside the figure and kart preview panels.
      int mMark = b.AddMaterial(Glow("Mark", 255, 220, 60, 0.4f));
      // u = 0.3, so the mark is 3 tall. At scale 3.5, the 0.8 offset becomes the 2.8 world units
      // mentioned above.
      BuildQuestionMark(b, f0, mMark, At(0, 0.8f, 0), 3.0f);
      break;
    }
    case ModelKind::Hahen: {
      // Five frames, one piece each, by what broke: kart, green shell, magnet shell, bomb, UFO.
      const Rgba colours[5] = {RGB(200, 200, 210), RGB(60, 190, 70), RGB(220, 50, 50), RGB(40, 40, 50), RGB(175, 175, 190)};
      const char* names[5] = {"Kart", "GreenComa", "MagnetComa", "Bakudan", "UFO"};
      for (int i = 0; i < 5; ++i) {
        // Frame 0 is the existing Root frame, renamed, and frames 1 to 4 are added. Each frame
        // gets its own colour material.
        int f = i == 0 ? f0 : b.AddFrame(names[i]);
        if (i == 0) b.geometry().frames[0].name = names[0];
        b.Use(f, b.AddMaterial(FromRgba(names[i], colours[i])));
        V3 p0{0, 40, 0}, p1{-35, -20, -20}, p2{35, -25, -15}, p3{5, -15, 35};
        V3 c = (p0 + p1 + p2 + p3) * 0.25f;
        // Each triangle's normal points from the tetrahedron's centre c = (1.25, -5, 0) toward
        // that face's centre, which always points outward and stands in for a flat-face normal.
        auto face = [&](V3 a, V3 bq, V3 cq) { b.Triangle(a, bq, cq, Normalized((a + bq + cq) * (1.0f / 3) - c)); };
        face(p0, p1, p2);
        face(p0, p2, p3);
        face(p0, p3, p1);
        face(p1, p3, p2);
        // Only the bomb fragment adds a glowing ember, with fixed segment counts of 6 and 4.
        if (i == 3) {
          b.Use(f, b.AddMaterial(Glow("Ember", 255, 140, 30, 0.8f)));
          b.Sphere(At(0, 0, 0), {12, 12, 12}, 6, 4);
        }
      }
      break;
    }
    default:
      break;
  }
  return b.Finish();
}

// Sky dome, inside faces, in horizontal bands from below the horizon to the zenith.
ModelGeometry BuildSky(int timeOfDay) {
  struct SkyColours {
    Rgba zenith, horizon, ground;
    bool stars;
    Rgba sun;
    float sunHeight;
  };
  const SkyColours skies[5] = {
      {RGB(110, 170, 240), RGB(255, 200, 160), RGB(120, 140, 150), false, RGB(255, 230, 180), 0.2f},   // morning
      {RGB(40, 110, 230), RGB(180, 225, 255), RGB(130, 160, 170), false, RGB(255, 255, 230), 1.0f},    // noon
      {RGB(70, 50, 130), RGB(255, 130, 60), RGB(90, 70, 70), false, RGB(255, 150, 70), 0.12f},         // evening
      {RGB(15, 20, 60), RGB(50, 60, 120), RGB(20, 25, 35), true, RGB(250, 250, 220), 0.6f},            // night
      {RGB(2, 2, 12), RGB(15, 18, 45), RGB(5, 5, 10), true, RGB(220, 220, 255), 0.9f},                 // midnight
  };
  // timeOfDay indexes the five-entry table without a range check, so it must be 0 to 4. 3 and
  // above also means a smaller disc below, and 4 means more stars.
  const SkyColours& s = skies[timeOfDay];
  ModelBuilder b(2);
  int f0 = b.AddFrame("Sky");
  const float radius = 800;  // 80,000 world units at scale 100, inside the far clip
  const int bands = 10;
  for (int i = 0; i < bands; ++i) {
    // Ten equal bands from 0.35 radians below the horizon to the zenith, each about 0.192 radians
    // tall.
    float lat0 = -0.35f + (kPi / 2 + 0.35f) * i / bands;
    float lat1 = -0.35f + (kPi / 2 + 0.35f) * (i + 1) / bands;
    float mid = (lat0 + lat1) / 2;
    // Below the horizon the colour blends toward the ground by depth over 0.35. Band 0's middle is
    // at -0.254, giving a weight of about 0.73. Above the horizon the weight toward the zenith is
    // the height fraction raised to 0.6, so colour changes fastest near the horizon. For band 2,
    // with its middle at 0.130, the fraction is 0.083 and the weight is about 0.22.
    Rgba c = mid < 0 ? Mix(s.horizon, s.ground, -mid / 0.35f) : Mix(s.horizon, s.zenith, std::pow(mid / (kPi / 2), 0.6f));
    MaterialSpec m = Mat("Band", c.r, c.g, c.b);
    m.diffuse = {0, 0, 0, 1};  // lit only by its own colour
    m.emissive = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1};
    m.specular = {0, 0, 0, 1};
    b.Use(f0, b.AddMaterial(m));
    // Pins the top band's edge to exactly π/2 so float rounding cannot leave a gap at the zenith.
    if (i == bands - 1) lat1 = kPi / 2;
    b.InvertedSphereBand(radius, lat0, lat1, 32);
  }
  // Sun or moon: a disc just inside the dome.
  MaterialSpec disc = Mat("Sun", s.sun.r, s.sun.g, s.sun.b);
  disc.diffuse = {0, 0, 0, 1};
  disc.emissive = {s.sun.r / 255.0f, s.sun.g / 255.0f, s.sun.b / 255.0f, 1};
  b.Use(f0, b.AddMaterial(disc));
  {
    // Elevation comes from the table and the azimuth is fixed at 0.6. Noon's elevation of 1.0
    // radian is below straight up, so the cross product with +y below never goes to zero.
    float el = s.sunHeight, az = 0.6f;
    V3 dir{std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
    // At 0.97 of the radius the disc is nearer the viewer than both the dome and the stars at
    // 0.98, so it is drawn over them.
    V3 c = dir * (radius * 0.97f);
    // u and v are an in-plane basis perpendicular to the sun direction, used to lay the disc out
    // flat facing the centre.
    V3 u = Normalized(Cross(dir, {0, 1, 0}));
    V3 v = Cross(u, dir);
    // Night times (3 and 4) draw a smaller disc, radius 30 against 45.
    float r = timeOfDay >= 3 ? 30 : 45;
    for (int i = 0; i < 16; ++i) {
      float a0 = i * 2 * kPi / 16, a1 = (i + 1) * 2 * kPi / 16;
      // A fan of 16 triangles around the disc centre. Its normal points back along -dir, toward
      // the viewer at the centre.
      b.Triangle(c, c + u * (std::cos(a0) * r) + v * (std::sin(a0) * r), c + u * (std::cos(a1) * r) + v * (std::sin(a1) * r),
                 dir * -1.0f);
    }
  }
  if (s.stars) {
    MaterialSpec star = Mat("Stars", 255, 255, 240);
    star.diffuse = {0, 0, 0, 1};
    star.emissive = {1, 1, 0.95f, 1};
    b.Use(f0, b.AddMaterial(star));
    // The same linear congruential step as the texture painter's Lcg. The seed depends only on the
    // time of day, so each sky's stars come out the same on every run.
    uint32_t seed = 12345u + uint32_t(timeOfDay);
    auto next = [&]() {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1u << 24);
    };
    int count = timeOfDay == 4 ? 260 : 140;
    for (int i = 0; i < count; ++i) {
      // Elevation runs from 0.08 to 1.48 radians, always below π/2, so the stars stay above the
      // horizon and the cross product with +y stays nonzero.
      float az = next() * 2 * kPi, el = 0.08f + next() * 1.4f;
      V3 dir{std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
      V3 c = dir * (radius * 0.98f);
      V3 u = Normalized(Cross(dir, {0, 1, 0}));
      V3 v = Cross(u, dir);
      float r = 1.5f + next() * 2.5f;
      // A small triangle with corners at 90°, -30° and 210° of radius r (0.87 and 0.5 are sin and
      // cos of 60°). r runs from 1.5 to 4.
      b.Triangle(c + v * r, c + u * (r * 0.87f) - v * (r * 0.5f), c - u * (r * 0.87f) - v * (r * 0.5f), dir * -1.0f);
    }
  }
  return b.Finish();
}

}  // namespace

ModelGeometry BuildModel(const ModelFile& file, std::vector<std::string>* textureFiles) {
  switch (file.kind) {
    case ModelKind::Kart:
    case ModelKind::KartCom: {
      ModelBuilder b(2);
      int f = b.AddFrame("Kart");
      bool computer = file.kind == ModelKind::KartCom;
      // The computer kart always uses look 8. Player karts use their variant.
      BuildKart(b, f, GetKartLook(computer ? 8 : file.variant), At(0, 0, 0), computer, kKartSeatTop);
      return b.Finish(textureFiles);
    }
    case ModelKind::Figure: {
      // Low-quality figures give the builder 1 instead of 2, and every b.Seg count in BuildFigure
      // is derived through that builder.
      ModelBuilder b(file.lowQuality ? 1 : 2);
      int f = b.AddFrame("Figure");
      BuildFigure(b, f, GetFigureLook(file.variant), At(0, 0, 0));
      return b.Finish(textureFiles);
    }
    case ModelKind::HaikiSample: {
      // A kart with its driver, facing -z, 15 world units long at 1/15 and sunk 2.8 below the
      // origin: the screen runs it along y = 0 just under the class menu, which it must not reach.
      constexpr float kScale = 1.1f, kSeat = 56, kGround = -42;
      ModelBuilder b(2);
      int f = b.AddFrame("Kart");
      // Turned half a turn about y, the +z-facing kart faces -z. Its ground is set at kGround.
      Place kart = At(0, kGround, 0, 0, kPi, 0);
      kart.scale = {kScale, kScale, kScale};
      BuildKart(b, f, GetKartLook(0), kart, false, kSeat);
      // The driver gets its own frame, made a child of the kart frame.
      int d = b.AddFrame("Driver", f);
      // In figure units the seat is 42 high, so at 0.9 it is 37.8 above the driver origin. Putting
      // the origin at -42 + 56 · 1.1 - 37.8 = -18.2 lands the seat on the enlarged kart's seat top
      // at 19.6. z = -4.4 follows the kart's seat at z = 4, turned round and scaled by 1.1.
      Place driver = At(0, kGround + kSeat * kScale - kFigureSeat * 0.9f, -4 * kScale, 0, 0, 0);
      driver.scale = {0.9f, 0.9f, 0.9f};
      BuildFigure(b, d, GetFigureLook(0), driver);
      return b.Finish(textureFiles);
    }
    case ModelKind::Mascot: {
      ModelBuilder b(2);
      int f0 = b.AddFrame("Pedestal");
      b.Use(f0, b.AddMaterial(Mat("Pedestal", 200, 190, 170)));
      b.Cylinder(At(0, 1.5f, 0), 8, 7, 3, b.Seg(16));
      int f1 = b.AddFrame("Statue", f0);
      BuildMascot(b, f1, 1.0f);
      // The statue frame is lifted by 3, the pedestal's height. The mascot's feet reach down to y
      // = 0 in their own units, so they stand on the pedestal's top.
      for (ModelMesh& m : b.geometry().frames[size_t(f1)].meshes)
        for (ModelVertex& v : m.vertices) v.position.y += 3;
      return b.Finish(textureFiles);
    }
    case ModelKind::Sky:
      // Skies and objects name no textures, so the caller's list is emptied rather than left
      // holding earlier names. A null list is allowed.
      if (textureFiles) textureFiles->clear();
      return BuildSky(file.variant);
    default:
      if (textureFiles) textureFiles->clear();
      return BuildObject(file);
  }
}

}  // namespace datagen
