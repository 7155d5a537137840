// The title's route and key-point commands: a short route planned by the chunk manager's route
// graph between the route points nearest the agent and a designated point (549), the key of the
// agent's key path that suits the player's led position (524), and flag switches of the route
// point nearest the agent (573). An agent without a key path, a chunk without a route network or
// a missing point leaves things as they are (549 still drops the old route). Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd549_GetShortRoute_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
void Cmd549_GetShortRoute_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd524_SetKeyNearestPlayer_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd524_SetKeyNearestPlayer_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd573_SetNearestPointFlags_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd573_SetNearestPointFlags_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// The short-route command's request flags from its option words C (+32) and K (+36).
u32 ShortRouteRequestFlags(u32 c, u32 k);
