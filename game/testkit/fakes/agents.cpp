// Recording fakes of the agents' object-node services: each node gets a target placement of its
// own on first use (empty, flags 0), kept in a small table for the test.
#include "game/agents/instance_node.h"
#include "game/core/heap.h"
#include "game/instances/placement_store.h"
#include "game/testkit/qtest.h"

namespace {
constexpr u32 kNodes = 16;
struct Target {
  GameNode* node;
  CharacterPlacement* placement;
} g_targets[kNodes];
}  // namespace

CharacterPlacement* NodeTargetPlacement(GameNode* node) {
  qt::NeighbourCall("NodeTargetPlacement", 0, node);
  for (Target& t : g_targets) {
    if (t.node == node) return t.placement;
    if (t.node == nullptr) {
      t.node = node;
      t.placement = static_cast<CharacterPlacement*>(MemoryAllocate(sizeof(CharacterPlacement)));
      t.placement->rotation = Vector4{0, 0, 0, 1};
      t.placement->position = Vector4{0, 0, 0, 1};
      InitCharacterPlacement(t.placement, nullptr);
      return t.placement;
    }
  }
  return nullptr;
}

void UseOwnPlacement(GameNode* node) { qt::NeighbourCall("UseOwnPlacement", 0, node); }
