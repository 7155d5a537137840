// The joint maths' lane bodies with the processor's fused multiply-add (x86 FMA), chosen at run
// time where the processor has it (joint_lanes::Fused). Every other header is included first, and
// only the bodies (joint_lanes_body.h, internal linkage) and the steps below carry the FMA target
// attribute (a function attribute, which GCC and Clang both honour), so no other file can pick
// up their code and nothing else here is built for FMA.
#include <array>
#include <optional>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_lanes.h"

#if QR_VU_LANES_MXCSR

#include <immintrin.h>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_lanes.h"

#define QR_LANES_TARGET __attribute__((target("fma")))
#include "engine/games/slus_20000_zorbi_velkorn/math/joint_lanes_body.h"

namespace title::joint_lanes {
namespace {

// The flushing steps with the fused step in one instruction: rounding toward zero and the
// processor's flush-to-zero give VuNormalize's result, as for the others.
struct FmaSteps : Steps<lanes::kFlushing> {
  QR_LANES_TARGET static F4 MultiplyAdd(F4 a, F4 b, F4 c) {
    return F4(_mm_fmadd_ps(__m128(a), __m128(b), __m128(c)));
  }
};

using FmaBodies = Bodies<FmaSteps>;

QR_LANES_TARGET JointMath::Interpolation FmaInterpolate(const Vec4& q0, const Vec4& q1, float t) {
  return FmaBodies::Interpolate(q0, q1, t);
}
QR_LANES_TARGET std::array<Vec4, 3> FmaRotationBasis(const Vec4& q, const Vec4& k,
                                                     const std::optional<Vec4>& s) {
  return FmaBodies::RotationBasis(q, k, s);
}
QR_LANES_TARGET Mat4 FmaMultiplyByParent(const Mat4& a, const Mat4& p) {
  return FmaBodies::MultiplyByParent(a, p);
}
// The two bodies in one, so that the rows stay in registers between them.
QR_LANES_TARGET __attribute__((flatten)) Mat4 FmaJointMatrix(const Vec4& q, const Vec4& k,
                                                             const std::optional<Vec4>& s,
                                                             const Vec4& place, const Mat4& p) {
  return FmaBodies::JointMatrix(q, k, s, place, p);
}

}  // namespace
}  // namespace title::joint_lanes

namespace title::joint_lanes {

const FusedForms& Fused() {
  static const FusedForms forms = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("fma")) return FusedForms{};
    return FusedForms{FmaInterpolate, FmaRotationBasis, FmaMultiplyByParent, FmaJointMatrix};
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
