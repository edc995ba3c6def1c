/*
 * Keeps a process-wide registry of dialog layouts by resource id and builds in-memory dialog
 * models from them. DialogBoxParamW sends WM_INITDIALOG to the dialog procedure, then either feeds
 * it a scripted list of command ids set for tests, or hands the dialog to an installed runner.
 * Controls are modelled as DialogItems that SendMessageW reads and writes for combo boxes and
 * check boxes, and EndDialog records the result that ends a run. The registry, the scripts and the
 * runner are all cleared by ResetDialogModelForTesting.
 */
#include "dialog_model.h"

#include <map>

#include "kit/testing.h"

namespace {

std::map<int, const DialogTemplate*>& Resources() {
  // Only the pointer is stored, so a registered layout must stay alive for as long as it may be
  // looked up.
  static std::map<int, const DialogTemplate*> resources;
  return resources;
}
std::map<int, std::vector<int>>& ScriptedCommands() {
  static std::map<int, std::vector<int>> commands;
  return commands;
}
// While this is null, only dialogs with a scripted command list can run.
DialogRunner Runner = nullptr;

}  // namespace

bool IsDialogTabStop(const DialogItem& item) {
  switch (item.kind) {
    case DialogControlKind::ComboBox:
    case DialogControlKind::CheckBox:
    case DialogControlKind::PushButton:
    case DialogControlKind::DefaultPushButton:
      return true;
    default:
      return false;
  }
}

void SetDialogRunner(DialogRunner runner) { Runner = runner; }

void SetScriptedDialogCommandsForTesting(int resourceId, std::vector<int> commands) {
  ScriptedCommands()[resourceId] = std::move(commands);
}

void ResetDialogModelForTesting() {
  Resources().clear();
  ScriptedCommands().clear();
  Runner = nullptr;
}

int RegisterDialogResource(int resourceId, const DialogTemplate* layout) {
  // A null layout, a negative control count, or a positive count with no controls is rejected.
  // Registering the same id again replaces the earlier layout.
  if (!layout || layout->controlCount < 0 || (layout->controlCount > 0 && !layout->controls)) return -1;
  Resources()[resourceId] = layout;
  return 0;
}

const DialogTemplate* FindDialogResource(int resourceId) {
  auto it = Resources().find(resourceId);
  return it == Resources().end() ? nullptr : it->second;
}

bool CreateDialogModel(int resourceId, DialogProc proc, DialogWindow* out) {
  const DialogTemplate* layout = FindDialogResource(resourceId);
  if (!layout || !out) return false;
  out->resourceId = resourceId;
  out->layout = layout;
  out->proc = proc;
  out->ended = false;
  out->result = 0;
  // Clearing the items invalidates any DialogItem pointer obtained earlier from GetDlgItem on this
  // window.
  out->items.clear();
  out->items.reserve(static_cast<size_t>(layout->controlCount));
  for (int i = 0; i < layout->controlCount; ++i) {
    const DialogControl& c = layout->controls[i];
    DialogItem item;
    item.dialog = out;
    item.kind = c.kind;
    item.id = c.id;
    // A null control text becomes an empty string.
    item.text = c.text ? c.text : "";
    item.x = c.x;
    item.y = c.y;
    item.width = c.width;
    item.height = c.height;
    out->items.push_back(std::move(item));
  }
  return true;
}

intptr_t DialogBoxParamW(int resourceId, KitWindow*, DialogProc proc, intptr_t initParam) {
  DialogWindow dialog;
  if (!proc || !CreateDialogModel(resourceId, proc, &dialog)) return -1;
  auto scripted = ScriptedCommands().find(resourceId);
  // With neither a script nor a runner, the call returns -1 before the procedure sees any message.
  if (scripted == ScriptedCommands().end() && !Runner) return -1;

  proc(&dialog, WM_INITDIALOG, 0, initParam);
  if (scripted != ScriptedCommands().end()) {
    // The list is copied, so the loop is unaffected if the procedure replaces this id's script
    // while commands are being sent.
    const std::vector<int> commands = scripted->second;
    for (int id : commands) {
      if (dialog.ended) break;
      SendDialogCommand(&dialog, id);
    }
    // A script that runs out without EndDialog being called yields -1.
    return dialog.ended ? dialog.result : -1;
  }
  // The procedure may end the dialog during WM_INITDIALOG, in which case the runner is never
  // called.
  if (dialog.ended) return dialog.result;
  const intptr_t result = Runner(&dialog);
  // A result set by EndDialog takes precedence over the runner's return value.
  return dialog.ended ? dialog.result : result;
}

DialogItem* GetDlgItem(DialogWindow* dialog, int id) {
  // The id -1 never matches any control.
  if (!dialog || id == -1) return nullptr;
  for (DialogItem& item : dialog->items)
    if (item.id == id) return &item;
  return nullptr;
}

intptr_t SendMessageW(DialogItem* item, unsigned message, uintptr_t wParam, intptr_t lParam) {
  constexpr intptr_t CbError = -1;
  if (!item) return 0;
  const bool combo = item->kind == DialogControlKind::ComboBox;
  switch (message) {
    case CB_ADDSTRING:
      if (!combo) return CbError;
      item->entries.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
      return static_cast<intptr_t>(item->entries.size() - 1);
    case CB_SETCURSEL: {
      if (!combo) return CbError;
      const intptr_t entry = static_cast<intptr_t>(wParam);
      // Unlike SetDialogComboSelection, an out-of-range entry here also clears the current
      // selection to -1.
      if (entry < 0 || entry >= static_cast<intptr_t>(item->entries.size())) {
        item->selection = -1;
        return CbError;
      }
      item->selection = static_cast<int>(entry);
      return entry;
    }
    case CB_GETCURSEL:
      return combo ? item->selection : CbError;
    case BM_SETCHECK:
      // Any wParam other than BST_CHECKED unchecks the box, and a control that is not a check box
      // is left alone.
      if (item->kind == DialogControlKind::CheckBox) item->checkState = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
      return 0;
    case BM_GETCHECK:
      return item->kind == DialogControlKind::CheckBox ? item->checkState : BST_UNCHECKED;
    default:
      return 0;
  }
}

int EndDialog(DialogWindow* dialog, intptr_t result) {
  if (!dialog) return 0;
  dialog->ended = true;
  dialog->result = result;
  return 1;
}

bool ToggleDialogCheck(DialogItem* item) {
  if (!item || item->kind != DialogControlKind::CheckBox) return false;
  item->checkState = item->checkState == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  return true;
}

bool SetDialogComboSelection(DialogItem* item, int entry) {
  if (!item || item->kind != DialogControlKind::ComboBox) return false;
  if (entry < 0 || entry >= static_cast<int>(item->entries.size())) return false;
  item->selection = entry;
  return true;
}

bool SendDialogCommand(DialogWindow* dialog, int id) {
  if (!dialog || !dialog->proc || dialog->ended) return false;
  // Only the low 16 bits of the id are passed, so 0x12345 arrives as 0x2345.
  dialog->proc(dialog, WM_COMMAND, static_cast<uintptr_t>(id & 0xFFFF), 0);
  return true;
}

bool SendDialogClose(DialogWindow* dialog) {
  // Once the dialog has ended, both senders do nothing and return false.
  if (!dialog || !dialog->proc || dialog->ended) return false;
  dialog->proc(dialog, WM_CLOSE, 0, 0);
  return true;
}
