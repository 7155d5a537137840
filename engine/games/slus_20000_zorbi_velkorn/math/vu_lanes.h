#pragma once
// The vector-unit steps of vu_steps.h on four lanes at once, for the title maths' hot bodies:
// the same results bit for bit, without a trip through the integer registers or memory per step.
//
// Every step here runs under rounding toward zero (`VuMode`) and takes operands that are already
// normalised (`Of` normalises what comes from outside). Two forms of each step, chosen at compile
// time by the caller's template argument, both run by the tests:
// - kFlushing (the processor flushes denormal results, x86's MXCSR flush-to-zero, which VuMode
//   sets there): with normalised operands and rounding toward zero a result can be neither
//   infinite nor a NaN (an overflow gives the largest float, as the clamp would) and a tiny
//   result is flushed to the zero of its sign, as VuNormalize would; so the steps do not
//   normalise their results, except the reciprocal (a zero divisor gives an infinity).
// - kNormalising: each step normalises its result (`Norm`), for processors where VuMode cannot
//   make the processor flush.
// `MultiplyAdd` is fused through double precision: the product of two floats is exact in a
// double and, rounding toward zero, a rounding to double and then to float gives the one rounding
// to float; a tiny float result of the conversion is flushed as any other.
// GCC and Clang vector extensions; the only processor-specific code is VuMode's control word.

// Included by the title maths' sources only (built with -frounding-math).

#include <cfenv>
#include <cstdint>
#include <cstring>

#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <xmmintrin.h>
#define QR_VU_LANES_MXCSR 1
#else
#define QR_VU_LANES_MXCSR 0
#endif

namespace title::lanes {

enum Form : int { kNormalising = 0, kFlushing = 1 };

// Rounding toward zero for a scope and, on x86, flush-to-zero of results; the control word (or
// mode) as it was comes back at the end (on x86 with its exception flags as they were).
class VuMode {
 public:
#if QR_VU_LANES_MXCSR
  static constexpr Form kForm = kFlushing;
  VuMode() : saved_(_mm_getcsr()) {
    const uint32_t want = saved_ | 0xE000u;  // rounding control 11 (toward zero), flush to zero
    changed_ = want != saved_;
    if (changed_) _mm_setcsr(want);
  }
  ~VuMode() {
    if (changed_) _mm_setcsr(saved_);  // as vector_steps.h's FlushGuard: the flags go with it
  }
#else
  static constexpr Form kForm = kNormalising;
  VuMode() : saved_(uint32_t(std::fegetround())) {
    if (int(saved_) != FE_TOWARDZERO) std::fesetround(FE_TOWARDZERO);
  }
  ~VuMode() {
    if (int(saved_) != FE_TOWARDZERO) std::fesetround(int(saved_));
  }
#endif
  VuMode(const VuMode&) = delete;
  VuMode& operator=(const VuMode&) = delete;

 private:
  uint32_t saved_;
  bool changed_ = false;
};

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using D4 = double __attribute__((vector_size(32)));

inline I4 Bits(F4 x) {
  I4 b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
inline F4 Floats(I4 b) {
  F4 x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// VuNormalize on each lane: infinities and NaNs become the largest float of their sign, zeros
// and denormals the zero of their sign.
inline F4 Norm(F4 x) {
  const I4 b = Bits(x);
  const I4 sign = b & int32_t(0x80000000u);
  I4 magnitude = b & 0x7FFFFFFF;
  const I4 past = magnitude > 0x7F7FFFFF;  // all ones where infinite or not a number
  const I4 below = magnitude < 0x00800000;
  magnitude = (magnitude & ~past) | (past & 0x7F7FFFFF);
  return Floats(sign | (magnitude & ~below));
}

template <Form kF>
inline F4 Result(F4 x) {
  if constexpr (kF == kFlushing) {
    return x;
  } else {
    return Norm(x);
  }
}

inline F4 Splat(float v) { return F4{v, v, v, v}; }
// Four values from outside, normalised.
inline F4 Of(const Vec4& v) { return Norm(F4{v[0], v[1], v[2], v[3]}); }
inline Vec4 ToVec4(F4 x) { return Vec4{x[0], x[1], x[2], x[3]}; }

template <Form kF>
inline F4 Product(F4 a, F4 b) { return Result<kF>(a * b); }
template <Form kF>
inline F4 Sum(F4 a, F4 b) { return Result<kF>(a + b); }
template <Form kF>
inline F4 Difference(F4 a, F4 b) { return Result<kF>(a - b); }
template <Form kF>
inline F4 MultiplyAdd(F4 a, F4 b, F4 c) {
  const D4 sum = __builtin_convertvector(a, D4) * __builtin_convertvector(b, D4) +
                 __builtin_convertvector(c, D4);
  return Result<kF>(__builtin_convertvector(sum, F4));
}
// The vector unit's reciprocal: a zero gives the largest float of its sign.
inline F4 Reciprocal(F4 x) { return Norm(Splat(1.0f) / x); }
inline F4 Negate(F4 x) { return Floats(Bits(x) ^ int32_t(0x80000000u)); }
inline F4 Abs(F4 x) { return Floats(Bits(x) & 0x7FFFFFFF); }
// All ones in the lanes whose sign bit is set.
inline I4 SignSet(F4 x) { return Bits(x) >> 31; }

// All ones in the lanes that hold a denormal (a nonzero below the smallest normal).
inline I4 Denormals(const Vec4& v) {
  const I4 magnitude = Bits(F4{v[0], v[1], v[2], v[3]}) & 0x7FFFFFFF;
  return (magnitude > 0) & (magnitude < 0x00800000);
}
// True when no lane holds a denormal.
inline bool NoDenormal(const Vec4& v) {
  const I4 denormal = Denormals(v);
  return (denormal[0] | denormal[1] | denormal[2] | denormal[3]) == 0;
}

// `body()`'s answer as under VuMode, bit for bit. On x86 the body first runs in the caller's mode,
// with no write of the control word and one read after: where the caller rounds toward zero (the
// game thread, which keeps that mode for its life) and flushes, that was VuMode's run. Where it
// does not flush, a step's result differs from the flushed one only where it is a denormal; such
// a result is read by a later arithmetic step (which sets the sticky denormal-operand flag), or
// is in the answer (`normal(answer)` is false), or is dropped; masking and moving its bits (a
// lane, a sign, Norm) treat it as its flushed zero would. Without the flag and with a normal
// answer, the answer stands; otherwise (the flag may also be left from earlier code) the body
// runs again under VuMode's mode, and the flag is cleared after, so that the next call can read
// it. Nothing else reads the flags. `body` must be an out-of-line call, so that none of its steps
// can move across the reads and writes of the control word.
template <class Body, class Normal>
inline auto InVuMode(Body&& body, Normal&& normal) -> decltype(body()) {
#if QR_VU_LANES_MXCSR
  constexpr uint32_t kRounding = 0x6000u, kFlushToZero = 0x8000u;  // toward zero: 11
  constexpr uint32_t kFlags = 0x0002u;  // the denormal-operand flag
  auto answer = body();  // the one answer object, so that it is the caller's
  const uint32_t csr = _mm_getcsr();
  if ((csr & kRounding) != kRounding ||
      ((csr & kFlushToZero) == 0 && ((csr & kFlags) != 0 || !normal(answer)))) {
    const uint32_t saved = csr & ~kFlags;
    _mm_setcsr(saved | kRounding | kFlushToZero);
    answer = body();
    _mm_setcsr(saved);
  }
  return answer;
#else
  (void)normal;
  VuMode mode;
  return body();
#endif
}

}  // namespace title::lanes
