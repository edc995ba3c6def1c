#include "cpu_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "gl_state.h"

namespace {

bool IsHeadlessDriver(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// True when the comma-separated list names the driver.
bool NamesDriver(const char* list, const char* driver) {
  const size_t n = std::strlen(driver);
  for (const char* p = list; p && *p;) {
    const char* end = std::strchr(p, ',');
    const size_t len = end ? size_t(end - p) : std::strlen(p);
    if (len == n && SDL_strncasecmp(p, driver, n) == 0) return true;
    p = end ? end + 1 : nullptr;
  }
  return false;
}

// True when a person can answer the window (not the offscreen or dummy video driver).
bool CanShowInteractiveWindows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) driver = SDL_getenv("SDL_VIDEODRIVER");
  return !driver || !IsHeadlessDriver(driver);
}

// One try at SDL's video and events on a display someone can see. On failure `cause` gets SDL's
// error as the failing call left it: a later call may set another.
bool TryStartSdlVideo(std::string* cause) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *cause = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && IsHeadlessDriver(driver) && !NamesDriver(SDL_GetHint(SDL_HINT_VIDEODRIVER), driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    const char* display = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    *cause = std::string("no display could be opened (DISPLAY is ") + (display && *display ? display : "not set") +
             ", WAYLAND_DISPLAY is " + (wayland && *wayland ? wayland : "not set") + ")";
    return false;
  }
  return true;
}

bool gDisplayHeld = false;

}  // namespace

// An X server whose last client has gone resets itself and drops the connections made meanwhile;
// on a loaded machine that can catch the next window. So a named display gets further tries for
// about two seconds (no try starts later, however long one takes, as a try at an unreachable TCP
// display can). On failure SDL's error is the first try's cause.
bool StartSdlVideo() {
  constexpr auto kRetryFor = std::chrono::seconds(2);
  constexpr Uint32 kPauseMs = 100;
  IgnoreBrokenPipes();
  const char* display = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool named = (display && *display) || (wayland && *wayland);
  const auto start = std::chrono::steady_clock::now();
  std::string firstCause, cause;
  for (int tries = 1;; ++tries) {
    if (TryStartSdlVideo(&cause)) {
      if (tries > 1)
        std::fprintf(stderr, "kit: the display opened at try %d, after %.1f s (the first said: %s)\n", tries,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                     firstCause.c_str());
      return true;
    }
    if (tries == 1) firstCause = cause;
    if (!named || std::chrono::steady_clock::now() - start + std::chrono::milliseconds(kPauseMs) >= kRetryFor) break;
    SDL_Delay(kPauseMs);
  }
  SDL_SetError("%s", firstCause.c_str());
  return false;
}

void ReleaseDisplayHold() {
  if (!gDisplayHeld) return;
  gDisplayHeld = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void CpuWindow::KeepDisplayAfterClose() {
  if (!startedVideo_ || gDisplayHeld) return;
  startedVideo_ = false;  // the hold has this window's share of SDL's video now
  gDisplayHeld = true;
}

bool CpuWindow::Open(const char* title, int width, int height) {
  Close();
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (!StartSdlVideo()) return false;
    startedVideo_ = true;
  }
  // A plain software surface: a GL-backed one would take the kit's context away.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
  if (!window_) {
    std::string cause = SDL_GetError();  // Close may set another
    Close();
    SDL_SetError("%s", cause.c_str());
    return false;
  }
  id_ = SDL_GetWindowID(window_);
  canvas_.width = width;
  canvas_.height = height;
  canvas_.rgba.assign(size_t(width) * height * 4, 255);
  SDL_RaiseWindow(window_);
  return true;
}

void CpuWindow::Close() {
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    id_ = 0;
  }
  if (startedVideo_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    startedVideo_ = false;
  }
}

// Polls rather than SDL_WaitEventTimeout: while SDL waits, every event that arrives has it send a
// wake-up message to the waiting window over a second X connection, and that request can reach
// the server after the window was destroyed: Xlib then ends the program over a BadWindow error.
bool CpuWindow::NextEvent(SDL_Event* event) {
  const bool interactive = CanShowInteractiveWindows();
  for (;;) {
    if (!window_ || SDL_GetWindowFromID(id_) != window_) return false;
    if (SDL_PollEvent(event)) return true;
    if (!interactive) return false;
    SDL_Delay(10);
  }
}

void CpuWindow::Present() {
  if (!window_) return;
  SDL_Surface* dst = SDL_GetWindowSurface(window_);
  if (!dst) return;
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(canvas_.rgba.data(), canvas_.width, canvas_.height, 32,
                                                        canvas_.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (src) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
  }
  SDL_UpdateWindowSurface(window_);
}

void FillCanvasRect(CpuImage& img, int x1, int y1, int x2, int y2, PackedColor color) {
  x1 = std::clamp(x1, 0, img.width);
  x2 = std::clamp(x2, 0, img.width);
  y1 = std::clamp(y1, 0, img.height);
  y2 = std::clamp(y2, 0, img.height);
  for (int y = y1; y < y2; ++y) {
    for (int x = x1; x < x2; ++x) {
      uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
      p[0] = uint8_t(color >> 16);
      p[1] = uint8_t(color >> 8);
      p[2] = uint8_t(color);
      p[3] = 255;
    }
  }
}

void FrameCanvasRect(CpuImage& img, int x1, int y1, int x2, int y2, PackedColor color) {
  FillCanvasRect(img, x1, y1, x2, y1 + 1, color);
  FillCanvasRect(img, x1, y2 - 1, x2, y2, color);
  FillCanvasRect(img, x1, y1, x1 + 1, y2, color);
  FillCanvasRect(img, x2 - 1, y1, x2, y2, color);
}

std::shared_ptr<GlyphFont> GetUiFont(int size) {
  static std::mutex mutex;
  static std::map<int, std::shared_ptr<GlyphFont>> fonts;
  std::lock_guard<std::mutex> lock(mutex);
  auto& f = fonts[size];
  if (!f) {
    GlyphFontSpec spec;
    spec.size = size;
    spec.thickness = 4;
    spec.antiAliased = true;
    spec.edgeSize = 0;
    f = OpenGlyphFont(spec);
  }
  return f;
}
