// The title's focus and agent-reference commands: the focus from the player (556), from a
// character slot (576), from instances gathered around a designated point (557, 564, 565), from a
// ray cast (525) and from the route point nearest an instance (575); agent reference 1 and the
// focus position from the player (566, 567); switches of the focus instance's flags (558). Payloads
// come from script data: list counts, selectors and character indices outside their tables name
// nothing. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

struct InstanceContext;
struct InstanceNodeType0;

void Cmd557_RequestFocus_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                 ExecutionState* level);
void Cmd557_RequestFocus_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd525_RaycastFocusPosition_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd525_RaycastFocusPosition_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd575_SetFocusPositionToNearestPoint_Execute(ScriptCommand* command, TimeClock* clock,
                                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd575_SetFocusPositionToNearestPoint_ParseTokens(ScriptCommand* command,
                                                       TokenListRef* tokens);
void Cmd558_SetFocusProperties_Execute(ScriptCommand* command, TimeClock* clock,
                                       BehaviourRunner* runner, ExecutionState* level);
void Cmd558_SetFocusProperties_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd556_SetFocusToPlayer_Execute(ScriptCommand* command, TimeClock* clock,
                                     BehaviourRunner* runner, ExecutionState* level);
void Cmd576_SetFocusToGameActor_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd576_SetFocusToGameActor_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd566_SetAgentRef1ToPlayer_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd567_SetFocusPositionToPlayer_Execute(ScriptCommand* command, TimeClock* clock,
                                             BehaviourRunner* runner, ExecutionState* level);

// RequestFocusCommand's steps: whether the instance's type id is among list A's ids (list B's
// with `which_list`); the first candidate of list A (0 none); one of list A's candidates at random
// (0 none); the target stored in, or cleared from, the command's slot; the claim and the copy into
// agent reference 2.
bool RequestMatches(ScriptCommand* command, InstanceContext* instance, u32 which_list);
InstanceContext* FirstRequested(ScriptCommand* command, InstanceContext* const* candidates,
                                u32 count);
InstanceContext* RandomRequested(ScriptCommand* command, InstanceContext* const* candidates,
                                 u32 count);
void GiveRequested(ScriptCommand* command, InstanceContext* target, InstanceNodeType0* node);
void ForgetRequested(ScriptCommand* command, InstanceNodeType0* node);
void MarkRequested(ScriptCommand* command, InstanceContext* target, InstanceNodeType0* node);

// The instance in character slot `index` of the game controller, null for an index above 5, an
// empty slot or no controller.
InstanceContext* CharacterInSlot(u32 index);
