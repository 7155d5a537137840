// The chunk manager (ChunkManager_, 12,800 bytes): the level's chunk table (game/objects/
// chunk_table.h) whose entry maker also gives each entry its two flag stores, and the level's
// route graph (MiniBigBoi, game/script/route_graph.h), whose first 512 bytes hold each chunk's
// route network at the chunk's id. Also the chunk table's lookups by name and by instance, its
// emptying, and the persistent-flag slot counter. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/objects/chunk_table.h"
#include "game/platform/module.h"
#include "game/script/route_graph.h"

// The manager's route graph keeps the base graph's operations under its own class table.
using MiniBigBoi = RouteGraph;

struct ChunkManager {
  ChunkTable base;
  u32 pad_8124;
  MiniBigBoi route;
  u32 unused_12796;
};
static_assert(offsetof(ChunkManager, route) == 8128);
static_assert(offsetof(ChunkManager, route) + offsetof(MiniBigBoi, network_count) == 8640);
static_assert(sizeof(ChunkManager) == 12800);

// The route graph as the manager keeps it: no chunk's network, the route code's search mark
// cleared, the manager's class table; focus, scale and mode word are left to the graph's users.
// Returns g (retail 0x0017C378).
MiniBigBoi* GamePathFinder_Construct(MiniBigBoi* g);

// The manager on `block` for the resources manager (its resource set at +16), with the default
// set read from its file and the default objects skipped as the switches say.
// Also known as `InitChunkManager`.
ChunkManager* ConstructChunkManager(ChunkManager* block, u32 resources_manager,
                                    u32 default_from_file, u32 skip_default_objects);
void DestroyChunkManager(ChunkManager* manager, u32 flags);

// The first entry (in table order) whose name is the text; entries with no name never match.
ChunkEntry* FindChunkInfoByName(ChunkTable* table, const char* name);
// Binds a loaded chunk (or none) to the entry of its name, made with a new saved store when the
// name is new; an entry without an unsaved store gets a new one. 0, with one line, when the table
// is full.
ChunkEntry* GetChunkMeta(ChunkTable* table, const char* name, ChunkData* chunk);
// The first entry whose data is the context's chunk (an entry without data holds chunk 0).
ChunkEntry* GetChunkMetaFromInstanceContext(ChunkTable* table, InstanceContext* context);
// Releases and frees every entry (null entries skipped) and empties the table.
void UnloadAllChunks_(ChunkTable* table);
// The entry's next persistent-flag slot, then one more (wrapping at 65,536).
u16 NextPersistentFlagSlot(ChunkEntry* entry);
