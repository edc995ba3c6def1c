// The 3D renderer's shader sources and the cache of their variants: each mesh is drawn by the
// program of the features its material, the lights and the shadow need, compiled at first use.
#include "render3d_programs.h"

#include <string>

namespace {

// One slot for each feature mask at each spot count from 0 to kMaxSpotLights.
constexpr int kProgramVariants = (1 << kFeatureBits) * (kMaxSpotLights + 1);

// std140 layout that must match FrameBlock byte for byte. The arrays have 8 entries, and the
// shader reads only the first SPOT_COUNT.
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

// The Frame block is prepended before this body, so uViewProj and uShadowMatrix come from there.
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

// UNLIT keeps only ambient and emissive; lit variants add the directional, shadow, specular and
// spot terms on top of the base colour.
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

// Depth only: the fragment stage is empty and the shadow map stores the depth test's result.
const char* kDepthVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (uModel * vec4(aPos, 1.0)); }
)";

const char* kDepthFragmentShader = R"(#version 330 core
void main() {}
)";

// Value-initialised, so every program name is 0 and failed is false until first use.
struct Programs {
  DepthProgram depth;
  MeshProgram variants[kProgramVariants];
};
Programs gPrograms;

// The key of a variant: its features and its number of spot lights.
int VariantIndex(uint32_t features, int spots) { return spots * (1 << kFeatureBits) + int(features); }

// #version must be the first line, so it leads the defines. WORLD supplies vWorld, which specular
// and spot lighting read. Under UNLIT the other feature defines are left out.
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

}  // namespace

MeshProgram* FindProgram(uint32_t features, int spots) {
  if (features & kUnlit) {
    // All unlit meshes share at most two variants, with and without discard, since none of the lit
    // features or spots affect them.
    features &= kUnlit | kDiscard;
    spots = 0;
  }
  MeshProgram& v = gPrograms.variants[VariantIndex(features, spots)];
  if (v.program) return &v;
  // A failed compile is remembered, so the compile is not retried on every draw.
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
  // Binding 0 is where BeginDraw attaches the frame uniform buffer.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(p, block, 0);
  // Samplers are fixed once: diffuse texture on unit 0, shadow map on unit 1. GL ignores location
  // -1 for uniforms a variant lacks.
  glUseProgram(p);
  glUniform1i(loc("uTexture"), 0);
  glUniform1i(loc("uShadowMap"), 1);
  return &v;
}

// Compiling the plain variant up front checks that mesh shaders build. On any failure every
// program made so far is deleted and the cache is emptied.
bool StartPrograms() {
  DepthProgram& depth = gPrograms.depth;
  depth.program = CompileGlProgram(kDepthVertexShader, kDepthFragmentShader);
  if (!depth.program || !FindProgram(0, 0)) {
    if (depth.program) glDeleteProgram(depth.program);
    for (MeshProgram& v : gPrograms.variants)
      if (v.program) glDeleteProgram(v.program);
    gPrograms = Programs{};
    return false;
  }
  depth.model = glGetUniformLocation(depth.program, "uModel");
  depth.viewProj = glGetUniformLocation(depth.program, "uViewProj");
  return true;
}

// Called for a new context; the old names are dropped without glDeleteProgram because their
// context is gone.
void ForgetPrograms() { gPrograms = Programs{}; }

const DepthProgram& GetDepthProgram() { return gPrograms.depth; }
