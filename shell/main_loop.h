#pragma once
// The 60-frame-per-second main loop: key snapshot, the current scene, overlay, fade, flip, pacing.

// Runs frames until Esc is seen or the window closes, then ends the kit. Returns 0.
int RunMainLoop();

// One frame of the loop from the clear to the fade (steps before the flip).
void RunFrameBeforeFlip();
