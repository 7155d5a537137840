// A wobble: a MotionBlock whose three axes each follow a wave of their own kind (sine, square,
// random, steady turn), optionally dying away. The wobble command's parser prepares the block
// (start phases, decay); the trajectory's per-axis motion steps take each axis's value here. The
// block comes from script data: kinds and sign rules are 3- and 2-bit fields, every value of them
// has a meaning. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

// The MotionBlock words a wobble uses (offsets from the block, which sits at +12 of the command).
struct WobbleBlock {
  f32 rate[3];       // +0 per axis, radians a second (2π / period); the square wave's
  f32 amplitude[3];  // +12
  f32 phase[3];      // +24 start phases, radians
  s32 mode_value;    // +36 token 153's value (wobble bits 26-27 set to 3); not read
  f32 decay_rate;    // +40 amplitude units a second; 0 none
  f32 duration;      // +44 seconds; 0 endless
  u8 bytes_30[56];
  u32 wobble;  // +104 kWobble* and the per-axis kind and sign fields
  u32 flags;   // +108
};
static_assert(offsetof(WobbleBlock, amplitude) == 12);
static_assert(offsetof(WobbleBlock, phase) == 24);
static_assert(offsetof(WobbleBlock, decay_rate) == 40);
static_assert(offsetof(WobbleBlock, duration) == 44);
static_assert(offsetof(WobbleBlock, wobble) == 104);
static_assert(offsetof(WobbleBlock, flags) == 108);

inline constexpr u32 kWobbleAngular = 1u << 12;  // amplitudes are angles: the small decay margin
inline constexpr u32 kWobbleDecays = 1u << 13;
inline constexpr u32 kWaveSine = 1, kWaveSquare = 2, kWaveSquareToo = 3, kWaveRandom = 4,
                     kWaveTurn = 5;
// The wave kind of axis 0-2 (bits 3-5, 6-8, 9-11) and its sign rule (bits 20-21, 22-23, 24-25).
inline u32 WobbleWave(u32 wobble, u32 axis) { return (wobble >> (3 + 3 * axis)) & 7u; }
inline u32 WobbleSignRule(u32 wobble, u32 axis) { return (wobble >> (20 + 2 * axis)) & 3u; }

// Completes a parsed wobble: the duration, amplitude 1.0 for every steady-turn axis, the decay
// rate (bit 13 set when `duration` is above 0, else rate 0 and bit 13 clear), and for every axis
// with a non-zero start displacement its phase from WobbleStartPhase, in radians.
// Also known as `FUN_0023f340_n32`.
void SetUpWobble(WobbleBlock* block, s32 down_x, s32 down_y, s32 down_z, f32 duration, f32 start_x,
                 f32 start_y, f32 start_z);
// The phase (16-bit units, truncated toward zero) at which a wave of `kind` and amplitude
// `amplitude` shows the displacement `start`, on its falling side when `down` is non-zero. The
// second argument is not read. Also known as `FUN_002362a8_n32`.
void WobbleStartPhase(s32* out, u32 spare, u32 kind, s32 down, f32 start, f32 amplitude);
// The value of axis X (Y, Z) of the block for the phase at `phase` (16-bit units) and magnitude
// `x`, its sign rule applied last. Also known as `FUN_0023f6b0_n32` (X), `FUN_0023f7c0_n32` (Y)
// and `FUN_0023f8d0_n32` (Z).
f32 WobbleAxisValue(const WobbleBlock* block, const s32* phase, f32 x);
f32 WobbleAxisValueY(const WobbleBlock* block, const s32* phase, f32 x);
f32 WobbleAxisValueZ(const WobbleBlock* block, const s32* phase, f32 x);
// Advances channel `channel`'s phase (16-bit units, kept modulo a turn) by its rate over `dt`
// seconds (the spin wave by amplitude x rate) and answers its value: the spin wave the phase in
// radians, the others as WobbleAxisValue; waveforms 0, 6 and 7 answer 0 without the sign rule.
f32 StepCycle(f32 dt, f32 amplitude, const WobbleBlock* block, s32* phase, u32 channel);
// StepCycle with its channel fixed: channel 0, 1 and 2 (retail 0x00236418, 0x002365A0, 0x00236728).
f32 StepCycleChannel0(f32 dt, f32 amplitude, const WobbleBlock* block, s32* phase);
f32 StepCycleChannel1(f32 dt, f32 amplitude, const WobbleBlock* block, s32* phase);
f32 StepCycleChannel2(f32 dt, f32 amplitude, const WobbleBlock* block, s32* phase);
// The decay rate (largest amplitude - margin) / duration, the margin 0.1 degree in radians when
// `angular` is non-zero, else 0.01.
f32 FUN_0023f650_n32(u32 angular, f32 duration, f32 a, f32 b, f32 c);
