// Pictures in GL: loaded images decoded where loads run and uploaded on the main thread, their
// sizes, GL names released from any thread, and the shader compile the renderers share.
#include <cstdio>
#include <mutex>

#include "draw2d_state.h"
#include "headless_draw.h"
#include "kit/draw2d.h"
#include "kit/image.h"
#include "kit/system.h"
#include "kit_internal.h"

namespace {

// GL names to be deleted are kept under a mutex, so any thread can release them. They are deleted
// later when DeleteQueuedGlNames runs with GL ready. Each queued name carries the context
// generation it was made in, and only names from the current generation are deleted. Image loads
// decode files into a CpuImage inside the load job, then upload the pixels in the finishing step.
// The shader program builder here is shared by the renderers. StartImageFileLoad registers the
// handle before the load starts, so size queries answer -1 until loadState drops to 0.
std::mutex gDeleteMutex;
struct PendingDelete {
  GlNameKind kind;
  GLuint name;
  uint64_t generation;
};
std::vector<PendingDelete> gPendingDeletes;

void DeleteName(GlNameKind kind, GLuint name) {
  switch (kind) {
    case GlNameKind::Texture: glDeleteTextures(1, &name); break;
    case GlNameKind::Framebuffer: glDeleteFramebuffers(1, &name); break;
    case GlNameKind::Renderbuffer: glDeleteRenderbuffers(1, &name); break;
    case GlNameKind::Buffer: glDeleteBuffers(1, &name); break;
  }
}

}  // namespace

GlImage::~GlImage() {
  // The generation is read once, so every name of this picture is queued against the context it
  // was made in.
  const uint64_t gen = contextGeneration;
  if (texture) DeleteGlNameLater(GlNameKind::Texture, texture, gen);
  if (fbo) DeleteGlNameLater(GlNameKind::Framebuffer, fbo, gen);
  if (depth) DeleteGlNameLater(GlNameKind::Renderbuffer, depth, gen);
  if (msFbo) DeleteGlNameLater(GlNameKind::Framebuffer, msFbo, gen);
  if (msColor) DeleteGlNameLater(GlNameKind::Renderbuffer, msColor, gen);
  if (msDepth) DeleteGlNameLater(GlNameKind::Renderbuffer, msDepth, gen);
}

bool GlImage::Usable() const {
  // loadState 0 means the load has ended. A picture from an earlier context is not usable even
  // though its name is nonzero.
  return texture != 0 && loadState.load() == 0 && contextGeneration == GetGlContextGeneration() && IsGlReady();
}

void DeleteGlNameLater(GlNameKind kind, GLuint name, uint64_t generation) {
  // Only the lock is taken here, so names can be queued from any thread without touching GL.
  std::lock_guard<std::mutex> lock(gDeleteMutex);
  gPendingDeletes.push_back({kind, name, generation});
}

void DeleteQueuedGlNames() {
  std::vector<PendingDelete> list;
  {
    std::lock_guard<std::mutex> lock(gDeleteMutex);
    // Swapping under the lock keeps the lock short and lets new names queue while these are
    // deleted.
    list.swap(gPendingDeletes);
  }
  // When GL is not ready, the swapped-out names are dropped along with the list.
  if (!IsGlReady()) return;
  if (!list.empty()) FlushBatch();  // queued draws may still sample a released texture
  uint64_t gen = GetGlContextGeneration();
  for (auto& d : list) {
    // A name from another generation belonged to a context that is gone, and the same number may
    // now name a different object, so it is skipped.
    if (d.generation == gen) DeleteName(d.kind, d.name);
  }
}

namespace {

// True when a shader compiled or a program linked; otherwise the driver's log goes to standard
// error. The shader and program queries take the same arguments.
bool StepSucceeded(GLuint name, GLenum status, PFNGLGETSHADERIVPROC getStatus, PFNGLGETSHADERINFOLOGPROC getLog,
                   const char* step) {
  // ok stays 0 unless the query sets it, which counts as failure.
  GLint ok = 0;
  getStatus(name, status, &ok);
  if (ok) return true;
  // The log is cut to the buffer's 1024 bytes.
  char log[1024];
  getLog(name, sizeof log, nullptr, log);
  std::fprintf(stderr, "kit: shader %s failed: %s\n", step, log);
  return false;
}

}  // namespace

GLuint CompileGlProgram(const char* vs, const char* fs) {
  auto compile = [](GLenum type, const char* src) -> GLuint {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    if (!StepSucceeded(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, "compile")) {
      glDeleteShader(s);
      return 0;
    }
    return s;
  };
  // Both shaders are compiled before either result is checked, so both logs are printed when both
  // fail.
  GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // A shader attached to a program is freed together with the program, so deleting it here leaves
  // no separate name behind.
  glDeleteShader(v);
  glDeleteShader(f);
  if (!StepSucceeded(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "link")) {
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

namespace {
bool UploadImage(GlImage& img) {
  // Moving decoded out frees the CPU pixels whether or not the upload succeeds.
  auto cpu = std::move(img.decoded);
  if (!cpu || !IsGlReady()) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Sizes outside 1..GL_MAX_TEXTURE_SIZE are refused, and the pixel buffer must hold exactly 4
  // bytes per pixel; for example, 64 by 32 needs 8192 bytes.
  if (cpu->width <= 0 || cpu->height <= 0 || cpu->width > maxSize || cpu->height > maxSize) return false;
  if (cpu->rgba.size() != size_t(cpu->width) * cpu->height * 4) return false;
  glGenTextures(1, &img.texture);
  glBindTexture(GL_TEXTURE_2D, img.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cpu->width, cpu->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               cpu->rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Stamping the generation lets Usable and the deletion queue tell this texture from one of an
  // earlier context.
  img.contextGeneration = GetGlContextGeneration();
  return true;
}
}  // namespace

KitHandle LoadImageFile(const char* path, int flags) {
  if (UsesHeadlessDrawing()) return HeadlessLoadImageFile(path);
  (void)flags;
  auto img = std::make_shared<GlImage>();
  GlImage* raw = img.get();  // the load holds its own reference to the object
  return StartImageFileLoad(
      img, path,
      [raw](std::shared_ptr<CpuImage> cpu) {
        raw->decoded = std::move(cpu);
        return true;
      },
      [raw]() { return UploadImage(*raw); });
}

KitHandle StartImageFileLoad(std::shared_ptr<GlImage> image, const char* path,
                             std::function<bool(std::shared_ptr<CpuImage>)> keep, std::function<bool()> finish) {
  if (!path) return -1;
  // loadState 1 marks the load as running before the handle exists, so GetImageSize refuses it
  // until the load ends.
  image->countsAsGameLoad = true;
  image->loadState = 1;
  const KitHandle handle = AddKitObject(HandleKind::Image, image);
  if (handle == -1) return -1;
  GlImage* raw = image.get();  // the load holds its own reference to the object
  StartKitLoad(
      image,
      [raw, p = std::string(path), keep = std::move(keep)]() {
        std::vector<uint8_t> bytes;
        if (!ReadKitFileWhole(p.c_str(), &bytes)) return false;
        auto cpu = std::make_shared<CpuImage>();
        if (DecodeImage(bytes.data(), bytes.size(), cpu.get()) != 0) return false;
        // Size and alpha are set by the load job before keep runs; the GL texture comes later from
        // finish.
        raw->width = cpu->width;
        raw->height = cpu->height;
        raw->hasAlpha = cpu->hasAlpha;
        return keep(std::move(cpu));
      },
      std::move(finish));
  // With asynchronous loading off, a state other than 0 here is treated as a failed load, and the
  // handle is removed.
  if (!IsAsyncLoadingOn() && image->loadState.load() != 0) {
    RemoveKitObject(handle);
    return -1;
  }
  return handle;
}

int GetImageSize(KitHandle image, int* width, int* height) {
  HandleKind kind = GetKitHandleKind(image);
  if (kind != HandleKind::Image && kind != HandleKind::OffscreenImage) return -1;
  auto img = FindKitObjectAs<GlImage>(image, kind);
  // A picture still loading has no settled size, so -1 is returned until loadState is 0.
  if (!img || img->loadState.load() != 0) return -1;
  if (width) *width = img->width;
  if (height) *height = img->height;
  return 0;
}
