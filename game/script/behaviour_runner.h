// The behaviour runner (96 bytes, one per occupied runner slot of an agent) and its levels
// (ExecutionState, 32 bytes each, up to eight): what an agent's behaviour is, for whom, what waits
// to start, the control packet in force, and the per-frame update UpdateAgentLab with its fixed
// order (pending start, interrupt checks, the packet's motion, the levels, a new packet). Script
// records come from discs and mods: a level index is always bounded by the eight records. Game
// fiber only; one runner's update is never interleaved with another's.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct BehaviourAssignment;
struct ControlPacket;
struct GameNode;
struct HeaderScript;
struct InstanceContext;
struct InstanceNodeType0;
struct ScriptData;
struct ScriptState;
struct StateBody;
struct TimeClock;

inline constexpr u32 kBehaviourLevels = 8;
inline constexpr u8 kNoLevel = 255;  // depth after level 0 was left; saved level none

struct ExecutionState {
  static constexpr u32 kTableWord = 28;

  ScriptData* script;       // the behaviour of this level; its `start` is the start state
  ScriptState* current;     // 0 none
  ScriptState* previous;    // the state at the last evaluation; 0 enters `current` again
  ScriptData* child;        // the behaviour this level's state called one level deeper
  StateBody* pending_body;  // set by the default-case condition while the bodies are weighed
  s32 start_time;           // clock time the level last ran a body or was entered
  u32 flags;                // kLevel* bits; bits 16-31 the level message (0xFFFF none)
  u32 table;                // ExecutionStateMethods
};
static_assert(offsetof(ExecutionState, child) == 12);
static_assert(offsetof(ExecutionState, pending_body) == 16);
static_assert(offsetof(ExecutionState, start_time) == 20);
static_assert(offsetof(ExecutionState, flags) == 24);
static_assert(offsetof(ExecutionState, table) == ExecutionState::kTableWord);
static_assert(sizeof(ExecutionState) == 32);

inline constexpr u32 kLevelIndexMask = 0xFFu;
inline constexpr u32 kLevelLeft = 0x100u;
inline constexpr u32 kLevelReenter = 0x200u;  // enter the current state again next evaluation
inline constexpr u32 kLevelLowBits = 0x3FFu;  // index, left and re-enter
inline constexpr u32 kLevelMessageShift = 16;
inline constexpr u32 kLevelNoMessage = 0xFFFF0000u;

inline u32 LevelIndex(const ExecutionState* level) { return level->flags & kLevelIndexMask; }
inline bool LevelLeft(const ExecutionState* level) { return (level->flags & kLevelLeft) != 0; }

struct BehaviourRunner {
  u32 flags;                        // kRunner* bits, bits 6-8 the slot
  GameNode* agent;                  // the agent node that owns the runner
  ControlPacket* packet;            // current control packet, 0 none
  ControlPacket* previous;          // the packet current before the last change
  f32 arrival_distance;             // squared; 0 = none
  BehaviourAssignment* assignment;  // +20 the running behaviour's; 0 = no behaviour
  HeaderScript* pending;            // +24 a starter waiting to start, 0 none
  InstanceContext* pending_argument;
  InstanceContext* argument;  // +32 of the running behaviour
  s16 previous_behaviour;     // +36 script id of the behaviour before this one, -1 none
  u8 reserved;
  u8 pose;         // +39 low byte of the packet's slot 22, 255 none
  u8 depth;        // +40 deepest active level, kNoLevel after level 0 was left
  u8 saved_level;  // +41 kNoLevel none
  u16 unused_2a;
  ExecutionState* levels[kBehaviourLevels];  // +44 level 0 always; deeper ones made on first entry
  s32 catch_up;             // +76 bit 31: replay skipped frames; bits 0-30 frames stepped
  ScriptState* wait_state;  // +80 a state the watched instance must leave, 0 none
  s32 wait_until;           // +84 the packet finishes at this time when above 0
  s32 packet_start;         // +88 clock time the current packet was executed
  s32 marked_time;          // +92 0 none

  // 255 and up: the runner's argument; 0-6: that receiver of its assignment; else (or without an
  // assignment) 0.
  static InstanceContext* InstanceOf(BehaviourRunner* runner, u32 index);
};
static_assert(offsetof(BehaviourRunner, agent) == 4);
static_assert(offsetof(BehaviourRunner, packet) == 8);
static_assert(offsetof(BehaviourRunner, previous) == 12);
static_assert(offsetof(BehaviourRunner, arrival_distance) == 16);
static_assert(offsetof(BehaviourRunner, assignment) == 20);
static_assert(offsetof(BehaviourRunner, pending) == 24);
static_assert(offsetof(BehaviourRunner, pending_argument) == 28);
static_assert(offsetof(BehaviourRunner, argument) == 32);
static_assert(offsetof(BehaviourRunner, previous_behaviour) == 36);
static_assert(offsetof(BehaviourRunner, pose) == 39);
static_assert(offsetof(BehaviourRunner, depth) == 40);
static_assert(offsetof(BehaviourRunner, saved_level) == 41);
static_assert(offsetof(BehaviourRunner, levels) == 44);
static_assert(offsetof(BehaviourRunner, catch_up) == 76);
static_assert(offsetof(BehaviourRunner, wait_state) == 80);
static_assert(offsetof(BehaviourRunner, wait_until) == 84);
static_assert(offsetof(BehaviourRunner, packet_start) == 88);
static_assert(offsetof(BehaviourRunner, marked_time) == 92);
static_assert(sizeof(BehaviourRunner) == 96);

inline constexpr u32 kRunnerRunning = 0x2u;         // set when the root level is started
inline constexpr u32 kRunnerMotionFinished = 0x8u;  // the packet's motion finished this frame
inline constexpr u32 kRunnerMotionRunning = 0x10u;
inline constexpr u32 kRunnerNewPacket = 0x20u;  // a packet was made current this update
inline constexpr u32 kRunnerSlotShift = 6;
inline constexpr u32 kRunnerSlotMask = 0x1C0u;
inline constexpr u32 kRunnerSavedLevel = 0x200u;  // checks and evaluation start at saved_level
inline constexpr u32 kRunnerResetMask = 0x238u;

inline u32 RunnerSlot(const BehaviourRunner* r) {
  return (r->flags & kRunnerSlotMask) >> kRunnerSlotShift;
}
inline InstanceNodeType0* RunnerAgent(const BehaviourRunner* r) {
  return reinterpret_cast<InstanceNodeType0*>(r->agent);
}
// The agent's instance context, or null for a runner without one.
InstanceContext* RunnerContext(const BehaviourRunner* r);
// The clock of the agent's instance (the global clock without an instance).
TimeClock* RunnerClock(const BehaviourRunner* r);

// Bits of a control packet's mode word read by the motion steps.
inline constexpr u32 kPacketMotionKindShift = 3;
inline constexpr u32 kPacketMotionKindMask = 0xFu << kPacketMotionKindShift;
inline constexpr u32 kPacketEaseMask = 0x1800u;  // 0x1000: eased (3t² - 2t³)
inline constexpr u32 kPacketEased = 0x1000u;
inline constexpr u32 kPacketTranslates = 1u << 13;

// A runner of `agent` in `slot` with level 0 made (an empty level record); depth 0, no saved level,
// no behaviour, previous behaviour -1.
BehaviourRunner* ConstructScriptCall(BehaviourRunner* runner, GameNode* agent, u32 slot);
// An empty level record: no script or state, level flags 0 with no message.
ExecutionState* ConstructExecutionState(ExecutionState* level);
// The level runs `script` (null: none) from its start state at the clock's time; level index 0,
// not left; the message bits keep their value.
ExecutionState* InitExecutionState(ExecutionState* level, ScriptData* script, TimeClock* clock);
// The level record's deleting destructor (class-table slot 1): bit 0 of `flags` frees it.
void DestroyExecutionState(ExecutionState* level, u32 flags);
// Deletes the eight level records (flags 3) and clears their words.
void DestroyLevelFrames(BehaviourRunner* runner);
// The levels, then the runner's use of its assignment (freed when no runner uses it any longer);
// bit 0 of `flags` frees the runner.
void DeleteBehaviourRunner(BehaviourRunner* runner, u32 flags);
// Ends the running behaviour: the assignment counted down (freed at 0 with `free_at_zero`), level
// 0 without script, no marks or waits, depth 0, no saved level, the packet moved to `previous`.
void ResetBehaviourRunner(BehaviourRunner* runner, u32 free_at_zero);
// Evaluates the levels from level 0 with the packet whose motion just finished (or 0); 1 when level
// 0 was left (the runner is reset and its assignment freed when nobody else uses it).
s32 UpdateBehaviourStack(BehaviourRunner* runner, TimeClock* clock, ControlPacket* finished);
// The per-frame update; 1 when the running behaviour ended during it.
s32 UpdateAgentLab(BehaviourRunner* runner, TimeClock* clock);
// The pose step and then the control-packet executor for the current packet; 1.
s32 ExecuteControlPacketNow(BehaviourRunner* runner, TimeClock* clock);
