// The joint maths benchmark's plain forms: the same work as the console forms in plain single
// precision (the library's sine and arc-cosine, unfused products, nothing normalised). In their
// own translation unit, compiled with their functions aligned (tools/bench/CMakeLists.txt), and
// called out of line as the console forms are, so that their time does not move with the layout
// of the code around the benchmark.
#pragma once

#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

namespace title::bench {

// The benchmark's inputs: two rotations whose dot is 0.914 (a spherical blend) at a quarter of the
// way, and a parent that moves without turning.
inline constexpr Vec4 kJointFrom{0.1f, 0.2f, 0.3f, 0.927f};
inline constexpr Vec4 kJointTo{-0.2f, 0.4f, 0.1f, 0.889f};
inline constexpr float kJointFraction = 0.25f;
inline constexpr Mat4 kJointParent{Vec4{1, 0, 0, 0}, Vec4{0, 1, 0, 0}, Vec4{0, 0, 1, 0},
                                   Vec4{10, 20, 30, 1}};
inline constexpr Vec4 kJointPlace{1, 2, 3, 1};

// `value` hidden from the optimiser, so that no form is hoisted out of a benchmark's loop. Through
// memory: benchmark::DoNotOptimize's register-or-memory operand hands GCC 12 a float in a general
// register and gives back other bits.
template <typename T>
T Opaque(T value) {
  asm volatile("" : "+m"(value));
  return value;
}

// The spherical blend of two rotations (the shorter arc, linear above a dot of 0.999).
Vec4 PlainSlerp(const Vec4& a, const Vec4& b, float t);
// The rotation rows of q (row 3 zero).
Mat4 PlainRotation(const Vec4& q);
// a times p.
Mat4 PlainMultiply(const Mat4& a, const Mat4& p);

}  // namespace title::bench
