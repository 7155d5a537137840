// The ground steppers: one frame's move of a playable character through the world's collision.
// Each gathers the static triangles and hull volumes around the character into the global contact
// set, resolves the reference point (the place position raised by the body height offset) in three
// passes (platform push, slide, final move), caps the push, records the ground, resolves the body's
// points and runs the contact outcomes and the body interaction step. The co-op leader's stepper
// does the same in substeps over one gathering and also moves its carried partner's follow point.
// Game fiber only; the contact set is used by one step at a time.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct PlayableCharacterContext;

// One step: `move` (velocity x dt, at most 1 long), `turn_in` the wanted turn in radians,
// `turn_out` the total turn (the wanted turn plus a carrying platform's yaw), `collision_bit` the
// character's collision bit (0 none), `lift` the lowest-foot correction of the foot-height mode, dt
// in seconds.
void FUN_00139678_n32(PlayableCharacterContext* agent, const Vector4* move, const f32* turn_in,
                      f32* turn_out, u32 collision_bit, f32 lift, f32 dt);
// The co-op leader's step in `substeps` substeps (fewer than 1 count as 1); the partner's follow
// point is moved each substep.
void FUN_0013a470_n32(PlayableCharacterContext* agent, const Vector4* move, const f32* turn_in,
                      f32* turn_out, u32 collision_bit, s32 substeps, f32 dt);

// Turns the instance's place about Y by the 16-bit angle (refreshing the quaternion from a newer
// matrix first), the turn applied before the old rotation, and puts it on the moved list.
void TurnPlaceAboutY(InstanceContext* instance, s32 angle);
