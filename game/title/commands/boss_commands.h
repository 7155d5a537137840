// The boss-mode commands (638 on, 639 health, 640 off, 646 the gauge's second icon) and the
// Thumpgrub minigame commands (596 start, 597 count, 598 end): they read their payloads and hand
// over to the game controller's boss-mode, minigame and HUD-icon services (the services' answers
// are dropped: nothing reads them). Without a game controller they do nothing. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd638_EnableBossMode_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd638_EnableBossMode_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd639_DamageBoss_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                              ExecutionState* level);
void Cmd639_DamageBoss_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd640_ExitBossMode_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                ExecutionState* level);
void Cmd646_RequestOgiSlot_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd646_RequestOgiSlot_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

void Cmd596_StartThumpgrub_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd596_StartThumpgrub_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd597_ProgressThumpgrub_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);
void Cmd597_ProgressThumpgrub_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd598_EndThumpgrub_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                ExecutionState* level);
