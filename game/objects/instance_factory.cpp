/*
 * Supplies the steps from which an instance is assembled: admission, visual node, object node,
 * role node with its property holder and object context, and final flags. CreateInstanceContext
 * calls them through the factory's class table, where the prototype and the game factory share
 * some bodies and differ in others. The factory also carries state that outlives one creation:
 * request bits and flag masks, set beforehand by callers and read by several steps. The object
 * node must exist and be registered before the role step, which links the new object context to
 * it.
 */
#include "game/objects/instance_factory.h"

#include "game/agents/instance_node_type0.h"
#include "game/animation/animation_player.h"
#include "game/animation/ogi_node.h"
#include "game/camera/camera_nodes.h"
#include "game/character/player_slots.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_props.h"
#include "game/instances/layout_instance.h"
#include "game/instances/props_holder.h"
#include "game/instances/slot_table.h"
#include "game/instances/title_object_nodes.h"
#include "game/loading/chunk_data.h"
#include "game/loading/resource_set.h"
#include "game/objects/chunk_table.h"
#include "game/objects/game_object.h"
#include "game/objects/instance_nodes.h"
#include "game/objects/object_contexts.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/script/context_refs.h"

namespace {

constexpr u32 kTemplateEntryBytes = 4;
// The mask leaves out bit 12, the lowest bit of SubKind, so sub-kinds 16 and 17 both count as
// pickups: flags 0x00110000 and 0x00111000 each give 0x10000 under it. Only 16 equals
// kBareHolderSubKind, so a pickup of sub-kind 17 keeps its property list.
constexpr u32 kPickupKindMask = 0xFE000u;
constexpr u32 kPickupKind = 0x10000u;     // type 1, sub-kind bits 13-19 = 8
constexpr u32 kBareHolderSubKind = 16;    // type 1 objects of this sub-kind get no list
constexpr u32 kCharacterNodeFlag = 1u << 23;
constexpr u32 kCrateContextFlag = 1u << 15;
constexpr u32 kRecordListFlag = 1u << 4;  // byte 4 of the record's list

// Bits 12-19, directly below the instance type in bits 20-27. The object must not be null.
u32 SubKind(const GameObject* o) { return (o->flags >> 12) & 0xFFu; }

GameNode* NewType0Node(ChunkEntry* entry, u32 motion_flag) {
  auto* node =
      static_cast<InstanceNodeType0*>(QR_ALLOCATE(kInstanceNodeType0Bytes, "NewType0Node"));
  if (node == nullptr) return nullptr;
  return &InitInstanceNodeType0(node, entry, motion_flag)->prototype.base;
}

// The holder and helper of an instance whose context could not be made.
void DropHolderAndHelper(InstancePropsHolderBase* holder, InstanceCreationHelperBase* helper) {
  if (holder != nullptr)
    CallClassTableAt(holder, InstancePropsHolderBase::kTableWord, holder_slot::kDestroy, 3u);
  if (helper != nullptr)
    CallClassTableAt(helper, InstanceCreationHelperBase::kTableWord, kHelperDestroySlot, 3u);
}

// Allocates the concrete context type and lets init answer its common base. Without memory init is
// not run and null comes back, leaving holder and helper with the caller.
template <typename T, typename Init>
ObjectInstanceContextBase* MakeContext(Init init) {
  T* memory = QR_NEW(T, "NewObjectContext");
  return memory != nullptr ? init(memory) : nullptr;
}

}  // namespace

GameResourceManager* InitGameResourceManagerPrototype(GameResourceManager* f,
                                                      GameResourcesPrototype* set) {
  f->set_mask = 0;
  f->clear_mask = 0;
  f->requests = kRequestsAtConstruction;
  f->reserved = 0xFFFF;
  f->spare_0e = 0;
  f->resources = set;
  void* storage =
      QR_ALLOCATE2(kFactoryTemplateRoom * kTemplateEntryBytes, "InitGameResourceManagerPrototype");
  f->templates = GuestAddress(storage);
  f->template_count = 0;
  // Capacity follows the allocation: with no storage it is 0, so the record never claims room it
  // does not have.
  f->template_capacity = storage != nullptr ? kFactoryTemplateRoom : 0;
  f->template_step = kFactoryTemplateRoom;
  f->table = qr::guest::kGameResourceManagerPrototypeMethods;
  return f;
}

// The prototype's setup stores the prototype's table, so the game table must be written after it.
// In the other order the role step would be CreateRoleNode, and instances would get no object
// context.
GameResourceManager* ConstructGameFactory(GameResourceManager* f, GameResourcesPrototype* set) {
  InitGameResourceManagerPrototype(f, set);
  f->table = qr::guest::kGameResourceManagerMethods;
  return f;
}

// Frees the template storage but not the resource set, which the factory only points to. The
// cleared fields mean a second call without bit 0 frees nothing more.
void DestroyGameResourceManagerPrototype(GameResourceManager* f, u32 flags) {
  f->table = qr::guest::kGameResourceManagerPrototypeMethods;
  if (f->templates != 0) MemoryDeallocate_(GuestPointer<void>(f->templates));
  f->templates = 0;
  f->template_count = 0;
  f->template_capacity = 0;
  if ((flags & 1u) != 0) MemoryDeallocate_(f);
}

GameResourceManager* GameFactory() {
  return GuestPointer<GameResourceManager>(qr::guest::GameResourcesManager());
}

// Request bits persist: the creation steps in this code test them without clearing them, so a bit
// set for one spawn also affects later ones until it is cancelled.
void RequestSpawnedSlot(GameResourceManager* f) { f->requests |= kRequestSpawnedSlot; }
void CancelSpawnedSlot(GameResourceManager* f) { f->requests &= ~kRequestSpawnedSlot; }
void ClearRequestBit1(GameResourceManager* f) { f->requests &= ~kRequestBit1; }
void UseRecordProperties(GameResourceManager* f) { f->requests |= kRequestRecordProperties; }
void RequestPersistentFlagSlots(GameResourceManager* f) { f->requests |= kRequestPersistentSlots; }
void CancelPersistentFlagSlots(GameResourceManager* f) { f->requests &= ~kRequestPersistentSlots; }
void SetRequestBit4(GameResourceManager* f) { f->requests |= kRequestBit4; }
void ClearRequestBit4(GameResourceManager* f) { f->requests &= ~kRequestBit4; }

// The one lookup from object id to kind record. The none id is compared before masking, on the
// whole value, and the result can be null, so callers must test it.
GameObject* FactoryObject(const GameResourceManager* f, u16 object_id) {
  if (object_id == kNoLayoutId || f == nullptr || f->resources == nullptr) return nullptr;
  return GuestPointer<GameObject>(
      TableRecord(f->resources->tables[kObjectResources], object_id & kResourceIdMask));
}

// Flags 0x00310000 read as type 3, with sub-kind 16 just below. kDefaultObjectFlags reads as type
// 0xFF, for which GetInstanceNodeFromObject makes no node.
u32 ObjectInstanceType(const GameObject* o) { return (o->flags >> 20) & 0xFFu; }

// Admits everything, and both class tables use it. An answer of 0 would make CreateInstanceContext
// stop before allocating anything.
s32 AdmitInstance(GameResourceManager*, ChunkEntry*, const LayoutInstance*) { return 1; }

// The prototype has no roles; on null CreateInstanceContext also skips the object context's setup.
GameNode* CreateRoleNode(GameResourceManager*, ChunkEntry*, LayoutInstance*, InstanceContext*,
                         GameNode*) {
  return nullptr;
}

GameNode* CreateObjectNode(GameResourceManager*, ChunkEntry* entry, GameObject*, InstanceContext*) {
  return NewType0Node(entry, 1);
}

// Makes the visual node for an object's first OGI. An empty list passes the id 0xFFFF to the model
// lookup rather than stopping here; only a null object or a failed node answers null.
GameNode* GetOgiNodeFromObject(GameObject* o) {
  if (o == nullptr) return nullptr;
  const u32 model = OgiModelOfId(GameResourceSet(), FirstOgiId(o));
  void* memory = QR_ALLOCATE(kOgiNodeBytes, "GetOgiNodeFromObject");
  if (memory == nullptr) return nullptr;
  GameNode* node = InitOgiNode(memory);
  if (node == nullptr) {
    MemoryDeallocate_(memory);
    return nullptr;
  }
  // Two six-bit animator parameters come from the low flag bits, the upper one passed first: flags
  // 0xC5 give 3 from bits 6-11 and 5 from bits 0-5.
  SetInstanceOGI_(node, model, (o->flags >> 6) & 0x3Fu, o->flags & 0x3Fu);
  return node;
}

GameNode* GetOgiNodeFromInstance(GameResourceManager* f, ChunkEntry*, LayoutInstance* record,
                                 InstanceContext*) {
  return GetOgiNodeFromObject(FactoryObject(f, record->object_id));
}

GameNode* CreateCameraNode(GameResourceManager*, ChunkEntry* entry, LayoutTrigger* camera,
                           InstanceContext*) {
  void* memory = QR_ALLOCATE(kCameraNodeBytes, "CreateCameraNode");
  if (memory == nullptr) return nullptr;
  GameNode* node =
      InitCameraNode(memory, entry != nullptr ? HolderChunk(&entry->data) : nullptr, camera);
  // A failed setup hands the block back here, so the caller sees only a usable node or null.
  if (node == nullptr) MemoryDeallocate_(memory);
  return node;
}

// Puts the factory's spawn value in the holder's int 0. A declared int is preferred, written
// through the holder's class table; with none declared the value goes to int 0 of the extra block,
// and with no extra block either it is dropped. The holder must not be null.
void ApplySpawnValue(GameResourceManager* f, ChunkEntry*, InstancePropsHolderBase* holder) {
  const u32 value = SpawnValue(f);
  if (value == kNoSpawnValue) return;
  if (HolderIntCount(holder) != 0) {
    s32* slot =
        CallClassTableAt(holder, InstancePropsHolderBase::kTableWord, holder_slot::kIntWrite, 0u);
    if (slot != nullptr) *slot = static_cast<s32>(value);
  } else if (holder->extra != 0) {
    AddExtraInt(GuestPointer<ExtraPropertyBlock>(holder->extra), 0, static_cast<s32>(value));
  }
}

// The common end of a creation. It answers 0, meaning no living instance took the new one over, so
// the caller keeps its context.
u32 ConfigureContext(GameResourceManager* f, ChunkEntry*, GameObject*, LayoutInstance* record,
                     InstanceContext* c) {
  // Clearing comes last, so clear_mask can remove even kContextFlag200. The record's own flags are
  // added further down, after the masks, and are therefore not affected by them.
  c->flags = ((c->flags | kContextFlag200) | f->set_mask) & ~f->clear_mask;
  // Only a context without a slot is added; one already placed by its record's slot id keeps that
  // slot.
  if ((f->requests & kRequestSpawnedSlot) != 0 && c->slot == -1) {
    if (auto* table = GuestPointer<ContextSlotTable>(qr::guest::ContextSlotTable()))
      AddContext(table, c);
  }
  const InstancePropsList* list = record->properties;
  if (list != nullptr && (list->instance_flags & kRecordListFlag) != 0)
    c->flags |= kContextFromRecordFlags;
  return 0;
}

// Types 0, 2, 3 and 7 have contexts of their own; every other type shares the plain one, which is
// told its type. The arguments pass to the context only on success: on null the caller must still
// drop holder and helper.
ObjectInstanceContextBase* NewObjectContext(u32 type, const InstanceConstructor* c,
                                            InstancePropsHolderBase* holder,
                                            InstanceCreationHelperBase* helper) {
  switch (type) {
    case 0:
      return MakeContext<PlayableCharacterContext>([&](PlayableCharacterContext* m) {
        return &InitPlayableCharacterContext(m, c, holder, helper)->common.base;
      });
    case 2:
      return MakeContext<ObjectInstanceContextType2>([&](ObjectInstanceContextType2* m) {
        return &InitBalancedCrateContext(m, c, holder, helper)->common.base;
      });
    case 3:
      return MakeContext<ObjectInstanceContextType3>([&](ObjectInstanceContextType3* m) {
        return &InitObjectContextType3(m, c, holder, helper)->common.base;
      });
    case 7:
      return MakeContext<ObjectInstanceContextType7>([&](ObjectInstanceContextType7* m) {
        return &InitSpringHungContext(m, c, holder, helper)->common.base;
      });
    default:
      return MakeContext<ObjectInstanceContext>([&](ObjectInstanceContext* m) {
        return &InitPlainObjectContext(m, type, c, holder, helper)->base;
      });
  }
}

// Makes the role node: property holder, creation helper, node memory, then the object context that
// ties them together. Any failure releases what was made so far and answers null. A missing object
// or a type of kInstanceTypeCount or more stops it before anything is allocated.
GameNode* GetNodeBasedOnInstanceType(GameResourceManager* f, ChunkEntry* entry,
                                     LayoutInstance* record, InstanceContext* context,
                                     GameNode* object_node) {
  GameObject* o = FactoryObject(f, record->object_id);
  if (o == nullptr) return nullptr;
  const u32 type = ObjectInstanceType(o);
  if (type >= kInstanceTypeCount) return nullptr;
  // The record's own values count only when the factory was asked to use them; otherwise every
  // instance starts from its object's defaults, whatever list the record carries.
  InstancePropsList* list =
      (f->requests & kRequestRecordProperties) != 0 ? record->properties : o->properties;
  if (type == 1 && SubKind(o) == kBareHolderSubKind) list = nullptr;
  InstancePropsHolderBase* holder = NewInstanceHolder(type, list);
  InstanceCreationHelperBase* helper = holder != nullptr ? NewCreationHelper(type) : nullptr;
  // Each allocation is tried only if the one before it succeeded, so testing memory alone covers
  // all three. Taking the node's block before the context is made also means no failure path has a
  // finished context to undo.
  auto* memory = helper != nullptr ? QR_NEW(InstanceNode, "GetNodeBasedOnInstanceType") : nullptr;
  if (memory == nullptr) {
    DropHolderAndHelper(holder, helper);
    return nullptr;
  }
  const InstanceConstructor c{GuestAddress(record), o, context};
  // The spawn value goes in before the context is constructed, so the constructor already sees it
  // in the holder.
  CallClassTableAt(f, GameResourceManager::kTableWord, factory_slot::kApplySpawn, entry, holder);
  ObjectInstanceContextBase* x = NewObjectContext(type, &c, holder, helper);
  if (x == nullptr) {
    // The block is still raw memory, no node having been constructed in it, so it is released
    // directly and not through a class table.
    MemoryDeallocate2_(memory);
    DropHolderAndHelper(holder, helper);
    return nullptr;
  }
  InstanceNode* n = type == 0 ? ConstructPlayableCharacterNode(memory, x)
                              : InitInstanceNodeOfType(memory, type, x);
  SetContextClockNumber(context, type == 0 || type == 7 ? 2 : 1);
  if (type == 0) {
    // The node is found through the context's list, not taken from object_node, so the flag is set
    // only if that node was registered beforehand.
    if (auto* main = reinterpret_cast<InstanceNodePrototype*>(
            GetGameNode_(&context->nodes, kObjectNodeClass))) {
      main->flags |= kCharacterNodeFlag;
    }
  } else if (type == 2) {
    context->flags |= kCrateContextFlag;
  }
  // The object node learns its object context last, when that context and its role node are both
  // complete.
  if (object_node != nullptr)
    CallClassTableAt(object_node, GameNode::kTableWord, kPrototypeSetObjectContextSlot, x);
  return &n->base;
}

// Chooses the object node by instance type. The second argument of NewType0Node is its motion
// flag: 1 for types 0, 3, 4 and 5, 0 for 2, 6, 7 and for type 1 objects that are not pickups. An
// unlisted type gets no node, and the instance is then built without one.
GameNode* GetInstanceNodeFromObject(GameResourceManager*, ChunkEntry* entry, GameObject* o,
                                    InstanceContext*) {
  if (o == nullptr) return nullptr;
  switch (ObjectInstanceType(o)) {
    case 0:
    case 3:
    case 4:
    case 5: return NewType0Node(entry, 1);
    case 1:
      if ((o->flags & kPickupKindMask) == kPickupKind) return NewPickupNode(entry);
      return NewType0Node(entry, 0);
    case 2:
    case 6:
    case 7: return NewType0Node(entry, 0);
    case 8: return NewProjectileNode();
    default: return nullptr;
  }
}

// Makes the object node through the class table and enters the context in the slot table when the
// record names a slot. Adding the node to the context is left to the caller. Without a node the
// slot is not taken.
GameNode* CreateObjectNodeAndRegister(GameResourceManager* f, ChunkEntry* entry,
                                      LayoutInstance* record, InstanceContext* context) {
  GameObject* o = FactoryObject(f, record->object_id);
  GameNode* node = CallClassTableAt(f, GameResourceManager::kTableWord, factory_slot::kObjectNode,
                                    entry, o, context);
  if (node != nullptr && record->slot_id != kNoLayoutId) {
    // Only the low byte selects the slot, so a slot id of 0x0103 means slot 3.
    SetInstanceContextSlot(static_cast<u8>(record->slot_id & 0xFFu), context);
  }
  return node;
}

// Does the same lookup as FactoryObject, but in the set it is given. It stores bare addresses and
// owns nothing, so record, object and context must outlive it, and its destructor has only its own
// memory to free.
InstanceConstructor* InitInstanceConstructor(InstanceConstructor* c, LayoutInstance* record,
                                             GameResourcesPrototype* set,
                                             InstanceContext* context) {
  c->record = GuestAddress(record);
  c->object = nullptr;
  if (set != nullptr && record->object_id != kNoLayoutId) {
    c->object = GuestPointer<GameObject>(
        TableRecord(set->tables[kObjectResources], record->object_id & kResourceIdMask));
  }
  c->context = context;
  return c;
}

void DestroyInstanceConstructor(InstanceConstructor* c, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate_(c);
}

u32 RETURN_BACK(u32 value) { return value; }

// The class tables: the prototype's bodies, and the game class's own slots 2, 3, 5, 6 and 8 (its
// camera nodes tell the layout's instance types; its finishing operation takes player slots before
// the common end).
namespace {
// The admission, visual and spawn-value rows are fixed inside the macro, so a change to one of
// them changes both factories; the other five are chosen per class.
#define QR_FACTORY_SLOTS(name, role, object, trigger, camera, finish)           \
  const ClassTableSlot name[] = {                                               \
      QR_SLOT_METHOD(factory_slot::kAdmit, 0, &AdmitInstance),                   \
      QR_SLOT_METHOD(factory_slot::kRoleNode, 0, role),                          \
      QR_SLOT_METHOD(factory_slot::kObjectNode, 0, object),                      \
      QR_SLOT_METHOD(factory_slot::kVisualNode, 0, &GetOgiNodeFromInstance),     \
      QR_SLOT_METHOD(factory_slot::kTriggerNode, 0, trigger),                    \
      QR_SLOT_METHOD(factory_slot::kCameraNode, 0, camera),                      \
      QR_SLOT_METHOD(factory_slot::kApplySpawn, 0, &ApplySpawnValue),            \
      QR_SLOT_METHOD(factory_slot::kConfigure, 0, finish),                       \
  }
QR_FACTORY_SLOTS(kPrototypeSlots, &CreateRoleNode, &CreateObjectNode, &MakeBaseTriggerNode,
                 &CreateCameraNode, &ConfigureContext);
QR_FACTORY_SLOTS(kGameSlots, &GetNodeBasedOnInstanceType, &GetInstanceNodeFromObject,
                 &GetTriggerNode, &FUN_0013f1b8, &FUN_0012dee0);
#undef QR_FACTORY_SLOTS
}  // namespace
// These two tables are bound to the addresses that the constructors store in the factory's table
// word, which is how CallClassTableAt reaches the bodies above.
QR_CLASS_TABLE(GameResourceManagerPrototype, qr::guest::kGameResourceManagerPrototypeMethods,
               kPrototypeSlots);
QR_CLASS_TABLE(GameResourceManager, qr::guest::kGameResourceManagerMethods, kGameSlots);

QR_RETAIL_PORT(0x0013F218, ConstructGameFactory);
QR_RETAIL_PORT(0x0013F250, DestroyGameResourceManagerPrototype);  // the game factory's destructor
QR_RETAIL_PORT(0x002627B0, RequestSpawnedSlot);
QR_RETAIL_PORT(0x002627D8, ClearRequestBit1);
QR_RETAIL_PORT(0x002627F0, UseRecordProperties);
QR_RETAIL_PORT(0x00262818, CancelPersistentFlagSlots);
QR_RETAIL_PORT(0x00262830, SetRequestBit4);
QR_RETAIL_PORT(0x00262840, ClearRequestBit4);
