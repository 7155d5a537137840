/*
 * Prepares a three-axis oscillation and steps it through time. SetUpWobble comes first: it fixes
 * the decay rate and turns start displacements into phases, which the block holds in radians.
 * After that a caller keeps a running phase per axis in 16-bit units, which StepCycle advances and
 * wraps before AxisValue turns it into a displacement. The block is only read while stepping, so
 * the moving state lives entirely in the caller's phase words.
 */
#include "game/agents/wobble.h"

#include "game/core/math/angles.h"
#include "game/core/math/random.h"
#include "game/core/math/vector.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

// A full turn is 65536 units, so this is 2π / 65536 and the next constant its inverse.
constexpr f32 kUnitsToRadians = 9.58738e-5f;
constexpr f32 kRadiansToUnits = 10430.378f;
constexpr f32 kTwoPi = 6.2831855f;
constexpr s32 kHalfTurn = 32768;
constexpr s32 kTurn = 65536;

f32 AxisValue(const WobbleBlock* block, u32 axis, const s32* phase, f32 x) {
  f32 value = 0.0f;
  switch (WobbleWave(block->wobble, axis)) {
    case kWaveSine: value = SinOfAngle(phase) * x; break;
    case kWaveSquare:
    case kWaveSquareToo: {
      // Out of range converts to -2^31, which counts as even.
      const s32 n = FloatToInt(static_cast<f32>(*phase) * kUnitsToRadians * block->rate[axis]);
      value = (n & 1) == 0 ? x : -x;
      break;
    }
    // Drawn afresh on each call; the phase has no influence.
    case kWaveRandom: value = GetRandFloat_(x); break;
    // The magnitude `x` is not applied to a steady turn: the angle itself is the value.
    case kWaveTurn: value = static_cast<f32>(*phase) * kUnitsToRadians; break;
    default: break;
  }
  // The sign is forced on the float's top bit: rule 1 makes the value negative, rule 2 positive,
  // and rules 0 and 3 leave it as it is.
  u32 bits = __builtin_bit_cast(u32, value);
  const u32 rule = WobbleSignRule(block->wobble, axis);
  if (rule == 1) bits |= 0x80000000u;
  if (rule == 2) bits &= 0x7FFFFFFFu;
  return __builtin_bit_cast(f32, bits);
}

}  // namespace

f32 FUN_0023f650_n32(u32 angular, f32 duration, f32 a, f32 b, f32 c) {
  const f32 margin = angular != 0 ? 0.0017453295f : 0.01f;
  f32 most = a > b ? a : b;
  if (c > most) most = c;
  // The largest amplitude shrinks to the margin, not to 0, over the duration: amplitudes 0.5, 2
  // and 1 over 4 seconds give (2 - 0.01) / 4 = 0.4975. The caller must pass a duration other than
  // 0.
  return (most - margin) / duration;
}

void WobbleStartPhase(s32* out, u32, u32 kind, s32 down, f32 start, f32 amplitude) {
  s32 units = 0;
  switch (kind) {
    case kWaveSine:
    case kWaveTurn:
      // The ratio is clamped because an arcsine exists only from -1 to 1. A start of 0.5 with
      // amplitude 1 gives about 5461 units (30 degrees); on the falling side it becomes 27307 (150
      // degrees), which has the same sine. A start of -0.5, rising, is lifted by a turn to 60075.
      ArcSin16_n32(&units, ClampFloat(start / amplitude, -1.0f, 1.0f));
      if (down != 0) units = kHalfTurn - units;
      if (start < 0.0f) units += kTurn;
      break;
    case kWaveSquare:
      units = start > 0.0f ? kHalfTurn : 0;  // pi radians
      break;
    case kWaveSquareToo:
      units = FloatToInt(start / amplitude * kRadiansToUnits);
      if (down != 0) units += kTurn;
      break;
    case kWaveRandom: units = FloatToInt(FUN_0018c910(kTwoPi) * kRadiansToUnits); break;
    default: break;
  }
  *out = units;
}

void SetUpWobble(WobbleBlock* block, s32 down_x, s32 down_y, s32 down_z, f32 duration, f32 start_x,
                 f32 start_y, f32 start_z) {
  block->duration = duration;
  u32 wobble = block->wobble;
  // Done before the decay rate is computed, since these amplitudes take part in its maximum.
  for (u32 axis = 0; axis < 3; ++axis) {
    if (WobbleWave(wobble, axis) == kWaveTurn) block->amplitude[axis] = 1.0f;
  }
  // Also keeps a zero duration out of the division.
  if (duration > 0.0f) {
    block->decay_rate = FUN_0023f650_n32(wobble & kWobbleAngular, duration, block->amplitude[0],
                                         block->amplitude[1], block->amplitude[2]);
    wobble |= kWobbleDecays;
  } else {
    block->decay_rate = 0.0f;
    wobble &= ~kWobbleDecays;
  }
  block->wobble = wobble;
  const s32 down[3] = {down_x, down_y, down_z};
  const f32 start[3] = {start_x, start_y, start_z};
  for (u32 axis = 0; axis < 3; ++axis) {
    // An axis without a start displacement keeps the phase already in the block, whatever its
    // wave.
    if (start[axis] == 0.0f) continue;
    s32 units = 0;
    WobbleStartPhase(&units, 0, WobbleWave(wobble, axis), down[axis], start[axis],
                     block->amplitude[axis]);
    block->phase[axis] = static_cast<f32>(units) * kUnitsToRadians;
  }
}

f32 StepCycle(f32 dt, f32 amplitude, const WobbleBlock* block, s32* phase, u32 channel) {
  const f32 rate = block->rate[channel];
  const u32 wave = WobbleWave(block->wobble, channel);
  // A steady turn has its speed scaled by the amplitude; the other waves apply amplitude to the
  // value instead. At rate 2π and dt 1/60 the advance is 1092.27 units, stored as 1092. The wrap
  // works for negative steps too: phase 100 with a step of -200 becomes 65436.
  const f32 advance = wave == kWaveTurn ? ((dt * amplitude) * rate) * gm::kRadiansToUnits
                                        : (rate * dt) * gm::kRadiansToUnits;
  // An advance out of the 32-bit range (or not a number) adds nothing.
  const s32 step = gm::Abs(advance) < 2147483648.0f ? FloatToInt(advance) : 0;
  *phase = static_cast<s32>((static_cast<u32>(*phase) + static_cast<u32>(step)) & 0xFFFFu);
  // The phase has already moved on by this point, even for a kind without a wave.
  if (wave < kWaveSine || wave > kWaveTurn) return 0.0f;
  return AxisValue(block, channel, phase, amplitude);
}

f32 StepCycleChannel0(f32 dt, f32 amplitude, const WobbleBlock* block, s32* phase) {
  return StepCycle(dt, amplitude, block, phase, 0);
}
f32 StepCycleChannel1(f32 dt, f32 amplitude, const WobbleBlock* block, s32* phase) {
  return StepCycle(dt, amplitude, block, phase, 1);
}
f32 StepCycleChannel2(f32 dt, f32 amplitude, const WobbleBlock* block, s32* phase) {
  return StepCycle(dt, amplitude, block, phase, 2);
}

// This and the two calls below evaluate a phase without advancing it.
f32 WobbleAxisValue(const WobbleBlock* block, const s32* phase, f32 x) {
  return AxisValue(block, 0, phase, x);
}
f32 WobbleAxisValueY(const WobbleBlock* block, const s32* phase, f32 x) {
  return AxisValue(block, 1, phase, x);
}
f32 WobbleAxisValueZ(const WobbleBlock* block, const s32* phase, f32 x) {
  return AxisValue(block, 2, phase, x);
}

QR_RETAIL_PORT(0x0023F340, SetUpWobble);
QR_RETAIL_PORT(0x002362A8, WobbleStartPhase);
QR_RETAIL_PORT(0x00236418, StepCycleChannel0);
QR_RETAIL_PORT(0x002365A0, StepCycleChannel1);
QR_RETAIL_PORT(0x00236728, StepCycleChannel2);
QR_RETAIL_PORT(0x0023F650, FUN_0023f650_n32);
QR_RETAIL_PORT(0x0023F6B0, WobbleAxisValue);
QR_RETAIL_PORT(0x0023F7C0, WobbleAxisValueY);
QR_RETAIL_PORT(0x0023F8D0, WobbleAxisValueZ);
