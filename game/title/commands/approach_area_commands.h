// The numbers the title's scripts test later: the player-approach counter (579), the agent's
// counted value and the count of agents holding one (648, 649), the current, highest and story
// areas of the game controller's mode word (534, 647) and the script global flag (624). Counter
// numbers and areas come from script data: counters past the 1,000 script counters or the 40 byte
// counters name nothing. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd579_CounterPositionOp579_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd579_CounterPositionOp579_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd648_SetNodeValue174_Execute(ScriptCommand* command, TimeClock* clock,
                                    BehaviourRunner* runner, ExecutionState* level);
void Cmd648_SetNodeValue174_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd649_ClearNodeValue174_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);
void Cmd534_SetGlobalProgression_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd647_SetGlobalProgression2_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
// Both area commands: a keyword stores its area (TokenArea), token 195 the tagged value at +16.
void AreaCommand_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd624_EnableVarPercept629_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
// The area of keywords 623-646 (-1 for 632 and any other keyword).
s32 TokenArea(u32 keyword);
