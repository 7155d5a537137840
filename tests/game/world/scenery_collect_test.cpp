// The scenery cells' own operations over small trees of kit instances: the box classifications,
// the cell search and child making, paths, lights, the collection walks into a real instance
// collector, the cell query, the root's placement answers, and the collector's pools and
// iterators.
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/bounding_box.h"
#include "game/world/instance_collector.h"
#include "game/world/placement_query.h"
#include "game/world/scenery_classes.h"
#include "tests/game/world/scenery_fixture.h"

namespace {
// Builds a point with w fixed at 1, the value the child boxes are later checked for.
Vector4 P(f32 x, f32 y, f32 z) { return Vector4{x, y, z, 1.0f}; }
BoundingBox Box(f32 lo, f32 hi) { return BoundingBox{P(lo, lo, lo), P(hi, hi, hi)}; }
// Gives the base cell embedded in a node, which is what the class-table calls and the box helpers
// take.
SceneryCell* Cell(SceneryNode* n) { return &n->tree.base; }
void SetBox(SceneryCell* c, f32 lo, f32 hi) {
  c->min = P(lo, lo, lo);
  c->max = P(hi, hi, hi);
}
// Makes a node with a cubic box and a set depth. The depth matters to the path tests: it decides
// whether cells created below are nodes or leaves.
SceneryNode* NodeBox(f32 lo, f32 hi, s32 depth) {
  SceneryNode* n = st::NewNode();
  SetBox(Cell(n), lo, hi);
  n->tree.depth = depth;
  return n;
}
// Goes through the class table, so the cell's own class decides: a node creates the child and
// stores it in the octant's slot, a leaf returns null.
SceneryCell* MakeChild(SceneryCell* node, u32 octant, s32 depth) {
  return CallClassTableAt(node, SceneryCell::kTableWord, cell_slot::kMakeChild, octant, depth);
}
// Reads a slot's raw word without asking whether the slot is in use, so it still returns the old
// value after a pool has been cleared.
u32 Item(const PoolSetPool& p, u32 slot) { return GuestPointer<u32>(p.pool.items)[slot]; }
}  // namespace

QT_TEST(SceneryCollect, BoxClassifications) {
  struct Case {
    const char* what;
    BoundingBox a, b;
    // Here a is the volume and b the cell: 0 when they are apart, 1 when the cell lies strictly
    // inside, 2 when it touches or crosses a face. Equal boxes therefore give 2.
    s32 volume;  // VolumeHoldsCell(a, b)
    // Here a is the cell and b the box: 0 when outside or overlapping by less than the tolerance,
    // 1 when inside with an overshoot below the tolerance accepted, 2 when partly outside or
    // enclosing the cell.
    s32 holds;   // CellHoldsBox(cell a, b, 5e-5)
  } const cases[] = {
      {"inside", Box(0, 10), Box(2, 4), 1, 1},
      {"equal", Box(0, 10), Box(0, 10), 2, 1},
      {"sharing a face", Box(0, 10), BoundingBox{P(10, 0, 0), P(12, 10, 10)}, 2, 0},
      {"out on one axis", Box(0, 10), BoundingBox{P(9, 2, 2), P(11, 4, 4)}, 2, 2},
      {"out by less than the tolerance", Box(0, 10),
       BoundingBox{P(8.00005f, 2, 2), P(10.00005f, 4, 4)}, 2, 1},
      {"overlap within the tolerance", Box(0, 10),
       BoundingBox{P(9.99995f, 2, 2), P(11.99995f, 4, 4)}, 2, 0},
      {"wholly outside", Box(0, 10), Box(20, 22), 0, 0},
      {"enclosing the cell", Box(2, 4), Box(0, 10), 2, 2},
  };
  for (const Case& c : cases) {
    QT_EXPECT_EQ(VolumeHoldsCell(&c.a, &c.b), c.volume);
    SceneryCell* cell = st::NewLeaf();
    cell->min = c.a.min;
    cell->max = c.a.max;
    // The two tolerance rows work because of float rounding: near 10 the step is 2^-20, so
    // 10.00005f lies 52 steps, about 4.96e-5, above 10. That is just under 5e-5 and counts as
    // inside. 9.99995f lies equally far below 10 and its overlap counts as none.
    QT_EXPECT_EQ(CellHoldsBox(cell, &c.b.min, &c.b.max, 5e-5f), c.holds);
  }
}

QT_TEST(SceneryCollect, MakeChildGivesTheOctantsBox) {
  struct Case {
    u32 octant;
    // The depth is that of the level being filled: 3 makes a node that stores 2, while 1 makes a
    // leaf.
    s32 depth;
    // The parent spans 0..8 and is split at 4. Octant 0 takes the upper half, 4..8, and octant 7
    // the lower, 0..4, so the numbering runs against the coordinates.
    f32 lo, hi;
    u32 table;
  } const cases[] = {
      {0, 3, 4, 8, qr::guest::kSceneryNodeMethods},
      {7, 3, 0, 4, qr::guest::kSceneryNodeMethods},
      {0, 1, 4, 8, qr::guest::kSceneryLeafMethods},
  };
  for (const Case& c : cases) {
    SceneryNode* node = NodeBox(0, 8, 3);
    // A nonzero byte, so that a child which copies its parent's lights can be told from one that
    // starts with them zeroed.
    node->tree.base.lights[2] = 0x5A;
    node->tree.base.chunk = st::NewChunk();
    SceneryCell* child = MakeChild(Cell(node), c.octant, c.depth);
    QT_ASSERT_TRUE(child != nullptr);
    QT_EXPECT_EQ(node->children[c.octant], child);
    QT_EXPECT_EQ(child->table, c.table);
    QT_EXPECT_BITS(child->min.x, c.lo);
    QT_EXPECT_BITS(child->max.z, c.hi);
    QT_EXPECT_BITS(child->max.w, 1.0f);
    QT_EXPECT_EQ(child->lights[2], 0x5A);
    QT_EXPECT_EQ(child->chunk, node->tree.base.chunk);
    QT_EXPECT_EQ(child->parent, Cell(node));
    if (c.table == qr::guest::kSceneryNodeMethods) {
      // The depth belongs to tree cells, so the cast is made only after the table has shown the
      // child to be a node.
      QT_EXPECT_EQ(reinterpret_cast<SceneryTreeCell*>(child)->depth, c.depth - 1);
    }
  }
  QT_EXPECT_TRUE(MakeChild(st::NewLeaf(), 0, 3) == nullptr);  // a leaf makes none
}

QT_TEST(SceneryCollect, FindCellTakesTheNearestStrictlyHoldingChild) {
  SceneryNode* node = NodeBox(0, 8, 3);
  MakeChild(Cell(node), 7, 1);  // (0,0,0)-(4,4,4)
  // The box ends at x = 4, exactly on the child's face. Touching is not strict holding, so the
  // search falls back to the node itself.
  const Vector4 face_lo = P(1, 1, 1), face_hi = P(4, 2, 2);  // on the child's face
  QT_EXPECT_EQ(SceneryNode::FindCell(node, &face_lo, &face_hi, 3), Cell(node));
  const Vector4 lo = P(1, 1, 1), hi = P(2, 2, 2);
  QT_EXPECT_EQ(SceneryNode::FindCell(node, &lo, &hi, 3), node->children[7]);
  // Two cells holding the box (placed at run time): the nearer centre, the lower slot on a tie.
  SceneryCell* wide = st::NewLeaf();
  // The centre of this box is 5 on each axis, against 2 for the child in slot 7. The searched box
  // 1..2 has its centre at 1.5, so the distances per axis are 3.5 and 0.5 and slot 7 wins.
  SetBox(wide, -10, 20);
  node->children[2] = wide;
  QT_EXPECT_EQ(SceneryNode::FindCell(node, &lo, &hi, 3), node->children[7]);
  SceneryCell* twin = st::NewLeaf();
  // The same box as slot 7 gives the same distance, and slot 5 wins as the lower number.
  SetBox(twin, 0, 4);
  node->children[5] = twin;
  QT_EXPECT_EQ(SceneryNode::FindCell(node, &lo, &hi, 3), twin);
  node->children[1] = twin;
  QT_EXPECT_EQ(SceneryNode::FindCell(node, &lo, &hi, 3), twin);
  node->children[5] = nullptr;
  // With the twin out of both slots, the cells left are 0, 2 and 7, of which 0 and 7 tie.
  node->children[1] = nullptr;
  SceneryCell* before = st::NewLeaf();
  SetBox(before, 0, 4);
  node->children[0] = before;
  QT_EXPECT_EQ(SceneryNode::FindCell(node, &lo, &hi, 3), before);  // the tie: slot 0 before 7
}

QT_TEST(SceneryCollect, PathsMakeOneChildPerLevel) {
  SceneryNode* node = NodeBox(0, 8, 2);  // its children are nodes of depth 1, theirs leaves
  // A path is a list of octants closed by -1. The end mark alone names the starting cell, and
  // nothing is created even with create set.
  const s16 end[] = {-1};
  const s16 path[] = {0, 7, -1};
  auto cell_at = [&](const s16* p, u32 create) {
    return CallClassTableAt(Cell(node), SceneryCell::kTableWord, cell_slot::kCellAt, p, create);
  };
  QT_EXPECT_EQ(cell_at(end, 1), Cell(node));
  QT_EXPECT_TRUE(cell_at(path, 0) == nullptr);  // through an absent child: nothing made
  QT_EXPECT_TRUE(node->children[0] == nullptr);
  SceneryCell* deep = cell_at(path, 1);
  // The starting depth of 2 makes the first step a node and the second a leaf, so the cast holds
  // for slot 0 but would not for the cell below it.
  auto* mid = reinterpret_cast<SceneryNode*>(node->children[0]);
  QT_ASSERT_TRUE(mid != nullptr);
  QT_EXPECT_EQ(mid->tree.base.table, qr::guest::kSceneryNodeMethods);
  QT_EXPECT_EQ(mid->children[7], deep);
  QT_EXPECT_EQ(deep->table, qr::guest::kSceneryLeafMethods);
  // Octant 0 of 0..8 is 4..8, and octant 7 of that is its lower half 4..6, hence a maximum of 6.
  QT_EXPECT_BITS(deep->max.x, 6.0f);
  QT_EXPECT_EQ(cell_at(path, 1), deep);  // nothing made twice
  // AddInstanceAt makes the missing child too and files items apart.
  st::Placed a = st::NewInstance(0, 0), item = st::NewInstance(kSceneryItemFlag, 0);
  const s16 other[] = {3, -1};
  // Slot 3 is empty at this point, and unlike the cell lookup this call has no create argument to
  // set: the leaf is made on the way. The second call finds it and adds to the same cell.
  CallClassTableAt(Cell(node), SceneryCell::kTableWord, cell_slot::kAddInstanceAt, other, a.context,
                   0u);
  CallClassTableAt(Cell(node), SceneryCell::kTableWord, cell_slot::kAddInstanceAt, other,
                   item.context, 0u);
  QT_ASSERT_TRUE(node->children[3] != nullptr);
  QT_EXPECT_EQ(node->children[3]->instances, a.context);
  // The item flag on the instance, not the path, chooses the list, so the two instances end up in
  // one cell on separate lists.
  QT_EXPECT_EQ(node->children[3]->items, item.context);
  // Below a leaf the path ends: the leaf takes the instance.
  st::Placed b = st::NewInstance(0, 0);
  // The first two steps lead to the existing leaf. Step 2 would need a child of it, which a leaf
  // cannot make, so the instance stays there.
  const s16 below_leaf[] = {0, 7, 2, -1};
  CallClassTableAt(Cell(node), SceneryCell::kTableWord, cell_slot::kAddInstanceAt, below_leaf,
                   b.context, 0u);
  QT_EXPECT_EQ(deep->instances, b.context);
}

QT_TEST(SceneryCollect, LightsReachTreeNodesNotLeaves) {
  SceneryNode* node = NodeBox(0, 8, 3);
  // Passing depth 3 makes this child a node, and depth 1 makes the next one a leaf, which is what
  // separates them when a light is set.
  SceneryCell* inner = MakeChild(Cell(node), 1, 3);
  SceneryCell* leaf = MakeChild(Cell(node), 2, 1);
  CallClassTableAt(Cell(node), SceneryCell::kTableWord, cell_slot::kSetLight, 9u);
  // Lights are bits in 16 bytes: 9 is byte 9 / 8 = 1 and bit 9 % 8 = 1, so 0x02. Light 127 is the
  // last, byte 15 and bit 7, so 0x80.
  QT_EXPECT_EQ(node->tree.base.lights[1], 0x02);
  QT_EXPECT_EQ(inner->lights[1], 0x02);
  // A leaf copies the lights when it is made and does not follow later changes, so it still has
  // the zero from its creation.
  QT_EXPECT_EQ(leaf->lights[1], 0x00);
  CallClassTableAt(Cell(node), SceneryCell::kTableWord, cell_slot::kSetLight, 127u);
  QT_EXPECT_EQ(inner->lights[15], 0x80);
  u8 before[16];
  memcpy(before, node->tree.base.lights, 16);
  // Light 128 would land in byte 16, one past the array, so it has to be ignored.
  CallClassTableAt(Cell(node), SceneryCell::kTableWord, cell_slot::kSetLight,
                   128u);  // no such light
  QT_EXPECT_EQ(memcmp(before, node->tree.base.lights, 16), 0);
}

QT_TEST(SceneryCollect, RemoveChildTakesOnlyItsOwn) {
  SceneryNode* node = NodeBox(0, 8, 3);
  SceneryCell* child = MakeChild(Cell(node), 4, 1);
  SceneryCell* stranger = st::NewLeaf();
  const u32 before = qt::HeapItemsInUse();
  SceneryNode::RemoveChild(node, stranger);
  // The other seven slots are null, so a null argument would match one of them by plain
  // comparison. It must leave the node and the heap as they were.
  SceneryNode::RemoveChild(node, nullptr);
  QT_EXPECT_EQ(node->children[4], child);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
  // Removing the node's own child clears its slot and also frees the cell, as the lower heap count
  // shows, so the child pointer must not be followed afterwards.
  SceneryNode::RemoveChild(node, child);
  QT_EXPECT_TRUE(node->children[4] == nullptr);
  QT_EXPECT_LT(qt::HeapItemsInUse(), before);
}

namespace {
// A node (0..8) whose leaf 0 holds an instance, leaf 7 only an item.
struct Tree {
  SceneryNode* node;
  SceneryCell* with_instance;
  SceneryCell* with_item;
  st::Placed a, item;
};
// The two leaves meet at the corner (4, 4, 4), which lets a box around that point overlap both
// while one of them has nothing but an item.
Tree NewTree() {
  Tree t{NodeBox(0, 8, 2), nullptr, nullptr, st::NewInstance(0, 0), st::NewInstance(kSceneryItemFlag, 0)};
  t.with_instance = MakeChild(Cell(t.node), 0, 1);  // 4..8
  t.with_item = MakeChild(Cell(t.node), 7, 1);      // 0..4
  st::PushFront(&t.with_instance->instances, t.a.context);
  st::PushFront(&t.with_item->items, t.item.context);
  return t;
}
}  // namespace

QT_TEST(SceneryCollect, CellWalksIgnoreTheItemList) {
  Tree t = NewTree();
  QT_EXPECT_EQ(CallClassTableAt(t.with_item, SceneryCell::kTableWord, cell_slot::kHasInstances),
               0u);
  InstanceCollector c;
  InstanceCollectorConstruct(&c, 0, 0, 0);
  CallClassTableAt(Cell(t.node), SceneryCell::kTableWord, cell_slot::kCollectCells, &c);
  // The walk puts a cell in the pool when it or a descendant has instances. Leaf 7 is left out, as
  // its item does not count.
  QT_ASSERT_EQ(c.cell_pools[0].pool.used, 2);  // the node (a descendant holds one) and leaf 0
  QT_EXPECT_EQ(Item(c.cell_pools[0], 0), GuestAddress(Cell(t.node)));
  QT_EXPECT_EQ(Item(c.cell_pools[0], 1), GuestAddress(t.with_instance));
  // A box inside leaf 0, overlapping leaf 7's corner: the node has no instances of its own.
  InstanceCollectorClear(&c);
  // From 3.5 to 6 the box crosses leaf 0's lower faces at 4, so that leaf goes to pool 1, the one
  // for cells that hold the box partly. It also reaches 3.5..4 in leaf 7, which is skipped for
  // having no instances.
  const BoundingBox box{P(3.5f, 3.5f, 3.5f), P(6, 6, 6)};
  CallClassTableAt(Cell(t.node), SceneryCell::kTableWord, cell_slot::kCollectVisible, &box, &c);
  QT_EXPECT_EQ(c.cell_pools[0].pool.used, 0);
  QT_ASSERT_EQ(c.cell_pools[1].pool.used, 1);
  QT_EXPECT_EQ(Item(c.cell_pools[1], 0), GuestAddress(t.with_instance));
  InstanceCollectorClear(&c);
  const BoundingBox inside{P(5, 5, 5), P(6, 6, 6)};
  QT_EXPECT_EQ(SceneryBaseCollectVisibleCells(t.with_instance, &inside, &c), 1);
  // The box 5..6 lies wholly within 4..8, so the leaf goes to pool 0 this time.
  QT_EXPECT_EQ(c.cell_pools[0].pool.used, 1);
  const BoundingBox away{P(20, 20, 20), P(30, 30, 30)};
  CallClassTableAt(Cell(t.node), SceneryCell::kTableWord, cell_slot::kCollectVisible, &away, &c);
  // The collector was not cleared in between: the 1 is the leaf from the previous call, and the
  // distant box added nothing.
  QT_EXPECT_EQ(c.cell_pools[0].pool.used + c.cell_pools[1].pool.used, 1);
  // The add-all step (mode 1, no view test) takes both lists.
  InstanceCollectorClear(&c);
  CallClassTableAt(Cell(t.node), SceneryCell::kTableWord, cell_slot::kCollectInstances, 1, &c,
                   1u << 3, static_cast<ChunkView*>(nullptr));
  // Two entries: the instance of leaf 0 and the item of leaf 7, which the cell walks above leave
  // out.
  QT_EXPECT_EQ(c.instance_pools[0].pool.used, 2);
  InstanceCollectorDestroy(&c, 2);
}

QT_TEST(SceneryCollect, RootCollectFiltersByFlagsAndKinds) {
  Tree t = NewTree();
  st::Placed flagged = st::NewInstance(0x30, 0), lacking = st::NewInstance(0x10, 0);
  st::Placed excluded = st::NewInstance(0x130, 0), other_kind = st::NewInstance(0x30, 0);
  other_kind.context->nodes.classes = 1u << 5;
  // Each of the last three fails one test: 0x10 has just one of the two required bits, 0x130
  // carries the excluded 0x100, and the last has the wrong class. The tree's own instance, with
  // flags 0, fails as well.
  InstanceContext* const members[] = {flagged.context, lacking.context, excluded.context,
                                      other_kind.context};
  for (InstanceContext* p : members) st::PushFront(&t.with_instance->instances, p);
  auto* root = static_cast<SceneryRoot*>(MemoryAllocate(sizeof(SceneryRoot)));
  // A root is larger than the node inside it, and the node's constructor is given just that part.
  // Clearing first keeps old heap contents out of the remaining fields.
  memset(root, 0, sizeof(SceneryRoot));
  SceneryNodeConstruct(&root->node);
  // This has to follow the constructor, which installs the node's table. In the other order the
  // calls below would reach the node's methods instead of the root's.
  root->node.tree.base.table = qr::guest::kSceneryRootMethods;
  root->node.children[2] = Cell(t.node);
  InstanceCollector c;
  InstanceCollectorConstruct(&c, 0x30, 0x100, 0);
  QT_EXPECT_EQ(CallClassTableAt(&root->node.tree.base, SceneryCell::kTableWord, cell_slot::kCollect,
                                1u << 3, &c),
               1u);
  QT_ASSERT_EQ(c.instance_pools[0].pool.used, 1);
  QT_EXPECT_EQ(Item(c.instance_pools[0], 0), GuestAddress(flagged.context));
  InstanceCollectorClear(&c);
  QT_EXPECT_EQ(CellHoldsBox(Cell(t.node), &t.node->tree.base.min, &t.node->tree.base.max, 0), 1);
  // Instances are gathered from the cells already in the collector. The clear above dropped those,
  // so the same class mask now finds none.
  QT_EXPECT_EQ(CollectCellInstances(&c, 1u << 3), 0u);  // no cells: nothing found
  InstanceCollectorDestroy(&c, 2);
}

QT_TEST(SceneryCollect, QueryInstancesStopsAtCapacity) {
  Tree t = NewTree();
  st::Placed b = st::NewInstance(0, 0);
  st::PushFront(&t.with_instance->instances, b.context);
  u32 results[2] = {};
  PlacementQuery q;
  InitGatherQuery(&q, results, 2);
  // The leaf with just an item adds nothing and uses up none of the two places.
  QT_EXPECT_EQ(SceneryBaseQueryInstances(t.with_item, &q), 0u);  // items only
  QT_EXPECT_EQ(SceneryBaseQueryInstances(t.with_instance, &q), 2u);
  QT_EXPECT_EQ(results[0], GuestAddress(b.context));  // front to back
  // Filling the array exactly is not an overflow. The flag appears with the next instance that
  // finds no room, while the count stays at 2 and that call reports 0 added.
  QT_EXPECT_EQ(q.words_12[kQueryFlags] & kQueryOverflowed, 0u);
  QT_EXPECT_EQ(SceneryBaseQueryInstances(t.with_instance, &q), 0u);
  QT_EXPECT_EQ(q.count, 2);
  QT_EXPECT_EQ(q.words_12[kQueryFlags] & kQueryOverflowed, kQueryOverflowed);
}

QT_TEST(SceneryCollect, RootCellOfFollowsTheWorldBox) {
  auto* root = static_cast<SceneryRoot*>(MemoryAllocate(sizeof(SceneryRoot)));
  memset(root, 0, sizeof(SceneryRoot));
  SceneryNodeConstruct(&root->node);
  root->node.tree.base.table = qr::guest::kSceneryRootMethods;
  SetBox(Cell(&root->node), 0, 8);
  // The memset left this field at zero, so it is set by hand along with the box and the table.
  root->depth_limit = 4;
  SceneryCell* leaf = MakeChild(Cell(&root->node), 7, 1);  // 0..4
  struct Case {
    const char* what;
    BoundingBox box;
    SceneryCell* cell;
  } const cases[] = {
      {"inside a child", BoundingBox{P(1, 1, 1), P(2, 2, 2)}, leaf},
      {"half outside the root", BoundingBox{P(7, 1, 1), P(9, 2, 2)}, Cell(&root->node)},
      {"meeting the root within the tolerance", BoundingBox{P(7.99995f, 1, 1), P(9.99995f, 2, 2)},
       nullptr},
      {"outside", BoundingBox{P(20, 1, 1), P(22, 2, 2)}, nullptr},
  };
  for (const Case& c : cases) {
    st::Placed p = st::NewInstance(0, 0);
    // CellOf is answered from the box kept in the instance's collision record, so the case's box
    // is written there directly and the instance's place is left alone.
    memcpy(p.context->collision.world_box, &c.box, sizeof c.box);
    SceneryCell* got =
        CallClassTableAt(&root->node.tree.base, SceneryCell::kTableWord, cell_slot::kCellOf,
                         p.context, static_cast<const Matrix4x4*>(nullptr));
    QT_EXPECT_EQ(got, c.cell);
  }
  const Vector4 lo = P(1, 1, 1), hi = P(2, 2, 2), out_hi = P(9, 2, 2);
  QT_EXPECT_EQ(SceneryRoot::CellOfBox(root, &lo, &hi), leaf);
  // The box reaches x = 9, past the root's 8. CellOfBox then gives null, whereas CellOf above
  // gives the root itself for an instance that is partly outside.
  QT_EXPECT_TRUE(SceneryRoot::CellOfBox(root, &lo, &out_hi) == nullptr);
}

QT_TEST(InstanceCollector, PoolsGrowAndClear) {
  PoolSetPool pool;
  InstancePool_Construct(&pool);
  QT_EXPECT_EQ(pool.pool.capacity, 0);
  QT_EXPECT_EQ(pool.pool.first_free, -1);
  QT_EXPECT_EQ(pool.extra, qr::guest::kInstancePoolMethods);
  // Lays out the two words that the pool functions read from a PoolSet, the pool array and its
  // count, so a single pool can be used without a collector.
  struct {
    PoolSetPool* pools;
    u32 count;
  } holder{&pool, 1};
  // With no slots there is nothing to chain, so the free head has to stay -1. A 0 here would name
  // a slot that does not exist.
  ClearInstancePools(reinterpret_cast<PoolSet*>(&holder));
  QT_EXPECT_EQ(pool.pool.capacity, 0);
  QT_EXPECT_EQ(pool.pool.first_free, -1);
  AddToPool(reinterpret_cast<PoolSet*>(&holder), 0, 0x1234);
  // The first add finds no capacity and grows the pool to 10 slots at once.
  QT_EXPECT_EQ(pool.pool.capacity, 10);
  QT_EXPECT_EQ(pool.pool.used, 1);
  ClearInstancePools(reinterpret_cast<PoolSet*>(&holder));
  const s16* chain = GuestPointer<s16>(pool.pool.chain);
  // Clearing chains the slots as a free list: the head is 0, slot 0 names 1, and so on up to slot
  // 9, which has the end mark -2.
  QT_EXPECT_EQ(chain[0], 1);
  QT_EXPECT_EQ(chain[9], -2);
  QT_EXPECT_EQ(pool.pool.used, 0);
  QT_EXPECT_EQ(pool.pool.first_free, 0);
  QT_EXPECT_EQ(Item(pool, 0), 0x1234u);  // items keep their stale values
  // A pool of one slot holding one item.
  pool.pool.capacity = 1;
  pool.pool.used = 1;
  // In a full pool the free list is at its end, hence -2 as the head, and the one used slot is
  // marked -1 in the chain.
  pool.pool.first_free = -2;
  GuestPointer<s16>(pool.pool.chain)[0] = -1;
  ClearInstancePools(reinterpret_cast<PoolSet*>(&holder));
  // The single slot is both first and last, so it gets the end mark and not a link to slot 1.
  QT_EXPECT_EQ(chain[0], -2);
  QT_EXPECT_EQ(pool.pool.first_free, 0);
  // The block was allocated for 10 slots, so the count is put back to match it before the pool is
  // destroyed.
  pool.pool.capacity = 10;
  InstancePool_Destroy(&pool, 0);
}

QT_TEST(InstanceCollector, SetIteratorWalksPoolsInOrder) {
  const u32 before = qt::HeapItemsInUse();
  InstanceCollector c;
  InstanceCollectorConstruct(&c, 0, 0, 7);
  PoolSet* pools = InstancePoolsOf(&c);
  for (u32 v = 100; v < 108; ++v) AddToPool(pools, 0, v);  // slots 0..7
  AddToPool(pools, 1, 200);
  // Pool 0 keeps slots 0, 4 and 7 in use.
  SlotPool& p0 = c.instance_pools[0].pool;
  s16* chain = GuestPointer<s16>(p0.chain);
  for (u32 slot = 1; slot < 7; ++slot) {
    // A chain value other than -1 marks a slot as free, and 8 serves here. Slots 1, 2, 3, 5 and 6
    // are marked, which leaves 8 - 5 = 3 in use.
    if (slot != 4) chain[slot] = 8;
  }
  // The chain was edited by hand, so the count has to be corrected with it. The slot iterator's
  // count of 3 further down agrees with this value.
  p0.used = 3;
  PoolSetIterator set;
  QT_ASSERT_TRUE(BuildPoolSetIterator(&set, c.instance_pools, 2, true));
  // One iterator for each pool with something in it. The empty set at the end has none.
  QT_EXPECT_EQ(set.count, 2);
  InstancePoolSetIteratorFirst(&set);
  u32 seen[8] = {};
  u32 n = 0;
  // The bound on n keeps a walk that fails to end from writing past seen.
  while (InstancePoolSetIteratorAtEnd(&set) == 0 && n < 8) {
    seen[n++] = *InstancePoolSetIteratorItem(&set);
    InstancePoolSetIteratorNext(&set);
  }
  // Pool 0 gives the values of slots 0, 4 and 7, then pool 1 follows with 200: the walk skips free
  // slots and moves on to the next pool by itself.
  QT_ASSERT_EQ(n, 4u);
  QT_EXPECT_EQ(seen[0], 100u);
  QT_EXPECT_EQ(seen[1], 104u);
  QT_EXPECT_EQ(seen[2], 107u);
  QT_EXPECT_EQ(seen[3], 200u);
  InstancePoolSetIteratorNext(&set);  // at the end: nothing
  QT_EXPECT_EQ(InstancePoolSetIteratorAtEnd(&set), 1u);
  // A copy walks on its own.
  PoolSlotIterator a{qr::guest::kInstancePoolSlotIteratorMethods, 0, 0, &c.instance_pools[0]};
  PoolSlotIterator b{};
  InstancePoolSlotIteratorFirst(&a);
  InstancePoolSlotIteratorCopyFrom(&b, &a);
  InstancePoolSlotIteratorNext(&b);
  QT_EXPECT_EQ(InstancePoolSlotIteratorSlot(&a), 0);
  // Advancing the copy from slot 0 skips the free slots 1 to 3, while the original stays at 0.
  QT_EXPECT_EQ(InstancePoolSlotIteratorSlot(&b), 4);
  QT_EXPECT_EQ(InstancePoolSlotIteratorCount(&b), 3);
  // Flag 0 leaves the storage alone, which is required because the set is a local. That is also
  // why its table can be read next and the variable built again below.
  InstancePoolSetIteratorDestroy(&set, 0);
  QT_EXPECT_EQ(set.table, qr::guest::kInstancePoolIteratorBaseMethods);
  // A set over empty pools has no iterators and is at its end at once.
  InstanceCollectorClear(&c);
  QT_ASSERT_TRUE(BuildPoolSetIterator(&set, c.instance_pools, 2, true));
  QT_EXPECT_EQ(set.count, 0);
  InstancePoolSetIteratorFirst(&set);
  QT_EXPECT_EQ(InstancePoolSetIteratorAtEnd(&set), 1u);
  InstancePoolSetIteratorNext(&set);
  InstancePoolSetIteratorDestroy(&set, 0);
  InstanceCollectorDestroy(&c, 2);
  // The count returns exactly to the start, so the pools' blocks and the iterators made for both
  // sets were given back.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
}

QT_TEST(SceneryItems, BuilderMakesTheScenerysRecordTypes) {
  struct Case {
    u32 type;
    u32 table;  // 0: nothing made
  } const cases[] = {
      {kSceneryNodeCellType, qr::guest::kSceneryNodeMethods},
      {kSceneryLeafCellType, qr::guest::kSceneryLeafMethods},
      {kSceneryBaseCellType, qr::guest::kSceneryLeafMethods},
      {kSceneryRootCellType, qr::guest::kSceneryRootMethods},
      {kNoSceneryObject, 0},
      {kSceneryMeshesType, 0},
  };
  for (const Case& c : cases) {
    // The result is a guest address, with 0 meaning that nothing was made. It has to be tested
    // before it is turned into a pointer.
    const u32 made = MakeSceneryItem(nullptr, c.type);
    QT_EXPECT_EQ(made != 0, c.table != 0);
    if (made == 0) continue;
    auto* cell = GuestPointer<SceneryCell>(made);
    QT_EXPECT_EQ(cell->table, c.table);
    // A new cell is linked to nothing. Lists, parent and chunk are null until a caller fills them.
    QT_EXPECT_TRUE(cell->instances == nullptr && cell->parent == nullptr && cell->chunk == nullptr);
  }
  // A 0x1612 record's leaf is typed as a leaf.
  QT_EXPECT_EQ(SceneryLeaf_Type(GuestPointer<SceneryCell>(MakeSceneryItem(nullptr, kSceneryBaseCellType))),
               kSceneryLeafCellType);
}

QT_TEST(SceneryItems, ListIteratorsWalkBothLinkShapes) {
  // Trailing links: header word 0 the first node, node word 1 the next, payload at +8.
  u32* second = static_cast<u32*>(MemoryAllocate(12));
  u32* first = static_cast<u32*>(MemoryAllocate(12));
  second[0] = 0;
  second[1] = 0;
  first[0] = GuestAddress(second);  // also the leading link
  // Both link words name the same next node, so one list can be walked in either shape.
  first[1] = GuestAddress(second);
  u32* header = static_cast<u32*>(MemoryAllocate(8));
  header[0] = GuestAddress(first);
  header[1] = GuestAddress(first);
  LinkedListIterator it{0, GuestAddress(header), 0};
  LinkedListIterator::First(&it);
  // Current gives the payload address, 8 bytes into the node, while the iterator's current field
  // has the address of the node itself.
  QT_EXPECT_EQ(LinkedListIterator::Current(&it), GuestAddress(first) + 8);
  LinkedListIterator copy{};
  LinkedListIterator::CopyFrom(&copy, &it);
  LinkedListIterator::Next(&copy);
  QT_EXPECT_EQ(it.current, GuestAddress(first));  // the copy walks alone
  QT_EXPECT_EQ(copy.current, GuestAddress(second));
  // The second node's next word is 0, so this step ends the walk.
  LinkedListIterator::Next(&copy);
  QT_EXPECT_EQ(LinkedListIterator::IsDone(&copy), 1u);
  // Restarts the original iterator from the header, now following word 0 of the nodes where the
  // earlier walk followed word 1.
  LinkedListIterator::FirstLeadingLink(&it);
  LinkedListIterator::NextLeadingLink(&it);
  QT_EXPECT_EQ(it.current, GuestAddress(second));
  // An empty list is done at once.
  header[0] = 0;
  // Header word 1 still names the first node, so being done at once shows that First goes by word
  // 0.
  LinkedListIterator::First(&it);
  QT_EXPECT_EQ(LinkedListIterator::IsDone(&it), 1u);
  LinkedListIterator::Destroy(&it, 0);
  QT_EXPECT_EQ(it.table, qr::guest::kListIteratorBaseMethods);
}
