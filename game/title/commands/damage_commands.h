// The damage and hit-point commands: contact messages (a damage-kind mask and an amount) sent to
// the instances in a volume or a damage hull (514 and 546), to the originator (563) or to what
// touches the acting instance's own hulls (617), and hit points written directly (528, 529), with
// their token parsers (514's token by token). What a receiver does with a message is its own
// class's. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/script/commands/title_command_frame.h"

void Cmd514_CreateDamage_ExecuteOn(ScriptCommand* command, GameNode* node);
// The per-token parse (class-table entry 7): tags 169, 566 and 205, every other tag to the base's.
void FUN_0011fa18(ScriptCommand* command, const ScriptToken* token);
// The damage base's per-token parse: offset, options, kind keywords, amount and value.
void FUN_0010e088(ScriptCommand* command, const ScriptToken* token);
// The damage base's size (48 bytes), the base class's GetSize.
u32 CreateDamageBaseSize(ScriptCommand* command);

void Cmd563_DamageOriginator_Execute(ScriptCommand* command, TimeClock* clock,
                                     BehaviourRunner* runner, ExecutionState* level);
void Cmd563_DamageOriginator_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd617_HitInstancesInBoxes_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd617_HitInstancesInBoxes_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd528_ReduceHitPoints_Execute(ScriptCommand* command, TimeClock* clock,
                                    BehaviourRunner* runner, ExecutionState* level);
void Cmd528_ReduceHitPoints_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd529_SetHitPoints_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                 ExecutionState* level);
void Cmd529_SetHitPoints_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

struct InstanceContext;
// The squared distance from the centre of the instance's world box to `to`.
f32 BoxCentreDistanceSquared(InstanceContext* c, const Vector4& to);
