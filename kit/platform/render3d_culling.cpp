// View culling for the 3D renderer: a mesh whose box lies wholly outside the view is not sent.
#include "render3d.h"

bool OutsideView(Vector3 boxMin, Vector3 boxMax, const Matrix4& toClip) {
  int outside[6] = {0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const float p[3] = {(k & 1) ? boxMax.x : boxMin.x, (k & 2) ? boxMax.y : boxMin.y,
                        (k & 4) ? boxMax.z : boxMin.z};
    float c[4];
    for (int j = 0; j < 4; ++j) c[j] = p[0] * toClip.m[0][j] + p[1] * toClip.m[1][j] + p[2] * toClip.m[2][j] + toClip.m[3][j];
    for (int j = 0; j < 3; ++j) {
      outside[j * 2] += c[j] < -c[3];
      outside[j * 2 + 1] += c[j] > c[3];
    }
  }
  for (int n : outside)
    if (n == 8) return true;
  return false;
}
