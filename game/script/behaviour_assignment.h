// Starting behaviours: the BehaviourAssignment (44 bytes) that every runner started for one starter
// shares, the priority offer that makes a starter a runner's pending behaviour, the start that
// resolves the receivers by their assigner conventions and starts their runners in the same slot,
// the release, the receiver lookup of commands, and the script event caller's queue operation.
// Starters come from discs and mods: entries are bounded by the seven receivers, convention
// indexes by their tables, script ids by the script table. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct BehaviourRunner;
struct GameResourcesPrototype;
struct HeaderScript;
struct InstanceContext;
struct InstanceNodeType0;
struct ScriptData;
struct ScriptEventCaller;

inline constexpr u32 kAssignmentReceivers = 7;

struct BehaviourAssignment {
  HeaderScript* header;                              // the starter being run
  InstanceContext* receivers[kAssignmentReceivers];  // entry 0 the agent's own instance; 0 none
  u32 unused_20;
  InstanceContext* argument;  // every runner started with it takes it
  u32 control;                // kAssignment* fields
};
static_assert(offsetof(BehaviourAssignment, receivers) == 4);
static_assert(offsetof(BehaviourAssignment, argument) == 36);
static_assert(offsetof(BehaviourAssignment, control) == 40);
static_assert(sizeof(BehaviourAssignment) == 44);

inline constexpr u32 kAssignmentPriority = 0x7Fu;
inline constexpr u32 kAssignmentEqualOverride = 0x80u;  // an equal priority may replace it
inline constexpr u32 kAssignmentCountShift = 8;         // bits 8-11 entry count
inline constexpr u32 kAssignmentUsersShift = 12;        // bits 12-15 users, modulo 16
inline constexpr u32 kAssignmentUsers = 0xF000u;
inline constexpr u32 kAssignmentStartedShift = 16;  // bit 16 + i: entry i's runner started
inline constexpr u32 kAssignmentStartedAndUsers = 0x00FFF000u;

inline u32 AssignmentUsers(const BehaviourAssignment* a) {
  return (a->control & kAssignmentUsers) >> kAssignmentUsersShift;
}
inline u32 AssignmentEntries(const BehaviourAssignment* a) {
  return (a->control >> kAssignmentCountShift) & 0xFu;
}
inline u32 AssignmentStarted(const BehaviourAssignment* a) {
  return (a->control >> kAssignmentStartedShift) & 0xFFu;
}
// Byte 10 of a header script (bits 16-23 of its info word).
u32 HeaderPriority(const HeaderScript* header);
// One user fewer (modulo 16); freed when none is left and `free_at_zero` is set.
void CountAssignmentDown(BehaviourAssignment* assignment, u32 free_at_zero);

// Assigner convention kinds (bits 0-3 of the word; bits 16-31 the index, 0xFFFF none).
enum ConventionKind : u32 {
  kConventionSelf = 0,
  kConventionLinked = 2,   // the agent's attachment node's linked instance at the index
  kConventionRefSlot = 3,  // the instance-context reference table's slot index & 0xFF
  kConventionPlayer = 4,
  kConventionArgument = 8,  // the runner's argument
};

// 1 when `header` became the runner's pending behaviour (with `argument`), 0 when refused: below
// the pending starter's priority, below the running one's, or the running starter itself at its
// priority (unless its equal-priority override is set). `force` always takes it.
s32 OfferPendingBehaviour(BehaviourRunner* runner, HeaderScript* header, InstanceContext* argument,
                          u32 force);
// Starts the pending starter: the assignment (reused after its release, else made) set up for it,
// the receivers resolved and started; pending header, argument and marked time cleared.
void StartPendingBehaviour(BehaviourRunner* runner);
// Receiver 0 the agent's instance, the others by their conventions; entry 0's script on the
// runner, entry i's on receiver i's runner of the same slot when it has one.
void ResolveAssignerReceivers(BehaviourAssignment* assignment, BehaviourRunner* runner);
// The runner runs `script` under `assignment` from its start state (letting another assignment go).
void StartBehaviour(BehaviourRunner* runner, BehaviourAssignment* assignment, ScriptData* script);
// Resets the runner once per started entry, then calls each started receiver's behaviour-ended
// operation; the runner is not touched after the first call (the operation may free it).
void ReleaseBehaviourAssignment(BehaviourAssignment* assignment, BehaviourRunner* runner);
// Set-up for `header` (priority, no override, entry count); Init also clears the argument.
BehaviourAssignment* InitBehaviourAssignment(BehaviourAssignment* assignment, HeaderScript* header);
BehaviourAssignment* SetAssignmentHeader(BehaviourAssignment* assignment, HeaderScript* header);
// Bit 0 of `flags` frees it.
void DestroyBehaviourAssignment(BehaviourAssignment* assignment, u32 flags);
// The receiver the convention word at `convention` picks for the runner, 0 when none.
InstanceContext* GetContextByCallConvention(const u32* convention, BehaviourRunner* runner);
// Receiver n (0-6) of the runner's running behaviour; 0 past the receivers or without one.
InstanceContext* RunnerReceiver(const BehaviourRunner* runner, u32 n);
// Queues the caller's starter on the agent (its queue-behaviour operation) with the caller's
// argument, force bit and slot; nothing for starter 0xFFFF or one the script table lacks.
s32 QueueEventBehaviour(ScriptEventCaller* caller, InstanceNodeType0* agent,
                        GameResourcesPrototype* resources);
// Entry 2 of a script event's class table, which the receiving object node calls: (node, the
// game's resource set) -> the queue's answer.
namespace script_event_slot {
inline constexpr ClassSlot<16, s32(InstanceNodeType0*, GameResourcesPrototype*)> kDelivered{};
}  // namespace script_event_slot
