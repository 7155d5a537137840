// The collision hulls of the world (a hull header and the point and plane data it owns), as other
// subsystems make and destroy them. The world gives them their behaviour. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct BinaryReader;

// The 32-byte hull header; the data block holds the points from its start, then the planes (16
// bytes each: nx, ny, nz, d; at most 0 inside) from `plane_offset`, then the edge and face data.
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
  u16 surface;
  u32 data_size;
  u32 data;  // guest address of the data block, 0 = none
};
static_assert(offsetof(CollisionHull, plane_offset) == 10);
static_assert(offsetof(CollisionHull, surface) == 22);
static_assert(offsetof(CollisionHull, data) == 28);
static_assert(sizeof(CollisionHull) == 32);

// The header's stored part: 22 bytes (the counts and offsets), then a 32-bit data size and the
// data block.
inline constexpr u32 kStoredHullHeader = 22;

// An empty hull header.
void InitHull(CollisionHull* hull);
// Frees the hull's data and, on bit 0 of `flags`, the hull.
void DestroyHull(CollisionHull* hull, u32 flags);
// Fills the hull as the box between the corners (8 points, 6 face planes, edges).
void BuildBoxHull(CollisionHull* hull, const Vector4* minimum, const Vector4* maximum);
// Builds a pyramid (apex, then the four base corners: four side triangles and the base quad) into
// `hull`.
void BuildPyramidHull(CollisionHull* hull, const Vector4* points);
// Reads a stored hull (header, size, data block; every point's w becomes 1) into `hull`.
void ReadModelCollisionData(CollisionHull* hull, BinaryReader* reader);
// 1 when the point lies behind or within 5e-5 of every face plane (a hull without faces holds every
// point), else 0.
s32 IsPointInsideHull(const CollisionHull* hull, const Vector4* point);
