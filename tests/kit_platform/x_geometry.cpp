/*
 * Asks the X server, through SDL's window-manager info, where a window sits on the root and how
 * big it is, after syncing first; a null or non-X window gives the all -1 default.
 */
#include "x_geometry.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

ShownOnServer AskServerWhereItIs(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  XSync(display, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return {};
  ShownOnServer g;
  Window child;
  // The window's own (0, 0) is translated into root coordinates, so the origin is on the screen
  // even when the window sits inside a frame.
  XTranslateCoordinates(display, info.info.x11.window, attributes.root, 0, 0, &g.x, &g.y, &child);
  g.w = attributes.width;
  g.h = attributes.height;
  return g;
}
