// The bottom text and screen fade commands (603 and 657 fill the bottom text, 608 clears it, 619
// and 620 switch the HUD's bottom-text layout, 602 fades the screen overlay) and the cutscene,
// movie and credits requests (589, 590, 634, 654). They write the game controller's bottom-text
// and fade fields, start HUD group fades and call the game flow; without a game controller they do
// nothing. Text indices, types and times come from script data. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

// Packs (R, G, B) as bytes of x 192 each (toward zero, low 8 bits; 0 past the s32 range) with
// alpha 128 in byte 3 (FUN_0011bea0_n32).
u32 MakeColour(f32 red, f32 green, f32 blue);

void Cmd603_DisplayBottomText_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);
void Cmd603_DisplayBottomText_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd657_DisplayBottomTextInstance_Execute(ScriptCommand* command, TimeClock* clock,
                                              BehaviourRunner* runner, ExecutionState* level);
void Cmd657_DisplayBottomTextInstance_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd608_ClearBottomText_Execute(ScriptCommand* command, TimeClock* clock,
                                    BehaviourRunner* runner, ExecutionState* level);
void Cmd619_ShowBottomText_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd619_ShowBottomText_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd620_HideBottomText_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd620_HideBottomText_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd602_FadeoutScreen_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
void Cmd602_FadeoutScreen_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd589_CutsceneStart_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
void Cmd589_CutsceneStart_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd590_CutsceneEnd_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                ExecutionState* level);
void Cmd590_CutsceneEnd_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd634_PlayMovie_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                              ExecutionState* level);
void Cmd634_PlayMovie_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd654_PlayCredits_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                ExecutionState* level);
