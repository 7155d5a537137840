// The loaders and registration of the instance section's templates, object instances, triggers and
// cameras, which make live records through the instance factory, the finishing step that links
// the section's instances, and the release of template lists (instance_section.h).
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_template.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_instance_reader.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/object_node.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/attachment_node.h"
#include "game/objects/chunk_table.h"
#include "game/objects/instance_factory.h"
#include "game/objects/instance_section.h"
#include "game/objects/model_instances.h"
#include "game/platform/imports.h"
#include "game/platform/say.h"
#include "game/script/key_path.h"
#include "game/script/trigger_node.h"
#include "game/world/sound_zones.h"

namespace {

constexpr u32 kCameraNodeClass = 8;

// The result goes into the factory's set_mask, so ConfigureContext adds the flag to each context
// made for a section whose ids are not direct.
u32 SectionSetMask(const InstanceSectionData* data) {
  return (data->flags & kSectionDirectIds) != 0 ? 0 : kSectionContextFlag;
}

// The context of ordinal `id` in the section's table, null past its end or for an empty entry.
InstanceContext* TableContext(const InstanceSectionData* data, u32 id) {
  // An ordinal whose instance could not be made holds 0, so an id that names it reads as null just
  // as one past the end does.
  const SectionContextTable* table = data->contexts;
  if (table == nullptr || table->entries == 0 || id >= table->size) return nullptr;
  return GuestPointer<InstanceContext>(GuestPointer<const u32>(table->entries)[id]);
}

// Entry `index` of a chunk-entry list, 0 past its end or without the list.
u32 ListEntry(const GrowableList* list, u32 index) {
  if (list == nullptr || list->array == 0 || index >= list->count) return 0;
  return GuestPointer<const u32>(list->array)[index];
}

const u16* IdsOf(const IdArray& ids) { return GuestPointer<const u16>(ids.ids); }
// The count is signed; a negative one becomes 0 here instead of a huge bound for the unsigned
// loops.
u32 IdCount(const IdArray& ids) {
  return ids.ids != 0 && ids.count > 0 ? static_cast<u32>(ids.count) : 0;
}

// The key path of the instance's object node, when that node is an agent (InstanceNodeType0) with
// one; the title's other class-1 nodes are smaller records without it.
KeyPath* ContextKeyPath(InstanceContext* context) {
  GameNode* node = GetGameNode_(&context->nodes, kObjectNodeClass);
  if (node == nullptr || node->table != qr::guest::kInstanceNodeType0Methods) return nullptr;
  return reinterpret_cast<InstanceNodeType0*>(node)->key_path;
}

// Enters the context at the section's counter, making the table (`count` entries) for the first
// instance and growing it for the instances of a further object sub-section.
void EnterContext(InstanceSectionData* data, u32 count, InstanceContext* context) {
  // A null context is entered as well and moves the counter on, which keeps the ordinals in step
  // with the section's records.
  if (data->contexts == nullptr) {
    auto* table = QR_NEW(SectionContextTable, "EnterContext");
    if (table == nullptr) return;
    table->entries = count != 0 ? GuestAddress(QR_ALLOCATE2(4 * count, "EnterContext")) : 0;
    table->size = table->entries != 0 ? count : 0;
    if (table->entries != 0) memset(GuestPointer<void>(table->entries), 0, 4 * count);
    data->contexts = table;
    // LinkSectionInstances frees the table but leaves the counter, so a new table has to reset it
    // for its first instance to get ordinal 0.
    data->flags &= ~(kSectionCounterMask << kSectionCounterShift);
  }
  const u32 counter = SectionCounter(data);
  // The counter is a bit field in flags; one more step from its largest value would carry out of
  // the field, so entering stops here.
  if (counter >= kSectionCounterMask) {
    static bool said = false;
    if (!said) {
      said = true;
      Say("[quillrun] instance section: more than 16,383 instances; the rest cannot be named\n");
    }
    return;
  }
  SectionContextTable* table = data->contexts;
  if (counter >= table->size) {
    // Room is added for the whole further sub-section at once: with 10 instances entered and a
    // count of 4 the table grows to 14. The new block is zeroed before the copy, so ordinals 10 to
    // 13 read as empty until they are entered.
    const u32 size = counter + (count != 0 ? count : 1);
    u32* grown = static_cast<u32*>(QR_ALLOCATE2(4 * size, "EnterContext"));
    if (grown == nullptr) return;
    memset(grown, 0, 4 * size);
    if (table->entries != 0) {
      memcpy(grown, GuestPointer<void>(table->entries), 4 * table->size);
      MemoryDeallocate2_(GuestPointer<void>(table->entries));
    }
    table->entries = GuestAddress(grown);
    table->size = size;
  }
  GuestPointer<u32>(table->entries)[counter] = GuestAddress(context);
  data->flags += 1u << kSectionCounterShift;
}

// Appends the contexts the target ids name to a trigger or camera node.
void AppendTargets(InstanceSectionData* data, const LayoutTrigger* layout, GameNode* node) {
  if (node == nullptr) return;
  const u16* ids = IdsOf(layout->targets);
  for (u32 i = 0; i < IdCount(layout->targets); ++i) {
    // Ids are resolved against what has been entered so far, so instances must be registered
    // before the triggers and cameras that name them; an id that finds nothing is skipped.
    InstanceContext* target = TableContext(data, ids[i]);
    if (target != nullptr) TriggerNodeAddInstance(reinterpret_cast<BaseTriggerNode*>(node), target);
  }
}

void RemoveFromFactory(InstanceTemplate* t) {
  GameResourceManager* factory = GameFactory();
  if (factory == nullptr || factory->templates == 0) return;
  u32* entries = GuestPointer<u32>(factory->templates);
  // Entries that stay are shifted down in order over every copy of t: A, t, B, t becomes A, B with
  // a count of 2.
  u32 kept = 0;
  for (u32 i = 0; i < factory->template_count; ++i) {
    if (entries[i] != GuestAddress(t)) entries[kept++] = entries[i];
  }
  factory->template_count = kept;
}

}  // namespace

// ---- templates ----

void AddTemplateToFactory(InstanceTemplate* t) {
  GameResourceManager* factory = GameFactory();
  if (factory == nullptr) return;
  // The address of the templates field is taken as a list header, so it and the three words after
  // it must keep GrowableList's layout.
  auto* list = reinterpret_cast<GrowableList*>(&factory->templates);
  if (!AppendToGrowableList(list, GuestAddress(t))) {
    Say("[quillrun] instance section: the factory cannot list another template\n");
  }
}

void LoadInstanceTemplate(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* t = QR_NEW(InstanceTemplate, "LoadInstanceTemplate");
    if (t == nullptr) return;
    ReadInstanceTemplate(t, stream);
    AddTemplateToFactory(t);
    // The section's list is the one used to destroy templates; the factory's list holds the same
    // address without owning it.
    ListSectionRecord(reader, t);
  });
}

void ReleaseTemplateList(GrowableList** slot, u32 release_items) {
  GrowableList* list = *slot;
  if (list == nullptr) return;
  const u32* entries = GuestPointer<const u32>(list->array);
  // With release_items 0 only the list goes, and the templates stay alive and known to the
  // factory.
  for (u32 i = 0; release_items != 0 && entries != nullptr && i < list->count; ++i) {
    if (entries[i] == 0) continue;
    auto* t = GuestPointer<InstanceTemplate>(entries[i]);
    // The factory would otherwise keep the address of a freed template.
    RemoveFromFactory(t);
    DestroyInstanceTemplate(t);
  }
  FreeGrowableList(list);
  MemoryDeallocate2_(list);
  *slot = nullptr;
}

// ---- object instances ----

void AddInstanceKeys(LayoutInstance* record, ChunkEntry* entry, InstanceContext* context,
                     u32 offset_ids) {
  KeyPath* path = ContextKeyPath(context);
  if (path == nullptr) return;
  // Ids relative to the section are moved by the chunk's record_base: with a base of 100, id 3
  // picks record 103, while a direct id 3 picks record 3.
  const u32 base = offset_ids != 0 ? entry->record_base : 0;
  const u16* ids = IdsOf(record->key_ids);
  for (u32 i = 0; i < IdCount(record->key_ids); ++i)
    AddKey(path, ListEntry(entry->records, ids[i] + base));
}

void AddInstanceSubPaths(LayoutInstance* record, ChunkEntry* entry, InstanceContext* context) {
  KeyPath* path = ContextKeyPath(context);
  if (path == nullptr) return;
  const u16* ids = IdsOf(record->sub_path_ids);
  for (u32 i = 0; i < IdCount(record->sub_path_ids); ++i)
    AddSubPath(path, ListEntry(entry->objects, ids[i]));
}

void RegisterLayoutInstance(InstanceSectionData* data, u32 count, LayoutInstance* record) {
  GameResourceManager* factory = GameFactory();
  InstanceContext* context = nullptr;
  if (factory != nullptr) {
    // These bits last beyond one creation, so both groups are written first: the holder takes the
    // record's own properties, persistent slots are allowed and no spawned-instance slot is taken.
    factory->requests |= kRequestRecordProperties | kRequestPersistentSlots;
    factory->requests &= ~(kRequestBit1 | kRequestSpawnedSlot);
    factory->set_mask = SectionSetMask(data);
    context = CreateInstanceContext(factory, data->entry, record);
  }
  EnterContext(data, count, context);
  if (context != nullptr && data->entry != nullptr) {
    AddInstanceKeys(record, data->entry, context, (data->flags & kSectionDirectIds) == 0 ? 1 : 0);
    AddInstanceSubPaths(record, data->entry, context);
  }
  // Left set, the mask would also be added to the contexts the factory makes next, run-time spawns
  // included.
  if (factory != nullptr) factory->set_mask = 0;
}

void LoadInstance(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* record = QR_NEW(LayoutInstance, "LoadInstance");
    if (record == nullptr) return;
    InitInstance(record, stream);
    // Registering and listing run as a pair in load order, because LinkSectionInstances matches
    // record i of the list with the context of ordinal i.
    RegisterLayoutInstance(reader->data, reader->count, record);
    ListSectionRecord(reader, record);
  });
}

// ---- triggers and cameras ----

InstanceContext* RegisterLayoutTrigger(InstanceSectionData* data, LayoutTrigger* trigger) {
  // A low byte of 0 makes a sound volume for the chunk instead of an instance, so null is the
  // normal answer on this path.
  if ((trigger->word & 0xFF) == 0) {
    auto* volume = QR_NEW(TriggerVolume, "RegisterLayoutTrigger");
    if (volume == nullptr) return nullptr;
    BuildTriggerVolume(volume, trigger);
    ChunkData* chunk = data->entry != nullptr ? HolderChunk(&data->entry->data) : nullptr;
    // The chunk keeps the volume when ChunkData_AddSoundBox answers non-zero; otherwise nobody
    // holds it and it is freed here.
    if (chunk == nullptr || ChunkData_AddSoundBox(chunk, volume) == 0) MemoryDeallocate2_(volume);
    return nullptr;
  }
  GameResourceManager* factory = GameFactory();
  if (factory == nullptr) return nullptr;
  InstanceContext* context = MakeTriggerContext(factory, data->entry, trigger, kTriggerKind);
  if (context != nullptr)
    AppendTargets(data, trigger, GetGameNode_(&context->nodes, kTriggerNodeClass));
  return context;
}

InstanceContext* RegisterLayoutCamera(InstanceSectionData* data, LayoutTrigger* camera) {
  GameResourceManager* factory = GameFactory();
  if (factory == nullptr) return nullptr;
  // The mask is set for this one creation and cleared below even when no context came back; the
  // early return above happens before it is set.
  factory->set_mask = SectionSetMask(data);
  InstanceContext* context = MakeTriggerContext(factory, data->entry, camera, kCameraKind);
  if (context != nullptr)
    AppendTargets(data, camera, GetGameNode_(&context->nodes, kCameraNodeClass));
  factory->set_mask = 0;
  return context;
}

void LoadTrigger(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* trigger = QR_NEW(LayoutTrigger, "LoadTrigger");
    if (trigger == nullptr) return;
    InitTrigger(trigger);
    // Triggers and cameras share the LayoutTrigger record and differ by this table, which is
    // written after InitTrigger so that it stands while the record is read.
    trigger->table = qr::guest::kGameTriggerMethods;
    ReadTrigger(trigger, stream);
    // The record is listed whether or not an instance came of it, so the record of a sound volume
    // is kept too.
    RegisterLayoutTrigger(reader->data, trigger);
    ListSectionRecord(reader, trigger);
  });
}

void LoadCamera(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* camera = QR_NEW(LayoutTrigger, "LoadCamera");
    if (camera == nullptr) return;
    InitTrigger(camera);
    camera->table = qr::guest::kGameCameraMethods;
    ReadCamera(camera, stream);
    RegisterLayoutCamera(reader->data, camera);
    ListSectionRecord(reader, camera);
  });
}

// ---- the finishing step ----

void LinkSectionInstances(InstanceSectionData* data) {
  // This step must follow the registration of the section's instances, triggers and cameras, since
  // it frees the table their ids are resolved with.
  ChunkEntry* entry = data->entry;
  if (data->network != 0 && entry != nullptr && entry->table != nullptr &&
      entry->table->route_slots != 0) {
    AddRouteNetwork(GuestPointer<RouteNetwork>(data->network),
                    GuestPointer<RouteGraph>(entry->table->route_slots), entry->id);
  }
  const GrowableList* instances = data->lists[kSectionInstances];
  const u32* records = instances != nullptr ? GuestPointer<const u32>(instances->array) : nullptr;
  for (u32 i = 0; records != nullptr && i < instances->count; ++i) {
    auto* record = GuestPointer<LayoutInstance>(records[i]);
    InstanceContext* context = TableContext(data, i);
    if (record == nullptr || context == nullptr || IdCount(record->link_ids) == 0) continue;
    AttachmentNode* node = AttachmentsOf(context);
    const u16* ids = IdsOf(record->link_ids);
    // Links wait until now because an instance may name a later one: while instance 2 is being
    // registered, ordinal 5 is not yet in the table.
    for (u32 k = 0; node != nullptr && k < IdCount(record->link_ids); ++k) {
      InstanceContext* linked = TableContext(data, ids[k]);
      if (linked != nullptr) AddLinkedInstance(node, linked, 1);
    }
  }
  if (data->contexts != nullptr) {
    // The entries go first, as their address is held in the table. With contexts null,
    // TableContext answers null until a new table is made.
    if (data->contexts->entries != 0)
      MemoryDeallocate2_(GuestPointer<void>(data->contexts->entries));
    MemoryDeallocate2_(data->contexts);
    data->contexts = nullptr;
  }
}
