// The commands that configure the controller a node holds: SetMaskControllerIdsCommand (655, 40
// bytes), ResetMaskControllerCommand (656, 12 bytes), SetSplineControllerValuesCommand (658, 40
// bytes) and SetSkateControllerIdsCommand (661, 104 bytes). Each acts only when the acting node's
// controller has its kind. Payloads and tokens come from script data: every append stops where its
// list ends. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

// Payload of 655: +12 u16 x 12 trail-system ids, +36 u32 bits 0-3 their count. Execute appends
// them to the mask's id list (8 entries) and gives trail records 0-4 entries 2, 1, 0, 0 + 1 and
// 0 + 2, records 2-4 mask byte 5.
void Cmd655_SetMaskControllerIds_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
// Tag 21 appends an id.
void Cmd655_SetMaskControllerIds_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
// 656: hides the mask, destroys the owner's particle trails and sets the kind to 0, so that no
// kind-1 command reaches it again (the controller keeps running).
void Cmd656_ResetMaskController_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);

// Payload of 658: seven tagged floats at +12..+36 (tags 0, 1, 2, 24, 120, 317, 318), stored into
// the spline controller's +16..+24 and +32..+44 (+28 gets 1.0).
void Cmd658_SetSplineControllerValues_Execute(ScriptCommand* command, TimeClock* clock,
                                              BehaviourRunner* runner, ExecutionState* level);
void Cmd658_SetSplineControllerValues_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// Payload of 661: +12 u16 x 12 trail-system ids, +36 u16 x 32 sound slots (31 used: the count has
// five bits), +100 u32 counts (bits 0-3 ids, bits 4-8 slots) and bit 9 "always apply".
inline constexpr u32 kSkateIdsAlwaysApply = 0x200u;

void Cmd661_SetSkateControllerIds_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
// Tag 21 appends a trail-system id, tag 22 a sound slot, keyword 296 sets bit 9.
void Cmd661_SetSkateControllerIds_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
