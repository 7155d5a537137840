// The deletion queues, the moved-contexts and pending-message lists, the homeless list and the
// per-frame upkeep.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/placement_store.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/instances/reference.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

// The context is queued before the node, yet the node goes first: each FreeOneAgain call frees at
// most one object and turns to the contexts only once the node queue is empty. It answers 1 when
// it freed something and 0 when both queues are empty.
QT_TEST(DeletionQueues, NodesFirstThenContextsThenNothing) {
  qt::RecordingNode* node = qt::NewRecordingNode(1, 5);
  InstanceContext* c = qt::NewContext(nullptr, qt::NewRecordingNode(2, 6));
  QueueContextForDeletion(c);
  QueueNodeForDeletion(&node->base);
  QT_EXPECT_EQ(qr::guest::GameNodeList(), GuestAddress(node));
  qt::ClearNodeLog();
  QT_EXPECT_EQ(FreeOneAgain(), 1);
  QT_EXPECT_EQ(qt::NodeLogCount(), 1u);
  QT_EXPECT_EQ(qt::NodeLog()[0].tag, 5u);
  QT_EXPECT_EQ(FreeOneAgain(), 1);  // the context, with its node
  QT_EXPECT_EQ(qt::NodeLog()[1].tag, 6u);
  QT_EXPECT_EQ(FreeOneAgain(), 0);
  QT_EXPECT_EQ(qr::guest::GameNodeList(), 0u);
  QT_EXPECT_EQ(ContextDeletionQueue(), nullptr);
}

namespace {
// A node that posts another event to its own context when it gets the first.
void PostAgain(qt::RecordingNode* node, ReferenceRecord**) {
  // The count already includes the event being handled, so the first one posts tag 2 and the
  // second, arriving at count 2, posts nothing. Without this check each delivery would post
  // another event and the pass would not end.
  if (node->messages == 1) {
    ReferenceRecord* again = qt::NewTestEvent(~0u, 2);
    QueueEvent(node->base.owner, &again);
  }
}
}  // namespace

// An event carries a mask of node classes. With 1 << 7 only the class 7 node is told, and the
// class 0 node in the same context must see nothing.
QT_TEST(Messages, DeliveredNewestFirstToTheNodesOfTheirClasses) {
  qt::RecordingNode* mover = qt::NewRecordingNode(0);
  qt::RecordingNode* trigger = qt::NewRecordingNode(7);
  InstanceContext* c = qt::NewContext(nullptr, mover, trigger);
  // The list is shared by all contexts, so the check below compares with the count found here.
  // Three posts to one context may add only one entry.
  const u32 pending = PendingMessageContexts().count;
  for (u32 tag = 1; tag <= 3; ++tag) {
    ReferenceRecord* event = qt::NewTestEvent(1u << 7, tag);
    QueueEvent(c, &event);
    QT_EXPECT_EQ(event->count_flags & kReferenceCountMask, 1u);  // released: only the link holds it
  }
  QT_EXPECT_EQ(PendingMessageContexts().count, pending + 1);  // listed once
  qt::ClearNodeLog();
  DeliverAllMessages();
  QT_EXPECT_EQ(trigger->messages, 3u);
  QT_EXPECT_EQ(mover->messages, 0u);
  u32 tags[3];
  // The log was cleared after posting, so these entries come from delivery alone. The events were
  // posted as 1, 2, 3 and die as 3, 2, 1, because each post goes to the head of the context's
  // list.
  QT_ASSERT_EQ(qt::NodeLogTags(qt::NodeEvent::kEventDestroyed, tags, 3), 3u);  // each died after delivery
  QT_EXPECT_EQ(tags[0], 3u);
  QT_EXPECT_EQ(tags[1], 2u);
  QT_EXPECT_EQ(tags[2], 1u);
  QT_EXPECT_EQ(c->pending_messages, nullptr);
  QT_EXPECT_EQ(PendingMessageContexts().count, 0u);
}

QT_TEST(Messages, APostDuringDeliveryReachesTheSamePass) {
  qt::RecordingNode* node = qt::NewRecordingNode(7);
  node->on_message = PostAgain;
  InstanceContext* c = qt::NewContext(nullptr, node);
  ReferenceRecord* event = qt::NewTestEvent(~0u, 1);
  QueueEvent(c, &event);
  // The full per-frame update is run instead of a direct delivery, so this also checks that the
  // frame delivers messages. Two messages after one call mean that the event posted by the first
  // was not left for the next frame.
  UpdateInstances();
  QT_EXPECT_EQ(node->messages, 2u);
  QT_EXPECT_EQ(c->pending_messages, nullptr);
  QT_EXPECT_EQ(PendingMessageContexts().count, 0u);
}

QT_TEST(Messages, AnEventWhoseTargetIsGoneReachesNoNodeAndDroppingFreesTheLinks) {
  qt::RecordingNode* node = qt::NewRecordingNode(7);
  InstanceContext* c = qt::NewContext(nullptr, node);
  ReferenceRecord* event = qt::NewTestEvent(~0u, 4);
  ReferenceRecord* keep = event;
  // QueueEvent releases the caller's hold and delivery releases the link's. This extra count keeps
  // the record alive through both.
  CountReference(keep);
  QueueEvent(c, &event);
  keep->target = nullptr;  // the caller destroyed itself
  DeliverMessages(c);
  QT_EXPECT_EQ(node->messages, 0u);
  ReferenceRecord* other = qt::NewTestEvent(~0u, 5);
  QueueEvent(c, &other);
  qt::ClearNodeLog();
  // Event 5 has every class bit set, so delivering it would have raised the node's count. The
  // count staying at 0 shows that discarding destroys events without telling any node.
  DiscardAllMessages();
  QT_EXPECT_EQ(node->messages, 0u);
  QT_EXPECT_EQ(qt::NodeLogCount(), 1u);  // the dropped event died
  QT_EXPECT_EQ(c->pending_messages, nullptr);
}

QT_TEST(MovedContexts, ToldOnceAndEmptiedWithTheirHoldersKept) {
  InstanceContext* c = qt::NewContext(qt::NewTestChunk());
  CreateContextRef(c);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00199820u), qt::PortIndex(&UpdateInstances));
  c->flags |= 1u << 17;  // outside every chunk (no scenery, no links): snapped back, still listed
  c->place->position.x = 3;
  TellMovedContexts();
  // Emptying resets the count and clears the context's flag, so the context can be listed again,
  // but entry 0 still holds its counted reference. Reading entry 0 relies on the list being empty
  // when the test starts.
  QT_EXPECT_EQ(MovedContexts().count, 0u);
  QT_EXPECT_EQ(c->flags & kContextOnMovedList, 0u);
  QT_EXPECT_EQ(HolderTarget(&MovedContexts().elements[0]), static_cast<void*>(c));
}

QT_TEST(Homeless, FlushRestartsAndRemovesOnlyRemovedContexts) {
  InstanceContext* removed = qt::NewContext(nullptr, qt::NewRecordingNode(3));
  InstanceContext* resting = qt::NewContext(nullptr, qt::NewRecordingNode(3));
  SendHomeless(1, resting);
  SendHomeless(1, removed);
  removed->flags |= kContextRemoved;
  // A placement in a loaded chunk would send a live character there: a removed one stays removed.
  GetPlacementStore(removed, qt::NewLoadedChunk("home"));
  // This global value is what the flush hands to the nodes it restarts, which is why the resting
  // context's node reports 9 below.
  ContextRestartValue() = 9;
  FlushHomelessContexts();
  QT_EXPECT_EQ(HomelessContexts(), nullptr);
  QT_EXPECT_EQ(removed->placement_store->count, 1u);
  // The table is indexed by node class, so slot 3 holds the node made with class 3. The cast back
  // to RecordingNode needs its base to be the first member.
  auto* node = reinterpret_cast<qt::RecordingNode*>(resting->nodes.nodes[3]);
  QT_EXPECT_EQ(node->restarts, 1u);
  QT_EXPECT_EQ(node->last_value, 9);
  QT_EXPECT_EQ(node->left, 1u);
  QT_EXPECT_EQ(resting->list_next, nullptr);
}

QT_TEST(Homeless, EvictionTakesTheFilteredDormantContexts) {
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* a = qt::NewContext(chunk, qt::NewRecordingNode(1));
  InstanceContext* b = qt::NewContext(chunk, qt::NewRecordingNode(5));
  InstanceContext* d = qt::NewContext(chunk, qt::NewRecordingNode(1));
  CallDeactivate(a);
  CallDeactivate(b);
  CallDeactivate(d);
  d->flags |= 0x100u;
  QueueNodeForDeletion(&qt::NewRecordingNode(8)->base);
  // The fields are the classes wanted, the flags required and the flags excluded. Context a has
  // class 1, is dormant and lacks 0x100, so it passes; b offers only 1 << 5, and d fails on 0x100
  // alone.
  const ContextFilter filter = {1u << 1, kContextDormant, 0x100u};
  // The 2 is handed on to the nodes of each evicted context, where a's node records it as its last
  // value.
  EvictContexts(&chunk->node_lists->dormant, 2, &filter);
  QT_EXPECT_EQ(qr::guest::GameNodeList(), 0u);  // the queues were drained first
  QT_EXPECT_EQ(HomelessContexts(), a);
  QT_EXPECT_EQ(a->chunk, nullptr);
  QT_EXPECT_EQ(reinterpret_cast<qt::RecordingNode*>(a->nodes.nodes[1])->last_value, 2);
  // Deactivation adds at the head, so the dormant list was d, b, a. Taking a from the end must
  // leave d linked to b.
  QT_EXPECT_EQ(chunk->node_lists->dormant, d);  // b lacks the class, d has an excluded flag
  QT_EXPECT_EQ(d->list_next, b);
  QT_EXPECT_EQ(RemoveHomelessAndDestroyOne(), 1);  // a removed and queued, then destroyed
  QT_EXPECT_EQ(HomelessContexts(), nullptr);
}

QT_TEST(Upkeep, ResetContextListsDrainsEverything) {
  InstanceContext* c = qt::NewContext(nullptr, qt::NewRecordingNode(7));
  ReferenceRecord* event = qt::NewTestEvent(~0u);
  QueueEvent(c, &event);
  CreateContextRef(c);
  // The context is put on the pending, moved and deletion lists at once, so the reset has to clear
  // every one of them for the same object.
  QueueContextForDeletion(c);
  QueueNodeForDeletion(&qt::NewRecordingNode(2)->base);
  ResetContextLists(4);
  QT_EXPECT_EQ(ContextRestartValue(), 4);
  QT_EXPECT_EQ(PendingMessageContexts().count, 0u);
  QT_EXPECT_EQ(MovedContexts().count, 0u);
  // An answer of 0 means that the reset emptied both deletion queues itself and left nothing for
  // later frames.
  QT_EXPECT_EQ(FreeOneAgain(), 0);
}
