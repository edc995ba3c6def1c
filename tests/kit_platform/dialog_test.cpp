// The interactive dialog runner driven by synthetic SDL events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "dialog_runner.h"
#include "kit/win32.h"

namespace {

// Template order puts the group box and the static text, both id -1, between the other controls.
// The keyboard test still expects Tab to visit only 1, 1001, 1002 and 1014, in that order.
// Positions and sizes are dialog units, and the mouse test uses 2 pixels per unit.
const DialogControl kControls[] = {
    {DialogControlKind::DefaultPushButton, 1, "開始", 6, 60, 60, 14},
    {DialogControlKind::GroupBox, -1, "サイズ", 4, 2, 100, 40},
    {DialogControlKind::ComboBox, 1001, "", 10, 12, 80, 60},
    {DialogControlKind::CheckBox, 1002, "フルスクリーン", 10, 28, 80, 10},
    {DialogControlKind::PushButton, 1014, "設定", 70, 60, 60, 14},
    {DialogControlKind::Static, -1, "(c)", 110, 10, 30, 8},
};
// Title, 150 x 80 units, font name and size, then the controls. The trailing 6 must equal the
// length of kControls.
const DialogTemplate kLayout = {"テスト", 150, 80, "MS UI Gothic", 9, kControls, 6};

// One entry per message the procedure sees, with the low 16 bits of wParam, which hold the command
// id.
std::vector<std::pair<unsigned, int>> gMessages;

// On WM_INITDIALOG it fills list 1001 with two entries and selects index 0, so the selection
// starts at 0. Command 1 ends the dialog with 1, command 2 (Escape in the cases) with 2, and
// WM_CLOSE with 3. Commands 1002 and 1014 are only recorded.
intptr_t Proc(DialogWindow* d, unsigned message, uintptr_t wParam, intptr_t) {
  gMessages.push_back({message, int(wParam & 0xFFFF)});
  if (message == WM_INITDIALOG) {
    DialogItem* list = GetDlgItem(d, 1001);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("640x360"));
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("1280x720"));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
  }
  if (message == WM_COMMAND && (wParam & 0xFFFF) == 1) EndDialog(d, 1);
  if (message == WM_COMMAND && (wParam & 0xFFFF) == 2) EndDialog(d, 2);
  if (message == WM_CLOSE) EndDialog(d, 3);
  return 0;
}

SDL_Event KeyDown(SDL_Keycode key, bool shift = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
  return e;
}

// Only a button release, with no press before it: the mouse test relies on the runner acting on
// the release alone.
SDL_Event Click(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event CloseBox() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  return e;
}

// Runs the dialog over the events; returns its result and the check box / list state seen by
// the last message.
struct Outcome {
  intptr_t result;
  std::vector<int> commands;
  int check, selection;
};

int gLastCheck = -1, gLastSelection = -1;

// Reads the check box and the list after Proc has run. The globals therefore hold the state after
// the last message, including the one that ended the dialog.
intptr_t RecordingProc(DialogWindow* d, unsigned message, uintptr_t wParam, intptr_t lParam) {
  intptr_t r = Proc(d, message, wParam, lParam);
  gLastCheck = int(SendMessageW(GetDlgItem(d, 1002), BM_GETCHECK, 0, 0));
  gLastSelection = int(SendMessageW(GetDlgItem(d, 1001), CB_GETCURSEL, 0, 0));
  return r;
}

// The events are queued before the dialog runs, so the runner finds them in the SDL queue;
// flushing first drops anything an earlier run left behind. With nothing queued, the "nobody
// answers" case expects a result of -1.
Outcome RunDialog(const std::vector<SDL_Event>& events) {
  gMessages.clear();
  SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // Each event is copied because SDL_PushEvent takes a non-const pointer.
  for (auto e : events) SDL_PushEvent(&e);
  ResetDialogModelForTesting();
  RegisterDialogResource(900, &kLayout);
  SetDialogRunner(&RunDialogInteractively);
  Outcome o;
  o.result = DialogBoxParamW(900, nullptr, &RecordingProc, 0);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // Keeps only WM_COMMAND ids and WM_CLOSE (as -1), in arrival order. Every other message is
  // dropped.
  for (auto& m : gMessages)
    if (m.first == WM_COMMAND) o.commands.push_back(m.second);
    else if (m.first == WM_CLOSE) o.commands.push_back(-1);
  o.check = gLastCheck;
  o.selection = gLastSelection;
  // Resets again so the registered template and runner do not reach the next run.
  ResetDialogModelForTesting();
  return o;
}

TEST(DialogRunner, KeyboardReachesTheProcedure) {
  // Tab order: start button, list, check box, second button.
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    intptr_t result;
    std::vector<int> commands;
    int check, selection;
  } cases[] = {
      {"enter on the first stop", {KeyDown(SDLK_RETURN)}, 1, {1}, 0, 0},
      {"space checks, down picks, enter starts",
       {KeyDown(SDLK_TAB), KeyDown(SDLK_DOWN), KeyDown(SDLK_TAB), KeyDown(SDLK_SPACE), KeyDown(SDLK_RETURN)},
       1, {1002, 1}, 1, 1},
      {"shift-tab wraps to the last button", {KeyDown(SDLK_TAB, true), KeyDown(SDLK_SPACE), KeyDown(SDLK_ESCAPE)},
       2, {1014, 2}, 0, 0},
      {"enter on a focused button presses it",
       {KeyDown(SDLK_TAB, true), KeyDown(SDLK_RETURN), KeyDown(SDLK_ESCAPE)}, 2, {1014, 2}, 0, 0},
      {"space opens the list, arrows move, enter closes it only",
       {KeyDown(SDLK_TAB), KeyDown(SDLK_SPACE), KeyDown(SDLK_DOWN), KeyDown(SDLK_RETURN), KeyDown(SDLK_RETURN)},
       1, {1}, 0, 1},
      {"the close box", {CloseBox()}, 3, {-1}, 0, 0},
      {"nobody answers", {}, -1, {}, -1, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both globals go back to -1 for each case. A -1 in the expected check or selection skips that
    // comparison.
    gLastCheck = gLastSelection = -1;
    Outcome o = RunDialog(c.events);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.commands, c.commands);
    if (c.check >= 0) {
      EXPECT_EQ(o.check, c.check);
    }
    if (c.selection >= 0) {
      EXPECT_EQ(o.selection, c.selection);
    }
  }
}

// The check box spans pixels 20..179 x 56..75, so (24, 60) toggles it. The closed list spans y
// 24..47, so (100, 28) opens it. Entries are 20 pixels tall from y 49, so y 74 falls in the second
// entry (index 1). The start button spans 12..131 x 120..147, so (20, 130) sends command 1.
TEST(DialogRunner, MouseClicksInDialogUnitsScaled) {
  // Check box at (10, 28) units, list at (10, 12) (closed 12 units tall, entries 20 pixels below
  // it), start button at (6, 60); 2 pixels a unit.
  Outcome o = RunDialog({Click(24, 60), Click(100, 28), Click(100, 48 + 1 + 20 + 5), Click(20, 130)});
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.commands, (std::vector<int>{1002, 1}));
  EXPECT_EQ(o.check, 1);
  EXPECT_EQ(o.selection, 1);
}

}  // namespace
