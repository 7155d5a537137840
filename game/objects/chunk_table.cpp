/*
 * Keeps the level's chunk entries in an array that grows by appending, and carries their state
 * through loading, unloading, saving and resetting. InitChunkTable publishes the table and its
 * context slots through two globals, which DestroyChunkTable withdraws. A lookup by name reuses
 * the entry it finds or appends one. Releasing an entry drops what the chunk's load attached but
 * leaves the entry listed, so its saved flags can still be written. Restoring a save unloads the
 * chunks first, then asks for each name through the class table, so a replaced method takes part.
 */
#include "game/objects/chunk_table.h"

#include "game/agents/route_network.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_path.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_flags.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/chunk_strings.h"
#include "game/loading/stream.h"
#include "game/objects/object_resources.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/chunk_world.h"
#include "game/world/instance_collector.h"
#include "game/world/placement_query.h"

namespace {

bool Full(const ChunkTable* table) {
  if (table->count < kMostChunkEntries) return false;
  Say("[quillrun] chunks: the chunk table holds 512 entries; another chunk is not kept\n");
  return true;
}

// The sign is tested before the cast: -1 and 1000 are refused, 0 and 999 pass.
bool CounterIndex(s32 i) { return i >= 0 && static_cast<u32>(i) < kScriptCounters; }

// Frees a holder's array and the holder, destroying its entries first.
void FreeHolder(GrowableList*& holder, bool objects) {
  if (holder == nullptr) return;
  u32* items = GuestPointer<u32>(holder->array);
  if (items != nullptr) {
    for (u32 i = 0; i < holder->count; ++i) {
      // Empty places in the array are passed over, so a partly filled holder can be freed too.
      if (items[i] == 0) continue;
      if (objects) {
        // Entries with a class table go through their own destructor; plain records are just
        // returned to the heap.
        CallClassTableAt(GuestPointer<void>(items[i]), LayoutPath::kTableWord, kDestructorSlot, 3u);
      } else {
        MemoryDeallocate2_(GuestPointer<void>(items[i]));
      }
    }
    MemoryDeallocate2_(items);
  }
  MemoryDeallocate2_(holder);
  // The holder is taken by reference, so this clears the entry's own field and a second call finds
  // nothing to free.
  holder = nullptr;
}

}  // namespace

ChunkEntry* CallGetEntry(ChunkTable* table, const char* name, ChunkData* chunk) {
  return CallClassTableAt(table, ChunkTable::kTableWord, chunk_table_slot::kGetEntry, name, chunk);
}

void CallReleaseEntry(ChunkTable* table, ChunkEntry* entry) {
  CallClassTableAt(table, ChunkTable::kTableWord, chunk_table_slot::kReleaseEntry, entry);
}

ChunkTable* InitChunkTable(ChunkTable* t, u32 resources, u32 flag_a, u32 flag_b) {
  t->count = 0;
  // Only the low bit of each flag counts: flag_a 1 with flag_b 1 gives 3, flag_a 0 with flag_b 1
  // gives 2, and flag_b 2 shifts to 4 and is masked away.
  t->flags = static_cast<u16>(((flag_b << 1) & 2u) | (flag_a & 1u));
  t->owned_object = 0;
  t->owned_block = 0;
  t->resources = resources;
  t->route_slots = 0;
  t->table = qr::guest::kChunkTableMethods;
  ClearSlotTable(&t->contexts);
  qr::guest::ChunkManagerForLoading() = GuestAddress(t);
  qr::guest::ContextSlotTable() = GuestAddress(&t->contexts);
  return t;
}

void DestroyChunkTable(ChunkTable* t, u32 flags) {
  // Puts this class's own methods back before the unload, so calls through the class table no
  // longer reach those of a derived table.
  t->table = qr::guest::kChunkTableMethods;
  UnloadAllChunks_(t);
  if (t->owned_object != 0)
    CallClassTable(GuestPointer<void>(t->owned_object), kDestructorSlot, 3u);
  if (t->owned_block != 0) MemoryDeallocate2_(GuestPointer<void>(t->owned_block));
  DestroySlotTable(&t->contexts, 2);
  // The globals must not go on naming a table that is gone.
  if (qr::guest::ContextSlotTable() == GuestAddress(&t->contexts))
    qr::guest::ContextSlotTable() = 0;
  if (qr::guest::ChunkManagerForLoading() == GuestAddress(t))
    qr::guest::ChunkManagerForLoading() = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(t);
}

ChunkEntry* CreateChunkEntry(ChunkTable* t, const char* name, ChunkData* chunk, u32,
                             ChunkFlagStore* saved) {
  // Duplicates are not looked for here; GetOrCreateChunkEntry searches by name before it calls
  // this.
  if (Full(t)) return nullptr;
  auto* e = QR_NEW(ChunkEntry, "CreateChunkEntry");
  if (e == nullptr) {
    if (saved != nullptr) DestroyFlagSet(saved, 1);  // handed over to an entry that is not made
    return nullptr;
  }
  CopyToString(&e->name, name);
  // The id is the index the entry is about to take: with three entries present the new one gets id
  // 3 and goes into entries[3]. Route-network slots are indexed by this id as well.
  e->id = t->count;
  e->pad_14 = 0;
  e->table = t;
  e->data = chunk != nullptr ? AddChunkDataReference(chunk) : nullptr;
  e->object_ids = nullptr;
  e->saved = saved;
  e->unsaved = nullptr;
  e->next_flag_slot = 0;
  e->pad_38 = 0;
  e->route_network = 0;
  e->records = nullptr;
  e->record_base = 0;
  e->objects = nullptr;
  // The entry is stored before the count rises, so loops bounded by count never meet an unset
  // place.
  t->entries[t->count] = e;
  t->count = static_cast<u16>(t->count + 1);
  return e;
}

ChunkEntry* GetOrCreateChunkEntry(ChunkTable* t, const char* name, ChunkData* chunk) {
  if (ChunkEntry* e = FindChunkInfoByName(t, name)) {
    // A known name keeps its id and flag stores and only has its data rebound; a null chunk leaves
    // it without data.
    AssignChunkData(&e->data, chunk);
    return e;
  }
  return CreateChunkEntry(t, name, chunk, GuestAddress(t), nullptr);
}

ChunkEntry* FindChunkEntryById(ChunkTable* t, u32 id) {
  for (u32 i = 0; i < t->count; ++i) {
    ChunkEntry* e = t->entries[i];
    // The id sought is cut to 16 bits like the stored one, so 0x10002 finds entry 2.
    if (e != nullptr && e->id == static_cast<u16>(id)) return e;
  }
  return nullptr;
}

s32 ReleaseChunkEntry(ChunkTable*, ChunkEntry* entry) {
  // The table's array and count stay as they are; the entry can be bound again later through its
  // name.
  ReleaseChunkEntryContents(entry);
  return 1;
}

void FreeChunkEntryRecords(ChunkEntry* e) { FreeHolder(e->records, false); }
void FreeChunkEntryObjects(ChunkEntry* e) { FreeHolder(e->objects, true); }

void ReleaseChunkEntryContents(ChunkEntry* e) {
  if (e->route_network != 0) {
    void* network = GuestPointer<void>(e->route_network);
    const u32 owner = *GuestPointer<u32>(e->route_network + 12);
    // The word at +12 of the network points to an array indexed by entry id. This entry's place is
    // zeroed before the network is destroyed, so the array doesn't keep a dead pointer. An entry
    // with id 130 has no place there and skips the write.
    if (owner != 0 && e->id < kRouteNetworkSlots) GuestPointer<u32>(owner)[e->id] = 0;
    CallClassTableAt(network, RouteNetwork::kTableWord, kDestructorSlot, 3u);
    e->route_network = 0;
  }
  FreeChunkEntryRecords(e);
  FreeChunkEntryObjects(e);
  if (e->unsaved != nullptr) {
    DeleteFlagStore(e->unsaved);
    e->unsaved = nullptr;
  }
  if (e->object_ids != nullptr) {
    // The ids are needed to release the resources, so the list is freed only afterwards.
    ReleaseObjectResourcesOfList(e->table != nullptr ? e->table->resources : 0, e->object_ids);
    MemoryDeallocate2_(e->object_ids);
    e->object_ids = nullptr;
  }
  AssignChunkData(&e->data, nullptr);
  // Goes back to the value a new entry starts with, as the unsaved store is gone by now.
  e->next_flag_slot = 0;
}

void DestroyChunkEntry(ChunkEntry* e, u32 flags) {
  // The loaded contents go first, through the same path as a release; what remains is the saved
  // store and the name, which a release keeps.
  ReleaseChunkEntryContents(e);
  if (e->saved != nullptr) {
    DeleteFlagStore(e->saved);
    e->saved = nullptr;
  }
  if (e->data != nullptr) ReleaseChunkDataReference(&e->data);
  StringDelete(&e->name);
  if ((flags & 1u) != 0) MemoryDeallocate2_(e);
}

u32 GetChunkEntryRecord(ChunkEntry* e, u32 i) {
  if (e->records == nullptr) return 0;
  // With record_base 5, asking for record 2 reads word 7 of the array. The caller must keep that
  // sum within the holder's count.
  return GuestPointer<u32>(e->records->array)[i + e->record_base];
}

// The entry owns the store from here on: ReleaseChunkEntryContents deletes it.
void SetChunkEntryVisitFlags(ChunkEntry* e, ChunkFlagStore* store) { e->unsaved = store; }

RoutePoint* NearestAiPosition(ChunkEntry* e, const Vector4* position, s16* index) {
  const RouteNetwork* network = GuestPointer<const RouteNetwork>(e->route_network);
  if (network == nullptr) return nullptr;
  // A null index selects the plain search; otherwise the filtered search runs and fills in the
  // index.
  if (index == nullptr) return NearestRoutePoint(network, position);
  return NearestRoutePointFiltered(network, position, index);
}

RoutePoint* NearestFlaggedAiPosition(ChunkEntry* e, const Vector4* position, s16* index,
                                           u32 wanted, u32 excluded) {
  const RouteNetwork* network = GuestPointer<const RouteNetwork>(e->route_network);
  if (network == nullptr) return nullptr;
  return NearestRoutePointExcluding(network, position, index, wanted, excluded);
}

InstanceContext* FindChunkInstance(ChunkEntry* e, u16 slot) {
  if (slot == 0xFFFF) return nullptr;
  ChunkData* chunk = HolderChunk(&e->data);
  if (chunk == nullptr) return nullptr;
  constexpr u16 kRoom = 1024;
  // Room for 1,024 guest addresses, 4,096 bytes, taken from the heap and given back before the
  // return below.
  auto* results = static_cast<u32*>(QR_ALLOCATE2(4 * kRoom, "FindChunkInstance"));
  if (results == nullptr) return nullptr;
  PlacementQuery query = {};
  query.results = GuestAddress(results);
  query.capacity = kRoom;
  query.distance = 1e30f;
  // Without the all-bits rule a query that requires nothing takes nothing: every placement counts.
  query.words_12[kQueryFlags] = kQueryRequireAll;
  QueryChunkInstancesOfKinds(chunk, 2, &query);
  // Bounds the loop by the array's room, whatever count the query reports.
  const u32 n = query.count < kRoom ? query.count : kRoom;
  InstanceContext* found = nullptr;
  for (u32 i = 0; i < n && found == nullptr; ++i) {
    InstanceContext* c = GuestPointer<InstanceContext>(results[i]);
    GameNode* node = c != nullptr ? c->nodes.nodes[1] : nullptr;
    if (node == nullptr) continue;
    const u32 record = *GuestPointer<u32>(GuestAddress(node) + 132);
    // The slot is the u16 at +22 of the record that the node names at +132. Nodes without a record
    // are skipped, and the first match ends the loop.
    if (record != 0 && *GuestPointer<u16>(record + 22) == slot) found = c;
  }
  MemoryDeallocate2_(results);
  return found;
}

void WriteChunkStates(ChunkTable* t, Stream* w) {
  u32 entries = 0;  // the count written is of the entries that follow
  // Counted with the same null test as the writing loop below, so the reader's loop meets exactly
  // as many entries as it is told.
  for (u32 i = 0; i < t->count; ++i) entries += t->entries[i] != nullptr ? 1 : 0;
  StreamWriteInt(w, entries);
  for (u32 i = 0; i < t->count; ++i) {
    ChunkEntry* e = t->entries[i];
    if (e == nullptr) continue;
    // A negative length is written as 0, and no name bytes follow a zero length.
    const u32 length = e->name.length > 0 ? static_cast<u32>(e->name.length) : 0;
    StreamWriteUInt(w, length);
    if (length > 0) StreamWriteBlock(w, TextOf(&e->name), length);
    StreamWriteOtherByte(w, e->saved != nullptr ? 1u : 0u);
    if (e->saved != nullptr) SaveFlagStore(e->saved, w);
  }
}

void ReadChunkStates(ChunkTable* t, Stream* r) {
  // Runs before anything is read, so the restored flags aren't mixed with chunks still loaded.
  UnloadAllChunks_(t);
  s32 count = 0;
  StreamReadInt(r, &count);
  GameString name;
  CopyToString(&name, nullptr);
  for (s32 i = 0; i < count; ++i) {
    if (static_cast<u32>(i) >= kMostChunkEntries) {
      Say("[quillrun] chunks: the saved game names more than 512 chunks; the rest are not "
          "restored\n");
      break;
    }
    GetGameResourceName_(&name, r);
    if (StreamBytesLeft(r) == 0) break;  // the name ran past the end, or its flag byte is missing
    // A null chunk makes or finds the entry without binding data; the flags wait in it until the
    // chunk loads.
    ChunkEntry* e = CallGetEntry(t, TextOf(&name), nullptr);
    u8 has_flags = 0;
    StreamReadOtherByte(r, &has_flags);
    if (has_flags != 0 && e != nullptr) {
      // An entry that already has a saved store loads into it, so only a missing one is made.
      if (e->saved == nullptr) e->saved = NewSavedChunkFlagStore();
      LoadFlagStore(e->saved, r);
    }
  }
  StringDelete(&name);
}

void ResetChunks(ChunkTable* t, u32, s32 both) {
  for (u32 i = 0; i < t->count; ++i) {
    ChunkEntry* e = t->entries[i];
    if (e == nullptr) continue;
    if (e->unsaved != nullptr) ClearFlagSet(e->unsaved);
    if (both != 0 && e->saved != nullptr) ClearFlagSet(e->saved);
  }
  // The counters are cleared whatever `both` says.
  ClearCounters(t);
}

void ResetChunkInstances(const ContextFilter* request) {
  InstanceCollector collector;
  InstanceCollectorConstruct(&collector, request->required, request->excluded, 0);
  // Instances are gathered in full before the walk, so the placement calls don't run during the
  // gathering.
  if (CollectChunksInstances(GetChunkListData_()->head, request->class_mask, &collector)) {
    PoolSetIterator walk;
    BuildPoolSetIterator(&walk, collector.instance_pools, collector.instance_pool_count, true);
    for (InstancePoolSetIteratorFirst(&walk); InstancePoolSetIteratorAtEnd(&walk) == 0;
         InstancePoolSetIteratorNext(&walk)) {
      InstanceContext* c = GuestPointer<InstanceContext>(*InstancePoolSetIteratorItem(&walk));
      GameNode* node = c != nullptr ? c->nodes.nodes[kObjectNodeClass] : nullptr;
      if (node == nullptr) continue;
      CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kPlacementFirst, 0u);
      CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kPlacementSecond);
      CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kPlacementThird, 1u);
    }
    InstancePoolSetIteratorDestroy(&walk, 0);
  }
  // The collector is destroyed whether or not anything was gathered; the iterator exists only
  // inside the branch.
  InstanceCollectorDestroy(&collector, 0);
}

void ResetAndUnloadChunks(ChunkTable*, u32 word, const ContextFilter* request) {
  // The reset needs the instances still in place, so it comes before their contexts are unloaded.
  ResetChunkInstances(request);
  ChunkListMakeGlobalWhere(GetChunkListData_(), static_cast<s32>(word), request);
  UnloadChunkInstanceContexts(word);
}

void SetGameCounter(ChunkTable* t, s32 i, s32 value) {
  if (CounterIndex(i)) t->counters[i] = value;
}
void AddToGameCounter(ChunkTable* t, s32 i, s32 delta) {
  // Adding in unsigned arithmetic makes overflow wrap instead of being undefined: 2147483647 plus
  // 1 gives -2147483648.
  if (CounterIndex(i))
    t->counters[i] = static_cast<s32>(static_cast<u32>(t->counters[i]) + static_cast<u32>(delta));
}
s32 GameCounter(ChunkTable* t, s32 i) { return CounterIndex(i) ? t->counters[i] : 0; }
void ClearCounters(ChunkTable* t) {
  for (s32& c : t->counters) c = 0;
}

namespace {
// CallGetEntry and CallReleaseEntry land on these two functions unless a derived table has put its
// own in the slot.
const ClassTableSlot kChunkTableSlots[] = {
    QR_SLOT_METHOD(chunk_table_slot::kGetEntry, 0, &GetOrCreateChunkEntry),
    QR_SLOT_METHOD(chunk_table_slot::kReleaseEntry, 0, &ReleaseChunkEntry),
};
}  // namespace
QR_CLASS_TABLE(ChunkTable, qr::guest::kChunkTableMethods, kChunkTableSlots);

QR_RETAIL_PORT(0x00264120, FindChunkInstance);
QR_RETAIL_PORT(0x00264390, ReadChunkStates);
QR_RETAIL_PORT(0x002688D0, NearestAiPosition);
QR_RETAIL_PORT(0x00268910, NearestFlaggedAiPosition);
QR_RETAIL_PORT(0x00268F08, WriteChunkStates);
QR_RETAIL_PORT(0x00268FE0, ResetChunkInstances);
QR_RETAIL_PORT(0x00269038, ResetChunks);
QR_RETAIL_PORT(0x002690F8, SetGameCounter);
QR_RETAIL_PORT(0x00269108, AddToGameCounter);
QR_RETAIL_PORT(0x00269130, GameCounter);
