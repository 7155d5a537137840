// FinalBossWeaponsCommand (ids 641, 642, 643, 644 and 653; 36 bytes): binds the final boss's
// weapons to joints of its model, starts and stops their aiming, sets their target and tunes them,
// on the joint aim controller the acting node holds. Payload from script data: +12 u8 designator,
// +16 u32 sub-operation (0 bind, 1 stop aiming, 2 start aiming, 3 target, 4 tune; others nothing),
// +20 u32 weapon mask (bits 0-2), +24 f32 joint scale, +28 f32 turn rate, +32..+34 u8 joint ids.
// Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

// Sub-operations (+16).
inline constexpr u32 kWeaponsBind = 0;
inline constexpr u32 kWeaponsStopAiming = 1;
inline constexpr u32 kWeaponsStartAiming = 2;
inline constexpr u32 kWeaponsTarget = 3;
inline constexpr u32 kWeaponsTune = 4;

// Acts only on a kind-0 controller (a node without one changes nothing).
void Cmd641_FinalBossInitWeapons_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
// By the sub-operation already in the payload: 0 tags 307-309 the joint ids; 3 tag 199 the
// designator; 4 tag 89 the scale, 214 the rate; 1, 2 and 4 the keywords 291-293 weapons 0-2.
void Cmd641_FinalBossInitWeapons_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
