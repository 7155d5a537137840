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

// The instances a query's results hold: its count, never more than its room (the gatherers count
// on past the room when they overflow).
inline u16 QueryCount(const PlacementQuery* q) {
  return q->count < q->capacity ? q->count : q->capacity;
}

inline constexpr u32 kQueryFlags = 0;     // words_12: bit 0 overflowed, bit 1 require all
inline constexpr u32 kQueryRequired = 1;  // instance flag bits asked for
inline constexpr u32 kQueryRejected = 2;  // instance flag bits that exclude
inline constexpr u32 kQueryOverflowed = 1u;
inline constexpr u32 kQueryRequireAll = 2u;

// The grid queries below append the instances of the chunk's placement grid (game/world/
// placement_grid.h) that pass the query's filter and the question's test, in the walk's cell
// order (newest first within a cell), and answer how many this call appended; a chunk without a
// grid answers 0. A full array sets the overflow bit and drops the match.

// Every instance of the chunk whose kinds (+212) meet `kind_mask`, skips not applied. Also
// GatherChunkPlacements and GatherAllPlacements.
u32 QueryChunkInstancesOfKinds(ChunkData* chunk, u32 kind_mask, PlacementQuery* query);
// The query skips `source` (+24) and the instance queried with it (source +40). Also
// SetQuerySkip and SetQueryExclusions.
void SkipInQuery(PlacementQuery* query, InstanceContext* source);
// Sphere (x, y, z, radius): mode 0 the instances whose position lies strictly inside it, else those
// whose world box touches its cube. Also GatherChunkInstances and
// GatherOverlappingInstances (whose third word is the kind mask).
u32 ChunkInstancesInSphere(ChunkData* chunk, const f32* sphere, u32 kind_mask,
                           PlacementQuery* query, u32 mode);

struct BoundingBox;
struct BoxVolume;
struct CollisionHull;
struct CollisionTriangle;
struct BinaryReader;
struct PlacementGrid;

// The instances whose world box touches the box (faces touching count). Also
// BoxQueryPlacements.
u32 QueryChunkInstances(ChunkData* chunk, const BoundingBox* box, u32 kind_mask,
                        PlacementQuery* query);
void InstanceCellsInSphere(PlacementGrid* grid, const f32* sphere, u32 kind_mask,
                           PlacementQuery* query, u32 mode);
u32 CellListInSphere(PlacementQuery* query, InstanceContext* first, const f32* sphere,
                     u32 kind_mask, u32 mode);
// The vertical cylinder of `height` around the circle (x, y, z, radius): the instances whose box
// overlaps its span strictly and whose position lies strictly within the radius. Also
// FUN_001f2080_n32.
u32 ChunkInstancesInCylinder(ChunkData* chunk, const f32* circle, u32 kind_mask,
                             PlacementQuery* query, f32 height);
void InstanceCellsInCylinder(PlacementGrid* grid, const f32* circle, u32 kind_mask,
                             PlacementQuery* query, f32 height);
u32 CellListInCylinder(PlacementQuery* query, InstanceContext* first, const f32* circle,
                       u32 kind_mask, f32 height);
// The chain's instances that pass the filter (no skips, no geometry).
u32 QueryCellList(PlacementQuery* query, InstanceContext* first, u32 kind_mask);
// The query's filter: rejected bits, the kind mask, then the required bits (all of them with flag
// bit 1, any of them without).
bool QueryTakes(const PlacementQuery* query, const InstanceContext* instance, u32 kind_mask);
// 1 appended; 0 when the array is full (the overflow bit set).
s32 QueryAdd(PlacementQuery* query, InstanceContext* instance);
// Inclusive overlap of the volume's box and the box on x, y and z (NaN never excludes).
bool VolumeTouchesBox(const BoxVolume* volume, const BoundingBox* box);
bool BoxesOverlap(const BoundingBox* a, const BoundingBox* b);

// The segment questions. A line is two points (start +0, end +16). The query's distance (+8) and
// hit (+32) keep the nearest hit over every call (callers start them at 1e30 and 0); every instance
// hit is appended. `hit` (may be 0) receives the nearest hit's face, only when this call found one
// nearer than the query's distance on entry.
f32 ChunkInstancesRayCast(ChunkData* chunk, const Vector4* line, u32 kind_mask,
                          PlacementQuery* query, CollisionTriangle* hit);
f32 InstanceCellsRayCast(PlacementGrid* grid, const Vector4* line, u32 kind_mask,
                         PlacementQuery* query, CollisionTriangle* hit);
f32 CellListRayCast(PlacementQuery* query, InstanceContext* first, const Vector4* line,
                    u32 kind_mask, CollisionTriangle* hit);
// The instance's nearest hull hit (the instance appended on a hit), 1e30 for none.
f32 InstanceRayCast(PlacementQuery* query, const BoundingBox* line_box, const Vector4* line,
                    InstanceContext* instance, CollisionTriangle* hit);
// The instances whose hulls touch the hull placed by `matrix` (mode 0; with no hull their box
// touching its bounds is enough), or whose position lies inside it (mode not 0). Also
// QueryHullOverlap.
u32 ChunkInstancesInHull(ChunkData* chunk, const CollisionHull* hull, const Matrix4x4* matrix,
                         u32 kind_mask, PlacementQuery* query, u32 mode);
u32 CellListInHull(PlacementQuery* query, InstanceContext* first, const BoxVolume* volume,
                   const CollisionHull* hull, const Matrix4x4* matrix, u32 kind_mask, u32 mode);
// Reads a line's two points; answers the second read's answer.
s32 ReadLine(Vector4* line, BinaryReader* reader);
