#pragma once
// Course objects, fragment bursts and the 3D race picture.
// The six draw steps and UpdateCourseObjects are declared in race/race_scene.h.
#include <cstdint>
#include "kit/types.h"
#include "race/fragments.h"
#include "race/race_scene.h"

// Starts a burst of 32 pieces at kart `index` (FragmentSource::Kart) or at slot `index` of the
// item pool the source names. Nothing happens when all 256 bursts are live.
void SpawnFragmentBurst(int index, FragmentSource source);

// Advances the live bursts (unless the race is paused) and draws their pieces.
// The last step of DrawCourseObjects.
void UpdateAndDrawFragments();

// The bomb's warning flash on material 0 by its fuse: none up to 180, then red and orange
// by turns every 10 frames.
FloatColor BombFlashColour(int32_t fuse);
// The frame of the ice block model a frozen kart shows by its ice taps; -1 for none.
int IceBlockFrame(int32_t iceTaps);
