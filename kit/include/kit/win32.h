#pragma once
// Message boxes and the modal dialog engine (drawn by the kit, usable before InitializeKit).
#include <cstdint>
#include "kit/types.h"

constexpr unsigned MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Text and caption in UTF-8. Also written to standard error. Returns IDOK.
int MessageBoxW(KitWindow* owner, const char* text, const char* caption, unsigned type);

// --- Dialogs ---
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_INITDIALOG = 0x0110;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned BM_GETCHECK = 0x00F0;
constexpr unsigned BM_SETCHECK = 0x00F1;
constexpr unsigned CB_ADDSTRING = 0x0143;
constexpr unsigned CB_GETCURSEL = 0x0147;
constexpr unsigned CB_SETCURSEL = 0x014E;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

struct DialogWindow;  // a running dialog
struct DialogItem;    // one control of it

using DialogProc = intptr_t (*)(DialogWindow* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

// A dialog layout in dialog units, registered under a resource id.
enum class DialogControlKind : int32_t { GroupBox, ComboBox, CheckBox, PushButton, DefaultPushButton, Static };
struct DialogControl {
  DialogControlKind kind;
  int id;             // -1 for controls nobody addresses
  const char* text;   // UTF-8
  int x, y, width, height;  // dialog units
};
struct DialogTemplate {
  const char* title;  // UTF-8
  int width, height;  // dialog units
  const char* fontName;
  int fontSize;       // points
  const DialogControl* controls;
  int controlCount;
};
int RegisterDialogResource(int resourceId, const DialogTemplate* layout);

// Runs the dialog modally; returns the value given to EndDialog, or -1.
intptr_t DialogBoxParamW(int resourceId, KitWindow* owner, DialogProc proc, intptr_t initParam);
DialogItem* GetDlgItem(DialogWindow* dialog, int id);
intptr_t SendMessageW(DialogItem* item, unsigned message, uintptr_t wParam, intptr_t lParam);
int EndDialog(DialogWindow* dialog, intptr_t result);
