#pragma once
// The kit's dialog model: the state of a running dialog and its controls, without any window.
// The game's procedure talks to it through win32.h; the platform's interactive runner draws
// it and feeds the player's input back through the calls below.
#include <cstdint>
#include <string>
#include <vector>
#include "kit/win32.h"

struct DialogItem {
  DialogWindow* dialog = nullptr;
  DialogControlKind kind = DialogControlKind::Static;
  int id = -1;
  std::string text;  // UTF-8
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  int checkState = BST_UNCHECKED;          // check boxes
  std::vector<std::string> entries;        // combo boxes
  int selection = -1;                      // combo boxes: -1 none
};

struct DialogWindow {
  int resourceId = 0;
  const DialogTemplate* layout = nullptr;
  std::vector<DialogItem> items;  // template order, which is also the tab order
  DialogProc proc = nullptr;
  bool ended = false;
  intptr_t result = 0;
};

// As in Windows: EndDialog returns nonzero when it ended the dialog, SendMessageW returns 0 for a
// null item, CB_ERR (-1) for a list message to another kind of control or a bad entry.

// Takes the keyboard focus in turn: buttons, check boxes and the list.
bool IsDialogTabStop(const DialogItem& item);

// Runs a created dialog until it has ended (or the runner gives up: return -1); the model has
// already sent WM_INITDIALOG. Returns the dialog's result.
using DialogRunner = intptr_t (*)(DialogWindow* dialog);
void SetDialogRunner(DialogRunner runner);  // nullptr: none (DialogBoxParamW then returns -1)

// What a runner does for the player. Each returns false when nothing happened.
bool ToggleDialogCheck(DialogItem* item);                       // flips an automatic check box
bool SetDialogComboSelection(DialogItem* item, int entry);      // a valid entry of a combo box
bool SendDialogCommand(DialogWindow* dialog, int id);           // WM_COMMAND (a button, Enter, Esc)
bool SendDialogClose(DialogWindow* dialog);                     // WM_CLOSE (the close box)

const DialogTemplate* FindDialogResource(int resourceId);
// Builds the model of a registered layout without running it (nullptr when unknown).
bool CreateDialogModel(int resourceId, DialogProc proc, DialogWindow* out);

// Forgets registered layouts, scripted commands and the runner (the platform registers its
// runner once, at start: a test that calls this registers the runner again if it needs it).
void ResetDialogModelForTesting();
