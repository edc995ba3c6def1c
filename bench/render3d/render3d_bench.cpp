// Race frame cost of the 3D renderer: a generated 50,000-triangle course drawn with its shadow map
// plus 12 karts of 3 models each, at both screen sizes; and the once-per-course shadow bake.
// Runs on whatever GL the kit gets (SDL's offscreen driver unless one is set).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/model.h"
#include "kit/system.h"
#include "model_object.h"
#include "shapes.h"

namespace {

using namespace shapes;

constexpr int kGrid = 150;          // 150 x 150 quads: 45,000 triangles of ground
constexpr float kCourseSize = 1600;
constexpr int kKarts = 12;

// The ground's rolling height, within ±12. The ground vertices, the wall bases and the kart grid
// all use it, so the walls and karts sit on the surface.
float Height(float x, float z) { return 12 * std::sin(x * 0.01f) * std::cos(z * 0.013f); }

// Builds an n×n RGBA checkerboard of 8-pixel squares with alpha 255. Each square is 200 or 90
// depending on parity, with green and blue scaled to 0.9 and 0.8 for a warm tint. For example,
// x=8, y=0 gives (1+0)%2=1, so 90.
std::shared_ptr<CpuImage> Checker(int n) {
  auto img = std::make_shared<CpuImage>();
  img->width = img->height = n;
  img->rgba.resize(size_t(n) * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint8_t v = ((x / 8 + y / 8) % 2) ? 90 : 200;
      uint8_t* p = &img->rgba[(size_t(y) * n + x) * 4];
      p[0] = v;
      p[1] = uint8_t(v * 0.9f);
      p[2] = uint8_t(v * 0.8f);
      p[3] = 255;
    }
  return img;
}

// Ground in eight material strips (two textured), walls along the strips: about 50,000 triangles.
KitHandle MakeCourse() {
  ModelGeometry g;
  // Only i=1 and i=5 satisfy i%4==1. Each takes the texture count as its index just before its
  // checker is pushed, so those two materials point at textures 0 and 1.
  for (int i = 0; i < 8; ++i) {
    ModelMaterial m = Material({0.4f + 0.07f * float(i), 0.6f, 0.5f - 0.04f * float(i), 1});
    if (i % 4 == 1) m.diffuseTexture = int(g.textures.size());
    if (m.diffuseTexture >= 0) {
      ModelTexture t;
      t.image = Checker(64);
      g.textures.push_back(t);
    }
    g.materials.push_back(m);
  }
  // This is material index 8, the one wallMesh.material refers to.
  g.materials.push_back(Material({0.8f, 0.78f, 0.7f, 1}));  // walls
  ModelFrame ground, walls;
  ground.meshes.resize(8);
  const float step = kCourseSize / kGrid, half = kCourseSize / 2;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      // j*8/kGrid splits the 150 rows into eight strips of about 19 rows. Row 18 gives 144/150=0,
      // row 19 gives 152/150=1, and row 149 gives 7.
      ModelMesh& m = ground.meshes[size_t(j * 8 / kGrid)];
      float x0 = -half + step * float(i), z0 = -half + step * float(j), x1 = x0 + step, z1 = z0 + step;
      // The vertex color alternates with the parity of i and j. It shows because MakeCourse turns
      // on SetModelUseVertexDiffuse.
      FloatColor c{0.9f + 0.1f * float(i % 2), 0.9f, 0.9f + 0.1f * float(j % 2), 1};
      AddQuad(m, {x0, Height(x0, z0), z0}, {x1, Height(x1, z0), z0}, {x1, Height(x1, z1), z1},
              {x0, Height(x0, z1), z1}, {0, 1, 0}, c, 0.25f);
    }
  for (int i = 0; i < 8; ++i) ground.meshes[size_t(i)].material = i;
  ModelMesh wallMesh;
  wallMesh.material = 8;
  // 420 boxes at 12 triangles each add 5,040 triangles to the 45,000 of the ground.
  for (int k = 0; k < 420; ++k) {  // 12 triangles each
    // There are 21 columns 72 apart and 20 rows 76 apart, starting 40 in from the edge. The last
    // box ends at x=680+30=710 and z=684+3, inside the ±800 course. Each box is 9 high, from 1
    // below the ground to 8 above it.
    float x = -half + 40 + float(k % 21) * 72, z = -half + 40 + float(k / 21) * 76;
    AddBox(wallMesh, {x, Height(x, z) - 1, z}, {x + 30, Height(x, z) + 8, z + 3}, {1, 1, 1, 1});
  }
  walls.meshes.push_back(std::move(wallMesh));
  g.frames.push_back(std::move(ground));
  g.frames.push_back(std::move(walls));
  KitHandle h = CreateModelFromGeometry(std::move(g));
  SetModelUseVertexDiffuse(h, 1);
  return h;
}

// The body is ten boxes that step forward 1 unit along z and narrow by 0.3 a side each time. The
// three meshes take the three materials in order, so the glow strip is material 2, the one
// DrawFrame recolors.
KitHandle MakeKartBody() {
  ModelMesh body, light, glow;
  for (int k = 0; k < 10; ++k)
    AddBox(body, {-4 + 0.3f * float(k), 0.5f, -6 + float(k)}, {4 - 0.3f * float(k), 3, -5 + float(k)}, {1, 1, 1, 1});
  AddBox(light, {-3, 1.5f, -6.4f}, {3, 2.5f, -6}, {1, 1, 1, 1});
  AddBox(glow, {-4.2f, 0.2f, -5}, {4.2f, 0.5f, 5}, {1, 1, 1, 1});
  return CreateModelFromGeometry(OneFrame({Material({0.8f, 0.2f, 0.1f, 1}), Material({0.3f, 0.1f, 0.1f, 1}),
                                           Material({0.2f, 0.2f, 0.2f, 1})},
                                          {body, light, glow}));
}

KitHandle MakeFigure() {
  ModelMesh head, body;
  AddSphere(head, {0, 5, 0}, 2.2f, 24, 16, {1, 1, 1, 1});
  AddSphere(body, {0, 2, 0}, 2, 16, 10, {1, 1, 1, 1});
  return CreateModelFromGeometry(OneFrame({Material({1, 0.85f, 0.7f, 1}), Material({0.3f, 0.4f, 0.9f, 1})},
                                          {head, body}));
}

KitHandle MakeEngine() {
  ModelMesh m;
  AddSphere(m, {0, 1, -7}, 1.5f, 12, 8, {1, 1, 1, 1});
  return CreateModelFromGeometry(OneFrame({Material({0.6f, 0.6f, 0.65f, 1})}, {m}));
}

// The sphere has radius 50, scaled by 100 to 5,000. It is double-sided so it shows from inside,
// and its black diffuse leaves only the emissive blue.
KitHandle MakeSky() {
  ModelMesh m;
  AddSphere(m, {0, 0, 0}, 50, 32, 16, {1, 1, 1, 1});
  ModelMaterial mat = Material({0, 0, 0, 1});
  mat.emissive = {0.5f, 0.7f, 1, 1};
  mat.doubleSided = true;
  KitHandle h = CreateModelFromGeometry(OneFrame({mat}, {m}));
  SetModelScale(h, {100, 100, 100});
  return h;
}

// -1 marks a handle that has not been made. heads is filled only for the midnight run.
struct Race {
  KitHandle scene = -1, course = -1, sky = -1, shadow = -1, body = -1, figure = -1, engine = -1;
  KitHandle heads[2] = {-1, -1};
  Vector3 kart[kKarts];
  float yaw[kKarts] = {};
};

// Moves into the temporary folder before the kit starts, because the kit makes its instance lock
// in the current folder.
bool StartKit(int w, int h, const char* dir) {
  std::filesystem::current_path(dir);
  SetScreenMode(w, h, 32, 60);
  SetWaitForVSync(0);
  return InitializeKit() == 0;
}

// The course is placed at the origin before it is drawn into the shadow map.
void BakeShadow(Race& r) {
  BeginShadowMapDrawing(r.shadow);
  SetModelPosition(r.course, {0, 0, 0});
  DrawModel(r.course);
  EndShadowMapDrawing();
}

// The shadow map takes the largest texture size the GL allows and covers the whole course from y
// -1 to 300. It is baked once here, before any frame.
Race MakeRace(int w, int h) {
  Race r;
  r.scene = CreateOffscreenImage(w, h, 0);
  r.course = MakeCourse();
  r.sky = MakeSky();
  r.body = MakeKartBody();
  r.figure = MakeFigure();
  r.engine = MakeEngine();
  int mw = 0, mh = 0;
  QueryMaxTextureSize(&mw, &mh);
  r.shadow = CreateShadowMap(mw, mh);
  SetShadowMapDirection(r.shadow, {0.3f, -0.5f, 0.3f});
  SetShadowMapArea(r.shadow, {-kCourseSize / 2, -1, -kCourseSize / 2}, {kCourseSize / 2, 300, kCourseSize / 2});
  BakeShadow(r);
  for (int i = 0; i < kKarts; ++i) {  // a starting grid ahead of the camera
    // Three columns at x -14, 0 and 14, and four rows 18 apart. Kart 11 stands at (14, 54) with
    // yaw 0.55.
    float x = float(i % 3) * 14 - 14, z = float(i / 3) * 18;
    r.kart[i] = {x, Height(x, z) + 0.5f, z};
    r.yaw[i] = 0.05f * float(i);
  }
  return r;
}

void DrawFrame(Race& r, bool night) {
  SelectDrawTarget(r.scene);
  ClearScreen(nullptr);
  SetCameraClipDistances(5, 100000);
  const Vector3 p = r.kart[0];
  const float yaw = r.yaw[0];
  // The camera sits 40 units behind kart 0 along its yaw and 20 above it.
  SetCameraPose({p.x - 40 * std::sin(yaw), p.y + 20, p.z - 40 * std::cos(yaw)}, 0.2f, yaw, 0);
  SetDefaultLightDirection({std::sin(yaw), -0.5f, std::cos(yaw)});
  SetDefaultLightDiffuse(night ? FloatColor{0, 0, 0.3f, 0} : FloatColor{1, 1, 1, 0});
  DrawModel(r.sky);
  // The shadow map is attached only while the course is drawn and detached afterwards, so the
  // karts and sky draw without it. At night the course has no shadow at all.
  if (!night) AttachShadowMap(0, r.shadow);
  DrawModel(r.course);
  if (!night) AttachShadowMap(0, -1);
  for (int i = 0; i < kKarts; ++i) {
    Matrix4 o = MakeRotationY(r.yaw[i]);
    SetModelMatrix(r.body, o);
    SetModelPosition(r.body, r.kart[i]);
    SetMaterialEmissiveColor(r.body, 2, {0.2f, 0.5f, 1, 1});
    DrawModel(r.body);
    // The figure is turned half a turn on top of the kart's rotation and placed 4 units above the
    // kart.
    SetModelMatrix(r.figure, MultiplyMatrices(MakeRotationY(3.1415927f), o));
    SetModelPosition(r.figure, {r.kart[i].x, r.kart[i].y + 4, r.kart[i].z});
    DrawModel(r.figure);
    SetModelMatrix(r.engine, o);
    SetModelPosition(r.engine, {r.kart[i].x, r.kart[i].y + 2, r.kart[i].z});
    DrawModel(r.engine);
  }
  SelectDrawTarget(DrawTargetBackBuffer);
  DrawImage(0, 0, r.scene, 0);
  FlipScreen();
  glFinish();  // the frame's work is done, not only queued
}

std::string gDir;

void RaceFrame(benchmark::State& state, bool night) {
  const int w = int(state.range(0)), h = int(state.range(1));
  if (!StartKit(w, h, gDir.c_str())) {
    state.SkipWithError("the kit did not start");
    return;
  }
  Race r = MakeRace(w, h);
  if (night) {
    for (int i = 0; i < 2; ++i)
      r.heads[i] = CreateSpotLight({r.kart[0].x, r.kart[0].y + 2, r.kart[0].z}, {std::sin(i ? -0.5f : 0.5f), 0, std::cos(0.5f)},
                                   1.0471976f, 0.5235988f, 2000, 0, 0.0125f, 0);
  }
  // Creating the buffers on the first draw stays outside the timed loop.
  DrawFrame(r, night);  // first draw makes the buffers
  for (auto _ : state) DrawFrame(r, night);
  // kIsRate divides the iteration count by the elapsed time, giving frames per second.
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  ShutDownKit();
}

void BM_RaceFrameNoon(benchmark::State& state) { RaceFrame(state, false); }
void BM_RaceFrameMidnight(benchmark::State& state) { RaceFrame(state, true); }

// MakeRace has already baked once, so each timed iteration rebakes the same map. glFinish makes
// the work count when it is done, not when it is queued.
void BM_ShadowBake(benchmark::State& state) {
  if (!StartKit(640, 360, gDir.c_str())) {
    state.SkipWithError("the kit did not start");
    return;
  }
  Race r = MakeRace(640, 360);
  for (auto _ : state) {
    BakeShadow(r);
    glFinish();
  }
  ShutDownKit();
}

// Each size runs five times and only the aggregates are reported. Real time is used because work
// done in the GL does not show up in the thread's CPU time.
BENCHMARK(BM_RaceFrameNoon)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RaceFrameMidnight)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShadowBake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // With overwrite set to 0, a driver already chosen in the environment is kept.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char tmpl[] = "/tmp/render3d_bench_XXXXXX";  // the kit's instance lock
  if (!mkdtemp(tmpl)) return 1;
  gDir = tmpl;
  std::filesystem::path old = std::filesystem::current_path();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The working folder is restored first, because StartKit left it inside the folder being
  // removed.
  std::filesystem::current_path(old);
  std::error_code ec;
  std::filesystem::remove_all(gDir, ec);
  return 0;
}
