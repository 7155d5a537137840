// What the projectile's aim from its holder uses of the playable character: the character's part
// data, its ride's motion, its motion state, the aim point its current part gives and the object it
// holds. The character code gives them their behaviour. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct PlayableCharacterContext;

// The motion of the character's ride into `out`: the ride's operation 9, `GetVelocity`, through its
// class table (game/vehicles/vehicle_base.cpp); `out` is left as it was by a ride without a body.
void RideMotion(u32 ride, Vector4* out);
// The low 5 bits of the first word of the character's state record.
u32 CharacterMotionState(PlayableCharacterContext* character);
// Writes an aim point and answers nonzero, or answers 0 when the character has none.
s32 GetPartAimPoint(PlayableCharacterContext* character, Vector4* out);
// The object the character's current part holds, null when none.
InstanceContext* GetPartHeldObject(PlayableCharacterContext* character);
