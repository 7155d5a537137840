// The world's gathering of a chunk's placed instances into a query list (the list's shape as the
// world's queries share it). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ChunkData;
struct InstanceContext;

struct PlacementQuery {
  u32 results;       // guest address of room for `capacity` instance addresses
  u16 count;         // filled by the gatherers
  u16 capacity;
  f32 distance;      // the nearest distance a query keeps (1e30 when made)
  u32 words_12[3];   // the query's settings
  u32 skipped[2];    // the instance skipped, and the one holding it
  f32 radius;
};
static_assert(offsetof(PlacementQuery, skipped) == 24);
static_assert(sizeof(PlacementQuery) == 36);

// Adds the placements of the chunk's placement grid that match the kind mask; answers how many.
u32 GatherChunkPlacements(ChunkData* chunk, u32 kind_mask, PlacementQuery* query);
// The query skips `source` (+24) and the instance that holds it (+28).
void SetQuerySkip(PlacementQuery* query, InstanceContext* source);
// Adds the chunk's scenery instances overlapping the sphere (x, y, z, radius) through the scenery
// world; answers how many were added (0 when the chunk has no scenery).
u32 GatherChunkInstances(ChunkData* chunk, const f32* sphere, u32 scenery_world, PlacementQuery* query, u32 flag);
