// Model drawing: per-pixel lighting with the default directional light, spot lights and a baked
// shadow map; opaque meshes first, translucent ones after them. Each mesh is drawn by the program
// variant its material, the lights and the shadow need.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw_checks.h"
#include "gl_state.h"
#include "headless_draw.h"
#include "kit/math.h"
#include "kit/model.h"
#include "kit/testing.h"
#include "model_object.h"
#include "render3d.h"
#include "render3d_buffers.h"
#include "render3d_lights.h"
#include "render3d_programs.h"
#include "render3d_shadow_maps.h"

namespace {

// Holds per-context GL state; StartRenderer replaces all of it when the context generation
// changes.
struct Renderer {
  uint64_t contextGeneration = 0;
  bool ready = false;
  GLuint vao = 0;
  GLuint frameBuffer = 0;  // uniform buffer of the FrameBlock
  // Last uploaded copy, compared byte for byte in BeginDraw so an unchanged block is not sent
  // again.
  FrameBlock frame{};      // what it holds
  bool frameUploaded = false;
  // 2 filters × 3 × 3 address modes = 18 sampler names, all made in StartRenderer.
  GLuint samplers[2][3][3] = {};  // filter, address u, address v
  // Bumped each time a frame's transform is set up. Each program remembers the serial it last
  // received, so its model, normal and opacity uniforms are sent once per frame.
  uint64_t modelSerial = 0;
};

Renderer gRenderer;
int64_t gSentMeshes = 0;  // for tests: culling shows as meshes not sent

// Determinant of the upper 3x3; its sign tells whether the transform mirrors.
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
  // A singular matrix, such as a zero scale, keeps det at 1 instead of dividing by zero.
  if (!(std::fabs(det) > 1e-20f)) det = 1;
  const float s = 1.0f / det;
  // inverse = cofactor^T / det; its transpose is the cofactor matrix / det.
  const float r[9] = {A * s, B * s, C * s, D * s, E * s, F * s, G * s, H * s, I * s};
  std::copy(r, r + 9, out);
}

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
  // Batched 2D drawing is flushed before the depth and winding state below are changed.
  if (!StartRenderer() || !IsDraw2DReady()) return false;
  FlushDraw2D();
  glBindVertexArray(gRenderer.vao);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);  // left-handed world: a front face turns clockwise on the screen
  // Shadow pass: only depth is rendered into the map's framebuffer with the depth program, and
  // lights and the frame block are skipped.
  if (const ShadowMapObject* pass = GetShadowPass()) {
    // An unusable pass map makes DrawModelFrames return -1 with nothing drawn.
    if (!pass->Usable()) return false;
    ctx->shadowPass = true;
    ctx->viewProj = pass->lightViewProjection;
    glBindFramebuffer(GL_FRAMEBUFFER, pass->fbo);
    glViewport(0, 0, pass->width, pass->height);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(GetDepthProgram().program);
    glUniformMatrix4fv(GetDepthProgram().viewProj, 1, GL_FALSE, &ctx->viewProj.m[0][0]);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    // The offset pushes caster depths back to limit self-shadowing. It is switched off again at
    // the end of both paths, so later passes do not inherit it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);  // slope-scaled: steep faces need more
    return true;
  }
  const CameraMatrices& cam = GetCameraMatrices();
  ctx->viewProj = cam.viewProjection;
  FrameBlock f{};
  CopyMatrix(cam.viewProjection, f.viewProj);
  f.eye[0] = cam.position.x;
  f.eye[1] = cam.position.y;
  f.eye[2] = cam.position.z;
  ctx->lightOn = WriteLights(&f, &ctx->spotCount);

  // A map is sampled only once it has been drawn.
  auto map = GetAttachedShadowMap();
  const bool useShadow = map && map->Usable() && map->drawn;
  ctx->shadowed = useShadow;
  // Unit 1 is the shadow sampler set in FindProgram; it gets 0 when unshadowed, and unit 0 is left
  // active for diffuse textures.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, useShadow ? map->texture : 0);
  glActiveTexture(GL_TEXTURE0);
  if (useShadow) {
    // Lookups land in 0..1 texture space.
    Matrix4 bias = MakeScaleMatrix({0.5f, 0.5f, 0.5f});
    // Scale by 0.5, then add 0.5, maps clip -1..1 onto 0..1; for example -1 → 0 and 1 → 1.
    bias.m[3][0] = bias.m[3][1] = bias.m[3][2] = 0.5f;
    CopyMatrix(Multiply4(map->lightViewProjection, bias), f.shadowMatrix);
    f.shadowTexel[0] = 1.0f / float(map->width);
    f.shadowTexel[1] = 1.0f / float(map->height);
  }
  // Binding point 0 matches the Frame block binding that FindProgram gives every variant.
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, gRenderer.frameBuffer);
  if (!gRenderer.frameUploaded || std::memcmp(&f, &gRenderer.frame, sizeof f) != 0) {
    glBindBuffer(GL_UNIFORM_BUFFER, gRenderer.frameBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof f, &f);
    gRenderer.frame = f;
    gRenderer.frameUploaded = true;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  return true;
}

const ModelMaterial kDefaultMaterial{};

// onlyFrame -1 draws every visible frame; a named frame is drawn even when it is hidden.
void DrawMeshes(const ModelObject& obj, const ModelGpu& gpu, const DrawContext& ctx, int onlyFrame) {
  const ModelGeometry& g = *obj.geometry;
  const ModelState& st = obj.state;
  const Matrix4 transform = ComputeModelTransform(st);
  const int firstFrame = onlyFrame >= 0 ? onlyFrame : 0;
  const int endFrame = onlyFrame >= 0 ? onlyFrame + 1 : int(gpu.frames.size());

  if (ctx.shadowPass) {
    for (int fi = firstFrame; fi < endFrame; ++fi) {
      const ModelFrame& frame = g.frames[size_t(fi)];
      if (onlyFrame < 0 && !frame.visible) continue;
      const GpuFrame& gf = gpu.frames[size_t(fi)];
      if (gf.meshCount == 0) continue;
      // The frame's own world matrix comes first and the model transform after it.
      Matrix4 model = Multiply4(frame.worldMatrix, transform);
      glUniformMatrix4fv(GetDepthProgram().model, 1, GL_FALSE, &model.m[0][0]);
      for (int mi = gf.firstMesh; mi < gf.firstMesh + gf.meshCount; ++mi) {
        const GpuMesh& m = gpu.meshes[size_t(mi)];
        if (!m.visible) continue;
        const ModelMaterial& mat =
            size_t(m.material) < g.materials.size() ? g.materials[size_t(m.material)] : kDefaultMaterial;
        // Only meshes with some diffuse alpha cast shadows; there is no culling or material state
        // in this pass.
        if (mat.diffuse.a <= 0) continue;
        glDrawElementsBaseVertex(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, (void*)m.indexOffset, m.baseVertex);
        ++gSentMeshes;
      }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    return;
  }

  const bool wholeModelTranslucent = st.opacity < 1;
  MeshProgram* bound = nullptr;
  float model[16], normal[9];
  // The last culling state set, so glEnable/glDisable run only when a mesh needs a change.
  int cull = -1;  // culling as last set: 0 off, 1 back faces
  // Pass 0 draws the opaque meshes, pass 1 the translucent ones over them.
  for (int pass = 0; pass < 2; ++pass) {
    // Blend and depth-write state are set only if the pass actually has a mesh to draw.
    bool passSetUp = false;
    for (int fi = firstFrame; fi < endFrame; ++fi) {
      const ModelFrame& frame = g.frames[size_t(fi)];
      if (onlyFrame < 0 && !frame.visible) continue;
      const GpuFrame& gf = gpu.frames[size_t(fi)];
      if (gf.meshCount == 0) continue;
      // Matrices and winding are set up only once some mesh of the frame survives the checks.
      bool frameSetUp = false;
      const Matrix4 m4 = Multiply4(frame.worldMatrix, transform);
      // Used only for culling, which tests the box corners in clip space.
      const Matrix4 toClip = Multiply4(m4, ctx.viewProj);
      for (int mi = gf.firstMesh; mi < gf.firstMesh + gf.meshCount; ++mi) {
        const GpuMesh& m = gpu.meshes[size_t(mi)];
        if (!m.visible) continue;
        const ModelMaterial& mat =
            size_t(m.material) < g.materials.size() ? g.materials[size_t(m.material)] : kDefaultMaterial;
        // The model's setting, once made, stands for every mesh; until then each mesh's own.
        const bool vertexColor = st.useVertexDiffuse >= 0 ? st.useVertexDiffuse != 0 : m.useVertexColor;
        // Example: with no vertex colours and diffuse alpha 0.5 the mesh waits for pass 1; with
        // vertex colours, only the mesh's own alpha flag decides that term.
        const bool translucent = wholeModelTranslucent || mat.translucent || m.translucent ||
                                 (vertexColor ? m.vertexAlphaTranslucent : mat.diffuse.a < 1);
        if (translucent != (pass == 1)) continue;
        if (OutsideView(m.boxMin, m.boxMax, toClip)) continue;
        GLuint texture = 0;
        bool clearTexels = false;
        // A missing or out-of-range texture index leaves the mesh untextured.
        if (mat.diffuseTexture >= 0 && size_t(mat.diffuseTexture) < gpu.textures.size()) {
          texture = gpu.textures[size_t(mat.diffuseTexture)];
          clearTexels = gpu.clearTexels[size_t(mat.diffuseTexture)];
        }
        // Features whose terms are zero for this mesh are left out of its program.
        const bool specular = mat.power > 0 && ctx.lightOn &&
                              (mat.specular.r != 0 || mat.specular.g != 0 || mat.specular.b != 0);
        // When these hold, the lit terms multiply to zero, so the unlit variant draws the same
        // colour more cheaply.
        const bool unlit = !texture && !vertexColor && !specular && mat.diffuse.r == 0 &&
                           mat.diffuse.g == 0 && mat.diffuse.b == 0;
        uint32_t features = 0;
        if (texture) features |= kTextured;
        if (vertexColor) features |= kVertexColour;
        // Without the default light there is no light to shadow, so the lookups are left out.
        if (ctx.shadowed && ctx.lightOn) features |= kShadowed;
        if (specular) features |= kSpecular;
        // Discarding drops fragments with alpha under 0.004, so opaque draws keep clear texels out
        // of the depth buffer.
        if (translucent || (texture && clearTexels)) features |= kDiscard;
        if (unlit) features |= kUnlit;
        MeshProgram* program = FindProgram(features, ctx.spotCount);
        // A variant that failed to compile skips the mesh, and the other meshes still draw.
        if (!program) continue;
        if (!passSetUp) {
          if (pass == 0) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
          } else {
            glEnable(GL_BLEND);
            // Alpha is blended separately, so the target's alpha accumulates coverage instead of
            // being scaled by source alpha.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Translucent meshes still test against the opaque depths but write none, so they do
            // not hide one another.
            glDepthMask(GL_FALSE);
          }
          passSetUp = true;
        }
        if (!frameSetUp) {
          CopyMatrix(m4, model);
          NormalMatrix(m4, normal);
          // A new serial makes every program's cached model uniforms stale.
          ++gRenderer.modelSerial;
          // A mirroring transform (negative scale) turns the winding over.
          glFrontFace(Determinant3(m4) < 0 ? GL_CCW : GL_CW);
          frameSetUp = true;
        }
        if (program != bound) {
          glUseProgram(program->program);
          bound = program;
        }
        // Opacity travels with the model uniforms because it is the same for the whole model.
        if (program->modelSerial != gRenderer.modelSerial) {
          glUniformMatrix4fv(program->model, 1, GL_FALSE, model);
          if (program->normalMatrix >= 0) glUniformMatrix3fv(program->normalMatrix, 1, GL_FALSE, normal);
          glUniform1f(program->opacity, st.opacity);
          program->modelSerial = gRenderer.modelSerial;
        }
        // Double-sided materials turn culling off; the fragment shader flips back-facing normals.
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
        if (program->specular >= 0) {
          glUniform3f(program->specular, mat.specular.r, mat.specular.g, mat.specular.b);
          glUniform1f(program->power, mat.power);
        }
        // A per-material emissive set on the model replaces the material's own.
        auto over = st.emissive.find(m.material);
        const FloatColor e = over != st.emissive.end() ? over->second : mat.emissive;
        glUniform3f(program->emissive, e.r, e.g, e.b);
        if (texture) {
          const ModelTexture& t = g.textures[size_t(mat.diffuseTexture)];
          // The model's filter setting overrides the texture's. Address modes are clamped to 0..2,
          // the repeat, mirrored and clamp samplers.
          const int filter = st.textureFilter >= 0 ? st.textureFilter : t.filter;
          glBindSampler(0, gRenderer.samplers[filter ? 1 : 0][std::clamp(t.addressU, 0, 2)]
                                             [std::clamp(t.addressV, 0, 2)]);
          glBindTexture(GL_TEXTURE_2D, texture);
        }
        glDrawElementsBaseVertex(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, (void*)m.indexOffset, m.baseVertex);
        ++gSentMeshes;
      }
    }
  }
  // Sampler unit 0 is freed so other texture users get their own parameters; depth writes come
  // back after the translucent pass.
  glBindSampler(0, 0);
  glDepthMask(GL_TRUE);
}

// Draws one frame of a model (onlyFrame >= 0) or all its visible frames, on either path.
int DrawModelFrames(KitHandle handle, int onlyFrame) {
  // The headless path returns 0 without touching GL. ModelBuffers needs the vertex array, so
  // StartRenderer runs first. BeginDraw binds the vertex array before BindModelBuffers binds into
  // it.
  auto obj = FindDrawableModel(handle, onlyFrame);
  if (!obj || !DrawingReady()) return -1;
  if (UsesHeadlessDrawing()) return 0;
  if (!StartRenderer()) return -1;
  ModelGpu* gpu = ModelBuffers(*obj, gRenderer.vao);
  DrawContext ctx;
  if (!BeginDraw(&ctx)) return -1;
  BindModelBuffers(*gpu);
  DrawMeshes(*obj, *gpu, ctx, onlyFrame);
  return 0;
}

}  // namespace

bool StartRenderer() {
  const uint64_t generation = GetGlContextGeneration();
  if (gRenderer.ready && gRenderer.contextGeneration == generation) return true;
  // A new context: the old names died with the old one.
  gRenderer = Renderer{};
  ForgetPrograms();
  ForgetShadowPass();
  // On failure ready stays false, so the next call tries again.
  if (!IsGlReady() || !StartPrograms()) return false;
  glGenBuffers(1, &gRenderer.frameBuffer);
  glBindBuffer(GL_UNIFORM_BUFFER, gRenderer.frameBuffer);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  glGenVertexArrays(1, &gRenderer.vao);
  glGenSamplers(18, &gRenderer.samplers[0][0][0]);
  const GLint address[3] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
  for (int f = 0; f < 2; ++f)
    for (int au = 0; au < 3; ++au)
      for (int av = 0; av < 3; ++av) {
        GLuint s = gRenderer.samplers[f][au][av];
        // Both filters use the nearest mipmap level; only the sampling within a level differs.
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, f ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, f ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, address[au]);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, address[av]);
      }
  gRenderer.contextGeneration = generation;
  gRenderer.ready = true;
  return true;
}

int DrawModel(KitHandle model) { return DrawModelFrames(model, -1); }

int DrawModelFrame(KitHandle model, int frame) {
  // Negative frames are refused because -1 means every frame.
  if (frame < 0) return -1;
  return DrawModelFrames(model, frame);
}

int64_t GetSentMeshCountForTesting() { return gSentMeshes; }
