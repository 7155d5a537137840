// Trigger events and trigger nodes: the node classes an event reaches, one event shared by the
// targets of a sending, the trigger messages, delivery to instance nodes and event timing.
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/reference.h"
#include "game/script/trigger_node.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/animation/cutscene_skip_kit.h"

namespace {

// Every slot gets an id, 0x40 to 0x43, whatever message bits the word carries. A test can thus
// tell that an absent message was dropped because of the word and not because the layout had
// nothing to give, and the id names the slot: 0x41 is slot 1.
LayoutTrigger* NewLayout(u32 word, u32 value) {
  LayoutTrigger* l = qt::NewRecord<LayoutTrigger>();
  l->word = word;
  l->value = value;
  for (u16 i = 0; i < 4; ++i) l->messages[i] = static_cast<u16>(0x40 + i);
  return l;
}

// Goes through the factory with neither chunk entry nor context, so a test that needs a sender
// stores the owner in the node by hand before sending.
TriggerNode* NewTriggerNode(u32 word, u32 value) {
  return GetTriggerNode(nullptr, nullptr, NewLayout(word, value), nullptr);
}

// The event a context holds as its newest pending message, or null.
EventCaller* NewestEvent(InstanceContext* c) {
  // The list head is the newest message. The cast is unchecked, and delivery empties the list, so
  // callers look at the event after sending and before DeliverAllMessages.
  return c->pending_messages != nullptr ? static_cast<EventCaller*>(HolderTarget(&c->pending_messages->event)) : nullptr;
}
// Counts messages, not distinct events: one event told twice to the same context gives 2.
u32 PendingCount(InstanceContext* c) {
  u32 n = 0;
  for (MessageLink* l = c->pending_messages; l != nullptr; l = l->next) n += 1;
  return n;
}
// The count shares its word with flags, hence the mask. The event must already have a reference
// record, as one found through a pending message does.
u32 EventHolders(EventCaller* e) { return e->reference->count_flags & kReferenceCountMask; }

}  // namespace

QT_TEST(TriggerEvents, AMaskOfZeroReachesOnlyTheInstanceNodes) {
  qt::InitInstanceFramework();
  TriggerNode* node = NewTriggerNode(kTriggerHasMessage1, 1);  // value 1 without message 4: mask 0
  QT_ASSERT_EQ(node->trigger.node_classes, 0u);
  // The numbers given here are the bit numbers tested in the event's mask: class 1 answers to 1 <<
  // 1 = 2, class 12 would need 1 << 12, which is what trigger type 0 maps to.
  qt::RecordingNode* instance_node = qt::NewRecordingNode(1, 1);
  qt::RecordingNode* type0_node = qt::NewRecordingNode(12, 12);
  InstanceContext* target = qt::NewContext(nullptr, instance_node, type0_node);
  TellInto(node, 0, target);
  EventCaller* e = NewestEvent(target);
  QT_ASSERT_NE(e, nullptr);
  // The node contributed 0, so this 2 is the instance node bit that the sending adds by itself. It
  // is also why the mask of a node with types set comes out as those types plus 2.
  QT_EXPECT_EQ(e->node_classes, 2u);
  QT_EXPECT_EQ(e->class_code, kTriggerEventCode);
  QT_EXPECT_EQ(e->message_id, 0x40u);
  QT_EXPECT_EQ(e->table, qr::guest::kTriggerEventCallerMethods);
  DeliverAllMessages();
  QT_EXPECT_EQ(instance_node->messages, 1u);
  QT_EXPECT_EQ(type0_node->messages, 0u);
}

QT_TEST(TriggerNodes, TheTriggerValueGivesTheNodeClasses) {
  // Value bits do not map in a straight line: bit 1 gives class bit 14, bit 2 gives 13, and bits 3
  // to 9 give 15 to 21, so 0x3F8 becomes 0x7F << 15. Bit 0 gives class bit 12, but counts only
  // when message 4 is present.
  struct Case {
    const char* label;
    u32 value;
    bool message4;
    u32 classes;
    // Expected where no class results and message 4 is absent. With message 4 present, a value of
    // 0 leaves it clear.
    bool always;      // flag bit 20
    // Follows the raw value and not the resulting mask: value 1 without message 4 ends with mask
    // 0, yet this stays false.
    bool value_zero;  // node flag bit 1
  } cases[] = {
      {"types 1 and 2", 0b110, false, (1u << 14) | (1u << 13), false, false},
      {"type 1", 0b010, false, 1u << 14, false, false},
      {"type 2", 0b100, false, 1u << 13, false, false},
      {"type 0 with message 4", 1, true, 1u << 12, false, false},
      {"type 0 without message 4", 1, false, 0, true, false},
      {"nothing without message 4", 0, false, 0, true, true},
      {"nothing with message 4", 0, true, 0, false, true},
      {"types 3 to 9", 0x3F8, false, 0x7Fu << 15, false, false},
  };
  for (const Case& c : cases) {
    InstanceContext* context = qt::NewContext(nullptr);
    TriggerNode* node =
        GetTriggerNode(nullptr, nullptr, NewLayout(0x05u | (c.message4 ? kTriggerHasMessage4 : 0u), c.value), context);
    QT_EXPECT_EQ(node->trigger.node_classes, c.classes);
    QT_EXPECT_EQ((node->trigger.word & kTriggerAlways) != 0, c.always);
    QT_EXPECT_EQ((node->node_flags & kTriggerNodeValueZero) != 0, c.value_zero);
    // The low byte of the layout word, 0x05 here, has to survive the flags that are added above
    // it.
    QT_EXPECT_EQ(node->trigger.word & 0xFFu, 5u);
    QT_EXPECT_EQ(ContextClockNumber(context), 1u);
  }
}

QT_TEST(TriggerNodes, PresentMessagesAreTakenAndTheRestHaveNoId) {
  TriggerNode* node = InitTriggerNode(static_cast<TriggerNode*>(MemoryAllocate(sizeof(TriggerNode))), nullptr,
                                      NewLayout(kTriggerHasMessage1 | kTriggerHasMessage3 | kTriggerAlwaysFlag, 0));
  // The presence bits are stored anew from bit 16 up, one per slot: messages 1 and 3 give bits 16
  // and 18, and the other two stay clear.
  QT_EXPECT_EQ(node->trigger.word & (0xFu << 16), (1u << 16) | (1u << 18));
  QT_EXPECT_EQ((node->trigger.word & kTriggerAlways) != 0, true);
  QT_EXPECT_EQ(node->messages[0], 0x40u);
  // The layout did hold 0x41 in this slot; without its presence bit the id is replaced by 0xFFFF.
  QT_EXPECT_EQ(node->messages[1], 0xFFFFu);
  QT_EXPECT_EQ(node->messages[2], 0x42u);
  QT_EXPECT_EQ(node->events[3], nullptr);
  QT_EXPECT_EQ(node->scale, 1.0f);
  QT_EXPECT_EQ(node->trigger.base.table, qr::guest::kTriggerNodeMethods);
  QT_EXPECT_EQ(NodeClass(&node->trigger.base), kTriggerNodeClass);
}

// The base trigger node's life: made over heap words that held something, attached to its
// instance, reset and destroyed.
QT_TEST(TriggerNodes, TheBaseNodeFromConstructionToDestruction) {
  struct Case {
    const char* label;
    // The message bits of the layout must not leak into the base node's word: 0x2E04 leaves 0x04,
    // and 0x1003 with the always flag leaves 0x03 plus the node's own always bit.
    u32 layout_word;
    u32 word;  // the trigger word made
  } cases[] = {
      {"an even kind", 0x2E04u, 0x04u},
      {"the always bit", 0x1003u | kTriggerAlwaysFlag, 0x03u | kTriggerAlways},
  };
  for (const Case& c : cases) {
    ChunkData* a = qt::NewLoadedChunk("a");
    auto* node = static_cast<BaseTriggerNode*>(MemoryAllocate(sizeof(BaseTriggerNode)));
    // Fills the block with a non-zero pattern, so a field the constructor forgets shows up as 0xA5
    // bytes in the checks below instead of passing as a lucky zero.
    memset(node, 0xA5, sizeof(BaseTriggerNode));
    TriggerNode_Construct(node, a, NewLayout(c.layout_word, 0));
    if (node->word != c.word) QT_FAIL(c.label);
    QT_EXPECT_EQ(node->base.table, qr::guest::kBaseTriggerNodeMethods);
    QT_EXPECT_EQ(node->base.owner, nullptr);
    QT_EXPECT_EQ(node->node_classes, 0u);
    QT_EXPECT_EQ(node->chunk, a);
    QT_EXPECT_EQ(StringsNotEqual(&node->placement.chunk, "a"), 0u);
    QT_EXPECT_EQ(node->references.count, 0u);
    for (ReferenceRecord* h : node->references.holders) QT_EXPECT_EQ(h, nullptr);
    // Attached: where its instance stands and in which chunk; a second context does not take it.
    InstanceContext* owner = qt::NewContext(qt::NewLoadedChunk("b"));
    // Three different coordinates, so that reading 2 back from y shows the position was copied
    // component by component into the node's placement.
    owner->place->position = Vector4{1, 2, 3, 1};
    owner->place->rotation = Vector4{0, 0, 0, 1};
    owner->place->flags = 0;
    AttachTriggerNode(node, owner);
    QT_EXPECT_EQ(node->base.owner, owner);
    QT_EXPECT_EQ(StringsNotEqual(&node->placement.chunk, "b"), 0u);
    QT_EXPECT_EQ(node->placement.position.y, 2.0f);
    QT_EXPECT_EQ(node->placement.flags, 0u);
    AttachTriggerNode(node, qt::NewContext(nullptr));
    QT_EXPECT_EQ(node->base.owner, owner);
    // The reset forgets the touched set and bit 21, puts the instance back and wakes it.
    node->references.holders[0] = AddReference(qt::NewContext(nullptr));
    // The holder and the count are set by hand and must agree. The reset zeroes the count but
    // leaves the holder in its slot, which is why the destructor still has a reference to release
    // at the end.
    node->references.count = 1;
    node->word |= kTriggerResetClears;
    // Moves the owner off the spot it was attached at and puts it to sleep, so the reset has
    // something to undo. The moved list flag below is the trace of the owner being placed again.
    owner->place->position = Vector4{7, 7, 7, 1};
    owner->flags |= kContextDormant;
    BaseTriggerNode::Reset(node);
    QT_EXPECT_EQ(node->references.count, 0u);
    // Equality with the word as made shows that the reset drops its one bit and nothing else; in
    // the second case the always bit has to survive.
    if (node->word != c.word) QT_FAIL(c.label);
    QT_EXPECT_NE(owner->flags & kContextOnMovedList, 0u);
    QT_EXPECT_EQ(owner->flags & kContextDormant, 0u);
    // Without an owner the reset only forgets.
    node->base.owner = nullptr;
    node->references.count = 1;
    node->word |= kTriggerResetClears;
    BaseTriggerNode::Reset(node);
    QT_EXPECT_EQ(node->references.count, 0u);
    if (node->word != c.word) QT_FAIL(c.label);
    // The destructor releases the set's references and the name and frees the node.
    const u32 before = qt::HeapItemsInUse();
    DestroyBaseTriggerNode(node, 1);
    QT_EXPECT_EQ(before - qt::HeapItemsInUse(), 3u);  // the node, its chunk's name, the held reference
  }
}

// The trigger node's reset: the base's, then its own words and the scale as made, node flag bit 0
// cleared; its destructor frees it through the base's.
QT_TEST(TriggerNodes, ResetAndDestruction) {
  TriggerNode* node = NewTriggerNode(kTriggerHasMessage1, 0);
  // A count without holders is harmless here because the reset just zeroes it. The slots stay
  // empty, so the destruction below gives back one heap item and no references.
  node->trigger.references.count = 2;
  node->trigger.word |= kTriggerResetClears;
  node->reserved_170 = 5;
  node->words_174[0] = 6;
  node->words_174[1] = 7;
  node->scale = 3.0f;
  node->node_flags = 0xFFFF;
  ResetTriggerNode(node);
  QT_EXPECT_EQ(node->trigger.references.count, 0u);
  QT_EXPECT_EQ(node->trigger.word & kTriggerResetClears, 0u);
  QT_EXPECT_EQ(node->reserved_170, 0u);
  QT_EXPECT_EQ(node->words_174[0], 0u);
  QT_EXPECT_EQ(node->words_174[1], 0u);
  QT_EXPECT_EQ(node->scale, 1.0f);
  // Bit 0 alone is cleared, 0xFFFF to 0xFFFE. Bit 1 records that the layout value was zero, a
  // property of the layout, so a reset keeps it.
  QT_EXPECT_EQ(node->node_flags, 0xFFFEu);
  const u32 before = qt::HeapItemsInUse();
  DestroyTriggerNode(node, 1);
  QT_EXPECT_EQ(before - qt::HeapItemsInUse(), 1u);  // the node (no chunk: an empty name)
}

// A trigger node made over heap words that held something: its own words as made, whatever the
// block held; the chunk is the entry's loaded one.
QT_TEST(TriggerNodes, MadeOverUsedWordsInAChunkEntry) {
  qt::InitInstanceFramework();
  ChunkEntry* entry = nullptr;
  // The entry is fetched as well as the chunk because the two ways of making a node differ:
  // InitTriggerNode takes the loaded chunk itself, the factory takes the entry and finds the chunk
  // through it.
  ChunkData* chunk = qt::NewLoadedChunk("zone", qt::NewChunkManager(), &entry);
  QT_ASSERT_NE(entry, nullptr);
  auto* node = static_cast<TriggerNode*>(MemoryAllocate(sizeof(TriggerNode)));
  memset(node, 0xA5, sizeof(TriggerNode));
  InitTriggerNode(node, chunk, NewLayout(kTriggerHasMessage2, 2));
  QT_EXPECT_EQ(node->reserved_170, 0u);
  QT_EXPECT_EQ(node->words_174[0], 0u);
  QT_EXPECT_EQ(node->words_174[1], 0u);
  // 0xA5A5 & ~3 is 0xA5A4. The flags are changed in place and not assigned, so the upper bits
  // still show the fill pattern; bit 1 stays clear because the layout value is 2.
  QT_EXPECT_EQ(node->node_flags, 0xA5A5u & ~3u);  // bits 0 and 1 cleared, the rest kept
  // These slots are what a sending looks in for an event to reuse, so leftover heap words here
  // would be taken for a live event.
  for (TriggerEventCaller* e : node->events) QT_EXPECT_EQ(e, nullptr);
  QT_EXPECT_EQ(node->reserved_19c, 0u);
  // The factory's node takes the entry's chunk.
  TriggerNode* made = MakeBaseTriggerNode(nullptr, entry, NewLayout(kTriggerHasMessage2, 2), nullptr);
  QT_ASSERT_NE(made, nullptr);
  QT_EXPECT_EQ(made->trigger.chunk, chunk);
  // Through its class table the base node's restart is its reset.
  auto* base = static_cast<BaseTriggerNode*>(MemoryAllocate(sizeof(BaseTriggerNode)));
  TriggerNode_Construct(base, chunk, NewLayout(0, 0));
  base->references.count = 3;
  base->word |= kTriggerResetClears;
  NodeRestart(&base->base, reinterpret_cast<TimeClock*>(qr::guest::GlobalClock()), 0);
  QT_EXPECT_EQ(base->references.count, 0u);
  QT_EXPECT_EQ(base->word & kTriggerResetClears, 0u);
}

QT_TEST(TriggerEvents, TellIntoTwiceInAFrameMakesOneEvent) {
  TriggerNode* node = NewTriggerNode(kTriggerHasMessage2, 0b110);
  InstanceContext* owner = qt::NewContext(nullptr);
  // The owner becomes the sender of the events this node makes, and the event holds a reference to
  // it.
  node->trigger.base.owner = owner;
  InstanceContext* first = qt::NewContext(nullptr);
  InstanceContext* second = qt::NewContext(nullptr);
  TellInto(node, 1, first);
  TellInto(node, 1, second);
  EventCaller* e = NewestEvent(first);
  QT_ASSERT_NE(e, nullptr);
  QT_EXPECT_EQ(NewestEvent(second), e);
  // One holder for each pending message. The node's own slot also points at the event but is not
  // counted, so that pointer does not keep the event alive and has to be forgotten in time.
  QT_EXPECT_EQ(EventHolders(e), 2u);
  QT_EXPECT_EQ(e->message_id, 0x41u);
  // Value 0b110 gives class bits 14 and 13; with the instance node bit the mask is 0x6002.
  QT_EXPECT_EQ(e->node_classes, (1u << 14) | (1u << 13) | 2u);
  DeliverAllMessages();
  QT_EXPECT_EQ(first->pending_messages, nullptr);
  // The next frame's operation forgets the event before the delivery released it.
  NodeUpdate(&node->trigger.base, reinterpret_cast<TimeClock*>(qr::guest::GlobalClock()));
  QT_EXPECT_EQ(node->events[1], nullptr);
  QT_EXPECT_EQ(owner->reference, nullptr);  // the event went, and with it its sender reference
}

QT_TEST(TriggerEvents, ThreeTargetsShareOneEventOnce) {
  TriggerNode* node = NewTriggerNode(kTriggerHasMessage1, 2);
  InstanceContext* sender = qt::NewContext(nullptr);
  InstanceContext* targets[3];
  // Taken by reference so that each new context lands in the array, whose order the agent check
  // below relies on.
  for (InstanceContext*& t : targets) {
    t = qt::NewContext(nullptr);
    QT_ASSERT_EQ(AppendNodeTarget(&node->trigger, GuestAddress(t)), 1);
  }
  const u16 message = 0x77;
  // Recording has to start before the sending, since the told instances are taken in as agents
  // while the message is being sent.
  qt::RecordCutscene(sender);
  TellInstances(&node->trigger, &message, sender, 6);
  EventCaller* e = NewestEvent(targets[0]);
  QT_ASSERT_NE(e, nullptr);
  for (InstanceContext* t : targets) {
    QT_EXPECT_EQ(NewestEvent(t), e);
    QT_EXPECT_EQ(PendingCount(t), 1u);
  }
  // One event serves the three targets, and each target's single pending message holds it once.
  QT_EXPECT_EQ(EventHolders(e), 3u);
  QT_EXPECT_EQ(HolderTarget(&e->sender), static_cast<void*>(sender));
  // The id comes from the argument, so it is 0x77 and not the 0x40 that the node's layout supplies
  // for slot 0.
  QT_EXPECT_EQ(e->message_id, 0x77u);
  // The recorded cutscene takes the told instances in as agents.
  QT_EXPECT_EQ(SkipState().agent_count, 4u);
  // One agent comes before the three targets, so the count is 4 and the last target sits at index
  // 3; the targets keep their order.
  QT_EXPECT_EQ(SkipState().agents[3], GuestAddress(targets[2]));
  // Without targets no event is made.
  TriggerNode* lonely = NewTriggerNode(0, 2);
  // Counted after the node is made, so an unchanged number means the sending itself allocated
  // neither an event nor a message.
  const u32 items = qt::HeapItemsInUse();
  TellInstances(&lonely->trigger, &message, sender, 6);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(TriggerEvents, TheTriggerMessagesAndTheCutsceneCount) {
  struct Case {
    // Each of the four senders is tied to one message slot, and the slot fixes the expected id:
    // Left uses slot 3, so its event carries 0x43.
    void (*send)(TriggerNode*, InstanceContext*);
    u32 slot;
    u32 passed;  // trigger events counted for the cutscene skip
  } cases[] = {{&TriggerNode::EnteredFirstTime, 0, 1},
               {&TriggerNode::EnteredEveryTime, 1, 1},
               {&TriggerNode::EnteredOrStayed, 2, 0},
               {&TriggerNode::Left, 3, 1}};
  for (const Case& c : cases) {
    qt::ClearCalls();
    // Each case expects just its own two sendings in the counter, so the counting has to start
    // afresh on every pass.
    qt::CountPassedEvents();
    TriggerNode* node = NewTriggerNode(0xFu << 8, 2);
    InstanceContext* owner = qt::NewContext(nullptr);
    node->trigger.base.owner = owner;
    InstanceContext* target = qt::NewContext(nullptr);
    c.send(node, target);
    c.send(node, target);  // the second sending reuses the event
    // Sendings are counted, not events: two sendings through one shared event give 2, while
    // EnteredOrStayed gives 0.
    QT_EXPECT_EQ(SkipState().passed_events, 2 * c.passed);
    EventCaller* e = NewestEvent(target);
    QT_ASSERT_NE(e, nullptr);
    QT_EXPECT_EQ(static_cast<void*>(node->events[c.slot]), static_cast<void*>(e));
    QT_EXPECT_EQ(e->message_id, 0x40u + c.slot);
    QT_EXPECT_EQ(HolderTarget(&e->sender), static_cast<void*>(owner));
    // Reusing the event does not merge the messages. The same target gets two of them, and each
    // holds the event.
    QT_EXPECT_EQ(PendingCount(target), 2u);
    QT_EXPECT_EQ(EventHolders(e), 2u);
  }
}

namespace {
// Stands in for the object behind an instance node. The padding puts the method table at offset
// 64, where the handler is looked up, so the fields the recorder writes must stay behind it.
struct RecordingObject {
  u8 fields[64];
  u32 table;
  u32 calls;
  EventCaller* caller;
  InstanceContext* sender;
};
void OnObjectEvent(RecordingObject* o, EventCaller* caller, InstanceContext* sender) {
  o->calls += 1;
  o->caller = caller;
  o->sender = sender;
}
}  // namespace

QT_TEST(TriggerEvents, InstanceNodesHandOnlyObjectEventsToTheirObject) {
  struct Case {
    const char* label;
    bool object_event;
  } cases[] = {{"trigger event", false}, {"object event", true}};
  for (const Case& c : cases) {
    // The record is expected to start zeroed: in the trigger event case the handler is not called,
    // and the sender is then compared with null.
    RecordingObject* object = qt::NewRecord<RecordingObject>();
    object->table = qt::ClassTable::New(21).Entry(160, &OnObjectEvent).address();
    // 28 bytes are the node's first 24 plus a 4-byte guest pointer at offset 24, the object that
    // events are handed to. It is written after the node's initialisation.
    GameNode* node = static_cast<GameNode*>(MemoryAllocate(28));
    InitGameNode_(node);
    *GuestPointer<RecordingObject*>(GuestAddress(node) + 24) = object;
    InstanceContext* sender = qt::NewContext(nullptr);
    // The object event takes this reference over and leaves the variable null. The trigger event
    // is given the sender itself, so in that branch the reference has to be removed by hand.
    ReferenceRecord* from = AddReference(sender);
    ReferenceRecord* holder;
    if (c.object_event) {
      auto* e = InitObjectEventCaller(static_cast<ObjectEventCaller*>(MemoryAllocate(24)), 1024, &from, 2);
      QT_EXPECT_EQ(from, nullptr);  // moved in
      QT_EXPECT_EQ(e->head.table, qr::guest::kObjectEventCallerMethods);
      // The pending message made by posting holds the event, which keeps it alive while a second
      // holder is handed to the node below.
      PostEvent(&e->head, qt::NewContext(nullptr));
      holder = e->head.reference;
    } else {
      TriggerEventCaller* e = NewTriggerEvent(3, sender, 2);
      RemoveReference(&from);
      PostEvent(&e->head, qt::NewContext(nullptr));
      holder = e->head.reference;
    }
    // The pointer was merely copied, so it has to be counted as a holder of its own. HandleEvent
    // gives up one count; without this line it would give up the one belonging to the pending
    // message.
    CountReference(holder);
    const u32 before = holder->count_flags & kReferenceCountMask;
    HandleEvent(node, &holder);
    QT_EXPECT_EQ(object->calls, c.object_event ? 1u : 0u);
    QT_EXPECT_EQ(object->sender, c.object_event ? sender : nullptr);
    // The release may show in either of two ways: the holder is null afterwards, or the record
    // remains with one count less, here 1 after 2.
    QT_EXPECT_EQ(holder == nullptr || (holder->count_flags & kReferenceCountMask) == before - 1, true);
  }
}

QT_TEST(TriggerEvents, TheLastReleaseDestroysTheEventAndItsSender) {
  InstanceContext* sender = qt::NewContext(nullptr);
  TriggerEventCaller* e = NewTriggerEvent(3, sender, 2);
  // The single count is the event's own hold on its sender. No other reference to the sender
  // exists, so the record can disappear only when the event does.
  QT_EXPECT_EQ(sender->reference->count_flags & kReferenceCountMask, 1u);
  InstanceContext* target = qt::NewContext(nullptr);
  PostEvent(&e->head, target);
  // The dropped message was the event's last holder, so the event is destroyed, which releases the
  // sender and in turn clears the sender's reference record.
  DropMessages(target);
  QT_EXPECT_EQ(sender->reference, nullptr);  // the event went and released its sender
}

// The rows agree with a signed, inclusive test: the tick minus the helper's 90000 may not exceed
// the ticks in the given seconds. 99000 is 9000 ahead, which fits in 1.0 second but not in 0.5.
// Negative seconds demand an earlier tick: 81000 passes at -0.5, while 90000 itself fails.
QT_TEST(EventTiming, EventWithinSeconds) {
  InstanceCreationHelperBase* helper = qt::NewRecord<InstanceCreationHelperBase>();
  helper->touch.tick = 90000;
  struct Case {
    s32 tick;
    f32 seconds;
    bool within;
  } cases[] = {{90000, 0.0f, true}, {90000, 5.0f, true}, {90000, -0.5f, false},
               {99000, 1.0f, true}, {99000, 0.5f, false}, {81000, -0.5f, true}};
  for (const Case& c : cases) QT_EXPECT_EQ(EventWithinSeconds(helper, &c.tick, c.seconds), c.within);
}
