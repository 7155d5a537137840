// The chunk table: one ChunkEntry per chunk name met in the level, whether or not the chunk is
// loaded (its counted data reference, the ids of the objects its code brought, its route network,
// its two persistent flag stores, two owned holders), with the level's 256-slot context table and
// the 1,000 script counters. It is the first 8,124 bytes of the chunk manager. Entries are never
// removed one by one: releasing one empties it and keeps its name, id and saved flags. Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/core/containers.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/instances/slot_table.h"
#include "game/platform/module.h"

struct ChunkData;
struct ChunkFlagStore;
struct ChunkTable;
struct ContextFilter;
struct InstanceContext;
struct ReferenceRecord;
struct RoutePoint;
struct Stream;
struct Vector4;

inline constexpr u32 kMostChunkEntries = 512;
inline constexpr u32 kScriptCounters = 1000;
// Route networks have a slot in the route-network object for ids below this.
inline constexpr u32 kRouteNetworkSlots = 128;

// The ids of the objects a chunk's code section loaded (count, then ids).
inline constexpr u32 kMostChunkObjectIds = 512;  // the room a chunk's list is made with
struct ObjectIdList {
  u32 count;
  u16 ids[2];  // as many as its maker made room for
};


struct ChunkEntry {
  GameString name;
  u16 id;                    // the table's count when the entry was made
  u16 pad_14;
  ChunkTable* table;
  ReferenceRecord* data;     // the chunk's data while it is loaded, else 0
  ObjectIdList* object_ids;  // 0 when none
  ChunkFlagStore* saved;     // kept with the entry, written to saved games
  ChunkFlagStore* unsaved;   // lives while the chunk's data is bound
  u16 next_flag_slot;
  u16 pad_38;
  u32 route_network;
  GrowableList* records;     // the positions of the instance sections (plain 16-byte records)
  u32 record_base;           // added to the ids of sections without direct ids into `records`
  GrowableList* objects;     // the paths of the instance sections (class table at their +8)
};
static_assert(offsetof(ChunkEntry, id) == 12);
static_assert(offsetof(ChunkEntry, table) == 16);
static_assert(offsetof(ChunkEntry, data) == 20);
static_assert(offsetof(ChunkEntry, object_ids) == 24);
static_assert(offsetof(ChunkEntry, saved) == 28);
static_assert(offsetof(ChunkEntry, unsaved) == 32);
static_assert(offsetof(ChunkEntry, next_flag_slot) == 36);
static_assert(offsetof(ChunkEntry, route_network) == 40);
static_assert(offsetof(ChunkEntry, records) == 44);
static_assert(offsetof(ChunkEntry, record_base) == 48);
static_assert(offsetof(ChunkEntry, objects) == 52);
static_assert(sizeof(ChunkEntry) == 56);

struct ChunkTable {
  static constexpr u32 kTableWord = 8120;

  u16 count;
  u16 flags;                     // bit 0 and bit 1 of the maker; read by the manager's users
  ChunkEntry* entries[kMostChunkEntries];
  u32 owned_object;              // destroyed through its slot 1 with 3
  u32 owned_block;               // freed
  u32 resources;                 // the resource set
  u32 route_slots;               // the route-network slot table (the manager sets it)
  ContextSlotTable contexts;     // the level's context slot table
  s32 counters[kScriptCounters]; // the script counters
  u32 table;                     // class table
};
static_assert(offsetof(ChunkTable, entries) == 4);
static_assert(offsetof(ChunkTable, owned_object) == 2052);
static_assert(offsetof(ChunkTable, resources) == 2060);
static_assert(offsetof(ChunkTable, route_slots) == 2064);
static_assert(offsetof(ChunkTable, contexts) == 2068);
static_assert(offsetof(ChunkTable, counters) == 4120);
static_assert(offsetof(ChunkTable, table) == ChunkTable::kTableWord);
static_assert(sizeof(ChunkTable) == 8124);

// The table's operations through its class table (the manager replaces slot 1).
namespace chunk_table_slot {
// (name, chunk) -> ChunkEntry, 0 when refused
inline constexpr ClassSlot<8, ChunkEntry*(const char*, ChunkData*)> kGetEntry{};
inline constexpr ClassSlot<16, s32(ChunkEntry*)> kReleaseEntry{};  // (entry) -> 1
}  // namespace chunk_table_slot
ChunkEntry* CallGetEntry(ChunkTable* table, const char* name, ChunkData* chunk);
void CallReleaseEntry(ChunkTable* table, ChunkEntry* entry);

ChunkTable* InitChunkTable(ChunkTable* table, u32 resources, u32 flag_a, u32 flag_b);
void DestroyChunkTable(ChunkTable* table, u32 flags);
// The entry of the name with its data reference set to `chunk` (null: none), made (with no flag
// stores) when the name is new. A full table makes none: 0, with one line.
ChunkEntry* GetOrCreateChunkEntry(ChunkTable* table, const char* name, ChunkData* chunk);
// Makes and appends an entry without looking for the name (0, with one line, when full; 0 when the
// heap is full, the `saved` store then destroyed).
ChunkEntry* CreateChunkEntry(ChunkTable* table, const char* name, ChunkData* chunk, u32 ignored,
                             ChunkFlagStore* saved);
ChunkEntry* FindChunkEntryById(ChunkTable* table, u32 id);
s32 ReleaseChunkEntry(ChunkTable* table, ChunkEntry* entry);

// Empties an entry of what its loaded chunk brought; the name, id and saved flags stay.
void ReleaseChunkEntryContents(ChunkEntry* entry);
void DestroyChunkEntry(ChunkEntry* entry, u32 flags);
void FreeChunkEntryRecords(ChunkEntry* entry);
void FreeChunkEntryObjects(ChunkEntry* entry);
u32 GetChunkEntryRecord(ChunkEntry* entry, u32 i);
void SetChunkEntryVisitFlags(ChunkEntry* entry, ChunkFlagStore* store);
// The live instance of the entry's loaded chunk whose main node's record carries the persistent
// slot (0 for 0xFFFF, for an entry without data, or when none does; at most 1,024 instances are
// looked at).
InstanceContext* FindChunkInstance(ChunkEntry* entry, u16 slot);
// The point of the entry's route network nearest the position (0 without a network); with `index`
// not null it also receives the point's index (-1 when none).
RoutePoint* NearestAiPosition(ChunkEntry* entry, const Vector4* position, s16* index);
// The nearest of the network's points whose flags meet `wanted` and miss `excluded`.
RoutePoint* NearestFlaggedAiPosition(ChunkEntry* entry, const Vector4* position, s16* index,
                                           u32 wanted, u32 excluded);

// Saved games: the names in order and each entry's saved flags.
void WriteChunkStates(ChunkTable* table, Stream* writer);
// Reads what WriteChunkStates wrote into an emptied table. At most 512 entries are taken; a name
// longer than the bytes left ends the restore, keeping what was read.
void ReadChunkStates(ChunkTable* table, Stream* reader);
// Clears every unsaved store (and with `both` every saved store), then the counters.
void ResetChunks(ChunkTable* table, u32 ignored, s32 both);
// The level restart's reset of the loaded chunks' instances: every instance the loaded chunks'
// scenery gathers (the request's class mask and flag words) that has an object node is put back at
// its placement.
void ResetChunkInstances(const ContextFilter* request);
// ResetChunkInstances, then the chunk list's make-global pass and the instance-context unload with
// `word`. The table is not used.
void ResetAndUnloadChunks(ChunkTable* table, u32 word, const ContextFilter* request);

// Indices outside 0-999: set and add do nothing, get answers 0.
void SetGameCounter(ChunkTable* table, s32 i, s32 value);
void AddToGameCounter(ChunkTable* table, s32 i, s32 delta);
s32 GameCounter(ChunkTable* table, s32 i);
void ClearCounters(ChunkTable* table);
