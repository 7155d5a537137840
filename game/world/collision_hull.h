// The world's convex collision hull: a 32-byte header of counts and offsets over one data block of
// points, face planes, edge directions, face normals, the face table, the face vertex lists and the
// edges, all in the hull's own frame. A hull owns its block (array allocation); the header sits in
// a larger record or alone (single allocation). Hulls are built by the hull builder
// (hull_builder.h) or read with a model (box_hull_cache.h: the reader checks outside data); the
// operations here trust a hull's counts and offsets. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"
#include "game/world/bounding_box.h"

struct BinaryReader;
struct BoxVolume;

// Data block, in this order with no padding (the points start at 0): points (16 bytes, x y z w),
// planes (16 bytes, nx ny nz d, unit normal out of the hull: at most 0 inside), edge directions and
// face normals (16 bytes, unit, w 1, no two equal or opposite), the face table (a byte a face: its
// list's offset in the vertex lists), the vertex lists (per face a count n, then n point indices,
// counter-clockwise seen from outside) and the edges (two point indices each, every edge once).
struct CollisionHull {
  u16 point_count;
  u16 edge_count;
  u16 face_count;  // one plane a face
  u16 edge_direction_count;
  u16 face_normal_count;
  u16 plane_offset;
  u16 edge_direction_offset;
  u16 face_normal_offset;
  u16 face_table_offset;
  u16 face_vertex_offset;
  u16 edge_offset;
  u16 surface;    // the hull's surface index; set by the collision information
  u32 data_size;  // bytes in the data block
  u32 data;       // guest address of the data block, 0 = none
};
static_assert(offsetof(CollisionHull, plane_offset) == 10);
static_assert(offsetof(CollisionHull, face_table_offset) == 16);
static_assert(offsetof(CollisionHull, edge_offset) == 20);
static_assert(offsetof(CollisionHull, surface) == 22);
static_assert(offsetof(CollisionHull, data_size) == 24);
static_assert(offsetof(CollisionHull, data) == 28);
static_assert(sizeof(CollisionHull) == 32);

// The header's stored part: 22 bytes (the counts and offsets), then a 32-bit data size and the
// data block.
inline constexpr u32 kStoredHullHeader = 22;

// Zeroes the header; answers the hull.
CollisionHull* InitHull(CollisionHull* hull);
// Frees the data block (its address stays in the header) and, on bit 0 of `flags`, the header.
// Embedded headers pass flags without bit 0. Also known as DestroyHull and FUN_00200590.
void HullDestroy(CollisionHull* hull, u32 flags);
// Copies the counts, offsets, surface and size, and the data into a new block. `destination` is a
// fresh hull (an old block is not freed); when the heap refuses the block it stays empty.
// Also FUN_002005e0.
void HullCopy(CollisionHull* destination, const CollisionHull* source);

// Addresses inside the data block (no index is checked).
// Also FUN_00201050.
Vector4* HullVertex(const CollisionHull* hull, u32 n);
// Also FUN_00201060.
Vector4* HullPlane(const CollisionHull* hull, u32 n);
// Also FUN_00201078.
Vector4* HullEdgeDirections(const CollisionHull* hull);
// Also FUN_00201088.
Vector4* HullFaceNormals(const CollisionHull* hull);
inline u8* HullBytes(const CollisionHull* hull, u32 offset) {
  return GuestPointer<u8>(hull->data + offset);
}
// Face k's vertex list: its corner count, then the corners.
inline const u8* HullFaceList(const CollisionHull* hull, u32 k) {
  return HullBytes(hull, hull->face_vertex_offset + HullBytes(hull, hull->face_table_offset)[k]);
}
// Edge k's two point indices.
inline const u8* HullEdge(const CollisionHull* hull, u32 k) {
  return HullBytes(hull, hull->edge_offset + 2 * k);
}

// Every point transformed in place; each face plane rebuilt through its first three corners. Edge
// directions and face normals keep their values.
// Also FUN_002009d8.
void TransformHull(CollisionHull* hull, const Matrix4x4* matrix);
// The box of the points under the matrix set up as a box volume (SetBox).
void GetHullBounds(const CollisionHull* hull, const Matrix4x4* matrix, BoxVolume* volume);
// The box of the points under the matrix. A hull without points has the empty box.
void GetHullBoundingBox(const CollisionHull* hull, const Matrix4x4* matrix, BoundingBox* box);
// The box of the untransformed points. A hull without points has the empty box.
void GetBBFromModelColData(const CollisionHull* hull, BoundingBox* box);
// 1 when the point lies behind or within 5e-5 of every face plane (a hull without faces holds every
// point), else 0.
s32 IsPointInsideHull(const CollisionHull* hull, const Vector4* point);
// The same for the point transformed by the matrix (into the hull's frame).
s32 IsPointInsideHullAt(const CollisionHull* hull, const Vector4* point, const Matrix4x4* matrix);
// 1 when every transformed point is on or in front of the plane, -1 when every one is behind (and
// for a hull without points), 0 when the hull straddles it.
// Also FUN_00200b70.
s32 HullSideOfPlane(const CollisionHull* hull, const Matrix4x4* matrix, const Vector4* plane);
// The transformed point furthest along the direction (the first of equals); `out` is untouched for
// a hull without points.
// Also FUN_00200dd8.
void HullSupportPoint(const CollisionHull* hull, const Matrix4x4* matrix, const Vector4* direction,
                      Vector4* out);
// The transformed edge whose nearer end lies furthest along the direction (the first of equals);
// the outputs are untouched for a hull without edges.
// Also FUN_00200ec0.
void HullSupportEdge(const CollisionHull* hull, const Matrix4x4* matrix, const Vector4* direction,
                     Vector4* first, Vector4* second);

// Building (hull_builder.cpp). The hull is fresh (InitHull): packing stores a new block.
// The box between the corners: 8 points, 6 faces, 12 edges; the hull stays empty when the heap
// refuses the block.
void BuildBoxHull(CollisionHull* hull, const Vector4* minimum, const Vector4* maximum);
// The pyramid of five points (apex, then the four base corners); 1 when built, else 0.
s32 BuildPyramidHull(CollisionHull* hull, const Vector4* points);
// The flat two-sided hull of three consecutive points; 1 when built, else 0.
s32 BuildTriangleHull(CollisionHull* hull, const Vector4* triangle);

// Reads a stored hull (header, size, data block; every point's w becomes 1) into `hull`
// (box_hull_cache.cpp). A block that does not fit what the reader holds, or whose counts and
// offsets do not fit the block, is dropped with one line: the hull stays as it was.
void ReadModelCollisionData(CollisionHull* hull, BinaryReader* reader);
