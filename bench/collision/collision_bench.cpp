// Sphere queries against a 100,000-triangle course: the kit's grid against testing every
// triangle. The summary at the end gives the speed-up per radius.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "collision_index.h"
#include "kit/collision.h"
#include "kit/math.h"
#include "model_object.h"

namespace {

constexpr float kSize = 4000;  // the course spans -2000..2000 in x and z

// Height stays within ±20. It serves the ground mesh, the wall bases and the query points, so
// walls and centres sit on the same surface.
float Ground(float x, float z) { return 20 * std::sin(x * 0.004f) * std::cos(z * 0.003f); }

// Frame 0: rolling ground of 200 x 200 quads (80,000 triangles); frame 1: 10,000 wall quads
// standing on it along winding lines (20,000 triangles).
ModelGeometry MakeCourse() {
  ModelGeometry g;
  g.materials.resize(1);
  g.frames.resize(2);
  ModelMesh ground;
  // step = 4000 / 200 = 20 units, and the grid has 201 x 201 = 40,401 vertices.
  const int n = 200;
  const float step = kSize / n;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      ModelVertex v;
      float x = -kSize / 2 + float(i) * step, z = -kSize / 2 + float(j) * step;
      v.position = {x, Ground(x, z), z};
      ground.vertices.push_back(v);
    }
  }
  int32_t polygon = 0;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // Vertex a is at row j, column i, and c is one row up. Triangles a, c, b and b, c, d cover
      // the quad, and polygonIndex numbers each triangle from 0 to 79,999.
      uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
      ground.indices.insert(ground.indices.end(), {a, c, b, b, c, d});
      ground.polygonIndex.push_back(polygon++);
      ground.polygonIndex.push_back(polygon++);
    }
  }
  g.frames[0].meshes.push_back(std::move(ground));
  ModelMesh walls;
  polygon = 0;
  for (int w = 0; w < 20; ++w) {
    float z0 = -kSize / 2 + (float(w) + 0.5f) * kSize / 20;
    for (int k = 0; k < 500; ++k) {
      // 500 segments of 8 units each cover the full x span, and z wobbles ±40 along each line.
      float x0 = -kSize / 2 + float(k) * kSize / 500, x1 = x0 + kSize / 500;
      float za = z0 + 40 * std::sin(x0 * 0.01f), zb = z0 + 40 * std::sin(x1 * 0.01f);
      uint32_t base = uint32_t(walls.vertices.size());
      // Each wall quad runs from 5 below to 15 above the ground, with four vertices per segment.
      for (Vector3 p : {Vector3{x0, Ground(x0, za) - 5, za}, Vector3{x1, Ground(x1, zb) - 5, zb},
                        Vector3{x0, Ground(x0, za) + 15, za}, Vector3{x1, Ground(x1, zb) + 15, zb}}) {
        ModelVertex v;
        v.position = p;
        walls.vertices.push_back(v);
      }
      walls.indices.insert(walls.indices.end(), {base, base + 2, base + 1, base + 1, base + 2, base + 3});
      // Numbering restarts at 0 here, so polygon numbers are per frame.
      walls.polygonIndex.push_back(polygon++);
      walls.polygonIndex.push_back(polygon++);
    }
  }
  g.frames[1].meshes.push_back(std::move(walls));
  return g;
}

struct Course {
  KitHandle model;
  std::vector<CollisionTriangle> triangles;
  std::vector<Vector3> centres;  // kart-like positions just above the ground
};

Course& TheCourse() {
  static Course course = [] {
    Course c;
    c.model = CreateModelFromGeometry(MakeCourse());
    Matrix4 m;
    GetModelTransform(c.model, &m);
    // Triangles are built once in world space with the model's transform. Both the brute-force
    // search and the grid build use them.
    c.triangles = BuildCollisionTriangles(*GetModelGeometry(c.model), m);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-kSize / 2, kSize / 2);
    // 1024 centres, so that i & 1023 below cycles through all of them. Each sits 4 units above the
    // ground.
    for (int i = 0; i < 1024; ++i) {
      float x = pos(rng), z = pos(rng);
      c.centres.push_back({x, Ground(x, z) + 4, z});
    }
    return c;
  }();
  return course;
}

void BM_SphereQueryGrid(benchmark::State& state) {
  Course& c = TheCourse();
  // The radius comes from the Arg below: 5 or 30.
  const float radius = float(state.range(0));
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    CollisionHitList list = CheckModelSphereCollision(c.model, -1, c.centres[i++ & 1023], radius);
    hits += size_t(list.hitCount);
    // Freeing the list is inside the loop, so its cost counts in the query time.
    FreeCollisionHits(&list);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  // Average hits per query over all iterations.
  state.counters["hits/query"] = double(hits) / double(state.iterations());
  state.counters["triangles"] = double(c.triangles.size());
}

void BM_SphereQueryBruteForce(benchmark::State& state) {
  Course& c = TheCourse();
  const float radius = float(state.range(0));
  size_t i = 0, hits = 0;
  std::vector<CollisionHit> out;
  for (auto _ : state) {
    // out is reused across queries.
    BruteForceSphereHits(c.triangles, -1, c.centres[i++ & 1023], radius, &out);
    hits += out.size();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hits/query"] = double(hits) / double(state.iterations());
}

void BM_WallQueryGrid(benchmark::State& state) {
  Course& c = TheCourse();
  size_t i = 0;
  for (auto _ : state) {
    CollisionHitList list = CheckModelSphereCollision(c.model, 1, c.centres[i++ & 1023], 5);
    FreeCollisionHits(&list);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_LineQueryGrid(benchmark::State& state) {
  Course& c = TheCourse();
  size_t i = 0;
  CollisionHit hit;
  for (auto _ : state) {
    Vector3 s = c.centres[i++ & 1023];
    // A short segment from each centre, offset by (12.5, 5, 3), about 13.8 units long.
    CheckModelLineCollision(&hit, c.model, 1, s, {s.x + 12.5f, s.y + 5, s.z + 3});
    benchmark::DoNotOptimize(hit.hitFlag);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_BuildIndex(benchmark::State& state) {
  Course& c = TheCourse();
  for (auto _ : state) {
    CollisionGrid grid(c.triangles);
    // Keeps the grid construction from being optimised away. Each iteration builds the whole index
    // from the 100,000 triangles.
    benchmark::DoNotOptimize(grid.CellCount());
  }
}

BENCHMARK(BM_SphereQueryGrid)->Arg(5)->Arg(30);
BENCHMARK(BM_SphereQueryBruteForce)->Arg(5)->Arg(30);
BENCHMARK(BM_WallQueryGrid);
BENCHMARK(BM_LineQueryGrid);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

// Remembers the time per query of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nsPerIteration;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Later runs with the same name overwrite earlier ones. No Unit is set for the sphere
      // benchmarks, so their times are in nanoseconds, as the map name says.
      if (r.iterations > 0) nsPerIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Only radii that both benchmarks ran with are summarised, since a filter can leave one out.
  for (const char* r : {"5", "30"}) {
    auto grid = reporter.nsPerIteration.find(std::string("BM_SphereQueryGrid/") + r);
    auto brute = reporter.nsPerIteration.find(std::string("BM_SphereQueryBruteForce/") + r);
    if (grid != reporter.nsPerIteration.end() && brute != reporter.nsPerIteration.end() && grid->second > 0) {
      // 1e9 / ns gives queries per second: 2,000 ns is 500,000/s. With brute force at 400,000 ns,
      // the grid is 200.0 times faster.
      std::printf("radius %s: grid %.0f queries/s, brute force %.0f queries/s, grid %.1f times faster\n", r,
                  1e9 / grid->second, 1e9 / brute->second, brute->second / grid->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
