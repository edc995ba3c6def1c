#pragma once
// The 3D renderer's shader programs (internal to the kit, main thread only): the variant of the
// mesh program for each combination of features a draw needs, and the shadow passes' depth program.
#include <cstdint>

#include "gl_state.h"

constexpr int kMaxSpotLights = 8;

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

// Per-draw values every program shares, in one uniform buffer (std140).
struct FrameBlock {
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

struct MeshProgram {
  GLuint program = 0;
  bool failed = false;
  GLint model = -1, normalMatrix = -1, opacity = -1;
  GLint diffuse = -1, ambient = -1, specular = -1, power = -1, emissive = -1;
  uint64_t modelSerial = 0;  // the model uniforms it holds
};

struct DepthProgram {
  GLuint program = 0;
  GLint model = -1, viewProj = -1;
};

// Compiles the depth program and the plainest variant in a new context (after ForgetPrograms);
// false, keeping nothing, when either fails: without the plainest variant nothing is drawn.
bool StartPrograms();
// Forgets every program without deleting it: the names died with the old context.
void ForgetPrograms();
// The variant's program, compiled at its first use; null when it does not compile.
MeshProgram* FindProgram(uint32_t features, int spots);
const DepthProgram& GetDepthProgram();
