#pragma once
// 3D camera: left-handed, y up, 60-degree vertical field of view by default.
#include "kit/types.h"

int SetCameraClipDistances(float nearDistance, float farDistance);
// Horizontal 0 looks along +z and grows toward +x; a positive vertical angle looks down.
int SetCameraPose(Vector3 position, float vertical, float horizontal, float twist);
int SetOrthographicCamera(float size);  // world units shown vertically
// Pixels of the current target (y down) and depth 0..1.
Vector3 ConvertWorldToScreen(Vector3 world);
