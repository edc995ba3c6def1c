/*
 * Checks model collision queries against plain reference scans. RandomMesh builds seeded random
 * frames of triangles, some degenerate on purpose. CompareWithBruteForce runs sphere and segment
 * queries on a live model and compares each answer with a scan over the model's world-space
 * triangles. One-triangle models pin down hit records, transforms, exact boundaries, frame
 * filtering and deleted handles. A single std::mt19937 stream feeds both geometry and queries, so
 * each test's seed fixes its whole run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "collision_index.h"
#include "kit/collision.h"
#include "kit/math.h"
#include "kit/model.h"
#include "model_object.h"

namespace {

// Random triangles in frames and meshes; polygon numbers shuffled across meshes the way a
// reader that groups by material leaves them. Some triangles are degenerate on purpose.
ModelGeometry RandomMesh(std::mt19937& rng, int frames, int trianglesPerFrame, float extent) {
  std::uniform_real_distribution<float> pos(-extent, extent), size(0.5f, extent / 4);
  std::uniform_int_distribution<int> coin(0, 19);
  ModelGeometry g;
  g.materials.resize(3);
  for (int f = 0; f < frames; ++f) {
    ModelFrame frame;
    frame.meshes.resize(3);
    // Triangle i goes to mesh i%3 but takes a shuffled polygon number, so numbers within a mesh
    // are out of order and interleave with the other meshes'.
    for (int m = 0; m < 3; ++m) frame.meshes[size_t(m)].material = m;
    std::vector<int32_t> numbers(static_cast<size_t>(trianglesPerFrame));
    for (int i = 0; i < trianglesPerFrame; ++i) numbers[size_t(i)] = i;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    for (int i = 0; i < trianglesPerFrame; ++i) {
      ModelMesh& mesh = frame.meshes[size_t(i % 3)];
      Vector3 a{pos(rng), pos(rng) * 0.2f, pos(rng)};
      Vector3 b{a.x + size(rng), a.y + size(rng) * 0.1f, a.z};
      Vector3 c{a.x, a.y, a.z + size(rng)};
      // The three coin draws are independent at 1 in 20 each, so one triangle can be both
      // collinear and flipped. Each draw also advances rng, so their order shapes every later
      // value.
      if (coin(rng) == 0) c = b;                                   // no area
      if (coin(rng) == 1) c = {2 * b.x - a.x, 2 * b.y - a.y, 2 * b.z - a.z};  // collinear
      if (coin(rng) == 2) std::swap(b, c);                         // facing down
      uint32_t base = uint32_t(mesh.vertices.size());
      for (Vector3 p : {a, b, c}) {
        ModelVertex v;
        v.position = p;
        mesh.vertices.push_back(v);
      }
      mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
      mesh.polygonIndex.push_back(numbers[size_t(i)]);
    }
    // A frame offset by its matrix exercises the frame's world matrix.
    frame.worldMatrix = MakeTranslationMatrix({0, float(f) * 0.5f, 0});
    g.frames.push_back(std::move(frame));
  }
  return g;
}

bool SameHit(const CollisionHit& a, const CollisionHit& b) {
  // Positions, vertices and normal are compared byte for byte, so the query must produce the very
  // same floats as the reference, not merely close ones.
  return a.hitFlag == b.hitFlag && a.frameIndex == b.frameIndex && a.polygonIndex == b.polygonIndex &&
         a.materialIndex == b.materialIndex && std::memcmp(&a.hitPosition, &b.hitPosition, sizeof(Vector3)) == 0 &&
         std::memcmp(a.vertices, b.vertices, sizeof a.vertices) == 0 &&
         std::memcmp(&a.normal, &b.normal, sizeof(Vector3)) == 0;
}

std::vector<CollisionTriangle> WorldTriangles(KitHandle model) {
  Matrix4 m;
  EXPECT_EQ(GetModelTransform(model, &m), 0);
  // The reference is rebuilt from the model's current transform, so it follows every Set call made
  // before the comparison.
  return BuildCollisionTriangles(*GetModelGeometry(model), m);
}

// The reference for segments: every triangle, the nearest crossing, the first one on a tie.
CollisionHit BruteForceLine(const std::vector<CollisionTriangle>& tris, int frame, Vector3 s, Vector3 e) {
  CollisionHit best;
  // Any u below the starting 2 is taken. The strict < means a later triangle at the same u never
  // replaces an earlier one, which is the tie rule the model query must match.
  double bestT = 2;
  for (const CollisionTriangle& t : tris) {
    double u = 0;
    if ((frame < 0 || t.frame == frame) && SegmentMeetsTriangle(s, e, t, &u) && u < bestT) {
      bestT = u;
      best.hitFlag = 1;
      best.frameIndex = t.frame;
      best.polygonIndex = t.polygon;
    }
  }
  return best;
}

void CompareWithBruteForce(KitHandle model, std::mt19937& rng, float extent, int queries) {
  std::vector<CollisionTriangle> tris = WorldTriangles(model);
  std::uniform_real_distribution<float> pos(-extent * 1.1f, extent * 1.1f), radius(0.1f, extent / 3);
  // Frame -1 asks for all frames, and 0..2 for one of the three frames both callers build.
  std::uniform_int_distribution<int> frameChoice(-1, 2), pick(0, int(tris.size()) - 1);
  std::vector<CollisionHit> want;
  int atRadius = 0, totalHits = 0;
  for (int q = 0; q < queries; ++q) {
    // Centres reach 10% past the mesh extent, so some spheres lie partly or wholly outside it.
    Vector3 c{pos(rng), pos(rng) * 0.3f, pos(rng)};
    float r = radius(rng);
    if (q % 4 == 0) {
      // Exactly at the radius: the smallest float radius that reaches a chosen triangle.
      const CollisionTriangle& t = tris[size_t(pick(rng))];
      Vector3 p = ClosestPointOnTriangle(c, t.v[0], t.v[1], t.v[2]);
      Vector3 d{p.x - c.x, p.y - c.y, p.z - c.z};
      float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
      // The loops settle on the smallest float r with r*r >= d2 as computed in float: first step
      // down until r*r no longer exceeds d2, then up until it reaches it. Query 0 always takes
      // this branch, which the atRadius check at the end relies on.
      r = std::sqrt(d2);
      while (r * r > d2) r = std::nextafter(r, 0.0f);
      while (r * r < d2) r = std::nextafter(r, 1e30f);
      ASSERT_EQ(CheckSphereTriangle(c, r, t.v[0], t.v[1], t.v[2]), 1);
      ++atRadius;
    }
    int frame = frameChoice(rng);
    BruteForceSphereHits(tris, frame, c, r, &want);
    CollisionHitList got = CheckModelSphereCollision(model, frame, c, r);
    ASSERT_EQ(size_t(got.hitCount), want.size()) << "query " << q;
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_TRUE(SameHit(got.hits[i], want[i])) << "query " << q << " hit " << i;
      if (i > 0) {
        const CollisionHit& p = got.hits[i - 1];
        // Pairs of frame then polygon must rise strictly, so hits are sorted and no triangle is
        // reported twice.
        ASSERT_TRUE(p.frameIndex < got.hits[i].frameIndex ||
                    (p.frameIndex == got.hits[i].frameIndex && p.polygonIndex < got.hits[i].polygonIndex));
      }
      if (frame >= 0) {
        ASSERT_EQ(got.hits[i].frameIndex, frame);
      }
    }
    totalHits += got.hitCount;
    FreeCollisionHits(&got);
    EXPECT_EQ(got.hits, nullptr);
    EXPECT_EQ(got.hitCount, 0);

    // A segment from the centre, sometimes ending exactly on a triangle's plane point.
    Vector3 e{c.x + pos(rng) * 0.2f, c.y + pos(rng) * 0.2f, c.z + pos(rng) * 0.2f};
    if (q % 5 == 0) {
      const CollisionTriangle& t = tris[size_t(pick(rng))];
      // A corner lies on the face and on two edges at once, so the segment test is probed at its
      // edges.
      e = t.v[0];  // a corner: on the face and on its edges
    }
    CollisionHit line;
    ASSERT_EQ(CheckModelLineCollision(&line, model, frame, c, e), 0);
    CollisionHit ref = BruteForceLine(tris, frame, c, e);
    ASSERT_EQ(line.hitFlag, ref.hitFlag) << "segment " << q;
    // Segments compare only frame and polygon here; the crossing point is checked in
    // HitRecordOfATransformedModel.
    if (ref.hitFlag) {
      ASSERT_EQ(line.frameIndex, ref.frameIndex);
      ASSERT_EQ(line.polygonIndex, ref.polygonIndex);
    }
  }
  EXPECT_GT(atRadius, 0);
  // The spheres must average more than one hit, so the comparison can't pass on empty results
  // alone.
  EXPECT_GT(totalHits, queries);  // the random spheres do meet triangles
}

TEST(Collision, GridMatchesBruteForceOnRandomMeshes) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 3; ++round) {
    // The rng carries on between rounds, so each round gets a different mesh and different
    // queries.
    KitHandle model = CreateModelFromGeometry(RandomMesh(rng, 3, 400, 100));
    ASSERT_GT(model, 0);
    CompareWithBruteForce(model, rng, 100, 300);
    DeleteModel(model);
  }
}

TEST(Collision, MovedAndScaledModelIsQueriedInWorldSpace) {
  std::mt19937 rng(99);
  KitHandle model = CreateModelFromGeometry(RandomMesh(rng, 3, 200, 50));
  // Both the model query and WorldTriangles see the scaled, rotated and moved triangles, so the
  // comparison holds in world space.
  SetModelScale(model, {2, 0.5f, 3});
  SetModelRotation(model, {0.1f, 0.7f, -0.2f});
  SetModelPosition(model, {500, -20, 30});
  CompareWithBruteForce(model, rng, 150, 200);
  DeleteModel(model);
}

ModelGeometry UnitTriangle() {
  ModelGeometry g;
  g.materials.resize(1);
  g.frames.resize(2);  // frame 0 empty: the triangle is frame 1's
  ModelMesh mesh;
  mesh.vertices.resize(3);
  mesh.vertices[1].position = {1, 0, 0};
  mesh.vertices[2].position = {0, 0, 1};
  mesh.indices = {0, 2, 1};  // clockwise seen from above: the normal points up
  mesh.polygonIndex = {7};
  g.frames[1].meshes.push_back(mesh);
  return g;
}

TEST(Collision, HitRecordOfATransformedModel) {
  KitHandle model = CreateModelFromGeometry(UnitTriangle());
  SetModelScale(model, {10, 10, 10});
  SetModelPosition(model, {100, 0, 0});
  // After scale 10 and a move of +100 in x the world vertices are (100,0,0), (110,0,0) and
  // (100,0,10). The centre sits 1.5 above (102,0,3), so radius 1.5 touches exactly there.
  CollisionHitList list = CheckModelSphereCollision(model, -1, {102, 1.5f, 3}, 1.5f);
  ASSERT_EQ(list.hitCount, 1);
  const CollisionHit& h = list.hits[0];
  EXPECT_EQ(h.hitFlag, 1);
  EXPECT_EQ(h.frameIndex, 1);
  EXPECT_EQ(h.polygonIndex, 7);
  EXPECT_EQ(h.materialIndex, 0);
  EXPECT_FLOAT_EQ(h.hitPosition.x, 102);
  EXPECT_FLOAT_EQ(h.hitPosition.y, 0);
  EXPECT_FLOAT_EQ(h.hitPosition.z, 3);
  // Hit vertices follow the index order {0,2,1}: slot 1 is mesh vertex 2 moved to (100,0,10), and
  // slot 2 is mesh vertex 1 at (110,0,0).
  EXPECT_FLOAT_EQ(h.vertices[1].z, 10);
  EXPECT_FLOAT_EQ(h.vertices[2].x, 110);
  EXPECT_FLOAT_EQ(h.normal.y, 1);
  FreeCollisionHits(&list);
  // Exactly at the radius counts; a hair less does not; frame 0 holds nothing.
  list = CheckModelSphereCollision(model, -1, {102, 2, 3}, 2);
  EXPECT_EQ(list.hitCount, 1);
  FreeCollisionHits(&list);
  list = CheckModelSphereCollision(model, -1, {102, 2, 3}, std::nextafter(2.0f, 0.0f));
  EXPECT_EQ(list.hitCount, 0);
  list = CheckModelSphereCollision(model, 0, {102, 1, 3}, 5);
  EXPECT_EQ(list.hitCount, 0);
  // Moving the model moves its triangles for the next query.
  list = CheckModelSphereCollision(model, -1, {1, 1, 1}, 2);
  // Before the move the triangle spans x 100..110, far from (1,1,1). At the origin it covers
  // (1,0,1), one unit below the centre.
  EXPECT_EQ(list.hitCount, 0);
  SetModelPosition(model, {0, 0, 0});
  list = CheckModelSphereCollision(model, -1, {1, 1, 1}, 2);
  EXPECT_EQ(list.hitCount, 1);
  FreeCollisionHits(&list);

  // Segments: ending on the face counts, stopping short does not; the crossing point.
  CollisionHit hit;
  EXPECT_EQ(CheckModelLineCollision(&hit, model, 1, {2, 5, 2}, {2, 0, 2}), 0);
  EXPECT_EQ(hit.hitFlag, 1);
  EXPECT_FLOAT_EQ(hit.hitPosition.y, 0);
  // Stopping 0.001 above the face misses, while the segment from below hits, so segments meet the
  // face from either side.
  EXPECT_EQ(CheckModelLineCollision(&hit, model, 1, {2, 5, 2}, {2, 0.001f, 2}), 0);
  EXPECT_EQ(hit.hitFlag, 0);
  EXPECT_EQ(CheckModelLineCollision(&hit, model, 1, {2, -5, 2}, {2, 5, 2}), 0);  // from below
  EXPECT_EQ(hit.hitFlag, 1);
  EXPECT_EQ(CheckModelLineCollision(&hit, model, 0, {2, -5, 2}, {2, 5, 2}), 0);
  EXPECT_EQ(hit.hitFlag, 0);
  DeleteModel(model);
  // After DeleteModel the line query returns -1 and the sphere query returns an empty list.
  EXPECT_EQ(CheckModelLineCollision(&hit, model, 1, {2, -5, 2}, {2, 5, 2}), -1);
  list = CheckModelSphereCollision(model, -1, {1, 1, 1}, 2);
  EXPECT_EQ(list.hitCount, 0);
}

TEST(Collision, SphereTriangleBoundary) {
  const Vector3 a{0, 0, 0}, b{4, 0, 0}, c{0, 0, 4};
  struct Case {
    Vector3 centre;
    float radius;
    int want;
  };
  // Each case lies on the boundary or just off it. (1,3,1) is 3 above the face, and (-3,0,-4) is
  // sqrt(9+16)=5 from corner a. (2,0,-2) is 2 from edge a-b at (2,0,0). (3,0,3) is |3+3-4|/sqrt(2)
  // ≈ 1.41421 from the long edge x+z=4, so 1.4142 falls short.
  const Case cases[] = {
      {{1, 3, 1}, 3, 1},                             // above the face, exactly
      {{1, 3, 1}, std::nextafter(3.0f, 0.0f), 0},
      {{-3, 0, -4}, 5, 1},                           // nearest point is a corner
      {{2, 0, -2}, 2, 1},                            // nearest point on an edge
      {{3, 0, 3}, 1.4142f, 0},                       // outside the long edge
      {{1, 1, 1}, -1, 0},                            // negative radius
      {{NAN, 0, 0}, 100, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CheckSphereTriangle(k.centre, k.radius, a, b, c), k.want)
        << k.centre.x << "," << k.centre.y << "," << k.centre.z << " r " << k.radius;
  }
}

TEST(Collision, DegenerateTrianglesAreDropped) {
  ModelGeometry g = UnitTriangle();
  ModelMesh& mesh = g.frames[1].meshes[0];
  ModelVertex far;
  far.position = {2, 0, 0};
  mesh.vertices.push_back(far);
  // The added triangle (0,0,0), (1,0,0), (2,0,0) lies on one line. The sphere at (0.5,0,0) touches
  // both it and triangle 7, so a single hit means the collinear one was left out.
  mesh.indices.insert(mesh.indices.end(), {0, 1, 3});  // collinear
  mesh.polygonIndex.push_back(8);
  KitHandle model = CreateModelFromGeometry(std::move(g));
  CollisionHitList list = CheckModelSphereCollision(model, -1, {0.5f, 0, 0}, 1);
  ASSERT_EQ(list.hitCount, 1);
  EXPECT_EQ(list.hits[0].polygonIndex, 7);
  FreeCollisionHits(&list);
  DeleteModel(model);
}

}  // namespace
