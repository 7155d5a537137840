// Recording fakes of the title's pickup and projectile nodes: a zeroed node of its size with a kit
// class of node class 1 whose operation 12 (the object context store) is recorded as
// "TitleNodeSetObjectContext" (node, context) and operation 26 (the launch) as
// "TitleNodeSetLaunchVelocity" (node, velocity, strength bits, then the velocity's four words as
// float bits); the test may answer 0 to have none made.
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/instances/title_object_nodes.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

u32 TitleNodeClass(GameNode*) { return 1; }
void TitleNodeSetObjectContext(GameNode* node, void* context) {
  qt::NeighbourCall("TitleNodeSetObjectContext", 0, node, context);
}
void TitleNodeSetLaunchVelocity(GameNode* node, const Vector4* velocity, f32 strength) {
  const u32* v = reinterpret_cast<const u32*>(velocity);
  qt::NeighbourCall("TitleNodeSetLaunchVelocity", 0, node, velocity, __builtin_bit_cast(u32, strength), v[0],
                    v[1], v[2], v[3]);
}
u32 g_title_node_table;  // made on first use in a test

GameNode* MakeTitleNode(u32 bytes) {
  if (g_title_node_table == 0) {
    g_title_node_table = qt::DefaultNodeClass(27, &TitleNodeClass)
                             .Entry(96, &TitleNodeSetObjectContext)
                             .Entry(208, &TitleNodeSetLaunchVelocity)
                             .address();
  }
  return qt::NewKitNode(MemoryAllocate(bytes), bytes, g_title_node_table);
}

}  // namespace

GameNode* NewPickupNode(ChunkEntry* entry) {
  if (qt::NeighbourCall("NewPickupNode", 1, entry) == 0) return nullptr;
  return MakeTitleNode(208);
}

GameNode* NewProjectileNode() {
  if (qt::NeighbourCall("NewProjectileNode", 1) == 0) return nullptr;
  return MakeTitleNode(240);
}
