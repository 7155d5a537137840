/*
 * Collects the triangles of a chunk's collision data that touch a box, and files gathered
 * triangles into the contact set's two lists. One walk serves both gatherers: it queries the box
 * for leaves, filters their triangles by surface flags, bounds and an exact test, and hands
 * survivors to a callback that stores the unpacked triangle or the address of its packed word. The
 * leaf list is global, so a callback must not start another query.
 */
#include "game/world/triangle_gathering.h"

#include "game/core/disk_pool.h"
#include "game/core/math/geometry.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_set.h"
#include "game/platform/ports.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kSolidSurface = 0x00100000u;

f32 Value(const Vector4* plane, f32 x, f32 y, f32 z) {
  return ((plane->x * x + plane->y * y) + plane->z * z) + plane->w;
}

// Boxes that merely share a face overlap, since the comparisons are strict.
bool BoxesOverlap(const BoundingBox& q, const BoundingBox& t) {
  return !(q.max.x < t.min.x || q.max.y < t.min.y || q.max.z < t.min.z || t.max.x < q.min.x ||
           t.max.y < q.min.y || t.max.z < q.min.z);
}

// The walk shared by both gatherers: `take` is called with each touching triangle's index and
// answers false to stop.
template <typename Take>
void WalkTouching(CollisionData* data, const BoundingBox* box, u32 mask, Take take) {
  CollisionArrays a;
  if (!ResolveCollisionArrays(data, &a)) return;
  QueryCollisionBox(data, box);
  const s32 leaves = qr::guest::CollisionLeafCount();
  for (s32 l = 0; l < leaves && l < static_cast<s32>(kMostCollisionLeaves); ++l) {
    u32 first = 0, count = 0;
    const u32 leaf = static_cast<u32>(qr::guest::CollisionLeafList()[l]);
    if (!CollisionLeafTriangles(data, a.leaves, leaf, &first, &count)) continue;
    for (u32 k = first; k < first + count; ++k) {
      // The top 10 bits of the packed word are the surface index. Testing the flags here spares
      // the unpacking, and a mask of 0 lets nothing through.
      if ((mask & CollisionSurfaceAt(static_cast<u32>(a.triangles[k] >> 54))->flags) == 0) continue;
      CollisionTriangle t;
      if (!UnpackCollisionTriangle(data, a.triangles, a.vertices, k, &t)) continue;
      BoundingBox bounds;
      TriangleBounds(&bounds, &t.points[0], &t.points[1], &t.points[2]);
      // More than a shortcut: TriangleTouchesBox checks the triangle's plane and edges but not the
      // box's own axes, so a box just past a sharp corner can pass it.
      if (!BoxesOverlap(*box, bounds)) continue;
      if (TriangleTouchesBox(&t.points[0], &t.points[1], &t.points[2], box) == 0) continue;
      if (!take(a, k, t)) return;
    }
  }
}

CollisionData* ChunkCollision(ChunkData* chunk) {
  return chunk != nullptr ? GuestPointer<CollisionData>(chunk->collision_data) : nullptr;
}

}  // namespace

CollisionTriangle* GatheredTriangles() {
  return reinterpret_cast<CollisionTriangle*>(qr::guest::GatheredTriangles());
}

s32 GatherBoxTriangles(CollisionData* data, const BoundingBox* box, u32 mask,
                       CollisionTriangle* out, s32 capacity) {
  s32 written = 0;
  // The callback stores before it compares, so a capacity of 0 has to be turned away here. With
  // capacity 3, the third store makes `written` 3 and ends the walk.
  if (capacity <= 0) return 0;
  WalkTouching(data, box, mask, [&](const CollisionArrays&, u32, const CollisionTriangle& t) {
    memcpy(&out[written], &t, 50);
    written += 1;
    return written < capacity;
  });
  return written;
}

s32 FUN_0027f648(CollisionData* data, const BoundingBox* box, u32 mask, u32* out, s32 capacity) {
  s32 written = 0;
  if (capacity <= 0) return 0;
  WalkTouching(data, box, mask, [&](const CollisionArrays& a, u32 k, const CollisionTriangle&) {
    // Points into the collision data itself, so the address holds only while that data stays in
    // place.
    out[written] = GuestAddress(&a.triangles[k]);
    written += 1;
    return written < capacity;
  });
  return written;
}

s32 TriangleTouchesBox(const Vector4* p0, const Vector4* p1, const Vector4* p2,
                       const BoundingBox* box) {
  Vector4 plane;
  PlaneThroughTriangle(&plane, p0, p1, p2);
  if (PlaneCrossesBox(box, &plane) == 0) return 0;
  const Vector4 n{plane.x, plane.y, plane.z, 0.0f};
  if (OutsideEdge(p0, p1, p2, &n, box) == 1 || OutsideEdge(p1, p2, p0, &n, box) == 1) return 0;
  return OutsideEdge(p2, p0, p1, &n, box) == 1 ? 0 : 1;
}

s32 PlaneCrossesBox(const BoundingBox* box, const Vector4* plane) {
  const Vector4& lo = box->min;
  const Vector4& hi = box->max;
  const f32 corners[8][3] = {{lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z},
                             {lo.x, lo.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                             {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}};
  bool above = false, below = false;
  for (const auto& c : corners) {
    // A corner exactly on the plane counts as below: for the plane z = 0 facing up, a box from 0
    // to 1 crosses it and a box from -1 to 0 does not.
    if (Value(plane, c[0], c[1], c[2]) > 0.0f) {
      above = true;
    } else {
      below = true;
    }
    if (above && below) return 1;
  }
  return 0;
}

s32 OutsideEdge(const Vector4* a, const Vector4* b, const Vector4* c, const Vector4* n,
                const BoundingBox* box) {
  // Stepping from a along the normal gives a third point, so the side plane holds the edge and
  // stands upright on the triangle.
  const Vector4 q{a->x + n->x, a->y + n->y, a->z + n->z, 1.0f};
  Vector4 side;
  // An edge that gives no plane separates nothing, so the answer leans towards touching.
  if (PlaneThroughTriangle(&side, a, b, &q) == 0) return 0;
  // c is the triangle's remaining vertex; putting it on the negative side makes the test
  // independent of winding.
  if (PlaneValue(&side, c) > 0.0f) side = Vector4{-side.x, -side.y, -side.z, -side.w};
  const Vector4& lo = box->min;
  const Vector4& hi = box->max;
  const f32 corners[8][3] = {{hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, lo.y, hi.z},
                             {lo.x, lo.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                             {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}};
  for (const auto& k : corners) {
    // One corner on the inner side is enough to answer 0. Corners exactly on the plane count as
    // outside, so a box that only meets the edge's plane is separated.
    if (Value(&side, k[0], k[1], k[2]) < 0.0f) return 0;
  }
  return 1;
}

void AddGatheredTriangles(ContactSet* set, s32 count, const CollisionHull* hull) {
  const CollisionTriangle* gathered = GatheredTriangles();
  for (s32 i = 0; i < count && i < kGatheredTriangles; ++i) {
    const CollisionTriangle* r = &gathered[i];
    const bool solid = (GetTriangleSurface(r)->flags & kSolidSurface) != 0;
    VolumeList* list = solid ? &set->a : &set->b;
    const s32 n = list->count;
    // Skips rather than stops, because later triangles may belong to the other list, which can
    // still have room.
    if (n < 0 || n >= static_cast<s32>(kVolumesPerList)) continue;  // the appender refuses it too
    if (!solid) list->volumes[n].owner = 0;
    // Written before AddTriangleContact, at the index read from the count, so the copy and the
    // appended volume share one index.
    memcpy(&list->triangles[n], r, 52);
    AddTriangleContact(set, r, hull, solid ? 1u : 0u);
  }
}

s32 FUN_002828b8(ChunkData* chunk, const BoundingBox* box, u32 mask, CollisionTriangle* out,
                 s32 capacity) {
  CollisionData* data = ChunkCollision(chunk);
  return data != nullptr ? GatherBoxTriangles(data, box, mask, out, capacity) : 0;
}

s32 FUN_002828f0(ChunkData* chunk, const BoundingBox* box, u32 mask, u32* out, s32 capacity) {
  CollisionData* data = ChunkCollision(chunk);
  return data != nullptr ? FUN_0027f648(data, box, mask, out, capacity) : 0;
}

u32 FUN_00282928(ChunkData* chunk) {
  CollisionData* data = ChunkCollision(chunk);
  // An answer of 0 stands for both no chunk and no collision data.
  if (data == nullptr) return 0;
  return GuestAddress(GetReadDiskDataPosition_(GetDiskManager_(), &data->vertices));
}

QR_RETAIL_PORT(0x001F8F98, PlaneCrossesBox);
QR_RETAIL_PORT(0x0027F3F8, GatherBoxTriangles);
QR_RETAIL_PORT(0x0027F648, FUN_0027f648);
QR_RETAIL_PORT(0x00280E20, TriangleTouchesBox);
QR_RETAIL_PORT(0x002828B8, FUN_002828b8);
QR_RETAIL_PORT(0x002828F0, FUN_002828f0);
QR_RETAIL_PORT(0x00282928, FUN_00282928);
