// Gathering a chunk's static collision triangles that really touch a box (tree query, surface
// mask, triangle box, then an exact triangle-against-box test) for the contact code, and the plane
// and edge tests that decide it. The gathered records go to a caller's array, normally the shared
// buffer `G_GatheredTriangles` (guest_map.h: GatheredTriangles), which AddGatheredTriangles moves
// into a contact set. Every walk fills the shared collision leaf list. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_data.h"

struct ChunkData;
struct CollisionHull;
struct ContactSet;

inline constexpr s32 kGatheredTriangles = 32;

CollisionTriangle* GatheredTriangles();

// The touching triangles of the tree (surface flags sharing a bit of `mask`), in leaf-list order
// and array order, written whole to `out` (points and surface; +50 untouched) up to `capacity`;
// answers how many. A triangle in two listed leaves is written twice.
s32 GatherBoxTriangles(CollisionData* data, const BoundingBox* box, u32 mask,
                       CollisionTriangle* out, s32 capacity);
// The same walk writing the guest address of each touching triangle word.
s32 FUN_0027f648(CollisionData* data, const BoundingBox* box, u32 mask, u32* out, s32 capacity);
// 1 when the triangle's plane crosses the box and no edge's side plane has the box wholly beyond
// it.
s32 TriangleTouchesBox(const Vector4* p0, const Vector4* p1, const Vector4* p2,
                       const BoundingBox* box);
// 1 when the box has a corner above the plane (value > 0) and one at or below it.
s32 PlaneCrossesBox(const BoundingBox* box, const Vector4* plane);
// 1 when every box corner lies at or beyond the side plane through the edge a-b (the side away from
// c); an edge whose side plane does not exist rules nothing out.
s32 OutsideEdge(const Vector4* a, const Vector4* b, const Vector4* c, const Vector4* n,
                const BoundingBox* box);
// Moves the first `count` gathered records (at most 32) into the set: surfaces with flag bit 20 to
// list A, the others to list B (its owner word cleared), each made a volume for `hull`.
void AddGatheredTriangles(ContactSet* set, s32 count, const CollisionHull* hull);

// The chunk forms: 0 for a chunk of 0 or without collision data.
s32 FUN_002828b8(ChunkData* chunk, const BoundingBox* box, u32 mask, CollisionTriangle* out,
                 s32 capacity);
s32 FUN_002828f0(ChunkData* chunk, const BoundingBox* box, u32 mask, u32* out, s32 capacity);
// The vertex array of the chunk's collision data, or 0.
u32 FUN_00282928(ChunkData* chunk);
