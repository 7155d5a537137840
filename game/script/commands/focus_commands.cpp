// The focus and agent-reference commands: set the focus object, the focus point or the focus
// position from an instance, a key, a linked object, an attachment, the messenger, the originator
// or the owner; clear the focus and the references; change a byte counter of the focus object.
// They keep the focus model's rules (game/agents/focus.h): the focus bits never both set, a removed
// instance never stored. Payloads come raw from script data: receiver numbers past the seven
// receivers, slot numbers past the slot table, key numbers past the key table and link indices
// past the list name nothing, and the command does nothing.
#include "game/agents/focus.h"
#include "game/guest_map.h"
#include "game/instances/instance_placement.h"
#include "game/instances/slot_table.h"
#include "game/objects/attachment_node.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/focus_commands.h"
#include "game/script/key_path.h"
#include "game/script/packet_targets.h"
#include "game/script/tagged_value.h"

namespace {

constexpr u32 kHolder = 222;
constexpr u32 kSlotOwner = 223;
constexpr u32 kRef2 = 247;
constexpr u32 kRef1 = 248;
constexpr u32 kFocus = 251;
constexpr u32 kNextKey = 253;
constexpr u32 kNoKey = 255;
constexpr u32 kLastReceiverCode = 221;
constexpr u32 kUnslotted = 255;

AttachmentNode* FoundAttachments(InstanceContext* instance) {
  if (instance == nullptr) return nullptr;
  return reinterpret_cast<AttachmentNode*>(GetGameNode_(&instance->nodes, kAttachmentNodeClass));
}

}  // namespace

// Destination codes 0 the focus object, 1 agent reference 1, 2 agent reference 2, 3 the focus
// position (the instance's current position); 4 to 7 store nothing.
void StoreFoundInstance(Agent* agent, InstanceContext* instance, u32 destination) {
  switch (destination & 7u) {
    case 0: SetFocusObject(agent, instance); break;
    case 1: agent->agent_ref1 = instance; break;
    case 2: agent->agent_ref2 = instance; break;
    case 3: StoreFocusPosition(agent, InstancePosition(instance)); break;
    default: break;
  }
}

namespace {

// The owner instance of the agent's context's slot-table entry; none without a table or slot.
InstanceContext* SlotOwner(Agent* agent) {
  const s32 slot = AgentContext(agent)->slot;
  auto* table = GuestPointer<ContextSlotTable>(qr::guest::ContextSlotTable());
  if (slot < 0 || slot >= static_cast<s32>(kContextSlots) || table == nullptr) return nullptr;
  return GuestPointer<InstanceContext>(table->entries[slot].word);
}

InstanceContext* AgentSource(Agent* agent, BehaviourRunner* runner, u32 code) {
  switch (code) {
    case kHolder: return AgentContext(agent)->attachment_parent;
    case kSlotOwner: return SlotOwner(agent);
    case kRef2: return AgentRef2(agent, true);
    case kRef1: return AgentRef1(agent);
    case kFocus: return FocusObject(agent);
    default: return RunnerReceiver(runner, code);
  }
}

}  // namespace

void Cmd45_SetFocusToAgent_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* found = AgentSource(agent, runner, Payload<u8>(command, 12));
  if (found != nullptr) StoreFoundInstance(agent, found, Payload<u8>(command, 13));
}
QR_RETAIL_PORT(0x214728, Cmd45_SetFocusToAgent_Execute);
QR_COMMAND_CLASS_TABLE(Cmd45_SetFocusToAgent, Cmd45_SetFocusToAgent_Execute);

namespace {

// The node whose key path Cmd28 reads: the focus object's or agent reference 1's active object
// node when the word asks for it (0 when that node is missing), else the owner or the agent.
Agent* KeyPathNode(Agent* agent, u32 word) {
  if ((word & (1u << 12)) != 0) {
    if (InstanceContext* focus = FocusObject(agent)) return ActiveObjectNode(focus);
  } else if ((word & (1u << 13)) != 0) {
    if (InstanceContext* ref = AgentRef1(agent)) return ActiveObjectNode(ref);
  }
  return OwnerOrSelf(agent);
}

}  // namespace

void Cmd28_SetFocusToKey_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 word = Payload<u32>(command, 12);
  Agent* node = KeyPathNode(agent, word);
  KeyPath* path = node != nullptr ? node->key_path : nullptr;
  const u32 selector = word & 0xFFu;
  if (path == nullptr || selector == kNoKey) return;
  if (selector == kNextKey) AdvanceKey(path);
  const u32 index = selector >= kNextKey ? path->key : selector;  // 253 and 254: the current key
  const Vector4* key = KeyAt(path, index);
  if (key == nullptr) return;
  Vector4 point = *key;
  point.w = 1.0f;
  const u32 store = (word >> 9) & 7u;
  if (store == 3) StoreFocusPosition(agent, point);
  if (store == 0) SetFocusPoint(agent, point);
}
QR_RETAIL_PORT(0x214AA8, Cmd28_SetFocusToKey_Execute);
QR_COMMAND_CLASS_TABLE(Cmd28_SetFocusToKey, Cmd28_SetFocusToKey_Execute);

namespace {

InstanceContext* LinkSource(Agent* agent, u32 word) {
  if ((word & (1u << 10)) != 0) return FocusObject(agent);
  if ((word & (1u << 11)) != 0) return AgentRef1(agent);
  return AgentContext(OwnerOrSelf(agent));
}

// Entry of the source's linked-object list: the cursor (bit 9), the last (bit 15) or n; none past
// the list (an empty list has no last entry).
InstanceContext* LinkedEntry(InstanceContext* source, u32 word) {
  AttachmentNode* node = FoundAttachments(source);
  if (node == nullptr) return nullptr;
  const u32 count = LinkedCount(node) < kMaxLinked ? LinkedCount(node) : kMaxLinked;
  u32 index = word & 0xFFu;
  if ((word & (1u << 9)) != 0) {
    index = (node->state >> 7) & 0x1Fu;
  } else if ((word & (1u << 15)) != 0) {
    if (count == 0) return nullptr;
    index = count - 1;
  }
  return index < count ? node->linked[index] : nullptr;
}

}  // namespace

void Cmd146_SetFocusToLinkedObject_Execute(ScriptCommand* command, TimeClock*,
                                           BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 word = Payload<u32>(command, 12);
  const u32 n = word & 0xFFu;
  InstanceContext* target;
  if ((word & (1u << 8)) != 0) {
    target = LinkedEntry(LinkSource(agent, word), word);
  } else {
    target = n <= kLastReceiverCode ? RunnerReceiver(runner, n) : Designated(agent, n);
  }
  if (target == nullptr) return;
  const u32 destination = (word >> 12) & 7u;
  if (destination == 0 || destination == 1 || destination == 3) {
    StoreFoundInstance(agent, target, destination);
  }
}
QR_RETAIL_PORT(0x2150D0, Cmd146_SetFocusToLinkedObject_Execute);
QR_COMMAND_CLASS_TABLE(Cmd146_SetFocusToLinkedObject, Cmd146_SetFocusToLinkedObject_Execute);

void Cmd57_RequestAttachmentFocus_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  AttachmentNode* node = FoundAttachments(AgentContext(agent));
  AttachmentLinkList* links = node != nullptr ? node->links : nullptr;
  if (links != nullptr) {
    const u32 slot = Payload<u8>(command, 12);
    InstanceContext* found =
        slot == kUnslotted ? GetUnslottedObject(links) : GetObjectInSlot(links, slot);
    if (found != nullptr) {
      SetFocusObject(agent, found);
      return;
    }
  }
  ClearFocus(agent);
}
QR_RETAIL_PORT(0x2224F8, Cmd57_RequestAttachmentFocus_Execute);
QR_COMMAND_CLASS_TABLE(Cmd57_RequestAttachmentFocus, Cmd57_RequestAttachmentFocus_Execute);

namespace {

void RequestFocus(Agent* agent, u32 destination) {
  CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kRequestFocus, destination);
}

// The messenger's slot of destination d copied to the agent (read by the messenger's own rules).
void CopyMessengerSlot(Agent* agent, Agent* from, u32 d) {
  switch (d) {
    case 0: {
      const u32 bits = from->prototype.flags;
      agent->prototype.focus = from->prototype.focus;
      ClearFocus(agent);
      if ((bits & kAgentFocusInstance) != 0) {
        agent->prototype.flags |= kAgentFocusInstance;
      } else if ((bits & kAgentFocusPosition) != 0) {
        agent->prototype.flags |= kAgentFocusPosition;
      }
      break;
    }
    case 1: agent->agent_ref1 = AgentRef1(from); break;
    case 2: agent->agent_ref2 = AgentRef2(from, true); break;
    case 3:
      if (HasFocusPosition(from)) StoreFocusPosition(agent, from->player_position);
      break;
    default: break;
  }
}

InstanceContext* Messenger(Agent* agent) {
  return GuestPointer<InstanceContext>(agent->prototype.user_message_data);
}

}  // namespace

void Cmd59_RequestMessengersFocus_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 d = Payload<u32>(command, 12) & 7u;
  Agent* from = ObjectNodeOf(Messenger(agent));
  if (from == nullptr) {
    RequestFocus(agent, d);
    return;
  }
  CopyMessengerSlot(agent, from, d);
}
QR_RETAIL_PORT(0x214C80, Cmd59_RequestMessengersFocus_Execute);
QR_COMMAND_CLASS_TABLE(Cmd59_RequestMessengersFocus, Cmd59_RequestMessengersFocus_Execute);

void Cmd67_RequestMessSourceAsFocus_Execute(ScriptCommand* command, TimeClock*,
                                            BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 d = Payload<u32>(command, 12) & 7u;
  InstanceContext* messenger = Messenger(agent);
  if (messenger == nullptr) {
    RequestFocus(agent, d);
    return;
  }
  StoreFoundInstance(agent, messenger, d);
}
QR_RETAIL_PORT(0x214E58, Cmd67_RequestMessSourceAsFocus_Execute);
QR_COMMAND_CLASS_TABLE(Cmd67_RequestMessSourceAsFocus, Cmd67_RequestMessSourceAsFocus_Execute);

void Cmd134_SetFocusToOriginator_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                         ExecutionState*) {
  if (runner->argument != nullptr) SetFocusObject(AgentOf(runner), runner->argument);
}
QR_RETAIL_PORT(0x2225C0, Cmd134_SetFocusToOriginator_Execute);
QR_COMMAND_CLASS_TABLE(Cmd134_SetFocusToOriginator, Cmd134_SetFocusToOriginator_Execute);

namespace {

InstanceContext* OwnerContext(Agent* agent) {
  InstanceNodePrototype* owner = agent->prototype.parent;
  return owner != nullptr ? owner->base.owner : nullptr;
}

}  // namespace

void Cmd174_SetFocusToOwner_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (InstanceContext* owner = OwnerContext(agent)) SetFocusObject(agent, owner);
}
QR_RETAIL_PORT(0x2225F8, Cmd174_SetFocusToOwner_Execute);
QR_COMMAND_CLASS_TABLE(Cmd174_SetFocusToOwner, Cmd174_SetFocusToOwner_Execute);

void Cmd175_SetAgentRef1ToOwner_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (agent->prototype.parent != nullptr) agent->agent_ref1 = OwnerContext(agent);
}
QR_RETAIL_PORT(0x222640, Cmd175_SetAgentRef1ToOwner_Execute);
QR_COMMAND_CLASS_TABLE(Cmd175_SetAgentRef1ToOwner, Cmd175_SetAgentRef1ToOwner_Execute);

void Cmd52_ClearFocus_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  ClearFocus(AgentOf(runner));
}
QR_RETAIL_PORT(0x222660, Cmd52_ClearFocus_Execute);
QR_COMMAND_CLASS_TABLE(Cmd52_ClearFocus, Cmd52_ClearFocus_Execute);

void Cmd97_ClearAgentRef1_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  AgentOf(runner)->agent_ref1 = nullptr;
}
QR_RETAIL_PORT(0x224380, Cmd97_ClearAgentRef1_Execute);
QR_COMMAND_CLASS_TABLE(Cmd97_ClearAgentRef1, Cmd97_ClearAgentRef1_Execute);

void Cmd98_ClearAgentRef2_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  AgentOf(runner)->agent_ref2 = nullptr;
}
QR_RETAIL_PORT(0x224390, Cmd98_ClearAgentRef2_Execute);
QR_COMMAND_CLASS_TABLE(Cmd98_ClearAgentRef2, Cmd98_ClearAgentRef2_Execute);

// The Agent record's block at +32: the default box's first 16 bytes, then the word at +48 and the
// byte at +52 cleared. Nothing without a record.
void Cmd133_ClearObjectContextTarget_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                             ExecutionState*) {
  const u32 record = AgentOf(runner)->prototype.linked_record;
  if (record == 0) return;
  *GuestPointer<Vector4>(record + 32) = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  *GuestPointer<u32>(record + 48) = 0;
  *GuestPointer<u8>(record + 52) = 0;
}
QR_RETAIL_PORT(0x2212A8, Cmd133_ClearObjectContextTarget_Execute);
QR_COMMAND_CLASS_TABLE(Cmd133_ClearObjectContextTarget, Cmd133_ClearObjectContextTarget_Execute);

namespace {

// The focus object's byte counter n; null without a focus object, an object node or the counter.
u8* FocusByte(Agent* agent, u32 n) { return AgentByteCounter(ObjectNodeOf(FocusObject(agent)), n); }

s32 TaggedInt(ScriptCommand* command, u32 offset, Agent* agent) {
  return GetTaggedInt(GuestPointer<TaggedValue>(GuestAddress(command) + offset),
                      PacketProperties(&agent->prototype.base));
}

}  // namespace

void Cmd162_AddToFocusObjectByte_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  u8* byte = FocusByte(agent, Payload<u8>(command, 12));
  if (byte == nullptr) return;
  const s64 sum = static_cast<s64>(*byte) + TaggedInt(command, 16, agent);
  *byte = static_cast<u8>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}
QR_RETAIL_PORT(0x213000, Cmd162_AddToFocusObjectByte_Execute);
QR_COMMAND_CLASS_TABLE(Cmd162_AddToFocusObjectByte, Cmd162_AddToFocusObjectByte_Execute);

void Cmd170_SetFocusObjectByte_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                       ExecutionState*) {
  Agent* agent = AgentOf(runner);
  u8* byte = FocusByte(agent, Payload<u8>(command, 12));
  if (byte == nullptr) return;
  const u32 source = Payload<u32>(command, 16);
  if (source == 255) {
    *byte = static_cast<u8>(TaggedInt(command, 20, agent));
  } else if (const u8* own = AgentByteCounter(agent, source)) {
    *byte = *own;
  }
}
QR_RETAIL_PORT(0x213238, Cmd170_SetFocusObjectByte_Execute);
QR_COMMAND_CLASS_TABLE(Cmd170_SetFocusObjectByte, Cmd170_SetFocusObjectByte_Execute);
