// Recording fakes of the agents' object-node services: each node gets a target placement of its
// own on first use (empty, flags 0), kept in a small table for the test.
#include "game/agents/instance_node.h"
#include "game/agents/instance_node_type0.h"
#include "game/agents/key_points.h"
#include "game/core/heap.h"
#include "game/instances/placement_store.h"
#include "game/libc/string.h"
#include "game/script/key_path.h"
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

// Records the request; makes no parts, as the product does until the agents' code lands, unless
// the test answers 1: then the node gets an empty key path (no keys, no sub-paths, no route), as
// the agents' set-up gives the agents that ask for one.
void CreateMotionParts(InstanceNodeType0* node, u32 motion_flag) {
  if (qt::NeighbourCall("CreateMotionParts", 0, node, motion_flag) != 1) return;
  auto* path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  memset(path, 0, sizeof(KeyPath));
  path->key_step = kKeyPathGrowStep;
  path->sub_path_step = kKeyPathGrowStep;
  path->route_position = kNoRoutePosition;
  node->key_path = path;
}

// Answers what the test queues (0: no such point); a found point is (index, 0, 0, 1).
bool KeyPointPosition(InstanceContext* instance, u32 index, Vector4* out, const Vector4* offset) {
  const bool found = qt::NeighbourCall("KeyPointPosition", 0, instance, index, out, offset) != 0;
  if (found) *out = Vector4{static_cast<f32>(index), 0.0f, 0.0f, 1.0f};
  return found;
}
