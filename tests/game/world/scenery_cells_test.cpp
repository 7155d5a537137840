// The scenery cell classes: construction, the class tables' answers, destruction of a subtree and
// its release step by step through the load queue.
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_table.h"
#include "game/guest_map.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/placement_grid.h"
#include "game/world/scenery_classes.h"
#include "game/world/scenery_meshes.h"
#include "tests/game/world/scenery_fixture.h"

namespace {
// Calls a class-table entry that takes no further argument, finding the table through the word
// stored in the cell itself. The same call therefore reaches the node's or the leaf's method
// according to how the cell was constructed.
u32 Slot(SceneryCell* cell, AnySlot<u32()> slot) {
  return CallClassTableAt(cell, SceneryCell::kTableWord, slot);
}
}  // namespace

QT_TEST(SceneryCells, NewNodeIsEmptyAndHoldsNoInstances) {
  SceneryNode* node = st::NewNode();
  SceneryCell* cell = &node->tree.base;
  QT_EXPECT_EQ(cell->table, qr::guest::kSceneryNodeMethods);
  QT_EXPECT_EQ(SceneryNode::IsEmpty(node), 1u);
  QT_EXPECT_EQ(Slot(cell, cell_slot::kHasInstances), 0u);
  QT_EXPECT_EQ(Slot(cell, cell_slot::kChildCount), 8u);
  // The answer is the address of the node's own child array, not a copy, so a write to the slots
  // shows through it.
  QT_EXPECT_EQ(CallClassTableAt(cell, SceneryCell::kTableWord, cell_slot::kChildren),
               node->children);
  // The leaf holds no instance yet, but IsEmpty already drops from 1 to 0: the filled child slot
  // counts, not the lists below it.
  node->children[3] = st::NewLeaf();
  QT_EXPECT_EQ(SceneryNode::IsEmpty(node), 0u);
  st::Placed p = st::NewInstance(0, 0);
  st::PushFront(&node->children[3]->instances, p.context);
  QT_EXPECT_EQ(Slot(cell, cell_slot::kHasInstances), 1u);  // a child's instances count
  SceneryCell* leaf = st::NewLeaf();
  st::PushFront(&leaf->items, st::NewInstance(0x40000, 0).context);
  QT_EXPECT_EQ(Slot(leaf, cell_slot::kHasInstances), 0u);  // items do not
  // The leaf still has its item here and answers empty all the same, so an answer of 1 does not
  // mean that both lists are null.
  QT_EXPECT_EQ(SceneryLeaf_IsEmpty(leaf), 1u);
}

// Builds three levels (node, inner node in slot 1, leaf in slot 7 of that) plus a leaf in slot 6,
// so that one CellDestroy on the top has to reach lists and meshes at different depths.
QT_TEST(SceneryCells, DestroyEmptiesListsAndFreesTheSubtree) {
  const u32 before = qt::HeapItemsInUse();
  SceneryNode* node = st::NewNode();
  SceneryNode* inner = st::NewNode();
  node->children[1] = &inner->tree.base;
  inner->children[7] = st::NewLeaf();
  node->children[6] = st::NewLeaf();
  auto* meshes = static_cast<SceneryMeshes*>(MemoryAllocate(sizeof(SceneryMeshes)));
  inner->tree.base.meshes = SceneryMeshes::Construct(meshes, 1, 0);
  qt::EmptyGraphicsTables();
  const u32 id = 0x700;
  // The mesh is entered in the graphics table through Acquire and the cell's meshes hold the
  // result. Destroying the tree must give it back, which the later Find of id 0x700 shows by
  // returning null.
  GuestPointer<u32>(meshes->entries)[0] = GuestAddress(
      GraphicsTable<MeshKind>::Acquire(GraphicsTableOf(kMeshKind), &id, nullptr));
  st::Placed a = st::NewInstance(0, 0), b = st::NewInstance(0x40000, 0);
  st::PushFront(&inner->children[7]->instances, a.context);
  st::PushFront(&node->tree.base.items, b.context);
  const u32 with_instances = qt::HeapItemsInUse();
  CellDestroy(&node->tree.base, 3);
  // One removal comes from the deep leaf's instance list and one from the top node's item list, so
  // destruction empties both kinds of list.
  QT_EXPECT_EQ(qt::Calls("InstanceRemove"), 2u);
  QT_EXPECT_TRUE(GraphicsTable<MeshKind>::Find(GraphicsTableOf(kMeshKind), id) == nullptr);
  // The context is read after the tree is gone. That works because leaving a list clears the links
  // but does not free the instance.
  QT_EXPECT_TRUE(a.context->list_next == nullptr && a.context->unused_0c == 0);
  QT_EXPECT_LT(qt::HeapItemsInUse(), with_instances);
  QT_EXPECT_GT(qt::HeapItemsInUse(), before);  // the instances are not the tree's
}

QT_TEST(SceneryCells, ReleaseQueuesChildrenFirstAndDestroysLast) {
  ReaderStorage* queue = st::StartQueue();
  SceneryNode* node = st::NewNode();
  SceneryCell* first = st::NewLeaf();
  SceneryCell* fifth = st::NewLeaf();
  node->children[0] = first;
  node->children[5] = fifth;
  first->parent = fifth->parent = &node->tree.base;
  // With no parent set, the null check on the parent after the release would pass whatever
  // CellRelease did.
  node->tree.base.parent = st::NewLeaf();
  st::Placed a = st::NewInstance(0, 0);
  st::PushFront(&node->tree.base.instances, a.context);
  const u32 before = qt::HeapItemsInUse();

  // The first flag releases the cell's instances now, the second asks for its destruction later.
  // Both are handed on to the children's readers.
  CellRelease(&node->tree.base, 1, 1);
  // The slots are cleared while the leaves still exist in the queue. From here the readers' cell
  // fields are what leads to them.
  QT_EXPECT_TRUE(node->children[0] == nullptr && node->children[5] == nullptr);
  QT_EXPECT_TRUE(node->tree.base.parent == nullptr);
  QT_EXPECT_TRUE(node->tree.base.instances == nullptr);
  QT_ASSERT_EQ(st::Queued(queue), 3u);
  // Children are queued from the highest slot down: slot 5, then slot 0, then the node's own
  // destroy reader. The readers are examined before the queue runs, because running it frees them.
  auto* r5 = st::QueuedReader<SceneryReleaseReader>(queue, 0);
  auto* r0 = st::QueuedReader<SceneryReleaseReader>(queue, 1);
  auto* last = st::QueuedReader<SceneryDestroyReader>(queue, 2);
  QT_EXPECT_EQ(r5->table, qr::guest::kSceneryReleaseReaderMethods);
  QT_EXPECT_TRUE(r5->cell == fifth && r5->release_now == 1 && r5->destroy_later == 1);
  QT_EXPECT_TRUE(r0->cell == first);
  QT_EXPECT_EQ(last->table, qr::guest::kSceneryDestroyReaderMethods);
  QT_EXPECT_TRUE(last->cell == &node->tree.base);

  // Running the queue adds work to it: the two leaf releases carry destroy_later and each queues a
  // destroy reader, which gives 2 + 2 + 1 = 5 readers in total.
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(st::Queued(queue), 0u);
  // Node, two leaves, five work readers and their wrappers all went.
  QT_EXPECT_LT(qt::HeapItemsInUse(), before);
}

QT_TEST(SceneryCells, ReleaseWithoutFlagsOnlyQueuesTheChildren) {
  ReaderStorage* queue = st::StartQueue();
  SceneryNode* node = st::NewNode();
  node->children[2] = st::NewLeaf();
  node->tree.base.parent = st::NewLeaf();
  st::Placed a = st::NewInstance(0, 0);
  st::PushFront(&node->tree.base.instances, a.context);
  CellRelease(&node->tree.base, 0, 0);
  QT_EXPECT_TRUE(node->children[2] != nullptr);
  QT_EXPECT_TRUE(node->tree.base.parent != nullptr);
  QT_EXPECT_TRUE(node->tree.base.instances == a.context);
  // One child gives one reader. With the second flag 0 there is no destroy reader for the node
  // itself.
  QT_ASSERT_EQ(st::Queued(queue), 1u);
  auto* r = st::QueuedReader<SceneryReleaseReader>(queue, 0);
  QT_EXPECT_TRUE(r->cell == node->children[2] && r->release_now == 0 && r->destroy_later == 0);
  // Released now without destruction: the instances leave, the parent stays.
  CellRelease(&node->tree.base, 1, 0);
  QT_EXPECT_TRUE(node->tree.base.instances == nullptr && node->tree.base.parent != nullptr);
}

QT_TEST(SceneryCells, SleepAndReleaseWalksFilterAndGoDepthFirst) {
  SceneryNode* node = st::NewNode();
  SceneryCell* leaf = st::NewLeaf();
  node->children[4] = leaf;
  st::Placed deep = st::NewInstance(0x10, 0), own = st::NewInstance(0x10, 0);
  st::Placed excluded = st::NewInstance(0x30, 0), other_kind = st::NewInstance(0x10, 0);
  // The flags 0x10 would pass the filter, so the class bit 5 against the mask's bit 3 is the sole
  // reason this instance is passed over.
  other_kind.context->nodes.classes = 1u << 5;
  st::PushFront(&leaf->instances, deep.context);
  st::PushFront(&node->tree.base.instances, own.context);
  st::PushFront(&node->tree.base.instances, excluded.context);
  st::PushFront(&node->tree.base.instances, other_kind.context);
  // The fields are class mask, required flags and excluded flags. An instance with 0x30 has the
  // required 0x10 but also the excluded 0x20, so it fails.
  const InstanceFilter filter{1u << 3, 0x10, 0x20};
  CallClassTableAt(&node->tree.base, SceneryCell::kTableWord, cell_slot::kSleepInstances, &filter);
  QT_ASSERT_EQ(qt::Calls("InstanceSleep"), 2u);
  // The leaf's instance comes before the node's own, because the walk finishes the children first.
  QT_EXPECT_EQ(qt::CallArg("InstanceSleep", 0, 0), GuestAddress(deep.context));
  QT_EXPECT_EQ(qt::CallArg("InstanceSleep", 1, 0), GuestAddress(own.context));
  CallClassTableAt(&node->tree.base, SceneryCell::kTableWord, cell_slot::kReleaseInstances,
                   &filter);
  // Two removals after two sleeps show that the sleep pass left both instances on their lists for
  // this walk to find.
  QT_EXPECT_EQ(qt::Calls("InstanceRemove"), 2u);
  QT_EXPECT_TRUE(node->tree.base.instances == other_kind.context);
}

// A 4-byte cell list of its own: made empty over whatever the block held; destroyed, each
// instance leaves through its slot 4 and flags bit 0 frees the block (bit 0 clear keeps it).
QT_TEST(SceneryCells, OwnCellListIsMadeEmptyAndDestroyedThroughItsInstances) {
  const u32 flag_cases[] = {0u, 1u};
  for (u32 flags : flag_cases) {
    auto* list = static_cast<InstanceContext**>(MemoryAllocate(4));
    *reinterpret_cast<u32*>(list) = 0xDEADBEEFu;
    QT_EXPECT_EQ(CellListConstruct(list), list);
    QT_EXPECT_TRUE(*list == nullptr);
    st::Placed a = st::NewInstance(0, 0), b = st::NewInstance(0, 0);
    st::PushFront(list, a.context);
    st::PushFront(list, b.context);
    // Without this the second round would count the first round's two removals as well.
    qt::ClearCalls();
    const u32 with_list = qt::HeapItemsInUse();
    CellListDestroy(list, flags);
    QT_EXPECT_EQ(qt::Calls("InstanceRemove"), 2u);
    // The flag value doubles as the number of blocks expected to go: 1 gives with_list - 1 and 0
    // gives with_list. The two instances' own blocks stay allocated either way.
    QT_EXPECT_EQ(qt::HeapItemsInUse(), with_list - flags);
    // The head can be read back only when bit 0 was clear, since otherwise the block is already
    // freed.
    if (flags == 0) QT_EXPECT_TRUE(*list == nullptr);
  }
}
