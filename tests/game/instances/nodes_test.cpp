// Game nodes: construction, the default update's stamp rule, node tables, the intrusive lists, the
// shadow node and the installed class tables.
#include "game/core/clock.h"
#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/movement_node.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

QT_TEST(GameNode, FreshNodeAndItsOwner) {
  GameNode node;
  // Nonzero values are planted first, so the zeros expected below can only come from the
  // initialiser.
  node.flags = 7;
  node.stamp = 9;
  InitGameNode_(&node);
  QT_EXPECT_EQ(node.table, qr::guest::kGameNodeMethods);
  QT_EXPECT_EQ(node.owner, nullptr);
  QT_EXPECT_EQ(node.flags, 0);
  QT_EXPECT_EQ(node.stamp, 0u);
  QT_EXPECT_EQ(node.previous, nullptr);
  QT_EXPECT_EQ(node.next, nullptr);
  InstanceContext* first = qt::NewContext(nullptr);
  InstanceContext* second = qt::NewContext(nullptr);
  SetContextIfNone(&node, first);
  // The second call must change nothing: an owner, once set, is not replaced.
  SetContextIfNone(&node, second);
  QT_EXPECT_EQ(node.owner, first);
}

QT_TEST(GameNode, UpdateKeepsOrTakesTheStamp) {
  struct Case {
    const char* label;
    u32 clock_flags;
    u16 flags;
    u32 stamp;
    u32 want_stamp;
    u16 want_flags;
  };
  // The keep bit protects a stamp for one update. From stamp 0 with the bit set, the first update
  // records 500 and leaves the bit, the next keeps 500 and clears the bit, and the one after
  // records the tick again. The third row also sets the listed bit, to show that only the keep bit
  // is cleared.
  const Case cases[] = {
      {"clock did not run", 0, kNodeKeepStamp, 0, 0, kNodeKeepStamp},
      {"keep with no stamp records the tick", kClockRunning, kNodeKeepStamp, 0, 500, kNodeKeepStamp},
      {"keep with a stamp clears the bit", kClockRunning, kNodeKeepStamp | kNodeListed, 77, 77, kNodeListed},
      {"no keep records the tick", kClockRunning, 0, 77, 500, 0},
  };
  for (const Case& c : cases) {
    GameNode node;
    InitGameNode_(&node);
    node.flags = c.flags;
    node.stamp = c.stamp;
    TimeClock clock = {c.clock_flags, 500, 3};
    QT_EXPECT_EQ(UpdateNode(&node, &clock), 1);
    // The row's label is reported because the loop shares one check between all cases.
    if (node.stamp != c.want_stamp || node.flags != c.want_flags) QT_FAIL(c.label);
  }
}

// A node's class is both its slot in the table and its bit in the class mask, so one table can
// hold only one node of each class.
QT_TEST(NodeTable, AttachRefusesATakenSlotAndDestroyKeepsTheBits) {
  NodeTable table = {};
  qt::RecordingNode* a = qt::NewRecordingNode(5, 1);
  qt::RecordingNode* b = qt::NewRecordingNode(5, 2);
  QT_EXPECT_EQ(AttachNodeToContext(&table, &a->base), 1);
  // The refusal is reported by 0, and the slot still names the first node, so the caller keeps
  // responsibility for the refused one.
  QT_EXPECT_EQ(AttachNodeToContext(&table, &b->base), 0);
  QT_EXPECT_EQ(table.nodes[5], &a->base);
  QT_EXPECT_EQ(GetGameNode_(&table, 5), &a->base);
  QT_EXPECT_EQ(GetGameNode_(&table, 256 + 5), &a->base);  // the kind is taken modulo 256
  QT_EXPECT_EQ(GetGameNode_(&table, 30), nullptr);
  NodeTable ends = {};
  AttachNodeToContext(&ends, &qt::NewRecordingNode(0, 10)->base);
  AttachNodeToContext(&ends, &qt::NewRecordingNode(23, 11)->base);
  qt::ClearNodeLog();
  // Nodes are destroyed in rising slot order, slot 0 before slot 23, and their slots are set to
  // null. The class mask is not touched, so after this a set bit no longer proves that a node is
  // there; test the pointer.
  DestroyNodesList(&ends, 2);
  u32 tags[2];
  QT_ASSERT_EQ(qt::NodeLogTags(qt::NodeEvent::kDestroyed, tags, 2), 2u);
  QT_EXPECT_EQ(tags[0], 10u);
  QT_EXPECT_EQ(tags[1], 11u);
  QT_EXPECT_EQ(ends.nodes[0], nullptr);
  QT_EXPECT_EQ(ends.nodes[23], nullptr);
  QT_EXPECT_EQ(ends.classes, (1u << 0) | (1u << 23));
}

QT_TEST(NodeLists, AddAtTheHeadAndUnloadFromAnywhere) {
  GameNode n[3];
  for (GameNode& x : n) InitGameNode_(&x);
  void* head = nullptr;
  // The list functions take the byte offsets of the two link fields, so the same code can serve
  // any pair of links inside an element. Both calls on a list must pass the same pair.
  const u32 p = offsetof(GameNode, previous), q = offsetof(GameNode, next);
  AddGameNodeToList(&n[0], &head, p, q);
  UnloadNode(&n[0], &head, p, q);  // the only element
  QT_EXPECT_EQ(head, nullptr);
  // Adding the node again right after its removal works because unloading the only element leaves
  // a null head.
  AddGameNodeToList(&n[0], &head, p, q);
  AddGameNodeToList(&n[1], &head, p, q);
  AddGameNodeToList(&n[2], &head, p, q);  // 2, 1, 0
  UnloadNode(&n[1], &head, p, q);         // the middle
  QT_EXPECT_EQ(n[2].next, &n[0]);
  QT_EXPECT_EQ(n[0].previous, &n[2]);
  // Removing the head must move the head pointer to the next element and clear that element's back
  // link, which would otherwise still name the removed node.
  UnloadNode(&n[2], &head, p, q);  // the head of two
  QT_EXPECT_EQ(head, static_cast<void*>(&n[0]));
  QT_EXPECT_EQ(n[0].previous, nullptr);
  // Removed nodes have their own links cleared too, so they keep no way back into the list.
  QT_EXPECT_EQ(n[2].next, nullptr);
  QT_EXPECT_EQ(n[1].previous, nullptr);
}

QT_TEST(ShadowNode, ConstructedEmptyWithItsTable) {
  ShadowNode node;
  u8* bytes = reinterpret_cast<u8*>(&node);
  // Filling the object with 0xAB makes any byte the initialiser skips show up as nonzero in the
  // check of bytes 24 to 43.
  for (u32 i = 0; i < sizeof node; ++i) bytes[i] = 0xAB;
  InitShadowNode(&node);
  QT_EXPECT_EQ(node.base.table, qr::guest::kShadowNodeMethods);
  for (u32 i = 24; i < 44; ++i) QT_EXPECT_EQ(bytes[i], 0);
  QT_EXPECT_EQ(NodeClass(&node.base), 10u);
}

// The installer wrote the ports into the retail tables before the test ran.
QT_TEST(ClassTables, InstalledOnFreshMemory) {
  struct Case {
    u32 table, offset, index;
  };
  const Case cases[] = {
      {qr::guest::kGameNodeMethods, node_slot::kDestroy, qt::PortIndex(&DestroyNode_)},
      {qr::guest::kGameNodeMethods, node_slot::kUpdate, qt::PortIndex(&UpdateNode)},
      {qr::guest::kMovementNodeMethods, node_slot::kUpdate, qt::PortIndex(&UpdateMovementNode)},
      {qr::guest::kShadowNodeMethods, node_slot::kGetNodeIndex, qt::PortIndex(&ShadowNodeClass)},
  };
  for (const Case& c : cases) {
    // A table entry holds a function index, not a host pointer, so it is compared with the port's
    // index. The entry is found by adding the slot's byte offset to the table's guest address.
    QT_EXPECT_EQ(GuestPointer<ClassEntry>(c.table + c.offset)->function, c.index);
  }
  QT_EXPECT_EQ(qt::RetailPortIndex(0x001925C0u), qt::PortIndex(&UpdateNode));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x001928A8u), qt::PortIndex(&GetGameNode_));
}
