#include "game/agents/instance_node_type0.h"

#include "game/agents/designators.h"
#include "game/agents/node_update.h"
#include "game/agents/object_node_parts.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/motion_records.h"
#include "game/platform/ports.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_instance_context.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"

// The construction step both prototype constructors end with: no flags, no linked object record
// (through the prototype's own setter), no message, no parent, byte +140 255 and no resource.
void FUN_0023d238(InstanceNodePrototype* node) {
  node->flags = 0;
  PrototypeSetObjectContext(node, nullptr);
  node->user_message_data = 0;
  node->user_message = -1;
  node->user_message_tick = 0;
  node->parent = nullptr;
  node->byte_8c = 255;
  node->resource_index = 0xFFFFu;
}
QR_RETAIL_PORT(0x0023D238, FUN_0023d238);

namespace {

u32 ObjectNodeClassOf(GameNode*) { return kObjectNodeClass; }

bool ChunkTransferring() { return qr::guest::ChunkTransferFlag() != 0; }

// The prototype as both constructors leave it: the GameNode part with the prototype's table, the
// placement record (identity rotation, origin, flags 0) named after `chunk` (empty without one), no
// second placement and the own one in force, no linked object record, no resource, no message and
// no parent.
InstanceNodePrototype* BuildPrototype(InstanceNodePrototype* node, ChunkData* chunk) {
  memset(node, 0, sizeof(InstanceNodePrototype));
  InitGameNode_(&node->base);
  node->base.table = qr::guest::kInstanceNodePrototypeMethods;
  node->placement.rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  node->placement.position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  CharacterPlacement::Construct(&node->placement, chunk);
  node->second_placement = nullptr;
  node->current_placement = &node->placement;
  FUN_0023d238(node);
  return node;
}

// The two behaviour runners deleted and their slots cleared, with the tracked target.
void DeleteRunners(InstanceNodeType0* node) {
  for (BehaviourRunner*& runner : node->runners) {
    if (runner != nullptr) DeleteBehaviourRunner(runner, 3);
    runner = nullptr;
  }
  node->tracked_target = nullptr;
}

}  // namespace

InstanceNodePrototype* InitInstanceNodePrototype(InstanceNodePrototype* node) {
  return BuildPrototype(node, nullptr);
}

InstanceNodePrototype* InitInstanceNodePrototypeInChunk(InstanceNodePrototype* node,
                                                        ChunkEntry* entry) {
  return BuildPrototype(node, entry != nullptr ? HolderChunk(&entry->data) : nullptr);
}
QR_RETAIL_PORT(0x0023D1B8, InitInstanceNodePrototypeInChunk);

void DestroyInstanceNodePrototype(InstanceNodePrototype* node, u32 flags) {
  node->base.table = qr::guest::kInstanceNodePrototypeMethods;
  if (CharacterPlacement* second = node->second_placement) {
    StringDelete(&second->chunk);
    MemoryDeallocate_(second);
  }
  StringDelete(&node->placement.chunk);
  DestroyNode_(&node->base, flags);
}

void PrototypeSetObjectContext(InstanceNodePrototype* node, ObjectInstanceContextBase* x) {
  node->linked_record = GuestAddress(x);
  node->game_object = x != nullptr ? GuestAddress(x->object) : 0;
  node->property_block = x != nullptr ? GuestAddress(x->holder) : 0;
}

void DestroyObjectNodeBase(InstanceNodeType0* node, u32 flags) {
  node->prototype.base.table = qr::guest::kObjectNodeBaseMethods;
  DeleteRunners(node);
  DestroyInstanceNodePrototype(&node->prototype, flags);
}

void CreateMotionParts(InstanceNodeType0* node, u32 with_route) {
  node->saved_place = nullptr;
  node->mover = QR_NEW(Mover, "CreateMotionParts");
  if (node->mover != nullptr) InitMover(node->mover);
  KeyPath* route = nullptr;
  if (with_route != 0) {
    route = QR_NEW(KeyPath, "CreateMotionParts");
    if (route != nullptr) InitKeyPath(route);
  }
  node->vector_c0.x = node->vector_c0.y = node->vector_c0.z = 0.0f;
  node->water_state = -1;
  node->radius = 2.0f;
  node->key_path = route;
  node->queued_motion = 0;
  node->move_record = nullptr;
  node->turn_record = nullptr;
  node->rigid_body = nullptr;
  node->surface_id = -1;
  node->agent_ref1 = nullptr;
  node->agent_ref2 = nullptr;
  node->float_16c = -1.0f;
  node->reserved_164 = -1;
  node->prototype.flags = 0;
  node->flight_record = nullptr;
  node->particle_set = 0;
  node->trajectory = nullptr;
  node->hearing = nullptr;
  node->perception_set = 0;
  node->controller_list = 0;
  // The 64-bit word at +336: its top six bits kept, bits 42-57 set, the rest (the countdown) clear.
  u64 word = (static_cast<u64>(node->sense_word) << 32) | node->motion_word;
  word = (word & 0xFC00000000000000ull) | 0x03FFFC0000000000ull;
  node->motion_word = static_cast<u32>(word);
  node->sense_word = static_cast<u32>(word >> 32);
  node->contact_voice = 255;
  node->landing_tick = 0;
  node->counted_value = 0.0f;
  node->sound_range = -1;
  node->sound_voice = 255;
}

void FUN_0023d668(InstanceNodeType0* node, u32 value) {
  if (!ChunkTransferring())
    CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kPlacementFirst, value);
}
QR_RETAIL_PORT(0x0023D668, FUN_0023d668);

void FUN_0023d6a0(InstanceNodeType0* node) { ObjectNodeRemoved(&node->prototype.base); }
QR_RETAIL_PORT(0x0023D6A0, FUN_0023d6a0);

void DestroyObjectNode(InstanceNodeType0* node, u32 flags) {
  node->prototype.base.table = qr::guest::kInstanceNodeType0Methods;
  if (node->mover != nullptr) MemoryDeallocate_(node->mover);
  if (node->key_path != nullptr) DestroyKeyPath(node->key_path, 3);
  if (node->saved_place != nullptr) MemoryDeallocate_(node->saved_place);
  FUN_0023d668(node, GuestAddress(node));
  ReleaseNodeControllerList(node);
  DestroyObjectNodeBase(node, flags);
}

InstanceNodeType0* InitObjectNodeBase(InstanceNodeType0* node, ChunkEntry* entry) {
  InitInstanceNodePrototypeInChunk(&node->prototype, entry);
  node->runners[0] = node->runners[1] = nullptr;
  node->tracked_target = nullptr;
  node->prototype.base.table = qr::guest::kObjectNodeBaseMethods;
  return node;
}
QR_RETAIL_PORT(0x0023E970, InitObjectNodeBase);

InstanceNodeType0* InitInstanceNodeType0(InstanceNodeType0* node, ChunkEntry* entry,
                                         u32 motion_flag) {
  memset(node, 0, sizeof(InstanceNodeType0));
  InitObjectNodeBase(node, entry);
  node->prototype.base.table = qr::guest::kInstanceNodeType0Methods;
  CreateMotionParts(node, motion_flag);
  return node;
}

QR_RETAIL_PORT(0x0023D150, InitInstanceNodePrototype);
QR_RETAIL_PORT(0x0023D290, DestroyInstanceNodePrototype);
QR_RETAIL_PORT(0x0023D460, PrototypeSetObjectContext);
QR_RETAIL_PORT(0x0023EA28, DestroyObjectNodeBase);
QR_RETAIL_PORT(0x0022F2E8, CreateMotionParts);
QR_RETAIL_PORT(0x0023D5E8, DestroyObjectNode);

// The node operations of the object node built so far: the GameNode defaults but its destructor,
// its binding to the context it is attached to (its placement recorded: the put-back applies it),
// class 1, its per-frame update, its messages delivered (starters queued, noises heard, trigger
// events made user messages), and the prototype's object-context store. Attaching to a context
// and the restart are the retail data's entries (binding and putting back are methods of the class
// table at slots no description fixes): the installer leaves them alone.
namespace {
const ClassTableSlot kPrototypeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &ObjectNodeHandleMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyObjectNode),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &ObjectNodeClassOf),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &UpdateNode_0022FEE8),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
    QR_SLOT_METHOD(kPrototypeSetObjectContextSlot, 0, &PrototypeSetObjectContext),
};
}  // namespace
QR_CLASS_TABLE(InstanceNodeType0, qr::guest::kInstanceNodeType0Methods, kPrototypeSlots);
