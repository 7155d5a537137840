// The velocity, circling and warp commands: a velocity handed to a chosen instance or to every
// instance along a swept segment (523), to the agent itself (526) or to the body its character
// holds (580), the player's circling of the
// agent counted (578), and a character agent carried to the chunk link towards the player (600),
// with their token parsers. Receivers, counters and links come from script data and the world; a
// missing one ends the command without effect. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

struct InstanceContext;

// The velocity block of `command` read for `giver` and handed to `receiver`'s Agent (entry 21,
// through the EABI trampoline) with the gravity. A displacement beyond 5e-5 with a positive gravity
// and height launches to reach it at the top of the arc; otherwise the given velocity is used.
void ApplyVelocity(ScriptCommand* command, InstanceContext* giver, InstanceContext* receiver);
// The per-token parsers of 526 and 523 (entry 7; FUN_0010c758 and FUN_0011efb8).
void ApplyVelocityToSelfCommand_ParseToken(ScriptCommand* command, const ScriptToken* token);
void ApplyVelocityCommand_ParseToken(ScriptCommand* command, const ScriptToken* token);
void Cmd523_ApplyVelocity_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
void Cmd526_ApplyVelocityToSelf_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
// The velocity (payload +16..+31, in the agent's frame) pushed on the body of the object the
// agent's character holds, at that object's node position.
void Cmd580_ApplyVelocityToHeldBody_Execute(ScriptCommand* command, TimeClock* clock,
                                            BehaviourRunner* runner, ExecutionState* level);
void Cmd580_ApplyVelocityToHeldBody_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd578_CharacterOp578_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
void Cmd578_CharacterOp578_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd600_WarpToChunkLinkTowardsPlayer_Execute(ScriptCommand* command, TimeClock* clock,
                                                 BehaviourRunner* runner, ExecutionState* level);
