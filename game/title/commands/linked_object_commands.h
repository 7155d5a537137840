// The commands over the agent instance's linked instances (its attachment node, class 6): event 1
// to the linked furniture (551, 552), the linked agents attached and released (553, 554), the
// linked spot nearest the player with claimed spots spread (632) and the focus on the linked object
// in the camera's view (637). Lists and positions come from script and level data: a list is read
// up to the 16 entries the node holds, empty entries are never chosen, and a position range is
// kept inside the list. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

struct AttachmentNode;

void OpenOrCloseAllLinkedFurniture_Execute(ScriptCommand* command, TimeClock* clock,
                                           BehaviourRunner* runner, ExecutionState* level);
void Cmd553_AttachAllLinkedAgents_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
void Cmd553_AttachAllLinkedAgents_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd554_DetachAllLinkedAgents_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
void Cmd632_SetLinkedObjectNearestPlayer_Execute(ScriptCommand* command, TimeClock* clock,
                                                 BehaviourRunner* runner, ExecutionState* level);
void Cmd632_SetLinkedObjectNearestPlayer_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd637_LinkedObjectNearestPlayerOp637_Execute(ScriptCommand* command, TimeClock* clock,
                                                   BehaviourRunner* runner, ExecutionState* level);

// The first index from `start` (itself first) walking |steps| entries toward the sign of `steps`
// (down for steps <= 0), within the list, whose claimed bit (instance flag 0x100) equals `want`;
// -1 when none. Empty entries match neither.
s32 FindLinked(u32 ignored, u32 want, s32 start, s32 steps, AttachmentNode* node);
// The claimed entries of the command's position range.
u32 CountTakenLinked(ScriptCommand* command, AttachmentNode* node);
