// The game's line questions against a chunk: segment casts down the static collision tree (a full
// cast that reports the hit triangle, a fast one on the math library's ray kernel), the
// placement grid's instances in the way, and the two combined. The tree is disc data: every index
// is checked before it is followed, and the walks stop below 256 levels and after as many node
// visits as the tree has nodes. No hit is the fraction 1e30. Optional outputs are skipped when 0.
// The fast cast keeps its segment in the math library: fast casts must not interleave. Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/bounding_box.h"

struct ChunkData;
struct CollisionData;
struct CollisionNode;
struct CollisionTriangle;
struct PlacementQuery;

// 1 when the segment hits a triangle whose surface meets `mask`. With `triangle` (the full cast)
// the fraction (1e30 for none) is always written, the point and triangle at each nearer hit;
// without it (the fast cast) the fraction and point only on a hit. A tree never read hits nothing.
s32 CheckCollision(CollisionData* data, const Vector4* start, const Vector4* end, u32 mask,
                   f32* fraction, Vector4* point, CollisionTriangle* triangle);
// 0, nothing written, for chunk 0 or a chunk without static collision; else CheckCollision.
s32 GetCollisionCheck(ChunkData* chunk, const Vector4* start, const Vector4* end, u32 mask,
                      f32* fraction, Vector4* point, CollisionTriangle* triangle);
// The hit fraction of the segment through the triangle (three points), 1e30 for none; the point
// (w 1) only on a hit. Ends on the triangle's plane or within 0.0001 of an edge's far side miss.
f32 CheckTriangleIntersection(const Vector4* triangle, const Vector4* start, const Vector4* end,
                              Vector4* point);
// 1 when the segment touches the box (a start inside enters at fraction 0), with the entry point
// and fraction; the box's min at +0 and max at +16 (a CollisionNode or a box).
s32 CheckRayIsInsideVolume(const BoundingBox* box, const Vector4* start, const Vector4* end,
                           Vector4* entry, f32* fraction);
// 1 when the segment crosses the face `axis` = `face` strictly inside the face.
s32 FaceCrossing(const BoundingBox* box, const Vector4* start, const Vector4* end,
                 const Vector4* direction, s32 axis, f32 face, f32* fraction, Vector4* point);
s32 RayCrossesBox(const BoundingBox* box, const Vector4* start, const Vector4* end);
// Also Box::Contains: min <= point <= max on all three axes.
s32 Box_Contains(const BoundingBox* box, const Vector4* point);
// 1 when the chunk's placement grid reports an instance hit on the segment (fraction, point).
// Also known as `FUN_00282770`.
s32 SegmentHitsInstances(ChunkData* chunk, const Vector4* start, const Vector4* end,
                         PlacementQuery* query, u32 kinds, f32* fraction, Vector4* point,
                         CollisionTriangle* hit);
// A static result combined with the instances before it on the segment.
s32 FinishSegmentCast(ChunkData* chunk, const Vector4* start, const Vector4* end, s32 static_hit,
                      f32 static_fraction, PlacementQuery* query, u32 kinds, f32* fraction,
                      Vector4* point, CollisionTriangle* triangle);
s32 SegmentHitsAnything(ChunkData* chunk, const Vector4* start, const Vector4* end, u32 mask,
                        PlacementQuery* query, u32 kinds, f32* fraction, Vector4* point,
                        CollisionTriangle* triangle);
// The same over the triangles a collision cache holds (physics' block list) in place of the tree.
s32 SegmentHitsTrianglesOrInstances(ChunkData* chunk, void* cache, const Vector4* start,
                                    const Vector4* end, PlacementQuery* query, u32 kinds,
                                    f32* fraction, Vector4* point, CollisionTriangle* triangle);
// 1 when something blocks the move from `start`: the move is shortened to the hit. A move of at
// most 5e-5 on every axis becomes 0 (w 1) and resets the query. Also RayCastChunk.
s32 LineOfSight(ChunkData* chunk, const Vector4* start, Vector4* move, u32 mask,
                PlacementQuery* query, u32 kinds);

// The edge tests of the math library (physics' forwarders): the two ends' sides of the triangle's
// plane, then for each edge the pair of products that places the segment beside it.
void StartTriangleEdgeTests(const Vector4* start, const Vector4* end, const Vector4* triangle,
                            f32* out2);
void FinishTriangleEdgeTests(f32* out6);
