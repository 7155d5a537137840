/*
 * Scalar joint arithmetic for row vectors: quaternions blend, become rotation matrices, and
 * matrices chain with the left one applied first.
 */
#include "tools/bench/plain_joints.h"

#include <cmath>

namespace title::bench {

Vec4 PlainSlerp(const Vec4& a, const Vec4& b, float t) {
  float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float s = 1.0f;
  // q and -q are the same rotation, so negating b takes the shorter arc.
  if (c < 0) {
    c = -c;
    s = -1.0f;
  }
  float w0 = 1.0f - t, w1 = t;
  // Near c = 1 sin(theta) approaches zero, so the linear weights stay.
  if (c < 0.999f) {
    const float theta = std::acos(c), inv = 1.0f / std::sin(theta);
    w0 = std::sin(w0 * theta) * inv;
    w1 = std::sin(t * theta) * inv;
  }
  Vec4 r;
  for (int k = 0; k < 4; ++k) r[k] = a[k] * w0 + s * b[k] * w1;
  return r;
}

// q must be unit length; the fourth row is all zeros, its corner included.
Mat4 PlainRotation(const Vec4& q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  return Mat4{Vec4{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (z * x - y * w), 0},
              Vec4{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
              Vec4{2 * (z * x + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0},
              Vec4{0, 0, 0, 0}};
}

Mat4 PlainMultiply(const Mat4& a, const Mat4& p) {
  Mat4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r][c] = a[r][0] * p[0][c] + a[r][1] * p[1][c] + a[r][2] * p[2][c] + a[r][3] * p[3][c];
    }
  }
  return out;
}

}  // namespace title::bench
