/*
 * Draws a registered dialog layout on the CPU at two pixels per dialog unit and runs it in a kit
 * window until the dialog ends. A Runner holds the state of one run over the dialog's items: the
 * tab stops, the focused stop, and the open drop-down list with its highlighted entry. Keys and
 * clicks move focus, toggle check boxes, pick combo entries and send commands; after each event
 * the whole canvas is repainted and presented. PaintDialog draws one picture with a chosen focus
 * and opens no window.
 */
#include "dialog_runner.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cpu_window.h"

namespace {

constexpr int kScale = 2;        // pixels per dialog unit
constexpr int kFontSize = 13;
constexpr int kComboHeight = 12; // dialog units of the closed list box
constexpr int kListRow = 20;     // pixels per entry of the open list

struct Box {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

Box ItemBox(const DialogItem& item) {
  // A combo box's height is capped at kComboHeight, so its box is the closed field only: a height
  // of 60 units gives 12 units, 24 pixels.
  int h = item.kind == DialogControlKind::ComboBox ? std::min(item.height, kComboHeight) : item.height;
  return {item.x * kScale, item.y * kScale, (item.x + item.width) * kScale, (item.y + h) * kScale};
}

// The open list hangs below the closed field: one 20-pixel row per entry, at least one row, plus 2
// pixels of border, so 3 entries make it 62 pixels tall.
Box ListBox(const DialogItem& item) {
  Box b = ItemBox(item);
  return {b.x1, b.y2, b.x2, b.y2 + kListRow * int(std::max<size_t>(item.entries.size(), 1)) + 2};
}

void Text(CpuImage& img, int x, int y, const std::string& s, PackedColor c) {
  if (auto f = GetUiFont(kFontSize)) DrawGlyphText(&img, *f, x, y, s, c);
}
int TextWidth(const std::string& s) {
  auto f = GetUiFont(kFontSize);
  return f ? MeasureGlyphText(*f, s) : 0;
}

void CheckMark(CpuImage& img, int x, int y) {
  // Two strokes of a tick in a 13 x 13 box.
  for (int i = 0; i < 3; ++i) FillCanvasRect(img, x + 3 + i, y + 6 + i, x + 5 + i, y + 8 + i, 0x202020);
  for (int i = 0; i < 5; ++i) FillCanvasRect(img, x + 5 + i, y + 8 - i - 1, x + 7 + i, y + 8 - i + 1, 0x202020);
}

// Items are addressed by index into dialog->items, so the item vector must not change size while a
// Runner is in use.
struct Runner {
  DialogWindow* dialog;
  std::vector<int> stops;  // item indices in tab order
  int focus = 0;           // index into stops
  int openList = -1;       // item index of the open drop-down list
  int hotEntry = -1;

  // Tab order is item order: only items IsDialogTabStop accepts become stops.
  explicit Runner(DialogWindow* d) : dialog(d) {
    for (int i = 0; i < int(d->items.size()); ++i)
      if (IsDialogTabStop(d->items[i])) stops.push_back(i);
  }
  DialogItem* Focused() { return stops.empty() ? nullptr : &dialog->items[stops[focus]]; }

  // The id of the first DefaultPushButton; with none, Return falls back to 1.
  int DefaultButtonId() const {
    for (auto& item : dialog->items)
      if (item.kind == DialogControlKind::DefaultPushButton) return item.id;
    return 1;  // IDOK
  }

  void MoveFocus(int step) {
    if (stops.empty()) return;
    // Adding the stop count first keeps a backward step non-negative: with 3 stops, focus 0 and
    // step -1 give (0 - 1 + 3) % 3 = 2.
    focus = (focus + step + int(stops.size())) % int(stops.size());
  }

  // Focus stays where it was when the item is not a tab stop.
  void FocusItem(int itemIndex) {
    for (int i = 0; i < int(stops.size()); ++i)
      if (stops[i] == itemIndex) focus = i;
  }

  // A check box toggles before its command is sent, so the dialog procedure reads the new state; a
  // combo box opens or closes its list instead of sending a command.
  void Activate(DialogItem& item) {
    switch (item.kind) {
      case DialogControlKind::CheckBox:
        ToggleDialogCheck(&item);
        SendDialogCommand(dialog, item.id);
        break;
      case DialogControlKind::PushButton:
      case DialogControlKind::DefaultPushButton:
        SendDialogCommand(dialog, item.id);
        break;
      case DialogControlKind::ComboBox:
        OpenList(&item);
        break;
      default:
        break;
    }
  }

  // Activating the combo whose list is already open closes it; a fresh list highlights the current
  // selection.
  void OpenList(DialogItem* item) {
    int index = int(item - dialog->items.data());
    if (openList == index) {
      openList = -1;
      return;
    }
    openList = index;
    hotEntry = item->selection;
  }

  // With no selection any step picks entry 0; otherwise the step is clamped at both ends, so entry
  // 2 of 3 stepped by +1 stays 2.
  void StepSelection(DialogItem& item, int step) {
    int n = int(item.entries.size());
    if (n == 0) return;
    int next = item.selection < 0 ? 0 : std::clamp(item.selection + step, 0, n - 1);
    SetDialogComboSelection(&item, next);
    hotEntry = next;
  }

  void Key(SDL_Keycode key, bool shift) {
    DialogItem* f = Focused();
    // While a list is open every key goes to it and none reaches the focused control: arrows
    // change the selection, and Return, Escape, Space or Tab only close the list.
    if (openList >= 0) {
      DialogItem& list = dialog->items[openList];
      if (key == SDLK_UP || key == SDLK_LEFT) StepSelection(list, -1);
      if (key == SDLK_DOWN || key == SDLK_RIGHT) StepSelection(list, +1);
      if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE || key == SDLK_SPACE ||
          key == SDLK_TAB)
        openList = -1;
      return;
    }
    switch (key) {
      case SDLK_TAB:
        MoveFocus(shift ? -1 : 1);
        break;
      case SDLK_SPACE:
        if (f) Activate(*f);
        break;
      // Return on a focused push button sends that button's id; on any other control it sends the
      // default button's id.
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        if (f && (f->kind == DialogControlKind::PushButton || f->kind == DialogControlKind::DefaultPushButton))
          SendDialogCommand(dialog, f->id);
        else
          SendDialogCommand(dialog, DefaultButtonId());
        break;
      case SDLK_ESCAPE:
        SendDialogCommand(dialog, 2);  // IDCANCEL
        break;
      case SDLK_UP:
      case SDLK_LEFT:
        if (f && f->kind == DialogControlKind::ComboBox) StepSelection(*f, -1);
        else MoveFocus(-1);
        break;
      case SDLK_DOWN:
      case SDLK_RIGHT:
        if (f && f->kind == DialogControlKind::ComboBox) StepSelection(*f, +1);
        else MoveFocus(+1);
        break;
      default:
        break;
    }
  }

  void Click(int x, int y) {
    // Any click closes an open list; a click inside it first picks the row under it, e.g. 45
    // pixels below the list's top gives (45 - 1) / 20 = row 2.
    if (openList >= 0) {
      DialogItem& list = dialog->items[openList];
      Box lb = ListBox(list);
      if (lb.Contains(x, y)) {
        int entry = (y - lb.y1 - 1) / kListRow;
        SetDialogComboSelection(&list, entry);
      }
      openList = -1;
      // A click on the list or on its own combo field ends here, so closing the list does not
      // reopen it through Activate.
      if (lb.Contains(x, y) || ItemBox(list).Contains(x, y)) return;
    }
    for (int i = 0; i < int(dialog->items.size()); ++i) {
      DialogItem& item = dialog->items[i];
      if (!IsDialogTabStop(item) || !ItemBox(item).Contains(x, y)) continue;
      FocusItem(i);
      Activate(item);
      return;
    }
  }

  void Event(const SDL_Event& e, Uint32 windowId) {
    // Events carrying window id 0 are handled as this window's too.
    auto mine = [&](Uint32 id) { return id == windowId || id == 0; };
    switch (e.type) {
      case SDL_KEYDOWN:
        if (mine(e.key.windowID)) Key(e.key.keysym.sym, (e.key.keysym.mod & KMOD_SHIFT) != 0);
        break;
      case SDL_MOUSEBUTTONUP:
        if (mine(e.button.windowID) && e.button.button == SDL_BUTTON_LEFT) Click(e.button.x, e.button.y);
        break;
      case SDL_MOUSEMOTION:
        if (openList >= 0 && mine(e.motion.windowID)) {
          Box lb = ListBox(dialog->items[openList]);
          // The highlight follows the pointer with the same row arithmetic as a click.
          if (lb.Contains(e.motion.x, e.motion.y)) hotEntry = (e.motion.y - lb.y1 - 1) / kListRow;
        }
        break;
      case SDL_WINDOWEVENT:
        if (mine(e.window.windowID) && e.window.event == SDL_WINDOWEVENT_CLOSE) SendDialogClose(dialog);
        break;
      case SDL_QUIT:
        SendDialogClose(dialog);
        break;
      default:
        break;
    }
  }

  void Paint(CpuImage& img) const {
    const DialogTemplate* t = dialog->layout;
    FillCanvasRect(img, 0, 0, img.width, img.height, 0xF0F0F0);
    const int focusItem = stops.empty() ? -1 : stops[focus];
    for (int i = 0; i < int(dialog->items.size()); ++i) {
      const DialogItem& item = dialog->items[i];
      Box b = ItemBox(item);
      switch (item.kind) {
        case DialogControlKind::GroupBox: {
          // The frame starts halfway down the caption line (13 / 2 + 1 = 7 pixels), a white copy
          // one pixel down and right gives the etched edge, and the caption's background is
          // blanked so the line stops behind the text.
          int mid = b.y1 + kFontSize / 2 + 1;
          FrameCanvasRect(img, b.x1, mid, b.x2, b.y2, 0xA0A0A0);
          FrameCanvasRect(img, b.x1 + 1, mid + 1, b.x2 + 1, b.y2 + 1, 0xFFFFFF);
          int tw = TextWidth(item.text);
          FillCanvasRect(img, b.x1 + 6, b.y1, b.x1 + 10 + tw, b.y1 + kFontSize + 4, 0xF0F0F0);
          Text(img, b.x1 + 8, b.y1, item.text, 0x000000);
          break;
        }
        case DialogControlKind::CheckBox: {
          // The 13-pixel box is centred in the control's height: a 20-pixel control puts it 3
          // pixels down.
          int by = b.y1 + ((b.y2 - b.y1) - 13) / 2;
          FillCanvasRect(img, b.x1, by, b.x1 + 13, by + 13, 0xFFFFFF);
          FrameCanvasRect(img, b.x1, by, b.x1 + 13, by + 13, 0x333333);
          if (item.checkState == BST_CHECKED) CheckMark(img, b.x1, by);
          Text(img, b.x1 + 18, b.y1 + ((b.y2 - b.y1) - kFontSize) / 2 - 1, item.text, 0x000000);
          break;
        }
        case DialogControlKind::ComboBox: {
          FillCanvasRect(img, b.x1, b.y1, b.x2, b.y2, 0xFFFFFF);
          FrameCanvasRect(img, b.x1, b.y1, b.x2, b.y2, 0x7A7A7A);
          if (item.selection >= 0 && item.selection < int(item.entries.size()))
            Text(img, b.x1 + 4, b.y1 + (b.y2 - b.y1 - kFontSize) / 2 - 1, item.entries[item.selection], 0x000000);
          Text(img, b.x2 - 17, b.y1 + (b.y2 - b.y1 - kFontSize) / 2 - 1, "▼", 0x404040);
          break;
        }
        case DialogControlKind::PushButton:
        case DialogControlKind::DefaultPushButton: {
          FillCanvasRect(img, b.x1, b.y1, b.x2, b.y2, 0xE1E1E1);
          // The default button and the focused button get a two-pixel blue frame; a caption 40
          // pixels wide in a box from 20 to 120 starts at x 50.
          bool strong = item.kind == DialogControlKind::DefaultPushButton || i == focusItem;
          FrameCanvasRect(img, b.x1, b.y1, b.x2, b.y2, strong ? 0x0078D7 : 0xADADAD);
          if (strong) FrameCanvasRect(img, b.x1 + 1, b.y1 + 1, b.x2 - 1, b.y2 - 1, 0x0078D7);
          int tw = TextWidth(item.text);
          Text(img, (b.x1 + b.x2 - tw) / 2, b.y1 + (b.y2 - b.y1 - kFontSize) / 2 - 1, item.text, 0x000000);
          break;
        }
        case DialogControlKind::Static:
          Text(img, b.x1, b.y1, item.text, 0x000000);
          break;
      }
      if (i == focusItem) {
        // Focus: a dotted frame around the control.
        Box f{b.x1 - 2, b.y1 - 2, b.x2 + 2, b.y2 + 2};
        // Dots fall on every second pixel; a check box's focus frame surrounds its label only,
        // from just right of the box.
        if (item.kind == DialogControlKind::CheckBox) f = {b.x1 + 15, b.y1 - 1, b.x1 + 21 + TextWidth(item.text), b.y2 + 1};
        for (int x = f.x1; x < f.x2; x += 2) {
          FillCanvasRect(img, x, f.y1, x + 1, f.y1 + 1, 0x000000);
          FillCanvasRect(img, x, f.y2 - 1, x + 1, f.y2, 0x000000);
        }
        for (int y = f.y1; y < f.y2; y += 2) {
          FillCanvasRect(img, f.x1, y, f.x1 + 1, y + 1, 0x000000);
          FillCanvasRect(img, f.x2 - 1, y, f.x2, y + 1, 0x000000);
        }
      }
    }
    // The open list is painted after every control so it covers whatever lies below the combo.
    if (openList >= 0) {
      const DialogItem& list = dialog->items[openList];
      Box lb = ListBox(list);
      FillCanvasRect(img, lb.x1, lb.y1, lb.x2, lb.y2, 0xFFFFFF);
      FrameCanvasRect(img, lb.x1, lb.y1, lb.x2, lb.y2, 0x646464);
      for (int k = 0; k < int(list.entries.size()); ++k) {
        int y = lb.y1 + 1 + k * kListRow;
        bool hot = k == hotEntry;
        if (hot) FillCanvasRect(img, lb.x1 + 1, y, lb.x2 - 1, y + kListRow, 0x0078D7);
        Text(img, lb.x1 + 4, y + (kListRow - kFontSize) / 2 - 1, list.entries[k], hot ? 0xFFFFFF : 0x000000);
      }
    }
    (void)t;
  }
};

// Without a layout the canvas is 100 by 100; every byte is set to 255, opaque white, before
// painting.
void CanvasFor(const DialogWindow& d, CpuImage* img) {
  int w = d.layout ? d.layout->width * kScale : 100, h = d.layout ? d.layout->height * kScale : 100;
  img->width = w;
  img->height = h;
  img->rgba.assign(size_t(w) * h * 4, 255);
}

}  // namespace

void PaintDialog(const DialogWindow& dialog, int focusIndex, CpuImage* out) {
  Runner r(const_cast<DialogWindow*>(&dialog));
  // A focus index outside the tab stops is ignored and the first stop keeps focus.
  if (focusIndex >= 0 && focusIndex < int(r.stops.size())) r.focus = focusIndex;
  CanvasFor(dialog, out);
  r.Paint(*out);
}

intptr_t RunDialogInteractively(DialogWindow* dialog) {
  // Returns -1 for a missing dialog or layout, a window that cannot open, or an event wait that
  // gives up; otherwise the result stored when the dialog ended.
  if (!dialog || !dialog->layout) return -1;
  CpuWindow win;
  const char* title = dialog->layout->title ? dialog->layout->title : "";
  if (!win.Open(title, dialog->layout->width * kScale, dialog->layout->height * kScale)) {
    std::fprintf(stderr, "kit: cannot open the dialog \"%s\": %s\n", title, SDL_GetError());
    return -1;
  }
  win.KeepDisplayAfterClose();  // the game window usually comes next
  Runner r(dialog);
  r.Paint(win.Canvas());
  win.Present();
  while (!dialog->ended) {
    SDL_Event e;
    if (!win.NextEvent(&e)) return -1;  // gone, or nobody can answer
    r.Event(e, win.Id());
    // An exposed window gets the current canvas again; the repaint below is skipped once the
    // dialog has ended, as the window closes on return.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) win.Present();
    if (!dialog->ended) {
      r.Paint(win.Canvas());
      win.Present();
    }
  }
  return dialog->result;
}
