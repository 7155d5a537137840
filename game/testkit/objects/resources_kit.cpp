/*
 * Makes resource sets, game objects and bare records in memory, so tests need no loaded data.
 * GameObjectSpec gathers its settings in fixed arrays; Build turns them into a heap object and
 * Register also stores its address in a set's table. The other builders start from a zeroed record
 * placed by PutResourceRecord and fill in what their kind needs. When a table yields no slot for
 * an id, the record is still returned but is not registered.
 */
#include "game/testkit/objects/resources_kit.h"

#include "game/animation/ogi.h"
#include "game/graphics/graphics_records.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_props.h"
#include "game/libc/string.h"
#include "game/sound/game_sound.h"

namespace qt {

GameResourcesPrototype* NewResourceSet(const ResourceSetShape& shape) {
  auto* set = static_cast<GameResourcesPrototype*>(MemoryAllocate(sizeof(GameResourcesPrototype)));
  InitResources(set, shape.voice_tables, 0);
  for (u32 k = 0; k < kResourceKinds; ++k) {
    if (shape.capacity[k] != 0)
      InitResourceTable(set, static_cast<ResourceKind>(k), shape.capacity[k]);
  }
  if (shape.voice_tables != 0) InitVoiceTables(set, shape.voice_capacity);
  // The latest such set replaces the earlier one in the global. A test that needs a second set
  // beside the game's turns game_set off for it.
  if (shape.game_set) qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  return set;
}

GameObjectSpec& GameObjectSpec::Reference(ReferenceList list, u16 id) {
  // References past the fortieth are dropped without notice, as Add does with slots past its
  // limit.
  if (reference_count_ < kMostReferences) {
    reference_lists_[reference_count_] = static_cast<u8>(list);
    reference_ids_[reference_count_] = id;
    reference_count_ += 1;
  }
  return *this;
}

namespace {

void FillIds(ObjectArray<u16>* array, const u16* ids, u32 count) {
  // With no ids the array stays as InitDefaultGameObject left it, and nothing is allocated.
  if (count == 0) return;
  auto* block = static_cast<u32*>(MemoryAllocate2(count * 2 + kObjectArrayHeader));
  // The count goes both in the block's first word and in the array's own field; items points past
  // the header, not at the allocation's start.
  block[0] = count;
  u16* out = GuestPointer<u16>(GuestAddress(block) + kObjectArrayHeader);
  for (u32 i = 0; i < count; ++i) out[i] = ids[i];
  array->items = GuestAddress(out);
  array->count = count;
}

}  // namespace

// The spec is not changed, so building twice gives two separate objects. It holds only the name's
// pointer, so that string must last until this call.
GameObject* GameObjectSpec::Build() const {
  auto* o = static_cast<GameObject*>(MemoryAllocate(sizeof(GameObject)));
  memset(o, 0, sizeof(GameObject));
  InitDefaultGameObject(o);
  o->id = id_;
  // The type fills bits 20 to 27, which are cleared first so that default bits do not mix in. Type
  // 2 gives 0x200000; a spec without a type gives 0xFF.
  o->flags = (o->flags & ~(0xFFu << 20)) | ((type_ & 0xFFu) << 20);
  if (name_ != nullptr) CopyToString(&o->name, name_);
  FillIds(&o->ogis, ogis_, ogi_count_);
  FillIds(&o->animations, animations_, animation_count_);
  FillIds(&o->scripts, scripts_, script_count_);
  FillIds(&o->sounds, sounds_, sound_count_);
  o->header3 = sound_count_;  // byte 16: the valid sound slots
  if (default_behaviour_) o->header2 |= 1u << 8;
  if (properties_) {
    auto* list = static_cast<InstancePropsList*>(MemoryAllocate(sizeof(InstancePropsList)));
    memset(list, 0, sizeof(InstancePropsList));
    // The method table is set after the memset, which would otherwise wipe it.
    list->table = qr::guest::kInstancePropsListMethods;
    o->properties = list;
    o->flags |= kObjectHasProperties | kObjectOwnsProperties;
  }
  if (reference_count_ != 0) {
    auto* r = static_cast<ResourceReferences*>(MemoryAllocate(sizeof(ResourceReferences)));
    InitResourceReferences(r);
    for (u32 i = 0; i < reference_count_; ++i) {
      const u32 list = reference_lists_[i];
      // A list's chain is made at its first id. Two ids for list 3 give one chain with both, in
      // the order added, and mask 0x8.
      if (r->lists[list] == nullptr) r->lists[list] = NewIdChainNode();
      r->mask |= 1u << list;
      AppendToIdChain(r->lists[list], &reference_ids_[i]);
    }
    o->references = r;
    o->flags |= kObjectHasReferences;
  }
  return o;
}

// The set must not be null. An object already under this id loses its slot to the new one and is
// not freed here.
GameObject* GameObjectSpec::Register(GameResourcesPrototype* set) const {
  GameObject* o = Build();
  if (u32* slot = TableSlot(set->tables[kObjectResources], id_)) *slot = GuestAddress(o);
  return o;
}

u32 PutResourceRecord(GameObjectResourceTable* table, u16 id, u32 bytes) {
  auto* r = static_cast<u32*>(MemoryAllocate(bytes));
  memset(r, 0, bytes);
  // The id is the second word, so bytes must be at least 8.
  r[1] = id;
  if (u32* slot = TableSlot(table, id)) *slot = GuestAddress(r);
  return GuestAddress(r);
}

u32 PutOgiWithMaterial(GameResourcesPrototype* set, u16 id, u32 material, u32 materials) {
  // The links run from the OGI to its model array, the model, its material list and the material
  // resource. Each array has one entry, so only material counts 0 and 1 match what is built.
  auto* ogi = GuestPointer<Ogi>(PutResourceRecord(set->tables[kOgiResources], id, sizeof(Ogi)));
  auto* model = static_cast<RigidModel*>(MemoryAllocate(sizeof(RigidModel)));
  memset(model, 0, sizeof(RigidModel));
  auto* resource = static_cast<u32*>(MemoryAllocate(16));
  memset(resource, 0, 16);
  resource[2] = material;
  auto* list = static_cast<u32*>(MemoryAllocate(4));
  list[0] = GuestAddress(resource);
  model->materials = GuestAddress(list);
  model->material_count = materials;
  auto* models = static_cast<u32*>(MemoryAllocate(4));
  models[0] = GuestAddress(model);
  ogi->rigid_models = GuestAddress(models);
  ogi->rigid_count = 1;
  return GuestAddress(resource);
}

void SetNodeResource(InstanceNodePrototype* node, u32 record) {
  constexpr u16 kNodeResourceId = 11;
  auto* set = GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer());
  if (set == nullptr) set = NewResourceSet();
  // All nodes given a resource this way share id 11. A second call changes what an earlier node
  // finds there, and a record of 0 empties the slot for it too.
  if (u32* slot = TableSlot(set->tables[kObjectResources], kNodeResourceId)) *slot = record;
  node->resource_index = record != 0 ? kNodeResourceId : kNoResourceId;
}

GameSound* PutLoadedSound(GameResourcesPrototype* set, u16 id) {
  auto* sound = GuestPointer<GameSound>(
      PutResourceRecord(set->tables[kSoundResources], id, sizeof(GameSound)));
  sound->sound_id = id;
  sound->base_pitch = 4096;
  sound->flags |= kSoundSamplesLoaded;
  return sound;
}

s32 ResourceUsers(const GameObjectResourceTable* table, u16 id) {
  // The count is the low part of the record's first word. 0 means a record without users, which
  // differs from -1 for no record.
  const u32 record = TableRecord(table, id);
  return record != 0 ? static_cast<s32>(*GuestPointer<u32>(record) & kResourceUsers) : -1;
}

}  // namespace qt
