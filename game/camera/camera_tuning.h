// The camera's tuning constants written once at start-up (the 25 tuning angles with the camera
// shake, and the follow camera's angles, scalars and offset vectors with some of the character's),
// the view frustum's six planes and two small operations. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

// Tuning angle k (0..24): the word at 0x30A9A0 + 8 k.
s32* CameraTuningAngle(u32 k);
// Tuning global at guest address `address` (0x30A528..0x30A5D0, 8 bytes apart).
s32* CameraTuningWord(u32 address);

// The start-up initialisers: with (1, 0xFFFF) they write their values; any other pair writes
// nothing. The first fills the tuning angles, the camera shake and the ahead vector; the second
// the tuning globals, the default field of view word, the offset vectors and the first words of
// the character's sorted slots.
void InitCameraTuningAngles(s32 initialise, s32 priority);
void InitCameraTuningGlobals(s32 initialise, s32 priority);

// The six planes (near, four sides, far) of a view of `*field_of_view` angle units, the sides
// widened by `widen`.
void ViewFrustumPlanes(f32 near_distance, f32 far_distance, f32 aspect, f32 widen, Vector4* planes,
                       const s32* field_of_view);
// The quaternion's conjugate, normalised in place; a quaternion of no length becomes zeros.
void InvertRotation(Vector4* q);
// Whether a >= b - e / c, e the signed word at record +8: the division truncates, in 64 bits, and a
// zero divisor gives the quotient 0.
bool TimeReached(s32 a, const void* record, s32 b, s32 c);
