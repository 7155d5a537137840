#pragma once
// The joint maths' lane forms, shared by joint_math.cpp and joint_math_fma.cpp: the routines'
// constants and the fused-multiply-add form's entry points (the bodies are joint_lanes_body.h).
// Internal to the joint maths.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_lanes.h"

namespace title {
namespace joint_lanes {
namespace constants {
// The routines' constants, as the vector unit's programs hold them.
inline constexpr float kMinusInvTwoPi = std::bit_cast<float>(uint32_t(0xBE22F987u));
inline constexpr float kShifter = std::bit_cast<float>(uint32_t(0x4B400000u));
inline constexpr float kHalfPi = std::bit_cast<float>(uint32_t(0x3FC90FDBu));
inline constexpr float kSineShift = std::bit_cast<float>(uint32_t(0x3FC90FD8u));
inline constexpr float kC7 = std::bit_cast<float>(uint32_t(0xC2992661u));
inline constexpr float kC3 = std::bit_cast<float>(uint32_t(0xC2255DE0u));
inline constexpr float kC5 = std::bit_cast<float>(uint32_t(0x42A33457u));
inline constexpr float kC1 = std::bit_cast<float>(uint32_t(0x40C90FDAu));
inline constexpr float kC9 = std::bit_cast<float>(uint32_t(0x421ED7B7u));
inline constexpr float kSpherical = std::bit_cast<float>(uint32_t(0x3F7FBE77u));
inline constexpr float kSqrt2 = std::bit_cast<float>(uint32_t(0x3FB504F3u));
}  // namespace constants
}  // namespace joint_lanes


// The fused-multiply-add form (joint_math_fma.cpp), for processors with FMA: null elsewhere.
namespace joint_lanes {
using InterpolateFn = JointMath::Interpolation (*)(const Vec4&, const Vec4&, float);
using RotationBasisFn = std::array<Vec4, 3> (*)(const Vec4&, const Vec4&,
                                                const std::optional<Vec4>&);
using MultiplyByParentFn = Mat4 (*)(const Mat4&, const Mat4&);
using JointMatrixFn = Mat4 (*)(const Vec4&, const Vec4&, const std::optional<Vec4>&, const Vec4&,
                               const Mat4&);
struct FusedForms {
  InterpolateFn interpolate = nullptr;
  RotationBasisFn rotation_basis = nullptr;
  MultiplyByParentFn multiply_by_parent = nullptr;
  JointMatrixFn joint_matrix = nullptr;
};
// The forms when the processor has FMA (checked once), else all null.
const FusedForms& Fused();
}  // namespace joint_lanes

}  // namespace title
