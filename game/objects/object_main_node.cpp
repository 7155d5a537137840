// The instance's main object node and the object context it keeps (object_contexts.h).
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/object_contexts.h"
#include "game/platform/ports.h"

namespace {
constexpr u32 kMainNodeOrder[] = {13, 14, 15, 12, 16, 17, 20, 18, 19};
}  // namespace

GameNode* AgentNodeOf(InstanceContext* instance) {
  for (u32 kind : kMainNodeOrder) {
    if (GameNode* n = GetGameNode_(&instance->nodes, kind)) return n;
  }
  return nullptr;
}

ObjectInstanceContextBase* MainObjectContext(InstanceContext* instance) {
  GameNode* n = instance != nullptr ? AgentNodeOf(instance) : nullptr;
  return n != nullptr
             ? *GuestPointer<ObjectInstanceContextBase*>(GuestAddress(n) + sizeof(GameNode))
             : nullptr;
}

QR_RETAIL_PORT(0x001721A8, AgentNodeOf);
