// CreateNodeControllerCommand (id 645, 16 bytes): makes one node controller for the agent node
// whose script runs and hands it to the node. Payload word +12: low byte the kind (0-3), bit 8 make
// one only when the node holds none. Tokens come from script data. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

inline constexpr u32 kCreateOnlyWithoutController = 0x100u;

void Cmd645_CreateNodeController_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
// Keywords: 253 sets bit 8; 666-669 make the kind 0-3, keeping the other bits.
void Cmd645_CreateNodeController_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
