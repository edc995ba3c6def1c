#pragma once
// The interactive dialog runner: draws a dialog model in a window of its own and turns the
// player's keys and clicks into the model's calls.
#include <cstdint>
#include "dialog_model.h"
#include "kit/image.h"

// Runs until the dialog ends. Returns -1 when nobody can answer: no window could be opened (the
// cause goes to stderr), the window is gone, or the video driver is offscreen/dummy and no event
// is waiting (tests queue theirs first).
intptr_t RunDialogInteractively(DialogWindow* dialog);

// The dialog as the runner draws it (focus on tab stop focusIndex, -1: none).
void PaintDialog(const DialogWindow& dialog, int focusIndex, CpuImage* out);
