// The follow camera's value blenders (80 bytes, embedded in the positioner): a home value, a target
// and this frame's offset (the value in use is target + offset), moved each frame toward a window
// of allowed values at a rate (angles optionally eased), toward a desired value (pushed, or after
// an idle delay), or by analog input, optionally kept inside limits. `AngleBlender` holds 16-bit
// angle units in signed words (differences wrapped to 16 bits), `DistanceBlender` floats. Rates are
// per second; the frame event is the frame's clock (+4 time, +8 ticks this frame). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/clock.h"
#include "game/platform/module.h"

namespace blender_flag {
inline constexpr u32 kAutoReturn = 1u << 0;
inline constexpr u32 kMoving = 1u << 1;     // toward a window or a desired value this frame
inline constexpr u32 kPushed = 1u << 2;
inline constexpr u32 kActive = 1u << 3;     // Step does nothing while clear
inline constexpr u32 kMoved = 1u << 4;      // already moved this frame (Push or free input)
inline constexpr u32 kAtLow = 1u << 5;
inline constexpr u32 kAtHigh = 1u << 6;
inline constexpr u32 kAlternate = 1u << 7;  // window (and limit checks) = the alternate limits
inline constexpr u32 kAtFraction = 1u << 8; // window = one value at the window fraction
inline constexpr u32 kEased = 1u << 10;     // angle pushes eased by the sine of the gap
}  // namespace blender_flag

template <typename V>
struct ValueBlender {
  u32 flags;           // blender_flag bits
  f32 push_weight;     // +4 > 0: move toward the desired value at rate x weight this frame
  f32 input;           // +8 signed analog input; |x| <= 0.00005 is none
  V home;              // +12
  f32 fraction;        // +16 where target + offset lies between the low and high limits
  V target;            // +20
  V offset;            // +24 this frame's movement
  s32 return_delay;    // +28 ticks without input before auto-return
  s32 last_input_time; // +32 ticks
  V rate;              // +36
  V input_rate;        // +40 at full input
  V saved_rate;        // +44
  f32 window_fraction; // +48
  V low;               // +52
  V high;              // +56
  V alternate_low;     // +60
  V alternate_high;    // +64
  V previous;          // +68 the value at the last placement
  f32 scratch;         // +72
  u32 unused_4c;
};
using AngleBlender = ValueBlender<s32>;
using DistanceBlender = ValueBlender<f32>;
static_assert(offsetof(AngleBlender, fraction) == 16);
static_assert(offsetof(AngleBlender, rate) == 36);
static_assert(offsetof(AngleBlender, window_fraction) == 48);
static_assert(offsetof(AngleBlender, previous) == 68);
static_assert(sizeof(AngleBlender) == 80);
static_assert(sizeof(DistanceBlender) == 80);

// Home, limits and alternate limits := *value; rates 90 degrees; target home; flags 0 (the owner
// sets auto-return after).
void AngleBlenderConstruct(AngleBlender* b, const s32* value);
// Offset 0, target home, fraction of home between the limits (0.5 for equal limits); flags & 0x401.
f32 AngleBlenderReset(AngleBlender* b);
// Cuts back an offset that carries the target past a limit (the target itself is never moved);
// bits 5 and 6 and the fraction from the unclamped value.
void AngleBlenderKeepWithin(AngleBlender* b, const s32* low, const s32* high);
// The offset toward the window [low, high] this frame (at once: the edge); true when outside it.
bool AngleBlenderMoveToward(AngleBlender* b, const s32* low, const s32* high, bool at_once, f32 dt);
// offset := speed x dt, kept within the limits in force when `clamp`; true (bit 4 set), or bit 4
// when not active.
bool AngleBlenderPush(AngleBlender* b, const s32* speed, bool clamp, f32 dt);
// One frame: 0 when nothing moved it this frame, 1 (or Push's answer) when it moved.
s32 AngleBlenderStep(AngleBlender* b, const TimeClock* event, const s32* desired, bool clamp,
                     bool at_once);
// The rate that reaches the nearer window edge in `*ticks` (the distance itself with 0).
void AngleBlenderTimeToward(AngleBlender* b, const s32* ticks, const s32* low, const s32* high);

// Offset 0, target home, fraction of home between the limits (1e30 for limits within 0.00005).
void DistanceBlenderReset(DistanceBlender* b);
void DistanceBlenderKeepWithin(DistanceBlender* b, f32 low, f32 high);
s32 DistanceBlenderStep(DistanceBlender* b, const TimeClock* event, f32 desired, bool clamp,
                        bool at_once);
