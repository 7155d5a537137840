#include "engine/ee/kernel/ps2_float.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "engine/base/nearest_rounding.h"

// Built with -frounding-math: no float operation here is folded or moved across a mode change.

namespace orvo::ee {
namespace {

// The host's default NaN carries the sign bit on x86-64: a NaN quotient is mapped to the positive
// maximum here rather than through Clamp's sign rule.
float Quotient(float q) {
  return std::isnan(q) ? Ps2Float::FromBits(Ps2Float::kMaxBits) : Ps2Float::Clamp(q);
}

}  // namespace

uint32_t Ps2Float::Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float Ps2Float::FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

float Ps2Float::Clamp(float x) {
  const uint32_t u = Bits(x);
  return (u & 0x7F800000u) == 0x7F800000u ? FromBits((u & 0x80000000u) | kMaxBits) : x;
}

float Ps2Float::DivS(float a, float b) {
  volatile float q;
  {
    NearestRounding nearest;
    volatile float x = Clamp(a);
    volatile float y = Clamp(b);
    q = x / y;
  }
  return Quotient(q);
}

float Ps2Float::SqrtS(float x) {
  volatile float r;
  {
    NearestRounding nearest;
    volatile float m = std::fabs(Clamp(x));
    r = std::sqrt(float(m));
  }
  return Clamp(r);
}

float Ps2Float::RsqrtS(float a, float b) {
  volatile float q;
  {
    NearestRounding nearest;
    volatile float x = Clamp(a);
    volatile float m = std::fabs(Clamp(b));
    volatile float root = std::sqrt(float(m));
    q = x / root;
  }
  return Quotient(q);
}

void Ps2Float::SetGuestThreadRounding() { std::fesetround(FE_TOWARDZERO); }

}  // namespace orvo::ee
