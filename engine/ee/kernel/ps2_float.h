#pragma once
// Ps2Float: the console's single-precision rules for the kernel model and recompiled code. The
// console has no infinities or NaNs: an out-of-range value (all exponent bits set) becomes the
// largest finite float, 3.4028235e38, of its sign. Guest threads run with rounding toward zero;
// the division and square roots here round to nearest and restore the caller's mode.
//
// Threading: each operation works on the calling thread's own floating-point state.

#include <cstdint>

namespace orvo::ee {

class Ps2Float {
 public:
  static constexpr uint32_t kMaxBits = 0x7F7FFFFF;  // 3.4028235e38

  // An infinity or NaN becomes the largest finite float with its sign bit; anything else,
  // denormals included, is unchanged.
  static float Clamp(float x);
  // Clamp(a) / Clamp(b), clamped; a NaN quotient (0 / 0) gives +3.4028235e38.
  static float DivS(float a, float b);
  // The square root of |Clamp(x)|.
  static float SqrtS(float x);
  // Clamp(a) / sqrt(|Clamp(b)|), clamped; a NaN quotient gives +3.4028235e38.
  static float RsqrtS(float a, float b);
  // Rounding toward zero for the calling host thread, as every guest worker runs.
  static void SetGuestThreadRounding();

  // A float's bit pattern and back.
  static uint32_t Bits(float f);
  static float FromBits(uint32_t u);
};

}  // namespace orvo::ee
