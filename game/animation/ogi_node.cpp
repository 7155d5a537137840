#include "game/animation/ogi_node.h"

#include "game/guest_map.h"
#include "game/libc/string.h"

GameNode* InitOgiNode(void* memory) {
  auto* node = static_cast<ModelNode*>(memory);
  InitGameNode_(&node->base);
  memset(reinterpret_cast<u8*>(node) + sizeof(GameNode), 0, kOgiNodeBytes - sizeof(GameNode));
  node->base.table = qr::guest::kOgiNodeMethods;
  return &node->base;
}
