// The size of the surface GL really draws into, asked of EGL or GLX. SDL takes the display's size
// for the window as soon as full screen is requested, even while the window manager has not granted
// it, refuses it, or there is none; only the surface itself knows what the player sees.
// Kept apart from the other files, and the kit's headers come first: the GLX header brings in
// Xlib's macros (None, Bool, ...).
#include "gl_state.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/glx.h>

#include <cstring>

namespace {

bool UsesGlx() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

}  // namespace

void GetDrawnSurfaceSize(SDL_Window* window, int* width, int* height) {
  *width = *height = 0;
  if (epoxy_has_egl() && eglGetCurrentContext() != EGL_NO_CONTEXT) {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint w = 0, h = 0;
    if (surface != EGL_NO_SURFACE && eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
        eglQuerySurface(display, surface, EGL_HEIGHT, &h) && w > 0 && h > 0) {
      *width = w;
      *height = h;
      return;
    }
  } else if (UsesGlx() && glXGetCurrentContext() != nullptr) {
    unsigned int w = 0, h = 0;
    glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_WIDTH, &w);
    glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_HEIGHT, &h);
    if (w > 0 && h > 0) {
      *width = static_cast<int>(w);
      *height = static_cast<int>(h);
      return;
    }
  }
  SDL_GL_GetDrawableSize(window, width, height);
}
