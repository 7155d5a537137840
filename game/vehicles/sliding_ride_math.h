// Small vector and frame helpers of the sliding ride's files (rows of a row-vector Matrix4x4, the
// x, y, z parts of Vector4s). Game fiber only.
#pragma once

#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/vector.h"

namespace slide {

inline Vector4& Row(Matrix4x4* m, u32 r) { return *reinterpret_cast<Vector4*>(&m->m[4 * r]); }
inline const Vector4& Row(const Matrix4x4& m, u32 r) {
  return *reinterpret_cast<const Vector4*>(&m.m[4 * r]);
}
using gm::Dot3;
inline Vector4 Cross(const Vector4& a, const Vector4& b) { return gm::Cross3(a, b, 0.0f); }
inline f32 Clamp(f32 v, f32 lo, f32 hi) { return ClampFloat(v, lo, hi); }
// x, y and z divided by the length; a vector of squared length 2.5e-9 or less is left alone.
inline void Normalise3(Vector4* v) {
  const f32 k = RSQRT_n32(v, 2.5e-9f);
  if (k == 0.0f) return;
  v->x *= k, v->y *= k, v->z *= k;
}
// The points are close: squared distance below 0.01.
inline bool Close(const Vector4& a, const Vector4& b) {
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz < 0.01f;
}
// The three axis rows of m turned by `turn`, the position row kept, the axis rows normalised.
inline void TurnAxes(Matrix4x4* m, const Matrix4x4& turn) {
  const Vector4 position = Row(m, 3);
  MultiplyMatByMat(m, &turn);
  Row(m, 3) = position;
  for (u32 r = 0; r < 3; ++r) Normalise3(&Row(m, r));
}

}  // namespace slide
