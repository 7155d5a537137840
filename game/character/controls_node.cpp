#include "game/character/controls_node.h"

#include "game/guest_map.h"

ControlsNode* CreateButtonBindingsNode(void* memory) {
  auto* node = static_cast<ControlsNode*>(memory);
  InitGameNode_(&node->base);
  node->base.table = qr::guest::kControlsNodeMethods;
  node->pad = 0;
  InitBindings(&node->controls);
  node->handler = 0;
  // The memory is not cleared by its allocator: the whole flags word starts at 0, not only the
  // held bit, so no stale bit is read as a state.
  node->flags = 0;
  return node;
}
