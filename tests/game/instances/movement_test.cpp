// Movement nodes: captures, the frame roll under rounding toward zero and the velocity.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/movement_node.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {
// Hands back both objects because the tests move the context and then read the result from the
// node. The node must be attached, since it takes its matrices from its owner's place.
MovementNode* NewMover(InstanceContext** context) {
  MovementNode* node = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
  *context = qt::NewContext(nullptr);
  qt::AddNodeToContext(*context, &node->base);
  return node;
}
// The flag has to accompany the write: it marks the position as newer, so that x shows up as
// element 12 of the matrices read later.
void MoveTo(InstanceContext* c, f32 x) {
  c->place->position.x = x;
  c->place->flags |= kPlacePositionNewer;
}
}  // namespace

QT_TEST(MovementNode, BeforeItsFirstUpdate) {
  InstanceContext* c;
  MovementNode* node = NewMover(&c);
  QT_EXPECT_EQ(node->base.table, qr::guest::kMovementNodeMethods);
  QT_EXPECT_EQ(node->step, 0.0f);
  QT_EXPECT_EQ(NodeClass(&node->base), 0u);
  MoveTo(c, 4);
  // The stored step is still 0 here, but the getter answers a default frame time. The matrix
  // getters likewise answer the context's present place for both start and current, so the delta
  // is zero.
  QT_EXPECT_BITS(GetStep(node), 0x3C888889u);  // 1/60
  QT_EXPECT_EQ(GetStartMatrix(node)->m[12], 4.0f);
  QT_EXPECT_EQ(GetCurrentMatrix(node)->m[12], 4.0f);
  Vector4 v;
  GetMovementNodeDelta(node, &v);
  QT_EXPECT_EQ(v.x, 0.0f);
  QT_EXPECT_EQ(v.w, 1.0f);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00192AF0u), qt::PortIndex(&GetStartMatrix));
}

QT_TEST(MovementNode, TheFrameRollUnderRoundingTowardZero) {
  InstanceContext* c;
  MovementNode* node = NewMover(&c);
  // The last field is the frame's length in units of 1/9,000 second: 150 / 9,000 = 1/60.
  TimeClock clock = {kClockRunning, 777, 150};
  QT_EXPECT_EQ(NodeUpdate(&node->base, &clock), 1);  // the first update captures
  QT_EXPECT_BITS(node->step, 0x3C888889u);
  MoveTo(c, 1);
  // A later update with a running clock rolls: the old current matrix (x = 0) becomes the start
  // and the present place (x = 1) becomes the current one.
  NodeUpdate(&node->base, &clock);
  // 150 · (1/9,000) truncates to 0x3C888888, one unit below the capture's 1/60.
  QT_EXPECT_BITS(node->step, 0x3C888888u);
  QT_EXPECT_EQ(node->start.m[12], 0.0f);
  QT_EXPECT_EQ(node->current.m[12], 1.0f);
  Vector4 v;
  GetMovementNodeDelta(node, &v);
  // The step lies just under 1/60, so the quotient is about 60.0000036. The next float above 60 is
  // about 60.0000038, so rounding to nearest would give that one instead.
  QT_EXPECT_BITS(v.x, 0x42700000u);  // 1 / step: 60 (rounded toward zero)
  QT_EXPECT_EQ(v.y, 0.0f);
  QT_EXPECT_EQ(node->base.stamp, 777u);  // the GameNode update: the clock's tick word
  clock.flags = 0;  // a stopped clock captures afresh
  MoveTo(c, 2);
  NodeUpdate(&node->base, &clock);
  QT_EXPECT_BITS(node->step, 0x3C888889u);
  QT_EXPECT_EQ(node->start.m[12], 2.0f);
  QT_EXPECT_EQ(node->current.m[12], 2.0f);
}

QT_TEST(MovementNode, AStepOfZeroGivesNoVelocity) {
  InstanceContext* c;
  MovementNode* node = NewMover(&c);
  TimeClock clock = {kClockRunning, 0, 0};
  // The first update only captures and uses the default step. It takes the second to store the
  // clock's 0.
  NodeUpdate(&node->base, &clock);
  MoveTo(c, 3);
  NodeUpdate(&node->base, &clock);
  QT_EXPECT_EQ(node->step, 0.0f);
  Vector4 v;
  GetMovementNodeDelta(node, &v);
  // The node moved by 3 in no time, so dividing would give infinity. Comparing bits also rejects a
  // negative zero.
  QT_EXPECT_BITS(v.x, 0u);
  QT_EXPECT_BITS(v.y, 0u);
  QT_EXPECT_BITS(v.z, 0u);
  QT_EXPECT_EQ(v.w, 1.0f);
  QT_EXPECT_EQ(MovementNodeTypeCode(node), 4873);
}
