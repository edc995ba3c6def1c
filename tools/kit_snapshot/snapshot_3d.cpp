// kit-snapshot 3d OUT.png: a lit course-like scene drawn by the kit's 3D renderer, four views:
// noon with a baked shadow map, midnight with two head lights, the orthographic top view with
// projected markers, and an evening close-up with a half-transparent shell.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/kit_3d/shapes.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/model.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "model_object.h"
#include "snapshot.h"

namespace {

// Each view is drawn into a panel of this size, and the window is twice as wide and twice as tall
// so the four panels tile it two by two.
constexpr int kPanelW = 640, kPanelH = 360;

// Metasequoia text of a course: grass, a road with kerb stripes in vertex colours, side walls and
// a textured bridge across the road.
class MqoWriter {
 public:
  // Appends one four-sided face with four fresh vertices that no other face shares. If the normal
  // from a, b, c points away from outward, vertices 1 and 3 swap, reversing the winding so the
  // face turns outward. UVs and colours follow the same reordering, and colours must hold four
  // entries when given.
  void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 outward, int material,
            const uint32_t colours[4] = nullptr, bool uv = false) {
    Vector3 n = shapes::Cross(shapes::Sub(b, a), shapes::Sub(c, a));
    Vector3 p[4] = {a, b, c, d};
    int order[4] = {0, 1, 2, 3};
    if (shapes::Dot(n, outward) < 0) {
      order[1] = 3;
      order[3] = 1;
    }
    std::string f = "\t\t4 V(";
    for (int k = 0; k < 4; ++k) {
      // The new vertex's index is the count before the push, because vertices_ holds three floats
      // per vertex.
      f += std::to_string(vertices_.size() / 3) + (k < 3 ? " " : ") ");
      const Vector3& v = p[order[k]];
      vertices_.push_back(v.x);
      vertices_.push_back(v.y);
      vertices_.push_back(-v.z);  // the file's z runs the other way
    }
    f += "M(" + std::to_string(material) + ")";
    if (uv) {
      // U runs from 0 to 4 along one side, so the texture repeats four times that way and once the
      // other way.
      static const float kUv[4][2] = {{0, 0}, {4, 0}, {4, 1}, {0, 1}};
      f += " UV(";
      for (int k = 0; k < 4; ++k)
        f += std::to_string(kUv[order[k]][0]) + " " + std::to_string(kUv[order[k]][1]) + (k < 3 ? " " : ")");
    }
    if (colours) {
      f += " COL(";
      for (int k = 0; k < 4; ++k) f += std::to_string(colours[order[k]]) + (k < 3 ? " " : ")");
    }
    faces_.push_back(f + "\n");
  }
  // Six faces of an axis-aligned box, each given its outward direction so Quad fixes the winding.
  // lo must be below hi on every axis.
  void Box(Vector3 lo, Vector3 hi, int material, bool uv = false) {
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, material, nullptr, uv);
    Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, material, nullptr, uv);
    Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}, material, nullptr, uv);
    Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, material, nullptr, uv);
    Quad({x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {-1, 0, 0}, material, nullptr, uv);
    Quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {1, 0, 0}, material, nullptr, uv);
  }
  // The material order here fixes the indices Quad takes: 0 grass, 1 road, 2 wall, 3 bridge. Each
  // block is preceded by its count.
  std::string Text() const {
    std::string s =
        "Metasequoia Document\nFormat Text Ver 1.1\n\nMaterial 4 {\n"
        "\t\"grass\" col(0.35 0.62 0.28 1.000) dif(1.0) amb(0.6) emi(0.0) spc(0.0) power(5)\n"
        "\t\"road\" vcol(1) col(0.5 0.5 0.55 1.000) dif(1.0) amb(0.6) emi(0.0) spc(0.0) power(5)\n"
        "\t\"wall\" col(0.85 0.8 0.72 1.000) dif(1.0) amb(0.6) emi(0.0) spc(0.2) power(10)\n"
        "\t\"bridge\" col(1 1 1 1.000) dif(1.0) amb(0.6) emi(0.0) spc(0.0) power(5)\n}\n"
        "Object \"course\" {\n\tvisible 15\n\tshading 0\n\tfacet 59.5\n\tvertex ";
    s += std::to_string(vertices_.size() / 3) + " {\n";
    for (size_t i = 0; i < vertices_.size(); i += 3)
      s += "\t\t" + std::to_string(vertices_[i]) + " " + std::to_string(vertices_[i + 1]) + " " +
           std::to_string(vertices_[i + 2]) + "\n";
    s += "\t}\n\tface " + std::to_string(faces_.size()) + " {\n";
    for (auto& f : faces_) s += f;
    s += "\t}\n}\nEof\n";
    return s;
  }

 private:
  std::vector<float> vertices_;
  std::vector<std::string> faces_;
};

// Packs with full alpha and red in the low byte, so Col(200, 40, 40) gives 0xFF2828C8.
uint32_t Col(int r, int g, int b) { return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r); }

KitHandle MakeCourse() {
  MqoWriter w;
  const float half = 150;
  // The two grass quads leave x from -20 to 20 for the road.
  w.Quad({-half, 0, -half}, {-20, 0, -half}, {-20, 0, half}, {-half, 0, half}, {0, 1, 0}, 0);
  w.Quad({20, 0, -half}, {half, 0, -half}, {half, 0, half}, {20, 0, half}, {0, 1, 0}, 0);
  // Thirty strips of 10 units cover z from -150 to 150, and the kerb colour alternates from strip
  // to strip.
  for (int i = 0; i < 30; ++i) {
    float z0 = -half + 10.0f * float(i), z1 = z0 + 10;
    uint32_t kerb = i % 2 ? Col(230, 230, 230) : Col(200, 40, 40);
    uint32_t road[4] = {Col(110, 110, 118), Col(110, 110, 118), Col(110, 110, 118), Col(110, 110, 118)};
    uint32_t stripe[4] = {kerb, kerb, kerb, kerb};
    w.Quad({-20, 0, z0}, {-16, 0, z0}, {-16, 0, z1}, {-20, 0, z1}, {0, 1, 0}, 1, stripe);
    w.Quad({-16, 0, z0}, {16, 0, z0}, {16, 0, z1}, {-16, 0, z1}, {0, 1, 0}, 1, road);
    w.Quad({16, 0, z0}, {20, 0, z0}, {20, 0, z1}, {16, 0, z1}, {0, 1, 0}, 1, stripe);
  }
  // The left wall has a gap between z -40 and -20, while the right wall runs the full length.
  w.Box({-32, 0, -half}, {-29, 6, -40}, 2);
  w.Box({-32, 0, -20}, {-29, 6, half}, 2);
  w.Box({29, 0, -half}, {32, 6, half}, 2);
  // Bridge: two legs and a beam.
  w.Box({-29, 0, 40}, {-23, 18, 46}, 3, true);
  w.Box({23, 0, 40}, {29, 18, 46}, 3, true);
  w.Box({-29, 18, 40}, {29, 23, 46}, 3, true);
  // A tower beside the road.
  w.Box({40, 0, -10}, {50, 40, 0}, 2);
  std::string text = w.Text();
  ModelGeometry g;
  // Returns -1 when the generated text does not parse, which Render treats as a failed scene.
  if (ReadMqoModel(reinterpret_cast<const uint8_t*>(text.data()), text.size(), u"course.mqo", &g) != 0) return -1;
  // A checker texture on the bridge.
  auto img = std::make_shared<CpuImage>();
  img->width = img->height = 16;
  img->rgba.resize(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Blocks of 4x4 pixels alternate: the block is dark when x/4 + y/4 is odd.
      bool dark = ((x / 4) + (y / 4)) % 2;
      uint8_t* p = &img->rgba[size_t(y * 16 + x) * 4];
      p[0] = dark ? 40 : 250;
      p[1] = dark ? 60 : 200;
      p[2] = dark ? 160 : 60;
      p[3] = 255;
    }
  ModelTexture tex;
  tex.image = img;
  tex.filter = 0;
  g.textures.push_back(tex);
  for (auto& m : g.materials)
    if (m.name == "bridge") m.diffuseTexture = 0;
  KitHandle course = CreateModelFromGeometry(std::move(g));
  // Vertex diffuse is turned on so the road's COL colours show.
  SetModelUseVertexDiffuse(course, 1);
  return course;
}

// A kart: body, a rear light (material 1) and a driver's head in a frame of its own.
KitHandle MakeKart(FloatColor colour) {
  using namespace shapes;
  // The head is kept out of OneFrame's meshes and placed in its own frame named "head". Its
  // material index 2 is the skin pushed after the two materials of the first frame.
  ModelMesh body, light, head;
  AddBox(body, {-4, 0.5f, -6}, {4, 3, 6}, colour);
  AddBox(body, {-3, 3, -2}, {3, 4, 3}, colour);
  AddBox(light, {-3, 1.5f, -6.4f}, {3, 2.5f, -6}, {0.3f, 0.1f, 0.1f, 1});
  AddSphere(head, {0, 6, 0}, 2.2f, 16, 10, {1, 0.85f, 0.7f, 1});
  ModelGeometry g = OneFrame({Material(colour), Material({0.3f, 0.1f, 0.1f, 1})}, {body, light});
  ModelFrame f;
  f.name = "head";
  ModelMesh h = head;
  h.material = 2;
  f.meshes.push_back(h);
  g.frames.push_back(f);
  ModelMaterial skin = Material({1, 0.85f, 0.7f, 1});
  skin.specular = {0.6f, 0.6f, 0.6f, 1};
  skin.power = 20;
  g.materials.push_back(skin);
  return CreateModelFromGeometry(std::move(g));
}

KitHandle MakeShell() {
  ModelMesh m;
  shapes::AddSphere(m, {0, 0, 0}, 8, 24, 16, {0.4f, 0.9f, 1, 1});
  return CreateModelFromGeometry(shapes::OneFrame({shapes::Material({0.4f, 0.9f, 1, 1})}, {m}));
}

// Handles start at -1. Kart positions and yaws are shared by shadow baking and every view, so the
// baked shadows match where the karts are drawn.
struct Scene {
  KitHandle course = -1, shell = -1, shadow = -1;
  KitHandle karts[3] = {-1, -1, -1};
  Vector3 kartPos[3] = {{-8, 0, -10}, {8, 0, 5}, {0, 0, 25}};
  float kartYaw[3] = {0.1f, -0.3f, 0.6f};
};

void DrawKarts(const Scene& s) {
  for (int i = 0; i < 3; ++i) {
    SetModelPosition(s.karts[i], s.kartPos[i]);
    SetModelRotation(s.karts[i], {0, s.kartYaw[i], 0});
    DrawModel(s.karts[i]);
  }
}

// Only the course receives the shadow map, which is detached before the karts. The shell floats 4
// units above the second kart at half opacity.
void DrawScene(const Scene& s, bool shadows) {
  if (shadows) AttachShadowMap(0, s.shadow);
  DrawModel(s.course);
  if (shadows) AttachShadowMap(0, -1);
  DrawKarts(s);
  SetModelPosition(s.shell, {s.kartPos[1].x, 4, s.kartPos[1].z});
  SetModelOpacity(s.shell, 0.5f);
  DrawModel(s.shell);
}

// The angle turns the light about the vertical axis while y stays at -0.5, so the light always
// slants down. An angle of 0.2 gives about (0.199, -0.5, 0.980).
void SetLight(float angle, FloatColor colour) {
  SetDefaultLightDirection({std::sin(angle), -0.5f, std::cos(angle)});
  SetDefaultLightDiffuse(colour);
}

KitHandle Panel() {
  // Each panel is a fresh offscreen image made the draw target and cleared, with the clip
  // distances set again for it.
  KitHandle p = CreateOffscreenImage(kPanelW, kPanelH, 0);
  SelectDrawTarget(p);
  ClearScreen(nullptr);
  SetCameraClipDistances(5, 100000);
  return p;
}

int Render(const std::string& outPath) {
  SetScreenMode(kPanelW * 2, kPanelH * 2, 32, 60);
  ChangeWindowMode(1);
  if (InitializeKit() != 0) {
    std::fprintf(stderr, "kit-snapshot 3d: the kit did not start\n");
    return 1;
  }
  SetDrawFilterMode(1);
  Scene s;
  s.course = MakeCourse();
  s.shell = MakeShell();
  const FloatColor colours[3] = {{0.85f, 0.15f, 0.1f, 1}, {0.15f, 0.3f, 0.9f, 1}, {0.95f, 0.8f, 0.1f, 1}};
  for (int i = 0; i < 3; ++i) s.karts[i] = MakeKart(colours[i]);
  // A missing course or shell stops the run before any drawing and shuts the kit down.
  if (s.course <= 0 || s.shell <= 0) {
    std::fprintf(stderr, "kit-snapshot 3d: the scene models were not made\n");
    ShutDownKit();
    return 1;
  }
  // Material 1 of a kart is its rear light.
  SetMaterialEmissiveColor(s.karts[0], 1, {1, 0.1f, 0.1f, 1});  // brake light on

  // Shadow map baked once: the course and the karts standing on it.
  int mw = 0, mh = 0;
  // The shadow map takes the largest texture size the device reports.
  QueryMaxTextureSize(&mw, &mh);
  s.shadow = CreateShadowMap(mw, mh);
  SetShadowMapDirection(s.shadow, {-0.8f, -0.5f, -0.8f});  // evening: shadows toward the camera
  // The area spans the whole 300-unit course and up to 300 high.
  SetShadowMapArea(s.shadow, {-150, -1, -150}, {150, 300, 150});
  // Baked once before any panel from the course and the karts only; the shell is not in it.
  BeginShadowMapDrawing(s.shadow);
  DrawModel(s.course);
  DrawKarts(s);
  EndShadowMapDrawing();

  // Multisampling covers the noon and midnight panels and is turned off before the top view.
  SetMultisampleMode(4, 4);
  // 1. Noon chase view with shadows.
  KitHandle noon = Panel();
  SetCameraPose({0, 22, -60}, 0.2f, 0, 0);
  SetLight(0.2f, {1, 1, 1, 0});
  DrawScene(s, true);

  // 2. Midnight with the red kart's two head lights.
  KitHandle night = Panel();
  SetCameraPose({0, 22, -60}, 0.2f, 0, 0);
  SetLight(0.2f, {0, 0, 0.3f, 0});
  KitHandle heads[2];
  for (int i = 0; i < 2; ++i) {
    // The two lights point 0.5 radians either side of the red kart's heading, from 2 units above
    // its position.
    float b = s.kartYaw[0] + (i ? -0.5f : 0.5f);
    Vector3 p{s.kartPos[0].x, 2, s.kartPos[0].z};
    heads[i] = CreateSpotLight(p, {std::sin(b), 0, std::cos(b)}, 1.0471976f, 0.5235988f, 2000, 0, 0.0125f, 0);
  }
  DrawScene(s, false);
  // Turned off after the midnight panel so later panels are lit only by the default light.
  for (KitHandle h : heads) SetLightEnabledByHandle(h, 0);
  SetMultisampleMode(0, 0);

  // 3. Orthographic top view, with the karts' projected positions marked.
  KitHandle map = Panel();
  SetOrthographicCamera(320);
  // The camera is 800 units up and pitched to look straight down at the course.
  SetCameraPose({0, 800, 0}, 1.5707964f, 0, 0);
  SetDefaultLightDirection({0, -1, 0});
  SetDefaultLightDiffuse({1, 1, 1, 0});
  DrawModel(s.course);
  DrawKarts(s);
  for (int i = 0; i < 3; ++i) {
    // Each kart's position is projected to the panel and marked by a magenta square from 9 pixels
    // before to 10 past the point.
    Vector3 p = ConvertWorldToScreen(s.kartPos[i]);
    DrawRectangle(int(p.x) - 9, int(p.y) - 9, int(p.x) + 10, int(p.y) + 10, MakeColor(255, 0, 255), 0);
  }

  // 4. Evening close-up of the shell and the bridge.
  KitHandle close = Panel();
  SetCameraPose({28, 14, -18}, 0.25f, -0.55f, 0);
  SetLight(-0.6f, {0.8f, 0.6f, 0.3f, 0});
  DrawScene(s, true);

  // The four panels are composed two by two on the back buffer, then labelled 8 pixels in and 6
  // down from each panel's corner.
  SelectDrawTarget(DrawTargetBackBuffer);
  ClearScreen(nullptr);
  DrawImage(0, 0, noon, 0);
  DrawImage(kPanelW, 0, night, 0);
  DrawImage(0, kPanelH, map, 0);
  DrawImage(kPanelW, kPanelH, close, 0);
  KitHandle font = CreateFontToHandle("メイリオ", 16, 5, 35, -1, 2, 0, -1);
  const char* labels[4] = {"noon, shadow map", "midnight, head lights", "orthographic top view", "evening, shell 0.5"};
  for (int i = 0; i < 4; ++i)
    DrawTextWithFont((i % 2) * kPanelW + 8, (i / 2) * kPanelH + 6, labels[i], MakeColor(255, 255, 220), font);
  // Flipping, saving and shutting down are left to the shared helper, which reports a write
  // failure.
  return SaveFrameAndShutDown("3d", outPath);
}

}  // namespace

// Render runs inside a fresh folder of its own for the kit's lock and files.
int Snapshot3d(int argc, char** argv) { return RunPictureSnapshot("3d", argc, argv, Render); }
