/*
 * Works on convex hulls whose arrays all sit in one data block, found by adding the header's byte
 * offsets to the block's address. The bounds, side and support queries read the points through a
 * matrix and leave the hull unchanged; TransformHull alone moves the stored points and rebuilds
 * the planes. The queries are linear scans over points, faces or edges, bounded by the header's
 * counts, and no index is checked against the block.
 */
#include "game/world/collision_hull.h"

#include "game/core/checked_alloc.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/world/query_volume.h"

namespace {

constexpr f32 kInsideTolerance = 5e-5f;


// The smaller of two values; a NaN gives way to the other.
f32 MinOf(f32 a, f32 b) {
  // Only a NaN differs from itself. With two NaNs the result is NaN, which loses the comparison in
  // HullSupportEdge, so that edge is passed over.
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}

}  // namespace

CollisionHull* InitHull(CollisionHull* hull) {
  memset(hull, 0, sizeof(CollisionHull));
  return hull;
}

// The block goes first, since its address is in the header. That address is not cleared, so a
// header that lives on needs InitHull before it is used or destroyed again.
void HullDestroy(CollisionHull* hull, u32 flags) {
  if (hull->data != 0) MemoryDeallocate_(GuestPointer<void>(hull->data));
  if ((flags & 1u) != 0) MemoryDeallocate2_(hull);
}

void HullCopy(CollisionHull* dst, const CollisionHull* src) {
  // An empty block is no block: the heap answers 0 for 0 bytes.
  void* data = src->data_size == 0 ? nullptr : QR_ALLOCATE2(src->data_size, "HullCopy");
  if (src->data_size != 0 && data == nullptr) {
    InitHull(dst);
    return;
  }
  // These 24 bytes end with `surface`, just before `data_size`, so the source's block address
  // never gets into the copy. The offsets count from the start of a block and hold in the new one
  // unchanged.
  memcpy(dst, src, 24);
  dst->data_size = src->data_size;
  if (data != nullptr && src->data != 0) {
    memcpy(data, GuestPointer<void>(src->data), src->data_size);
  }
  dst->data = GuestAddress(data);
}

Vector4* HullVertex(const CollisionHull* hull, u32 n) {
  return GuestPointer<Vector4>(hull->data + 16 * n);
}
Vector4* HullPlane(const CollisionHull* hull, u32 n) {
  // Offsets are in bytes: with 8 points the planes start at 128, and plane 2 is at 128 + 32 = 160.
  return GuestPointer<Vector4>(hull->data + hull->plane_offset + 16 * n);
}
Vector4* HullEdgeDirections(const CollisionHull* hull) {
  return GuestPointer<Vector4>(hull->data + hull->edge_direction_offset);
}
Vector4* HullFaceNormals(const CollisionHull* hull) {
  return GuestPointer<Vector4>(hull->data + hull->face_normal_offset);
}

void TransformHull(CollisionHull* hull, const Matrix4x4* m) {
  for (u32 i = 0; i < hull->point_count; ++i) {
    MultiplyMatrixByVector(m, HullVertex(hull, i), HullVertex(hull, i));
  }
  // The planes come after the points because they are built from the moved corners. Byte 0 of a
  // face list is its corner count, so the corners start at `c[1]`, and a face must have at least
  // three.
  for (u32 k = 0; k < hull->face_count; ++k) {
    const u8* c = HullFaceList(hull, k);
    PlaneThroughTriangle(HullPlane(hull, k), HullVertex(hull, c[1]), HullVertex(hull, c[2]),
                         HullVertex(hull, c[3]));
  }
}

void GetHullBoundingBox(const CollisionHull* hull, const Matrix4x4* m, BoundingBox* box) {
  if (hull->point_count == 0) {
    CreateDefaultBBox(box);
    return;
  }
  GetBbox(HullVertex(hull, 0), hull->point_count, box, m);
}

void GetHullBounds(const CollisionHull* hull, const Matrix4x4* m, BoxVolume* volume) {
  BoundingBox box;
  GetHullBoundingBox(hull, m, &box);
  SetBox(volume, &box.min, &box.max);
}

void GetBBFromModelColData(const CollisionHull* hull, BoundingBox* box) {
  if (hull->point_count == 0) {
    CreateDefaultBBox(box);
    return;
  }
  PointsBox(HullVertex(hull, 0), hull->point_count, box);
}

// The hull is convex, so one plane with the point in front of it is enough to reject.
s32 IsPointInsideHull(const CollisionHull* hull, const Vector4* p) {
  for (u32 k = 0; k < hull->face_count; ++k) {
    if (PlaneSide(HullPlane(hull, k), p, kInsideTolerance) == 1) return 0;
  }
  return 1;
}

// The matrix leads into the hull's frame, the opposite way to the one HullSupportPoint takes,
// which carries hull points out.
s32 IsPointInsideHullAt(const CollisionHull* hull, const Vector4* p, const Matrix4x4* m) {
  Vector4 local;
  MultiplyMatrixByVector(m, p, &local);
  return IsPointInsideHull(hull, &local);
}

s32 HullSideOfPlane(const CollisionHull* hull, const Matrix4x4* m, const Vector4* plane) {
  bool front = false, behind = false;
  for (u32 i = 0; i < hull->point_count; ++i) {
    Vector4 p;
    MultiplyMatrixByVector(m, HullVertex(hull, i), &p);
    // For the plane (0, 1, 0) with w -2, a point at y 5 gives 3 and is in front, y 1 gives -1 and
    // is behind, and y 2 gives 0 and counts as front.
    if (plane->w + gm::Dot3(plane, &p) < 0.0f) {
      behind = true;
    } else {
      front = true;
    }
    if (front && behind) return 0;
  }
  return front ? 1 : -1;
}

void HullSupportPoint(const CollisionHull* hull, const Matrix4x4* m, const Vector4* d,
                      Vector4* out) {
  f32 best = -gm::kLargeFloat;
  for (u32 i = 0; i < hull->point_count; ++i) {
    Vector4 p;
    MultiplyMatrixByVector(m, HullVertex(hull, i), &p);
    const f32 along = gm::Dot3(&p, d);
    // Only the order of the projections matters, so `d` need not be unit length. `out` is written
    // during the scan and must not be the same vector as `d`.
    if (along > best) {
      *out = p;
      best = along;
    }
  }
}

void HullSupportEdge(const CollisionHull* hull, const Matrix4x4* m, const Vector4* d,
                     Vector4* first, Vector4* second) {
  f32 best = -gm::kLargeFloat;
  for (u32 k = 0; k < hull->edge_count; ++k) {
    const u8* e = HullEdge(hull, k);
    Vector4 a, b;
    MultiplyMatrixByVector(m, HullVertex(hull, e[0]), &a);
    MultiplyMatrixByVector(m, HullVertex(hull, e[1]), &b);
    // Scoring by the lower end favours an edge lying square to the direction: ends at 3 and 3
    // score 3 and beat ends at 5 and 1, which score 1.
    const f32 score = MinOf(gm::Dot3(&a, d), gm::Dot3(&b, d));
    if (score > best) {
      *first = a;
      *second = b;
      best = score;
    }
  }
}

QR_RETAIL_PORT(0x00200550, InitHull);
QR_RETAIL_PORT(0x00200590, HullDestroy);
QR_RETAIL_PORT(0x002005E0, HullCopy);
QR_RETAIL_PORT(0x00200908, GetHullBounds);
QR_RETAIL_PORT(0x00200950, GetHullBoundingBox);
QR_RETAIL_PORT(0x00200998, GetBBFromModelColData);
QR_RETAIL_PORT(0x002009D8, TransformHull);
QR_RETAIL_PORT(0x00200B70, HullSideOfPlane);
QR_RETAIL_PORT(0x00200C80, IsPointInsideHull);
QR_RETAIL_PORT(0x00200D28, IsPointInsideHullAt);
QR_RETAIL_PORT(0x00200DD8, HullSupportPoint);
QR_RETAIL_PORT(0x00200EC0, HullSupportEdge);
QR_RETAIL_PORT(0x00201050, HullVertex);
QR_RETAIL_PORT(0x00201060, HullPlane);
QR_RETAIL_PORT(0x00201078, HullEdgeDirections);
QR_RETAIL_PORT(0x00201088, HullFaceNormals);
