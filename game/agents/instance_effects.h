// An agent's instance effects: the effect definitions its particle set holds (script or title data)
// and their evaluation each full frame: a trigger test, the emitter kept, made or released, and on
// a firing trigger the sound, decals, camera shake and trigger message. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct InstanceNodeType0;
struct TimeClock;

inline constexpr u32 kEffectSoundSlots = 9;  // the sound slot indices at +14..+31

// An effect definition (112 bytes). Flag bits of `flags` by number: 0-3 trigger kind; 10-13
// emission frame (0 the joint, 1 the node's own placement, 2 the object's placement); 18 and 19-22
// the emission-point mode; 23-25 value 1 a positional sound; 26 the period from the motion vector
// (kind 1) or a minimum interval (kind 3); 27 pitch x `threshold`; 32 also shake the camera; 34
// volume from `volume`; 35 pitch from `pitch`; 36 pitch spread; 37 the offset applies; 38-45 the
// ground contact kind of the surface lookup (255 none); 46-49 sound slots to choose from; 53 the
// emitter follows its transform by pointer; 54-57 scattered decals; 58 no surface sound.
struct EffectDef {
  u64 flags;
  s32 surface_filter;                // +8 -1 any, else the ground surface it needs
  u16 particle_kind;                 // +12 0xFFFF none
  u16 sound_slots[kEffectSoundSlots];  // +14 the game object's sound slots, 0xFFFF each
  s16 message;                       // +32 trigger message, -1 none
  u8 joint;                          // +34 key point of the emission point, 63 the origin
  u8 unused_23[1];
  f32 threshold;                     // +36 kinds 3 and 4 (negative: below), the pitch factor
  f32 period;                        // +40 kind 1, seconds
  f32 jitter;                        // +44 seconds
  f32 unused_30;
  f32 shake_a;                       // +52 directed shake strengths
  f32 shake_b;                       // +56
  f32 shake_point;                   // +60 point shake strength
  f32 unused_40;
  f32 shake_range;                   // +68
  f32 volume;                        // +72
  f32 pitch_spread;                  // +76
  f32 pitch;                         // +80
  f32 progress;                      // +84 kind 7
  f32 scale_threshold;               // +88 kind 8, and where the volume starts to rise
  f32 rate;                          // +92 kind 1's rate, kind 3's interval, the decal scatter
  Vector4 offset;                    // +96
};
static_assert(offsetof(EffectDef, sound_slots) == 14);
static_assert(offsetof(EffectDef, message) == 32);
static_assert(offsetof(EffectDef, threshold) == 36);
static_assert(offsetof(EffectDef, shake_a) == 52);
static_assert(offsetof(EffectDef, shake_range) == 68);
static_assert(offsetof(EffectDef, rate) == 92);
static_assert(sizeof(EffectDef) == 112);

namespace effect_flag {
inline constexpr u64 kTriggerKind = 0xF;
inline constexpr u32 kFrameShift = 10;
inline constexpr u64 kPeriodFromMotion = 1ull << 26;
inline constexpr u64 kPitchTimesThreshold = 1ull << 27;
inline constexpr u64 kShake = 1ull << 32;
inline constexpr u64 kVolumeGiven = 1ull << 34;
inline constexpr u64 kPitchGiven = 1ull << 35;
inline constexpr u64 kPitchSpread = 1ull << 36;
inline constexpr u64 kOffset = 1ull << 37;
inline constexpr u32 kContactKindShift = 38;
inline constexpr u32 kSoundCountShift = 46;
inline constexpr u64 kFollowByPointer = 1ull << 53;
inline constexpr u32 kDecalCountShift = 54;
inline constexpr u64 kNoSurfaceSound = 1ull << 58;
}  // namespace effect_flag

// The definition's defaults: no particle, sound or message, any surface, the origin's key point,
// volume and pitch 1.0, flags 0x4010 with contact kind 255 (bits 29-31 and 59-63 kept).
EffectDef* FUN_00235060(EffectDef* d);
// One slot's evaluation for the agent (its set at +260, whose +104 names the slot's state word):
// the handle the slot keeps afterwards (-1 none).
s32 FUN_002352b0(const EffectDef* d, TimeClock* clock, InstanceNodeType0* node, s32 handle);
// The animation trigger (kind 7) alone: 1 once when the base animation's progress is below the
// definition's threshold, with `state` marking it fired until the progress passes the threshold
// again; 0 without a model or an animator. The clock is not read.
u32 FUN_00236220(const EffectDef* d, const TimeClock* clock, InstanceNodeType0* node, u32* state);
// One decal from the 64-byte descriptor, or (bits 54-57) that many, each moved in x and z by up to
// the scatter radius (+92).
void FUN_00236090(const EffectDef* d, const Matrix4x4* descriptor, ChunkData* chunk);
