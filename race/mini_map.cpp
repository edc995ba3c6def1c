#include <cmath>
#include <optional>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/light.h"
#include "kit/model.h"
#include "kit/system.h"
#include "race/course_loading.h"
#include "race/course_package.h"
#include "race/race_hud.h"
#include "race/race_records.h"

namespace {

struct MiniMapLayout {
  float half;                        // half the size of MiniMapScreen
  int x1, y1, x2, y2;                // window: clip rectangle and outer frame
  float cx, cy;                      // centre of the map picture
  int playerX, computerX, kartW, kartH;  // kart marker cells of Position2D (y 0)
  int itemX, itemSize;               // item and diamond marker cell
};
constexpr MiniMapLayout kSmall = {64.0f, 475, 95, 605, 225, 540.0f, 160.0f, 0, 7, 7, 10, 15, 10};
constexpr MiniMapLayout kLarge = {128.0f, 950, 190, 1210, 450, 1080.0f, 320.0f, 0, 15, 15, 20, 30, 20};

// The 32-bit float pi/2, as a double.
constexpr double kHalfPi = 1.5707963705062866;

// Keeps a marker coordinate within int range (a point the camera cannot place gives any value).
int ToPixel(float v) {
  if (!(v > -100000.0f)) return -100000;
  if (v > 100000.0f) return 100000;
  return static_cast<int>(v);
}

Vector3 ProjectMarker(Vector3 world, float half) {
  const Vector3 p = ConvertWorldToScreen(world);
  return {p.x - half, p.y - half, p.z};
}

void ProjectPool(Vector3* markers, const Vector3* positions, float half) {
  for (int i = 0; i < ItemPoolSize; ++i) markers[i] = ProjectMarker(positions[i], half);
}

void DrawMarker(float x, float y, int srcX, int w, int h, double angle) {
  const KitHandle picture = TextureHandle(TextureSlot::Position2D);
  if (GameSettings.antiAliasing == 1) {
    DrawRotatedImageRegionF(x, y, srcX, 0, w, h, 1.0, angle, picture, 1, 0);
  } else {
    DrawRotatedImageRegion(ToPixel(x), ToPixel(y), srcX, 0, w, h, 1.0, angle, picture, 1, 0);
  }
}

// Item marker at a pool slot's offset, x mirrored about the centre in a mirrored race.
void DrawItemMarker(const MiniMapLayout& l, Vector3 marker, bool mirror) {
  const float x = mirror ? l.cx - marker.x : l.cx + marker.x;
  DrawMarker(x, l.cy + marker.y, l.itemX, l.itemSize, l.itemSize, 0.0);
}

template <typename State>
void DrawPoolMarkers(const MiniMapLayout& l, const Vector3* markers, const State* states, bool mirror) {
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (static_cast<int32_t>(states[i]) >= 1) DrawItemMarker(l, markers[i], mirror);
  }
}

// The map picture from above changes only with the model, the picture it is drawn into and the
// course light; the night's head lamps move with the kart, so a night map is drawn every frame.
// Handles are never issued twice, so a new course or target always gets a new key.
struct MapPictureKey {
  KitHandle model = -1, target = -1;
  TimeOfDay timeOfDay = TimeOfDay::Noon;
  bool operator==(const MapPictureKey&) const = default;
};
// What MiniMapScreen shows, while it may be kept.
std::optional<MapPictureKey> gKeptMapPicture;

void DrawMiniMap(const MiniMapLayout& l) {
  const bool mirror = RaceSetup.mirror == 1;
  const int kartCount = RaceSetup.kartCount < MaxKarts ? RaceSetup.kartCount : MaxKarts;

  // The course from 800 above the origin, looking straight down.
  const bool selected = SelectDrawTarget(MiniMapScreen) == 0;
  const MapPictureKey key{CourseGraphics.mapModel, MiniMapScreen, RaceSetup.timeOfDay};
  const bool keep = selected && gKeptMapPicture == key;
  if (!keep) {
    ClearScreen(nullptr);
    ClearDepthBuffer();
  }
  SetOrthographicCamera(CourseInfo.mapViewSize);
  SetCameraClipDistances(5.0f, 100000.0f);
  SetCameraPose(Vector3{0.0f, 800.0f, 0.0f}, 1.5707964f, 0.0f, 0.0f);
  SetDefaultLightDirection(Vector3{0.0f, -1.0f, 0.0f});
  if (!keep) {
    const bool drawn = DrawModel(CourseGraphics.mapModel) == 0;
    gKeptMapPicture.reset();
    if (selected && drawn && !IsNightRace()) gKeptMapPicture = key;
  }

  // Marker offsets from the same camera, every pool slot whether used or not.
  for (int i = 0; i < kartCount; ++i) KartTable.mapMarker[i] = ProjectMarker(KartTable.position[i], l.half);
  ProjectPool(GreenComaPool.mapMarker, GreenComaPool.position, l.half);
  ProjectPool(MagnetComaPool.mapMarker, MagnetComaPool.position, l.half);
  ProjectPool(OilPool.mapMarker, OilPool.position, l.half);
  ProjectPool(BakudanPool.mapMarker, BakudanPool.position, l.half);
  ProjectPool(TatumakiPool.mapMarker, TatumakiPool.position, l.half);
  ProjectPool(UfoPool.mapMarker, UfoPool.position, l.half);
  ProjectPool(IceBallPool.mapMarker, IceBallPool.position, l.half);
  ProjectPool(DiamondPool.mapMarker, DiamondPool.position, l.half);

  SelectDrawTarget(DrawTargetBackBuffer);
  SetCameraClipDistances(5.0f, 100000.0f);
  SetClipRectangle(l.x1, l.y1, l.x2, l.y2);

  const PackedColor red = MakeColor(255, 0, 0);
  DrawRectangle(l.x1, l.y1, l.x2, l.y2, red, 0);
  DrawRectangle(l.x1 + 1, l.y1 + 1, l.x2 - 1, l.y2 - 1, red, 0);

  SetBlendMode(BlendMode::Alpha, 128);
  if (GameSettings.antiAliasing == 1) {
    DrawRotatedImageF(l.cx, l.cy, 1.0, 0.0, MiniMapScreen, 0, mirror ? 1 : 0);
  } else {
    DrawRotatedImage(static_cast<int>(l.cx), static_cast<int>(l.cy), 1.0, 0.0, MiniMapScreen, 0, mirror ? 1 : 0);
  }
  SetBlendMode(BlendMode::None, 0);

  // Back to front, so the player's marker lies on top.
  for (int i = kartCount - 1; i >= 0; --i) {
    const Vector3 m = KartTable.mapMarker[i];
    const float x = mirror ? l.cx - m.x : l.cx + m.x;
    const float y = l.cy + m.y;
    const float heading = KartTable.rotation[i].y;
    const float spin = KartTable.spin[i].y;
    if (i == 0) {
      const float angle = mirror ? spin - heading : heading + spin;
      DrawMarker(x, y, l.playerX, l.kartW, l.kartH, static_cast<double>(angle));
    } else {
      const double angle = mirror ? (static_cast<double>(heading) + spin) - kHalfPi
                                  : (static_cast<double>(spin) - heading) + kHalfPi;
      DrawMarker(x, y, l.computerX, l.kartW, l.kartH, angle);
    }
  }

  DrawPoolMarkers(l, GreenComaPool.mapMarker, GreenComaPool.state, mirror);
  DrawPoolMarkers(l, MagnetComaPool.mapMarker, MagnetComaPool.state, mirror);
  DrawPoolMarkers(l, OilPool.mapMarker, OilPool.state, mirror);
  DrawPoolMarkers(l, BakudanPool.mapMarker, BakudanPool.state, mirror);
  DrawPoolMarkers(l, TatumakiPool.mapMarker, TatumakiPool.state, mirror);
  DrawPoolMarkers(l, UfoPool.mapMarker, UfoPool.state, mirror);
  DrawPoolMarkers(l, IceBallPool.mapMarker, IceBallPool.state, mirror);
  // Diamonds exist only in Mission Run, which never runs mirrored.
  DrawPoolMarkers(l, DiamondPool.mapMarker, DiamondPool.present, false);

  SetClipRectangle(0, 0, ScreenSize.width, ScreenSize.height);
}

}  // namespace

void DrawMiniMapSmall() { DrawMiniMap(kSmall); }

void DrawMiniMapLarge() { DrawMiniMap(kLarge); }
