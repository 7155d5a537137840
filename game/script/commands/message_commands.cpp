// The user-message and instance-triggering commands: a user message (a trigger event of the
// sender's) sent to one receiver or to a chosen set of the agent's linked objects, broadcast to the
// instances near a point or to the instances of a trigger group, the agent's last message
// forgotten, the first instance in the agent's own box removed and the instances around it
// notified. An event no receiver took is destroyed; a delivered one lives while its receivers'
// links hold it. Indexes from script data are bounded by the lists they index.
#include "game/agents/agent_body.h"
#include "game/agents/target_designator.h"
#include "game/core/math/geometry.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/object_node.h"
#include "game/objects/attachment_node.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/tagged_value.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kDesignatorCodes = 221;  // an operand above this is a designator code
constexpr u32 kUserMessageClasses = kInstanceNodeClasses;
constexpr u32 kBroadcastRoom = 128;
constexpr u32 kBoxRoom = 32;
constexpr u32 kRangeRoom = 1024;
constexpr u32 kNoFilter = 255;
constexpr u32 kNoObjectId = 0xFFFF;

bool Set(u32 word, u32 bit) { return (word & (1u << bit)) != 0; }

AttachmentNode* Attachments(InstanceContext* s) {
  return s != nullptr
             ? reinterpret_cast<AttachmentNode*>(GetGameNode_(&s->nodes, kAttachmentNodeClass))
             : nullptr;
}

// Whether R may receive: with bit 31 only instances the sender's attachment link list leads to,
// with bit 30 only those it does not lead to (no list leads nowhere).
bool Gate(AttachmentNode* l, u32 f, InstanceContext* r) {
  const bool found =
      l != nullptr && l->links != nullptr && FindLinkIndexByObject(l->links, r) != -1;
  return Set(f, 31) ? found : (!found || !Set(f, 30));
}

// The object id of the instance's object node's Agent record (low 15 bits), none without either.
u32 ObjectId(InstanceContext* k) {
  Agent* node = ObjectNodeOf(k);
  if (node == nullptr || node->prototype.linked_record == 0) return kNoObjectId;
  return *GuestPointer<u16>(node->prototype.linked_record + 6) & 0x7FFFu;
}

void Deliver(TriggerEventCaller* event, InstanceContext* sender, InstanceContext* receiver) {
  if (sender != nullptr) NoteCutsceneAgent(sender, receiver);
  PostEvent(&event->head, receiver);
}
void DestroyEvent(TriggerEventCaller* event) {
  CallClassTableAt(event, offsetof(EventCaller, table), kDestructorSlot, 3u);
}

void Unlink(AttachmentNode* l, InstanceContext* r) { UnlinkInstance(l, r, 0, 0); }

// One receiver: a linked object (bit 16), a designated instance or a receiver of the running
// behaviour; the unlink of bit 19 as each case has it.
InstanceContext* SingleReceiver(ScriptCommand* command, BehaviourRunner* runner,
                                AttachmentNode* l) {
  Agent* agent = AgentOf(runner);
  const u32 f = Payload<u32>(command, 16);
  u8& op = Payload<u8>(command, 14);
  if (Set(f, 16)) {
    if (l == nullptr) return nullptr;
    if (Set(f, 20)) op = static_cast<u8>(LinkedCount(l) - 1);
    const u32 index = Set(f, 18) ? (l->state >> 7) & 0x1Fu : op;
    InstanceContext* r = index < kMaxLinked ? l->linked[index] : nullptr;
    if (r != nullptr && !Gate(l, f, r)) r = nullptr;
    if (Set(f, 19) && r != nullptr) Unlink(l, r);
    return r;
  }
  if (op > kDesignatorCodes) {
    InstanceContext* r = Designated(agent, op);
    if (Set(f, 19) && l != nullptr && r != nullptr && FindLinkedInstance(l, r) != -1) Unlink(l, r);
    return r;
  }
  return BehaviourRunner::InstanceOf(runner, op);
}

// The mask mode's bits: `width` bits of the tagged mask from bit group x width (modulo 32).
u32 MaskBits(ScriptCommand* command, Agent* agent, u32 f) {
  InstancePropsHolderBase* props = PacketProperties(&agent->prototype.base);
  const u32 mask = static_cast<u32>(GetTaggedInt(&Payload<u32>(command, 20), props));
  const s32 n = GetTaggedInt(&Payload<u32>(command, 24), props);
  const f32 p = PowInt(2.0f, n);
  // A width of 31 or more takes the low 31 bits whole: the saturated mask is not lowered again,
  // so linked object 0 stays in it.
  const bool saturated = p >= 2147483648.0f || p <= -2147483648.0f;
  const u32 low = saturated ? 0x7FFFFFFFu : static_cast<u32>(FloatToInt(p) - 1);
  const u32 shift = (((f >> 25) & 31u) * static_cast<u32>(n)) & 31u;
  return low & (mask >> shift);
}

// The receivers among the linked objects (a copy of the list: unlinking moves its entries); true
// when one took the event.
bool SendToLinked(ScriptCommand* command, Agent* agent, AttachmentNode* l, TriggerEventCaller* e) {
  InstanceContext* s = AgentContext(agent);
  const u32 f = Payload<u32>(command, 16);
  const u32 count = LinkedCount(l);
  InstanceContext* linked[kMaxLinked];
  for (u32 j = 0; j < count; ++j) linked[j] = l->linked[j];
  bool taken = false;
  if (Set(f, 17)) {
    for (u32 j = 0; j < count; ++j) {
      if (linked[j] == nullptr || !Gate(l, f, linked[j])) continue;
      Deliver(e, s, linked[j]);
      taken = true;
    }
    if (Set(f, 19)) DestroyAllLinks(l);
    return taken;
  }
  const bool masked = Set(f, 24);
  const u32 bits = masked ? MaskBits(command, agent, f) : 0;
  for (u32 j = 0; j < count; ++j) {
    InstanceContext* r = linked[j];
    if (r == nullptr) continue;
    if (masked ? (bits & (1u << j)) == 0 : ObjectId(r) != (f & 0xFFFFu)) continue;
    const bool gate = Gate(l, f, r);
    if (gate) {
      Deliver(e, s, r);
      taken = true;
    }
    if (Set(f, 19)) Unlink(l, r);
    if (!masked && gate && Payload<u8>(command, 14) == 0) break;
  }
  return taken;
}

}  // namespace

void Cmd54_SendUserMessage_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* s = AgentContext(agent);
  const u16 id = Payload<u16>(command, 12);
  const u32 f = Payload<u32>(command, 16);
  AttachmentNode* l = Attachments(s);
  if ((f & 0xFFFFu) == kNoFilter && !Set(f, 17) && !Set(f, 24)) {
    InstanceContext* r = SingleReceiver(command, runner, l);
    if (r == nullptr) return;
    if (TriggerEventCaller* e = NewTriggerEvent(id, s, kUserMessageClasses)) Deliver(e, s, r);
    return;
  }
  if (l == nullptr) return;
  TriggerEventCaller* e = NewTriggerEvent(id, s, kUserMessageClasses);
  if (e == nullptr) return;
  if (!SendToLinked(command, agent, l, e)) DestroyEvent(e);
}
QR_RETAIL_PORT(0x24FFA0, Cmd54_SendUserMessage_Execute);
QR_COMMAND_CLASS_TABLE(Cmd54_SendUserMessage, Cmd54_SendUserMessage_Execute);

// Only the low 11 bits of the word are the id (bit 11 marks an offset); the event is made for the
// first instance that passes the filter.
void Cmd55_BroadcastUserMessage_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  InstanceContext* s = AgentContext(AgentOf(runner));
  const u32 w = Payload<u32>(command, 12);
  Vector4 c{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4* offset = Set(w, 11) ? &Payload<Vector4>(command, 32) : nullptr;
  DesignatedPosition(&c, (w >> 12) & 0xFu, runner, offset, Payload<u8>(command, 15),
               Payload<u8>(command, 14));
  const f32 region[4] = {c.x, c.y, c.z, Payload<f32>(command, 16)};
  u32 list[kBroadcastRoom] = {};
  PlacementQuery query;
  InitGatherQuery(&query, list, kBroadcastRoom);
  SkipInQuery(&query, s);
  u32 n = s->chunk != nullptr ? ChunkInstancesInSphere(s->chunk, region, 2, &query, 1) : 0;
  if (n > kBroadcastRoom) n = kBroadcastRoom;
  const u32 filter = Payload<u16>(command, 48);
  TriggerEventCaller* e = nullptr;
  for (u32 i = 0; i < n; ++i) {
    auto* k = GuestPointer<InstanceContext>(list[i]);
    if (k == nullptr || (filter != kNoObjectId && ObjectId(k) != filter)) continue;
    if (e == nullptr) e = NewTriggerEvent(static_cast<u16>(w & 0x7FFu), s, kUserMessageClasses);
    if (e == nullptr) return;
    Deliver(e, s, k);
  }
}
QR_RETAIL_PORT(0x250CE0, Cmd55_BroadcastUserMessage_Execute);
QR_COMMAND_CLASS_TABLE(Cmd55_BroadcastUserMessage, Cmd55_BroadcastUserMessage_Execute);

namespace {

bool GroupPasses(u32 test, u8 own, u8 global, u8 theirs) {
  switch (test) {
    case 0:
      return theirs == own;
    case 1:
      return theirs == global;
    case 2:
      return theirs < global;
    default:
      return theirs <= global;
  }
}

}  // namespace

// Test 0 compares with the sender's own group, the others with the global one; with the global
// group off (255) nothing is sent.
void Cmd210_TriggerInstancesInRange_Execute(ScriptCommand* command, TimeClock*,
                                            BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* s = AgentContext(agent);
  u32* list = qr::guest::RangeTriggerList();
  PlacementQuery query;
  InitGatherQuery(&query, list, kRangeRoom);
  SkipInQuery(&query, s);
  const u16 id = Payload<u16>(command, 12);
  TriggerEventCaller* e = NewTriggerEvent(id, s, kUserMessageClasses);
  if (e == nullptr) return;
  u32 n = s->chunk != nullptr ? QueryChunkInstancesOfKinds(s->chunk, 2, &query) : 0;
  if (n > kRangeRoom) n = kRangeRoom;
  const u32 test = Payload<u8>(command, 14);
  const u8 global = qr::guest::TriggerGroup();
  bool taken = false;
  if (test <= 3 && global != 255) {
    for (u32 i = 0; i < n; ++i) {
      Agent* node = ObjectNodeOf(GuestPointer<InstanceContext>(list[i]));
      if (node == nullptr) continue;
      if (!GroupPasses(test, agent->prototype.byte_8c, global, node->prototype.byte_8c)) continue;
      Deliver(e, s, GuestPointer<InstanceContext>(list[i]));
      taken = true;
    }
  }
  if (!taken) DestroyEvent(e);
}
QR_RETAIL_PORT(0x251218, Cmd210_TriggerInstancesInRange_Execute);
QR_COMMAND_CLASS_TABLE(Cmd210_TriggerInstancesInRange, Cmd210_TriggerInstancesInRange_Execute);

void Cmd66_ClearUserMessage_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  ClearUserMessageState(AgentOf(runner));
}
QR_RETAIL_PORT(0x255170, Cmd66_ClearUserMessage_Execute);
QR_COMMAND_CLASS_TABLE(Cmd66_ClearUserMessage, Cmd66_ClearUserMessage_Execute);

void Cmd202_TriggerInstanceAtOwnBox_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                            ExecutionState*) {
  InstanceContext* s = AgentContext(AgentOf(runner));
  if (s->chunk == nullptr) return;
  u32 list[kBoxRoom] = {};
  PlacementQuery query;
  InitGatherQuery(&query, list, kBoxRoom);
  const auto* box = GuestPointer<BoundingBox>(GuestAddress(s) + 64);
  if (QueryChunkInstances(s->chunk, box, 256, &query) == 0 || list[0] == 0) return;
  CallClassTableAt(GuestPointer<InstanceContext>(list[0]), InstanceContext::kTableWord,
                   context_slot::kDeactivate);
}
QR_RETAIL_PORT(0x24FC40, Cmd202_TriggerInstanceAtOwnBox_Execute);
QR_COMMAND_CLASS_TABLE(Cmd202_TriggerInstanceAtOwnBox, Cmd202_TriggerInstanceAtOwnBox_Execute);

void Cmd166_NotifyInstancesWithin_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  GameNode* node = &agent->prototype.base;
  NotifyInstancesAround(node, GetTaggedFloat(&Payload<u32>(command, 12), PacketProperties(node)));
}
QR_RETAIL_PORT(0x253A10, Cmd166_NotifyInstancesWithin_Execute);
QR_COMMAND_CLASS_TABLE(Cmd166_NotifyInstancesWithin, Cmd166_NotifyInstancesWithin_Execute);
