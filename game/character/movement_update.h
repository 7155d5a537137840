// The playable character's movement update: the frame's wanted motion (the facing axes scaled by
// the CharacterPart's requests), steering, root-motion follow, gravity and turning made into one
// move, stepped by the ground or co-op leader stepper with the bookkeeping after it (landing, the
// body height offset, the slope speed ratio, the slide extension); a co-op follower is placed at
// the point its leader's stepper left for it instead. Also the small routines it uses: the lowest
// foot height, the body box fit, the position read, the collision bit and the follower's gait
// events. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CoopLink;
struct InstanceCreationHelperPlayableCharacter;
struct PlayableCharacterContext;

// The update of a frame of dt seconds; `grounded` the state word's bit 0x4 as the caller read it.
void FUN_00130268_n32(PlayableCharacterContext* agent, u32 grounded, f32 dt);
// One step of `move` (velocity x dt; cut to 1 unit) with the wanted `turn` (radians); `turn_out`
// the step's total turn (radians).
void FUN_0012fd08_n32(PlayableCharacterContext* agent,
                      InstanceCreationHelperPlayableCharacter* body, const Vector4* move,
                      f32* turn_out, u32 collision_bit, f32 dt, f32 turn);
// Steers the velocity toward `wanted`: by the ground surface's traction, or in the air within the
// air acceleration limit (horizontally only).
void FUN_00136168_n32(PlayableCharacterContext* agent, const Vector4* wanted, f32 dt);
// Root-motion follow: on the ground the horizontal velocity from the movement node's step since
// the frame's start, with `vertical_speed`; in the air only the vertical speed changes.
void FUN_0012e328_n32(PlayableCharacterContext* agent, u32 grounded, f32 vertical_speed);
// The lowest foot height relative to the reference point (joint-table entries 0, 5, 6 and 7; a
// missing entry counts as none, and 0 when the skeleton gives none).
f32 FUN_0012fa90(PlayableCharacterContext* agent);
// The character's place position (refreshed from a newer translation) into `out`.
void FUN_0013f8b0(PlayableCharacterContext* agent, Vector4* out);
// The collision bit number of the motion mode (0 none).
u32 FUN_00132fe8(PlayableCharacterContext* agent);
// The follower's gait events by its speed and heading; the event call's result (0 when none).
s32 FUN_0014e0a8(CoopLink* link, const Vector4* velocity, const Vector4* forward);
// Fits the collision box to the skeleton's joints 0 to 10 (not for type 5); nothing without one.
s32 FUN_00139510(PlayableCharacterContext* agent);
