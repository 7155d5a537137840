#pragma once
// One vector-unit step each: every operand and the result normalised as a register reads it
// (`VuNormalize`), in the caller's rounding; `MultiplyAdd` is a*b + c rounded once (fused); the
// `Clamped` steps clamp without flushing.
// `TowardZero` puts the thread into rounding toward zero for a scope when another mode is in force.

// Included by the title maths' sources only (built with -frounding-math).

#include <cfenv>
#include <cmath>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title::vu {

inline float Product(float a, float b) {
  volatile float r = VuNormalize(a) * VuNormalize(b);
  return VuNormalize(r);
}
inline float Sum(float a, float b) {
  volatile float r = VuNormalize(a) + VuNormalize(b);
  return VuNormalize(r);
}
inline float Difference(float a, float b) {
  volatile float r = VuNormalize(a) - VuNormalize(b);
  return VuNormalize(r);
}
inline float MultiplyAdd(float a, float b, float c) {
  return VuNormalize(std::fmaf(VuNormalize(a), VuNormalize(b), VuNormalize(c)));
}
// The same steps clamped but not flushed (`ClampInfNan` only): a denormal passes as it is.
inline float ClampedProduct(float a, float b) {
  volatile float r = ClampInfNan(a) * ClampInfNan(b);
  return ClampInfNan(r);
}
inline float ClampedSum(float a, float b) {
  volatile float r = ClampInfNan(a) + ClampInfNan(b);
  return ClampInfNan(r);
}
inline float ClampedDifference(float a, float b) {
  volatile float r = ClampInfNan(a) - ClampInfNan(b);
  return ClampInfNan(r);
}
// The normalised value with its sign bit flipped.
inline float Negate(float x) { return BitsFloat(FloatBits(VuNormalize(x)) ^ 0x80000000u); }

class TowardZero {
 public:
  TowardZero() : saved_(std::fegetround()) {
    if (saved_ != FE_TOWARDZERO) std::fesetround(FE_TOWARDZERO);
  }
  ~TowardZero() {
    if (saved_ != FE_TOWARDZERO) std::fesetround(saved_);
  }
  TowardZero(const TowardZero&) = delete;
  TowardZero& operator=(const TowardZero&) = delete;

 private:
  int saved_;
};

}  // namespace title::vu
