// The shadow commands (187-192: a slot's shadow level, its circle, capsule and plain shapes, the
// shown slot, a slot emptied) and two node-value commands (194: the agent's sound range, 203: its
// body's mass). Slot numbers come from script data: above 3 a slot command does nothing. Game
// fiber only.
#pragma once

#include "game/script/script_objects.h"

struct BehaviourRunner;
struct ExecutionState;
struct GameNode;
struct TimeClock;
struct TokenListRef;

void Cmd187_SetShadow_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd188_SetShadowCircle_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd189_SetShadowMesh_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd190_SetShadowRectangle_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd191_ShadowToggle_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd192_SetNode10Slot_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd194_SetNodeBytes168_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd203_ScaleModelNode_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

void Cmd187_SetShadow_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd188_SetShadowCircle_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd189_SetShadowMesh_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd190_SetShadowRectangle_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd191_ShadowToggle_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd192_SetNode10Slot_ExecuteOn(ScriptCommand* command, GameNode* node);

// The Executes: 187-192 forward to their ExecuteOn with the runner's agent node.
void Cmd187_SetShadow_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                              ExecutionState* level);
void Cmd188_SetShadowCircle_Execute(ScriptCommand* command, TimeClock* clock,
                                    BehaviourRunner* runner, ExecutionState* level);
void Cmd189_SetShadowMesh_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
void Cmd190_SetShadowRectangle_Execute(ScriptCommand* command, TimeClock* clock,
                                       BehaviourRunner* runner, ExecutionState* level);
void Cmd191_ShadowToggle_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                 ExecutionState* level);
void Cmd192_SetNode10Slot_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
void Cmd194_SetNodeBytes168_Execute(ScriptCommand* command, TimeClock* clock,
                                    BehaviourRunner* runner, ExecutionState* level);
void Cmd203_ScaleModelNode_Execute(ScriptCommand* command, TimeClock* clock,
                                   BehaviourRunner* runner, ExecutionState* level);
