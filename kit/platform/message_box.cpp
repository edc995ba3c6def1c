// Message boxes: a small window of the kit's own (the CJK font), always echoed to stderr.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu_window.h"
#include "headless_draw.h"
#include "kit/testing.h"
#include "kit/win32.h"

namespace {

// While set, MessageBoxW records each box in gCaptured instead of opening a window.
bool gCapture = false;
std::vector<CapturedMessageBox> gCaptured;

// "a\r\nb\n" gives "a", "b" and a final empty line; an empty text gives one empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Covers the square of side 2r+3 around the centre, skips pixels outside the image, and blends
// only RGB, leaving alpha as it was.
void DrawErrorIcon(CpuImage& img, int cx, int cy, int r) {
  for (int y = cy - r - 1; y <= cy + r + 1; ++y) {
    for (int x = cx - r - 1; x <= cx + r + 1; ++x) {
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // a is the disc's coverage: 1 inside, 0 outside, and partial on the one-pixel rim for smooth
      // edges.
      double a = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
      // A white cross over a red disc.
      double cross = std::min(std::fabs(dx - dy), std::fabs(dx + dy)) / std::sqrt(2.0);
      // The diagonal bars are 0.28r thick and kept within the inner square of side r.
      bool onCross = cross < r * 0.14 && std::fabs(dx) < r * 0.5 && std::fabs(dy) < r * 0.5;
      uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
      int cr = onCross ? 255 : 210, cg = onCross ? 255 : 40, cb = onCross ? 255 : 40;
      p[0] = uint8_t(cr * a + p[0] * (1 - a));
      p[1] = uint8_t(cg * a + p[1] * (1 - a));
      p[2] = uint8_t(cb * a + p[2] * (1 - a));
    }
  }
}

struct BoxLayout {
  std::vector<std::string> lines;
  unsigned type = 0;
  int w = 0, h = 0, bx = 0, by = 0;
  static constexpr int kMargin = 20, kLineHeight = 22, kButtonW = 88, kButtonH = 28;
  // Any bit in the type's high nibble reserves a 48-pixel icon column.
  int iconSpace() const { return (type & 0xF0) ? 48 : 0; }

  BoxLayout(const std::string& text, unsigned boxType, GlyphFont& font) : lines(SplitLines(text)), type(boxType) {
    int textWidth = 0;
    for (auto& l : lines) textWidth = std::max(textWidth, MeasureGlyphText(font, l));
    // With no icon, two lines: textH = 44, h = 40 + 44 + 16 + 28 + 12 = 140, by = 100 and the
    // width is at least 260.
    w = std::max(260, kMargin * 2 + iconSpace() + textWidth);
    int textH = std::max(int(lines.size()) * kLineHeight, iconSpace() ? 36 : 0);
    h = kMargin * 2 + textH + 16 + kButtonH + 12;
    bx = w - kMargin - kButtonW;
    by = h - 12 - kButtonH;
  }
  // Right and bottom edges are exclusive, as in FillCanvasRect.
  bool OnButton(int x, int y) const { return x >= bx && x < bx + kButtonW && y >= by && y < by + kButtonH; }

  void Paint(CpuImage& c, GlyphFont& font, bool pressed) const {
    FillCanvasRect(c, 0, 0, w, h, 0xFFFFFF);
    // The grey strip starts 12 pixels above the button.
    FillCanvasRect(c, 0, by - 12, w, h, 0xF0F0F0);
    if (iconSpace()) DrawErrorIcon(c, kMargin + 16, kMargin + 16, 16);
    for (size_t i = 0; i < lines.size(); ++i)
      DrawGlyphText(&c, font, kMargin + iconSpace(), kMargin + int(i) * kLineHeight + 2, lines[i], 0x000000);
    FillCanvasRect(c, bx, by, bx + kButtonW, by + kButtonH, pressed ? 0xCCE4F7 : 0xE1E1E1);
    FrameCanvasRect(c, bx, by, bx + kButtonW, by + kButtonH, 0x0078D7);
    int tw = MeasureGlyphText(font, "OK");
    // The 15 matches the font size asked of GetUiFont, so the label sits vertically centred on the
    // button.
    DrawGlyphText(&c, font, bx + (kButtonW - tw) / 2, by + (kButtonH - 15) / 2 - 1, "OK", 0x000000);
  }
};

// Under the offscreen or dummy driver nobody can answer: the box only takes what is already
// queued (tests queue theirs first).
void ShowBox(const std::string& text, const std::string& caption, unsigned type) {
  // The stderr echo in MessageBoxW has already run, so nothing is lost.
  if (UsesHeadlessDrawing()) return;  // no window: standard error has the box
  auto font = GetUiFont(15);
  if (!font) {
    std::fprintf(stderr, "kit: cannot show the message box: no font\n");
    return;
  }
  BoxLayout box(text, type, *font);
  CpuWindow win;
  if (!win.Open(caption.c_str(), box.w, box.h)) {
    std::fprintf(stderr, "kit: cannot show the message box: %s\n", SDL_GetError());
    return;
  }
  auto paint = [&](bool pressed) {
    box.Paint(win.Canvas(), *font, pressed);
    win.Present();
  };
  paint(false);
  std::vector<SDL_Event> others;  // events of other windows go back to the queue afterwards
  bool done = false;
  while (!done) {
    SDL_Event e;
    // The loop also ends when the window is gone, without a click.
    if (!win.NextEvent(&e)) break;  // the window is gone
    bool mine = false;
    switch (e.type) {
      case SDL_KEYDOWN:
        // Key presses meant for other windows are queued again for the game.
        mine = e.key.windowID == win.Id();
        if (mine && (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER ||
                     e.key.keysym.sym == SDLK_SPACE || e.key.keysym.sym == SDLK_ESCAPE))
          done = true;
        break;
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
        // Claimed whatever their window, so they never reach the game.
        mine = true;  // keys typed into the box are not the game's
        break;
      case SDL_MOUSEBUTTONDOWN:
        mine = e.button.windowID == win.Id();
        // A press repaints the button pressed when on it and unpressed elsewhere.
        if (mine) paint(box.OnButton(e.button.x, e.button.y));
        break;
      case SDL_MOUSEBUTTONUP:
        mine = e.button.windowID == win.Id();
        // A release on the button closes the box; elsewhere it drops the pressed look.
        if (mine && box.OnButton(e.button.x, e.button.y))
          done = true;
        else if (mine)
          paint(false);
        break;
      case SDL_MOUSEMOTION:
        mine = e.motion.windowID == win.Id();
        break;
      case SDL_WINDOWEVENT:
        mine = e.window.windowID == win.Id();
        if (mine && e.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
        if (mine && e.window.event == SDL_WINDOWEVENT_EXPOSED) paint(false);
        break;
      case SDL_QUIT:
        done = true;  // closes the box; the request stays queued, so it ends the game after it
        break;
      default:
        break;
    }
    // Unclaimed events keep their order and go back after the box closes.
    if (!mine) others.push_back(e);
  }
  win.Close();
  // In front of SDL's end-of-poll marker, so that the game's next look at the queue sees them.
  SDL_FlushEvent(SDL_POLLSENTINEL);
  for (auto& e : others) SDL_PushEvent(&e);
}

}  // namespace

// Always IDOK: there is one button. Null text or caption become empty strings.
int MessageBoxW(KitWindow* owner, const char* text, const char* caption, unsigned type) {
  (void)owner;  // the box is modal to the whole program either way
  std::string t = text ? text : "", c = caption ? caption : "";
  std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
  std::fflush(stderr);
  // Capture mode records the box and opens no window.
  if (gCapture) {
    gCaptured.push_back({t, c, type});
    return IDOK;
  }
  ShowBox(t, c, type);
  return IDOK;
}

// Draws the box into out for tests; out stays unchanged when there is no font or no image.
void PaintMessageBox(const char* text, unsigned type, CpuImage* out) {
  auto font = GetUiFont(15);
  if (!font || !out) return;
  BoxLayout box(text ? text : "", type, *font);
  out->width = box.w;
  out->height = box.h;
  // Starts every byte at 255: opaque white, which Paint then covers.
  out->rgba.assign(size_t(box.w) * box.h * 4, 255);
  box.Paint(*out, *font, false);
}

void CaptureMessageBoxesForTesting(bool enabled) {
  gCapture = enabled;
  // Turning capture on clears the earlier list; turning it off keeps the list.
  if (enabled) gCaptured.clear();
}

const std::vector<CapturedMessageBox>& GetCapturedMessageBoxesForTesting() { return gCaptured; }
