// Model drawing: static GPU buffers per model, per-pixel lighting with the default directional
// light, spot lights and a baked shadow map; opaque meshes first, translucent ones after them.
// Each mesh is drawn by the program variant its material, the lights and the shadow need.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include "gl_state.h"
#include "headless_draw.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/model.h"
#include "model_object.h"
#include "render3d.h"

namespace {

// Matches the arrays of 8 in kFrameBlockSource. BeginDraw passes on at most this many enabled
// lights.
constexpr int kMaxSpotLights = 8;
// Shadow maps are capped at this size and at the GL maximum texture size.
constexpr int kMaxShadowMapSize = 2048;
// Light every surface gets whatever the time of day, so night courses stay readable.
constexpr float kGlobalAmbient = 0.3f;

// One program per combination of the features a draw needs, chosen on the CPU: the software
// renderer runs every branch of a shader for every pixel, and a `discard` keeps it from
// rejecting hidden pixels before shading them.
enum ProgramFeature : uint32_t {
  kTextured = 1u << 0,
  kVertexColour = 1u << 1,
  kShadowed = 1u << 2,
  kSpecular = 1u << 3,
  kDiscard = 1u << 4,   // translucent draws and textures with see-through texels
  kUnlit = 1u << 5,     // no diffuse colour, texture or specular: ambient and emissive only
  kFeatureBits = 6,
};
// 64 feature combinations times 9 spot counts (0 through 8) gives 576 slots. Each slot is compiled
// only when first used.
constexpr int kProgramVariants = (1 << kFeatureBits) * (kMaxSpotLights + 1);

// Per-draw values every program shares, in one uniform buffer (std140).
struct FrameBlock {
  // Must match kFrameBlockSource member for member. Under std140 a mat4 takes 64 bytes and a vec4
  // 16, so these plain float arrays line up with no padding: 2 * 64 + 4 * 16 + 4 * 8 * 16 = 704
  // bytes.
  float viewProj[16];
  float shadowMatrix[16];
  float eye[4];
  float lightDir[4];
  float lightColor[4];  // w: the global ambient
  float shadowTexel[4];
  float spotPos[kMaxSpotLights][4];
  float spotDir[kMaxSpotLights][4];
  float spotCone[kMaxSpotLights][4];  // cos outer half angle, cos inner half angle, range
  float spotAtten[kMaxSpotLights][4];
};

// Appended after the variant's defines, so both shader stages declare the same block.
const char* kFrameBlockSource = R"(
layout(std140) uniform Frame {
  mat4 uViewProj;
  mat4 uShadowMatrix;
  vec4 uEye;
  vec4 uLightDir;
  vec4 uLightColor;
  vec4 uShadowTexel;
  vec4 uSpotPos[8];
  vec4 uSpotDir[8];
  vec4 uSpotCone[8];
  vec4 uSpotAtten[8];
};
)";

// VariantDefines is prepended before compiling. Each output is declared and written only when its
// define is present, so a variant passes on only what its fragment stage reads.
const char* kVertexShaderBody = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
// Row-vector matrices are uploaded as they are, so GLSL sees their transposes: M^T * v.
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
#ifndef UNLIT
out vec3 vNormal;
#endif
#ifdef WORLD
out vec3 vWorld;
#endif
#ifdef TEXTURED
out vec2 vUv;
#endif
#ifdef VERTEX_COLOUR
out vec4 vColor;
#endif
#ifdef SHADOWED
out vec3 vShadow;
#endif
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
#ifndef UNLIT
  vNormal = uNormalMatrix * aNormal;
#endif
#ifdef WORLD
  vWorld = world.xyz;
#endif
#ifdef TEXTURED
  vUv = aUv;
#endif
#ifdef VERTEX_COLOUR
  vColor = aColor;
#endif
#ifdef SHADOWED
  vShadow = (uShadowMatrix * world).xyz;
#endif
  gl_Position = uViewProj * world;
}
)";

// The discard cut-off of 0.004 sits just above 1/255, so alpha 0 or 1 out of 255 is dropped. This
// is the same bound clearTexels uses. Spot's smoothstep needs cosInner strictly above cosOuter,
// which CreateSpotLight ensures.
const char* kFragmentShaderBody = R"(
#ifndef UNLIT
in vec3 vNormal;
#endif
#ifdef WORLD
in vec3 vWorld;
#endif
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTexture;
#endif
#ifdef VERTEX_COLOUR
in vec4 vColor;
#endif
#ifdef SHADOWED
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
#endif
uniform vec4 uDiffuse;
uniform vec3 uAmbient;
uniform vec3 uSpecular;
uniform float uPower;
uniform vec3 uEmissive;
uniform float uOpacity;
out vec4 fragColor;

#ifdef SHADOWED
float ShadowLight() {
  vec3 p = vShadow;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  // Four filtered lookups half a texel apart: a soft edge over two texels.
  float z = p.z - 0.0005;
  vec2 d = uShadowTexel.xy * 0.5;
  return 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-d.x, -d.y), z)) +
                 texture(uShadowMap, vec3(p.xy + vec2(d.x, -d.y), z)) +
                 texture(uShadowMap, vec3(p.xy + vec2(-d.x, d.y), z)) +
                 texture(uShadowMap, vec3(p.xy + vec2(d.x, d.y), z)));
}
#endif

#if SPOT_COUNT > 0
// Light of one spot light: full cone angles given as cosines of their halves, attenuation
// 1 / (a0 + a1 d + a2 d^2) with the denominator kept above zero, nothing beyond the range.
float Spot(vec3 position, vec3 direction, vec4 cone, vec3 atten, vec3 n) {
  vec3 d = position - vWorld;
  float dist = length(d);
  vec3 l = d / max(dist, 1e-6);
  float inCone = smoothstep(cone.x, cone.y, dot(-l, direction));
  float attenuation = 1.0 / max(atten.x + atten.y * dist + atten.z * dist * dist, 1e-4);
  return dist <= cone.z ? max(dot(n, l), 0.0) * inCone * attenuation : 0.0;
}
#endif

void main() {
#ifdef UNLIT
  // The lit terms all carry a zero factor here.
  float alpha = uDiffuse.a * uOpacity;
#ifdef DISCARD
  if (alpha < 0.004) discard;
#endif
  vec3 color = uAmbient * uLightColor.w + uEmissive;
#else
#ifdef VERTEX_COLOUR
  vec4 base = vColor;
#else
  vec4 base = uDiffuse;
#endif
#ifdef TEXTURED
  base *= texture(uTexture, vUv);
#endif
  float alpha = base.a * uOpacity;
#ifdef DISCARD
  if (alpha < 0.004) discard;
#endif
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 toLight = -uLightDir.xyz;
  float ndl = max(dot(n, toLight), 0.0);
#ifdef SHADOWED
  float lit = ShadowLight();
#else
  float lit = 1.0;
#endif
  vec3 light = uLightColor.rgb * (ndl * lit);
  vec3 specular = vec3(0.0);
#ifdef SPECULAR
  if (ndl > 0.0) {
    vec3 h = normalize(toLight + normalize(uEye.xyz - vWorld));
    specular = uSpecular * uLightColor.rgb * (pow(max(dot(n, h), 0.0), uPower) * lit);
  }
#endif
#if SPOT_COUNT > 0
  for (int i = 0; i < SPOT_COUNT; ++i)
    light += Spot(uSpotPos[i].xyz, uSpotDir[i].xyz, uSpotCone[i], uSpotAtten[i].xyz, n);
#endif
  vec3 color = base.rgb * (vec3(uLightColor.w) + light) + uAmbient * uLightColor.w + specular + uEmissive;
#endif
  fragColor = vec4(min(color, vec3(1.0)), alpha);
}
)";

// Depth-only program used for shadow passes. Its fragment stage is empty because only depth is
// written.
const char* kDepthVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (uModel * vec4(aPos, 1.0)); }
)";

const char* kDepthFragmentShader = R"(#version 330 core
void main() {}
)";

// Eight floats and four colour bytes make 36 bytes. The vertices are compared byte by byte, so
// this layout must have no gaps.
struct GpuVertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
static_assert(sizeof(GpuVertex) == 36, "vertices are compared as bytes: no padding");

// indexOffset is a byte offset into the model's shared index buffer. The indices are relative to
// the mesh's first vertex, and baseVertex is added when drawing. Meshes left with no indices are
// never stored.
struct GpuMesh {
  int material = 0;
  GLsizei indexCount = 0;
  size_t indexOffset = 0;  // bytes
  GLint baseVertex = 0;
  bool visible = true;
  bool vertexAlphaTranslucent = false;  // drawn with its vertex colours, it is translucent
  Vector3 boxMin{0, 0, 0}, boxMax{0, 0, 0};  // of its vertices, in its frame's space
  bool useVertexColor = false;
  bool translucent = false;
};

// A range in ModelGpu::meshes. Frames keep the geometry's frame indices, even when they are empty.
struct GpuFrame {
  int firstMesh = 0, meshCount = 0;
};

// All GL names of one model, made under one context generation. The destructor queues their
// deletion with that generation attached. A texture slot stays 0 when its image was unusable.
struct ModelGpu {
  uint64_t contextGeneration = 0;
  GLuint vbo = 0, ibo = 0;
  std::vector<GLuint> textures;
  std::vector<bool> clearTexels;  // by texture: a texel an opaque draw must drop (alpha 1/255 or less)
  std::vector<GpuMesh> meshes;
  std::vector<GpuFrame> frames;
  ~ModelGpu() {
    if (vbo) DeleteGlNameLater(GlNameKind::Buffer, vbo, contextGeneration);
    if (ibo) DeleteGlNameLater(GlNameKind::Buffer, ibo, contextGeneration);
    for (GLuint t : textures)
      if (t) DeleteGlNameLater(GlNameKind::Texture, t, contextGeneration);
  }
};

// cosOuter and cosInner are cosines of the half cone angles. range is the farthest lit distance.
// atten holds the constant, linear and squared attenuation terms.
struct SpotLightObject : KitObject {
  Vector3 position, direction{0, -1, 0};
  float cosOuter = 0, cosInner = 1, range = 0;
  float atten[3] = {1, 0, 0};
  bool enabled = true;
};

// drawn becomes true at the first BeginShadowMapDrawing, and only a drawn map shades. The default
// area is a cube 2000 units on a side, centred on the origin.
struct ShadowMapObject : KitObject {
  uint64_t contextGeneration = 0;
  GLuint texture = 0, fbo = 0;
  int width = 0, height = 0;
  Vector3 direction{0, -1, 0};
  Vector3 areaMin{-1000, -1000, -1000}, areaMax{1000, 1000, 1000};
  Matrix4 lightViewProjection;  // the one the map was drawn with
  bool drawn = false;
  ~ShadowMapObject() override {
    if (texture) DeleteGlNameLater(GlNameKind::Texture, texture, contextGeneration);
    if (fbo) DeleteGlNameLater(GlNameKind::Framebuffer, fbo, contextGeneration);
  }
  // The map is unusable once its context has gone, even though the object lives on.
  bool Usable() const { return texture != 0 && contextGeneration == GetGlContextGeneration() && IsGlReady(); }
};

// failed remembers a failed compile so it is not tried again on every draw. Locations are -1 where
// the variant lacks the uniform, and GL ignores uploads to -1. modelSerial tells which
// model-uniform upload this program currently holds.
struct MeshProgram {
  GLuint program = 0;
  bool failed = false;
  GLint model = -1, normalMatrix = -1, opacity = -1;
  GLint diffuse = -1, ambient = -1, specular = -1, power = -1, emissive = -1;
  uint64_t modelSerial = 0;  // the model uniforms it holds
};

// Holds every GL name for one context and is replaced wholesale when the generation changes. frame
// caches the last uploaded block so an identical one is not sent again. samplers is indexed by
// filter, then U address mode, then V address mode.
struct Renderer {
  uint64_t contextGeneration = 0;
  bool ready = false;
  GLuint depthProgram = 0;
  GLuint vao = 0;
  GLuint frameBuffer = 0;  // uniform buffer of the FrameBlock
  FrameBlock frame{};      // what it holds
  bool frameUploaded = false;
  GLuint samplers[2][3][3] = {};  // filter, address u, address v
  MeshProgram programs[kProgramVariants];
  uint64_t modelSerial = 0;
  GLint depthModel = -1, depthViewProj = -1;
};

Renderer gRenderer;
// Unit vector along (1, -1, 1), pointing downward.
Vector3 gLightDirection = {0.57735026f, -0.57735026f, 0.57735026f};
FloatColor gLightDiffuse = {1, 1, 1, 1};
// Weak pointers: removing a light's kit object ends its entry here, and BeginDraw prunes expired
// entries.
std::vector<std::weak_ptr<SpotLightObject>> gSpotLights;
// -1 means no map is attached.
KitHandle gAttachedShadowMap = -1;
// While this is set, every model draw renders depth into this map instead of shading.
std::shared_ptr<ShadowMapObject> gShadowPass;  // the map being drawn between Begin and End

bool Finite(float v) { return std::isfinite(v); }
bool Finite(Vector3 v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// Refuses non-finite vectors and lengths of 1e-6 or less. The negated comparison also catches NaN.
// out is untouched on failure.
bool Normalized(Vector3 v, Vector3* out) {
  if (!Finite(v)) return false;
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(len > 1e-6f)) return false;
  *out = {v.x / len, v.y / len, v.z / len};
  return true;
}

// The key of a variant: its features and its number of spot lights.
int VariantIndex(uint32_t features, int spots) { return spots * (1 << kFeatureBits) + int(features); }

// UNLIT suppresses every lighting define except DISCARD. WORLD is added when specular or spot
// lights need the world position.
std::string VariantDefines(uint32_t features, int spots) {
  std::string d = "#version 330 core\n";
  if (features & kUnlit) {
    d += "#define UNLIT\n";
  } else {
    if (features & kTextured) d += "#define TEXTURED\n";
    if (features & kVertexColour) d += "#define VERTEX_COLOUR\n";
    if (features & kShadowed) d += "#define SHADOWED\n";
    if (features & kSpecular) d += "#define SPECULAR\n";
    if ((features & kSpecular) || spots > 0) d += "#define WORLD\n";
  }
  if (features & kDiscard) d += "#define DISCARD\n";
  d += "#define SPOT_COUNT " + std::to_string(spots) + "\n";
  return d + kFrameBlockSource;
}

// The variant's program, compiled at its first use; null when it does not compile.
MeshProgram* FindProgram(uint32_t features, int spots) {
  // An unlit variant keeps only the discard bit and drops its spot lights, so every unlit mesh
  // shares one of two slots.
  if (features & kUnlit) {
    features &= kUnlit | kDiscard;
    spots = 0;
  }
  MeshProgram& v = gRenderer.programs[VariantIndex(features, spots)];
  if (v.program) return &v;
  if (v.failed) return nullptr;
  const std::string defines = VariantDefines(features, spots);
  v.program = CompileGlProgram((defines + kVertexShaderBody).c_str(), (defines + kFragmentShaderBody).c_str());
  if (!v.program) {
    v.failed = true;
    return nullptr;
  }
  const GLuint p = v.program;
  auto loc = [p](const char* name) { return glGetUniformLocation(p, name); };
  v.model = loc("uModel");
  v.normalMatrix = loc("uNormalMatrix");
  v.opacity = loc("uOpacity");
  v.diffuse = loc("uDiffuse");
  v.ambient = loc("uAmbient");
  v.specular = loc("uSpecular");
  v.power = loc("uPower");
  v.emissive = loc("uEmissive");
  const GLuint block = glGetUniformBlockIndex(p, "Frame");
  // Ties the Frame block to binding 0, where BeginDraw binds the frame buffer. uTexture is set to
  // unit 0 and uShadowMap to unit 1 once, since the program keeps these values. Note that this
  // call leaves the new program bound.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(p, block, 0);
  glUseProgram(p);
  glUniform1i(loc("uTexture"), 0);
  glUniform1i(loc("uShadowMap"), 1);
  return &v;
}

// Mesa's software renderer mallocs and frees blocks of a few hundred kilobytes around every
// draw and flush. With glibc's defaults each free at the top of the heap gave the pages back
// and the next draw faulted them in again, zeroed: about 600 page faults and 16 brk calls a
// race frame. The heap now keeps up to 64 MB of free top, and blocks up to 32 MB come from it.
void KeepFreedHeap() {
#if defined(__GLIBC__)
  // The static initialiser makes the two mallopt calls happen once per process.
  static const bool done = [] {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
  }();
  (void)done;
#endif
}

// Returns at once when already set up for the current context. Otherwise all state is reset
// without deleting old names, because they died with their context. The shadow pass is dropped
// because its framebuffer belonged to the old context.
bool StartRenderer() {
  const uint64_t generation = GetGlContextGeneration();
  if (gRenderer.ready && gRenderer.contextGeneration == generation) return true;
  KeepFreedHeap();
  // A new context: the old names died with the old one.
  gRenderer = Renderer{};
  gShadowPass.reset();
  if (!IsGlReady()) return false;
  gRenderer.depthProgram = CompileGlProgram(kDepthVertexShader, kDepthFragmentShader);
  // The plainest variant stands for all: without it nothing is drawn.
  if (!gRenderer.depthProgram || !FindProgram(0, 0)) {
    if (gRenderer.depthProgram) glDeleteProgram(gRenderer.depthProgram);
    for (MeshProgram& v : gRenderer.programs)
      if (v.program) glDeleteProgram(v.program);
    gRenderer = Renderer{};
    return false;
  }
  gRenderer.depthModel = glGetUniformLocation(gRenderer.depthProgram, "uModel");
  gRenderer.depthViewProj = glGetUniformLocation(gRenderer.depthProgram, "uViewProj");
  glGenBuffers(1, &gRenderer.frameBuffer);
  glBindBuffer(GL_UNIFORM_BUFFER, gRenderer.frameBuffer);
  // Sized for the whole FrameBlock. BeginDraw fills it.
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  glGenVertexArrays(1, &gRenderer.vao);
  // 18 samplers, one for each of 2 filters times 3 by 3 address modes.
  glGenSamplers(18, &gRenderer.samplers[0][0][0]);
  const GLint address[3] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
  for (int f = 0; f < 2; ++f)
    for (int au = 0; au < 3; ++au)
      for (int av = 0; av < 3; ++av) {
        GLuint s = gRenderer.samplers[f][au][av];
        // Both minification filters read mipmaps, which BuildModelGpu generates for every texture.
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, f ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, f ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, address[au]);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, address[av]);
      }
  gRenderer.contextGeneration = generation;
  gRenderer.ready = true;
  return true;
}

uint8_t ToByte(float v) {
  // NaN and values of 0 or below give 0; 1 or above gives 255. Values in between round to nearest:
  // 0.5 gives 0.5 * 255 + 0.5 = 128.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return uint8_t(v * 255.0f + 0.5f);
}

// Appends the distinct vertices of mesh to out, in their first appearance's order, and sets
// remap[i] to where mesh[i] landed. Model files repeat a shared corner once per triangle, and
// the software renderer shades each index it is sent once per batch: fewer vertices, less work
// on the main thread, the same picture (equal bytes shade alike).
void AppendDistinctVertices(const std::vector<GpuVertex>& mesh, std::vector<GpuVertex>* out,
                            std::vector<uint32_t>* remap) {
  const size_t n = mesh.size();
  // The stable sort orders indices by raw bytes and keeps equal vertices in index order, so the
  // first member of each run is its lowest index. For example, with mesh A, B, A and A before B,
  // order is 0, 2, 1, same is 0, 1, 0, out gains A and B, and remap is 0, 1, 0 plus out's prior
  // size.
  auto less = [&mesh](uint32_t a, uint32_t b) { return std::memcmp(&mesh[a], &mesh[b], sizeof(GpuVertex)) < 0; };
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
  std::stable_sort(order.begin(), order.end(), less);
  std::vector<uint32_t> same(n);  // each vertex's first equal one
  for (size_t k = 0; k < n; ++k)
    same[order[k]] = k > 0 && !less(order[k - 1], order[k]) ? same[order[k - 1]] : order[k];
  remap->assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // The first of an equal run always has a lower index than the rest, so its remap entry is set
    // before any later copy reads it.
    if (same[i] == i) {
      (*remap)[i] = uint32_t(out->size());
      out->push_back(mesh[i]);
    } else {
      (*remap)[i] = (*remap)[same[i]];
    }
  }
}

// All meshes of all frames share one vertex buffer and one index buffer. Each mesh's indices point
// into its own stretch of vertices.
std::shared_ptr<ModelGpu> BuildModelGpu(const ModelGeometry& g) {
  auto gpu = std::make_shared<ModelGpu>();
  gpu->contextGeneration = GetGlContextGeneration();
  // The reserves are upper bounds; removing duplicates leaves fewer vertices.
  size_t vertexCount = 0, indexCount = 0;
  for (const ModelFrame& f : g.frames)
    for (const ModelMesh& m : f.meshes) {
      vertexCount += m.vertices.size();
      indexCount += m.indices.size();
    }
  std::vector<GpuVertex> vertices;
  std::vector<uint32_t> indices;
  vertices.reserve(vertexCount);
  indices.reserve(indexCount);
  std::vector<GpuVertex> meshVertices;
  std::vector<uint32_t> remap;
  for (const ModelFrame& f : g.frames) {
    GpuFrame gf;
    gf.firstMesh = int(gpu->meshes.size());
    for (const ModelMesh& m : f.meshes) {
      GpuMesh gm;
      gm.material = m.material;
      gm.visible = m.visible;
      gm.useVertexColor = m.useVertexColor;
      gm.translucent = m.translucent;
      gm.baseVertex = GLint(vertices.size());
      gm.indexOffset = indices.size() * sizeof(uint32_t);
      meshVertices.clear();
      bool alphaBelowOne = false;
      // The box starts at the first vertex. A mesh without vertices keeps a zero box, but it loses
      // all its triangles and is not stored.
      if (!m.vertices.empty()) gm.boxMin = gm.boxMax = m.vertices[0].position;
      for (const ModelVertex& v : m.vertices) {
        gm.boxMin = {std::min(gm.boxMin.x, v.position.x), std::min(gm.boxMin.y, v.position.y),
                     std::min(gm.boxMin.z, v.position.z)};
        gm.boxMax = {std::max(gm.boxMax.x, v.position.x), std::max(gm.boxMax.y, v.position.y),
                     std::max(gm.boxMax.z, v.position.z)};
        GpuVertex gv{{v.position.x, v.position.y, v.position.z},
                     {v.normal.x, v.normal.y, v.normal.z},
                     {v.u, v.v},
                     {ToByte(v.color.r), ToByte(v.color.g), ToByte(v.color.b), ToByte(v.color.a)}};
        if (gv.color[3] < 255) alphaBelowOne = true;
        meshVertices.push_back(gv);
      }
      // A non-negative vertexAlpha is the model's own setting. A negative one means decide from
      // the data: any vertex whose rounded alpha is below 255.
      gm.vertexAlphaTranslucent = m.vertexAlpha >= 0 ? m.vertexAlpha != 0 : alphaBelowOne;
      AppendDistinctVertices(meshVertices, &vertices, &remap);
      const uint32_t n = uint32_t(m.vertices.size());
      // Trailing indices that do not make a whole triangle are ignored.
      for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        // A triangle naming a vertex the mesh lacks is dropped rather than read out of bounds.
        if (m.indices[t] >= n || m.indices[t + 1] >= n || m.indices[t + 2] >= n) continue;
        // remap gives a position in the whole vertex array. Subtracting baseVertex makes it
        // mesh-relative, matching glDrawElementsBaseVertex.
        for (int k = 0; k < 3; ++k) indices.push_back(remap[m.indices[t + size_t(k)]] - uint32_t(gm.baseVertex));
      }
      gm.indexCount = GLsizei(indices.size() - gm.indexOffset / sizeof(uint32_t));
      if (gm.indexCount > 0) {
        gpu->meshes.push_back(gm);
      } else {
        // Giving the vertices back lets the next mesh's baseVertex start where this one's would
        // have.
        vertices.resize(size_t(gm.baseVertex));  // nothing names them
      }
    }
    // Only stored meshes count. A frame with none is still pushed, so frame indices keep matching
    // the geometry.
    gf.meshCount = int(gpu->meshes.size()) - gf.firstMesh;
    gpu->frames.push_back(gf);
  }
  glBindVertexArray(gRenderer.vao);  // element buffers bind to a vertex array in a core context
  glGenBuffers(1, &gpu->vbo);
  glBindBuffer(GL_ARRAY_BUFFER, gpu->vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GpuVertex)), vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &gpu->ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

  gpu->textures.assign(g.textures.size(), 0);
  gpu->clearTexels.assign(g.textures.size(), false);
  // A missing or short image leaves texture 0, which the draw treats as untextured.
  for (size_t i = 0; i < g.textures.size(); ++i) {
    const CpuImage* img = g.textures[i].image.get();
    if (!img || img->width <= 0 || img->height <= 0 ||
        img->rgba.size() < size_t(img->width) * size_t(img->height) * 4)
      continue;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are uploaded tightly packed, whatever their width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    gpu->textures[i] = t;
    // A filtered alpha can fall below the opaque draws' cut-off only near such a texel.
    for (size_t a = 3; a < img->rgba.size() && !gpu->clearTexels[i]; a += 4) gpu->clearTexels[i] = img->rgba[a] <= 1;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return gpu;
}

// The model's buffers for the current context, made at its first draw.
ModelGpu* ModelBuffers(ModelObject& obj) {
  // obj.gpu is type-erased, and only this code stores a ModelGpu there. It is rebuilt when the
  // context generation has changed; the old one's destructor queues its names for deletion.
  auto gpu = std::static_pointer_cast<ModelGpu>(obj.gpu);
  if (!gpu || gpu->contextGeneration != GetGlContextGeneration()) {
    gpu = BuildModelGpu(*obj.geometry);
    obj.gpu = gpu;
  }
  return gpu.get();
}

// Determinant of the upper 3x3. A negative sign means the transform mirrors.
float Determinant3(const Matrix4& m) {
  return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
         m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
         m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

// Normal matrix of a row-vector transform: the inverse transpose of its upper 3x3.
void NormalMatrix(const Matrix4& m, float out[9]) {
  const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  float det = a * A + b * B + c * C;
  // A near-singular matrix keeps its cofactors unscaled instead of dividing by almost zero.
  if (!(std::fabs(det) > 1e-20f)) det = 1;
  const float s = 1.0f / det;
  // inverse = cofactor^T / det; its transpose is the cofactor matrix / det.
  const float r[9] = {A * s, B * s, C * s, D * s, E * s, F * s, G * s, H * s, I * s};
  std::copy(r, r + 9, out);
}

// Orthographic light fitted around the eight corners of the area box.
Matrix4 FitLight(Vector3 direction, Vector3 lo, Vector3 hi) {
  Vector3 f = direction;
  // When the light is nearly vertical (|y| > 0.99), the reference axis switches to z so the cross
  // product does not vanish. The direction is expected to be a unit vector, as
  // SetShadowMapDirection makes it.
  Vector3 ref = std::fabs(f.y) > 0.99f ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
  Vector3 r{ref.y * f.z - ref.z * f.y, ref.z * f.x - ref.x * f.z, ref.x * f.y - ref.y * f.x};
  Normalized(r, &r);
  Vector3 u{f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x};
  Matrix4 view = MakeViewMatrix({0, 0, 0}, r, u, f);
  float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
  for (int k = 0; k < 8; ++k) {
    // Bits 0, 1 and 2 of k choose the high or low x, y and z, which covers all eight corners.
    Vector3 p{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
    Vector3 q = TransformPoint(p, view);
    const float v[3] = {q.x, q.y, q.z};
    for (int j = 0; j < 3; ++j) {
      mn[j] = std::min(mn[j], v[j]);
      mx[j] = std::max(mx[j], v[j]);
    }
  }
  Matrix4 p;
  for (int j = 0; j < 3; ++j) {
    // Depth gets a pad of 1 plus 1% of its span so faces on the box's ends are not clipped; x and
    // y get none. For example, depth 0..100 becomes -2..102, giving a scale of 2/104.
    float pad = j == 2 ? 1.0f + (mx[j] - mn[j]) * 0.01f : 0.0f;
    mn[j] -= pad;
    mx[j] += pad;
    float span = mx[j] - mn[j];
    // A flat box is given a span of at least 1e-3 to keep the division finite.
    if (!(span > 1e-3f)) span = 1e-3f;
    // Maps mn to -1 and mx to +1 on each axis.
    p.m[j][j] = 2.0f / span;
    p.m[3][j] = -(mx[j] + mn[j]) / span;
  }
  // Row-vector order: the view is applied first, then the projection.
  return Multiply4(view, p);
}

// True when the box lies wholly beyond one side of the view volume, so that clipping would
// drop every triangle in it: such meshes are not sent at all (the software renderer shades
// their vertices before it clips).
bool OutsideView(const GpuMesh& m, const Matrix4& toClip) {
  // Counts, for each of the six clip planes, the corners beyond it. Only when all 8 corners lie
  // beyond the same plane is the mesh rejected, so a box that crosses planes in different ways is
  // still drawn.
  int outside[6] = {0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const float p[3] = {(k & 1) ? m.boxMax.x : m.boxMin.x, (k & 2) ? m.boxMax.y : m.boxMin.y,
                        (k & 4) ? m.boxMax.z : m.boxMin.z};
    float c[4];
    // The corner, taken as the row vector (x, y, z, 1), times the matrix.
    for (int j = 0; j < 4; ++j) c[j] = p[0] * toClip.m[0][j] + p[1] * toClip.m[1][j] + p[2] * toClip.m[2][j] + toClip.m[3][j];
    for (int j = 0; j < 3; ++j) {
      outside[j * 2] += c[j] < -c[3];
      outside[j * 2 + 1] += c[j] > c[3];
    }
  }
  for (int n : outside)
    if (n == 8) return true;
  return false;
}

// shadowPass and viewProj are set in every case. The lighting fields are filled only for the
// shaded path.
struct DrawContext {
  bool shadowPass = false;
  Matrix4 viewProj;
  int spotCount = 0;
  bool shadowed = false;    // a drawn shadow map is attached
  bool lightOn = false;     // the default light has a colour
};

void CopyMatrix(const Matrix4& m, float out[16]) { std::memcpy(out, &m.m[0][0], sizeof(float) * 16); }

// Sets the per-draw state; false when nothing can be drawn.
bool BeginDraw(DrawContext* ctx) {
  // Pending 2D drawing is flushed first so it lands beneath the 3D drawing.
  if (!StartRenderer() || !IsDraw2DReady()) return false;
  FlushDraw2D();
  glBindVertexArray(gRenderer.vao);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);  // left-handed world: a front face turns clockwise on the screen
  if (gShadowPass) {
    // A map from a dead context ends the draw rather than falling back to the screen.
    if (!gShadowPass->Usable()) return false;
    ctx->shadowPass = true;
    ctx->viewProj = gShadowPass->lightViewProjection;
    glBindFramebuffer(GL_FRAMEBUFFER, gShadowPass->fbo);
    glViewport(0, 0, gShadowPass->width, gShadowPass->height);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(gRenderer.depthProgram);
    glUniformMatrix4fv(gRenderer.depthViewProj, 1, GL_FALSE, &ctx->viewProj.m[0][0]);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The depth offset reduces self-shadowing; the fragment shader also subtracts 0.0005 before
    // comparing.
    glPolygonOffset(2.0f, 4.0f);  // slope-scaled: steep faces need more
    return true;
  }
  const CameraMatrices& cam = GetCameraMatrices();
  ctx->viewProj = cam.viewProjection;
  // Zero-initialised so unused spot slots and the shadow fields read as zero, and the memcmp
  // against the cached block compares like with like.
  FrameBlock f{};
  CopyMatrix(cam.viewProjection, f.viewProj);
  f.eye[0] = cam.position.x;
  f.eye[1] = cam.position.y;
  f.eye[2] = cam.position.z;
  f.lightDir[0] = gLightDirection.x;
  f.lightDir[1] = gLightDirection.y;
  f.lightDir[2] = gLightDirection.z;
  f.lightColor[0] = gLightDiffuse.r;
  f.lightColor[1] = gLightDiffuse.g;
  f.lightColor[2] = gLightDiffuse.b;
  f.lightColor[3] = kGlobalAmbient;
  // An all-black light colour turns off the shadow and specular features.
  ctx->lightOn = gLightDiffuse.r != 0 || gLightDiffuse.g != 0 || gLightDiffuse.b != 0;

  int count = 0;
  // Expired entries are erased without advancing i. Disabled lights, and enabled lights past the
  // eighth, are skipped but kept.
  for (size_t i = 0; i < gSpotLights.size();) {
    auto light = gSpotLights[i].lock();
    if (!light) {
      gSpotLights.erase(gSpotLights.begin() + std::ptrdiff_t(i));
      continue;
    }
    ++i;
    if (!light->enabled || count == kMaxSpotLights) continue;
    f.spotPos[count][0] = light->position.x;
    f.spotPos[count][1] = light->position.y;
    f.spotPos[count][2] = light->position.z;
    f.spotDir[count][0] = light->direction.x;
    f.spotDir[count][1] = light->direction.y;
    f.spotDir[count][2] = light->direction.z;
    f.spotCone[count][0] = light->cosOuter;
    f.spotCone[count][1] = light->cosInner;
    f.spotCone[count][2] = light->range;
    std::copy(light->atten, light->atten + 3, f.spotAtten[count]);
    ++count;
  }
  ctx->spotCount = count;

  auto map = gAttachedShadowMap != -1 ? FindKitObjectAs<ShadowMapObject>(gAttachedShadowMap, HandleKind::ShadowMap)
                                      : nullptr;
  // The attached handle may name a deleted, stale or never-drawn map. In that case unit 1 gets
  // texture 0 and no shadow is used.
  const bool useShadow = map && map->Usable() && map->drawn;
  ctx->shadowed = useShadow;
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, useShadow ? map->texture : 0);
  glActiveTexture(GL_TEXTURE0);
  if (useShadow) {
    // Lookups land in 0..1 texture space.
    Matrix4 bias = MakeScaleMatrix({0.5f, 0.5f, 0.5f});
    bias.m[3][0] = bias.m[3][1] = bias.m[3][2] = 0.5f;
    CopyMatrix(Multiply4(map->lightViewProjection, bias), f.shadowMatrix);
    f.shadowTexel[0] = 1.0f / float(map->width);
    f.shadowTexel[1] = 1.0f / float(map->height);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, gRenderer.frameBuffer);
  // The first draw always uploads; later draws upload only when the block differs from the last
  // one sent.
  if (!gRenderer.frameUploaded || std::memcmp(&f, &gRenderer.frame, sizeof f) != 0) {
    glBindBuffer(GL_UNIFORM_BUFFER, gRenderer.frameBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof f, &f);
    gRenderer.frame = f;
    gRenderer.frameUploaded = true;
  }
  // Turns off the polygon offset a shadow pass may have left on.
  glDisable(GL_POLYGON_OFFSET_FILL);
  return true;
}

// The attribute locations match the vertex shader's 0 to 3. Colour bytes are normalised to 0..1.
// Because every model shares gRenderer.vao, this is redone on every draw.
void BindModelBuffers(const ModelGpu& gpu) {
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
  const GLsizei stride = sizeof(GpuVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(GpuVertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(GpuVertex, normal));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(GpuVertex, uv));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(GpuVertex, color));
}

// Meshes whose material index is out of range use this default-built material.
const ModelMaterial kDefaultMaterial{};

// With onlyFrame at -1, all visible frames are drawn. A frame chosen by number is drawn even when
// it is hidden.
void DrawMeshes(const ModelObject& obj, const ModelGpu& gpu, const DrawContext& ctx, int onlyFrame) {
  const ModelGeometry& g = *obj.geometry;
  const ModelState& st = obj.state;
  const Matrix4 transform = ComputeModelTransform(st);
  const int firstFrame = onlyFrame >= 0 ? onlyFrame : 0;
  const int endFrame = onlyFrame >= 0 ? onlyFrame + 1 : int(gpu.frames.size());

  // In the shadow pass every visible mesh with diffuse alpha above 0 casts a shadow, translucent
  // ones included. Culling and blending are off.
  if (ctx.shadowPass) {
    for (int fi = firstFrame; fi < endFrame; ++fi) {
      const ModelFrame& frame = g.frames[size_t(fi)];
      if (onlyFrame < 0 && !frame.visible) continue;
      const GpuFrame& gf = gpu.frames[size_t(fi)];
      if (gf.meshCount == 0) continue;
      Matrix4 model = Multiply4(frame.worldMatrix, transform);
      glUniformMatrix4fv(gRenderer.depthModel, 1, GL_FALSE, &model.m[0][0]);
      for (int mi = gf.firstMesh; mi < gf.firstMesh + gf.meshCount; ++mi) {
        const GpuMesh& m = gpu.meshes[size_t(mi)];
        if (!m.visible) continue;
        const ModelMaterial& mat =
            size_t(m.material) < g.materials.size() ? g.materials[size_t(m.material)] : kDefaultMaterial;
        if (mat.diffuse.a <= 0) continue;
        glDrawElementsBaseVertex(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, (void*)m.indexOffset, m.baseVertex);
      }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    return;
  }

  // Model opacity below 1 sends every mesh to the translucent pass.
  const bool wholeModelTranslucent = st.opacity < 1;
  MeshProgram* bound = nullptr;
  float model[16], normal[9];
  // Starting at -1 forces the first drawn mesh to set culling.
  int cull = -1;  // culling as last set: 0 off, 1 back faces
  // Pass 0 draws the opaque meshes, pass 1 the translucent ones over them.
  for (int pass = 0; pass < 2; ++pass) {
    // Blending and depth writes are set only when a pass actually draws something.
    bool passSetUp = false;
    for (int fi = firstFrame; fi < endFrame; ++fi) {
      const ModelFrame& frame = g.frames[size_t(fi)];
      if (onlyFrame < 0 && !frame.visible) continue;
      const GpuFrame& gf = gpu.frames[size_t(fi)];
      if (gf.meshCount == 0) continue;
      bool frameSetUp = false;
      // The frame's world matrix first, then the model's transform (row-vector order).
      const Matrix4 m4 = Multiply4(frame.worldMatrix, transform);
      const Matrix4 toClip = Multiply4(m4, ctx.viewProj);
      for (int mi = gf.firstMesh; mi < gf.firstMesh + gf.meshCount; ++mi) {
        const GpuMesh& m = gpu.meshes[size_t(mi)];
        if (!m.visible) continue;
        const ModelMaterial& mat =
            size_t(m.material) < g.materials.size() ? g.materials[size_t(m.material)] : kDefaultMaterial;
        // The model's setting, once made, stands for every mesh; until then each mesh's own.
        const bool vertexColor = st.useVertexDiffuse >= 0 ? st.useVertexDiffuse != 0 : m.useVertexColor;
        // A mesh is translucent when the model, its material or the mesh says so. Otherwise it
        // depends on the colour source: vertex alpha when vertex colours are used, the material's
        // diffuse alpha when not.
        const bool translucent = wholeModelTranslucent || mat.translucent || m.translucent ||
                                 (vertexColor ? m.vertexAlphaTranslucent : mat.diffuse.a < 1);
        if (translucent != (pass == 1)) continue;
        if (OutsideView(m, toClip)) continue;
        GLuint texture = 0;
        bool clearTexels = false;
        if (mat.diffuseTexture >= 0 && size_t(mat.diffuseTexture) < gpu.textures.size()) {
          texture = gpu.textures[size_t(mat.diffuseTexture)];
          clearTexels = gpu.clearTexels[size_t(mat.diffuseTexture)];
        }
        // Features whose terms are zero for this mesh are left out of its program.
        const bool specular = mat.power > 0 && ctx.lightOn &&
                              (mat.specular.r != 0 || mat.specular.g != 0 || mat.specular.b != 0);
        // With no texture, no vertex colour, no specular and a black diffuse colour, the diffuse
        // term is zero, so only ambient and emissive light remain.
        const bool unlit = !texture && !vertexColor && !specular && mat.diffuse.r == 0 &&
                           mat.diffuse.g == 0 && mat.diffuse.b == 0;
        uint32_t features = 0;
        if (texture) features |= kTextured;
        if (vertexColor) features |= kVertexColour;
        if (ctx.shadowed && ctx.lightOn) features |= kShadowed;
        if (specular) features |= kSpecular;
        // Discard is needed for translucent draws, and for textures whose filtered alpha can fall
        // below the cut-off.
        if (translucent || (texture && clearTexels)) features |= kDiscard;
        if (unlit) features |= kUnlit;
        MeshProgram* program = FindProgram(features, ctx.spotCount);
        // A variant that failed to compile leaves the mesh undrawn.
        if (!program) continue;
        if (!passSetUp) {
          if (pass == 0) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
          } else {
            glEnable(GL_BLEND);
            // Colour uses source-alpha blending and alpha builds up as "over". With depth writes
            // off, translucent meshes are still tested against the opaque ones but do not hide
            // each other.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
          }
          passSetUp = true;
        }
        if (!frameSetUp) {
          CopyMatrix(m4, model);
          NormalMatrix(m4, normal);
          // The serial goes up once per frame. Each program re-uploads the model uniforms only
          // when its own serial lags, so several meshes sharing a program within a frame cost one
          // upload.
          ++gRenderer.modelSerial;
          // A mirroring transform (negative scale) turns the winding over.
          glFrontFace(Determinant3(m4) < 0 ? GL_CCW : GL_CW);
          frameSetUp = true;
        }
        if (program != bound) {
          glUseProgram(program->program);
          bound = program;
        }
        if (program->modelSerial != gRenderer.modelSerial) {
          glUniformMatrix4fv(program->model, 1, GL_FALSE, model);
          if (program->normalMatrix >= 0) glUniformMatrix3fv(program->normalMatrix, 1, GL_FALSE, normal);
          // Opacity travels with the model uniforms because it is the same for every mesh of the
          // model.
          glUniform1f(program->opacity, st.opacity);
          program->modelSerial = gRenderer.modelSerial;
        }
        const int wantCull = mat.doubleSided ? 0 : 1;
        if (wantCull != cull) {
          if (wantCull == 0) {
            glDisable(GL_CULL_FACE);
          } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
          }
          cull = wantCull;
        }
        glUniform4f(program->diffuse, mat.diffuse.r, mat.diffuse.g, mat.diffuse.b, mat.diffuse.a);
        glUniform3f(program->ambient, mat.ambient.r, mat.ambient.g, mat.ambient.b);
        // Variants without SPECULAR have no specular or power uniform.
        if (program->specular >= 0) {
          glUniform3f(program->specular, mat.specular.r, mat.specular.g, mat.specular.b);
          glUniform1f(program->power, mat.power);
        }
        auto over = st.emissive.find(m.material);
        // A per-material emissive colour set on the model's state replaces the material's own.
        const FloatColor e = over != st.emissive.end() ? over->second : mat.emissive;
        glUniform3f(program->emissive, e.r, e.g, e.b);
        if (texture) {
          const ModelTexture& t = g.textures[size_t(mat.diffuseTexture)];
          // A non-negative state filter overrides the texture's own. The address modes are clamped
          // to 0..2, which index repeat, mirrored repeat and clamp in StartRenderer's table.
          const int filter = st.textureFilter >= 0 ? st.textureFilter : t.filter;
          glBindSampler(0, gRenderer.samplers[filter ? 1 : 0][std::clamp(t.addressU, 0, 2)]
                                             [std::clamp(t.addressV, 0, 2)]);
          glBindTexture(GL_TEXTURE_2D, texture);
        }
        glDrawElementsBaseVertex(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, (void*)m.indexOffset, m.baseVertex);
      }
    }
  }
  // The sampler is unbound and depth writes restored, so later drawing sees neither the sampler's
  // settings nor the translucent pass's mask.
  glBindSampler(0, 0);
  glDepthMask(GL_TRUE);
}

int DrawModelFrames(KitHandle handle, int onlyFrame) {
  auto obj = FindModelObject(handle);
  // Fails unless loadState is 0 and geometry is present.
  if (!obj || obj->loadState.load() != 0 || !obj->geometry) return -1;
  if (onlyFrame >= 0 && size_t(onlyFrame) >= obj->geometry->frames.size()) return -1;
  if (!StartRenderer() || !IsDraw2DReady()) return -1;
  // Buffers are built only after StartRenderer, because BuildModelGpu binds the renderer's vertex
  // array.
  ModelGpu* gpu = ModelBuffers(*obj);
  DrawContext ctx;
  if (!BeginDraw(&ctx)) return -1;
  BindModelBuffers(*gpu);
  DrawMeshes(*obj, *gpu, ctx, onlyFrame);
  return 0;
}

std::shared_ptr<SpotLightObject> FindLight(KitHandle h) {
  return FindKitObjectAs<SpotLightObject>(h, HandleKind::Light);
}
std::shared_ptr<ShadowMapObject> FindShadowMap(KitHandle h) {
  return FindKitObjectAs<ShadowMapObject>(h, HandleKind::ShadowMap);
}

}  // namespace

// ---------------------------------------------------------------- lights

int SetDefaultLightDirection(Vector3 direction) {
  Vector3 d;
  if (!Normalized(direction, &d)) return -1;
  gLightDirection = d;
  return 0;
}

int SetDefaultLightDiffuse(FloatColor color) {
  // All four parts must be finite, though only red, green and blue reach the shader.
  if (!Finite(color.r) || !Finite(color.g) || !Finite(color.b) || !Finite(color.a)) return -1;
  gLightDiffuse = color;
  return 0;
}

KitHandle CreateSpotLight(Vector3 position, Vector3 direction, float outerAngle, float innerAngle, float range,
                          float atten0, float atten1, float atten2) {
  // The light is made before its arguments are checked; on failure it is simply discarded.
  auto light = std::make_shared<SpotLightObject>();
  if (!Finite(position) || !Normalized(direction, &light->direction) || !Finite(outerAngle) ||
      !Finite(innerAngle) || !Finite(range) || !Finite(atten0) || !Finite(atten1) || !Finite(atten2))
    return -1;
  light->position = position;
  // Angles are in radians, clamped to 0..pi, and inner is clamped to at most outer. For example,
  // an outer angle of pi/2 gives cosOuter = cos(pi/4) = 0.7071, and an inner angle of 0 gives
  // cosInner = 1.
  const float outer = std::clamp(outerAngle, 0.0f, 3.1415927f), inner = std::clamp(innerAngle, 0.0f, outer);
  light->cosOuter = std::cos(outer * 0.5f);
  // The smooth edge needs the inner cone strictly inside the outer one.
  light->cosInner = std::max(std::cos(inner * 0.5f), light->cosOuter + 1e-4f);
  light->range = std::max(range, 0.0f);
  light->atten[0] = atten0;
  light->atten[1] = atten1;
  light->atten[2] = atten2;
  KitHandle h = AddKitObject(HandleKind::Light, light);
  // A handle of 0 is refused as well as -1.
  if (h == -1 || h == 0) return -1;
  // The kit's object table owns the light; this list only watches it.
  gSpotLights.push_back(light);
  return h;
}

int DeleteLight(KitHandle light) {
  if (!FindLight(light)) return -1;
  return RemoveKitObject(light) ? 0 : -1;
}

int SetLightEnabledByHandle(KitHandle light, int enabled) {
  auto l = FindLight(light);
  if (!l) return -1;
  l->enabled = enabled != 0;
  return 0;
}

int SetLightPositionByHandle(KitHandle light, Vector3 position) {
  auto l = FindLight(light);
  if (!l || !Finite(position)) return -1;
  l->position = position;
  return 0;
}

int SetLightDirectionByHandle(KitHandle light, Vector3 direction) {
  auto l = FindLight(light);
  Vector3 d;
  if (!l || !Normalized(direction, &d)) return -1;
  l->direction = d;
  return 0;
}

// ---------------------------------------------------------------- shadow maps

KitHandle CreateShadowMap(int width, int height) {
  // Headless mode hands every shadow-map call to the headless drawer.
  if (UsesHeadlessDrawing()) return HeadlessCreateShadowMap(width, height);
  if (width <= 0 || height <= 0 || !IsGlReady() || !StartRenderer()) return -1;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // The cap is 2048 or the GL maximum, whichever is smaller, and at least 1. Larger requests are
  // silently reduced.
  const int cap = std::min<int>(kMaxShadowMapSize, std::max<GLint>(maxSize, 1));
  auto map = std::make_shared<ShadowMapObject>();
  map->width = std::min(width, cap);
  map->height = std::min(height, cap);
  map->contextGeneration = GetGlContextGeneration();
  FlushDraw2D();
  glGenTextures(1, &map->texture);
  glBindTexture(GL_TEXTURE_2D, map->texture);
  // A 24-bit depth texture in compare mode: a shadow lookup returns the filtered share of texels
  // whose stored depth passes LEQUAL against the reference. With linear filtering this softens
  // edges further, on top of the shader's four lookups.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, map->width, map->height, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  // A single level: MAX_LEVEL 0 makes the texture complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &map->fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, map->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map->texture, 0);
  // A framebuffer with only a depth attachment has no colour buffers to draw to or read.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  // Rebinds the kit's own draw target, which the framebuffer bind above replaced.
  BindCurrentDrawTarget();
  if (!ok) return -1;
  // Fitted to the default area for now; BeginShadowMapDrawing fits it again every time.
  map->lightViewProjection = FitLight(map->direction, map->areaMin, map->areaMax);
  KitHandle h = AddKitObject(HandleKind::ShadowMap, map);
  return h == 0 ? -1 : h;
}

// Takes effect at the next BeginShadowMapDrawing, where the light matrix is fitted.
int SetShadowMapDirection(KitHandle map, Vector3 direction) {
  if (UsesHeadlessDrawing()) return HeadlessSetShadowMapDirection(map, direction);
  auto m = FindShadowMap(map);
  Vector3 d;
  if (!m || !Normalized(direction, &d)) return -1;
  m->direction = d;
  return 0;
}

int SetShadowMapArea(KitHandle map, Vector3 minPosition, Vector3 maxPosition) {
  if (UsesHeadlessDrawing()) return HeadlessSetShadowMapArea(map, minPosition, maxPosition);
  auto m = FindShadowMap(map);
  if (!m || !Finite(minPosition) || !Finite(maxPosition)) return -1;
  // Each axis is sorted, so swapped corners describe the same box.
  m->areaMin = {std::min(minPosition.x, maxPosition.x), std::min(minPosition.y, maxPosition.y),
                std::min(minPosition.z, maxPosition.z)};
  m->areaMax = {std::max(minPosition.x, maxPosition.x), std::max(minPosition.y, maxPosition.y),
                std::max(minPosition.z, maxPosition.z)};
  return 0;
}

int BeginShadowMapDrawing(KitHandle map) {
  if (UsesHeadlessDrawing()) return HeadlessBeginShadowMapDrawing(map);
  auto m = FindShadowMap(map);
  // Only one pass can run at a time; a nested begin fails.
  if (!m || !m->Usable() || gShadowPass || !StartRenderer()) return -1;
  FlushDraw2D();
  m->lightViewProjection = FitLight(m->direction, m->areaMin, m->areaMax);
  glBindFramebuffer(GL_FRAMEBUFFER, m->fbo);
  glViewport(0, 0, m->width, m->height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Marked drawn before any model is drawn, so a pass that draws nothing still counts as drawn and
  // casts no shadow.
  m->drawn = true;
  gShadowPass = m;
  return 0;
}

int EndShadowMapDrawing() {
  if (UsesHeadlessDrawing()) return HeadlessEndShadowMapDrawing();
  if (!gShadowPass) return -1;
  gShadowPass.reset();
  // The context may have gone during the pass; then the pass is only dropped.
  if (IsGlReady()) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    BindCurrentDrawTarget();
  }
  return 0;
}

// Only slot 0 exists, and -1 detaches. Here only the handle's existence is checked; BeginDraw
// checks readiness at each draw.
int AttachShadowMap(int slot, KitHandle map) {
  if (UsesHeadlessDrawing()) return HeadlessAttachShadowMap(slot, map);
  if (slot != 0) return -1;
  if (map == -1) {
    gAttachedShadowMap = -1;
    return 0;
  }
  if (!FindShadowMap(map)) return -1;
  gAttachedShadowMap = map;
  return 0;
}

// ---------------------------------------------------------------- models

int DrawModel(KitHandle model) {
  if (UsesHeadlessDrawing()) return HeadlessDrawModel(model, -1);
  return DrawModelFrames(model, -1);
}

int DrawModelFrame(KitHandle model, int frame) {
  // Negative frames are refused here because DrawModelFrames reads -1 as "all frames".
  if (frame < 0) return -1;
  if (UsesHeadlessDrawing()) return HeadlessDrawModel(model, frame);
  return DrawModelFrames(model, frame);
}
