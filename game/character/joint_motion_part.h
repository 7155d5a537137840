// The joint-motion part's frames (the part at +180 of every type but 4): swing joints that lag
// behind the body's motion on two smoothings, legs that follow the height and slope of the ground
// under each foot, a tilt joint that leans toward the ground's normal while crouching or crawling,
// and a squash-and-stretch scale spring. The update advances them; the joint callback, which the
// animation node calls while it builds the joints the part listens to, poses them. Game fiber only.
#pragma once

#include "game/character/character_blocks.h"

struct JointAnimator;
struct TimeClock;

// The world matrix of entry `entry` of the joint table of the character's animator, brought up to
// date; null without an animator or such a joint.
Matrix4x4* CharacterJointMatrix(PlayableCharacterContext* character, u32 entry);
// The animator of the character's model node (its +36), 0 without one.
u32 CharacterAnimator(PlayableCharacterContext* character);
// The part update: joins the animation on its first run, steps every entry (when the animator has
// joints), the foot probes and the scale spring.
void FUN_0014b640(JointMotionPart* part, TimeClock* clock);
// Sets the part's scale (+40) and stops its spring (+44 = 0). Also known as `SetPartSquash`.
void ProceduralJoints_SetSquash(JointMotionPart* part, f32 scale);
// One entry's step over `dt` seconds (swing and tilt joints; leg and scale joints do nothing here).
void FUN_0014bdc0_n32(JointEntry* entry, PlayableCharacterContext* character, f32 dt);
// The average ground normal (facing up) under the four corners of the character from its cached
// triangles; 0 and (0, 0, 0, 1) when none is under it.
s32 FUN_00138348(PlayableCharacterContext* character, Vector4* out);
// The four foot probes: the legs' height factors and the feet's slopes eased toward the ground
// found; answers the +X foot's slope.
f32 FUN_0014add0_n32(JointMotionPart* part, f32 dt);
// Poses `joint` (its matrix `matrix`) by the first entry that drives it; always 1.
s32 FUN_0014b7d0(JointMotionPart* part, JointAnimator* joint, Matrix4x4* matrix);
