// The object nodes' focus query (body_table.h): the one form every reader of a node's focus uses.
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/physics/body_table.h"

InstanceContext* AwakeFocus(InstanceNodePrototype* node) {
  if ((node->flags & kAgentFocusInstance) == 0 || node->focus.instance == nullptr) return nullptr;
  if ((node->focus.instance->flags & kContextDormant) != 0) {
    node->focus.instance = nullptr;
    node->flags &= ~(kAgentFocusInstance | kAgentFocusPosition);
    return nullptr;
  }
  return node->focus.instance;
}
