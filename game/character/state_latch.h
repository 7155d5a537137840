// Steps of the part machine that act on the playable character as a whole: the state latch with
// the hurt blink, the ground snap of the standing hull, and the type-5 character's hitbox contact
// with the target kind its touch events carry. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;
struct PlayableCharacterContext;
struct TimeClock;

// The character's state word (+112): bits 0-3 the current state code, bits 4-7 the requested one.
inline constexpr u32 kNoStateRequest = 3;  // a request of 3 is no request
inline constexpr u32 kStateHurt = 1;       // blinking after a hit, for the duration at +120
inline constexpr u32 kStateSnap = 2;       // snapped to the ground before the frame's parts

// The timers step: a pending request becomes the current code (the stamp +116 restarted, even for
// the code already current); in the hurt state the knock-back pose ends after 0.3 s, a character
// with less than 3 health blinks (0.16 s shown in every 0.2 s), and at the end of the duration it
// is shown, its hurt-blink bit cleared and state 0 requested.
void FUN_001315e0(PlayableCharacterContext* character, TimeClock* clock);
// Sweeps the standing hull down from `lift` above the body's reference point over lift + reach: on
// ground the height offset becomes 0, the feet go to the landing point and the on-ground bit is
// set (1); else the place is left as it is and the bit cleared (0).
s32 FUN_00136800_n32(PlayableCharacterContext* character, f32 lift, f32 reach);
// A type-5 character's hitbox contact: every pair of a nearby instance's hull and one of the
// character's hulls that meet posts a touch event (code 6 for the character's hull 7, else 3) to
// that instance; with a gun, the gun's aim point goes to the look controller's fixed point.
void FUN_00136ae0(PlayableCharacterContext* character);
// The target kind a touch event from the character carries to `touched`: 0 for itself and for the
// follower it leads, 0x1000 for another character, else the first of its node-class bits 0x2000,
// 0x4000, 0x100000, 0x8000, 0x10000, 0x20000, 0x40000, 0x10 that it has, else 0.
u32 FUN_00131e40(PlayableCharacterContext* character, InstanceContext* touched);
