#pragma once
// GL state the platform's parts share (internal to the kit). All of it is main-thread only.
// The 3D renderer calls FlushDraw2D() before it draws, then BindCurrentDrawTarget() (or binds
// its own framebuffers, e.g. shadow maps) and sets every GL state it needs; the 2D code binds
// its target, viewport, scissor, program, blend and depth state again at each flush. It registers
// a hook that SelectDrawTarget calls so the camera returns to its default with every target change.
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "handle_table.h"
#include "kit/image.h"

struct SDL_Window;

// --- Window and context (platform_window.cpp) ---
bool IsGlReady();                 // InitializeKit succeeded and ShutDownKit has not run
SDL_Window* GetKitSdlWindow();
uint64_t GetGlContextGeneration();  // grows with every new context; GL names of older ones are dead
int GetScreenWidth();             // ScreenSize set by SetScreenMode
int GetScreenHeight();
// The size of the surface GL draws into (drawn_surface.cpp): what the picture is fitted to.
void GetDrawnSurfaceSize(SDL_Window* window, int* width, int* height);

// --- Process-wide settings (process_settings.cpp) ---
// Called by StartSdlVideo, before the kit first connects to a display: a connection the server
// drops fails its writes with EPIPE instead of ending the process by SIGPIPE.
void IgnoreBrokenPipes();
// Called by InitializeKit once its GL context is current: under Mesa's software renderer the
// heap keeps freed blocks instead of giving their pages back at every draw.
void KeepFreedHeapForSoftwareGl();

// --- Images and draw targets (draw2d_*.cpp) ---
// A picture in GL: a loaded image, an off-screen image or the back buffer.
struct GlImage : KitObject {
  int width = 0, height = 0;
  bool hasAlpha = false;
  GLuint texture = 0;
  bool bottomUp = false;  // render targets keep GL's row order
  bool isTarget = false;
  GLuint fbo = 0;          // framebuffer of the texture (with depth)
  GLuint depth = 0;
  GLuint msFbo = 0, msColor = 0, msDepth = 0;  // multisampled drawing surface
  int samples = 0;
  bool needsResolve = false;
  uint64_t contextGeneration = 0;
  std::shared_ptr<CpuImage> decoded;  // between the loader thread and the upload
  ~GlImage() override;
  bool Usable() const;
  GLuint DrawFbo() const { return samples > 0 ? msFbo : fbo; }
};

struct GlDrawTarget {
  GLuint fbo = 0;  // framebuffer the draws go to (multisampled surface when the target has one)
  int width = 0, height = 0;
  int clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;  // pixels, y down, right/bottom exclusive
};
GlDrawTarget GetCurrentDrawTarget();
// The description of a draw target: the framebuffer draws go to, the size and the clip.
GlDrawTarget DescribeDrawTarget(const GlImage& target, int clipX1, int clipY1, int clipX2, int clipY2);
// Binds the current target's framebuffer, viewport and clip (scissor) for direct GL drawing.
void BindCurrentDrawTarget();
// Sends the queued 2D draws to GL; the 3D renderer calls it before drawing.
void FlushDraw2D();
using DrawTargetHook = void (*)();
void SetDrawTargetSelectedHook(DrawTargetHook hook);  // called by SelectDrawTarget (camera reset)
// Makes an off-screen image's texture current with its drawn pixels (multisample resolve).
void ResolveGlImage(GlImage& image);
// Adds `image` to the handle table and loads the picture file into it: read and decoded where
// loads run, where `keep` takes the decoded picture (false refuses it); `finish` runs where GL
// work runs. -1 when no handle is left or a load done at once fails.
KitHandle StartImageFileLoad(std::shared_ptr<GlImage> image, const char* path,
                             std::function<bool(std::shared_ptr<CpuImage>)> keep, std::function<bool()> finish);

// Queues a glyph quad (nearest sampling) at the blend mode's opacity.
// channel 0: the texture's red channel as coverage (body), 1: green (edge).
void QueueGlyphQuad(GLuint texture, int x, int y, int w, int h, float u0, float v0, float u1, float v1,
                    PackedColor color, int channel);
bool IsDraw2DReady();

GLuint CompileGlProgram(const char* vertexSource, const char* fragmentSource);
// GL names released from any thread are deleted by the main thread later.
enum class GlNameKind { Texture, Framebuffer, Renderbuffer, Buffer };
void DeleteGlNameLater(GlNameKind kind, GLuint name, uint64_t contextGeneration);
void DeleteQueuedGlNames();

// Called by platform_window.cpp around the context's life.
bool StartDraw2D(int screenWidth, int screenHeight);
void StopDraw2D();
void PresentBackBuffer(int drawableWidth, int drawableHeight);
void RebindDrawTargetAfterPresent();
bool ReadLastFrame(int* width, int* height, std::vector<uint8_t>* rgba);

// --- Text (text_draw.cpp) ---
void StopTextDrawing();

// --- Keyboard (key_map.cpp) ---
// The kit's scan code for an SDL scancode, 0 when the key has none.
int MapSdlScancodeToKitKey(int sdlScancode);
