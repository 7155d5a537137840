// The character's trigger touches: each frame the instances whose hulls touch the character's are
// compared with last frame's (the sorted reference set at CharacterAgent +272, at most 32); every
// trigger touched is told so each frame and once when it is no longer touched, and the touched
// camera hints compete by priority for the character's follow camera. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct CameraNode;
struct FollowCamera;
struct InstanceContext;
struct PlayableCharacterContext;

// The frame's tracking: nothing without a follow-camera node, nor for a type-4 character unless
// the game controller's bits 0xF00 of +1284 are 0x400.
void FUN_00131290(PlayableCharacterContext* character);
// Starts a frame's hint choice: last frame's choice kept as the previous one, none current.
// Also known as `CameraChoice::Begin`.
void FUN_0015e948(FollowCamera* choice);
// One instance touched (touching 1) or no longer touched (touching 0): its trigger told (a
// player-only trigger only for the current player character); with no trigger, a touched enabled
// camera hint offered.
void FUN_00131188(PlayableCharacterContext* character, FollowCamera* choice,
                  InstanceContext* instance, u32 touching);
// Offers a camera hint: below this frame's priority refused, equal refused unless it was last
// frame's choice; taken when the follow camera accepts it for the character.
// Also known as `CameraChoice::Offer`.
void FUN_0015e960(FollowCamera* choice, CameraNode* hint, s32 priority,
                  PlayableCharacterContext* character);
