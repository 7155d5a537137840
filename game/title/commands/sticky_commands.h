// The commands that change the agent's own state records: the sticky state of its motion block
// (577 on, 581 normal, 614 stop), the object flags of attacks taken (587), its body node's flags
// (630), its grass bit (527), and the push back of its character (533), with their token parsers.
// A record or node the agent lacks leaves everything unchanged; only 577 makes its record. Game
// fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd577_BecomeSticky_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                 ExecutionState* level);
void Cmd577_BecomeSticky_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd581_BecomeNormal_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                 ExecutionState* level);
void Cmd581_BecomeNormal_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd614_SetNode120Flag_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd614_SetNode120Flag_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd587_SetObjectFlags587_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);
void Cmd587_SetObjectFlags587_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd630_SetNode5Flags_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd630_SetNode5Flags_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd527_SetPipoloGrass_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd527_SetPipoloGrass_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd533_NowGoBackCollidable_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd533_NowGoBackCollidable_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
