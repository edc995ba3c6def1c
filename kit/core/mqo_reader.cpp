// Metasequoia (.mqo, text format) reader.
// A file vertex (x, y, z) becomes the world point (x, y, -z) and faces keep their vertex order,
// so a face's front normal is normalize(cross(v1 - v0, v2 - v0)).
#include <iconv.h>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include "kit/model_texture.h"
#include "kit_internal.h"
#include "model_object.h"

namespace kitmodel {

// Bytes that are invalid or cut short become U+FFFD, and decoding moves on by one byte, so a bad
// sequence cannot swallow the valid bytes after it.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint8_t c = uint8_t(s[i]);
    uint32_t cp = 0xFFFD;
    // Sequence length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
    // 4, and anything else (a stray continuation byte) is 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      ++i;
    } else {
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        uint8_t d = uint8_t(s[i + k]);
        if ((d & 0xC0) != 0x80) ok = false;
        cp = cp << 6 | (d & 0x3F);
      }
      if (!ok || cp > 0x10FFFF) cp = 0xFFFD;
      i += ok ? len : 1;
    }
    // Code points above U+FFFF become a surrogate pair: U+1F600 gives 0xF600, then 0xD800 + 0x3D
    // and 0xDC00 + 0x200.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // Only a high surrogate followed by a low one is combined; any other surrogate is written as a
    // three-byte sequence on its own.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | cp >> 6));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | cp >> 12));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | cp >> 18));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Checks lead and continuation bit patterns and sequence lengths only, which is enough to decide
// between UTF-8 and CP932 in NameToUtf8.
static bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint8_t c = uint8_t(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Text that passes IsValidUtf8 is returned unchanged; otherwise CP932 is tried through iconv, with
// the output sized at three bytes per input byte plus four.
std::string NameToUtf8(std::string_view raw) {
  if (IsValidUtf8(raw)) return std::string(raw);
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd != iconv_t(-1)) {
    std::string in(raw);
    out.resize(raw.size() * 3 + 4);
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // The conversion is used only when iconv succeeds and consumes the whole input; a partial
    // result falls through to the ASCII copy.
    if (r != size_t(-1) && srcLeft == 0) {
      out.resize(out.size() - dstLeft);
      return out;
    }
  }
  // Neither encoding: keep what is plain ASCII.
  out.clear();
  // Every non-ASCII byte becomes '?', so the length in bytes matches the raw name.
  for (char c : raw) out.push_back(uint8_t(c) < 0x80 ? c : '?');
  return out;
}

}  // namespace kitmodel

namespace {

using kitmodel::NameToUtf8;

// Counts in a file are checked against this before anything is sized by them.
constexpr long kMaxCount = 1 << 24;
// Also the size of the per-face corner array on the stack in BuildFrame, so face corner counts are
// capped at this when parsed.
constexpr int kMaxFaceCorners = 4096;

// A read position over the whole file; every method stops at end, and a method that returns false
// may already have moved p.
struct Cursor {
  const char* p;
  const char* end;

  bool AtEnd() const { return p >= end; }
  void SkipSpace() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  }
  void SkipInlineSpace() {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
  }
  void SkipLine() {
    while (p < end && *p != '\n') ++p;
    if (p < end) ++p;
  }
  // A bare word: letters, digits, '_' and similar up to a space, '(' or a brace.
  std::string_view Word() {
    SkipSpace();
    const char* s = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '(' &&
           *p != ')' && *p != '{' && *p != '}' && *p != '"')
      ++p;
    return std::string_view(s, size_t(p - s));
  }
  bool Expect(char c) {
    SkipSpace();
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  bool Peek(char c) {
    SkipSpace();
    return p < end && *p == c;
  }
  bool Quoted(std::string* out) {
    SkipSpace();
    if (p >= end || *p != '"') return false;
    // No escapes: a quoted string ends at the next '"' and may not run past the end of its line.
    const char* s = ++p;
    while (p < end && *p != '"' && *p != '\n') ++p;
    if (p >= end || *p != '"') return false;
    out->assign(s, size_t(p - s));
    ++p;
    return true;
  }
  bool Float(float* out) {
    SkipSpace();
    const char* s = p;
    // std::from_chars takes no leading '+', so it is skipped here; a '-' is read by from_chars
    // itself.
    if (s < end && *s == '+') ++s;
    auto r = std::from_chars(s, end, *out);
    // Infinity and NaN are rejected, so no non-finite value gets into geometry.
    if (r.ec != std::errc() || !std::isfinite(*out)) return false;
    p = r.ptr;
    return true;
  }
  bool Long(long* out) {
    SkipSpace();
    auto r = std::from_chars(p, end, *out);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    return true;
  }
  bool UInt32(uint32_t* out) {
    SkipSpace();
    auto r = std::from_chars(p, end, *out);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    return true;
  }
  // Skips a { ... } block whose '{' is the next non-space character (quoted text ignored).
  bool SkipBlock() {
    if (!Expect('{')) return false;
    int depth = 1;
    while (p < end) {
      char c = *p++;
      if (c == '"') {
        while (p < end && *p != '"' && *p != '\n') ++p;
        if (p < end && *p == '"') ++p;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (--depth == 0) return true;
      }
    }
    return false;
  }
  // Skips a ( ... ) argument list whose '(' is next (quoted text ignored).
  bool SkipParens() {
    if (!Expect('(')) return false;
    while (p < end) {
      char c = *p++;
      if (c == '"') {
        while (p < end && *p != '"' && *p != '\n') ++p;
        if (p < end) ++p;
      } else if (c == ')') {
        return true;
      }
    }
    return false;
  }
  // Rest of the statement: a following block if the line opens one, else the line.
  bool SkipStatement() {
    // Stops at '}' without consuming it, so the loop that called it still sees the close of its
    // own block.
    while (p < end && *p != '\n' && *p != '{' && *p != '}') {
      if (*p == '"') {
        ++p;
        while (p < end && *p != '"' && *p != '\n') ++p;
        if (p < end && *p == '"') ++p;
        continue;
      }
      ++p;
    }
    if (p < end && *p == '{') return SkipBlock();
    if (p < end && *p == '\n') ++p;
    return true;
  }
};

// One parsed material: the kit material plus the file details needed later for textures and vertex
// colours.
struct MqoMaterial {
  ModelMaterial material;
  std::string texture;  // file name as written
  std::string alphaTexture;  // aplane: a picture whose brightness is the alpha
  bool vertexColours = false;  // vcol(1): faces' COL values colour the vertices
};

// count is the corner count (2 means an edge); material -1 means no material; corner indexes
// cornerVertex, and cornerUv at twice that.
struct MqoFace {
  int count = 0;
  int material = -1;
  int corner = 0;  // first corner in the object's corner arrays
  bool hasUv = false, hasColour = false;
};

// The corner arrays run in parallel, and face f uses entries f.corner to f.corner + f.count - 1 of
// each.
struct MqoObject {
  std::string name;
  int depth = 0;
  bool visible = true;
  int shading = 1;
  float facet = 59.5f;
  int mirror = 0;
  int mirrorAxis = 0;
  Vector3 translation;
  std::vector<Vector3> vertices;  // file coordinates
  std::vector<MqoFace> faces;
  std::vector<uint32_t> cornerVertex;
  std::vector<float> cornerUv;        // 2 per corner
  std::vector<uint32_t> cornerColour; // per corner, 0xAABBGGRR
};

// Materials are one per line, each a quoted name followed by key(args) attributes; the block must
// hold exactly count of them.
bool ParseMaterialBlock(Cursor& c, long count, std::vector<MqoMaterial>* out) {
  if (!c.Expect('{')) return false;
  while (true) {
    c.SkipSpace();
    if (c.AtEnd()) return false;
    if (*c.p == '}') {
      ++c.p;
      break;
    }
    MqoMaterial m;
    std::string rawName;
    if (!c.Quoted(&rawName)) return false;
    m.material.name = NameToUtf8(rawName);
    float col[4] = {1, 1, 1, 1};
    float dif = 0.8f, amb = 0.6f, emi = 0, spc = 0, power = 5;
    // A first component of -1 marks a colour not given in the file, so the scaled colour falls
    // back to col (white for specular).
    float ambCol[3] = {-1, 0, 0}, emiCol[3] = {-1, 0, 0}, spcCol[3] = {-1, 0, 0};
    // Attributes up to the end of the line: key(args)
    while (true) {
      c.SkipInlineSpace();
      if (c.AtEnd()) return false;
      // A material's attributes end at the end of its line, so they cannot be split over lines.
      if (*c.p == '\r' || *c.p == '\n') break;
      std::string_view key = c.Word();
      if (key.empty()) return false;
      // Every attribute, known or not, must take a (...) argument list; unknown ones are skipped
      // by SkipParens.
      if (!c.Peek('(')) return false;
      auto floats = [&](float* dst, int n) {
        if (!c.Expect('(')) return false;
        for (int i = 0; i < n; ++i)
          if (!c.Float(&dst[i])) return false;
        return c.Expect(')');
      };
      bool ok = true;
      if (key == "col") {
        ok = floats(col, 4);
      } else if (key == "dif") {
        ok = floats(&dif, 1);
      } else if (key == "amb") {
        ok = floats(&amb, 1);
      } else if (key == "emi") {
        ok = floats(&emi, 1);
      } else if (key == "spc") {
        ok = floats(&spc, 1);
      } else if (key == "power") {
        ok = floats(&power, 1);
      } else if (key == "amb_col") {
        ok = floats(ambCol, 3);
      } else if (key == "emi_col") {
        ok = floats(emiCol, 3);
      } else if (key == "spc_col") {
        ok = floats(spcCol, 3);
      } else if (key == "dbls") {
        float v = 0;
        ok = floats(&v, 1);
        m.material.doubleSided = v != 0;
      } else if (key == "vcol") {
        float v = 0;
        ok = floats(&v, 1);
        m.vertexColours = v != 0;
      } else if (key == "tex" || key == "aplane") {
        std::string tex;
        ok = c.Expect('(') && c.Quoted(&tex) && c.Expect(')');
        (key == "tex" ? m.texture : m.alphaTexture) = tex;
      } else {
        ok = c.SkipParens();
      }
      if (!ok) return false;
    }
    auto scaled = [](const float* rgb, float k) { return FloatColor{rgb[0] * k, rgb[1] * k, rgb[2] * k, 1}; };
    // Diffuse is col scaled by dif with col's alpha: col(1 0.5 0 0.5) with dif(0.8) gives (0.8,
    // 0.4, 0, 0.5).
    m.material.diffuse = FloatColor{col[0] * dif, col[1] * dif, col[2] * dif, col[3]};
    m.material.ambient = scaled(ambCol[0] >= 0 ? ambCol : col, amb);
    m.material.emissive = scaled(emiCol[0] >= 0 ? emiCol : col, emi);
    const float white[3] = {1, 1, 1};
    m.material.specular = scaled(spcCol[0] >= 0 ? spcCol : white, spc);
    m.material.power = power;
    m.material.translucent = col[3] < 1;
    out->push_back(std::move(m));
    // Stops at the first material beyond count, not at the end of the block.
    if (long(out->size()) > count) return false;
  }
  return long(out->size()) == count;
}

bool ParseVertexBlock(Cursor& c, long count, MqoObject* obj) {
  if (count < 0 || count > kMaxCount) return false;
  if (!c.Expect('{')) return false;
  for (long i = 0; i < count; ++i) {
    Vector3 v;
    if (!c.Float(&v.x) || !c.Float(&v.y) || !c.Float(&v.z)) return false;
    obj->vertices.push_back(v);
  }
  return c.Expect('}');
}

// BVertex N { Vector N [bytes] <raw little-endian floats> }
bool ParseBinaryVertexBlock(Cursor& c, long count, MqoObject* obj) {
  if (count < 0 || count > kMaxCount) return false;
  if (!c.Expect('{')) return false;
  if (c.Word() != "Vector") return false;
  long n = 0, bytes = 0;
  if (!c.Long(&n) || n != count) return false;
  if (!c.Expect('[') || !c.Long(&bytes) || !c.Expect(']')) return false;
  // Each vertex is three 4-byte floats, so the byte size given must be exactly 12 per vertex.
  if (bytes != count * 12) return false;
  // The data starts after the end of this line.
  c.SkipInlineSpace();
  if (c.p < c.end && *c.p == '\r') ++c.p;
  if (c.p >= c.end || *c.p != '\n') return false;
  ++c.p;
  // The whole payload must lie inside the file before any of it is read.
  if (c.end - c.p < bytes) return false;
  for (long i = 0; i < count; ++i) {
    float f[3];
    // memcpy is used because the payload may start at any byte offset.
    std::memcpy(f, c.p + i * 12, 12);
    if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2])) return false;
    obj->vertices.push_back({f[0], f[1], f[2]});
  }
  c.p += bytes;
  return c.Expect('}');
}

bool ParseFaceBlock(Cursor& c, long count, MqoObject* obj) {
  if (count < 0 || count > kMaxCount) return false;
  if (!c.Expect('{')) return false;
  for (long i = 0; i < count; ++i) {
    long n = 0;
    // Faces of 2 corners are kept as edges but are never drawn (see BuildFrame).
    if (!c.Long(&n) || n < 2 || n > kMaxFaceCorners) return false;
    MqoFace f;
    f.count = int(n);
    f.corner = int(obj->cornerVertex.size());
    // The arrays grow before any attribute is read, so a face without UV or COL keeps UV 0, 0 and
    // white 0xFFFFFFFF.
    obj->cornerVertex.resize(obj->cornerVertex.size() + size_t(n), 0);
    obj->cornerUv.resize(obj->cornerUv.size() + size_t(n) * 2, 0.0f);
    obj->cornerColour.resize(obj->cornerColour.size() + size_t(n), 0xFFFFFFFFu);
    bool hasV = false;
    while (true) {
      c.SkipInlineSpace();
      // A face's attributes end at the end of its line or at a '}'.
      if (c.AtEnd() || *c.p == '\r' || *c.p == '\n' || *c.p == '}') break;
      std::string_view key = c.Word();
      if (key.empty() || !c.Peek('(')) return false;
      if (key == "V") {
        if (!c.Expect('(')) return false;
        for (long k = 0; k < n; ++k) {
          long v = 0;
          // Indices must refer to vertices already read, which is why ParseObject requires the
          // vertex block before any face block.
          if (!c.Long(&v) || v < 0 || v >= long(obj->vertices.size())) return false;
          obj->cornerVertex[size_t(f.corner + k)] = uint32_t(v);
        }
        if (!c.Expect(')')) return false;
        hasV = true;
      } else if (key == "M") {
        long m = 0;
        if (!c.Expect('(') || !c.Long(&m) || !c.Expect(')')) return false;
        // Only the lower bound is final here; BuildFrame rejects a material index at or beyond the
        // material count.
        if (m < -1 || m > kMaxCount) return false;
        f.material = int(m);
      } else if (key == "UV") {
        if (!c.Expect('(')) return false;
        for (long k = 0; k < n * 2; ++k) {
          if (!c.Float(&obj->cornerUv[size_t(f.corner) * 2 + size_t(k)])) return false;
        }
        if (!c.Expect(')')) return false;
        f.hasUv = true;
      } else if (key == "COL") {
        if (!c.Expect('(')) return false;
        for (long k = 0; k < n; ++k) {
          if (!c.UInt32(&obj->cornerColour[size_t(f.corner + k)])) return false;
        }
        if (!c.Expect(')')) return false;
        f.hasColour = true;
      } else if (!c.SkipParens()) {
        return false;
      }
    }
    // A face without V( ) fails the load, since its corners would all be vertex 0.
    if (!hasV) return false;
    obj->faces.push_back(f);
  }
  return c.Expect('}');
}

bool ParseObject(Cursor& c, MqoObject* obj) {
  std::string rawName;
  if (!c.Quoted(&rawName)) return false;
  obj->name = NameToUtf8(rawName);
  if (!c.Expect('{')) return false;
  bool haveVertices = false;
  while (true) {
    c.SkipSpace();
    if (c.AtEnd()) return false;
    if (*c.p == '}') {
      ++c.p;
      return true;
    }
    std::string_view key = c.Word();
    if (key.empty()) return false;
    long n = 0;
    float f = 0;
    if (key == "depth") {
      // Depth is bounded because ReadMqoModel sizes its per-depth parent table by it.
      if (!c.Long(&n) || n < 0 || n > 1000) return false;
      obj->depth = int(n);
    } else if (key == "visible") {
      if (!c.Long(&n)) return false;
      obj->visible = n != 0;
    } else if (key == "shading") {
      if (!c.Long(&n)) return false;
      obj->shading = int(n);
    } else if (key == "facet") {
      if (!c.Float(&f)) return false;
      obj->facet = f;
    } else if (key == "mirror") {
      if (!c.Long(&n)) return false;
      obj->mirror = int(n);
    } else if (key == "mirror_axis") {
      if (!c.Long(&n)) return false;
      // Bits 1, 2 and 4 select mirroring across x, y and z; higher bits are dropped.
      obj->mirrorAxis = int(n & 7);
    } else if (key == "translation") {
      if (!c.Float(&obj->translation.x) || !c.Float(&obj->translation.y) ||
          !c.Float(&obj->translation.z))
        return false;
    } else if (key == "vertex" || key == "BVertex") {
      // Only one vertex block per object, and it must come before any faces because faces index
      // into it.
      if (haveVertices || !obj->faces.empty()) return false;
      if (!c.Long(&n)) return false;
      bool ok = key == "vertex" ? ParseVertexBlock(c, n, obj) : ParseBinaryVertexBlock(c, n, obj);
      if (!ok) return false;
      haveVertices = true;
    } else if (key == "face") {
      if (!c.Long(&n) || !ParseFaceBlock(c, n, obj)) return false;
    } else {
      if (!c.SkipStatement()) return false;
    }
  }
}

Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Returns false and leaves v unchanged for a zero, tiny or non-finite length.
bool Normalize(Vector3* v) {
  float len = std::sqrt(Dot(*v, *v));
  if (!(len > 1e-20f) || !std::isfinite(len)) return false;
  *v = {v->x / len, v->y / len, v->z / len};
  return true;
}

// Applies mirror copies in file coordinates: each combination of the mirrored axes adds the
// vertices reflected about the object's origin and the faces with their order reversed.
void ApplyMirror(MqoObject* obj) {
  // Each subset of the mirrored axes adds one copy: mirror_axis 3 (x and y) gives masks 1, 2 and
  // 3, so vertices and faces become four times as many.
  if (obj->mirror == 0 || obj->mirrorAxis == 0) return;
  size_t baseVerts = obj->vertices.size();
  size_t baseFaces = obj->faces.size();
  for (int mask = 1; mask < 8; ++mask) {
    if ((mask & obj->mirrorAxis) != mask) continue;
    uint32_t offset = uint32_t(obj->vertices.size());
    const Vector3 o = obj->translation;
    for (size_t i = 0; i < baseVerts; ++i) {
      Vector3 v = obj->vertices[i];
      // Reflects about the object's translation: with o.x = 1, x = 3 becomes -1.
      if (mask & 1) v.x = 2 * o.x - v.x;
      if (mask & 2) v.y = 2 * o.y - v.y;
      if (mask & 4) v.z = 2 * o.z - v.z;
      obj->vertices.push_back(v);
    }
    // An odd number of reflections turns the winding inside out, so corner order is reversed to
    // keep front faces facing out; mask 3 (two reflections) keeps the order.
    bool flip = (__builtin_popcount(unsigned(mask)) & 1) != 0;
    for (size_t fi = 0; fi < baseFaces; ++fi) {
      MqoFace f = obj->faces[fi];
      int src = f.corner;
      f.corner = int(obj->cornerVertex.size());
      for (int k = 0; k < f.count; ++k) {
        int s = flip ? src + f.count - 1 - k : src + k;
        // Copied corners point at this copy's vertices, which start at offset.
        obj->cornerVertex.push_back(obj->cornerVertex[size_t(s)] + offset);
        obj->cornerUv.push_back(obj->cornerUv[size_t(s) * 2]);
        obj->cornerUv.push_back(obj->cornerUv[size_t(s) * 2 + 1]);
        obj->cornerColour.push_back(obj->cornerColour[size_t(s)]);
      }
      obj->faces.push_back(f);
    }
  }
}

// Corners with the same file vertex, normal, UV and colour share one mesh vertex. Equality and
// hash compare raw bytes, which works because the fields are all 4-byte values.
struct VertexKey {
  uint32_t vertex;
  float n[3], uv[2], col[4];
  bool operator==(const VertexKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
struct VertexKeyHash {
  size_t operator()(const VertexKey& k) const {
    const auto* b = reinterpret_cast<const uint8_t*>(&k);
    // 64-bit FNV-1a over the key's bytes.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return size_t(h);
  }
};

// Builds the frame of one object: triangles fanned, grouped into meshes by material.
bool BuildFrame(MqoObject& obj, const std::vector<MqoMaterial>& mats, int* defaultMaterial,
                std::vector<ModelMaterial>* materials, ModelFrame* frame) {
  // Mirroring comes first, so mirrored faces get normals, smoothing and meshes like the others.
  ApplyMirror(&obj);
  frame->name = obj.name;
  frame->visible = obj.visible;
  std::vector<Vector3> world(obj.vertices.size());
  for (size_t i = 0; i < world.size(); ++i) {
    // File z is negated here, matching the coordinate rule in the file header comment.
    world[i] = {obj.vertices[i].x, obj.vertices[i].y, -obj.vertices[i].z};
  }
  // Face normals (sum of the fan's triangle normals) and the faces around each vertex.
  size_t faceCount = obj.faces.size();
  std::vector<Vector3> faceNormal(faceCount);
  // Per-vertex face lists in one array: counts are stored at index vertex + 1 so that the prefix
  // sum below turns them into start offsets. Vertex v's faces are adj[adjStart[v]] to
  // adj[adjStart[v + 1] - 1].
  std::vector<uint32_t> adjStart(world.size() + 1, 0);
  for (size_t fi = 0; fi < faceCount; ++fi) {
    const MqoFace& f = obj.faces[fi];
    if (f.count < 3) continue;
    Vector3 n{};
    const uint32_t* cv = &obj.cornerVertex[size_t(f.corner)];
    for (int k = 1; k + 1 < f.count; ++k) {
      n = Add(n, Cross(Sub(world[cv[k]], world[cv[0]]), Sub(world[cv[k + 1]], world[cv[0]])));
    }
    // A face whose area is zero gets an up normal rather than none.
    if (!Normalize(&n)) n = {0, 1, 0};
    faceNormal[fi] = n;
    // A vertex repeated in one face counts that face once per repeat.
    for (int k = 0; k < f.count; ++k) adjStart[cv[k] + 1]++;
  }
  for (size_t i = 0; i < world.size(); ++i) adjStart[i + 1] += adjStart[i];
  std::vector<uint32_t> adj(adjStart.back());
  {
    // fill is a write position per vertex, starting at each vertex's start offset.
    std::vector<uint32_t> fill(adjStart.begin(), adjStart.end() - 1);
    for (size_t fi = 0; fi < faceCount; ++fi) {
      const MqoFace& f = obj.faces[fi];
      if (f.count < 3) continue;
      for (int k = 0; k < f.count; ++k) adj[fill[obj.cornerVertex[size_t(f.corner + k)]]++] = uint32_t(fi);
    }
  }
  const bool smooth = obj.shading != 0;
  // The facet angle is clamped to 0 to 180 degrees; the default 59.5 gives a cosine of about 0.51,
  // so faces up to that angle apart are smoothed together.
  const float cosFacet = std::cos(std::fmin(std::fmax(obj.facet, 0.0f), 180.0f) * 3.14159265f / 180.0f);

  std::vector<int> meshOfMaterial;  // material -> mesh index in frame
  std::vector<std::unordered_map<VertexKey, uint32_t, VertexKeyHash>> dedup;
  int32_t polygon = 0;
  for (size_t fi = 0; fi < faceCount; ++fi) {
    const MqoFace& f = obj.faces[fi];
    if (f.count < 3) continue;  // edges (two-vertex faces) are not drawn
    int material = f.material;
    // A face whose material index is past the file's materials fails the whole load.
    if (material >= int(mats.size())) return false;
    // The default grey material is made once per model, since defaultMaterial is shared by all
    // frames; it goes after the file's materials, so file indices still match.
    if (material < 0) {
      if (*defaultMaterial < 0) {
        ModelMaterial def;
        def.name = "";
        def.diffuse = {0.8f, 0.8f, 0.8f, 1};
        def.ambient = {0.6f, 0.6f, 0.6f, 1};
        *defaultMaterial = int(materials->size());
        materials->push_back(def);
      }
      material = *defaultMaterial;
    }
    // Meshes are made per frame, one per material, in the order materials first appear in this
    // object.
    if (material >= int(meshOfMaterial.size())) meshOfMaterial.resize(size_t(material) + 1, -1);
    if (meshOfMaterial[size_t(material)] < 0) {
      meshOfMaterial[size_t(material)] = int(frame->meshes.size());
      frame->meshes.emplace_back();
      frame->meshes.back().material = material;
      dedup.emplace_back();
    }
    int meshIndex = meshOfMaterial[size_t(material)];
    ModelMesh& mesh = frame->meshes[size_t(meshIndex)];
    auto& seen = dedup[size_t(meshIndex)];
    const FloatColor matColour = (*materials)[size_t(material)].diffuse;
    // Metasequoia shows COL only where the material asks for vertex colours.
    const bool useColour = f.hasColour && (f.material < 0 || mats[size_t(f.material)].vertexColours);
    // Face corner counts are capped at kMaxFaceCorners in ParseFaceBlock, so this array always
    // holds a whole face.
    uint32_t corner[kMaxFaceCorners];
    for (int k = 0; k < f.count; ++k) {
      size_t ci = size_t(f.corner + k);
      uint32_t vi = obj.cornerVertex[ci];
      Vector3 n = faceNormal[fi];
      if (smooth) {
        Vector3 sum{};
        for (uint32_t a = adjStart[vi]; a < adjStart[vi + 1]; ++a) {
          Vector3 other = faceNormal[adj[a]];
          // Only neighbours within the facet angle of this face are summed; the face itself always
          // passes, since its dot product with itself is 1.
          if (Dot(other, faceNormal[fi]) >= cosFacet) sum = Add(sum, other);
        }
        // If the neighbours cancel out, the flat face normal stays.
        if (Normalize(&sum)) n = sum;
      }
      ModelVertex v;
      v.position = world[vi];
      v.normal = n;
      v.u = obj.cornerUv[ci * 2];
      v.v = obj.cornerUv[ci * 2 + 1];
      if (useColour) {
        uint32_t c = obj.cornerColour[ci];
        // COL is 0xAABBGGRR, so the lowest byte is red: 0xFF0000FF gives opaque red.
        v.color = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                   float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
      } else {
        v.color = matColour;
      }
      VertexKey key{vi, {n.x, n.y, n.z}, {v.u, v.v}, {v.color.r, v.color.g, v.color.b, v.color.a}};
      // The new mesh index is inserted only if no matching vertex exists yet; either way
      // it->second is the index for this corner.
      auto [it, inserted] = seen.emplace(key, uint32_t(mesh.vertices.size()));
      if (inserted) mesh.vertices.push_back(v);
      corner[k] = it->second;
    }
    const uint32_t* fileVertex = &obj.cornerVertex[size_t(f.corner)];
    // Fan from corner 0: a quad gives triangles (0, 1, 2) and (0, 2, 3).
    for (int k = 1; k + 1 < f.count; ++k) {
      // A repeated file vertex (as in faces with duplicated corners) makes no triangle.
      if (fileVertex[0] == fileVertex[k] || fileVertex[k] == fileVertex[k + 1] ||
          fileVertex[0] == fileVertex[k + 1])
        continue;
      mesh.indices.push_back(corner[0]);
      mesh.indices.push_back(corner[k]);
      mesh.indices.push_back(corner[k + 1]);
      // Numbers the emitted triangles in order across all meshes of this frame.
      mesh.polygonIndex.push_back(polygon++);
    }
  }
  return true;
}

// Keeps the trailing separator, so a file name can be appended directly; a path without a
// separator gives an empty folder.
std::u16string FolderOf(const char16_t* path) {
  if (!path) return {};
  std::u16string p(path);
  size_t cut = p.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : p.substr(0, cut + 1);
}

// A name as written in the file, as a game path beside the model. Absolute paths from the
// author's machine are looked for beside the model too.
std::u16string TexturePath(const std::u16string& folder, const std::string& name) {
  std::u16string file = kitmodel::Utf8ToUtf16(NameToUtf8(name));
  for (char16_t& ch : file)
    if (ch == u'/') ch = u'\\';
  // An absolute path keeps only its file name: "C:\work\kart.bmp" becomes "kart.bmp" beside the
  // model.
  if (file.size() >= 2 && (file[1] == u':' || file[0] == u'\\')) file = file.substr(file.find_last_of(u'\\') + 1);
  return folder + file;
}

// Colour picture with its alpha plane (or the quiet "_a" picture); the built-in image
// stands in for a picture that cannot be read or decoded.
ModelTexture LoadTexture(const std::u16string& folder, const MqoMaterial& m, bool haveFolder,
                         bool* translucentPixels) {
  ModelTexture tex;
  ModelTextureResult result;
  std::u16string colour = TexturePath(folder, m.texture);
  std::u16string alpha = m.alphaTexture.empty() ? std::u16string() : TexturePath(folder, m.alphaTexture);
  // Without a model path, nothing is read and each texture is the built-in image; no bump map,
  // turn or BMP alpha rule is applied.
  if (haveFolder && LoadModelTexture(colour.c_str(), alpha.empty() ? nullptr : alpha.c_str(), folder.c_str(),
                                     0, 0.0f, 0, 0, nullptr, 0, 0, &result) == 0) {
    tex.image = result.image;
    tex.usedFallback = result.usedFallback;
    *translucentPixels = result.translucentPixels;
  } else {
    tex.image = GetFallbackTextureImage();
    tex.usedFallback = true;
    *translucentPixels = false;
  }
  return tex;
}

}  // namespace

// Returns 1 when the data is not a Metasequoia document, -1 when it is malformed or a material
// index is out of range, and 0 on success; out is written only on success.
int ReadMqoModel(const uint8_t* data, size_t size, const char16_t* path, ModelGeometry* out) {
  if (!data || !out) return -1;
  Cursor c{reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size};
  // Header: "Metasequoia Document" then "Format Text Ver x.y"
  static const char kMagic[] = "Metasequoia Document";
  if (size < sizeof kMagic - 1 || std::memcmp(data, kMagic, sizeof kMagic - 1) != 0) return 1;
  c.p += sizeof kMagic - 1;
  c.SkipLine();
  if (c.Word() != "Format" || c.Word() != "Text" || c.Word() != "Ver") return -1;
  float version = 0;
  // Only format versions from 1.0 up to but not including 2.0 are read.
  if (!c.Float(&version) || version < 1.0f || version >= 2.0f) return -1;
  c.SkipLine();

  std::vector<MqoMaterial> mats;
  bool haveMaterials = false;
  std::vector<MqoObject> objects;
  bool sawEof = false;
  while (true) {
    c.SkipSpace();
    if (c.AtEnd()) break;
    std::string_view key = c.Word();
    if (key.empty()) return -1;
    if (key == "Eof") {
      sawEof = true;
      break;
    }
    if (key == "Material") {
      long n = 0;
      // A second Material chunk fails the load.
      if (haveMaterials || !c.Long(&n) || n < 0 || n > kMaxCount) return -1;
      if (!ParseMaterialBlock(c, n, &mats)) return -1;
      haveMaterials = true;
    } else if (key == "Object") {
      objects.emplace_back();
      if (!ParseObject(c, &objects.back())) return -1;
    } else {
      // Scene, Thumbnail, BackImage, MaterialEx2, IncludeXml and anything newer.
      if (!c.SkipStatement()) return -1;
    }
  }
  // A file that ends before "Eof" is rejected as cut short.
  if (!sawEof) return -1;

  ModelGeometry geom;
  // File materials go first, so face material indices index geom.materials directly.
  for (const MqoMaterial& m : mats) geom.materials.push_back(m.material);
  int defaultMaterial = -1;
  std::vector<int> lastAtDepth;
  for (MqoObject& obj : objects) {
    ModelFrame frame;
    if (!BuildFrame(obj, mats, &defaultMaterial, &geom.materials, &frame)) return -1;
    // Parent is the last frame seen at one level shallower: depths 0, 1, 1, 2 give parents none,
    // 0, 0 and 2. A depth more than one past the previous level gets no parent.
    if (obj.depth > 0 && size_t(obj.depth) <= lastAtDepth.size()) {
      frame.parent = lastAtDepth[size_t(obj.depth) - 1];
    }
    // Shrinking drops deeper levels, so a later deep object cannot attach to a frame from an
    // earlier branch.
    lastAtDepth.resize(size_t(obj.depth) + 1);
    lastAtDepth[size_t(obj.depth)] = int(geom.frames.size());
    geom.frames.push_back(std::move(frame));
  }
  // Textures, shared by name within the model.
  std::u16string folder = FolderOf(path);
  std::unordered_map<std::string, int> textureByName;
  std::vector<bool> textureTranslucent;
  for (size_t i = 0; i < mats.size(); ++i) {
    if (mats[i].texture.empty()) continue;
    // Materials naming the same colour and alpha pictures share one loaded texture.
    std::string key = mats[i].texture + '\n' + mats[i].alphaTexture;
    auto [it, inserted] = textureByName.emplace(key, int(geom.textures.size()));
    if (inserted) {
      bool translucent = false;
      geom.textures.push_back(LoadTexture(folder, mats[i], path != nullptr, &translucent));
      textureTranslucent.push_back(translucent);
    }
    ModelMaterial& mat = geom.materials[i];
    mat.diffuseTexture = it->second;
    // Translucent pixels in the texture make the material translucent even when its colour alpha
    // is 1.
    if (textureTranslucent[size_t(it->second)]) mat.translucent = true;
  }
  *out = std::move(geom);
  return 0;
}
