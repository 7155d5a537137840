// Creating instance contexts through the factory: layout records, run-time spawns, spawns that copy
// a live instance's properties, and trigger and camera instances; the property lists spawns build.
#include "game/animation/ogi_node.h"
#include "game/core/heap.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/instance_props.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/movement_node.h"
#include "game/instances/props_holder.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/chunk_table.h"
#include "game/objects/game_object.h"
#include "game/objects/instance_factory.h"
#include "game/objects/instance_nodes.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/float.h"
#include "game/script/state_choice.h"
#include "game/world/chunk_world.h"
#include "game/world/collision_information.h"
#include "game/world/node_registration.h"

namespace {

constexpr u32 kRecordMovementFlag = 1u << 5;  // the record list's instance flags: a movement node
constexpr u32 kHolderPersistentFlag = 1u
                                      << 6;  // the holder's instance flags: a persistent-flag slot
constexpr u32 kMovementNodeBytes = 160;
constexpr u32 kMostListCount = 0xFF;  // a list's counts are bytes

// A null entry gives a null chunk, which Register treats as no chunk: the context is still made
// and answered, but enters no chunk's instance list.
ChunkData* EntryChunk(ChunkEntry* entry) {
  return entry != nullptr ? HolderChunk(&entry->data) : nullptr;
}

InstanceContext* NewInstanceContext() {
  auto* memory = QR_NEW(InstanceContext, "NewInstanceContext");
  return memory != nullptr ? InitInstanceContext(memory) : nullptr;
}

// Every factory step goes through the object's class table instead of a direct call, so a game
// factory runs its own bodies and a prototype factory the plain ones.
template <typename Slot, typename... A>
auto CallFactory(GameResourceManager* f, Slot slot, A... args) {
  return CallClassTableAt(f, GameResourceManager::kTableWord, slot, args...);
}

// The record's position, then its turn, by the placement rule.
void PlaceFromRecord(InstanceContext* c, const LayoutInstance* r) {
  MoveInstanceTo(c, &r->position);
  Vector4 q;
  GetRotationXYZ(&q, &r->rotation[0], &r->rotation[1], &r->rotation[2]);
  TurnInstanceTo(c, &q);
}

// The object context the object node owns gets its chunk id, its starter override and, when asked
// for and its holder wants one, a persistent-flag slot.
void ConfigureObjectContext(GameResourceManager* f, ChunkEntry* entry, const LayoutInstance* r,
                            GameNode* n) {
  // The cast holds only for a node whose kRoleNode body answers the base of an InstanceNode, as
  // GetNodeBasedOnInstanceType does. Another body for that slot must do the same.
  ObjectInstanceContextBase* x = reinterpret_cast<InstanceNode*>(n)->context;
  if (x == nullptr) return;
  if (entry != nullptr) x->chunk_id = entry->id;
  x->starter_override = r->starter_override;
  const InstancePropsHolderBase* h = x->holder;
  // All conditions are tested before a slot is asked for, so an instance that wants none makes no
  // call on the entry's slots.
  if ((f->requests & kRequestPersistentSlots) != 0 && h != nullptr &&
      (h->instance_flags & kHolderPersistentFlag) != 0 && entry != nullptr) {
    x->flag_slot = NextPersistentFlagSlot(entry);
  }
}

void AddMovementNode(InstanceContext* c) {
  auto* node = static_cast<MovementNode*>(QR_ALLOCATE(kMovementNodeBytes, "AddMovementNode"));
  if (node == nullptr) return;  // the instance does not move
  RegisterNode(c, 1, &InitMovementNode(node)->base);
}

void Register(ChunkData* chunk, InstanceContext* c) {
  if (chunk != nullptr) ChunkData_AddInstance(chunk, c);
}

}  // namespace

// Builds a full instance from a layout record. Admission comes first, before anything is
// allocated; then the context is placed, and the visual, object and role nodes are made in that
// order, each optional: a step that answers null is skipped and the instance goes on without it.
// Null comes back only when admission is refused or the context has no memory.
InstanceContext* CreateInstanceContext(GameResourceManager* f, ChunkEntry* entry,
                                       LayoutInstance* r) {
  if (CallFactory(f, factory_slot::kAdmit, entry, r) == 0) return nullptr;
  InstanceContext* c = NewInstanceContext();
  if (c == nullptr) return nullptr;
  ChunkData* chunk = EntryChunk(entry);
  GameObject* o = FactoryObject(f, r->object_id);
  // The context is placed before any node is made, so the factory methods that receive it see its
  // final position and turn.
  PlaceFromRecord(c, r);
  if (GameNode* model = CallFactory(f, factory_slot::kVisualNode, entry, r, c)) {
    RegisterNode(c, 1, model);
    ModelNode::AttachCollision(reinterpret_cast<ModelNode*>(model));
  }
  // The object node is made and registered before the role node. The role step is handed m to tell
  // it its object context, and for type 0 it also looks up a kObjectNodeClass node in the
  // context's own list.
  GameNode* m = CreateObjectNodeAndRegister(f, entry, r, c);
  if (m != nullptr) RegisterNode(c, 1, m);
  if (GameNode* n = CallFactory(f, factory_slot::kRoleNode, entry, r, c, m)) {
    ConfigureObjectContext(f, entry, r, n);
    RegisterNode(c, 1, n);
  }
  if (r->properties != nullptr && (r->properties->instance_flags & kRecordMovementFlag) != 0)
    AddMovementNode(c);
  if (auto* living = CallFactory(f, factory_slot::kConfigure, entry, o, r, c)) {
    // Folded into a living instance (a later player start recorded in the player's placement
    // store): the new context enters its chunk and is removed at once, and the living one answers.
    Register(chunk, c);
    CallRemove(c);
    return living;
  }
  // Runs after the configure step, so an instance folded into a living one never runs its object's
  // commands. m may be null here.
  if (o != nullptr) ExecuteGameObjectAppendCommands(&o->append, m);
  // The hull bounds below are taken through the place's matrix, so the place is brought up to date
  // first, and the context enters its chunk only once its world box is set.
  RotateAndTranslate(c->place);
  GetInstanceHullBounds(&c->collision, &c->place->matrix, WorldBox(&c->collision));
  Register(chunk, c);
  return c;
}

// Spawns by object id through a temporary layout record filled with the object's default
// properties. The record lives on this stack frame, so its address is good only until the call
// returns and nothing made from it may keep that address.
InstanceContext* CreateInstance(GameResourceManager* f, ChunkEntry* entry, u16 object_id,
                                const Vector4* position, const s32* angles) {
  LayoutInstance r;
  InitGameInstance_(&r);
  r.object_id = object_id;
  GameObject* o = FactoryObject(f, object_id);
  CopyInstProps_(&r, o != nullptr ? o->properties : nullptr);
  r.position = *position;
  for (u32 i = 0; i < 3; ++i) r.rotation[i] = angles[i];
  InstanceContext* c = CreateInstanceContext(f, entry, &r);
  DestroyLayoutInstance(&r, 2);
  return c;
}

// Shared body of the trigger and camera makers; any other slot answers null before allocating. It
// does not go through CreateInstanceContext, so there is no admission, role node or configure
// step, and the factory's flag masks are applied here instead. If the node cannot be made, the
// context is still placed, boxed and answered without one.
InstanceContext* MakeTriggerContext(GameResourceManager* f, ChunkEntry* entry,
                                    LayoutTrigger* layout, u32 slot) {
  if (slot != kTriggerKind && slot != kCameraKind) return nullptr;
  InstanceContext* c = NewInstanceContext();
  if (c == nullptr) return nullptr;
  GameNode* node = slot == kTriggerKind
                       ? CallFactory(f, factory_slot::kTriggerNode, entry, layout, c)
                       : CallFactory(f, factory_slot::kCameraNode, entry, layout, c);
  // The layout's time in clock units: the node's stamp word.
  if (node != nullptr)
    node->stamp = static_cast<u32>(FloatToInt(layout->seconds * qr::guest::TicksToTime()));
  TurnInstanceTo(c, &layout->rotation);
  MoveInstanceTo(c, &layout->position);
  const Vector4& e = layout->half_extents;
  // The box is centred on the context's own origin: half extents (2, 1, 3) give corners (-2, -1,
  // -3) and (2, 1, 3).
  const Vector4 minimum{-e.x, -e.y, -e.z, 1.0f};
  SetCollisionBox(&c->collision, &minimum, &e, 1, 1);
  // Setting comes before clearing, so a bit present in both masks ends up clear.
  c->flags = (c->flags | f->set_mask) & ~f->clear_mask;
  if (node != nullptr) RegisterNode(c, 1, node);
  Register(EntryChunk(entry), c);
  return c;
}

InstanceContext* MakeTriggerInstance(GameResourceManager* f, ChunkEntry* entry,
                                     LayoutTrigger* layout) {
  return MakeTriggerContext(f, entry, layout, kTriggerKind);
}

InstanceContext* MakeCameraInstance(GameResourceManager* f, ChunkEntry* entry,
                                    LayoutTrigger* layout) {
  return MakeTriggerContext(f, entry, layout, kCameraKind);
}

// Prepares a list in memory the caller supplies, with tables sized but not filled. Counts are held
// to 255 so that none spills into its neighbour's byte of the header: 3 angles, 2 floats and 1 int
// pack to 0x010203, and a request for 300 floats gets 255.
InstancePropsList* InitPropsListWithCounts(InstancePropsList* list, u32 angles, u32 floats,
                                           u32 ints) {
  angles = angles < kMostListCount ? angles : kMostListCount;
  floats = floats < kMostListCount ? floats : kMostListCount;
  ints = ints < kMostListCount ? ints : kMostListCount;
  list->header = angles | (floats << 8) | (ints << 16);
  list->instance_flags = 0;
  const auto table = [](u32 count) {
    return count != 0 ? GuestAddress(QR_ALLOCATE(count * 4, "InitPropsListWithCounts")) : 0u;
  };
  list->flags = table(angles);
  // A table that could not be allocated gets a count of 0, so the setters' bounds tests refuse
  // every index into it.
  list->flag_count = list->flags != 0 ? angles : 0;
  list->floats = table(floats);
  list->float_count = list->floats != 0 ? floats : 0;
  list->ints = table(ints);
  list->int_count = list->ints != 0 ? ints : 0;
  list->table = qr::guest::kInstancePropsListMethods;
  return list;
}

// The callers bound the index by the group's count; an index past the table writes nothing.
void SetPropsListAngle(InstancePropsList* list, u32 i, const s32* source) {
  if (i < list->flag_count) GuestPointer<s32>(list->flags)[i] = *source;
}
void SetPropsListFloat(InstancePropsList* list, u32 i, f32 value) {
  if (i < list->float_count) GuestPointer<f32>(list->floats)[i] = value;
}
void SetPropsListInt(InstancePropsList* list, u32 i, s32 value) {
  if (i < list->int_count) GuestPointer<s32>(list->ints)[i] = value;
}

namespace {

// A list holding every value of the holder, declared and extra, and its instance flags.
void CopyHolderValues(InstancePropsList* list, const InstancePropsHolderBase* h) {
  // Declared and extra values are counted together, so 4 declared and 2 extra flags make a table
  // of 6, read back by one running index. A null holder still yields a valid empty list that can
  // be freed as usual.
  u32 counts[3] = {0, 0, 0};
  if (h != nullptr) {
    counts[0] = HolderFlagCount(h);
    counts[1] = HolderFloatCount(h);
    counts[2] = HolderIntCount(h);
    if (const auto* block = GuestPointer<const ExtraPropertyBlock>(h->extra)) {
      counts[0] += block->flags;
      counts[1] += block->floats;
      counts[2] += block->ints;
    }
  }
  InitPropsListWithCounts(list, counts[0], counts[1], counts[2]);
  if (h == nullptr) return;
  // The loops run to the list's own counts, not the sums above, since clamping or a failed
  // allocation may have made a table shorter.
  for (u32 i = 0; i < list->flag_count; ++i) {
    s32 units = 0;
    GetFlagPropAtIndex(&units, h, i);
    SetPropsListAngle(list, i, &units);
  }
  for (u32 j = 0; j < list->float_count; ++j) SetPropsListFloat(list, j, GetFloatPropAtIndex(h, j));
  for (u32 k = 0; k < list->int_count; ++k) SetPropsListInt(list, k, GetInstanceIntProp(h, k));
  list->instance_flags = h->instance_flags;
}

}  // namespace

// Spawns an object with either its own defaults or a copy of the source instance's current values.
// The copy is also the fallback when defaults are asked for but the object has none, and a null
// source then gives an empty list. The record's list reaches the new holder only while
// kRequestRecordProperties is set; its instance flags are read from the record either way.
InstanceContext* SpawnFromTemplateContext(GameResourceManager* f, ChunkEntry* entry,
                                          InstanceContext* source, u16 object_id,
                                          const Vector4* position, const s32* rotation,
                                          s32 use_object_defaults) {
  GameObject* o = FactoryObject(f, object_id);
  InstancePropsList* defaults = o != nullptr ? o->properties : nullptr;
  GameNode* source_node = source != nullptr ? GetGameNode_(&source->nodes, 1) : nullptr;
  const InstancePropsHolderBase* holder =
      source_node != nullptr ? PacketProperties(source_node) : nullptr;
  LayoutInstance r;
  InitGameInstance_(&r);
  r.object_id = object_id;
  r.position = *position;
  for (u32 i = 0; i < 3; ++i) r.rotation[i] = rotation[i];
  InstanceContext* c = nullptr;
  if (use_object_defaults != 0 && defaults != nullptr) {
    // The object's list is borrowed, not copied; it is shared by everything that uses that object.
    r.properties = defaults;
    c = CreateInstanceContext(f, entry, &r);
  } else {
    InstancePropsList list;
    CopyHolderValues(&list, holder);
    r.properties = &list;
    c = CreateInstanceContext(f, entry, &r);
    FreeInstancePropsList_(&list, 2);
  }
  // Neither list belongs to the record: one is the object's, the other is on the stack and already
  // freed. Clearing the pointer keeps the record's destruction from touching them.
  r.properties = nullptr;
  DestroyLayoutInstance(&r, 2);
  return c;
}
