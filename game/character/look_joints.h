// The look controller as a listener of the character's animation: it joins the animation for the
// look joints of its owner's type (0-4, or 0, 2, 4, 14 and 18 for type 5) and poses each while the
// skeleton is built: the look joints by their stored angles, and a type-5 head toward the look
// point at most 1.3 radians a second. Game fiber only.
#pragma once

#include "game/character/character_blocks.h"

struct JointAnimator;

// Joins (listens to the look joints of the owner's type, in order) and leaves the animator.
void FUN_0015ebd8(LookController* look, u32 animator);
void FUN_0015ecc0(LookController* look, u32 animator);
// Poses a listened joint (its matrix `matrix`); always 1.
s32 FUN_001480b8(LookController* look, JointAnimator* joint, Matrix4x4* matrix);
// The rotation, in the character's frame, that turns row `row` of the joint matrix (negated with
// `negate`) onto the direction from the joint to `target`; the identity when they are (nearly)
// parallel.
void FUN_00147dc0(LookController* look, const Matrix4x4* joint, s32 row, u32 negate,
                  const Vector4* target, Vector4* out);
// The vector part normalised and the fourth component scaled by the same factor.
void FUN_0015de60(Vector4* v);
