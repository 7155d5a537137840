// Operations several character parts share: whether the standing or low hull fits at a place (and
// the push out of what it meets), the characters at the two ends of a co-op link, the crouch stop
// test, and two integer-angle steps that the camera and HUD use too. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CoopLink;
struct InstanceContext;
struct PlayableCharacterContext;

// Whether the character's hull fits (no contact) at `position`, or at its own position when null,
// raised by its height offset. Kinds 3, 4 and 7 test the low hull, the others the standing one.
// With `push` a failed fit adds the push-out to the body's push vector; kind 0 with a `touch`
// record calls the character's touch operation for each instance met.
bool FUN_001380f0(PlayableCharacterContext* character, u32 kind, u32 push, const Vector4* touch,
                  const Vector4* position);
// The character of the link's +16 side (the leader, seen from a follower's link) and of its +12
// side (the follower, seen from a leader's link); null when the link, the reference or the node is
// absent. The first is also known as `CharacterLink::First`.
PlayableCharacterContext* CharacterLink_Leader(const CoopLink* link);
PlayableCharacterContext* CharacterLink_Second(const CoopLink* link);
// The character of a context (its class-12 node's +24), null when it has none.
PlayableCharacterContext* CharacterAgentOf(InstanceContext* context);
// Whether the body's byte +30 has any of bits 0x60 (the crouch part is stopped).
bool FUN_0013fb80(PlayableCharacterContext* character);
// *value := trunc(*value x factor) (0x80000000 when out of range).
void MultiplyAngle(s32* value, f32 factor);
// *angle += trunc(radians x 10430.378) (0x80000000 added when out of range).
void FUN_0015ddd0_n32(s32* angle, f32 radians);
