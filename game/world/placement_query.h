// The world's gathering of a chunk's placed instances into a query list (the list's shape as the
// world's queries share it). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct CollisionHull;
struct InstanceContext;

struct PlacementQuery {
  u32 results;       // guest address of room for `capacity` instance addresses
  u16 count;         // filled by the gatherers
  u16 capacity;
  f32 distance;      // the nearest distance a query keeps (1e30 when made)
  u32 words_12[3];   // the query's settings
  u32 skipped[2];    // the instance skipped, and the one holding it
  union {
    f32 radius;              // a gathering query's
    InstanceContext* hit;    // a ray cast's: the instance hit (count nonzero), 0 before the cast
  };
};
static_assert(offsetof(PlacementQuery, skipped) == 24);
static_assert(sizeof(PlacementQuery) == 36);

// A ray cast's instance query as its makers prepare it: room for 40 instances at `results`, the
// distance 1e30, the settings 2, 16 and 1, nothing skipped and nothing hit.
inline constexpr u32 kInstanceQueryRoom = 40;
inline void InitInstanceQuery(PlacementQuery* q, u32* results) {
  q->results = GuestAddress(results);
  q->count = 0;
  q->capacity = kInstanceQueryRoom;
  q->distance = gm::Bits(0x7149F2CAu);
  q->words_12[0] = 2;
  q->words_12[1] = 16;
  q->words_12[2] = 1;
  q->skipped[0] = q->skipped[1] = 0;
  q->hit = nullptr;
}

// A gathering query as the script commands prepare it: room for `capacity` instances at
// `results`, the distance 1e30, the settings 2, 0 and 1, nothing skipped, radius 0.
inline void InitGatherQuery(PlacementQuery* q, u32* results, u32 capacity) {
  q->results = GuestAddress(results);
  q->count = 0;
  q->capacity = static_cast<u16>(capacity);
  q->distance = gm::Bits(0x7149F2CAu);
  q->words_12[0] = 2;
  q->words_12[1] = 0;
  q->words_12[2] = 1;
  q->skipped[0] = q->skipped[1] = 0;
  q->radius = 0.0f;
}

// Adds the placements of the chunk's placement grid that match the kind mask; answers how many.
// Also known as `GatherAllPlacements` and `FUN_001f1e40`.
u32 GatherChunkPlacements(ChunkData* chunk, u32 kind_mask, PlacementQuery* query);
// Adds the placements of the kind mask whose box overlaps `box` (minimum then maximum Vector4);
// answers how many. Stand-in until the placement grid lands: none.
u32 BoxQueryPlacements(ChunkData* chunk, const Vector4* box, u32 kind_mask, PlacementQuery* query);
// The query skips `source` (+24) and the instance that holds it (+28). Also known as
// `SetQueryExclusions`, `SkipInQuery` and `FUN_001f0458`.
void SetQuerySkip(PlacementQuery* query, InstanceContext* source);
// Adds to the query the placed instances the segment (`segment[0]` to `segment[1]`) meets that
// pass its flag tests and have a node of a class in `class_mask`; answers the nearest hit's
// fraction along the segment, 1e30 when the chunk has no placement grid. Also known as
// `FUN_001f1ed0`.
f32 ChunkInstancesRayCast(ChunkData* chunk, const Vector4* segment, u32 class_mask, PlacementQuery* query,
                          u32 word_4, u32 word_5);
// Adds the chunk's scenery instances overlapping the sphere (x, y, z, radius) through the scenery
// world; answers how many were added (0 when the chunk has no scenery). The script commands pass
// their kind mask as the third word.
// Also known as `GatherOverlappingInstances`.
u32 GatherChunkInstances(ChunkData* chunk, const f32* sphere, u32 scenery_world, PlacementQuery* query, u32 flag);
// Adds to the query each placed instance of the kind mask (the skipped ones left out) whose own
// hull intersects `hull` placed by `placement`, up to the query's room (flag bit 0 set when more
// overlap); answers how many it added. The last word is 0 for every caller.
u32 QueryHullOverlap(ChunkData* chunk, const CollisionHull* hull, const Matrix4x4* placement,
                     u32 kind_mask, PlacementQuery* query, u32 word);
// Adds to the query the instances of the node-class mask (the skipped ones left out) whose world
// boxes overlap the cube `centre` +- its w (the half-size); answers how many it added, 0 when the
// chunk has no scenery grid. Also known as `FUN_001f1f08`.
u32 ChunkInstancesInSphere(ChunkData* chunk, const Vector4* centre, u32 class_mask, PlacementQuery* query,
                           u32 flag);
// The sphere query: the instances of the kind mask (the skipped ones left out) within the sphere
// `centre` of radius w, with the float the world reads; answers how many it added.
u32 FUN_001f2080_n32(ChunkData* chunk, const Vector4* centre, u32 kind_mask, PlacementQuery* query, f32 value);
