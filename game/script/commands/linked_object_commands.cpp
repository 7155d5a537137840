// The linked-object commands: the agent's list of up to 16 linked instances (its attachment node)
// with the cursor on one of them: filled, stepped, picked near the player, triggered, counted,
// unlinked either way, the first entry cached in agent reference 2 and destroyed, and the link to
// the nearest route point. A count field above 16 (5 bits of script-reachable state) is read as
// 16, an index at or above the count names no entry.
#include "game/agents/focus.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/float.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/route_graph.h"
#include "game/script/tagged_value.h"

namespace {

using spatial::Position;

// The cursor takes bits 7-11 of the state word and can hold 0-31, more than the 16 entries of a
// list, so an entry read through it must be bounded by the count, as Entry does.
constexpr u32 kCursorShift = 7;
constexpr u32 kCursorMask = 0x1Fu << kCursorShift;
constexpr u32 kContextPicked = 0x100u;       // flags bit 8
// Compared with a squared distance, so the reach is 10 units.
constexpr f32 kNearestPointRange = 100.0f;   // squared

bool Set(u32 word, u32 bit) { return (word & (1u << bit)) != 0; }

u32 Cursor(const AttachmentNode* n) { return (n->state & kCursorMask) >> kCursorShift; }
// The shifted value is masked to its five bits, so the other fields of the state word keep their
// values; a cursor of 32 would be stored as 0.
void SetCursor(AttachmentNode* n, u32 cursor) {
  n->state = (n->state & ~kCursorMask) | ((cursor << kCursorShift) & kCursorMask);
}
// The entry at `index`, none at or past the count.
InstanceContext* Entry(const AttachmentNode* n, u32 index) {
  return index < LinkedCount(n) ? n->linked[index] : nullptr;
}

// The guest reference is the address of a pointer and is followed once more; a zero reference and
// a null pointer behind it both give none.
InstanceContext* PlayerContext() {
  const u32 record = qr::guest::PlayerContextRef();
  return record != 0 ? *GuestPointer<InstanceContext*>(record) : nullptr;
}

}  // namespace

AttachmentNode* AttachmentsOfContext(InstanceContext* context) {
  if (context == nullptr) return nullptr;
  return reinterpret_cast<AttachmentNode*>(GetGameNode_(&context->nodes, kAttachmentNodeClass));
}

// Steps the cursor by one and back to 0 after the last entry: with three links it goes 0, 1, 2, 0.
// The entry itself is not looked at, so the cursor may come to rest on a null one.
void Cmd126_NextLinkedObject_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  AttachmentNode* n = AttachmentsOfContext(AgentContext(AgentOf(runner)));
  if (n == nullptr) return;
  const u32 cursor = Cursor(n);
  SetCursor(n, LinkedCount(n) == cursor + 1 ? 0 : cursor + 1);
}
QR_COMMAND_CLASS_TABLE(Cmd126_NextLinkedObject, Cmd126_NextLinkedObject_Execute);

void Cmd132_SetLinkedObjectIndex_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  AttachmentNode* n = AttachmentsOfContext(AgentContext(AgentOf(runner)));
  if (n == nullptr) return;
  // The script counts from 1, so 1 selects entry 0. A 0 becomes the largest u32, fails the bound
  // below and leaves the cursor where it was.
  const u32 index = static_cast<u32>(Payload<s32>(command, 12) - 1);
  if (index < LinkedCount(n)) SetCursor(n, index);
}
QR_COMMAND_CLASS_TABLE(Cmd132_SetLinkedObjectIndex, Cmd132_SetLinkedObjectIndex_Execute);

// Moves the cursor in an order given by the script instead of the list's own. Bytes 12-27 hold
// entry numbers counted from 1 and byte 28 tells how many are used. With the numbers 2, 5, 3 and
// the cursor at 4, the wanted 5 is found at place 1, the number after it is 3, and the cursor
// becomes 2, provided the agent has at least three links.
void Cmd199_NextLinkedObjectInList_Execute(ScriptCommand* command, TimeClock*,
                                           BehaviourRunner* runner, ExecutionState*) {
  AttachmentNode* n = AttachmentsOfContext(AgentContext(AgentOf(runner)));
  if (n == nullptr) return;
  u32 length = Payload<u8>(command, 28);
  // Sixteen numbers reach right up to the length byte, so a larger length would read past the
  // list.
  if (length > kMaxLinked) length = kMaxLinked;
  const u8* list = &Payload<u8>(command, 12);
  const u32 wanted = Cursor(n) + 1;
  s32 h = -1;
  for (u32 i = 0; i < length; ++i) {
    // The search runs on after a match, so a number listed twice counts at its last place.
    if (list[i] == wanted) h = static_cast<s32>(i);
  }
  // A cursor whose number is not in the list stays put; the walk does not start over from the
  // first number.
  if (h < 0) return;
  const u32 next = static_cast<u32>(h) + 1 == length ? 0 : static_cast<u32>(h) + 1;
  const u32 index = static_cast<u32>(list[next]) - 1;
  if (index < LinkedCount(n)) SetCursor(n, index);
}
QR_COMMAND_CLASS_TABLE(Cmd199_NextLinkedObjectInList, Cmd199_NextLinkedObjectInList_Execute);

// Adds one instance to the agent's own linked list. The low three bits of the payload choose it: 0
// the focus object, 1 agent reference 1, 2 agent reference 2; other values end the command.
void Cmd23_NowRotateJoint_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* target = nullptr;
  switch (Payload<u32>(command, 12) & 7u) {
    case 0:
      // The flag and the pointer are both tested before FocusObject is asked, so an agent without
      // a focus instance links nothing.
      target = (agent->prototype.flags & kAgentFocusInstance) != 0 &&
                       agent->prototype.focus.instance != nullptr
                   ? FocusObject(agent)
                   : nullptr;
      break;
    case 1:
      target = AgentRef1(agent);
      break;
    case 2:
      target = AgentRef2(agent, true);
      break;
    default:
      return;
  }
  if (target == nullptr) return;
  AttachmentNode* n = AttachmentsOf(AgentContext(agent));
  if (n != nullptr) AddLinkedInstance(n, target, 0);
}
QR_COMMAND_CLASS_TABLE(Cmd23_NowRotateJoint, Cmd23_NowRotateJoint_Execute);

void Cmd33_TriggerLinkedObjects_Execute(ScriptCommand* command, TimeClock*,
                                        BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  AttachmentNode* n = AttachmentsOfContext(AgentContext(agent));
  if (n == nullptr) return;
  // Bit 0, set by keyword 133, passes on the argument this behaviour was started with; otherwise
  // the agent names itself as the argument.
  InstanceContext* argument =
      Set(Payload<u32>(command, 12), 0) ? runner->argument : AgentContext(agent);
  // The count is read again on each pass, so if an event shortens the list, the loop stops at the
  // new end.
  for (u32 i = 0; i < LinkedCount(n); ++i) {
    Agent* node = ObjectNodeOf(n->linked[i]);
    if (node == nullptr || node->prototype.linked_record == 0) continue;
    ExecuteEvent(GuestPointer<ObjectInstanceContextBase>(node->prototype.linked_record), 1,
                 argument, 0, 0);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd33_TriggerLinkedObjects, Cmd33_TriggerLinkedObjects_Execute);

// Works in two stages: with agent reference 2 empty, the first linked instance is popped into it;
// then the referenced instance, new or already there, is removed. A run with neither a reference
// nor a link does nothing.
void Cmd111_CacheLinkedInstance_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* r = agent->agent_ref2;
  if (r == nullptr) {
    AttachmentNode* n = AttachmentsOfContext(AgentContext(agent));
    if (n == nullptr || LinkedCount(n) == 0) return;
    r = PopFirstLinkedInstance(n, 1);
    agent->agent_ref2 = r;
    agent->prototype.flags |= kAgentKeepRemovedRef2;
    if (r == nullptr) return;
  }
  // AgentRef2 decides whether the reference still counts; the steps after it use the pointer read
  // earlier, not its result.
  if (AgentRef2(agent, true) == nullptr) return;
  // The object node is told of the removal before the context is deactivated, while the node can
  // still be found through it.
  if (Agent* node = ObjectNodeOf(r)) ObjectNodeRemoved(&node->prototype.base);
  CallClassTableAt(r, offsetof(InstanceContext, table), context_slot::kDeactivate);
}
QR_COMMAND_CLASS_TABLE(Cmd111_CacheLinkedInstance, Cmd111_CacheLinkedInstance_Execute);

void Cmd123_LinkToNearestPoint_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                       ExecutionState*) {
  InstanceContext* self = AgentContext(AgentOf(runner));
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManager());
  ChunkEntry* entry = table != nullptr ? GetChunkMetaFromInstanceContext(table, self) : nullptr;
  if (entry == nullptr) return;
  const Vector4 p = Position(self);
  s16 index = 0;
  RoutePoint* point = NearestAiPosition(entry, &p, &index);
  // Written as a negated less-than, so a distance of exactly 100 squared is refused and so is a
  // NaN.
  if (point == nullptr || !(gm::DistanceSquared3(point->position, p) < kNearestPointRange)) return;
  AttachmentNode* n = AttachmentsOf(self);
  if (n != nullptr) LinkPathPoint(n, self, reinterpret_cast<LinkedPoint*>(point));
}
QR_COMMAND_CLASS_TABLE(Cmd123_LinkToNearestPoint, Cmd123_LinkToNearestPoint_Execute);

void Cmd157_UnlinkTarget_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  Agent* agent = AgentOf(runner);
  AttachmentNode* n = AttachmentsOfContext(AgentContext(agent));
  if (n == nullptr) return;
  const u32 w = Payload<u32>(command, 12);
  // The selection bits are tested in a fixed order: all (8), the cursor's entry (10), an index in
  // the low byte (9), and with none of them the low byte is a designator.
  if (Set(w, 8)) {
    DestroyAllLinks(n);
    return;
  }
  InstanceContext* t = nullptr;
  if (Set(w, 10)) {
    t = Entry(n, Cursor(n));
  } else if (Set(w, 9)) {
    t = Entry(n, w & 0xFFu);
  } else {
    t = Designated(agent, w & 0xFFu);
    // A designator can name an instance the agent has no link to; it is dropped here so that
    // UnlinkInstance gets a member of the list.
    if (t != nullptr && FindLinkedInstance(n, t) < 0) t = nullptr;
  }
  if (t != nullptr) UnlinkInstance(n, t, 0, 0);
}
QR_COMMAND_CLASS_TABLE(Cmd157_UnlinkTarget, Cmd157_UnlinkTarget_Execute);

// The reverse of Cmd157: the agent's context is taken out of the lists of the chosen instances,
// while its own list just serves to choose them.
void Cmd163_UnlinkFromTarget_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* self = AgentContext(agent);
  const u32 w = Payload<u32>(command, 12);
  const s32 force = Set(w, 11) ? 1 : 0;
  // A null target is accepted, since AttachmentsOfContext gives none for it; Entry's result can be
  // passed straight in.
  const auto unlink_from = [&](InstanceContext* t) {
    AttachmentNode* theirs = AttachmentsOfContext(t);
    if (theirs != nullptr) UnlinkInstance(theirs, self, 0, force);
  };
  // A low byte other than 255 is a designator unless bit 9 makes it an index. This case comes
  // first, needs no list of the agent's own and overrides bits 8 and 10.
  if ((w & 0xFFu) != 255 && !Set(w, 9)) {
    unlink_from(Designated(agent, w & 0xFFu));
    return;
  }
  AttachmentNode* n = AttachmentsOfContext(self);
  if (n == nullptr) return;
  if (Set(w, 8)) {
    for (u32 i = 0; i < LinkedCount(n); ++i) {
      // The cursor follows the loop, so after three entries it is left at 2.
      SetCursor(n, i);
      unlink_from(n->linked[i]);
    }
  } else if (Set(w, 10)) {
    unlink_from(Entry(n, Cursor(n)));
  } else if (Set(w, 9)) {
    unlink_from(Entry(n, w & 0xFFu));
  }
}
QR_COMMAND_CLASS_TABLE(Cmd163_UnlinkFromTarget, Cmd163_UnlinkFromTarget_Execute);

void Cmd164_AddToLinkedObjectsByte_Execute(ScriptCommand* command, TimeClock*,
                                           BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  AttachmentNode* n = AttachmentsOfContext(AgentContext(agent));
  if (n == nullptr) return;
  // The amount is resolved once, against the agent's own properties, so each object that passes
  // the filter gets the same change.
  const s32 amount =
      GetTaggedInt(&Payload<u32>(command, 20), PacketProperties(&agent->prototype.base));
  // A reference, not a copy: the index chosen below is written back into the command.
  u32& w = Payload<u32>(command, 16);
  const s16 filter = Payload<s16>(command, 12);
  const u32 counter = Payload<u16>(command, 14);
  const auto add = [&](InstanceContext* c) {
    Agent* node = ObjectNodeOf(c);
    if (node == nullptr || node->prototype.linked_record == 0) return;
    const u16 id = *GuestPointer<u16>(node->prototype.linked_record + 6);
    if (filter != -1 && static_cast<u16>(filter) != id) return;
    u8* byte = AgentByteCounter(node, counter);
    if (byte == nullptr) return;
    // The sum is formed in 32 bits and then held to 0-255: 250 + 10 gives 255 and 3 - 5 gives 0,
    // with no wrap.
    const s32 v = static_cast<s32>(*byte) + amount;
    *byte = static_cast<u8>(v < 0 ? 0 : (v > 255 ? 255 : v));
  };
  if (Set(w, 8)) {
    for (u32 i = 0; i < LinkedCount(n); ++i) {
      if (n->linked[i] != nullptr) add(n->linked[i]);
    }
    return;
  }
  // Bit 10 takes the first entry, bit 11 the last, bit 9 the cursor's. Each mask clears the old
  // index but spares its own selecting bit, so the next run chooses afresh. With no links, the
  // last entry's index is -1, stored as 255, which ends the command below.
  if (Set(w, 10)) {
    w &= ~0x1FFu;
  } else if (Set(w, 11)) {
    w = (w & ~0x5FFu) | ((LinkedCount(n) - 1) & 0xFFu);
  } else if (Set(w, 9)) {
    w = (w & ~0xDFFu) | Cursor(n);
  }
  const u32 index = w & 0xFFu;
  if (index == 255) return;
  InstanceContext* c = Entry(n, index);
  if (c != nullptr) add(c);
}
QR_COMMAND_CLASS_TABLE(Cmd164_AddToLinkedObjectsByte, Cmd164_AddToLinkedObjectsByte_Execute);

// Picks the linked instance whose box centre lies nearest to a point derived from the player's
// position, and hands it to the agent's store slot. The point may first be shifted, then turned
// about the agent; the order matters, as the turn carries the shift with it.
void Cmd200_ArrangeLinkedObjects_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* self = AgentContext(agent);
  AttachmentNode* n = AttachmentsOfContext(self);
  InstanceContext* player = PlayerContext();
  if (n == nullptr || player == nullptr) return;
  const u32 w = Payload<u32>(command, 20);
  const Vector4 a = Position(self);
  Vector4 q = Position(player);
  if (Set(w, 21) && agent->prototype.linked_record != 0) {
    Vector4 v{0.0f, 0.0f, 0.0f, 0.0f};
    CallClassTableAt(GuestPointer<void>(agent->prototype.linked_record),
                     ObjectInstanceContextBase::kTableWord, agent_op::kGetPoint, &v);
    const f32 d = Payload<f32>(command, 16);
    q.x = q.x + d * v.x;
    q.y = q.y + d * v.y;
    q.z = q.z + d * v.z;
  }
  // The turn is about the vertical axis through the agent, so the point keeps its height and its
  // distance from the agent.
  if (Set(w, 20)) {
    Vector4 delta{q.x - a.x, q.y - a.y, q.z - a.z, q.w};
    s32 angle = 0;
    AngleFrom(&angle, 1, Payload<f32>(command, 12));
    const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
    TurnAboutAxis(&delta, &up, &angle, 1);
    q.x = a.x + delta.x;
    q.y = a.y + delta.y;
    q.z = a.z + delta.z;
  }
  InstanceContext* winner = nullptr;
  f32 best = 1e30f;
  for (u32 i = 0; i < LinkedCount(n); ++i) {
    InstanceContext* c = n->linked[i];
    if (c == nullptr || (Set(w, 22) && (c->flags & kContextPicked) != 0)) continue;
    const auto* box = GuestPointer<Vector4>(GuestAddress(c) + 64);
    const Vector4 centre{box[0].x + (box[1].x - box[0].x) * 0.5f,
                         box[0].y + (box[1].y - box[0].y) * 0.5f,
                         box[0].z + (box[1].z - box[0].z) * 0.5f, 1.0f};
    // The strict comparison gives a tie to the earlier entry.
    const f32 d = gm::DistanceSquared3(centre, q);
    if (d < best) {
      best = d;
      winner = c;
    }
  }
  // Called with a null winner too, so the slot is told when nothing was found.
  CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kStoreInstance, w & 0xFu, winner);
  // The mark stays on the instance after the command, so a later run with bit 22 passes over it
  // and successive runs can pick different objects.
  if (Set(w, 23) && winner != nullptr) winner->flags |= kContextPicked;
}
QR_COMMAND_CLASS_TABLE(Cmd200_ArrangeLinkedObjects, Cmd200_ArrangeLinkedObjects_Execute);
