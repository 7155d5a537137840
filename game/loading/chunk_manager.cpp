/*
 * Sets up and tears down the level's chunk table together with its route graph, and finds or makes
 * the table's entries. Making an entry goes through the class table at the end, so code that knows
 * only the base table still reaches the version that adds the flag stores. The route graph lies
 * inside the manager and is published through a global word, which ties that word to the manager's
 * lifetime.
 */
#include "game/loading/chunk_manager.h"

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_flags.h"
#include "game/platform/ports.h"

// The base table is initialised first and the manager's class table is written over it afterwards;
// in the other order the base setup could replace it. The block must stay where it is, since both
// the table's route slots and the global word hold the graph's address inside it.
ChunkManager* ConstructChunkManager(ChunkManager* m, u32 resources_manager, u32 default_from_file,
                               u32 skip_default_objects) {
  const u32 resources = resources_manager != 0 ? *GuestPointer<u32>(resources_manager + 16) : 0;
  InitChunkTable(&m->base, resources, default_from_file, skip_default_objects);
  m->base.table = qr::guest::kChunkManagerMethods;
  GamePathFinder_Construct(&m->route);
  m->base.route_slots = GuestAddress(&m->route);
  m->route.network_count = 64;
  qr::guest::MiniBigBoi() = GuestAddress(&m->route);
  qr::guest::GameResourcesManager() = resources_manager;
  return m;
}

MiniBigBoi* GamePathFinder_Construct(MiniBigBoi* g) {
  RouteGraphConstruct(g);
  g->table = qr::guest::kMiniBigBoiMethods;
  return g;
}

void DestroyChunkManager(ChunkManager* m, u32 flags) {
  m->base.table = qr::guest::kChunkManagerMethods;
  m->route.table = qr::guest::kMiniBigBoiBaseMethods;
  // The global word is cleared only while it still names this graph, so destroying an older
  // manager does not unhook a newer one.
  if (qr::guest::MiniBigBoi() == GuestAddress(&m->route)) qr::guest::MiniBigBoi() = 0;
  DestroyChunkTable(&m->base, flags);
}

ChunkEntry* FindChunkInfoByName(ChunkTable* t, const char* name) {
  for (u32 i = 0; i < t->count; ++i) {
    ChunkEntry* e = t->entries[i];
    if (e == nullptr || e->name.text == 0) continue;
    if (StringsNotEqual(&e->name, name) == 0) return e;
  }
  return nullptr;
}

// An entry found by name is bound to the chunk passed in and keeps the flag stores it already has,
// so a chunk that loads again meets its earlier saved flags.
ChunkEntry* GetChunkMeta(ChunkTable* t, const char* name, ChunkData* chunk) {
  ChunkEntry* e = FindChunkInfoByName(t, name);
  if (e != nullptr) {
    AssignChunkData(&e->data, chunk);
    if (e->unsaved != nullptr) return e;
  } else {
    // Fullness is tested before a saved store is made, so a refused entry leaves no store without
    // an owner.
    if (t->count >= kMostChunkEntries)
      return CreateChunkEntry(t, name, chunk, 0, nullptr);  // refused
    e = CreateChunkEntry(t, name, chunk, GuestAddress(t), NewSavedChunkFlagStore());
    if (e == nullptr) return nullptr;
  }
  e->unsaved = NewUnsavedChunkFlagStore();
  return e;
}

ChunkEntry* GetChunkMetaFromInstanceContext(ChunkTable* t, InstanceContext* context) {
  for (u32 i = 0; i < t->count; ++i) {
    ChunkEntry* e = t->entries[i];
    if (e != nullptr && HolderChunk(&e->data) == context->chunk) return e;
  }
  return nullptr;
}

// The entry is released through the class table while its name, data and saved store are still in
// place; only then are those freed, and the entry itself last.
void UnloadAllChunks_(ChunkTable* t) {
  for (u32 i = 0; i < t->count; ++i) {
    ChunkEntry* e = t->entries[i];
    if (e == nullptr) continue;
    CallReleaseEntry(t, e);
    if (e->saved != nullptr) {
      DeleteFlagStore(e->saved);
      e->saved = nullptr;
    }
    if (e->data != nullptr) ReleaseChunkDataReference(&e->data);
    StringDelete(&e->name);
    MemoryDeallocate2_(e);
    t->entries[i] = nullptr;
  }
  t->count = 0;
}

// The counter is 16 bits wide: at 65,535 the call returns 65,535 and stores 0.
u16 NextPersistentFlagSlot(ChunkEntry* e) {
  const u16 slot = e->next_flag_slot;
  e->next_flag_slot = static_cast<u16>(slot + 1);
  return slot;
}

namespace {
const ClassTableSlot kChunkManagerSlots[] = {
    QR_SLOT_METHOD(chunk_table_slot::kGetEntry, 0, &GetChunkMeta),
    QR_SLOT_METHOD(chunk_table_slot::kReleaseEntry, 0, &ReleaseChunkEntry),
};
}  // namespace
QR_CLASS_TABLE(ChunkManager, qr::guest::kChunkManagerMethods, kChunkManagerSlots);

QR_RETAIL_PORT(0x0017A508, ConstructChunkManager);
QR_RETAIL_PORT(0x0017C378, GamePathFinder_Construct);
