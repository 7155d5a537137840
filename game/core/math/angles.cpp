/*
 * Turns angles into sines and cosines and back. The forward functions scale units to radians and
 * hand them to the platform layer, with SinCos16 under the single-value ones. The inverse
 * functions evaluate a polynomial in radians and truncate the scaled result to whole units, and
 * arcsine and arccosine share AcosPolynomial.
 */
#include "game/core/math/angles.h"

#include "game/platform/platform_math.h"
#include "game/platform/ports.h"

using namespace gm;

void SinCos16(s32 angle, f32* out) {
  // The platform call fills four floats, a sine and cosine for each of two angles, so one angle
  // still needs room for four.
  f32 scratch[4];
  Platform::Math::SinCos(static_cast<f32>(angle) * kUnitsToRadians, 0.0f, scratch);
  out[0] = scratch[0];
  out[1] = scratch[1];
}

void SinCos16Pair(s32 a, s32 b, f32* out) {
  Platform::Math::SinCos(static_cast<f32>(a) * kUnitsToRadians,
                         static_cast<f32>(b) * kUnitsToRadians, out);
}

void SinCosRadians(f32* out, f32 radians) {
  f32 scratch[4];
  Platform::Math::SinCos(radians, 0.0f, scratch);
  out[0] = scratch[0];
  out[1] = scratch[1];
}

f32 Sin16(s32 angle) {
  f32 sc[2];
  SinCos16(angle, sc);
  return sc[0];
}

f32 Cos16(s32 angle) {
  f32 sc[2];
  SinCos16(angle, sc);
  return sc[1];
}

f32 SinOfAngle(const s32* angle) { return Sin16(*angle); }
f32 CosOfAngle(const s32* angle) { return Cos16(*angle); }

void FUN_0018c0a8(const s32* angle, f32* cosine, f32* sine) {
  f32 sc[2];
  SinCos16(*angle, sc);
  *cosine = sc[1];
  *sine = sc[0];
}

f32 TanOfAngle(const s32* angle) {
  f32 sc[2];
  SinCos16(*angle, sc);
  // Only a cosine of exactly 0 takes this path, with the sign taken from the sine.
  if (sc[1] == 0.0f) return sc[0] > 0.0f ? kLargeFloat : -kLargeFloat;
  return sc[0] / sc[1];
}

namespace gm {

f32 AcosPolynomial(f32 c) {
  const f32 a = Abs(c);
  f32 d = 1.0f - a;
  // Rounding can push |c| just past 1. The clamp then gives a zero root, so c = 1.0001 yields
  // angle 0 instead of NaN.
  if (!(d > 0.0f)) d = 0.0f;
  f32 p = Bits(0xBC996E30u) * a;
  p = p + Bits(0x3D981627u);
  p = p * a;
  p = p + Bits(0xBE593484u);
  p = p * a;
  p = p + Bits(0x3FC90DA4u);
  return p * Sqrt(d);
}

f32 Acos(f32 c) {
  const f32 p = AcosPolynomial(c);
  return c < 0.0f ? kPi - p : p;
}

s32 AcosUnits(f32 c) { return FloatToInt(Acos(c) * kRadiansToUnits); }

}  // namespace gm

s32* ArcSin16_n32(s32* dst, f32 x) {
  // The polynomial works on |x|, so the sign goes back on afterwards: x = -1 gives pi/2, then
  // -pi/2.
  f32 r = kHalfPi - AcosPolynomial(x);
  if (x < 0.0f) r = -r;
  *dst = FloatToInt(r * kRadiansToUnits);
  return dst;
}

s32* FUN_0018bec8_n32(s32* dst, f32 x) {
  *dst = AcosUnits(x);
  return dst;
}

// The half-angle arctangent polynomial t·P(t²).
static f32 HalfAnglePolynomial(f32 y) {
  // y is t² and only P is returned; the caller multiplies by t.
  f32 p = Bits(0x3CAAAE5Fu) * y;
  p = p + Bits(0xBDAE5A36u);
  p = p * y;
  p = p + Bits(0x3E3876E2u);
  p = p * y;
  p = p + Bits(0xBEA91D04u);
  p = p * y;
  return p + Bits(0x3F7FF738u);
}

s32* FUN_001830a8_n32(s32* dst, f32 a, f32 b) {
  const f32 r = Sqrt(a * a + b * b);
  // Half-angle identity: tan(angle / 2) = a / (r + b), which spares the quadrant cases. a = 1, b =
  // 0 gives t = 1, an eighth of a turn, doubled below to a quarter.
  const f32 s = r + b;
  // The sum vanishes for the zero vector and for directions opposite b, and both get half a turn.
  if (!(s > 0.0f)) {
    *dst = 0x8000;
    return dst;
  }
  const f32 t = a / s;
  const f32 t2 = t * t;
  f32 h;
  if (t2 < 1.0f) {
    h = t * HalfAnglePolynomial(t2);
  } else {
    // For |t| >= 1 the reciprocal keeps the polynomial's argument within 0 to 1.
    const f32 u = 1.0f / t;
    h = (t > 0.0f ? kHalfPi : -kHalfPi) - u * HalfAnglePolynomial(u * u);
  }
  // Truncating before doubling is part of the result: doubling h first would keep units that are
  // lost here.
  const s32 half_units = FloatToInt(h * kRadiansToUnits);
  f32 radians = static_cast<f32>(half_units) * kUnitsToRadians;
  radians = radians + radians;
  *dst = FloatToInt(radians * kRadiansToUnits);
  return dst;
}

void AngleFrom(s32* dst, s32 kind, f32 angle) {
  const f32 scale = kind == 1 ? kDegreesToUnits : kind == 2 ? kTurnsToUnits : kRadiansToUnits;
  *dst = FloatToInt(angle * scale);
}

s32* DivideAngle(s32* value, f32 divisor) {
  *value = FloatToInt(static_cast<f32>(*value) / divisor);
  return value;
}

s32 FUN_0018b580(f32 value) { return FloatToInt(value); }

f32 ClampFloat(f32 value, f32 low, f32 high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

QR_RETAIL_PORT(0x0011BF10, AngleFrom);
QR_RETAIL_PORT(0x0011BF78, DivideAngle);
QR_RETAIL_PORT(0x001830A8, FUN_001830a8_n32);
QR_RETAIL_PORT(0x0018B580, FUN_0018b580);
QR_RETAIL_PORT(0x0018BEC8, FUN_0018bec8_n32);
QR_RETAIL_PORT(0x0018C050, SinOfAngle);
QR_RETAIL_PORT(0x0018C078, CosOfAngle);
QR_RETAIL_PORT(0x0018C0A8, FUN_0018c0a8);
QR_RETAIL_PORT(0x0018C0F8, TanOfAngle);
