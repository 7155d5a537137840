// The crate commands: spilling a crate's contents (512), setting its count (518), setting off the
// crates stacked on it (519) and every crate of its chunk (522), with the token parsers of 512 and
// 518. A crate is an instance with a node of class 13, whose agent record is the crate's object
// context; its count is bits 2-9 of the agent's status word.
#pragma once

#include "game/script/commands/title_command_frame.h"

struct InstanceContext;
struct ObjectInstanceContextType2;

void Cmd512_CreateCrateContents_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd512_CreateCrateContents_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd518_SetCrate_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                             ExecutionState* level);
void Cmd518_SetCrate_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd519_TriggerBalancedCrateFalling_Execute(ScriptCommand* command, TimeClock* clock,
                                                BehaviourRunner* runner, ExecutionState* level);
void Cmd522_TriggerAllFulmoCrates_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);

// The contents of 512's payload spilled from the crate `context` (its crate agent `crate`): one
// item of the single-item type 0.5 above it, or a random count of the contents type thrown out
// around it, each later than the one before.
void FUN_0010d358(ScriptCommand* command, ObjectInstanceContextType2* crate,
                  InstanceContext* context);
