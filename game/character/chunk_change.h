// The playable character's answer when its instance is to cross a chunk link (its class operation
// at +80): a link into a chunk without a frame of its own is left to the ride, or refused on foot;
// otherwise every world-space point the character keeps is carried into the far chunk's frame,
// with its link, ride, joint entries and a type-1 character's carried instance. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct JointMotionPart;
struct LinkView;
struct PlayableCharacterContext;

// 1 when the character went along (its points carried; whatever the ride answered), the ride's
// answer for a link without a frame, 0 when a character on foot refuses (it hears event 41).
s32 FUN_0013be10(PlayableCharacterContext* agent, ChunkData* from, LinkView* link);
// The joint entries carried through the link: 0 when the link has no frame of its own, else 1 when
// every entry was carried.
s32 FUN_0015f470(JointMotionPart* part, u32 unused, LinkView* link);
