// The look controller's frames (the LookController at +188 of every type but 4): the look point
// from the head tracker's target, the camera's look input, a pitch and a yaw angle moved by damped
// springs within their limits, and five look joints that follow their shares of the two angles at
// at most 1.6 radians a second. A held look relaxes toward straight ahead. Game fiber only.
#pragma once

#include "game/character/character_blocks.h"

struct TimeClock;

// The part machine's look update: the look point and camera input taken, then the look step.
void FUN_001308c8(PlayableCharacterContext* character, TimeClock* clock);
// Stores the look point and whether there is a target.
void FUN_0015edc0(LookController* look, const Vector4* point, u8 has_target);
// The hold fields a carried body sets: its offsets along the character's x and z axes into +12 and
// +16, its size into +20, then `holding` into the raised-look mode byte +24.
void FUN_0015eda8_n32(LookController* look, u32 holding, f32 x_offset, f32 z_offset, f32 size);
// Stores the fixed look point (+128) and whether it is in use (+144); the type-5 hitbox contact
// keeps the gun's aim point there.
void FUN_0015edd0(LookController* look, const Vector4* point, u8 valid);
// The look step: relaxing while held, else (after joining the animation once) the angle step and
// the joints' approach to their targets; answers the character type or the relax step's answer.
s32 FUN_00147618(LookController* look, TimeClock* clock);
// The angle step; answers the yaw before clamping, or the hold time while held.
f32 FUN_00146d98(LookController* look, TimeClock* clock);
// Brings pitch and yaw toward 0 at 32 radians a second and the joints toward the normal targets;
// nothing before the controller joined the animation. Answers the character type.
s32 FUN_00147a88(LookController* look, TimeClock* clock);
