/*
 * Does four matrix operations on rows of floats, with points as row vectors and the translation in
 * row 3. Each function works on local copies and writes its result last, so the destination may
 * also be an input. The parentheses fix the order of the additions, which affects rounding.
 */
#include "tools/bench/plain_vu0.h"

#include <cstring>

namespace qr::bench {
namespace {

struct V4 {
  float v[4];
};
struct M4 {
  float m[4][4];
};

}  // namespace

void PlainTransformPoint(const float* pm, const float* pv, float* pd) {
  M4 m;
  V4 v, out;
  std::memcpy(&m, pm, sizeof m);
  std::memcpy(&v, pv, sizeof v);
  for (int i = 0; i < 4; ++i)
    out.v[i] = ((v.v[0] * m.m[0][i] + v.v[1] * m.m[1][i]) + v.v[2] * m.m[2][i]) + m.m[3][i];
  std::memcpy(pd, &out, sizeof out);
}

void PlainMultiply(const float* pa, const float* pb, float* pd) {
  M4 x, y, out;
  std::memcpy(&x, pa, sizeof x);
  std::memcpy(&y, pb, sizeof y);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out.m[r][c] = ((x.m[r][0] * y.m[0][c] + x.m[r][1] * y.m[1][c]) + x.m[r][2] * y.m[2][c]) +
                    x.m[r][3] * y.m[3][c];
  std::memcpy(pd, &out, sizeof out);
}

// Needs a unit quaternion, since nothing is normalised here. Writes 12 floats and leaves a fourth
// row untouched. For (0, 0, 1, 0), z2 is 2 and the diagonal comes out as -1, -1, 1.
void PlainFromRotation(const float* pq, float* pd) {
  V4 q;
  std::memcpy(&q, pq, sizeof q);
  const float x = q.v[0], y = q.v[1], z = q.v[2], w = q.v[3];
  const float x2 = x + x, y2 = y + y, z2 = z + z, w2 = w + w;
  const float rows[3][4] = {
      {(1.0f - y * y2) - z * z2, x2 * y + z * w2, x2 * z - y * w2, 0.0f},
      {x2 * y - z * w2, (1.0f - x * x2) - z * z2, y2 * z + x * w2, 0.0f},
      {x2 * z + y * w2, y2 * z - x * w2, (1.0f - x * x2) - y * y2, 0.0f}};
  std::memcpy(pd, rows, sizeof rows);
}

void PlainInvertRigid(const float* ps, float* pd) {
  M4 s, out;
  std::memcpy(&s, ps, sizeof s);
  const float tx = s.m[3][0], ty = s.m[3][1], tz = s.m[3][2];
  for (int r = 0; r < 3; ++r) {
    // The transpose is the inverse only while the three rows are orthonormal; a scale would come
    // out wrong.
    for (int c = 0; c < 3; ++c) out.m[r][c] = s.m[c][r];
    out.m[r][3] = 0.0f;
  }
  // With no rotation, a translation of (10, 20, 30) becomes (-10, -20, -30).
  for (int i = 0; i < 3; ++i) out.m[3][i] = ((s.m[i][1] * -ty) - s.m[i][0] * tx) - s.m[i][2] * tz;
  out.m[3][3] = 1.0f;
  std::memcpy(pd, &out, sizeof out);
}

}  // namespace qr::bench
