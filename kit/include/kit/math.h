#pragma once
// Vector, matrix and colour helpers; random integers.
#include "kit/types.h"

FloatColor MakeFloatColor(float r, float g, float b, float a);

// Rotation about one axis, for row vectors: MakeRotationY(a) takes +z to (sin a, 0, cos a).
Matrix4 MakeRotationX(float angle);
Matrix4 MakeRotationY(float angle);
Matrix4 MakeRotationZ(float angle);
// A x B: applying the result equals applying A, then B.
Matrix4 MultiplyMatrices(const Matrix4& a, const Matrix4& b);
Matrix4 MakeIdentityMatrix();
Matrix4 MakeTranslationMatrix(Vector3 t);
Matrix4 MakeScaleMatrix(Vector3 s);
Vector3 TransformPoint(Vector3 p, const Matrix4& m);     // with translation
Vector3 TransformDirection(Vector3 d, const Matrix4& m); // without translation
bool InvertMatrix(const Matrix4& m, Matrix4* out);

float GetVectorLength(Vector3 v);
// Unit vector; a squared length below 1e-7 gives (-1, -1, -1).
Vector3 NormalizeVector(Vector3 v);

inline Vector3 AddVectors(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 SubtractVectors(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 ScaleVector(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float DotVectors(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 CrossVectors(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Uniform integer in 0..max inclusive (max <= 0 gives 0), from the kit's own generator.
int32_t GetRandomInt(int32_t max);
