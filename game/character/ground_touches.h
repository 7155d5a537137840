// The character's ground surface (shared with a co-op follower), letting go of a hull it stands
// on, whether it stands on an instance, and the notifications that tell a touched instance who
// touched it and how. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionSurface;
struct ContactSet;
struct GameNode;
struct InstanceContext;
struct PlayableCharacterContext;

// The surface (0 none) becomes the character's and, down a leader's links, its followers'; the
// model node's +304 takes the surface's code (-1 none). Answers the last model node.
GameNode* FUN_0013f5c8(PlayableCharacterContext* character, CollisionSurface* surface);
// Lets go of the hull stood on (ground kinds 0x200 and 0x300 only), the follower's surface too.
void CharacterAgent_LetGoOfStanding(PlayableCharacterContext* character);
// On an instance's hull: 1 when `instance` is the one stood on (0 matches a reference that went).
s32 FUN_0013f748(PlayableCharacterContext* character, InstanceContext* instance);
// The touch notification: a code by the toucher's state and the contact normal, told to the touched
// instance (and back, between two characters).
void FUN_00132018(PlayableCharacterContext* character, InstanceContext* touched,
                  const Vector4* normal);
// The plain form: one notification, 4 from above, 5 from below, else 3.
void FUN_00132748(PlayableCharacterContext* character, InstanceContext* touched,
                  const Vector4* normal);
// The plain form with the normal taken from the direction of the touch and the velocity `v`.
void FUN_001377c8(PlayableCharacterContext* character, InstanceContext* touched, u32 unused,
                  const Vector4* v, const Vector4* direction);
// The code FUN_00132018 would choose, 15 and 16 for its double notifications.
u32 FUN_00131f20(PlayableCharacterContext* character, const Vector4* normal);
// The mask word of the instance's object (the instance flags of its main node's object context's
// holder, by collision bit number); false, `mask` untouched, without a main node, context or
// holder.
bool ObjectMaskWord(InstanceContext* instance, u32* mask);
// Marks passable (kVolumeDetectOnly) each instance volume of the set's solid list whose object's
// instance flags lack bit `kind_bit`, or have it while the instance is a character in motion mode
// 13 or 14. Nothing for bit 0, or a bit number past the word.
void FUN_00135568(PlayableCharacterContext* unused, ContactSet* set, u32 kind_bit);
