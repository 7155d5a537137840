/*
 * Pins down the guest's single-precision arithmetic bit by bit: clamping, division, square root
 * and reciprocal square root, with results that are finite even for infinities, NaN and zero
 * divisors. Two tests feed tables of computed results to a shared bit comparison. The third
 * changes the calling thread's rounding mode and checks that the operations neither depend on it
 * nor leave it altered.
 */
#include "engine/ee/kernel/ps2_float.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <limits>

namespace orvo::ee {
namespace {

uint32_t Bits(float f) { return Ps2Float::Bits(f); }
float FromBits(uint32_t u) { return Ps2Float::FromBits(u); }

constexpr uint32_t kMax = 0x7F7FFFFF;
constexpr uint32_t kMinusMax = 0xFF7FFFFF;

struct Case {
  const char* label;
  float result;
  uint32_t bits;
};

// Bits are compared because float equality treats 0 and -0 as the same and NaN as unequal to
// itself.
void ExpectBits(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(Bits(cases[i].result), cases[i].bits) << std::hex << Bits(cases[i].result);
  }
}

TEST(Ps2Float, ClampTurnsOutOfRangeValuesIntoTheLargestFiniteOfTheirSign) {
  const float inf = std::numeric_limits<float>::infinity();
  // A NaN is clamped by its sign bit alone. Denormals and -0 are in range and pass unchanged, not
  // flushed to zero.
  const Case cases[] = {
      {"+inf", Ps2Float::Clamp(inf), kMax},
      {"-inf", Ps2Float::Clamp(-inf), kMinusMax},
      {"NaN with the sign bit", Ps2Float::Clamp(FromBits(0xFFC00000)), kMinusMax},
      {"NaN without it", Ps2Float::Clamp(FromBits(0x7FC00001)), kMax},
      {"denormal 1e-40", Ps2Float::Clamp(1e-40f), Bits(1e-40f)},
      {"-0", Ps2Float::Clamp(-0.0f), 0x80000000},
      {"largest finite", Ps2Float::Clamp(FromBits(kMax)), kMax},
  };
  ExpectBits(cases, std::size(cases));
}

TEST(Ps2Float, DivisionAndSquareRoots) {
  const float inf = std::numeric_limits<float>::infinity();
  // A zero divisor gives the maximum with the sign of the quotient, except that a zero dividend
  // gives the positive one, even for -0 / 0. Roots use the magnitude, so rsqrt(1, -4) is 1 / 2.
  const Case cases[] = {
      {"1 / 0", Ps2Float::DivS(1.0f, 0.0f), kMax},
      {"1 / -0", Ps2Float::DivS(1.0f, -0.0f), kMinusMax},
      {"0 / 0 is the positive maximum", Ps2Float::DivS(0.0f, 0.0f), kMax},
      {"-0 / 0 too", Ps2Float::DivS(-0.0f, 0.0f), kMax},
      {"+inf / 2: the dividend is clamped first", Ps2Float::DivS(inf, 2.0f), Bits(1.7014117e38f)},
      {"6 / 3", Ps2Float::DivS(6.0f, 3.0f), Bits(2.0f)},
      {"sqrt -4", Ps2Float::SqrtS(-4.0f), Bits(2.0f)},
      {"sqrt -0", Ps2Float::SqrtS(-0.0f), 0x00000000},
      {"sqrt +inf", Ps2Float::SqrtS(inf), Bits(1.8446743e19f)},
      {"rsqrt 1, 0", Ps2Float::RsqrtS(1.0f, 0.0f), kMax},
      {"rsqrt 0, 0 is the positive maximum", Ps2Float::RsqrtS(0.0f, 0.0f), kMax},
      {"rsqrt 1, -4", Ps2Float::RsqrtS(1.0f, -4.0f), Bits(0.5f)},
      {"rsqrt -1, 0", Ps2Float::RsqrtS(-1.0f, 0.0f), kMinusMax},
  };
  ExpectBits(cases, std::size(cases));
}

TEST(Ps2Float, TheOperationsRoundToNearestAndRestoreTheThreadsMode) {
  const int saved = std::fegetround();
  Ps2Float::SetGuestThreadRounding();
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  // volatile keeps the compiler from folding the division, which would ignore the mode set at run
  // time.
  volatile float one = 1.0f;
  volatile float three = 3.0f;
  const float truncated = one / three;  // the thread's own mode: 0x3EAAAAAA
  EXPECT_EQ(Bits(truncated), 0x3EAAAAAAu);
  EXPECT_EQ(Bits(Ps2Float::DivS(1.0f, 3.0f)), 0x3EAAAAABu);
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  // sqrt(2) rounds up to nearest, down toward zero.
  EXPECT_EQ(Bits(Ps2Float::SqrtS(2.0f)), 0x3FB504F3u);
  EXPECT_EQ(Bits(Ps2Float::RsqrtS(1.0f, 3.0f)), Bits(0.57735026f));
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  // The rounding mode belongs to the thread, so later tests would inherit truncation without this.
  std::fesetround(saved);
}

}  // namespace
}  // namespace orvo::ee
