// The class update pass's benchmark workload, run inside a game module: one chunk's node lists
// with 2,000 nodes spread over the 21 classes of the title's update order; every call of the entry
// is one pass over them (each node's update is the GameNode default).
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/instances/chunk_node_lists.h"
#include "game/platform/module.h"

namespace {

constexpr u32 kNodes = 2000;

struct BenchNode {
  GameNode base;
  u32 node_class;
};
u32 Class(BenchNode* node) { return node->node_class; }

ChunkNodeLists* g_lists;
TimeClock g_clocks[8];
ClassEntry g_table[10];

void SetUp() {
  InitTitleNodeClassOrder();
  FillClassSlot(ClassSlotFill{GuestAddress(g_table), node_slot::kGetNodeIndex, 0, ClassMethod(&Class)});
  FillClassSlot(ClassSlotFill{GuestAddress(g_table), node_slot::kUpdate, 0, ClassMethod(&UpdateNode)});
  g_lists = InitChunkNodeLists(static_cast<ChunkNodeLists*>(MemoryAllocate(sizeof(ChunkNodeLists))));
  for (TimeClock& c : g_clocks) c = TimeClock{kClockRunning, 1, 1};
  for (u32 i = 0; i < kNodes; ++i) {
    auto* node = static_cast<BenchNode*>(MemoryAllocate(sizeof(BenchNode)));
    InitGameNode_(&node->base);
    node->base.table = GuestAddress(g_table);
    node->node_class = NodeClassOrder()[i % NodeClassOrderCount()];
    AddNode(g_lists, &node->base);
  }
}

}  // namespace

QR_EXPORT("entry") void ChunkNodesWorkload() {
  if (g_lists == nullptr) SetUp();
  g_clocks[0].time += 1;
  UpdateChunkNodes(g_lists, nullptr, g_clocks, ~0u);
}
