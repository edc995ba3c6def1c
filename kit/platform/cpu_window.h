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

  bool Open(const char* title, int width, int height);
  void Close();
  void Present();
  Uint32 Id() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  CpuImage& Canvas() { return canvas_; }

 private:
  SDL_Window* window_ = nullptr;
  bool startedVideo_ = false;
  CpuImage canvas_;
};

// True when a person can answer the window (not the offscreen or dummy video driver).
bool CanShowInteractiveWindows();

// CPU drawing helpers for these windows; colours 0x00RRGGBB.
void FillCanvasRect(CpuImage& img, int x1, int y1, int x2, int y2, PackedColor color);
void FrameCanvasRect(CpuImage& img, int x1, int y1, int x2, int y2, PackedColor color);
std::shared_ptr<GlyphFont> GetUiFont(int size);

// The picture of a message box (what its window shows).
void PaintMessageBox(const char* text, unsigned type, CpuImage* out);
