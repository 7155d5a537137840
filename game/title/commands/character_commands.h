// The character slot and player mode commands: the mode word set (633), the controlled character
// switched (625), control given back and taken away (612, 613), characters made idle (659), a
// character's sound proxy (622), parked (605) and placed (616), the lead's home chunk (611), and
// character pairs linked (561) and broken (562), with their token parsers. Indices and selectors
// come from script data: 6 and above name no character, a linked-list position at or past the
// count names nothing. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

struct InstanceContext;

void Cmd633_SetPlayerMode_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
void Cmd633_SetPlayerMode_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd625_SwitchCharacter_Execute(ScriptCommand* command, TimeClock* clock,
                                    BehaviourRunner* runner, ExecutionState* level);
void Cmd625_SwitchCharacter_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd612_GameControllerOp612_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd613_DisablePlayerControl_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd659_TriggerCharacterEvent12_Execute(ScriptCommand* command, TimeClock* clock,
                                            BehaviourRunner* runner, ExecutionState* level);
void Cmd659_TriggerCharacterEvent12_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
// The idle event (12) queued on the character of `instance` (none without a class-12 node): the
// per-character step of MakeCharactersIdleCommand (FUN_00122c28).
void MakeCharactersIdleCommand_MakeIdle(ScriptCommand* command, InstanceContext* instance);
void Cmd622_CharacterSoundProxy_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd622_CharacterSoundProxy_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd605_DismissCharacter_Execute(ScriptCommand* command, TimeClock* clock,
                                     BehaviourRunner* runner, ExecutionState* level);
void Cmd616_PlaceCharacterInChunk_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
// The token parser of 605 and 616: tag 569 names the character.
void CharacterIndexParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd611_SetCharacterHomeChunk_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
void Cmd561_LinkToFocusCharacter_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd561_LinkToFocusCharacter_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd562_UnlinkCharacters_Execute(ScriptCommand* command, TimeClock* clock,
                                     BehaviourRunner* runner, ExecutionState* level);
