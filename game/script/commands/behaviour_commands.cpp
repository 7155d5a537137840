// The behaviour and timer commands that act on the agent's own runner: the running behaviour's
// priority, the parent level's execution value, the saved level of the interrupt checks, the time
// mark and the global trigger group. Their payloads come raw from script data; a level number
// past the runner's levels changes nothing.
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/instance_placement.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/command_frame.h"
#include "game/script/script_records.h"
#include "game/script/tagged_value.h"

namespace {

constexpr u32 kMostPriority = 100;
constexpr u32 kOwnPriorityShift = 16;  // the script's own priority: info bits 16-23 (byte +10)

template <typename T>
T& Payload(ScriptCommand* command, u32 offset) {
  return *GuestPointer<T>(GuestAddress(command) + offset);
}

}  // namespace

// Priority p of byte +12 (above 100: the script's own) into bits 0-6 of the running behaviour.
void Cmd42_SetBehaviourPriority_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  BehaviourAssignment* running = runner->assignment;
  if (running == nullptr) return;
  u32 p = Payload<u8>(command, 12);
  if (p > kMostPriority) {
    const HeaderScript* script = running->header;
    p = script != nullptr ? (script->base.info >> kOwnPriorityShift) & 0xFFu : 0;
  }
  running->control = (running->control & ~kAssignmentPriority) | (p & kAssignmentPriority);
}
QR_RETAIL_PORT(0x2210A8, Cmd42_SetBehaviourPriority_Execute);
QR_COMMAND_CLASS_TABLE(Cmd42_SetBehaviourPriority, Cmd42_SetBehaviourPriority_Execute);

// The level above the state's gets the s16 of +12 as its execution value (none at level 0).
void Cmd145_SetParentExecutionValue_Execute(ScriptCommand* command, TimeClock*,
                                            BehaviourRunner* runner, ExecutionState* state) {
  const u32 level = state->flags & 0xFFu;
  if (level == 0 || level > kBehaviourLevels) return;
  ExecutionState* parent = runner->levels[level - 1];
  if (parent == nullptr) return;
  *GuestPointer<s16>(GuestAddress(parent) + 26) = Payload<s16>(command, 12);
}
QR_RETAIL_PORT(0x255378, Cmd145_SetParentExecutionValue_Execute);
QR_COMMAND_CLASS_TABLE(Cmd145_SetParentExecutionValue, Cmd145_SetParentExecutionValue_Execute);

void Cmd206_SaveScriptState_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  runner->saved_level = runner->depth;
  runner->flags |= kRunnerSavedLevel;
}
QR_RETAIL_PORT(0x221918, Cmd206_SaveScriptState_Execute);
QR_COMMAND_CLASS_TABLE(Cmd206_SaveScriptState, Cmd206_SaveScriptState_Execute);

void Cmd207_ClearSavedScriptState_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                          ExecutionState*) {
  runner->saved_level = kNoLevel;
  runner->flags &= ~kRunnerSavedLevel;
}
QR_RETAIL_PORT(0x221930, Cmd207_ClearSavedScriptState_Execute);
QR_CLASS_TABLE(Cmd207_ClearSavedScriptState, qr::guest::kCmd207_ClearSavedScriptStateMethods,
               (CommandSlots<&Cmd207_ClearSavedScriptState_Dtor, &GetScriptActionSize,
                             &Cmd207_ClearSavedScriptState_Execute>::kSlots));

void Cmd211_MarkTime_Execute(ScriptCommand*, TimeClock* clock, BehaviourRunner* runner,
                             ExecutionState*) {
  runner->marked_time = clock->time;
}
QR_RETAIL_PORT(0x220FF8, Cmd211_MarkTime_Execute);
QR_COMMAND_CLASS_TABLE(Cmd211_MarkTime, Cmd211_MarkTime_Execute);

void Cmd212_ClearMarkedTime_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  runner->marked_time = 0;
}
QR_RETAIL_PORT(0x221008, Cmd212_ClearMarkedTime_Execute);
QR_COMMAND_CLASS_TABLE(Cmd212_ClearMarkedTime, Cmd212_ClearMarkedTime_Execute);

// The global trigger group: the low byte of the tagged word at +12 (255 turns it off).
void Cmd209_SetGlobalByte30a0e9_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  const TaggedValue* word = &Payload<TaggedValue>(command, 12);
  qr::guest::TriggerGroup() = static_cast<u8>(GetTaggedInt(word, PacketProperties(runner->agent)));
}
QR_RETAIL_PORT(0x220FA0, Cmd209_SetGlobalByte30a0e9_Execute);
QR_COMMAND_CLASS_TABLE(Cmd209_SetGlobalByte30a0e9, Cmd209_SetGlobalByte30a0e9_Execute);
