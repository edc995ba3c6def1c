// The kit's window: set-up, start and end, frames, keyboard and the platform test seams.
#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "audio_device.h"
#include "cpu_window.h"
#include "dialog_runner.h"
#include "gl_state.h"
#include "glyph_raster.h"
#include "headless_draw.h"
#include "kit/async.h"
#include "kit/input.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit_internal.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Handle that GetMainWindow hands out. Its window field mirrors gWin.window:
// CreateWindowAndContext sets it as soon as the window exists, and DestroyWindowAndContext clears
// it.
struct KitWindow {
  SDL_Window* window = nullptr;
};

namespace {

// Values chosen before InitializeKit. The window and context are built from them, and several
// setters also apply a change to a live window at once. ResetPlatform puts these defaults back.
struct Settings {
  int screenWidth = 640, screenHeight = 480;
  bool windowed = true;
  std::string caption = "";
  int iconId = 0;
  bool vsync = false;
  bool resizable = false;
};

// started is true once drawing can happen, in either windowed or headless mode. audioStarted and
// coreStarted record which parts came up, so FailStart, StopHeadless and ShutDownKit stop only
// those. lockFd is -1 while no instance lock is held.
struct WindowState {
  bool started = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  KitWindow handle;
  bool closed = false;
  int lockFd = -1;
  bool audioStarted = false;
  bool coreStarted = false;
};

// Declared ahead because gPlatformWired registers them at static initialisation, before their
// definitions.
void ResetPlatform();
void CloseWindowAtExit();

// The settings dialog runs before the kit starts, so the runner is in place from the start.
const bool gPlatformWired = (SetDialogRunner(&RunDialogInteractively), RegisterKitResetCallback(&ResetPlatform),
                             RegisterKitExitCallback(&CloseWindowAtExit), true);

Settings gSettings;
WindowState gWin;
// Raised once when a context is made and once when it is destroyed. Objects that hold GL names
// keep the generation they were made under and compare it with this value, so names from a context
// that has since died are never used again.
uint64_t gContextGeneration = 0;

// Test seams.
ScriptedKeys gScriptedKeys;
// Counts ReadAllKeyStates calls and is passed to the key script as the call's index, starting at
// 0.
int64_t gKeyCalls = 0;
// -1 turns it off. Otherwise ReportsClosed reports the window closed once gFlipCount reaches the
// value. gFrameLimit works the same way.
int64_t gCloseFrame = -1;
int64_t gFrameLimit = -1;
// Counts presented frames in both windowed and headless modes. ShutDownKit leaves it alone; only
// ResetPlatform sets it back to 0.
int64_t gFlipCount = 0;
std::function<void(int64_t)> gFlipObserver;

const char kLockFileName[] = ".kururina2.lock";

// One running copy per folder: an exclusive lock on a file in the working directory. Only a lock
// another process holds means a second copy; a lock file that cannot be made, opened or locked
// is named with the system's reason.
bool TakeInstanceLock() {
  // O_CLOEXEC keeps the descriptor out of child processes. LOCK_NB makes a lock that another
  // process holds fail at once with EWOULDBLOCK instead of waiting for it.
  int fd = open(kLockFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    gWin.lockFd = fd;
    return true;
  }
  // errno is saved first because close and the calls after it may overwrite it.
  const int error = errno;
  if (fd >= 0) close(fd);
  if (fd >= 0 && error == EWOULDBLOCK) {
    std::fprintf(stderr, "kit: another copy is running in this folder\n");
    return false;
  }
  char folder[4096];
  struct stat there;
  // Finds the failed step. An open descriptor means flock failed. Otherwise, if the file exists
  // (stat succeeds), open failed; if it does not, it could not be created.
  const char* step = fd >= 0 ? "lock" : stat(kLockFileName, &there) == 0 ? "open" : "create";
  std::fprintf(stderr, "kit: cannot %s the lock file %s in %s: %s\n", step, kLockFileName,
               getcwd(folder, sizeof folder) ? folder : "the working directory", std::strerror(error));
  return false;
}

// Does nothing when no lock is held, so each failure path and each shut-down can call it without
// checking.
void ReleaseInstanceLock() {
  if (gWin.lockFd >= 0) {
    flock(gWin.lockFd, LOCK_UN);
    close(gWin.lockFd);
    gWin.lockFd = -1;
  }
}

// The program's icon (one 256 x 256 picture): a round badge with the title's first letter.
SDL_Surface* MakeIcon() {
  // Alpha comes from the distance d of each pixel centre to the middle: a = clamp(127 - d, 0, 1).
  // This gives a one-pixel soft rim. For example, a pixel at d = 126.5 gets a = 0.5, so alpha is
  // 127.
  const int n = 256;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  CpuImage img;
  img.width = img.height = n;
  img.rgba.assign(size_t(n) * n * 4, 0);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
      double d = std::sqrt(dx * dx + dy * dy);
      double a = std::clamp(n / 2.0 - 1 - d, 0.0, 1.0);
      uint8_t* p = &img.rgba[(size_t(y) * n + x) * 4];
      p[0] = 0;
      // Green runs from 150 on the top row down to 249 on the bottom row: 150 + 255 * 100 / 256 =
      // 249 in integer division.
      p[1] = uint8_t(150 + y * 100 / n);
      p[2] = 220;
      p[3] = uint8_t(a * 255);
    }
  }
  GlyphFontSpec spec;
  // For n = 256 the glyph size is 176 and the edge is 8.
  spec.size = n * 11 / 16;
  spec.thickness = 9;
  spec.edgeSize = n / 32;
  if (auto font = OpenGlyphFont(spec)) {
    int w = MeasureGlyphText(*font, "ク");
    // The text is centred horizontally by its measured width and vertically by the font's line
    // height. When the font cannot be opened, the badge is left without a letter.
    DrawGlyphText(&img, *font, (n - w) / 2, (n - GetGlyphLineHeight(*font)) / 2, "ク", 0xFFFFFF, 0x204060);
  }
  // The copy goes row by row because the surface's pitch may be wider than n * 4 bytes.
  SDL_LockSurface(s);
  for (int y = 0; y < n; ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch, &img.rgba[size_t(y) * n * 4], size_t(n) * 4);
  SDL_UnlockSurface(s);
  return s;
}

// Full screen also puts the window itself over its display: with no window manager nobody acts
// on SDL's full-screen request, and the window would keep its size in the middle of the screen.
// Leaving full screen gives the game's size back, in the middle.
void PlaceWindowForMode() {
  SDL_Window* window = gWin.window;
  // A negative (failed) display index falls back to display 0.
  const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
  if (gSettings.windowed) {
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, gSettings.screenWidth, gSettings.screenHeight);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    return;
  }
  SDL_Rect bounds;
  // When the display's bounds cannot be read, only the full-screen request is made.
  if (SDL_GetDisplayBounds(display, &bounds) == 0) {
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
  }
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Text and 2D drawing are stopped while the context still exists. Then the context is made not
// current, deleted, and the window destroyed. Raising the generation marks every name made under
// the old context as dead, so the objects holding them rebuild instead of reusing them.
void DestroyWindowAndContext() {
  if (gWin.context) {
    StopTextDrawing();
    StopDraw2D();
    SDL_GL_MakeCurrent(gWin.window, nullptr);
    SDL_GL_DeleteContext(gWin.context);
    gWin.context = nullptr;
  }
  if (gWin.window) {
    SDL_DestroyWindow(gWin.window);
    gWin.window = nullptr;
  }
  gWin.handle.window = nullptr;
  ++gContextGeneration;  // names of the old context are dead
}

bool CreateWindowAndContext() {
  // Asks for a core 3.3 context with double buffering and no depth buffer on the window's own
  // framebuffer. These attributes must be set before SDL_CreateWindow and SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (gSettings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Rect place = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, gSettings.screenWidth, gSettings.screenHeight};
  if (!gSettings.windowed) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The full-screen window starts at display 0's bounds. If that call fails, the centred
    // game-sized rectangle remains.
    SDL_GetDisplayBounds(0, &place);  // see PlaceWindowForMode
  }
  gWin.window = SDL_CreateWindow(gSettings.caption.c_str(), place.x, place.y, place.w, place.h, flags);
  if (!gWin.window) {
    std::fprintf(stderr, "kit: cannot create the window: %s\n", SDL_GetError());
    return false;
  }
  gWin.handle.window = gWin.window;
  // Only whether iconId is zero matters here: the picture is always MakeIcon's. The surface is
  // freed right after SDL_SetWindowIcon, which does not need it afterwards.
  if (gSettings.iconId != 0) {
    if (SDL_Surface* icon = MakeIcon()) {
      SDL_SetWindowIcon(gWin.window, icon);
      SDL_FreeSurface(icon);
    }
  }
  gWin.context = SDL_GL_CreateContext(gWin.window);
  if (!gWin.context) {
    std::fprintf(stderr, "kit: cannot create an OpenGL 3.3 context: %s\n", SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(gWin.window, gWin.context);
  // epoxy_gl_version reports the version times ten, so 3.3 is 33. A context that came back older
  // than asked fails here.
  if (epoxy_gl_version() < 33) {
    std::fprintf(stderr, "kit: OpenGL 3.3 is required\n");
    return false;
  }
  SDL_GL_SetSwapInterval(gSettings.vsync ? 1 : 0);
  // Raised only once the context is current, so anything built under an earlier context sees a
  // mismatch.
  ++gContextGeneration;
  gWin.started = true;  // StartDraw2D needs IsGlReady
  if (!StartDraw2D(gSettings.screenWidth, gSettings.screenHeight)) {
    gWin.started = false;
    return false;
  }
  return true;
}

// Undoes a partial InitializeKit. The flags make sure only the parts that started are stopped. The
// display hold is not released here (see InitializeKit).
void FailStart() {
  gWin.started = false;
  if (gWin.audioStarted) StopAudioDevice();
  gWin.audioStarted = false;
  if (gWin.coreStarted) ShutDownKitCore();
  gWin.coreStarted = false;
  DestroyWindowAndContext();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  ReleaseInstanceLock();
}

// Closed means the window was closed, or a test frame count was reached. For example, with
// gCloseFrame = 3 the third flip makes the next call report closed.
bool ReportsClosed() {
  if (gWin.closed) return true;
  if (gCloseFrame >= 0 && gFlipCount >= gCloseFrame) return true;
  if (gFrameLimit >= 0 && gFlipCount >= gFrameLimit) return true;
  return false;
}

int StopHeadless();

// The kit without a window: InitializeKit and ShutDownKit past the instance lock.
int StartHeadless() {
  // Headless mode starts no SDL video, window or event handling.
  gWin.closed = false;
  if (!StartHeadlessDrawing(gSettings.screenWidth, gSettings.screenHeight)) {
    ReleaseInstanceLock();
    return -1;
  }
  gWin.started = true;
  // If the core fails, StopHeadless undoes drawing and the lock. coreStarted is still false, so
  // the core is not shut down.
  if (StartKitCore() != 0) {
    StopHeadless();
    return -1;
  }
  gWin.coreStarted = true;
  return 0;
}

int StopHeadless() {
  if (gWin.coreStarted) ShutDownKitCore();
  gWin.coreStarted = false;
  gWin.started = false;
  StopHeadlessDrawing();
  ReleaseInstanceLock();
  return 0;
}

int FlipHeadless() {
  if (!gWin.started) return -1;
  // A drawn frame takes time; without it the loading screen would race through thousands of
  // frames (and of frame limits) ahead of the loader threads.
  if (GetPendingLoadCount() > 0) SDL_Delay(1);
  RunMainThreadQueue();
  // The count goes up before the present, so frames are numbered from 1.
  PresentHeadlessFrame(++gFlipCount);
  if (gFlipObserver) gFlipObserver(gFlipCount);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- internal

bool IsGlReady() { return gWin.started && gWin.context != nullptr; }
SDL_Window* GetKitSdlWindow() { return gWin.window; }
// Lets objects that hold GL names tell whether those names belong to the live context.
uint64_t GetGlContextGeneration() { return gContextGeneration; }
int GetScreenWidth() { return gSettings.screenWidth; }
int GetScreenHeight() { return gSettings.screenHeight; }

// ---------------------------------------------------------------- set-up

int SetScreenMode(int width, int height, int colorBits, int refreshRate) {
  (void)colorBits;
  (void)refreshRate;
  // Only allowed before start. Each side must be 1 to 16384 pixels. Colour depth and refresh rate
  // are accepted and ignored.
  if (gWin.started || width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
  gSettings.screenWidth = width;
  gSettings.screenHeight = height;
  return 0;
}

int ChangeWindowMode(int windowed) {
  // Storing the same mode again does nothing more. A real change moves an existing window at once;
  // before the window exists, CreateWindowAndContext reads the setting.
  const bool changed = gSettings.windowed != (windowed != 0);
  gSettings.windowed = windowed != 0;
  if (gWin.window && changed) PlaceWindowForMode();
  return 0;
}

int SetWindowCaption(const char* caption) {
  // A null caption is refused. The text is copied, so a window made later still shows it.
  if (!caption) return -1;
  gSettings.caption = caption;
  if (gWin.window) SDL_SetWindowTitle(gWin.window, caption);
  return 0;
}

// Only stored. It is read when the window is made, so a call after InitializeKit changes nothing
// until another window is made.
int SetWindowIcon(int resourceId) {
  gSettings.iconId = resourceId;
  return 0;
}

// Nothing to choose on Linux: one sound path and one graphics API.
int SetSoundOutputMode(int) { return 0; }
int SelectGraphicsApi(int) { return 0; }
int SetPerPixelLighting(int) { return 0; }

int SetWaitForVSync(int enabled) {
  gSettings.vsync = enabled != 0;
  // Applied at once when a context exists; otherwise CreateWindowAndContext applies it.
  if (gWin.context) SDL_GL_SetSwapInterval(gSettings.vsync ? 1 : 0);
  return 0;
}

int SetWindowResizeFlags(int resizable, int fitPicture) {
  (void)fitPicture;  // the picture is always fitted into the window
  gSettings.resizable = resizable != 0;
  if (gWin.window) SDL_SetWindowResizable(gWin.window, gSettings.resizable ? SDL_TRUE : SDL_FALSE);
  return 0;
}

// ---------------------------------------------------------------- start and end

int InitializeKit() {
  // The lock comes first, so a second copy fails before it touches video. Headless mode takes the
  // same lock.
  if (gWin.started) return -1;
  if (!TakeInstanceLock()) return -1;
  if (UsesHeadlessDrawing()) return StartHeadless();
  if (!StartSdlVideo()) {
    std::fprintf(stderr, "kit: SDL video: %s\n", SDL_GetError());
    ReleaseInstanceLock();
    return -1;
  }
  gWin.closed = false;
  if (!CreateWindowAndContext()) {
    FailStart();  // the held display, if any, stays for the failure box
    return -1;
  }
  // The display hold is released only once the window and context succeeded.
  ReleaseDisplayHold();
  // Must come after the context is current, because it reads GL_RENDERER.
  KeepFreedHeapForSoftwareGl();
  if (StartKitCore() != 0) {
    FailStart();
    return -1;
  }
  gWin.coreStarted = true;
  // A failed audio device does not fail the start. audioStarted only records whether the device
  // needs stopping later.
  gWin.audioStarted = StartAudioDevice() == 0;
  return 0;
}

int ShutDownKit() {
  if (!gWin.started) return -1;
  if (UsesHeadlessDrawing()) return StopHeadless();
  if (gWin.audioStarted) StopAudioDevice();
  gWin.audioStarted = false;
  if (gWin.coreStarted) ShutDownKitCore();
  gWin.coreStarted = false;
  gWin.started = false;
  // The last GL names released by the core's shut-down go with the context.
  DestroyWindowAndContext();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  ReleaseInstanceLock();
  return 0;
}

int QueryShaderModel() {
  // Both modes give the same value; -1 before start.
  if (UsesHeadlessDrawing()) return gWin.started ? 300 : -1;
  return IsGlReady() ? 300 : -1;
}

// Either pointer may be null. A negative headless size counts as failure.
int QueryMaxTextureSize(int* width, int* height) {
  if (UsesHeadlessDrawing()) {
    const int size = HeadlessMaxTextureSize();
    if (size < 0) return -1;
    if (width) *width = size;
    if (height) *height = size;
    return 0;
  }
  if (!IsGlReady()) return -1;
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  if (width) *width = size;
  if (height) *height = size;
  return 0;
}

// Null before a window exists and in headless mode.
KitWindow* GetMainWindow() { return gWin.window ? &gWin.handle : nullptr; }

// Events are drained only when a window exists. A quit event, or a close of the main window, sets
// closed, which stays set until the next InitializeKit. Queued main-thread work and GL name
// deletions run on each call. The result is -1 whenever ReportsClosed holds.
int ProcessWindowMessages() {
  if (!gWin.started) return -1;
  SDL_Event e;
  while (!UsesHeadlessDrawing() && SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) gWin.closed = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
        e.window.windowID == SDL_GetWindowID(gWin.window))
      gWin.closed = true;
  }
  RunMainThreadQueue();
  DeleteQueuedGlNames();
  return ReportsClosed() ? -1 : 0;
}

// Queued work and deletions run before the present. The 2D back buffer is presented at the
// drawable's pixel size, which can differ from the window size, and then the buffers are swapped.
// The draw target is bound again because presenting replaced it.
int FlipScreen() {
  if (UsesHeadlessDrawing()) return FlipHeadless();
  if (!IsGlReady()) return -1;
  RunMainThreadQueue();
  DeleteQueuedGlNames();
  int dw = 0, dh = 0;
  GetDrawnSurfaceSize(gWin.window, &dw, &dh);
  PresentBackBuffer(dw, dh);
  SDL_GL_SwapWindow(gWin.window);
  RebindDrawTargetAfterPresent();
  ++gFlipCount;
  if (gFlipObserver) gFlipObserver(gFlipCount);
  return 0;
}

// keys is indexed by kit key code and cleared first. A script answers every call, even before
// start, with its own call index. Without a script the counter still advances, so indices stay
// continuous. Scancodes that map outside 1..255 are ignored.
int ReadAllKeyStates(uint8_t keys[256]) {
  if (!keys) return -1;
  std::memset(keys, 0, 256);
  if (gScriptedKeys) {
    gScriptedKeys(gKeyCalls++, keys);
    return 0;
  }
  ++gKeyCalls;
  if (!gWin.started) return -1;
  if (UsesHeadlessDrawing()) return 0;  // no keyboard without a window
  // Refreshes the state that SDL_GetKeyboardState returns.
  SDL_PumpEvents();
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int sc = 0; sc < count; ++sc) {
    if (!state[sc]) continue;
    int code = MapSdlScancodeToKitKey(sc);
    if (code > 0 && code < 256) keys[code] = 1;
  }
  return 0;
}

// ---------------------------------------------------------------- test seams

void SetScriptedKeysForTesting(ScriptedKeys script) {
  // A new script starts again at call index 0.
  gScriptedKeys = std::move(script);
  gKeyCalls = 0;
}

void SetWindowCloseFrameForTesting(int64_t frame) { gCloseFrame = frame; }
void SetFrameLimitForTesting(int64_t frames) { gFrameLimit = frames; }
int64_t GetFlipCountForTesting() { return gFlipCount; }
void SetFlipObserverForTesting(std::function<void(int64_t)> observer) { gFlipObserver = std::move(observer); }

// Needs a live GL context, so in headless mode it gives false.
bool ReadBackBufferForTesting(int* width, int* height, std::vector<uint8_t>* rgba) {
  if (!IsGlReady() || !width || !height || !rgba) return false;
  return ReadLastFrame(width, height, rgba);
}

bool SaveBackBufferPngForTesting(const char* path) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!ReadBackBufferForTesting(&w, &h, &rgba)) return false;
  return SavePngForTesting(path, w, h, rgba);
}

bool SavePngForTesting(const char* path, int width, int height, const std::vector<uint8_t>& rgba) {
  // rgba must hold exactly width * height * 4 bytes. Rows are written at a stride of width * 4.
  if (!path || width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return false;
  return stbi_write_png(path, width, height, 4, rgba.data(), width * 4) != 0;
}

namespace {
// The platform's part of ResetKitForTesting.
void ResetPlatform() {
  // Live parts are stopped first through ShutDownKit. After that, settings and test seams return
  // to their defaults, and the dialog runner is set back to the interactive one, as it is at load.
  if (gWin.started) ShutDownKit();
  ReleaseDisplayHold();
  ResetHeadlessDrawing();
  gSettings = Settings{};
  gScriptedKeys = nullptr;
  gKeyCalls = 0;
  gCloseFrame = -1;
  gFrameLimit = -1;
  gFlipCount = 0;
  gFlipObserver = nullptr;
  CaptureMessageBoxesForTesting(false);
  SetDialogRunner(&RunDialogInteractively);
}

// ExitProgram: the windows go away with the process; the lock is released by the system.
void CloseWindowAtExit() {
  // Only the context is deleted here. The window and the lock are left to process exit, and
  // SDL_Quit ends every SDL subsystem.
  if (gWin.context) {
    SDL_GL_MakeCurrent(gWin.window, nullptr);
    SDL_GL_DeleteContext(gWin.context);
    gWin.context = nullptr;
  }
  gWin.started = false;
  SDL_Quit();
}
}  // namespace
