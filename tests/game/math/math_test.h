// Shared helpers of the maths module tests.
#pragma once

#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"

namespace mt {

// What the start-up's maths initialisation writes: the default box and the three unit axes.
inline void InitMathGlobals() {
  f32* box = reinterpret_cast<f32*>(qr::guest::DefaultBbox());
  const f32 b[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (int i = 0; i < 8; ++i) box[i] = b[i];
  f32* axes = reinterpret_cast<f32*>(qr::guest::UnitAxes());
  const f32 a[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  for (int i = 0; i < 12; ++i) axes[i] = a[i];
}

inline Vector4 V(f32 x, f32 y, f32 z, f32 w = 0.0f) { return Vector4{x, y, z, w}; }

inline Matrix4x4 Rows(const f32 (&r)[16]) {
  Matrix4x4 m;
  for (int k = 0; k < 16; ++k) m.m[k] = r[k];
  return m;
}

inline bool Near(f32 a, f32 b, f32 tolerance) { return gm::Abs(a - b) <= tolerance; }

}  // namespace mt

// Expects the x, y, z and w of a vector within a tolerance.
#define MT_EXPECT_VEC_NEAR(v, ex, ey, ez, ew, tol) \
  do {                                              \
    QT_EXPECT_NEAR((v).x, (ex), (tol));             \
    QT_EXPECT_NEAR((v).y, (ey), (tol));             \
    QT_EXPECT_NEAR((v).z, (ez), (tol));             \
    QT_EXPECT_NEAR((v).w, (ew), (tol));             \
  } while (0)
