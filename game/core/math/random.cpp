/*
 * Draws random integers and floats from three independent states. GetRand advances the C library
 * seed, and the range and float helpers scale its 31-bit result. FUN_002c6b58 and RandomFloat01
 * step their own seeds instead. Because the GetRand family shares one seed, an extra or missing
 * call shifts every later result.
 */
#include "game/core/math/random.h"

#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

using gm::Bits;
using gm::FloatConstant;

namespace {
constexpr FloatConstant kTwoToMinus31{0x30000000u};
constexpr FloatConstant kTwoToMinus30{0x30800000u};
constexpr FloatConstant kTwoTo30{0x4E800000u};
constexpr s32 kMinimalStandardMask = 0x075BD924;

// The C library's seed: +88 of the state record whose address is the word at 0x2EA3CC.
u32& LibrarySeed() { return *GuestPointer<u32>(qr::guest::CLibraryState() + 88u); }

// The next value in [-1, 1): (r - 2^30) · 2^-30.
f32 SignedUnit() { return (static_cast<f32>(GetRand()) - kTwoTo30) * kTwoToMinus30; }
}  // namespace

s32 GetRand() {
  u32& seed = LibrarySeed();
  seed = seed * 1103515245u + 12345u;
  // The top bit is cleared only in the result; the stored seed keeps all 32 bits.
  return static_cast<s32>(seed & 0x7FFFFFFFu);
}

s32 FUN_0018c788() { return GetRand(); }

u32 GetRandom(s32 n) {
  // Returns without drawing, so the shared sequence does not advance.
  if (n < 2) return 0;
  return static_cast<u32>(GetRand()) % static_cast<u32>(n);
}

// b is a count, not an upper end: a = 5, b = 3 gives 5, 6 or 7.
s32 GetRandRange(s32 a, s32 b) {
  if (b < 2) return a;
  return a + static_cast<s32>(static_cast<u32>(GetRand()) % static_cast<u32>(b));
}

f32 GetRandFloat() { return static_cast<f32>(GetRand()) * kTwoToMinus31; }
f32 FUN_0018c910(f32 x) { return static_cast<f32>(GetRand()) * kTwoToMinus31 * x; }
f32 FUN_0018c950(f32 a, f32 b) { return static_cast<f32>(GetRand()) * kTwoToMinus31 * b + a; }
f32 FUN_0018c880() { return SignedUnit(); }
f32 GetRandFloat_(f32 x) { return SignedUnit() * x; }
f32 FUN_0018c9a0(f32 a, f32 b) { return SignedUnit() * b + a; }

s32 FUN_002c6b58(s32* seed) {
  s32 d;
  if (seed) {
    d = *seed;
    if (d == 0) {
      *seed = 1;
      d = 1;
    }
  } else {
    d = static_cast<s32>(qr::guest::MinimalStandardSeed());
  }
  // The state is stored masked; this undoes the mask applied to the previous result.
  d = d ^ kMinimalStandardMask;
  const s32 q = d / 127773;
  const s32 r = d - q * 127773;
  // Computes 16807·d mod 2^31 - 1 without overflow, since 16807·127773 + 2836 is the modulus. d =
  // 127773 gives q = 1, r = 0, f = -2836, corrected to 2147480811.
  s32 f = r * 16807 - q * 2836;
  if (f < 0) f = f + 2147483647;
  const s32 result = f ^ kMinimalStandardMask;
  if (seed) {
    *seed = result;
  } else {
    qr::guest::MinimalStandardSeed() = static_cast<u32>(result);
  }
  return result;
}

f32 RandomFloat01(u64* seed) {
  const u64 s = *seed * 1664525ull + 1013904223ull;
  *seed = s;
  // The low 23 bits become the mantissa of a float in [1, 2); subtracting 1 gives [0, 1).
  return Bits(0x3F800000u | (static_cast<u32>(s) & 0x007FFFFFu)) - 1.0f;
}

QR_RETAIL_PORT(0x0018C788, FUN_0018c788);
QR_RETAIL_PORT(0x0018C880, FUN_0018c880);
QR_RETAIL_PORT(0x0018C910, FUN_0018c910);
QR_RETAIL_PORT(0x0018C950, FUN_0018c950);
QR_RETAIL_PORT(0x0018C9A0, FUN_0018c9a0);
QR_RETAIL_PORT(0x002C6B58, FUN_002c6b58);
