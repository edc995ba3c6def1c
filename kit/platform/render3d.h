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

// Row-vector helpers shared by the renderer's files.
Matrix4 Multiply4(const Matrix4& a, const Matrix4& b);
// Matrix whose rows are the axes of a view looking along forward (left-handed, y up),
// taking world points into that view's space.
Matrix4 MakeViewMatrix(Vector3 position, Vector3 right, Vector3 up, Vector3 forward);
