// The object node's designators over the kit's agent and instances: which instance and position
// each code names, removed instances forgotten (or kept for 247), moves and stores, clears; and the
// delivery of user messages and the event handler's behaviour start.
#include "game/agents/designators.h"
#include "game/agents/focus.h"
#include "game/agents/head_tracking.h"
#include "game/agents/target_designator.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/instances/slot_table.h"
#include "game/libc/string.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_events.h"
#include "game/script/script_records.h"
#include "game/core/checked_alloc.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/qtest.h"

namespace {

struct Scene {
  Agent* agent;
  InstanceContext* self;
  InstanceContext* a;
  InstanceContext* b;
};

InstanceContext* At(f32 x) {
  InstanceContext* c = qt::NewContext(nullptr);
  c->place->position = Vector4{x, 0.0f, 0.0f, 1.0f};
  c->place->flags = 0;
  return c;
}

Scene Make() {
  qt::ClearCalls();
  Scene s{};
  s.agent = qt::NewTestAgent();
  s.self = qt::NewAgentContext(nullptr, s.agent);
  s.a = At(1.0f);
  s.b = At(2.0f);
  return s;
}

void MarkRemoved(InstanceContext* c) { c->flags |= 1u; }

// Posts `event` to `target` and delivers it to `node` as the context's upkeep does: the node gets
// a counted copy of the pending link's holder, which it releases; the upkeep frees the link. The
// event is gone afterwards unless somebody else holds it.
void Deliver(Agent* node, EventCaller* event, InstanceContext* target) {
  PostEvent(event, target);
  MessageLink* link = target->pending_messages;
  QT_ASSERT_TRUE(link != nullptr);
  target->pending_messages = nullptr;
  ReferenceRecord* copy = link->event;
  CountReference(copy);
  ObjectNodeHandleMessage(node, &copy);
  ReleaseMessageLink(link);
}

}  // namespace

QT_TEST(Designators, InstancesByCode) {
  Scene s = Make();
  Agent* n = s.agent;
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kSelf) == s.self);
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, 239) == nullptr);
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, 250) == nullptr);
  // 242: the player's reference record, none without one.
  const u32 saved_player = qr::guest::PlayerContextRef();
  qr::guest::PlayerContextRef() = 0;
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kPlayer) == nullptr);
  auto* player = qt::NewRecord<ReferenceRecord>();
  player->target = s.a;
  qr::guest::PlayerContextRef() = GuestAddress(player);
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kPlayer) == s.a);
  qr::guest::PlayerContextRef() = saved_player;
  // 223: the word of the instance's slot; a slot outside the table names nothing.
  const u32 saved_table = qr::guest::ContextSlotTable();
  auto* table = qt::NewRecord<ContextSlotTable>();
  table->entries[3].word = GuestAddress(s.b);
  qr::guest::ContextSlotTable() = GuestAddress(table);
  s.self->slot = 3;
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kSlotWord) == s.b);
  const s32 outside[] = {-1, 256, 0x7FFFFFFF};
  for (s32 slot : outside) {
    s.self->slot = slot;
    QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kSlotWord) == nullptr);
  }
  // Slot 0 is the table's first; slot 256 is outside even where the word after the table names an
  // instance.
  auto* wide = static_cast<u8*>(MemoryAllocate(sizeof(ContextSlotTable) + 16));
  memset(wide, 0, sizeof(ContextSlotTable) + 16);
  auto* bounded = reinterpret_cast<ContextSlotTable*>(wide);
  bounded->entries[0].word = GuestAddress(s.a);
  const u32 past = GuestAddress(s.b);
  memcpy(wide + kContextSlots * sizeof(ContextSlotTable::Entry) + 4, &past, sizeof past);
  qr::guest::ContextSlotTable() = GuestAddress(bounded);
  s.self->slot = 0;
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kSlotWord) == s.a);
  s.self->slot = 256;
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kSlotWord) == nullptr);
  qr::guest::ContextSlotTable() = saved_table;
  // 251: a removed focus is forgotten with both focus bits.
  QT_EXPECT_EQ(ObjectNodeStoreDesignated(n, designator::kFocusInstance, s.a), 1);
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kFocusInstance) == s.a);
  MarkRemoved(s.a);
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kFocusInstance) == nullptr);
  QT_EXPECT_EQ(n->prototype.flags & (kAgentFocusInstance | kAgentFocusPosition), 0u);
  QT_EXPECT_TRUE(n->prototype.focus.instance == nullptr);
  // Codes no store takes.
  QT_EXPECT_EQ(ObjectNodeStoreDesignated(n, designator::kSelf, s.b), 0);
  QT_EXPECT_EQ(ObjectNodeStoreDesignated(n, designator::kHeadTarget, s.b), 0);  // no head tracker
}

QT_TEST(Designators, PositionsAndRemovedInstances) {
  struct Case {
    const char* label;
    u32 code;
    bool keep;       // kAgentKeepRemovedRef2
    bool answered;   // after the instance was removed
    bool forgotten;  // its word cleared
  } cases[] = {
      {"247 forgets a removed instance", designator::kStored247, false, false, true},
      {"247 keeps it under the keep flag", designator::kStored247, true, true, false},
      {"248 forgets a removed instance", designator::kStored248, false, false, true},
      {"248 ignores the keep flag", designator::kStored248, true, false, true},
  };
  for (const Case& c : cases) {
    Scene s = Make();
    Agent* n = s.agent;
    if (c.keep) n->prototype.flags |= kAgentKeepRemovedRef2;
    ObjectNodeStoreDesignated(n, c.code, s.b);
    Vector4 out{};
    if (ObjectNodeDesignatedPosition(n, c.code, &out) != 1 || out.x != 2.0f) QT_FAIL(c.label);
    MarkRemoved(s.b);
    out = Vector4{};
    const s32 answered = ObjectNodeDesignatedPosition(n, c.code, &out);
    if ((answered == 1) != c.answered || (c.answered && out.x != 2.0f)) QT_FAIL(c.label);
    InstanceContext* word = c.code == designator::kStored247 ? n->agent_ref2 : n->agent_ref1;
    if ((word == nullptr) != c.forgotten) QT_FAIL(c.label);
  }
  // 246 and 252 answer only while their flags say so; 249 and 250 never.
  Scene s = Make();
  Agent* n = s.agent;
  Vector4 out{};
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, designator::kFocusPoint, &out), 0);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, designator::kFocusPosition, &out), 0);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, 249, &out), 0);
  const Vector4 p{4.0f, 5.0f, 6.0f, 1.0f};
  QT_EXPECT_EQ(ObjectNodeMoveDesignated(n, designator::kFocusPoint, &p), 1);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, designator::kFocusPoint, &out), 1);
  QT_EXPECT_BITS(out.y, 5.0f);
  // A focus position replaces a focus instance: 251 then names nothing.
  ObjectNodeStoreDesignated(n, designator::kFocusInstance, s.a);
  QT_EXPECT_EQ(ObjectNodeMoveDesignated(n, designator::kFocusPosition, &p), 1);
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kFocusInstance) == nullptr);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, designator::kFocusPosition, &out), 1);
  QT_EXPECT_BITS(out.z, 6.0f);
  // Clears by kind.
  ObjectNodeClearDesignator(n, 0);
  ObjectNodeClearDesignator(n, 3);
  ObjectNodeClearDesignator(n, 9);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, designator::kFocusPosition, &out), 0);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, designator::kFocusPoint, &out), 0);
}

QT_TEST(Designators, MovingTheNamedInstance) {
  Scene s = Make();
  Agent* n = s.agent;
  ObjectNodeStoreDesignated(n, designator::kStored248, s.a);
  // At its place already: done, not listed as moved.
  const Vector4 same{1.0f, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(ObjectNodeMoveDesignated(n, designator::kStored248, &same), 1);
  QT_EXPECT_EQ(s.a->flags & kContextOnMovedList, 0u);
  const Vector4 to{7.0f, 8.0f, 9.0f, 1.0f};
  QT_EXPECT_EQ(ObjectNodeMoveDesignated(n, designator::kStored248, &to), 1);
  QT_EXPECT_BITS(s.a->place->position.y, 8.0f);
  QT_EXPECT_TRUE((s.a->place->flags & kPlacePositionNewer) != 0);
  QT_EXPECT_TRUE((s.a->flags & kContextOnMovedList) != 0);
  // Nothing named, nothing moved.
  QT_EXPECT_EQ(ObjectNodeMoveDesignated(n, designator::kStored247, &to), 0);
  QT_EXPECT_EQ(ObjectNodeMoveDesignated(n, designator::kHeadTarget, &to), 0);
}

QT_TEST(Designators, UserMessagesAndHandlers) {
  Scene s = Make();
  Agent* n = s.agent;
  // An event table of two entries (count byte +15, entries at +48): code 7 starts behaviour 2 in
  // slot 1 (bit 24), code 9 names a behaviour past the table.
  auto* events = static_cast<u8*>(MemoryAllocate(64));
  memset(events, 0, 64);
  auto* entries = static_cast<u32*>(MemoryAllocate(8));
  entries[0] = 7u | (2u << 10) | (1u << 24);
  entries[1] = 9u | (0x3FFFu << 10);
  const u32 array = GuestAddress(entries);
  memcpy(events + 48, &array, 4);
  events[15] = 0;  // no handler is told of the message below
  n->prototype.game_object = GuestAddress(events);
  // A user message from `a`.
  TriggerEventCaller* event = NewTriggerEvent(44, s.a, kInstanceNodeClasses);
  QT_ASSERT_TRUE(event != nullptr);
  Deliver(n, &event->head, s.self);
  QT_EXPECT_EQ(n->prototype.user_message, 44);
  QT_EXPECT_EQ(n->prototype.user_message_data, GuestAddress(s.a));
  QT_EXPECT_TRUE((n->prototype.flags & kAgentEventDelivered) != 0);
  // The handler: a matching entry starts its behaviour (a starter) with the message's sender.
  GameResourcesPrototype* set = qt::NewResourceSet();
  auto* starter = qt::NewRecord<HeaderScript>();
  starter->base.table = qr::guest::kHeaderScriptMethods;
  *TableSlot(set->tables[kScriptResources], 2) = GuestAddress(starter);
  events[15] = 2;
  const u32 ring = SkipState().ring_index;
  QT_EXPECT_EQ(ObjectNodeHandleEvent(n, 7), 1);
  QT_EXPECT_EQ(qt::Calls("AgentQueueBehaviour"), 1);
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 2), u64{GuestAddress(s.a)});  // the sender
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 3), 0u);  // not forced
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 4), 1u);  // slot 1, the entry's bit 24
  // The start is a message from the sender for the cutscene skip's ring.
  QT_EXPECT_EQ(SkipState().ring_index - ring, 1u);
  QT_EXPECT_EQ(SkipState().ring[ring].sender, GuestAddress(s.a));
  // No entry, a behaviour index past the table, or one naming a main script (whose script data
  // a start would read as a starter's entries): nothing starts.
  QT_EXPECT_EQ(ObjectNodeHandleEvent(n, 8), 0);
  QT_EXPECT_EQ(ObjectNodeHandleEvent(n, 9), 0);
  auto* main = qt::NewRecord<MajorScript>();
  main->base.table = qr::guest::kMajorScriptMethods;
  *TableSlot(set->tables[kScriptResources], 2) = GuestAddress(main);
  QT_EXPECT_EQ(ObjectNodeHandleEvent(n, 7), 0);
  QT_EXPECT_EQ(qt::Calls("AgentQueueBehaviour"), 1);
}

// The node's message operation: a held starter reaches the script event's slot 2 (its queue
// operation), which queues the starter's header on the node; a trigger event becomes the user
// message; either way the node lets go of the one reference it was handed.
QT_TEST(Designators, MessagesHandedToTheNode) {
  Scene s = Make();
  Agent* n = s.agent;
  auto* events = static_cast<u8*>(MemoryAllocate(64));
  memset(events, 0, 64);
  n->prototype.game_object = GuestAddress(events);
  GameResourcesPrototype* set = qt::NewResourceSet();
  auto* starter = qt::NewRecord<HeaderScript>();
  starter->base.table = qr::guest::kHeaderScriptMethods;
  *TableSlot(set->tables[kScriptResources], 3) = GuestAddress(starter);
  const u16 id = 3;
  ReferenceRecord* none = nullptr;
  auto* start = qt::NewRecord<ScriptEventCaller>();
  InitScriptEventCaller(start, &id, 0, 0, &none, nullptr, kInstanceNodeClasses);
  TriggerEventCaller* message = NewTriggerEvent(31, s.a, kInstanceNodeClasses);
  QT_ASSERT_TRUE(message != nullptr);
  const struct {
    EventCaller* event;
    u32 queued;  // the node's queue-behaviour calls after it
  } cases[] = {{&start->head, 1}, {&message->head, 1}};
  for (const auto& c : cases) {
    ReferenceRecord* kept = AddRecordReference(&c.event->reference, c.event);
    QT_ASSERT_TRUE(kept != nullptr);
    kept->count_flags |= kReferenceOwning;
    ReferenceRecord* handed = kept;
    CountReference(handed);
    ObjectNodeHandleMessage(n, &handed);
    QT_EXPECT_EQ(kept->count_flags & kReferenceCountMask, 1u);
    QT_EXPECT_EQ(qt::Calls("AgentQueueBehaviour"), c.queued);
  }
  QT_EXPECT_EQ(n->prototype.user_message, 31);
  QT_EXPECT_EQ(n->prototype.user_message_data, GuestAddress(s.a));
}

// A starter and a noise reach the node through their own class table's delivery slot: the starter
// queues its header script on the node (slot 18, with the event's other instance, force bit and
// slot), the noise asks whether the node may act.
QT_TEST(Designators, StartersAndNoisesAreDeliveredThroughTheirClass) {
  Scene s = Make();
  GameResourcesPrototype* set = qt::NewResourceSet();
  auto* header = InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  *TableSlot(set->tables[kScriptResources], 6) = GuestAddress(header);
  const u16 starter = 6;
  ReferenceRecord* sender = AddReference(s.a);
  auto* script = InitScriptEventCaller(QR_NEW(ScriptEventCaller, "test"), &starter, 1, 1, &sender,
                                       s.b, kInstanceNodeClasses);
  Deliver(s.agent, &script->head, s.self);
  QT_ASSERT_EQ(qt::Calls("AgentQueueBehaviour"), 1u);
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 1), u64{GuestAddress(header)});
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 2), u64{GuestAddress(s.b)});
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 3), 1u);  // force
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 4), 1u);  // slot
  ReferenceRecord* noise_sender = AddReference(s.a);
  NoiseEvent* noise =
      InitNoiseEvent(QR_NEW(NoiseEvent, "test"), &noise_sender, kInstanceNodeClasses, 2.0f);
  Deliver(s.agent, &noise->head, s.self);
  QT_EXPECT_EQ(qt::Calls("AgentMayAct"), 1u);
}

// 245, the head tracker's target: named, read, moved and stored only while the node has a tracker
// whose reference holds a target.
QT_TEST(Designators, TheHeadTrackersTarget) {
  qt::ClearCalls();
  qt::AgentParts parts;
  parts.hearing = true;
  Agent* n = qt::NewTestAgent(parts);
  qt::NewAgentContext(nullptr, n);
  InstanceContext* heard = At(3.0f);
  HeadTrackingController* h = n->hearing;
  QT_ASSERT_TRUE(h != nullptr);
  Vector4 out{};
  const Vector4 to{4.0f, 5.0f, 6.0f, 1.0f};
  // A tracker without a target names nothing.
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kHeadTarget) == nullptr);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, designator::kHeadTarget, &out), 0);
  QT_EXPECT_EQ(ObjectNodeMoveDesignated(n, designator::kHeadTarget, &to), 0);
  QT_EXPECT_EQ(ObjectNodeStoreDesignated(n, designator::kHeadTarget, heard), 1);
  QT_EXPECT_TRUE(HolderTarget(&h->target) == heard);
  QT_EXPECT_BITS(h->interest, 1.0f);
  QT_EXPECT_TRUE(HolderTarget(&h->requested) == nullptr);  // heard, not requested
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kHeadTarget) == heard);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(n, designator::kHeadTarget, &out), 1);
  QT_EXPECT_BITS(out.x, 3.0f);
  QT_EXPECT_EQ(ObjectNodeMoveDesignated(n, designator::kHeadTarget, &to), 1);
  QT_EXPECT_BITS(heard->place->position.y, 5.0f);
  // A reference whose target is gone names nothing.
  h->target->target = nullptr;
  QT_EXPECT_TRUE(ObjectNodeDesignatedInstance(n, designator::kHeadTarget) == nullptr);
}

// Named as instances, 247 and 248 are their words as they stand: a removed instance is not
// forgotten there (only reading or moving it forgets it).
QT_TEST(Designators, StoredWordsAsInstances) {
  struct Case {
    const char* label;
    u32 code;
  } cases[] = {{"247", designator::kStored247}, {"248", designator::kStored248}};
  for (const Case& c : cases) {
    Scene s = Make();
    QT_EXPECT_EQ(ObjectNodeStoreDesignated(s.agent, c.code, s.a), 1);
    if (ObjectNodeDesignatedInstance(s.agent, c.code) != s.a) QT_FAIL(c.label);
    MarkRemoved(s.a);
    if (ObjectNodeDesignatedInstance(s.agent, c.code) != s.a) QT_FAIL(c.label);
    InstanceContext* word = c.code == designator::kStored247 ? s.agent->agent_ref2 : s.agent->agent_ref1;
    if (word != s.a) QT_FAIL(c.label);
  }
}

// The place a designator names for the running behaviour: point 251 the focus object's, point 255
// the agent's own (instance 255) or a receiver's; any other point, an empty receiver or no focus
// object names none.
QT_TEST(Designators, ThePlaceADesignatorNames) {
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  BehaviourRunner* runner = qt::AgentRunner(agent, 0);
  InstanceContext* own = agent->prototype.base.owner;
  InstanceContext* other = qt::NewBehaviourAgent()->prototype.base.owner;
  InstanceContext* focus = At(7.0f);
  auto* assignment = qt::NewRecord<BehaviourAssignment>();
  assignment->receivers[2] = other;
  runner->assignment = assignment;
  struct Case {
    const char* label;
    bool focus;
    u32 point, instance;
    ObjectPlace* place;
  } cases[] = {
      {"own place", false, 255, 255, own->place},
      {"receiver 2", false, 255, 2, other->place},
      {"an empty receiver", false, 255, 1, nullptr},
      {"the focus object", true, 251, 255, focus->place},
      {"no focus object", false, 251, 255, nullptr},
      {"another point", true, 250, 255, nullptr},
      {"the point below", true, 254, 255, nullptr},
  };
  for (const Case& c : cases) {
    agent->prototype.flags &= ~(kAgentFocusInstance | kAgentFocusPosition);
    if (c.focus) SetFocusObject(agent, focus);
    if (FUN_0022e0b8(runner, 2, c.point, c.instance) != c.place) QT_FAIL(c.label);
  }
}

// The focus setter stores the point designator 246 names.
QT_TEST(Designators, TheFocusSetter) {
  Scene s = Make();
  const Vector4 p{4.0f, 5.0f, 6.0f, 1.0f};
  Vector4 out{};
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(s.agent, designator::kFocusPoint, &out), 0);
  FUN_0023d958(s.agent, &p);
  QT_EXPECT_EQ(ObjectNodeDesignatedPosition(s.agent, designator::kFocusPoint, &out), 1);
  QT_EXPECT_BITS(out.z, 6.0f);
}

// The named instance's place is synced first: a newer matrix is where it stands, read or moved to.
QT_TEST(Designators, ANewerMatrixIsWhereTheInstanceStands) {
  struct Case {
    const char* label;
    bool move;  // moved to where its matrix says, else read
  } cases[] = {{"read", false}, {"moved to where it stands", true}};
  for (const Case& c : cases) {
    Scene s = Make();
    ObjectNodeStoreDesignated(s.agent, designator::kStored248, s.a);
    ObjectPlace* place = s.a->place;
    place->matrix.m[12] = 7.0f;
    place->matrix.m[13] = 8.0f;
    place->matrix.m[14] = 9.0f;
    place->matrix.m[15] = 1.0f;
    place->flags = kPlaceTranslationNewer;
    s.a->flags &= ~kContextOnMovedList;
    const Vector4 there{7.0f, 8.0f, 9.0f, 1.0f};
    Vector4 out{};
    const s32 done = c.move ? ObjectNodeMoveDesignated(s.agent, designator::kStored248, &there)
                            : ObjectNodeDesignatedPosition(s.agent, designator::kStored248, &out);
    if (done != 1) QT_FAIL(c.label);
    if (!c.move && (out.x != 7.0f || out.y != 8.0f || out.z != 9.0f)) QT_FAIL(c.label);
    if (c.move && (s.a->flags & kContextOnMovedList) != 0) QT_FAIL(c.label);
  }
}

// Storing 251 replaces a focus position, and sets the focus-instance bit only for an instance
// (storing none clears the bit an earlier instance set).
QT_TEST(Designators, StoringTheFocusInstance) {
  struct Case {
    const char* label;
    bool position_before;  // a focus position held before, else a focus instance
    bool instance;         // an instance stored, else none
  } cases[] = {{"an instance over a position", true, true},
               {"none over a position", true, false},
               {"none over an instance", false, false}};
  for (const Case& c : cases) {
    Scene s = Make();
    Agent* n = s.agent;
    const Vector4 p{4.0f, 5.0f, 6.0f, 1.0f};
    if (c.position_before) {
      ObjectNodeMoveDesignated(n, designator::kFocusPosition, &p);
    } else {
      ObjectNodeStoreDesignated(n, designator::kFocusInstance, s.b);
    }
    QT_EXPECT_EQ(ObjectNodeStoreDesignated(n, designator::kFocusInstance, c.instance ? s.a : nullptr), 1);
    Vector4 out{};
    if (ObjectNodeDesignatedPosition(n, designator::kFocusPosition, &out) != 0) QT_FAIL(c.label);
    const u32 bits = n->prototype.flags & (kAgentFocusInstance | kAgentFocusPosition);
    if (bits != (c.instance ? kAgentFocusInstance : 0u)) QT_FAIL(c.label);
  }
}

// A user message keeps the time of the node's instance clock (0 with no instance), and tells the
// node's slot 19 of its id only while the linked object's event table counts entries (its byte
// +15; the bytes beside it are not the count).
QT_TEST(Designators, AUserMessagesTimeAndItsHandler) {
  struct Case {
    const char* label;
    bool context;  // the node has an instance
    u8 count;      // the event table's byte +15
    s32 tick;
    u32 told;
  } cases[] = {{"no entries", true, 0, 77, 0},
               {"two entries", true, 2, 77, 1},
               {"no instance", false, 0, 0, 0}};
  for (const Case& c : cases) {
    Scene s = Make();
    Agent* n = s.agent;
    if (!c.context) {
      n = qt::NewTestAgent();
      qt::ClearCalls();
    }
    auto* events = static_cast<u8*>(MemoryAllocate(64));
    memset(events, 0, 64);
    events[14] = events[16] = 1;
    events[15] = c.count;
    n->prototype.game_object = GuestAddress(events);
    n->prototype.user_message_tick = 5;
    const u32 saved = game_clock::GlobalClock().time;
    game_clock::GlobalClock().time = 77;
    TriggerEventCaller* event = NewTriggerEvent(44, s.a, kInstanceNodeClasses);
    QT_ASSERT_TRUE(event != nullptr);
    Deliver(n, &event->head, s.self);
    game_clock::GlobalClock().time = saved;
    if (n->prototype.user_message != 44) QT_FAIL(c.label);
    if (n->prototype.user_message_tick != c.tick) QT_FAIL(c.label);
    if (qt::Calls("AgentUserMessage") != c.told) QT_FAIL(c.label);
    if (c.told != 0 && qt::CallArg("AgentUserMessage", 0, 1) != 44u) QT_FAIL(c.label);
  }
}

// The node's event delivery takes the event its link holds, then releases the link, and with it
// the link's hold on the event.
QT_TEST(Designators, TheEventDelivery) {
  Scene s = Make();
  TriggerEventCaller* event = NewTriggerEvent(31, s.a, kInstanceNodeClasses);
  QT_ASSERT_TRUE(event != nullptr);
  ReferenceRecord* kept = AddRecordReference(&event->head.reference, &event->head);
  QT_ASSERT_TRUE(kept != nullptr);
  kept->count_flags |= kReferenceOwning;
  PostEvent(&event->head, s.self);
  MessageLink* link = s.self->pending_messages;
  QT_ASSERT_TRUE(link != nullptr);
  s.self->pending_messages = nullptr;
  const u32 held = kept->count_flags & kReferenceCountMask;
  ObjectNodeDeliverEvent(s.agent, link);
  QT_EXPECT_EQ(s.agent->prototype.user_message, 31);
  QT_EXPECT_EQ(s.agent->prototype.user_message_data, GuestAddress(s.a));
  QT_EXPECT_EQ(kept->count_flags & kReferenceCountMask, held - 1);
}

// The handler: a node without an event table starts nothing; only the entries the count byte
// covers are walked.
QT_TEST(Designators, TheHandlersEntries) {
  struct Case {
    const char* label;
    bool table;
    u8 count;
    u32 code;
    s32 started;
  } cases[] = {{"no table", false, 2, 7, 0},
               {"the first entry", true, 1, 7, 1},
               {"an entry past the count", true, 1, 8, 0},
               {"the second entry", true, 2, 8, 1}};
  for (const Case& c : cases) {
    Scene s = Make();
    Agent* n = s.agent;
    GameResourcesPrototype* set = qt::NewResourceSet();
    auto* starter = qt::NewRecord<HeaderScript>();
    starter->base.table = qr::guest::kHeaderScriptMethods;
    *TableSlot(set->tables[kScriptResources], 3) = GuestAddress(starter);
    auto* events = static_cast<u8*>(MemoryAllocate(64));
    memset(events, 0, 64);
    auto* entries = static_cast<u32*>(MemoryAllocate(8));
    entries[0] = 7u | (3u << 10);  // an odd behaviour index: all 14 bits of it
    entries[1] = 8u | (3u << 10);
    const u32 array = GuestAddress(entries);
    memcpy(events + 48, &array, 4);
    events[15] = c.count;
    n->prototype.game_object = c.table ? GuestAddress(events) : 0;
    if (ObjectNodeHandleEvent(n, c.code) != c.started) QT_FAIL(c.label);
    if (c.started != 0 && qt::CallArg("AgentQueueBehaviour", 0, 4) != 0u) QT_FAIL(c.label);  // slot 0
  }
}
