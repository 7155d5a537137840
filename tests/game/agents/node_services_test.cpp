// Small services of the agent node and its controllers: the linked record's forwarded call, the
// instance filter on the node's word +304, and a controller's first id.
#include "game/instances/instance_node.h"
#include "game/agents/nearby_instances.h"
#include "game/agents/node_operations.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

u32 g_forwarded[4];
// Stands in the linked record's class table. It stores the record's address ahead of the three
// arguments, so the test can check both the receiver and the argument order.
s32 Forwarded(void* linked, u32 a, u32 b, u32 c) {
  g_forwarded[0] = GuestAddress(linked);
  g_forwarded[1] = a;
  g_forwarded[2] = b;
  g_forwarded[3] = c;
  // Negative and unlike the 0 given without a linked record, so a passed-on answer can't be
  // mistaken for the default.
  return -17;
}

}  // namespace

QT_TEST(NodeServices, TheLinkedRecordAnswersForTheNode) {
  auto* node = qt::NewRecord<InstanceNodePrototype>();
  QT_EXPECT_EQ(FUN_0023d490(node, 1, 2, 3), 0);  // no linked record
  u8* linked = static_cast<u8*>(static_cast<void*>(qt::NewRecord<u8[96]>()));
  *reinterpret_cast<u32*>(linked + 64) = qt::ClassTable::New(12).Entry(64, &Forwarded).address();
  node->linked_record = GuestAddress(linked);
  QT_EXPECT_EQ(FUN_0023d490(node, 5, 6, 7), -17);
  QT_EXPECT_EQ(g_forwarded[0], GuestAddress(linked));
  QT_EXPECT_EQ(g_forwarded[1], 5u);
  QT_EXPECT_EQ(g_forwarded[2], 6u);
  QT_EXPECT_EQ(g_forwarded[3], 7u);
}

// A wanted value of -1 passes whatever the word is; otherwise the two must be equal. The last two
// cases show that -1 in the node is no wildcard, and neither is another negative such as -2.
QT_TEST(NodeServices, InstanceFilterOnWord304) {
  const struct {
    s32 wanted;  // filter +8
    s32 word;    // node +304
    u32 passes;
  } cases[] = {{-1, 5, 1}, {-1, -1, 1}, {5, 5, 1}, {5, 6, 0}, {0, -1, 0}, {-2, -1, 0}};
  for (const auto& c : cases) {
    auto* node = qt::NewRecord<InstanceNodeType0>();
    node->surface_id = c.word;
    s32* filter = static_cast<s32*>(static_cast<void*>(qt::NewRecord<u32[4]>()));
    // Index 2 of 4-byte words is byte +8.
    filter[2] = c.wanted;
    QT_EXPECT_EQ(FUN_0023f1a8(filter, node), c.passes);
  }
}

QT_TEST(NodeServices, AControllersFirstIdIsItsLow16Bits) {
  u8* controller = static_cast<u8*>(static_cast<void*>(qt::NewRecord<u8[32]>()));
  // The fill makes a write wider than two bytes show: 0x5678 lands low byte first at 12 and 13,
  // while 11 and 14 must keep 0xEE.
  memset(controller, 0xEE, 32);
  FUN_0023f038(controller, 0x12345678u);
  QT_EXPECT_EQ(controller[12], 0x78u);
  QT_EXPECT_EQ(controller[13], 0x56u);
  QT_EXPECT_EQ(controller[11], 0xEEu);
  QT_EXPECT_EQ(controller[14], 0xEEu);
}
