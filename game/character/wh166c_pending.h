// What the ground steppers and the movement update call of the ground contact, limb push-out and
// body interaction code: the ground record and its outcomes after a step, the moving hull's carry,
// the ground surface, the squeeze and crush tests, the bounce, the limb push-out and the body
// interaction step. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionSurface;
struct ContactSet;
struct PlayableCharacterContext;

// Records the ground from a step's final resolve (`contact` the volume index, -1 none).
void FUN_00138700(PlayableCharacterContext* agent, s32 contact, const Vector4* point, const Vector4* move,
                  const Vector4* normal, ContactSet* set);
// True when a moving hull carried the character: `carry` its displacement, `yaw` its turn (radians).
bool FUN_00135730(PlayableCharacterContext* agent, Vector4* carry, f32* yaw);
// The ground surface record, 0 for none.
CollisionSurface* FUN_00135650(PlayableCharacterContext* agent);
// The reactions after a step: surface messages, touch reports, the water test, the wall grab.
void FUN_00135a68(PlayableCharacterContext* agent, ContactSet* set);
void FUN_001358d0(PlayableCharacterContext* agent, ContactSet* set);
void FUN_00135bc8(PlayableCharacterContext* agent, ContactSet* set);
void FUN_00135d90(PlayableCharacterContext* agent, ContactSet* set);
// True when no squeezing object took the squeeze.
bool FUN_001363e8(PlayableCharacterContext* agent, ContactSet* set);
// The co-op partner's squeeze test.
void FUN_001365e8_n32(PlayableCharacterContext* agent, ContactSet* set, const Vector4* point, f32 push_length);
// Adds to the squeeze counter and crushes at its limit.
void FUN_00136740(PlayableCharacterContext* agent);
// Bounces the velocity at record +64..+72 off the unit normal with the restitution.
void FUN_001604b8_n32(void* record, const Vector4* normal, f32 restitution);
// The limb push-out: `out` receives the move adjusted by the limbs' smoothed push.
void FUN_00138b00_n32(PlayableCharacterContext* agent, const Vector4* move, Vector4* out, f32 dt);
// The body interaction step of a movement substep of `dt` seconds.
void FUN_00134780_n32(PlayableCharacterContext* agent, ContactSet* set, f32 dt);
