#include "game/agents/instance_node_type0.h"

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_instance_context.h"

namespace {

void ReleaseNodeMessage(GameNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }
u32 ObjectNodeClassOf(GameNode*) { return kObjectNodeClass; }

}  // namespace

InstanceNodePrototype* InitInstanceNodePrototypeInChunk(InstanceNodePrototype* node, ChunkEntry* entry) {
  memset(node, 0, sizeof(InstanceNodePrototype));
  InitGameNode_(&node->base);
  node->base.table = qr::guest::kInstanceNodePrototypeMethods;
  ChunkData* chunk = entry != nullptr ? HolderChunk(&entry->data) : nullptr;
  InitCharacterPlacement(&node->placement, chunk);
  node->second_placement = nullptr;
  node->current_placement = &node->placement;
  node->resource_index = 0xFFFF;
  node->byte_8c = 255;
  node->user_message = -1;
  PrototypeSetObjectContext(node, nullptr);
  return node;
}

void PrototypeSetObjectContext(InstanceNodePrototype* node, ObjectInstanceContextBase* x) {
  node->linked_record = GuestAddress(x);
  node->game_object = x != nullptr ? GuestAddress(x->object) : 0;
  node->property_block = x != nullptr ? GuestAddress(x->holder) : 0;
}

InstanceNodeType0* InitInstanceNodeType0(InstanceNodeType0* node, ChunkEntry* entry, u32 motion_flag) {
  memset(node, 0, sizeof(InstanceNodeType0));
  InitInstanceNodePrototypeInChunk(&node->prototype, entry);
  node->prototype.base.table = qr::guest::kInstanceNodeType0Methods;
  CreateMotionParts(node, motion_flag);
  return node;
}

// The node operations the object node has before the agents' code gives it its own: the GameNode
// defaults, class 1, messages released, and the prototype's object-context store.
namespace {
const ClassTableSlot kPrototypeSlots[] = {
    {node_slot::kHandleMessage, 0, ClassMethod(&ReleaseNodeMessage)},
    {node_slot::kDestroy, 0, ClassMethod(&DestroyNode_)},
    {node_slot::kAttachToContext, 0, ClassMethod(&SetContextIfNone)},
    {node_slot::kCanChangeChunk, 0, ClassMethod(&NodeAgreesToChange)},
    {node_slot::kGetNodeIndex, 0, ClassMethod(&ObjectNodeClassOf)},
    {node_slot::kLeaveChunk, 0, ClassMethod(&NodeIgnoresFlag)},
    {node_slot::kRestart, 0, ClassMethod(&NodeIgnoresRestart)},
    {node_slot::kUpdate, 0, ClassMethod(&UpdateNode)},
    {node_slot::kOnUnlisted, 0, ClassMethod(&NodeIgnoresUnlisted)},
    {kPrototypeSetObjectContextSlot, 0, ClassMethod(&PrototypeSetObjectContext)},
};
}  // namespace
QR_CLASS_TABLE(InstanceNodeType0, qr::guest::kInstanceNodeType0Methods, kPrototypeSlots);
