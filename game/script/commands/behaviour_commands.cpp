// The behaviour, owner-link and timer commands: behaviour scripts started from the game object's
// script slots on the agent or on its linked objects, the owner link set and cleared, the level
// ended with the default or the previous behaviour restarted, the running behaviour's priority, the
// parent level's execution value, the saved level of the interrupt checks, the time mark and the
// global trigger group. Payloads come raw from script data: slots past the game object's array
// and level numbers past the runner's levels do nothing.
#include "game/script/commands/behaviour_commands.h"

#include "game/core/clock.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/object_node.h"
#include "game/objects/attachment_node.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/ports.h"
#include "game/script/agent_routines.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/behaviour_stack.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/script_records.h"
#include "game/script/tagged_value.h"

namespace {

constexpr u32 kMostPriority = 100;
constexpr u32 kOwnPriorityShift = 16;  // the script's own priority: info bits 16-23 (byte +10)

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

namespace {

constexpr u32 kNoFilter = 255;
constexpr u32 kObjectIdBits = 0x7FFFu;

// The script of the game object's slot, taken from the root of the agent's owner chain; 0 when the
// slot is empty or the script is not loaded.
HeaderScript* SlotScript(Agent* agent, u32 slot) {
  u16 id = 0xFFFF;
  GetScriptId_FromScriptSlot(&id, GetGameObjectAddress_FromInstance_(agent), slot);
  if (id == 0xFFFF) return nullptr;
  return GuestPointer<HeaderScript>(ScriptTableRecord(qr::guest::ScriptTable(), id));
}

// Slot 18 of `node`: `script` pending on runner `number` with `originator`, forced.
u32 StartForced(Agent* node, HeaderScript* script, InstanceContext* originator, u32 number) {
  return CallClassTableAt(node, GameNode::kTableWord, agent_slot::kQueueBehaviour, script,
                          originator, 1u, number);
}

void SetOwner(Agent* node, Agent* owner) {
  node->prototype.parent = owner != nullptr ? &owner->prototype : nullptr;
}

}  // namespace

// Starts the script of a slot on the agent itself, forced, on the runner of bit 0 of u16 +14.
void Cmd124_RunScriptSlot_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  Agent* agent = AgentOf(runner);
  HeaderScript* script = SlotScript(agent, Payload<u16>(command, 12));
  if (script == nullptr) return;
  StartForced(agent, script, AgentContext(agent), Payload<u16>(command, 14) & 1u);
}
QR_RETAIL_PORT(0x2102C8, Cmd124_RunScriptSlot_Execute);
QR_COMMAND_CLASS_TABLE(Cmd124_RunScriptSlot, Cmd124_RunScriptSlot_Execute);

namespace {

// Cmd171's start on one target: the owner link when asked, the forced start, the cutscene note.
void RunOnTarget(Agent* agent, InstanceContext* target, HeaderScript* script, u32 slot_word) {
  Agent* node = ObjectNodeOf(target);
  if (node == nullptr) return;
  if ((slot_word & (1u << 18)) != 0) SetOwner(node, agent);
  if (StartForced(node, script, target, (slot_word >> 16) & 1u) != 0) {
    NoteCutsceneAgent(AgentContext(agent), target);
  }
}

}  // namespace

// Starts a slot's script on a designated instance or on the linked objects (all, or those whose
// object id is the filter).
void Cmd171_RunSlotBehaviourOnLinked_Execute(ScriptCommand* command, TimeClock*,
                                             BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 target_word = Payload<u32>(command, 12);
  const u32 slot_word = Payload<u32>(command, 16);
  HeaderScript* script = SlotScript(agent, slot_word & 0xFFFFu);
  if (script == nullptr) return;
  const u32 code = target_word & 0xFFu;
  if (code != kNoDesignator) {
    InstanceContext* target = Designated(agent, code);
    if (target != nullptr) RunOnTarget(agent, target, script, slot_word);
    return;
  }
  const bool every = (slot_word & (1u << 17)) != 0;
  const u32 filter = target_word >> 16;
  if (!every && filter == kNoFilter) return;
  InstanceContext* const* linked = nullptr;
  const u32 count = LinkedObjects(agent, &linked);
  for (u32 i = 0; i < count; ++i) {
    InstanceContext* entry = linked[i];
    Agent* node = ObjectNodeOf(entry);
    if (node == nullptr) continue;
    if (!every) {
      auto* record = GuestPointer<ObjectInstanceContextBase>(node->prototype.linked_record);
      if (record == nullptr || (record->object_id & kObjectIdBits) != filter) continue;
    }
    RunOnTarget(agent, entry, script, slot_word);
  }
}
QR_RETAIL_PORT(0x211888, Cmd171_RunSlotBehaviourOnLinked_Execute);
QR_COMMAND_CLASS_TABLE(Cmd171_RunSlotBehaviourOnLinked, Cmd171_RunSlotBehaviourOnLinked_Execute);

namespace {

// The owner of the designated instance's object node becomes `owner`; false when the code is 255.
bool SetDesignatedOwner(Agent* agent, u32 code, Agent* owner) {
  if (code == kNoDesignator) return false;
  Agent* node = ObjectNodeOf(Designated(agent, code));
  if (node != nullptr) SetOwner(node, owner);
  return true;
}

}  // namespace

void Cmd172_StopTargetBehaviour_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 word = Payload<u32>(command, 12);
  if (SetDesignatedOwner(agent, word & 0xFFu, nullptr) || (word & (1u << 9)) == 0) return;
  InstanceContext* const* linked = nullptr;
  const u32 count = LinkedObjects(agent, &linked);
  for (u32 i = 0; i < count; ++i) {
    Agent* node = ObjectNodeOf(linked[i]);
    if (node != nullptr) SetOwner(node, nullptr);
  }
}
QR_RETAIL_PORT(0x211C58, Cmd172_StopTargetBehaviour_Execute);
QR_COMMAND_CLASS_TABLE(Cmd172_StopTargetBehaviour, Cmd172_StopTargetBehaviour_Execute);

void Cmd184_ResetTimer_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                               ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 word = Payload<u32>(command, 12);
  if (SetDesignatedOwner(agent, word & 0xFFu, nullptr)) return;
  if ((word & (1u << 8)) != 0) SetOwner(agent, nullptr);
}
QR_RETAIL_PORT(0x221760, Cmd184_ResetTimer_Execute);
QR_COMMAND_CLASS_TABLE(Cmd184_ResetTimer, Cmd184_ResetTimer_Execute);

void Cmd183_SetTargetOwnerToSelf_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  SetDesignatedOwner(agent, Payload<u8>(command, 12), agent);
}
QR_RETAIL_PORT(0x221708, Cmd183_SetTargetOwnerToSelf_Execute);
QR_COMMAND_CLASS_TABLE(Cmd183_SetTargetOwnerToSelf, Cmd183_SetTargetOwnerToSelf_Execute);

namespace {

// The level is done and the agent's restart hook runs (slot 42 with the runner).
void EndLevel(BehaviourRunner* runner, ExecutionState* state) {
  state->flags |= kLevelLeft;
  CallClassTableAt(runner->agent, GameNode::kTableWord, agent_slot::kStateWithoutPacket, runner);
}

}  // namespace

void Cmd63_RestartDefaultBehaviour_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                           ExecutionState* state) {
  EndLevel(runner, state);
  auto* record = GuestPointer<ObjectInstanceContextBase>(AgentOf(runner)->prototype.linked_record);
  if (record != nullptr) QueueDefaultStarter(record);
}
QR_RETAIL_PORT(0x221120, Cmd63_RestartDefaultBehaviour_Execute);
QR_COMMAND_CLASS_TABLE(Cmd63_RestartDefaultBehaviour, Cmd63_RestartDefaultBehaviour_Execute);

// Ends the level and queues the behaviour to restart (runner +36) on the same runner.
void Cmd7_RestartPrevious_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState* state) {
  EndLevel(runner, state);
  if (runner->previous_behaviour == -1) return;
  auto* record = GuestPointer<ObjectInstanceContextBase>(AgentOf(runner)->prototype.linked_record);
  if (record == nullptr) return;
  const u16 id = static_cast<u16>(runner->previous_behaviour);
  QueueStarter(record, &id, nullptr, 1, static_cast<u8>((runner->flags >> 6) & 7u));
}
QR_RETAIL_PORT(0x2106D8, Cmd7_RestartPrevious_Execute);
QR_COMMAND_CLASS_TABLE(Cmd7_RestartPrevious, Cmd7_RestartPrevious_Execute);

// Token parsers. Nothing in the game calls them (commands from script data get their payload
// raw); each applies the tokens it knows in order and skips the rest.
namespace {

void SetBits(u32* word, u32 mask, bool set) { *word = set ? *word | mask : *word & ~mask; }

// Bits 0-7 of `word` through ReadDesignatorCode.
void ReadDesignatorInto(const ScriptToken* t, u32* word) {
  *word = (*word & ~0xFFu) | (TokenDesignator(t, *word & 0xFFu) & 0xFFu);
}

}  // namespace

void Cmd124_RunScriptSlot_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 112) Payload<u16>(command, 12) = static_cast<u16>(t->value);
    if (t->key == 203)
      Payload<u16>(command, 14) = (Payload<u16>(command, 14) & ~1u) | (t->value & 1u);
  });
}
QR_RETAIL_PORT(0x220D38, Cmd124_RunScriptSlot_ParseTokens);

void Cmd171_RunSlotBehaviourOnLinked_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32* target = &Payload<u32>(command, 12);
  u32* slot = &Payload<u32>(command, 16);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    ReadDesignatorInto(t, target);
    if (t->key == 16) *target = (*target & 0xFFFFu) | (t->value << 16);
    if (t->key == 112) *slot = (*slot & ~0xFFFFu) | (t->value & 0xFFFFu);
    if (t->key == 203) SetBits(slot, 1u << 16, (t->value & 1u) != 0);
    if (IsKeyword(t, 251)) SetBits(slot, 1u << 18, false);
    if (IsKeyword(t, 230)) SetBits(slot, 1u << 17, true);
  });
}
QR_RETAIL_PORT(0x211738, Cmd171_RunSlotBehaviourOnLinked_ParseTokens);

void Cmd172_StopTargetBehaviour_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32* word = &Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    ReadDesignatorInto(t, word);
    if (IsKeyword(t, 230)) SetBits(word, 1u << 9, true);
    if (t->key == 203) SetBits(word, 1u << 8, (t->value & 1u) != 0);
  });
}
QR_RETAIL_PORT(0x211B68, Cmd172_StopTargetBehaviour_ParseTokens);

void Cmd184_ResetTimer_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32* word = &Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    ReadDesignatorInto(t, word);
    if (IsKeyword(t, 295)) SetBits(word, 1u << 8, true);
  });
}
QR_RETAIL_PORT(0x211D38, Cmd184_ResetTimer_ParseTokens);

void Cmd183_SetTargetOwnerToSelf_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u8* code = &Payload<u8>(command, 12);
  ForEachToken(
      tokens, [&](const ScriptToken* t) { *code = static_cast<u8>(TokenDesignator(t, *code)); });
}
QR_RETAIL_PORT(0x221680, Cmd183_SetTargetOwnerToSelf_ParseTokens);

// A tag-100 value sets the priority; keyword 47 (plain or tag 100) asks for the script's own.
void Cmd42_SetBehaviourPriority_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u8* priority = &Payload<u8>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsKeyword(t, 47, 100)) {
      *priority = 255;
    } else if (t->key == 100 && t->kind != kTokenDesignator) {
      *priority = static_cast<u8>(t->value);
    }
  });
}
QR_RETAIL_PORT(0x210390, Cmd42_SetBehaviourPriority_ParseTokens);

void Cmd145_SetParentExecutionValue_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 109) Payload<s16>(command, 12) = static_cast<s16>(t->value);
  });
}
QR_RETAIL_PORT(0x2552E8, Cmd145_SetParentExecutionValue_ParseTokens);

void Cmd209_SetGlobalByte30a0e9_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  TaggedValue* word = &Payload<TaggedValue>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key != 207) return;
    *word &= ~6u;  // the type bits: an integer
    ParseTaggedValueRecord(t, word);
  });
}
QR_RETAIL_PORT(0x220F00, Cmd209_SetGlobalByte30a0e9_ParseTokens);

// The commands without parameters parse nothing.
void Cmd206_SaveScriptState_ParseTokens(ScriptCommand*, TokenListRef*) {}
QR_RETAIL_PORT(0x220820, Cmd206_SaveScriptState_ParseTokens);
void Cmd207_ClearSavedScriptState_ParseTokens(ScriptCommand*, TokenListRef*) {}
QR_RETAIL_PORT(0x220858, Cmd207_ClearSavedScriptState_ParseTokens);
void Cmd211_MarkTime_ParseTokens(ScriptCommand*, TokenListRef*) {}
QR_RETAIL_PORT(0x2209A0, Cmd211_MarkTime_ParseTokens);
void Cmd212_ClearMarkedTime_ParseTokens(ScriptCommand*, TokenListRef*) {}
QR_RETAIL_PORT(0x2209D8, Cmd212_ClearMarkedTime_ParseTokens);
