// The joint maths' lane bodies with the processor's fused multiply-add (x86 FMA), chosen at run
// time where the processor has it (joint_lanes::Fused). Every other header is included before
// the target pragma, so only the bodies (joint_lanes_body.h, internal linkage) and the steps
// below are built for FMA, and no other file can pick up their code.
#include <array>
#include <optional>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_lanes.h"

#if QR_VU_LANES_MXCSR

#include <immintrin.h>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_lanes.h"

#pragma GCC push_options
#pragma GCC target("fma")

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_lanes_body.h"

namespace title::joint_lanes {
namespace {

// The flushing steps with the fused step in one instruction: rounding toward zero and the
// processor's flush-to-zero give VuNormalize's result, as for the others.
struct FmaSteps : Steps<lanes::kFlushing> {
  static F4 MultiplyAdd(F4 a, F4 b, F4 c) {
    return F4(_mm_fmadd_ps(__m128(a), __m128(b), __m128(c)));
  }
};

using FmaBodies = Bodies<FmaSteps>;

JointMath::Interpolation FmaInterpolate(const Vec4& q0, const Vec4& q1, float t) {
  return FmaBodies::Interpolate(q0, q1, t);
}
std::array<Vec4, 3> FmaRotationBasis(const Vec4& q, const Vec4& k, const std::optional<Vec4>& s) {
  return FmaBodies::RotationBasis(q, k, s);
}
Mat4 FmaMultiplyByParent(const Mat4& a, const Mat4& p) { return FmaBodies::MultiplyByParent(a, p); }

}  // namespace
}  // namespace title::joint_lanes

#pragma GCC pop_options

namespace title::joint_lanes {

const FusedForms& Fused() {
  static const FusedForms forms = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("fma")) return FusedForms{};
    return FusedForms{FmaInterpolate, FmaRotationBasis, FmaMultiplyByParent};
  }();
  return forms;
}

}  // namespace title::joint_lanes

#else

namespace title::joint_lanes {
const FusedForms& Fused() {
  static const FusedForms none;
  return none;
}
}  // namespace title::joint_lanes

#endif
