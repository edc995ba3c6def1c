/*
 * Checks ReadMqoModel against sample files under GAME_TESTDATA_DIR/mqo and against short documents
 * built on kHeader. The return codes it expects are 0 for a file read, -1 for a damaged MQO file
 * and 1 for data that is not MQO at all, so another reader may try it. Triangles flattens each
 * frame's meshes into Tri records through the index buffers. Because of this, the tests check
 * positions, normals, colours, materials and polygon numbers whatever way the reader splits a
 * frame into meshes. Both Read overloads pass nullptr as the third argument, so no test here
 * resolves texture files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_config.h"
#include "kit/model.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A missing or unreadable file yields an empty vector rather than an error;
// EveryRealFileLoadsWithTheRightCounts asserts that the bytes are not empty.
Bytes ReadFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(GAME_TESTDATA_DIR) / "mqo" / name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text is passed as raw bytes, so embedded NUL bytes and non-ASCII names reach the reader
// unchanged.
int Read(const std::string& text, ModelGeometry* out) {
  return ReadMqoModel(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, out);
}

int Read(const Bytes& bytes, ModelGeometry* out) {
  return ReadMqoModel(bytes.data(), bytes.size(), nullptr, out);
}

// The smallest header the tests rely on; the "bad version" and "compressed format" cases change
// only its second line.
const std::string kHeader = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";

Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Right-handed cross product. Applied to (p1 - p0) x (p2 - p0), the result's direction follows the
// triangle's winding, which is what the facing tests measure.
Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Unit(Vector3 v) {
  float l = std::sqrt(Dot(v, v));
  return {v.x / l, v.y / l, v.z / l};
}

// One triangle copied out of a mesh: its three corners in index order, plus the mesh's material
// and the triangle's polygon number.
struct Tri {
  Vector3 p[3];
  Vector3 n[3];
  FloatColor c[3];
  int material;
  int polygon;
};

// Reads each mesh's indices three at a time, and polygonIndex must hold one entry per triangle.
// For example, indices {0,1,2,0,2,3} with polygonIndex {0,1} give two Tri. Vertices are fetched
// with at(), so a bad index throws instead of reading out of range.
std::vector<Tri> Triangles(const ModelFrame& f) {
  std::vector<Tri> out;
  for (const ModelMesh& m : f.meshes) {
    EXPECT_EQ(m.indices.size(), m.polygonIndex.size() * 3);
    for (size_t t = 0; t < m.indices.size() / 3; ++t) {
      Tri tri;
      for (int k = 0; k < 3; ++k) {
        const ModelVertex& v = m.vertices.at(m.indices[t * 3 + size_t(k)]);
        tri.p[k] = v.position;
        tri.n[k] = v.normal;
        tri.c[k] = v.color;
      }
      tri.material = m.material;
      tri.polygon = m.polygonIndex[t];
      out.push_back(tri);
    }
  }
  return out;
}

// Sums the triangles of every frame, so mirrored copies and all objects are counted together.
size_t TriangleCount(const ModelGeometry& g) {
  size_t n = 0;
  for (const ModelFrame& f : g.frames) n += Triangles(f).size();
  return n;
}

// Both files hold a cube spanning -100..100. A triangle on the face x = 100 has its centroid at x
// = 100 and a normal of (1,0,0), so the dot product is 100 when the normal points outward and -100
// when it points inward. The bound of 99 leaves room for float error.
TEST(MqoReader, CubeFacesPointAwayFromItsCentre) {
  for (const char* file : {"single_material_with_materialex2.mqo", "single_object_with_bvertex.mqo"}) {
    SCOPED_TRACE(file);
    ModelGeometry g;
    ASSERT_EQ(Read(ReadFile(file), &g), 0);
    ASSERT_EQ(g.frames.size(), 1u);
    std::vector<Tri> tris = Triangles(g.frames[0]);
    ASSERT_EQ(tris.size(), 12u);
    for (const Tri& t : tris) {
      Vector3 n = Unit(Cross(Sub(t.p[1], t.p[0]), Sub(t.p[2], t.p[0])));
      Vector3 centroid{(t.p[0].x + t.p[1].x + t.p[2].x) / 3, (t.p[0].y + t.p[1].y + t.p[2].y) / 3,
                       (t.p[0].z + t.p[1].z + t.p[2].z) / 3};
      EXPECT_GT(Dot(n, centroid), 99.0f);  // the cube spans -100..100
      // 90-degree edges are beyond the 59.5-degree facet: vertex normals stay the face's.
      for (int k = 0; k < 3; ++k) EXPECT_GT(Dot(t.n[k], n), 0.999f);
    }
  }
}

// Only z changes sign: the vertex 7 8 10 comes out with x = 7 and z = -10.
TEST(MqoReader, FileZBecomesMinusZ) {
  ModelGeometry g;
  ASSERT_EQ(Read(kHeader + "Object \"o\" {\n vertex 3 {\n 1 2 3\n 4 5 6\n 7 8 10\n }\n face 1 {\n 3 V(0 1 2)\n }\n}\nEof\n", &g), 0);
  std::vector<Tri> t = Triangles(g.frames.at(0));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_FLOAT_EQ(t[0].p[0].z, -3);
  EXPECT_FLOAT_EQ(t[0].p[2].x, 7);
  EXPECT_FLOAT_EQ(t[0].p[2].z, -10);
}

// An invisible object, an empty object and an object whose only face has two corners each still
// take a frame. The first two cases have no triangles, and the quad in "goal" becomes two
// triangles.
TEST(MqoReader, EveryObjectIsAFrameInFileOrder) {
  const std::string text = kHeader +
      "Object \"road\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 0 1\n }\n face 1 {\n 3 V(0 1 2)\n }\n}\n"
      "Object \"hidden\" {\n visible 0\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 0 1\n }\n face 1 {\n 3 V(0 1 2)\n }\n}\n"
      "Object \"empty\" {\n depth 0\n}\n"
      "Object \"edges only\" {\n vertex 2 {\n 0 0 0\n 1 1 1\n }\n face 1 {\n 2 V(0 1)\n }\n}\n"
      "Object \"goal\" {\n vertex 4 {\n 0 0 0\n 1 0 0\n 1 0 1\n 0 0 1\n }\n face 1 {\n 4 V(0 1 2 3)\n }\n}\n"
      "Eof\n";
  ModelGeometry g;
  ASSERT_EQ(Read(text, &g), 0);
  ASSERT_EQ(g.frames.size(), 5u);
  const char* names[] = {"road", "hidden", "empty", "edges only", "goal"};
  const size_t triangles[] = {1, 1, 0, 0, 2};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(g.frames[i].name, names[i]);
    EXPECT_EQ(Triangles(g.frames[i]).size(), triangles[i]) << names[i];
  }
  EXPECT_TRUE(g.frames[0].visible);
  EXPECT_FALSE(g.frames[1].visible);
  // Polygon numbers count the frame's triangles in file order.
  std::vector<Tri> goal = Triangles(g.frames[4]);
  EXPECT_EQ(goal[0].polygon, 0);
  EXPECT_EQ(goal[1].polygon, 1);
}

// Diffuse comes from col times dif: red 1.0 * 0.8 = 0.8, while alpha stays 0.5. That alpha below
// one is what marks the material translucent.
TEST(MqoReader, MaterialsAndVertexColours) {
  const std::string text = kHeader +
      "Material 2 {\n"
      "\t\"red\" shader(3) vcol(1) col(1.000 0.000 0.000 0.500) dif(0.800) amb(0.500) emi(0.250) spc(0.100) power(10.00)\n"
      "\t\"plain\" col(0.2 0.4 0.6 1.0) dif(1.0) amb(0) emi(0) spc(0) power(0)\n"
      "}\n"
      "Object \"o\" {\n vertex 4 {\n 0 0 0\n 1 0 0\n 1 0 1\n 0 0 1\n }\n face 2 {\n"
      "  3 V(0 1 2) M(0) COL(4278190335 4278255360 2164195328)\n"
      "  3 V(0 2 3) M(1) COL(4278190335 4278190335 4278190335)\n"
      " }\n}\nEof\n";
  ModelGeometry g;
  ASSERT_EQ(Read(text, &g), 0);
  ASSERT_EQ(g.materials.size(), 2u);
  const ModelMaterial& red = g.materials[0];
  EXPECT_EQ(red.name, "red");
  EXPECT_FLOAT_EQ(red.diffuse.r, 0.8f);
  EXPECT_FLOAT_EQ(red.diffuse.g, 0.0f);
  EXPECT_FLOAT_EQ(red.diffuse.a, 0.5f);
  EXPECT_FLOAT_EQ(red.ambient.r, 0.5f);
  EXPECT_FLOAT_EQ(red.emissive.r, 0.25f);
  EXPECT_FLOAT_EQ(red.specular.g, 0.1f);
  EXPECT_FLOAT_EQ(red.power, 10.0f);
  EXPECT_TRUE(red.translucent);
  EXPECT_FALSE(g.materials[1].translucent);
  std::vector<Tri> tris = Triangles(g.frames.at(0));
  ASSERT_EQ(tris.size(), 2u);
  // The two faces may come back in either order, for instance split into meshes by material, so
  // each one is picked out by its material.
  const Tri& a = tris[0].material == 0 ? tris[0] : tris[1];
  const Tri& b = tris[0].material == 0 ? tris[1] : tris[0];
  // COL is 0xAABBGGRR: red, green, half-transparent blue.
  EXPECT_FLOAT_EQ(a.c[0].r, 1);
  EXPECT_FLOAT_EQ(a.c[0].g, 0);
  EXPECT_FLOAT_EQ(a.c[1].g, 1);
  EXPECT_FLOAT_EQ(a.c[2].b, 1);
  // 2164195328 is 0x80FF0000: the alpha byte 0x80 = 128 gives 128/255, and the blue byte 0xFF
  // gives 1.
  EXPECT_NEAR(a.c[2].a, 128.0f / 255, 1e-6);
  // Without vcol(1) in its material a corner takes the material's diffuse colour.
  EXPECT_FLOAT_EQ(b.c[0].r, 0.2f);
  EXPECT_FLOAT_EQ(b.c[0].b, 0.6f);
  EXPECT_EQ(a.polygon, 0);
  EXPECT_EQ(b.polygon, 1);
}

// The file's faces name no material, so the reader supplies one, and material index 0 of the mesh
// is valid.
TEST(MqoReader, FacesWithoutMaterialGetADefaultOne) {
  ModelGeometry g;
  ASSERT_EQ(Read(ReadFile("single_object.mqo"), &g), 0);
  ASSERT_EQ(g.materials.size(), 1u);
  EXPECT_EQ(g.frames.at(0).meshes.at(0).material, 0);
}

// The fold comes from vertex 3 at (-1, 0.2, 0), which lies about 11 degrees out of the plane of
// the first triangle. That angle is below a facet of 59.5, so the shared corners get one averaged
// normal. It is above a facet of 5, so each corner keeps its face normal, giving a dot product of
// about cos 11 degrees, roughly 0.98.
TEST(MqoReader, SmoothingFollowsTheFacetAngle) {
  // Two triangles folded by about 11 degrees along the shared edge (0,0,0)-(0,0,1).
  auto text = [](const char* facet) {
    return kHeader + "Object \"o\" {\n shading 1\n facet " + facet +
           "\n vertex 4 {\n 0 0 0\n 0 0 1\n 1 0 0\n -1 0.2 0\n }\n face 2 {\n 3 V(0 1 2)\n 3 V(1 0 3)\n }\n}\nEof\n";
  };
  for (auto [facet, smooth] : {std::pair{"59.5", true}, std::pair{"5", false}}) {
    ModelGeometry g;
    ASSERT_EQ(Read(text(facet), &g), 0);
    std::vector<Tri> t = Triangles(g.frames.at(0));
    ASSERT_EQ(t.size(), 2u);
    // Corner of vertex 0 in the first triangle and in the second (where it is corner 1).
    float dot = Dot(t[0].n[0], t[1].n[1]);
    if (smooth) {
      EXPECT_GT(dot, 0.99999f) << facet;
    } else {
      EXPECT_LT(dot, 0.999f) << facet;
    }
  }
}

// n.x * p.x > 0 means that, on either side of x = 0, the face normal points away from the mirror
// plane. This shows the reflected faces had their winding reversed.
TEST(MqoReader, MirrorAddsReflectedFacesFacingOutward) {
  ModelGeometry g;
  ASSERT_EQ(Read(ReadFile("mirrored.mqo"), &g), 0);
  std::vector<Tri> t = Triangles(g.frames.at(0));
  ASSERT_EQ(t.size(), 4u);  // one quad and its mirror image across x = 0
  for (const Tri& tri : t) {
    Vector3 n = Unit(Cross(Sub(tri.p[1], tri.p[0]), Sub(tri.p[2], tri.p[0])));
    // The quad lies in x = 100 (or -100 mirrored); a mirror image keeps facing the same way
    // relative to the mirror plane.
    EXPECT_NEAR(std::fabs(tri.p[0].x), 100.0f, 1e-3);
    EXPECT_GT(n.x * tri.p[0].x, 0.0f);
  }
  ModelGeometry multi;
  ASSERT_EQ(Read(ReadFile("mirrored_multiple_axes.mqo"), &multi), 0);
  // Each of the four copies of the two-triangle quad adds two triangles: 4 * 2 = 8.
  EXPECT_EQ(TriangleCount(multi), 8u);  // x and y mirrored: original, x, y, xy
}

// Both encodings of the same name must come out as the UTF-8 bytes, for material names and object
// names alike.
TEST(MqoReader, NamesInCp932OrUtf8) {
  const std::string sjis = "\x83\x65\x83\x58\x83\x67";  // "テスト" in CP932
  const std::string utf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
  for (const std::string& name : {sjis, utf8}) {
    ModelGeometry g;
    ASSERT_EQ(Read(kHeader + "Material 1 {\n\"" + name + "\" col(1 1 1 1)\n}\nObject \"" + name + "\" {\n}\nEof\n", &g), 0);
    EXPECT_EQ(g.frames.at(0).name, utf8);
    EXPECT_EQ(g.materials.at(0).name, utf8);
  }
}

// With no location to look beside, the named picture cannot be read. The texture still exists and
// holds a non-empty fallback image, and material 0 keeps pointing at it.
TEST(MqoReader, TextureWithoutAReadableFileUsesTheFallback) {
  ModelGeometry g;
  ASSERT_EQ(Read(ReadFile("texture.mqo"), &g), 0);
  ASSERT_EQ(g.textures.size(), 1u);
  EXPECT_TRUE(g.textures[0].usedFallback);
  ASSERT_TRUE(g.textures[0].image);
  EXPECT_GT(g.textures[0].image->width, 0);
  EXPECT_EQ(g.materials.at(0).diffuseTexture, 0);
  std::vector<Tri> t = Triangles(g.frames.at(0));
  ASSERT_EQ(t.size(), 12u);
}

// Each case breaks one rule of the format. "huge vertex count" declares two billion vertices but
// supplies one. "material beyond the list" uses M(0) with no Material chunk. The BVertex cases
// declare 24 bytes for two vectors but supply 12, or declare 20.
TEST(MqoReader, DamagedFilesAreRefused) {
  const std::string obj = "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 0 1\n }\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"no Eof", kHeader + obj + " face 1 {\n 3 V(0 1 2)\n }\n}\n"},
      {"vertex index out of range", kHeader + obj + " face 1 {\n 3 V(0 1 3)\n }\n}\nEof\n"},
      {"negative vertex index", kHeader + obj + " face 1 {\n 3 V(0 -1 2)\n }\n}\nEof\n"},
      {"fewer faces than counted", kHeader + obj + " face 2 {\n 3 V(0 1 2)\n }\n}\nEof\n"},
      {"more faces than counted", kHeader + obj + " face 1 {\n 3 V(0 1 2)\n 3 V(0 1 2)\n }\n}\nEof\n"},
      {"fewer vertices than counted", kHeader + "Object \"o\" {\n vertex 4 {\n 0 0 0\n 1 0 0\n 0 0 1\n }\n}\nEof\n"},
      {"huge vertex count", kHeader + "Object \"o\" {\n vertex 2000000000 {\n 0 0 0\n }\n}\nEof\n"},
      {"material beyond the list", kHeader + obj + " face 1 {\n 3 V(0 1 2) M(0)\n }\n}\nEof\n"},
      {"material count wrong", kHeader + "Material 2 {\n\"a\" col(1 1 1 1)\n}\nEof\n"},
      {"UV too short", kHeader + obj + " face 1 {\n 3 V(0 1 2) UV(0 0 1 1)\n }\n}\nEof\n"},
      {"V too short", kHeader + obj + " face 1 {\n 3 V(0 1)\n }\n}\nEof\n"},
      {"face without V", kHeader + obj + " face 1 {\n 3 M(0)\n }\n}\nEof\n"},
      {"one-corner face", kHeader + obj + " face 1 {\n 1 V(0)\n }\n}\nEof\n"},
      {"not a number", kHeader + "Object \"o\" {\n vertex 1 {\n 0 x 0\n }\n}\nEof\n"},
      {"infinite coordinate", kHeader + "Object \"o\" {\n vertex 1 {\n 0 1e999 0\n }\n}\nEof\n"},
      {"unclosed chunk", kHeader + "Thumbnail 1 1 24 rgb raw {\n 000000\nEof\n"},
      {"unclosed object", kHeader + obj},
      {"unclosed name", kHeader + "Object \"o {\n}\nEof\n"},
      {"bad version", "Metasequoia Document\r\nFormat Text Ver 9.0\r\nEof\r\n"},
      {"compressed format", "Metasequoia Document\r\nFormat Compress Ver 1.0\r\nEof\r\n"},
      {"BVertex short", kHeader + "Object \"o\" {\n BVertex 2 {\n  Vector 2 [24]\n" + std::string(12, '\0')},
      {"BVertex size mismatch", kHeader + "Object \"o\" {\n BVertex 2 {\n  Vector 2 [20]\n" + std::string(20, '\0') + "\n }\n}\nEof\n"},
  };
  for (const Case& c : cases) {
    ModelGeometry g;
    EXPECT_EQ(Read(c.text, &g), -1) << c.name;
    // Every prefix of a damaged file is refused too, never read past its end.
    for (size_t cut = 0; cut < c.text.size(); cut += 7) {
      ModelGeometry part;
      EXPECT_NE(ReadMqoModel(reinterpret_cast<const uint8_t*>(c.text.data()), cut, nullptr, &part), 0)
          << c.name << " cut at " << cut;
    }
  }
  ModelGeometry g;
  // Data without the Metasequoia header is passed on with 1 rather than refused with -1.
  EXPECT_EQ(Read(std::string("MV1 something else"), &g), 1) << "not ours: the next reader may take it";
}

// scene.mqo, simple.mqo and thumbnail.mqo are expected to read successfully with no frames and no
// materials.
TEST(MqoReader, EveryRealFileLoadsWithTheRightCounts) {
  struct Case {
    const char* file;
    size_t frames;
    size_t triangles;
    size_t materials;
  };
  const Case cases[] = {
      {"mirrored.mqo", 1, 4, 1},
      {"mirrored_multiple_axes.mqo", 1, 8, 1},
      {"multiple_materials.mqo", 1, 12, 2},
      {"multiple_objects.mqo", 2, 0, 1},  // triangles checked below
      {"normal.mqo", 1, 12, 1},
      {"scene.mqo", 0, 0, 0},
      {"simple.mqo", 0, 0, 0},
      {"single_material.mqo", 1, 12, 1},
      {"single_material_with_materialex2.mqo", 1, 12, 1},
      {"single_object.mqo", 1, 12, 1},
      {"single_object_with_bvertex.mqo", 1, 12, 1},
      {"single_object_with_dup_vertices.mqo", 1, 12, 1},
      {"single_object_with_edge.mqo", 1, 12, 1},
      {"texture.mqo", 1, 12, 1},
      {"thumbnail.mqo", 0, 0, 0},
      {"vertexattr.mqo", 1, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes bytes = ReadFile(c.file);
    ASSERT_FALSE(bytes.empty());
    ModelGeometry g;
    ASSERT_EQ(Read(bytes, &g), 0);
    EXPECT_EQ(g.frames.size(), c.frames);
    EXPECT_EQ(g.materials.size(), c.materials);
    // A triangle count of 0 in the table means the count is not checked here, not that the file
    // has no triangles.
    if (c.triangles) {
      EXPECT_EQ(TriangleCount(g), c.triangles);
    }
    // Truncations are refused cleanly.
    for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 6}) {
      ModelGeometry part;
      EXPECT_NE(ReadMqoModel(bytes.data(), cut, nullptr, &part), 0) << "cut at " << cut;
    }
  }
  // multiple_objects.mqo is checked per frame instead: the first object is a 12-triangle cube, and
  // only a lower bound is set for the second.
  ModelGeometry g;
  ASSERT_EQ(Read(ReadFile("multiple_objects.mqo"), &g), 0);
  EXPECT_EQ(Triangles(g.frames[0]).size(), 12u);
  EXPECT_GT(Triangles(g.frames[1]).size(), 60u);
}

}  // namespace
