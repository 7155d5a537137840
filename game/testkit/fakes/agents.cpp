// Recording fakes of the agents' object-node services.
#include "game/agents/agent_body.h"
#include "game/agents/instance_node_type0.h"
#include "game/agents/key_points.h"
#include "game/agents/particle_set.h"
#include "game/agents/steering.h"
#include "game/agents/surface_reactions.h"
#include "game/agents/trail_arguments.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/libc/string.h"
#include "game/objects/object_instance_context.h"
#include "game/instances/placement_store.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/key_path.h"
#include "game/testkit/qtest.h"

void PrototypeRemovalHook(InstanceNodePrototype* node) {
  qt::NeighbourCall("PrototypeRemovalHook", 0, node);
}
void PrototypeRestartContext(InstanceNodePrototype* node, InstanceContext* context) {
  qt::NeighbourCall("PrototypeRestartContext", 0, node, context);
}
void PrototypeStartMotion(InstanceNodePrototype* node) {
  qt::NeighbourCall("PrototypeStartMotion", 0, node);
}
s32 PrototypeResetAnswer(InstanceNodePrototype* node) {
  return static_cast<s32>(qt::NeighbourCall("PrototypeResetAnswer", 0, node));
}
// Answers what the test queues (no target otherwise).
InstanceContext* PrototypeCurrentTarget(InstanceNodePrototype* node) {
  return reinterpret_cast<InstanceContext*>(qt::NeighbourCall("PrototypeCurrentTarget", 0, node));
}
void ClearPrototypeCurrentTarget(InstanceNodePrototype* node) {
  qt::NeighbourCall("ClearPrototypeCurrentTarget", 0, node);
}



// Operation 15 of the title object nodes: 0 (the node may be bound) unless the test answers.
s32 PrototypeMayAct(InstanceNodePrototype* node) {
  return static_cast<s32>(qt::NeighbourCall("PrototypeMayAct", 0, node));
}


// The trail updates answer the handle plus 10 (a started trail from -1 gets 9); stops answer -1.
s32 UpdateTrail(void* record, GameNode* node, s32 handle) {
  qt::NeighbourCall("UpdateTrail", 0, record, node, static_cast<u32>(handle));
  return handle + 10;
}
s32 StopTrail(void* record, s32 handle) {
  qt::NeighbourCall("StopTrail", 0, record, static_cast<u32>(handle));
  return -1;
}

