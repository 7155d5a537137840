#pragma once
// The console's float rules, as operations on one single float's bit pattern: the vector units
// have no infinities or NaNs (they become the largest finite value of their sign), no denormals
// (they read as zero), and round toward zero. `RoundingGuard` puts the calling thread into that
// rounding mode for a scope and restores the mode it found.

#include <cfenv>
#include <cstdint>
#include <cstring>

namespace title {

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

inline constexpr uint32_t kMaxFloatBits = 0x7F7FFFFFu;

// An infinity or NaN becomes the largest finite float of its sign; anything else is unchanged.
inline float ClampInfNan(float x) {
  const uint32_t u = FloatBits(x);
  return ((u >> 23) & 0xFF) == 0xFF ? BitsFloat((u & 0x80000000u) | kMaxFloatBits) : x;
}

// A denormal (or zero) becomes the zero of its sign.
inline float FlushDenormal(float x) {
  const uint32_t u = FloatBits(x);
  return ((u >> 23) & 0xFF) == 0 ? BitsFloat(u & 0x80000000u) : x;
}

// Both of the above: how a value is read from and written to a vector-unit register.
inline float VuNormalize(float x) { return FlushDenormal(ClampInfNan(x)); }

// Sign-magnitude order of the bit patterns, as the vector units' maximum and minimum compare.
inline int64_t VuOrderKey(float x) {
  const uint32_t u = FloatBits(x);
  const int64_t low = u & 0x7FFFFFFFu;
  return (u & 0x80000000u) ? ~low : low;
}
inline float VuMax(float a, float b) { return VuOrderKey(a) < VuOrderKey(b) ? b : a; }
inline float VuMin(float a, float b) { return VuOrderKey(a) > VuOrderKey(b) ? b : a; }

// A division that never divides by zero: a zero divisor gives the largest finite float with the
// exclusive-or of the two signs.
inline float VuDivide(float a, float b) {
  if ((FloatBits(b) & 0x7FFFFFFFu) == 0) {
    return BitsFloat(((FloatBits(a) ^ FloatBits(b)) & 0x80000000u) | kMaxFloatBits);
  }
  return a / b;
}

// Rounding toward zero for the guard's scope; the mode found is restored, always.
class RoundingGuard {
 public:
  RoundingGuard() : saved_(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
  ~RoundingGuard() { std::fesetround(saved_); }
  RoundingGuard(const RoundingGuard&) = delete;
  RoundingGuard& operator=(const RoundingGuard&) = delete;

 private:
  int32_t saved_;
};

}  // namespace title
