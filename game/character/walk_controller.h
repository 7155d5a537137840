// The playable character's walking: the WalkController's walk states (held still, standing,
// turning in place, walking, running, sidestepping, airborne, the pose-9 mode, a speed or vector
// blend), the frame's forward, side and turn-rate requests they claim, and the walk events; and the
// launch with a velocity that the jump, walking and ride share. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceCreationHelperPlayableCharacter;
struct JumpController;
struct PlayableCharacterContext;
struct TimeClock;
struct WalkController;

// The walking part of a frame: the walk step on the move, side and turn inputs (none in the
// disabled mode), then the walk bits 0x400, 0x800 and 0x1000 of the CharacterPart's +28.
s32 FUN_0012f8c0(PlayableCharacterContext* agent, TimeClock* clock,
                 InstanceCreationHelperPlayableCharacter* body);
// 1 when the character's float property 8 (the sidestep speed) is not 0.
s32 FUN_00160640(const WalkController* w);
// One walk step; 1 when walking or running.
s32 FUN_0014fdf8_n32(WalkController* w, TimeClock* clock, const Vector4* move, f32 side, f32 turn);
// The next walk state (0 keeps it), with its walk event.
s32 FUN_0014efe0_n32(WalkController* w, TimeClock* clock, f32 stick, f32 side);
// The turn rate of the frame (+148): onto the face target when there is one, else by the turn input
// within `limit` units a second.
void FUN_0014f330_n32(WalkController* w, TimeClock* clock, const s32* limit, f32 turn);
// Claims the frame's forward, side and turn requests: straight ahead, or along the move direction.
s32 FUN_0014f628(WalkController* w, s32 straight);
void FUN_0014f778_n32(WalkController* w, TimeClock* clock, s32* next, s32 unused, f32 side);
s32 FUN_0014fb10_n32(WalkController* w, TimeClock* clock, s32* next, f32 stick, f32 side);
// Requests the speed blend: from `start` to `end` over `ticks` (0: untimed, held until the
// next-state choice allows).
void FUN_00160420_n32(WalkController* w, s32 ticks, f32 start, f32 end);
// Requests the vector blend from `start` to `end` over `ticks`.
void FUN_00160468(WalkController* w, const Vector4* start, const Vector4* end, s32 ticks);
// 1 when the character is pad-driven (type 4, or its button-bindings node's flag).
s32 FUN_0013fc88(PlayableCharacterContext* agent);
// The character's running speed (float property 7), else its walking speed (6).
f32 FUN_00160250(const WalkController* w);

// Launches the character with `velocity` (in its own frame when `local`): the part along its up
// axis goes to the jump controller with `event` (its low byte) and `gravity`, the rest to a vector
// blend, and the whole velocity to the ride.
void CharacterAgent_PushBack(PlayableCharacterContext* agent, const Vector4* velocity, u32 event,
                             u32 local, f32 gravity);
// Requests a launch of the jump controller.
void FUN_0015ee48_n32(JumpController* c, u32 event, f32 speed, f32 gravity);
