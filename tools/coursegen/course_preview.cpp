// Top views of the packages: road, dash pads and goal, walls, gates, route, grid and objects.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "course_gen.h"
#include "kit/model.h"
#include "model_object.h"

namespace coursegen {
namespace {

// Holds an RGB picture as three bytes a pixel, row by row from the top, and starts all black
// because the vector is zero-filled. Every drawing routine goes through Put, so shapes may run off
// the picture and are simply clipped.
struct Image {
  int w, h;
  std::vector<uint8_t> rgb;
  Image(int width, int height) : w(width), h(height), rgb(size_t(width) * size_t(height) * 3, 0) {}
  // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
  void Put(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
  }
  // Takes one sample per unit along the longer axis, plus the end point. For (0,0) to (3,1), steps
  // is 4 and x advances 0.75 a sample. Since steps is at least 1, a zero-length line draws a
  // single point. A thickness of t paints a t by t square around each sample; with t = 2 the
  // square spans offsets -1 and 0.
  void Line(double x0, double y0, double x1, double y1, uint32_t c, int thick = 1) {
    int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int k = 0; k <= steps; ++k) {
      double x = x0 + (x1 - x0) * k / steps, y = y0 + (y1 - y0) * k / steps;
      for (int a = 0; a < thick; ++a)
        for (int b = 0; b < thick; ++b) Put(int(x) + a - thick / 2, int(y) + b - thick / 2, c);
    }
  }
  // Fills every offset whose squared distance is at most r squared, so r = 2 paints 13 pixels.
  void Dot(double x, double y, int r, uint32_t c) {
    for (int a = -r; a <= r; ++a)
      for (int b = -r; b <= r; ++b)
        if (a * a + b * b <= r * r) Put(int(x) + a, int(y) + b, c);
  }
  // Tests each pixel centre in the clipped bounding box with barycentric weights. Dividing by the
  // signed area makes the weights positive inside for either winding, and a zero-area triangle
  // draws nothing.
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, uint32_t c) {
    int x0 = int(std::floor(std::min({ax, bx, cx}))), x1 = int(std::ceil(std::max({ax, bx, cx})));
    int y0 = int(std::floor(std::min({ay, by, cy}))), y1 = int(std::ceil(std::max({ay, by, cy})));
    double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (std::fabs(area) < 1e-9) return;
    for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
        double px = x + 0.5, py = y + 0.5;
        double w0 = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area;
        double w1 = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area;
        double w2 = 1 - w0 - w1;
        if (w0 >= 0 && w1 >= 0 && w2 >= 0) Put(x, y, c);
      }
  }
};

// PNG stores its integers big-endian, with the most significant byte first.
void Be32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(uint8_t(v >> s));
}

// A PNG chunk is a length, a four-byte type, the data and a CRC. The CRC covers the type and the
// data but not the length, which is why start is taken after the length is written.
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  Be32(out, uint32_t(data.size()));
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  Be32(out, uint32_t(crc32(0, out->data() + start, uInt(out->size() - start))));
}

// Each scanline gets a leading filter byte of 0, meaning no filter, and the rows are compressed
// with zlib at level 6. The IHDR bytes declare 8-bit samples, colour type 2 (truecolour RGB), and
// default compression, filtering and no interlacing.
std::vector<uint8_t> EncodePng(const Image& img) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(img.h) * (size_t(img.w) * 3 + 1));
  for (int y = 0; y < img.h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), img.rgb.begin() + ptrdiff_t(size_t(y) * size_t(img.w) * 3),
               img.rgb.begin() + ptrdiff_t(size_t(y + 1) * size_t(img.w) * 3));
  }
  // compressBound gives the worst-case output size; compress2 then rewrites size to the real
  // length, which the resize keeps.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  compress2(z.data(), &size, raw.data(), uLong(raw.size()), 6);
  z.resize(size);
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Be32(&ihdr, uint32_t(img.w));
  Be32(&ihdr, uint32_t(img.h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(&out, "IHDR", ihdr);
  Chunk(&out, "IDAT", z);
  Chunk(&out, "IEND", {});
  return out;
}

std::vector<std::vector<double>> Rows(const FileSet& files, const std::string& path, bool counted) {
  std::vector<std::vector<double>> out;
  auto it = files.find(path);
  std::vector<std::string> lines;
  std::string why;
  if (it == files.end() || !DecodeCourseText(it->second, &lines, &why)) return out;
  for (size_t k = counted ? 1 : 0; k < lines.size(); ++k) {
    std::vector<double> v;
    const char* p = lines[k].c_str();
    char* end = nullptr;
    for (double d = std::strtod(p, &end); end != p; d = std::strtod(p, &end)) v.push_back(d), p = end;
    out.push_back(v);
  }
  return out;
}

}  // namespace

// Frames 0 and 1 set the bounds, and the larger extent is scaled to 860 pixels, leaving 20 on each
// side. An extent of 4300 gives a scale of 0.2. The model needs at least five frames because frame
// 4 is drawn.
std::vector<uint8_t> RenderPreviewPng(const FileSet& files, const PackageId& id, std::string* error) {
  auto it = files.find(id.folder + "CourseModel.mqo");
  ModelGeometry g;
  if (it == files.end() || ReadMqoModel(it->second.data(), it->second.size(), nullptr, &g) != 0 || g.frames.size() < 5) {
    *error = id.folder + ": the course model does not load";
    return {};
  }
  double minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
  for (int f : {0, 1})
    for (const ModelMesh& m : g.frames[size_t(f)].meshes)
      for (const ModelVertex& v : m.vertices) {
        minX = std::min(minX, double(v.position.x)), maxX = std::max(maxX, double(v.position.x));
        minZ = std::min(minZ, double(v.position.z)), maxZ = std::max(maxZ, double(v.position.z));
      }
  const int size = 900;
  double scale = (size - 40) / std::max(maxX - minX, maxZ - minZ);
  double ox = (minX + maxX) / 2, oz = (minZ + maxZ) / 2;
  // Top view with +z up the picture and +x to the right.
  auto X = [&](double x) { return size / 2 + (x - ox) * scale; };
  auto Y = [&](double z) { return size / 2 - (z - oz) * scale; };
  Image img(size, size);
  for (size_t k = 0; k < img.rgb.size(); k += 3) img.rgb[k] = 30, img.rgb[k + 1] = 60, img.rgb[k + 2] = 35;
  const uint32_t frameColour[5] = {0x808080, 0xE03030, 0x30D0FF, 0, 0xFFD020};
  // Frames 0, 2 and 4 are filled in that order so dash pads and the goal cover the road. The walls
  // come last so they lie on top.
  for (int f : {0, 2, 4, 1})
    for (const ModelMesh& m : g.frames[size_t(f)].meshes)
      for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        Vector3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                c = m.vertices[m.indices[t + 2]].position;
        // Walls stand near upright, so seen from above their triangles have almost no area.
        // Drawing two edges of each shows them as lines instead.
        if (f == 1) {
          img.Line(X(a.x), Y(a.z), X(b.x), Y(b.z), frameColour[1], 2);
          img.Line(X(b.x), Y(b.z), X(c.x), Y(c.z), frameColour[1], 2);
        } else {
          img.Triangle(X(a.x), Y(a.z), X(b.x), Y(b.z), X(c.x), Y(c.z), frameColour[f]);
        }
      }
  // Each text file's second number is negated to give the model's z, as the validator does when it
  // reads these files.
  auto route = Rows(files, id.folder + "Route.txt", true);
  for (size_t k = 0; k < route.size(); ++k) {
    if (route[k].size() < 2) continue;
    size_t j = (k + 1) % route.size();
    // A race route closes back to its first point; a mission route leaves out the segment from its
    // last point to its first.
    if (route[j].size() >= 2 && (j != 0 || !id.mission))
      img.Line(X(route[k][0]), Y(-route[k][1]), X(route[j][0]), Y(-route[j][1]), 0x40FF40);
    img.Dot(X(route[k][0]), Y(-route[k][1]), 2, 0x40FF40);
  }
  auto gates = Rows(files, id.folder + "CheckPoint.txt", true);
  for (size_t k = 0; k < gates.size(); ++k) {
    if (gates[k].size() < 4) continue;
    uint32_t c = k == 0 ? 0xFFFFFF : 0x4080FF;
    img.Line(X(gates[k][0]), Y(-gates[k][1]), X(gates[k][2]), Y(-gates[k][3]), c, k == 0 ? 3 : 2);
    img.Dot(X(gates[k][0]), Y(-gates[k][1]), 4, c);  // the first point, on the driver's right
  }
  auto objects = Rows(files, id.folder + "Object.txt", true);
  for (const auto& o : objects) {
    if (o.size() < 5) continue;
    int kind = int(o[0]);
    // kind 1 and 2 get a larger dot and a 160-unit bar, along x for kind 1 and along z for kind 2.
    // This matches the swing of plus or minus 80 that the validator tests.
    uint32_t c = kind == 0 ? 0xFFFF60 : kind <= 2 ? 0xFF80FF : kind == 3 ? 0xFFA040 : kind <= 5 ? 0x8B5A2B
               : kind <= 7 ? 0xFF4040 : kind == 66 ? 0x60FFFF : 0x40FF40;
    img.Dot(X(o[1]), Y(-o[3]), kind == 1 || kind == 2 ? 6 : 3, c);
    if (kind == 1 || kind == 2) {
      double d = 80 * scale;
      if (kind == 1) img.Line(X(o[1]) - d, Y(-o[3]), X(o[1]) + d, Y(-o[3]), c);
      else img.Line(X(o[1]), Y(-o[3]) - d, X(o[1]), Y(-o[3]) + d, c);
    }
  }
  auto info = Rows(files, id.folder + "Info.txt", false);
  if (!info.empty() && info[0].size() >= 3) {
    // Uses the validator's grid layout: columns 20 apart, and each slot 4 further back plus 12 for
    // each row of four. For slot 5 the offset is x + 20 and z back by 32.
    int karts = id.mission ? 1 : 12;
    for (int j = 0; j < karts; ++j)
      img.Dot(X(info[0][0] + 20 * (j % 4)), Y(-info[0][2] - (4 * j + 12 * (j / 4))), 2, j == 0 ? 0xFF2020 : 0xFFFFFF);
  }
  return EncodePng(img);
}

// A package that does not render is reported on stderr and sets the result to -1, but the
// remaining packages are still written.
int WritePreviews(const FileSet& files, const std::string& outDir) {
  int result = 0;
  for (const PackageId& id : ListPackages()) {
    std::string error;
    std::vector<uint8_t> png = RenderPreviewPng(files, id, &error);
    if (png.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      result = -1;
      continue;
    }
    char name[32];
    if (id.mission) std::snprintf(name, sizeof name, "L%dM%d.png", id.level + 1, id.index + 1);
    else std::snprintf(name, sizeof name, "Course%02d.png", std::stoi(id.folder.substr(18, 2)));
    // Any existing file is truncated. A failed open or write leaves the stream failed and marks
    // the result.
    std::ofstream out(outDir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!out) result = -1;
  }
  return result;
}

}  // namespace coursegen
