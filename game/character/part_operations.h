// The short operations of the character's joint entries, its joint-motion part and its look
// controller, and two of the character's own: the gravity step of its velocity and its body height
// offset. Most are reached through class tables (the animation node, the chunk change, the part
// updates). Game fiber only.
#pragma once

#include "game/character/character_blocks.h"

struct LinkView;

// Joint entries (each answers the entry): the defaults (two identical constructors), a swing joint
// (the defaults and its parameters), a leg, tilt or scale joint, the smoothing restarted, and the
// entry carried through a chunk link (1) when the link's byte +2 has bit 0x4, else 0 and unchanged.
JointEntry* FUN_0015f528(JointEntry* e);
JointEntry* FUN_0015f550(JointEntry* e);
JointEntry* FUN_0015f610_n32(JointEntry* e, s32 source, s32 driven, s32 first_slot, s32 second_slot,
                             s32 first_component, s32 second_component, f32 v0, f32 v1, f32 v2,
                             f32 v3, f32 v4, f32 v5, f32 v6);
JointEntry* FUN_0015f798(JointEntry* e, s32 joint);
JointEntry* FUN_0015f7a8_n32(JointEntry* e, s32 joint, f32 speed);
JointEntry* FUN_0015f7c0(JointEntry* e, s32 joint);
JointEntry* FUN_0015f860(JointEntry* e);
s32 FUN_0015f8d0(JointEntry* e, u32 ignored, LinkView* link);

// The joint-motion part listens to (FUN_0015f370) or stops listening to (FUN_0015f3f0) the
// animator's events of each entry's driven joint (its low byte), in entry order.
void FUN_0015f370(JointMotionPart* part, u32 animator);
void FUN_0015f3f0(JointMotionPart* part, u32 animator);

// The look controller's class table (operation 1 its destructor).
u32 LookControllerTable();
// Look controller: the reset (the limits +60..+79 and the registration byte kept) and the
// destructor (unregisters from the owner's animation node when registered; frees on bit 0).
void FUN_00147380(LookController* look);
void FUN_0015eb68(LookController* look, u32 flags);
// Each of the three angle words of `current` moves toward `target` by at most 1.6 x radians; the
// difference is the plain signed difference of the words.
void FUN_00147448_n32(s32* current, const s32* target, f32 x);

// The gravity step: only with gravity on and not on the ground, velocity += gravity scale x dt x
// the gravity vector.
void FUN_00140830_n32(PlayableCharacterContext* agent, f32 dt);
// The body height offset (+632).
f32 FUN_0013f910(const PlayableCharacterContext* agent);
