/*
 * Makes, grows, measures and compares axis-aligned boxes. The inverted box from CreateDefaultBBox
 * is the start for growth: CreateBBoxFromModelMatrix resets to it and then feeds points through
 * GrowBoxByPoint. Four functions hand guest addresses to host routines instead of computing here.
 * VolumeHoldsCell and CellHoldsBox share one answer code: 0 apart, 1 held, 2 partly overlapping.
 */
#include "game/world/bounding_box.h"

#include "game/core/math/matrix.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/world/scenery_classes.h"

void CreateDefaultBBox(BoundingBox* b) {
  const f32 big = gm::kLargeFloat;
  b->min = Vector4{big, big, big, 1.0f};
  b->max = Vector4{-big, -big, -big, 1.0f};
}

// Both sides of an axis are tested separately, with no else, because the first point put into an
// empty box must set minimum and maximum at once. A NaN coordinate fails both tests and changes
// nothing.
void GrowBoxByPoint(BoundingBox* b, const Vector4* p) {
  if (p->x < b->min.x) b->min.x = p->x;
  if (p->y < b->min.y) b->min.y = p->y;
  if (p->z < b->min.z) b->min.z = p->z;
  if (p->x > b->max.x) b->max.x = p->x;
  if (p->y > b->max.y) b->max.y = p->y;
  if (p->z > b->max.z) b->max.z = p->z;
}
QR_RETAIL_PORT(0x001FFE08, GrowBoxByPoint);  // also known as `GrowBoxToPoint`

void MergeBBox(BoundingBox* b, const BoundingBox* o) {
  if (o->min.x < b->min.x) b->min.x = o->min.x;
  if (o->min.y < b->min.y) b->min.y = o->min.y;
  if (o->min.z < b->min.z) b->min.z = o->min.z;
  if (b->max.x < o->max.x) b->max.x = o->max.x;
  if (b->max.y < o->max.y) b->max.y = o->max.y;
  if (b->max.z < o->max.z) b->max.z = o->max.z;
}

void GrowBox(BoundingBox* b, f32 margin) {
  b->min.x -= margin;
  b->min.y -= margin;
  b->min.z -= margin;
  b->max.x += margin;
  b->max.y += margin;
  b->max.z += margin;
}

// One margin serves all three axes: v = (1, -3, 2) moves every side out by 3.
void GrowBoxByVector(BoundingBox* b, const Vector4* v) {
  f32 d = gm::Abs(v->x);
  if (gm::Abs(v->y) > d) d = gm::Abs(v->y);
  if (gm::Abs(v->z) > d) d = gm::Abs(v->z);
  GrowBox(b, d);
}

f32 GetMaxCoordDistInBB(const BoundingBox* b) {
  f32 d = b->max.x - b->min.x;
  const f32 dy = b->max.y - b->min.y, dz = b->max.z - b->min.z;
  if (dy > d) d = dy;
  if (dz > d) d = dz;
  return d;
}

// Compares low with the minimum and high with the maximum only, so the caller must pass low and
// high in order.
s32 BoxContainsRegion(const BoundingBox* b, const Vector4* low, const Vector4* high) {
  if (low->x <= b->min.x || low->y <= b->min.y || low->z <= b->min.z) return 0;
  if (high->x >= b->max.x || high->y >= b->max.y || high->z >= b->max.z) return 0;
  return 1;
}

void CreateBBoxFromModelMatrix(BoundingBox* b, const Matrix4x4* m) {
  // Copied first, since the reset on the next line overwrites the corners being read.
  const Vector4 lo = b->min, hi = b->max;
  CreateDefaultBBox(b);
  for (u32 k = 0; k < 8; ++k) {
    // Bits 0, 1 and 2 of k choose the high x, y and z: k = 5 gives (hi.x, lo.y, hi.z). Eight
    // corners are needed because a rotation can make any of them the extreme one.
    const Vector4 corner{(k & 1u) ? hi.x : lo.x, (k & 2u) ? hi.y : lo.y, (k & 4u) ? hi.z : lo.z,
                         1.0f};
    Vector4 t;
    MultiplyMatrixByVector(m, &corner, &t);
    GrowBoxByPoint(b, &t);
  }
}

void TriangleBox(BoundingBox* b, const Vector4* p0, const Vector4* p1, const Vector4* p2) {
  orve_vu0_triangle_bounds(GuestAddress(b), GuestAddress(p0), GuestAddress(p1), GuestAddress(p2));
}

void TriangleBounds(BoundingBox* b, const Vector4* p0, const Vector4* p1, const Vector4* p2) {
  orve_vu0_triangle_bounds(GuestAddress(b), GuestAddress(p0), GuestAddress(p1), GuestAddress(p2));
}

void GetBbox(const Vector4* points, s32 count, BoundingBox* b, const Matrix4x4* m) {
  orve_vu0_get_bbox(GuestAddress(points), static_cast<u32>(count), GuestAddress(b),
                    GuestAddress(m));
}

void PointsBox(const Vector4* points, u32 count, BoundingBox* b) {
  // The mask makes a count of 65,537 read as 1.
  orve_vu0_points_box(GuestAddress(points), count & 0xFFFFu, GuestAddress(b));
}

namespace {
f32 Axis(const Vector4& v, u32 axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
}  // namespace

s32 VolumeHoldsCell(const BoundingBox* a, const BoundingBox* b) {
  for (u32 k = 0; k < 3; ++k) {
    if (Axis(b->max, k) < Axis(a->min, k) || Axis(a->max, k) < Axis(b->min, k)) return 0;
  }
  for (u32 k = 0; k < 3; ++k) {
    // Strict on both sides, so a box sharing a side with a, or equal to it, answers 2.
    if (!(Axis(a->min, k) < Axis(b->min, k) && Axis(b->max, k) < Axis(a->max, k))) return 2;
  }
  return 1;
}

// Here t is the fraction of the box's own extent that may be ignored on an axis. With t = 0.1, a
// box 0..10 against a cell 5..20 overlaps by 5: more than 1, so not apart, but less than 9, so the
// answer is 2.
s32 CellHoldsBox(SceneryCell* cell, const Vector4* min, const Vector4* max, f32 t) {
  f32 overlap[3], extent[3];
  for (u32 k = 0; k < 3; ++k) {
    const f32 lo = Axis(*min, k), hi = Axis(*max, k);
    const f32 cell_lo = Axis(cell->min, k), cell_hi = Axis(cell->max, k);
    f32 o = 0.0f;
    if (lo < cell_hi && cell_lo < hi)
      o = (hi < cell_hi ? hi : cell_hi) - (lo > cell_lo ? lo : cell_lo);
    const f32 e = hi - lo;
    // A box with no extent on some axis has overlap 0 and limit 0, so it ends here with 0.
    if (o <= e * t) return 0;
    overlap[k] = o;
    extent[k] = e;
  }
  const f32 u = 1.0f - t;
  for (u32 k = 0; k < 3; ++k) {
    if (!(overlap[k] >= u * extent[k])) return 2;
  }
  return 1;
}

QR_RETAIL_PORT(0x001FA170, CreateBBoxFromModelMatrix);
QR_RETAIL_PORT(0x00201B90, TriangleBounds);
QR_RETAIL_PORT(0x001FA4B0, CellHoldsBox);
QR_RETAIL_PORT(0x001FA640, VolumeHoldsCell);
QR_RETAIL_PORT(0x001FFEA8, MergeBBox);
QR_RETAIL_PORT(0x001FFF48, CreateDefaultBBox);
QR_RETAIL_PORT(0x001FFF90, TriangleBox);
QR_RETAIL_PORT(0x001FFFB0, GrowBoxByVector);
QR_RETAIL_PORT(0x00200008, GetMaxCoordDistInBB);
QR_RETAIL_PORT(0x00200088, GrowBox);
QR_RETAIL_PORT(0x002000E0, BoxContainsRegion);
QR_RETAIL_PORT(0x00201BB8, PointsBox);
QR_RETAIL_PORT(0x00201BF0, GetBbox);
