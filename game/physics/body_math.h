// Small vector steps the physics repeats: the zero point the records reset to, cross products,
// and the turns and transforms through a body's matrices. Each float step rounds on its own in the
// order written. Game fiber only.
#pragma once

#include "game/core/math/matrix.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"

namespace physics {

inline constexpr gm::FloatConstant kStillLength{0x3851B717u};        // 5e-5
inline constexpr gm::FloatConstant kHingeSpanEps{0x322BCC76u};       // 9.999999e-9
inline constexpr gm::FloatConstant kClampDisplacement{0x3F000000u};  // 0.5

// The guest's zero point (0, 0, 0, 1), the first 16 bytes of G_DefaultBbox_.
inline const Vector4* ZeroPoint() {
  return reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
}
inline void SetZeroPoint(Vector4* v) { gm::Copy4(v, ZeroPoint()); }

// (a x b) with w = 1.
inline Vector4 Cross(const Vector4& a, const Vector4& b) { return gm::Cross3(a, b, 1.0f); }
using gm::Dot3;
inline f32 Dot4(const Vector4& a, const Vector4& b) {
  return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}
using gm::Length3;

// A direction turned by a matrix's rotation rows (w copied), and a point transformed by all four.
inline Vector4 Turned(const Matrix4x4* m, const Vector4& v) {
  Vector4 out;
  TransformVector_(m, &v, &out);
  return out;
}
inline Vector4 Transformed(const Matrix4x4* m, const Vector4& v) {
  Vector4 out;
  MultiplyMatrixByVector(m, &v, &out);
  return out;
}

}  // namespace physics
