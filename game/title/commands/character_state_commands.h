// The agent and player state switches: the agent's presence and flags (515), the player's inputs
// (521), its script flag (615), its dead mark (660), a fall (604) and what it holds (599), with
// their token parsers; and the character commands' module start-up values. A switch set is a u32 in
// which bit k names switch k and bit 16 + k says it is switched off. Nodes, characters and records
// a command needs and does not find leave everything as it was. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd515_SetAgent_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                             ExecutionState* level);
void Cmd515_SetAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd521_SetPlayerInput_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd521_SetPlayerInput_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd615_SetPlayerFlag57_Execute(ScriptCommand* command, TimeClock* clock,
                                    BehaviourRunner* runner, ExecutionState* level);
void Cmd615_SetPlayerFlag57_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd660_ClearPlayerFlag14_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);
void Cmd604_ResetCharacterFall_Execute(ScriptCommand* command, TimeClock* clock,
                                       BehaviourRunner* runner, ExecutionState* level);
void Cmd599_ReleasePlayerHold_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);

// The character commands' file-scope values (1.0, 0.01, 0.0, 2.0, the angle of pi/4) and the
// shared pyramid hull's header cleared. The static-initialisation form acts only for (1, 0xFFFF);
// the global-constructor form always. The game's start-up calls them with the module-start
// routines (game/script/context_refs.h).
void InitCharacterCommandsModule(s32 initialise, s32 priority);
void ConstructCharacterCommandsModule();
// The same for the condition checks' values (1.0, 0.01, 0.0, 2.0, the angle of pi/4), which are
// the character's tuning: the global-constructor form hands its three float arguments through to
// the static-initialisation form with (1, 0xFFFF); the values written do not depend on them. The
// constructor is also known as `FUN_0012d500` (the character's tuning reset).
void InitConditionChecksModule(s32 initialise, s32 priority, f32 a = 0.0f, f32 b = 0.0f,
                               f32 c = 0.0f);
void ConstructConditionChecksModule(f32 a = 0.0f, f32 b = 0.0f, f32 c = 0.0f);
