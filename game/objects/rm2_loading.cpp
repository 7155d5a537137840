/*
 * Takes the RM2 half of a chunk from load request to unload, driven by the sub-loader state
 * machine. StartRm2Load binds a chunk table entry, raises the chunk's rm2_count and queues a
 * record whose object ids gather in a list on the entry. CommitRm2Load clears kRm2Loading at the
 * end of the record's file; FinishRm2Load polls that bit, loads the resources of the listed
 * objects and destroys the record. UnloadRm2Chunk gives back the entry and the count. The load
 * util's answers come from the low byte of the ChunkLoader's flags, and the rest tears down the
 * instance sections a record holds.
 */
#include "game/objects/rm2_loading.h"

#include "game/agents/route_network.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_item.h"
#include "game/graphics/graphics_release.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_layout.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/reader_storage.h"
#include "game/loading/resource_set.h"
#include "game/objects/chunk_table.h"
#include "game/objects/instance_section.h"
#include "game/objects/object_resources.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/chunk_scenery.h"
#include "game/world/chunk_sm2.h"
#include "game/world/collision_data.h"

namespace {

constexpr u32 kSectionVersion = 1;
constexpr u32 kShadowCasters = 100;

ChunkTable* LoadingTable() { return GuestPointer<ChunkTable>(qr::guest::ChunkManagerForLoading()); }

// The chunk the loader's SM2 side holds (null before it made one, or without the SM2 side).
ChunkData* SceneryChunk(const ChunkRm2Loader* loader) {
  const ChunkLoader* link = loader->base.loader;
  if (link == nullptr || link->sm2 == nullptr) return nullptr;
  return HolderChunk(&link->sm2->chunk_holder);
}

ChunkData* EntryChunk(ChunkEntry* entry) {
  return entry != nullptr ? HolderChunk(&entry->data) : nullptr;
}

// The entry's route network, made when it has none: owned by the chunk table's route-network slot
// array, which holds it at the entry's index.
void EnsureRouteNetwork(ChunkEntry* entry) {
  // An entry that already has a network keeps it, so finishing a second load on the same entry
  // does not replace what is stored there.
  if (entry->route_network != 0) return;
  auto* network = QR_NEW(RouteNetwork, "EnsureRouteNetwork");
  if (network == nullptr) {
    Say("[quillrun] chunk loading: no room for a chunk's route network\n");
    return;
  }
  const u32 slots = entry->table != nullptr ? entry->table->route_slots : 0;
  FUN_0023bf40(network, slots);
  entry->route_network = GuestAddress(network);
  // The bound keeps the write inside the slot array. Without a table, or with an id at or past
  // kRouteNetworkSlots, the network is recorded in entry->route_network alone.
  if (slots != 0 && entry->id < kRouteNetworkSlots)
    GuestPointer<u32>(slots)[entry->id] = entry->route_network;
}

}  // namespace

// ---- ChunkRm2Loader ----

ChunkRm2Loader* InitChunkRm2Loader(ChunkRm2Loader* loader, ChunkLoader* link) {
  loader->base.loader = link;
  loader->base.util = nullptr;
  loader->base.stamp = 0;
  loader->base.wait = 0;
  loader->item = nullptr;
  loader->entry = nullptr;
  loader->base.state = chunk_layout::kQueued;
  loader->base.table = qr::guest::kChunkRm2LoaderMethods;
  auto* util = QR_NEW(ChunkLoadUtil, "InitChunkRm2Loader");
  // A loader without a util is still returned as usable; DestroyChunkRm2Loader tests for the null.
  loader->base.util = util != nullptr ? InitChunkLoadUtilRm2(util) : nullptr;
  return loader;
}

void DestroyChunkRm2Loader(ChunkRm2Loader* loader, u32 flags) {
  loader->base.table = qr::guest::kChunkRm2LoaderMethods;
  // Flags 3 has bit 0 set, so the util's destructor also frees its block. This runs before the
  // base class table is stored, while the loader still counts as a ChunkRm2Loader.
  if (loader->base.util != nullptr) CallClassTable(loader->base.util, kDestructorSlot, u32{3});
  loader->base.util = nullptr;
  loader->base.table = qr::guest::kChunkLoaderBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(loader);
}

// An answer of 0 means nothing was bound or counted; 1 means the entry is bound and the count
// raised, even when the record could not be allocated, so a later UnloadRm2Chunk has something to
// undo.
s32 StartRm2Load(ChunkRm2Loader* loader, u32 first, u32 second) {
  if (first != 0) return 0;
  ChunkData* chunk = SceneryChunk(loader);
  ChunkTable* table = LoadingTable();
  ChunkLoader* link = loader->base.loader;
  if (chunk == nullptr || table == nullptr || link == nullptr) return 0;
  ChunkEntry* entry = CallGetEntry(table, link->name.text != 0 ? TextOf(&link->name) : "", chunk);
  if (entry == nullptr) return 0;  // a full chunk table (said by the table)
  loader->entry = entry;
  // Counted only once the entry is bound, so the early exits above leave the count alone.
  // UnloadRm2Chunk takes this one back.
  chunk->rm2_count += 1;
  ChunkDataInstances(chunk);
  ChunkShadowsOf(chunk, kShadowCasters);
  ChunkDataCollision(chunk);

  // Four bytes for the count and two for each id: with 512 ids that is 4 + 2 * 512 = 1028 bytes.
  auto* ids = static_cast<ObjectIdList*>(QR_ALLOCATE(4 + 2 * kMostChunkObjectIds, "StartRm2Load"));
  auto* item = QR_NEW(RM2_Item, "StartRm2Load");
  // Either allocation can fail alone, so whichever block was obtained is given back. loader->item
  // is not set on this path, and FinishRm2Load answers 0 at once for a null item.
  if (ids == nullptr || item == nullptr) {
    Say("[quillrun] chunk loading: no room for a chunk's RM2 record; its resources are not read\n");
    if (ids != nullptr) MemoryDeallocate2_(ids);
    if (item != nullptr) MemoryDeallocate2_(item);
    return 1;  // bound and counted: the unload undoes it
  }
  // A list left from a load that was never released would be lost: it is freed first.
  if (entry->object_ids != nullptr) MemoryDeallocate2_(entry->object_ids);
  ids->count = 0;
  entry->object_ids = ids;
  loader->item = CreateRM2(item, entry);
  // The record may be read at once when `second` is non-zero, so the empty id list is already on
  // the entry and loader->item is already set before this call.
  AddRm2ToLoadQueue(&item->base, second, (link->flags & kLoaderQueueFiles) != 0 ? 1u : 0u);
  return 1;
}
QR_RETAIL_PORT(0x002647E8, StartRm2Load);  // also known as `Rm2Loader::StartLoading`

// The answer 1 means call again later. The answer 0 covers both a load that is done and a loader
// that had no record to wait for.
s32 FinishRm2Load(ChunkRm2Loader* loader) {
  RM2_Item* item = loader->item;
  if (item == nullptr) return 0;
  // CommitRm2Load clears this bit; until then the record is still in use by the reading and must
  // not be destroyed.
  if ((item->flags & kRm2Loading) != 0) return 1;
  ChunkEntry* entry = loader->entry;
  const ChunkLoader* link = loader->base.loader;
  const bool skip = link != nullptr && (link->flags & kRm2SkipObjects) != 0;
  if (!skip && entry != nullptr) {
    EnsureRouteNetwork(entry);
    LoadObjectResourcesOfList(entry->table != nullptr ? entry->table->resources : 0,
                              entry->object_ids);
  }
  // The record goes even when kRm2SkipObjects left the object resources out. Clearing loader->item
  // afterwards makes a repeated call answer 0 without loading the resources twice.
  DestroyRM2(item, 3);
  loader->item = nullptr;
  return 0;
}

// Copes with a load that got only part of the way: the entry and the chunk are tested separately,
// and the answer is 1 in either case.
s32 UnloadRm2Chunk(ChunkRm2Loader* loader) {
  ChunkData* chunk = SceneryChunk(loader);
  if (loader->entry != nullptr) {
    if (ChunkTable* table = LoadingTable()) CallReleaseEntry(table, loader->entry);
    loader->entry = nullptr;
  }
  if (chunk != nullptr) {
    // The test keeps the count from going below 0 when an unload comes without a counted start.
    if (chunk->rm2_count != 0) chunk->rm2_count -= 1;
    ReleaseChunkData(chunk, 1, 0, 1);
  }
  return 1;
}

s32 ChunkRm2LoaderOwnsContext(ChunkRm2Loader* loader, InstanceContext* context) {
  if (loader->entry == nullptr) return 0;
  return EntryChunk(loader->entry) == context->chunk ? 1 : 0;
}

void MarkRm2LinkKind(ChunkRm2Loader*, ChunkLink* link) {
  // The chunk_layout offsets are in bytes, hence the division by 4 to index the link as words. A
  // null anywhere along reference, target loader and RM2 sub-loader ends with the bit cleared.
  u32* words = reinterpret_cast<u32*>(link);
  const auto* reference = GuestPointer<LoaderReference>(words[chunk_layout::kLinkTarget / 4]);
  const ChunkLoader* target = reference != nullptr ? reference->target : nullptr;
  const ChunkRm2Loader* far = target != nullptr ? target->rm2 : nullptr;
  u32& flags = words[chunk_layout::kLinkViewFlags / 4];
  if (far != nullptr && far->base.state == static_cast<u32>(chunk_layout::kLoaded)) {
    flags |= kLinkFarRm2Loaded;
  } else {
    flags &= ~kLinkFarRm2Loaded;
  }
}

s32 Rm2LoaderAnswersNone(ChunkRm2Loader*) { return 0; }
void Rm2LoaderIgnores(ChunkRm2Loader*, ChunkLink*) {}

// ---- ChunkLoadUtil_Rm2 ----

ChunkLoadUtil* InitChunkLoadUtilRm2(ChunkLoadUtil* util) {
  util->table = qr::guest::kChunkLoadUtilRm2Methods;
  return util;
}

// Looks at the low byte alone: 31 answers 1 and 32 answers 0, whatever the higher flag bits hold.
// Rm2UtilShouldUnload is the exact complement, so one of the two answers 1 for a given loader.
s32 Rm2UtilShouldLoad(ChunkLoadUtil*, ChunkLoader* loader) {
  return (loader->flags & 0xFFu) < 32 ? 1 : 0;
}
s32 Rm2UtilShouldUnload(ChunkLoadUtil*, ChunkLoader* loader) {
  return (loader->flags & 0xFFu) >= 32 ? 1 : 0;
}
// True for low bytes 0x20 to 0x2F (32 to 47), a range for which Rm2UtilShouldUnload also answers
// 1; 0x30 is already past the edge.
s32 Rm2UtilAtEdge(ChunkLoadUtil*, ChunkLoader* loader) {
  return (loader->flags & 0xF0u) == 0x20u ? 1 : 0;
}

void DestroyChunkLoadUtilRm2(ChunkLoadUtil* util, u32 flags) {
  util->table = qr::guest::kChunkLoadUtilBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(util);
}

// ---- RM2 record operations ----

s32 Rm2AcceptsVersion(RM2_Item*, u32 version) { return version == kSectionVersion ? 1 : 0; }

void CommitRm2Load(RM2_Item* item, u32, u32, u32) {
  if (item->resources != 0) {
    CallClassTableAt(GuestPointer<void>(item->resources), GameResourcesPrototype::kTableWord,
                     kSetRegisterCodeModelsSlot, u32{0});
  }
  if ((item->flags & kRm2DefaultSet) != 0) {
    ForgetGraphicsReading(&item->graphics);
  } else {
    FinishGraphicsReading(&item->graphics);
  }
  // Cleared last, because FinishRm2Load takes a clear bit as leave to destroy this record, and the
  // steps above still use its resource set and graphics item.
  item->flags &= ~kRm2Loading;
}
QR_RETAIL_PORT(0x0026A418, CommitRm2Load);

void ReleaseRm2Resources(RM2_Item* item) {
  if (item->entry != nullptr) ReleaseChunkData(EntryChunk(item->entry), 1, 1, 0);
  // Empties the set's tables through their release-all slots; the set and the tables themselves
  // stay allocated.
  if (item->resources != 0)
    ReleaseAllCodeResources(GuestPointer<GameResourcesPrototype>(item->resources));
  ReleaseGraphicsResources();
}
QR_RETAIL_PORT(0x0026A490, ReleaseRm2Resources);

void DestroyRm2InstanceSections(RM2_Item* item) {
  for (u32 k = 0; k < kRm2InstanceSlots; ++k) {
    // Data and item of a slot are tested independently, so a slot with only one of them filled is
    // handled. Both words are cleared afterwards, and a second call finds nothing left to destroy.
    if (InstanceSectionData* data = item->data[k]) {
      ReleaseInstanceSectionData(data);
      DestroyInstanceSectionHolder(data, 3);
    }
    if (InstanceSectionItem* section = item->items[k])
      CallClassTable(section, kDestructorSlot, u32{3});
    item->data[k] = nullptr;
    item->items[k] = nullptr;
  }
}

// ---- instance-section data ----

void ReleaseInstanceSectionData(InstanceSectionData* data) {
  // Templates stay with the instance factory (spawns use them after the RM2 record is gone): only
  // their list goes. Route points and links, positions and paths are the chunk entry's.
  ReleaseTemplateList(&data->lists[kSectionTemplates], 0);
  // Starts one past the templates, which were dealt with above; k is both the index of the list
  // and the kind handed to ReleaseSectionList.
  for (u32 k = kSectionTemplates + 1; k < kInstanceSectionKinds; ++k)
    ReleaseSectionList(&data->lists[k], k);
}

void DestroyInstanceSectionHolder(InstanceSectionData* data, u32 flags) {
  ReleaseInstanceSectionRecords(data);
  if (data->contexts != nullptr) {
    // The entries array is freed before the contexts block, since that block holds its only
    // address used here.
    if (data->contexts->entries != 0)
      MemoryDeallocate2_(GuestPointer<void>(data->contexts->entries));
    MemoryDeallocate2_(data->contexts);
    data->contexts = nullptr;
  }
  if ((flags & 1u) != 0) MemoryDeallocate2_(data);
}

// ---- class tables ----

#include "game/core/class_table.h"

namespace {

// ChunkLoadUtil_Rm2: 1 destroy, 2 should load, 3 should unload, 4 at the edge.
const ClassTableSlot kChunkLoadUtilRm2Slots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyChunkLoadUtilRm2),
    QR_SLOT_METHOD(loadutil_slot::kShouldLoad, 0, &Rm2UtilShouldLoad),
    QR_SLOT_METHOD(loadutil_slot::kShouldUnload, 0, &Rm2UtilShouldUnload),
    QR_SLOT_METHOD(loadutil_slot::kAtEdge, 0, &Rm2UtilAtEdge),
};
// Installed under the same address that InitChunkLoadUtilRm2 stores in util->table, which is how a
// call through the util's class table finds these functions.
QR_CLASS_TABLE(ChunkLoadUtilRm2, qr::guest::kChunkLoadUtilRm2Methods, kChunkLoadUtilRm2Slots);

}  // namespace

QR_RETAIL_PORT(0x00269600, EnsureRouteNetwork);
