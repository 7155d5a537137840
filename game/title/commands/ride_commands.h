// The ride commands: the sliding ride (555), the fighting-ball ride (570), the hoverboard (571)
// and the wrestled creature (601) started through SetPlayerVehicle with the player mode word
// recording the ride and its characters; the ride ended (569), pushed (631), held and released
// (650, 651). Character indices and selectors come from script data (6 and above: none). A
// missing character, node, focus or ride makes a command do nothing. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd555_SetVehicleScuffglide_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd555_SetVehicleScuffglide_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd570_SetVehicleTumblefray_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd570_SetVehicleTumblefray_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd571_SetVehicleHoverboard_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd571_SetVehicleHoverboard_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd601_SetVehicleWrestleCreature_Execute(ScriptCommand* command, TimeClock* clock,
                                              BehaviourRunner* runner, ExecutionState* level);
void Cmd569_ExitVehicleMode_Execute(ScriptCommand* command, TimeClock* clock,
                                    BehaviourRunner* runner, ExecutionState* level);
void Cmd569_ExitVehicleMode_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd631_SetPlayerVehicleValue_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
void Cmd631_SetPlayerVehicleValue_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd650_SetCharacterFlag2_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);
void Cmd651_ClearCharacterFlag2_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
