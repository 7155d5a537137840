// Chunk node lists: the class update order, listing and unlisting (deferred during a walk) and the
// class update pass.
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/context_lists.h"
#include "game/instances/reference.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

// The title's order is not numeric: 19 runs between 2 and 3, and 12 only after 18. The lookup
// gives a position, so class 12 is found at index 13, and an absent class such as 20 gives -1.
QT_TEST(ClassOrder, TheTitlesOrder) {
  InitTitleNodeClassOrder();
  const u8 want[] = {0, 1, 2, 19, 3, 4, 11, 13, 14, 15, 16, 17, 18, 12, 5, 6, 7, 8, 22, 9, 10};
  QT_ASSERT_EQ(NodeClassOrderCount(), 21u);
  for (u32 i = 0; i < 21; ++i) QT_EXPECT_EQ(NodeClassOrder()[i], want[i]);
  QT_EXPECT_EQ(FindClassInOrder(20), -1);
  QT_EXPECT_EQ(FindClassInOrder(12), 13);
}

// An answer of 0 has more than one meaning. With an absent anchor such as 99, inserting after
// still puts the kind in front, while inserting before changes nothing, so the order itself has to
// be looked at to tell them apart.
QT_TEST(ClassOrder, InsertsWithAbsentClassesAndAFullOrder) {
  InitStepKinds();
  QT_EXPECT_EQ(InsertStepKindAfter(7, 99), 0);  // in front
  QT_EXPECT_EQ(NodeClassOrder()[0], 7);
  QT_EXPECT_EQ(NodeClassOrderCount(), 12u);
  QT_EXPECT_EQ(InsertStepKindBefore(20, 99), 0);  // nothing changes
  QT_EXPECT_EQ(NodeClassOrderCount(), 12u);
  QT_EXPECT_EQ(FindClassInOrder(20), -1);
  // Duplicates are accepted: twelve entries of 23 go in before class 0, and 12 + 12 = 24 fills the
  // order.
  for (u32 k = 0; k < 12; ++k) QT_EXPECT_EQ(InsertStepKindBefore(23, 0), 1);
  QT_EXPECT_EQ(NodeClassOrderCount(), 24u);
  // Class 0 is a present anchor, so these two refusals come from the full order and not from a
  // failed lookup.
  QT_EXPECT_EQ(InsertStepKindBefore(21, 0), 0);  // full
  QT_EXPECT_EQ(InsertStepKindAfter(21, 0), 0);
  QT_EXPECT_EQ(NodeClassOrderCount(), 24u);
  QT_EXPECT_EQ(FindClassInOrder(21), -1);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00199AE0u), qt::PortIndex(&InsertStepKindBefore));
}

QT_TEST(ChunkLists, AddingAndRemovingNodes) {
  ChunkNodeLists lists;
  InitChunkNodeLists(&lists);
  // 255 stands for no walk in progress; the update pass has to put it back when it ends.
  QT_EXPECT_EQ(lists.updating, 255);
  QT_EXPECT_EQ(IsEmpty(&lists), 1);
  qt::RecordingNode* a = qt::NewRecordingNode(4);
  qt::RecordingNode* b = qt::NewRecordingNode(4);
  QT_EXPECT_EQ(AddNode(&lists, &a->base), 1);
  QT_EXPECT_EQ(AddNode(&lists, &a->base), 0);  // already listed
  QT_EXPECT_EQ(AddNode(&lists, &b->base), 1);
  // Nodes are linked in at the head, so the last one added comes first: b, then a.
  QT_EXPECT_EQ(lists.classes[4], &b->base);
  QT_EXPECT_EQ(b->base.next, &a->base);
  QT_EXPECT_EQ(RemoveNode(&lists, &b->base), 1);
  QT_EXPECT_EQ(RemoveNode(&lists, &b->base), 0);
  QT_EXPECT_EQ(lists.classes[4], &a->base);
  QT_EXPECT_EQ(a->base.previous, nullptr);
  // Still 1 after the second, refused removal: the node is told just when it is really taken off.
  QT_EXPECT_EQ(b->unlisted, 1u);
  RemoveNode(&lists, &a->base);
  QT_EXPECT_EQ(IsEmpty(&lists), 1);
  InstanceContext* sleeper = qt::NewContext(nullptr);
  sleeper->flags |= kContextDormant;
  // IsEmpty does not count a dormant context but CanRemove does, so empty class lists alone do not
  // mean the lists can go.
  JoinChunkLists(&lists, sleeper);
  QT_EXPECT_EQ(IsEmpty(&lists), 1);
  QT_EXPECT_EQ(CanRemove(&lists), 0);
  LeaveChunkLists(&lists, sleeper);
  QT_EXPECT_EQ(CanRemove(&lists), 1);
}

namespace {
// Update callbacks receive just the node being updated, so what they act on comes through these
// globals, which each test sets before its pass.
qt::RecordingNode* g_other;       // taken off during another class's walk
ChunkNodeLists* g_other_lists;
void TakeOffTheOther(qt::RecordingNode*) { RemoveNode(g_other_lists, &g_other->base); }
qt::RecordingNode* g_again;
void AddBackTheRefused(qt::RecordingNode*) { AddNode(g_other_lists, &g_again->base); }
}  // namespace

QT_TEST(UpdatePass, ARefusedNodeIsUnlinkedOnceAtTheEndOfItsWalk) {
  InitTitleNodeClassOrder();
  ChunkData* chunk = qt::NewTestChunk();
  ChunkNodeLists* lists = chunk->node_lists;
  qt::RecordingNode* last = qt::NewRecordingNode(3, 1);
  qt::RecordingNode* refuses = qt::NewRecordingNode(3, 2);
  qt::RecordingNode* first = qt::NewRecordingNode(3, 3);
  AddNode(lists, &last->base);
  AddNode(lists, &refuses->base);
  AddNode(lists, &first->base);  // walked 3, 2, 1
  refuses->update_answer = 0;
  qt::ClearNodeLog();
  // The pass counts the nodes that stay: three are updated, one refuses by answering 0, so the
  // result is 2.
  QT_EXPECT_EQ(UpdateChunkNodes(lists, nullptr, nullptr, ~0u), 2);
  u32 order[4];
  // Three updates and one unlisting are logged. The unlisting comes last because the unlink waits
  // for the end of the class's walk, so the walk can still go on from the refusing node to the
  // next.
  QT_ASSERT_EQ(qt::NodeLogCount(), 4u);
  for (u32 i = 0; i < 4; ++i) order[i] = qt::NodeLog()[i].tag;
  QT_EXPECT_EQ(order[0], 3u);
  QT_EXPECT_EQ(order[1], 2u);
  QT_EXPECT_EQ(order[2], 1u);  // the walk went on past it
  QT_EXPECT_EQ(qt::NodeLog()[3].event, qt::NodeEvent::kUnlisted);
  QT_EXPECT_EQ(refuses->unlisted, 1u);
  QT_EXPECT_EQ(refuses->base.flags & kNodeListed, 0);
  QT_EXPECT_EQ(first->base.next, &last->base);
  QT_EXPECT_EQ(lists->updating, 255);
  QT_EXPECT_EQ(UpdateChunkNodes(lists, nullptr, nullptr, ~0u), 2);
  QT_EXPECT_EQ(refuses->updates, 1u);
}

QT_TEST(UpdatePass, ANodeOfAnotherClassIsUnlinkedAtOnce) {
  InitTitleNodeClassOrder();
  ChunkData* chunk = qt::NewTestChunk();
  g_other_lists = chunk->node_lists;
  qt::RecordingNode* walker = qt::NewRecordingNode(2);
  g_other = qt::NewRecordingNode(4);
  // Class 2 comes before class 4 in the title's order, so the callback runs while class 4 has not
  // started and nothing has to be deferred.
  walker->on_update = TakeOffTheOther;
  AddNode(g_other_lists, &walker->base);
  AddNode(g_other_lists, &g_other->base);
  UpdateChunkNodes(g_other_lists, nullptr, nullptr, ~0u);
  QT_EXPECT_EQ(g_other->unlisted, 1u);
  QT_EXPECT_EQ(g_other->updates, 0u);  // gone before class 4's turn
  QT_EXPECT_EQ(g_other_lists->classes[4], nullptr);
}

QT_TEST(UpdatePass, ADeferredNodeAddedAgainIsNeverLinkedTwice) {
  InitTitleNodeClassOrder();
  ChunkData* chunk = qt::NewTestChunk();
  g_other_lists = chunk->node_lists;
  g_again = qt::NewRecordingNode(5, 1);
  qt::RecordingNode* after = qt::NewRecordingNode(5, 2);
  AddNode(g_other_lists, &after->base);
  AddNode(g_other_lists, &g_again->base);  // walked first
  g_again->update_answer = 0;
  // The refused node is still waiting to be unlinked when this later node's callback adds it
  // again; the add has to cancel that unlink, so no unlisting is reported.
  after->on_update = AddBackTheRefused;
  UpdateChunkNodes(g_other_lists, nullptr, nullptr, 1u << 5);
  QT_EXPECT_EQ(g_again->unlisted, 0u);
  QT_EXPECT_EQ(g_again->base.flags & kNodeListed, kNodeListed);
  // The node never left the head. Linking it there a second time would make it its own successor,
  // and the list would have no end.
  QT_EXPECT_EQ(g_other_lists->classes[5], &g_again->base);
  QT_EXPECT_EQ(g_again->base.next, &after->base);
  QT_EXPECT_EQ(after->base.next, nullptr);
}

QT_TEST(UpdatePass, TheMaskTheClocksAndTheMovedContexts) {
  InitTitleNodeClassOrder();
  ChunkData* chunk = qt::NewTestChunk();
  qt::RecordingNode* node = qt::NewRecordingNode(9);
  InstanceContext* c = qt::NewContext(chunk, node);
  SetContextClockNumber(c, 2);
  CreateContextRef(c);
  // A mask of 0 selects no class: the node is not updated and the moved context stays waiting for
  // a later pass.
  QT_EXPECT_EQ(UpdateChunkNodes(chunk->node_lists, nullptr, nullptr, 0), 0);
  QT_EXPECT_EQ(node->updates, 0u);
  QT_EXPECT_EQ(MovedContexts().count, 1u);  // not told without a walk
  auto* controller = GuestPointer<GameClockController>(qr::guest::GameClockController());
  QT_EXPECT_EQ(UpdateChunkNodes(chunk->node_lists, controller, nullptr, 1u << 9), 1);
  // The context's clock number, here 2, is the index into the controller's clocks; the caller's
  // own set further down is indexed the same way.
  QT_EXPECT_EQ(node->last_clock, &controller->clocks[2]);
  QT_EXPECT_EQ(MovedContexts().count, 0u);
  TimeClock own[8] = {};
  UpdateChunkNodes(chunk->node_lists, controller, own, ~0u);
  QT_EXPECT_EQ(node->last_clock, &own[2]);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00199848u), qt::PortIndex(&UpdateChunkNodes));
}

QT_TEST(ChunkLists, RemovingDormantContextsRemovesEach) {
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* a = qt::NewContext(chunk);
  InstanceContext* b = qt::NewContext(chunk);
  CallDeactivate(a);
  CallDeactivate(b);
  RemoveDormantContexts(chunk->node_lists);
  QT_EXPECT_EQ(a->flags & kContextRemoved, kContextRemoved);
  QT_EXPECT_EQ(b->flags & kContextRemoved, kContextRemoved);
  QT_EXPECT_EQ(chunk->node_lists->dormant, nullptr);
  QT_EXPECT_EQ(CanRemove(chunk->node_lists), 1);
  // Two contexts were queued, so three calls free two and the last one finds nothing.
  QT_EXPECT_EQ(FreeOneAgain() + FreeOneAgain() + FreeOneAgain(), 2);
}
