// Condition evaluation and state choice of one behaviour level: every body of the current state
// weighs its condition (a passing measure scores its margin beyond the threshold times its
// weight), the best body runs its commands and names the next state; otherwise the level's pending
// body runs, or the state is entered (its packet started, or its own body run once). Interrupting
// states are weighed the same way before anything else. The body and condition under weighing are
// the module globals ScriptStateBodyPtr and ScriptConditionPtr. Game fiber only; weighings never
// nest.
#pragma once

#include "game/platform/module.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_records.h"

struct BehaviourRunner;
struct ControlPacket;
struct ExecutionState;
struct GameNode;
struct ScriptPack;
struct TimeClock;

// State word bits read here (bits 0-4 the body count, 16-31 the called behaviour).
inline constexpr u32 kStateOwnBody = 0x400u;  // the first body is the state's own
inline constexpr u32 kStateInterrupting = 0x800u;
inline constexpr u32 kStateCallsSlot = 0x1000u;  // bits 16-31 name a script slot of the game object
inline constexpr u32 kStateNoChild = 0xFFFF0000u;  // a word at or above it calls no behaviour
inline constexpr u32 kBodyReenter = 0x100u;        // the target is entered afresh

inline bool StateCallsChild(const ScriptState* state) { return state->word < kStateNoChild; }
// The same for a state of level `level`: a state of the deepest level calls nothing (no level lies
// below it), so it is treated as a plain state.
inline bool StateCallsChildAt(const ScriptState* state, u32 level) {
  return StateCallsChild(state) && level + 1 < kBehaviourLevels;
}
// The state's own body (its first, with kStateOwnBody), or null.
StateBody* StateOwnBody(const ScriptState* state);

// Evaluates level `level`, in `state`; the state it is in afterwards (0: the level is left).
// `finished` is the packet whose motion just finished, or 0.
ScriptState* ExecuteScripts_(ScriptState* state, BehaviourRunner* runner, ExecutionState* level,
                             TimeClock* clock, ControlPacket* finished);
// The interrupt check of one level: 1 when a body won and ran (its target is the level's current
// state from now on, entered at the next evaluation).
s32 ExecuteScripts2_(ScriptState* state, BehaviourRunner* runner, ExecutionState* level,
                     TimeClock* clock);
// The interrupt checks of UpdateAgentLab as one call: 1 when an interrupt ran.
s32 CheckInterruptingStates(BehaviourRunner* runner, TimeClock* clock);
// Runs the body's commands (Execute) and answers its target state (0 none).
ScriptState* RunBodyCommandsAndJump(StateBody* body, TimeClock* clock, BehaviourRunner* runner,
                                    ExecutionState* level);
// Makes the state's packet current (the agent's new-packet notice, kRunnerNewPacket); 0 without
// one.
s32 ApplyStateControlPacket(ScriptState* state, BehaviourRunner* runner);
// ExecuteOn(command, node) for every command of a game object's append list.
void ExecuteGameObjectAppendCommands(const ScriptPack* list, GameNode* node);
