// What a walking character does to the physics bodies it meets after each movement substep has
// resolved it against the contact set: pushing bodies it walks into (shoving them while spinning),
// kicking them while sliding, weighing down bodies it stands on, and taking hold of, carrying,
// shoving and letting go of one body at a time. Bodies are the DynamicBody nodes (class 5) of the
// instances of the set's solid volumes. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ContactSet;
struct DynamicBody;
struct InstanceContext;
struct PlayableCharacterContext;

// The body interaction step of one movement substep of `dt` seconds, over the volumes of the set's
// solid list: the cooldowns run down, the held body is kept, let go, taken or carried (not in
// either co-op mode), the touched bodies are stood on, pushed or kicked, and the body the limb
// probes last pushed is pushed again.
void FUN_00134780_n32(PlayableCharacterContext* character, ContactSet* set, f32 dt);
// Kicks the body away from the character with a lift by the slide's strength; the slide loses its
// speed, and a held body that is kicked is let go.
void FUN_001330b0(PlayableCharacterContext* character, DynamicBody* body);
// Pushes the body with the character's velocity relative to it (`push` the resolution's share of
// the push, whose mostly vertical pushes do nothing); spinning also shoves it once a cooldown.
void FUN_001332d0(PlayableCharacterContext* character, DynamicBody* body, const Vector4* push);
// Weighs the body stood on down; a landing also gives it the character's velocity.
void FUN_00133900(PlayableCharacterContext* character, DynamicBody* body);
// Shoves the held body forward and spins it; the shove cooldown restarts.
void FUN_00133a88(PlayableCharacterContext* character);
// Keeps the held body while it is ahead, within reach and not pulled against, else lets it go.
void FUN_00133c58(PlayableCharacterContext* character);
// Takes hold of the last of the `count` instances of `list` that is holdable and ahead of a
// character walking on the ground.
void FUN_00133f60(PlayableCharacterContext* character, InstanceContext* const* list, s32 count);
// Pulls the held body toward the point ahead of the character at the hold distance, and tells the
// look controller where it is; a body that lags too far is let go.
void FUN_00134288(PlayableCharacterContext* character);
