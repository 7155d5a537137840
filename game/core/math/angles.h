// Angles in 16-bit units (65,536 a turn, never wrapped), their sines and cosines from the host, and
// the polynomial inverse functions computed here. Every conversion of a float to units truncates
// toward zero through FloatToInt (NaN and |x| >= 2^31 give -2^31).
#pragma once

#include "game/core/math/vector.h"

void SinCos16(s32 angle, f32* out);                 // out = sin, cos
void SinCos16Pair(s32 a, s32 b, f32* out);          // out = sin a, cos a, sin b, cos b
void SinCosRadians(f32* out, f32 radians);          // out = sin, cos
f32 Sin16(s32 angle);
f32 Cos16(s32 angle);
f32 SinOfAngle(const s32* angle);                   // sine
f32 CosOfAngle(const s32* angle);                   // cosine
void FUN_0018c0a8(const s32* angle, f32* cosine, f32* sine);
f32 TanOfAngle(const s32* angle);                   // tangent, ±1e30 where the cosine is 0
s32* ArcSin16_n32(s32* dst, f32 x);
s32* FUN_0018bec8_n32(s32* dst, f32 x);             // arccosine
s32* FUN_001830a8_n32(s32* dst, f32 a, f32 b);      // angle of (a, b) from the b axis toward a
void AngleFrom(s32* dst, s32 kind, f32 angle);      // kind 1 degrees, 2 turns, else radians
s32* DivideAngle(s32* value, f32 divisor);
s32 FUN_0018b580(f32 value);
f32 ClampFloat(f32 value, f32 low, f32 high);

namespace gm {
// The arccosine polynomial p(|c|) · sqrt(max(1 - |c|, 0)), in radians.
f32 AcosPolynomial(f32 c);
// acos(c) in radians: pi - p for negative c, else p.
f32 Acos(f32 c);
// The truncation of acos(c) in units.
s32 AcosUnits(f32 c);
}  // namespace gm
