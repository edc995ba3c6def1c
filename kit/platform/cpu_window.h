#pragma once
// A small window of the kit drawn on the CPU (message boxes, dialogs): works before
// InitializeKit and beside the GL window.
#include <SDL.h>

#include <memory>
#include <string_view>
#include "glyph_raster.h"
#include "kit/image.h"

class CpuWindow {
 public:
  CpuWindow() = default;
  ~CpuWindow() { Close(); }
  CpuWindow(const CpuWindow&) = delete;
  CpuWindow& operator=(const CpuWindow&) = delete;

  // False when no window could be made; SDL_GetError says why.
  bool Open(const char* title, int width, int height);
  void Close();
  // Leaves SDL's video up when this window closes, if the window started it, until
  // ReleaseDisplayHold: the game window that follows the settings dialog then comes over the
  // same connection, as an X server that loses its last client in between resets.
  void KeepDisplayAfterClose();
  void Present();
  Uint32 Id() const { return window_ ? id_ : 0; }
  CpuImage& Canvas() { return canvas_; }
  // The program's next event while this window is up. False when the window is gone, or nobody
  // can answer: the offscreen or dummy driver with nothing queued (tests queue theirs first).
  bool NextEvent(SDL_Event* event);

 private:
  SDL_Window* window_ = nullptr;
  Uint32 id_ = 0;
  bool startedVideo_ = false;
  CpuImage canvas_;
};

// Starts SDL's video and events (paired with SDL_QuitSubSystem). Without a display SDL falls back
// to its offscreen driver, whose windows nobody sees or answers: that fails here unless the
// driver was asked for by name (SDL_VIDEODRIVER, as the tests do). A display named in DISPLAY or
// WAYLAND_DISPLAY that does not open is tried again for about two seconds; standard error says so
// when a later try opened it.
bool StartSdlVideo();
// Ends the hold of CpuWindow::KeepDisplayAfterClose, if any (InitializeKit, once its window is up).
void ReleaseDisplayHold();

// CPU drawing helpers for these windows; colours 0x00RRGGBB.
void FillCanvasRect(CpuImage& img, int x1, int y1, int x2, int y2, PackedColor color);
void FrameCanvasRect(CpuImage& img, int x1, int y1, int x2, int y2, PackedColor color);
std::shared_ptr<GlyphFont> GetUiFont(int size);

// The picture of a message box (what its window shows).
void PaintMessageBox(const char* text, unsigned type, CpuImage* out);
