#pragma once
// The 3D renderer's lights (internal to the kit, main thread only): the default directional light
// and the spot lights, written into the frame block the mesh programs share.
#include "render3d_programs.h"

// Writes the default light and the enabled spot lights (the first kMaxSpotLights, in the order
// they were made) into f and sets spotCount to their number; true when the default light has a
// colour.
bool WriteLights(FrameBlock* f, int* spotCount);
