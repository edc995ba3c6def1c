/*
 * Builds and applies 4x4 float matrices in the row-vector convention, so in MultiplyMatrices(a, b)
 * the transform a applies first. Every builder starts from Matrix4{}, which MakeIdentityMatrix
 * shows is the identity, and sets only its own entries. InvertMatrix works in double and fails on
 * a near-zero pivot. NormalizeVector returns (-1,-1,-1) for near-zero or NaN input.
 */
#include "kit/math.h"

#include <cmath>

FloatColor MakeFloatColor(float r, float g, float b, float a) { return {r, g, b, a}; }

// Row vectors: p' = p * M, so row i of M is the image of axis i.
Matrix4 MakeRotationX(float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  Matrix4 m;
  // Example: at 90 degrees row 1 becomes (0, 0, 1), so the y axis maps onto z.
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  return m;
}

Matrix4 MakeRotationY(float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  Matrix4 m;
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
  return m;
}

Matrix4 MakeRotationZ(float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  Matrix4 m;
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

Matrix4 MultiplyMatrices(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

Matrix4 MakeIdentityMatrix() { return Matrix4{}; }

Matrix4 MakeTranslationMatrix(Vector3 t) {
  Matrix4 m;
  m.m[3][0] = t.x;
  m.m[3][1] = t.y;
  m.m[3][2] = t.z;
  return m;
}

Matrix4 MakeScaleMatrix(Vector3 s) {
  Matrix4 m;
  m.m[0][0] = s.x;
  m.m[1][1] = s.y;
  m.m[2][2] = s.z;
  return m;
}

// Treated as a point with an implied w of 1: the row-3 translation is added and column 3 is
// ignored.
Vector3 TransformPoint(Vector3 p, const Matrix4& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Treated as a direction with w of 0, so the translation in row 3 does not apply.
Vector3 TransformDirection(Vector3 d, const Matrix4& m) {
  return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
          d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
          d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}

// General 4x4 inverse by Gauss-Jordan elimination with partial pivoting, in double.
bool InvertMatrix(const Matrix4& m, Matrix4* out) {
  if (!out) return false;
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m.m[i][j];
      a[i][j + 4] = (i == j) ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // Written as a negated comparison so that a NaN pivot also fails; out is left untouched on
    // failure.
    if (!(std::fabs(a[pivot][col]) > 1e-12)) return false;
    if (pivot != col)
      for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
    double inv = 1.0 / a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      double f = a[r][col];
      // Rows already zero in this column need no elimination.
      if (f == 0) continue;
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(a[i][j + 4]);
  return true;
}

float GetVectorLength(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector3 NormalizeVector(Vector3 v) {
  float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  // The negated test also sends NaN to the sentinel; a squared length of 1e-7 is a length of about
  // 3.2e-4.
  if (!(sq >= 1e-7f)) return {-1, -1, -1};
  float len = std::sqrt(sq);
  return {v.x / len, v.y / len, v.z / len};
}
