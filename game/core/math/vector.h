// The game's vector and matrix records and the fixed values its maths shares. Both records live in
// guest memory; a matrix is four Vector4 rows, element (i, j) at offset 16·i + 4·j, and vectors are
// rows multiplied on the left (p·M, translation in row 3).
#pragma once

#include <stddef.h>

#include "game/platform/float.h"
#include "game/platform/module.h"

struct Vector4 {
  f32 x;
  f32 y;
  f32 z;
  f32 w;
};
static_assert(sizeof(Vector4) == 16);
static_assert(offsetof(Vector4, w) == 0x0C);

// Two floats: a 2D point or size (screen offsets, placements in 0..1 screen units).
struct Vector2 {
  f32 x;
  f32 y;
};
static_assert(sizeof(Vector2) == 8);

struct Matrix4x4 {
  f32 m[16];  // m[4·row + column]
};
static_assert(sizeof(Matrix4x4) == 64);

namespace gm {

// A float from its bit pattern, reinterpreted at run time. Float constants must not reach the
// translated C as literals: wasm2c prints them as 9-digit decimals, and the host converts each such
// decimal in the thread's rounding mode, which under rounding toward zero gives the float one unit
// below in magnitude for about half of all constants (0x30000000, 2^-31, became 0x2FFFFFFF). The
// empty asm hides the value from the optimiser, so the module carries the integer and the exact
// bits. Exactly printable constants (0.5f, 1.0f, 3.0f, 65536.0f) may stay literals.
inline f32 Bits(u32 bits) {
  __asm__("" : "+r"(bits));
  return __builtin_bit_cast(f32, bits);
}
inline u32 BitsOf(f32 value) { return __builtin_bit_cast(u32, value); }

// A named float constant, held as its bit pattern and read through Bits.
struct FloatConstant {
  u32 bits;
  operator f32() const { return Bits(bits); }
};

inline constexpr FloatConstant kUnitsToRadians{0x38C90FDBu};  // 2π / 65,536
inline constexpr FloatConstant kRadiansToUnits{0x4622F983u};  // 65,536 / 2π
inline constexpr FloatConstant kDegreesToUnits{0x43360B61u};  // 65,536 / 360
inline constexpr f32 kTurnsToUnits = 65536.0f;
inline constexpr FloatConstant kHalfPi{0x3FC90FDBu};
inline constexpr FloatConstant kPi{0x40490FDBu};

inline constexpr FloatConstant kNormaliseEps{0x312BCC76u};     // 2.4999998e-9: squared length
inline constexpr FloatConstant kPerpendicularEps{0x1E3CE508u}; // 1e-20: squared length
inline constexpr FloatConstant kQuaternionEps{0x1E3CE509u};    // 1.00000005e-20: squared length
inline constexpr FloatConstant kLengthEps{0x2EDBE6FFu};        // 1e-10
inline constexpr FloatConstant kZeroComponent{0x3851B717u};    // 5e-5
inline constexpr FloatConstant kPureYEps{0x3A03126Fu};         // 5e-4
inline constexpr FloatConstant kLargeFloat{0x7149F2CAu};       // 1e30

inline f32 Abs(f32 v) { return __builtin_fabsf(v); }
inline f32 Sqrt(f32 v) { return __builtin_sqrtf(v); }
// v held within [0, 1]. A NaN answers NaN (v < 0 and v > 1 are both false for it): its callers'
// later tests, all false for a NaN, decide.
inline f32 Clamp01(f32 v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace gm
