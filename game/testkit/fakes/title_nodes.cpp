// Recording fakes of the title's pickup and projectile nodes: a zeroed node of its size with a kit
// class of node class 1 whose operation 12 (the object context store) is recorded as
// "TitleNodeSetObjectContext" (node, context); the test may answer 0 to have none made.
#include "game/core/heap.h"
#include "game/instances/game_node.h"
#include "game/instances/reference.h"
#include "game/instances/title_object_nodes.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

void TitleNodeMessage(GameNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }
u32 TitleNodeClass(GameNode*) { return 1; }
void TitleNodeSetObjectContext(GameNode* node, void* context) {
  qt::NeighbourCall("TitleNodeSetObjectContext", 0, node, context);
}
u32 g_title_node_table;  // made on first use in a test

GameNode* MakeTitleNode(u32 bytes) {
  if (g_title_node_table == 0) {
    g_title_node_table = qt::ClassTable::New(13)
                             .Entry(node_slot::kHandleMessage, &TitleNodeMessage)
                             .Entry(node_slot::kDestroy, &DestroyNode_)
                             .Entry(node_slot::kAttachToContext, &SetContextIfNone)
                             .Entry(node_slot::kCanChangeChunk, &NodeAgreesToChange)
                             .Entry(node_slot::kGetNodeIndex, &TitleNodeClass)
                             .Entry(node_slot::kLeaveChunk, &NodeIgnoresFlag)
                             .Entry(node_slot::kRestart, &NodeIgnoresRestart)
                             .Entry(node_slot::kUpdate, &UpdateNode)
                             .Entry(node_slot::kOnUnlisted, &NodeIgnoresUnlisted)
                             .Entry(96, &TitleNodeSetObjectContext)
                             .address();
  }
  void* memory = MemoryAllocate(bytes);
  memset(memory, 0, bytes);
  auto* node = static_cast<GameNode*>(memory);
  InitGameNode_(node);
  node->table = g_title_node_table;
  return node;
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
