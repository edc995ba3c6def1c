#pragma once
// The 2D renderer's state, shared by its files (internal to the kit, main thread only): the batch
// of queued quads, the draw targets with the current one and its clip, and the back buffer with
// the picture of the last flip.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gl_state.h"
#include "kit/types.h"

// One vertex of a 2D quad. mode: 0 texture with its alpha, 1 texture opaque,
// 2 red channel as coverage, 3 green channel as coverage (glyph body and edge).
struct Vertex2D {
  float x, y, u, v;
  uint8_t r, g, b, a;
  float mode;
};

struct Draw2DState {
  bool ready = false;
  GLuint program = 0, vao = 0, vbo = 0;
  GLint targetSizeLocation = -1;
  GLuint samplers[2] = {0, 0};  // nearest, bilinear
  GLuint whiteTexture = 0;
  std::shared_ptr<GlImage> backBuffer;
  // The picture presented by the last flip. The two surfaces trade places at each flip instead of
  // copying; the back buffer gets the presented picture back only when something draws into it
  // before clearing it whole (a game redraws every frame, so that copy is seldom made).
  std::shared_ptr<GlImage> lastFrame;
  bool haveLastFrame = false;
  bool backBufferStale = false;  // the back buffer does not hold lastFrame's picture yet
  std::shared_ptr<GlImage> target;     // current draw target
  int clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
  std::vector<Vertex2D> vertices;
  GLuint batchTexture = 0;
  int batchSampler = 0;
  BlendMode blendMode = BlendMode::None;
  int blendParameter = 255;
  int filterMode = 0;
  int multisampleSamples = 0;
  size_t vboCapacity = 0;
};
extern Draw2DState gDraw;

// --- Batching (draw2d_batch.cpp) ---
// Makes the 2D program, its vertex buffer, samplers and the white picture rectangles are drawn with.
bool StartBatching();
void StopBatching();
// Sends the queued quads to the current target.
void FlushBatch();

// --- Draw targets (draw2d_targets.cpp) ---
// An off-screen surface with depth (and a multisampled one when samples > 0), cleared; null
// when the driver cannot make it.
std::shared_ptr<GlImage> NewTarget(int w, int h, bool alpha, int samples);
// Binds the current target's framebuffer, viewport and clip.
void BindTarget();
void ApplyClip();
void ResetClip();

// --- The flip (draw2d_present.cpp) ---
// Before a draw into the current target: the back buffer gets its last flipped picture back.
void PrepareTarget();
