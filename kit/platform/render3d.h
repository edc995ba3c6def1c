#pragma once
// The 3D renderer's shared state (internal to the kit, main thread only).
#include "kit/types.h"

// Camera matrices for the current draw target (its aspect), row vectors: clip = world * viewProjection.
struct CameraMatrices {
  Matrix4 view;
  Matrix4 projection;
  Matrix4 viewProjection;
  Vector3 position;
  int targetWidth = 0, targetHeight = 0;
};
const CameraMatrices& GetCameraMatrices();
// Back to the default camera (SelectDrawTarget does this through its hook).
void ResetCamera();

// Row-vector helpers shared by the renderer's files (render3d_camera.cpp).
Matrix4 Multiply4(const Matrix4& a, const Matrix4& b);
// Matrix whose rows are the axes of a view looking along forward (left-handed, y up),
// taking world points into that view's space.
Matrix4 MakeViewMatrix(Vector3 position, Vector3 right, Vector3 up, Vector3 forward);
bool Finite(float v);
bool Finite(Vector3 v);
// The unit vector along v; false when v is not finite or too short to have a direction.
bool Normalized(Vector3 v, Vector3* out);

// True when the box (in the space toClip takes into clip space) lies wholly beyond one side of
// the view volume, so that clipping would drop every triangle in it: such meshes are not sent at
// all, since the software renderer shades their vertices before it clips (render3d_culling.cpp).
bool OutsideView(Vector3 boxMin, Vector3 boxMax, const Matrix4& toClip);

// Makes the renderer's GL objects for the current context if it has none yet
// (render3d_draw.cpp); false when it cannot draw.
bool StartRenderer();
