// Axis-aligned boxes of the world: a minimum and a maximum corner (x, y, z, w; w is 1 in every box
// made here and never read). Placed instances, scenery cells, hulls and queries all carry one. The
// empty box has every minimum 1e30 and every maximum -1e30. Comparisons are plain float ones; no
// operation checks its arguments. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

// The platform layer passes this record by address as its `Box` (Graphics::CullTestBoxAt).
struct BoundingBox {
  Vector4 min;
  Vector4 max;
};
static_assert(sizeof(BoundingBox) == 32);

// The empty box: every minimum 1e30, every maximum -1e30, both w 1.
void CreateDefaultBBox(BoundingBox* box);
// Each axis of the box grown to take in the point.
void GrowBoxByPoint(BoundingBox* box, const Vector4* point);
// Each axis of `box` grown to take in `other`'s extent; the w words are kept.
void MergeBBox(BoundingBox* box, const BoundingBox* other);
// The minimum corner moved down and the maximum corner up by `margin` on every axis. Also known as
// InflateBox and FUN_00200088.
void GrowBox(BoundingBox* box, f32 margin);
// Every side moved out by the largest of |v.x|, |v.y|, |v.z|: room for a sweep by v either way.
// Also FUN_001fffb0.
void GrowBoxByVector(BoundingBox* box, const Vector4* v);
// The largest of the three extents (max - min); -2e30 for the empty box.
f32 GetMaxCoordDistInBB(const BoundingBox* box);
// 1 when the region from `low` to `high` lies strictly inside the box on every axis, else 0.
s32 BoxContainsRegion(const BoundingBox* box, const Vector4* low, const Vector4* high);
// 0 when the boxes are disjoint (touching ones overlap), 1 when b lies strictly inside a on every
// axis, else 2.
s32 VolumeHoldsCell(const BoundingBox* a, const BoundingBox* b);
// The box becomes the box around its own eight corners transformed by the matrix.
void CreateBBoxFromModelMatrix(BoundingBox* box, const Matrix4x4* matrix);
// The box of three points (host work); the w words are kept.
// Also FUN_001fff90.
void TriangleBox(BoundingBox* box, const Vector4* a, const Vector4* b, const Vector4* c);
// The same kernel under the contact code's own entry.
void TriangleBounds(BoundingBox* box, const Vector4* a, const Vector4* b, const Vector4* c);
// The box of `count` points, each transformed by the matrix with its own w (host work); both w
// words become the first point's transformed w. A count below 1 writes nothing.
void GetBbox(const Vector4* points, s32 count, BoundingBox* box, const Matrix4x4* matrix);
// The box of the untransformed points (host work; the low 16 bits of `count`); both w words become
// the first point's w. A count of 0 writes nothing.
void PointsBox(const Vector4* points, u32 count, BoundingBox* box);
