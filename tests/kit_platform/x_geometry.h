#pragma once
// Where the X server has a window: Xlib's names clash with GoogleTest's, so they stay in the .cpp.
#include <SDL.h>

struct ShownOnServer {
  int x = -1, y = -1, w = -1, h = -1;  // on the root window
  bool operator==(const ShownOnServer&) const = default;
};

// The window's place as the X server reports it, after the requests sent so far took effect on the
// server's side; all -1 when the window is not an X window.
ShownOnServer AskServerWhereItIs(SDL_Window* window);
