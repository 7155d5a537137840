// The behaviour stack of a runner: level 0 runs the started behaviour, a state may call another
// behaviour one level deeper (up to level 7), and each evaluation walks the active levels from
// level 0, entering called behaviours and running the calling state's return body when the called
// one ends. Called behaviours come from discs and mods: ids and slots are bounded by the script
// table and the game object's slot array, and no level past 7 is entered. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BehaviourRunner;
struct ControlPacket;
struct ExecutionState;
struct GameObject;
struct InstanceNodeType0;
struct ScriptData;
struct ScriptState;
struct TimeClock;

// Evaluates level `index` (its record `level`) and everything below it.
void ExecuteBehaviourLevel(ExecutionState* level, BehaviourRunner* runner, TimeClock* clock,
                           u32 index, ControlPacket* finished);
// Level `index` (made on first entry) runs the behaviour `state` calls; depth = index.
void EnterChildBehaviour(BehaviourRunner* runner, u32 index, ScriptState* state);
// The ScriptData the state calls for the game object, 0 when none.
ScriptData* GetChildScriptDataToCall(const ScriptState* state, const GameObject* object);
// Stores the script id of the object's slot (0xFFFF: none, a slot past the array or no array).
u16* GetScriptId_FromScriptSlot(u16* result, const GameObject* object, u32 slot);
// Every level below `level` is left and loses its state; depth = its index.
void UnwindBehaviourStack(BehaviourRunner* runner, ExecutionState* level);
// 1 when a level was in `state` at its last evaluation and is no longer.
s32 LevelLeftState(BehaviourRunner* runner, const ScriptState* state);
