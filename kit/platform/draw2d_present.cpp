// The back buffer and the flip: the 2D renderer's start and end with the context, the letterboxed
// copy to the window, the back buffer and the kept picture trading places, and the read-back.
#include <algorithm>

#include "draw2d_state.h"

Draw2DState gDraw;

namespace {

// Gives the back buffer the picture it had at the last flip, before anything draws into it.
void RestoreBackBuffer() {
  if (!gDraw.backBufferStale) return;
  gDraw.backBufferStale = false;
  auto& bb = *gDraw.backBuffer;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, gDraw.lastFrame->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bb.fbo);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, bb.width, bb.height, 0, 0, bb.width, bb.height,
                    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
  BindTarget();
}

}  // namespace

// Before a draw into the current target.
void PrepareTarget() {
  if (gDraw.target == gDraw.backBuffer) RestoreBackBuffer();
}

bool IsDraw2DReady() { return gDraw.ready; }

bool StartDraw2D(int w, int h) {
  gDraw = Draw2DState{};
  if (!StartBatching()) return false;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gDraw.backBuffer = NewTarget(w, h, false, 0);
  gDraw.lastFrame = NewTarget(w, h, false, 0);
  if (!gDraw.backBuffer || !gDraw.lastFrame) return false;
  gDraw.target = gDraw.backBuffer;
  gDraw.ready = true;
  ResetClip();
  BindTarget();
  return true;
}

void StopDraw2D() {
  StopBatching();
  gDraw = Draw2DState{};
  DeleteQueuedGlNames();
}

void PresentBackBuffer(int dw, int dh) {
  FlushBatch();
  RestoreBackBuffer();  // nothing was drawn since the last flip: the same picture again
  auto& bb = *gDraw.backBuffer;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, bb.fbo);
  // Letterboxed into the window.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  double scale = dw > 0 && dh > 0 ? std::min(double(dw) / bb.width, double(dh) / bb.height) : 0.0;
  int w = int(bb.width * scale + 0.5), h = int(bb.height * scale + 0.5);
  int x = (dw - w) / 2, y = (dh - h) / 2;
  if (w != dw || h != dh) {  // only bars around the picture need clearing
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (w > 0 && h > 0) {
    glBlitFramebuffer(0, 0, bb.width, bb.height, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT,
                      (w == bb.width && h == bb.height) ? GL_NEAREST : GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The presented picture is kept for read-back; the other surface becomes the back buffer.
  const bool drawingToBackBuffer = gDraw.target == gDraw.backBuffer;
  std::swap(gDraw.backBuffer, gDraw.lastFrame);
  if (drawingToBackBuffer) gDraw.target = gDraw.backBuffer;
  gDraw.haveLastFrame = true;
  gDraw.backBufferStale = true;
}

bool ReadLastFrame(int* width, int* height, std::vector<uint8_t>* rgba) {
  if (!gDraw.ready || !gDraw.haveLastFrame) return false;
  FlushBatch();
  auto& f = *gDraw.lastFrame;
  int w = f.width, h = f.height;
  std::vector<uint8_t> raw(size_t(w) * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, f.fbo);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  rgba->resize(raw.size());
  for (int y = 0; y < h; ++y)
    std::copy_n(&raw[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &(*rgba)[size_t(y) * w * 4]);
  *width = w;
  *height = h;
  BindTarget();
  return true;
}

// Restores the target's binding after the window's framebuffer was used.
void RebindDrawTargetAfterPresent() {
  if (gDraw.ready) BindTarget();
}

