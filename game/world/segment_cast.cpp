/*
 * Answers where a segment first meets something in a chunk, by narrowing it in two stages.
 * CheckCollision resolves the tree's arrays and starts one of two recursive walks, which use box
 * tests to reach leaves and then test each leaf's triangles. The full walk keeps its nearest hit
 * in a FullCast, the fast walk in the ray vector of a FastCast. FinishSegmentCast then cuts the
 * segment at that static hit and asks the placement grid only about the part before it, so an
 * instance can replace the static result only by being nearer. LineOfSight does the same by
 * shortening a move vector.
 */
#include "game/world/segment_cast.h"

#include "game/core/disk_pool.h"
#include "game/core/math/geometry.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"
#include "game/world/placement_grid.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kMostCastDepth = 256;  // two-child recursion: far inside the guest stack
constexpr f32 kPlaneSide = -0.0001f;
constexpr f32 kEdgeSide = 0.0001f;
// Only the front of the record is copied out; whatever the caller's triangle holds behind these
// bytes stays as it was.
constexpr u32 kTriangleCopyBytes = 52;

f32 None() { return gm::kLargeFloat; }
f32 Axis(const Vector4& v, s32 k) { return (&v.x)[k]; }

// The bits of the packed triangle from bit 54 up index its surface. One flag shared with the mask
// is enough, and a mask of 0 takes nothing. The leaves ask this before unpacking, so a filtered
// triangle costs no unpack.
bool Takes(const CollisionArrays& a, u32 index, u32 mask) {
  return (mask & CollisionSurfaceAt(static_cast<u32>(a.triangles[index] >> 54))->flags) != 0;
}

// Views the node in place as a box, which holds only while CollisionNode begins with min at +0 and
// max at +16.
const BoundingBox* NodeBox(const CollisionNode& n) {
  return reinterpret_cast<const BoundingBox*>(&n);
}

// State of one full cast, handed by pointer through the recursion. best only ever falls, and point
// and triangle are written in the same step, so they always describe the hit that best belongs to.
// CheckCollision fills the struct by position, so a change of field order must be made there too.
struct FullCast {
  CollisionArrays arrays;
  const Vector4* start;
  const Vector4* end;
  u32 mask;
  u32 budget;  // node visits left
  f32 best;
  Vector4* point;
  CollisionTriangle* triangle;
};

struct FastCast {
  CollisionArrays arrays;
  Vector4 start;
  Vector4 end;
  u32 mask;
  u32 budget;
  Vector4 ray;  // hit point x, y, z; best fraction at +12
};

// Tests the leaf's triangles in order and lowers c->best at each nearer one. An unreadable leaf or
// triangle is skipped and the cast goes on.
void FullLeaf(FullCast* c, u32 leaf) {
  u32 first = 0, count = 0;
  if (!CollisionLeafTriangles(c->arrays.data, c->arrays.leaves, leaf, &first, &count)) return;
  for (u32 k = first; k < first + count; ++k) {
    if (!Takes(c->arrays, k, c->mask)) continue;
    CollisionTriangle local;
    local.second = 0;
    if (!UnpackCollisionTriangle(c->arrays.data, c->arrays.triangles, c->arrays.vertices, k,
                                 &local))
      continue;
    Vector4 at;
    const f32 t = CheckTriangleIntersection(local.points, c->start, c->end, &at);
    // Written as negated less-than tests so that a NaN fraction is dropped as well. On a tie the
    // earlier triangle stays: with best at 0.4, a second hit at 0.4 changes nothing.
    if (!(t < None()) || !(t < c->best)) continue;
    c->best = t;
    if (c->point != nullptr) *c->point = at;
    if (c->triangle != nullptr) memcpy(c->triangle, &local, kTriangleCopyBytes);
  }
}

// Runs the ray kernel in overlapping halves: a triangle is started, the next one is filtered and
// unpacked, and only then is the first one finished into c->ray. Each start gets exactly one
// finish, and a leaf whose triangles are all filtered out calls neither.
void FastLeaf(FastCast* c, u32 leaf) {
  u32 first = 0, count = 0;
  if (!CollisionLeafTriangles(c->arrays.data, c->arrays.leaves, leaf, &first, &count)) return;
  CollisionTriangle local;
  bool started = false;
  // Goes from the last triangle to the first: first 10 and count 3 give k = 12, 11, 10. Counting n
  // down to 1 keeps the unsigned counter from wrapping below 0.
  for (u32 n = count; n > 0; --n) {
    const u32 k = first + n - 1;
    if (!Takes(c->arrays, k, c->mask)) continue;
    CollisionTriangle next;
    if (!UnpackCollisionTriangle(c->arrays.data, c->arrays.triangles, c->arrays.vertices, k, &next))
      continue;
    // The pending triangle must be finished before local is overwritten and the kernel is started
    // again, or its result would be lost.
    if (started) Platform::Math::FinishRayTriangle(&c->ray);
    local = next;
    Platform::Math::StartRayTriangle(local.points, &c->ray);
    started = true;
  }
  // The last triangle started has no successor in the loop to finish it.
  if (started) Platform::Math::FinishRayTriangle(&c->ray);
}

bool ValidChild(const CollisionArrays& a, s32 child) {
  return child >= 0 && static_cast<u32>(child) < a.data->node_count;
}

// One subtree of the full cast: every child whose box the segment enters, first then second.
void CheckCollisionRayCast(FullCast* c, s32 node, u32 depth) {
  // The budget starts at the node count, so links that form a loop still end. For an empty tree it
  // is 0, which makes this return come before nodes[0] is read.
  if (c->budget == 0 || depth >= kMostCastDepth) return;
  c->budget -= 1;
  const CollisionNode& n = c->arrays.nodes[node];
  // A negative first marks a leaf whose index is the complement: -1 is leaf 0, -5 is leaf 4.
  if (n.first < 0) {
    FullLeaf(c, ~static_cast<u32>(n.first));
    return;
  }
  const s32 children[2] = {n.first, n.second};
  for (s32 child : children) {
    if (!ValidChild(c->arrays, child)) continue;
    Vector4 entry;
    f32 fraction;
    // The entry point and fraction are not used to order or prune the children. Both may be
    // walked, and c->best alone decides which hit is nearest.
    if (CheckRayIsInsideVolume(NodeBox(c->arrays.nodes[child]), c->start, c->end, &entry,
                               &fraction) == 1) {
      CheckCollisionRayCast(c, child, depth + 1);
    }
  }
}

// One subtree of the fast cast: every child whose box the segment crosses.
void CheckCollisionRayCastFast(FastCast* c, s32 node, u32 depth) {
  if (c->budget == 0 || depth >= kMostCastDepth) return;
  c->budget -= 1;
  const CollisionNode& n = c->arrays.nodes[node];
  if (n.first < 0) {
    FastLeaf(c, ~static_cast<u32>(n.first));
    return;
  }
  const s32 children[2] = {n.first, n.second};
  for (s32 child : children) {
    if (!ValidChild(c->arrays, child)) continue;
    // Only yes or no is needed here, so this takes the box test that can stop at the first face
    // crossed.
    if (RayCrossesBox(NodeBox(c->arrays.nodes[child]), &c->start, &c->end) == 1)
      CheckCollisionRayCastFast(c, child, depth + 1);
  }
}

// The point at fraction t from a to b. w is set to 1 and not interpolated.
Vector4 Along(const Vector4& a, const Vector4& b, f32 t) {
  return Vector4{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), 1.0f};
}

// The same interpolation with two weights, which gives b's coordinates exactly at g = 1, where
// adding a rounded difference to a might not.
Vector4 Blend(const Vector4& a, const Vector4& b, f32 g) {
  const f32 h = 1.0f - g;
  return Vector4{a.x * h + b.x * g, a.y * h + b.y * g, a.z * h + b.z * g, 1.0f};
}

PlacementGrid* GridOf(const ChunkData* chunk) {
  return chunk != nullptr ? GuestPointer<PlacementGrid>(chunk->placement_grid) : nullptr;
}

// Looks at each axis by itself and not at the length, and the limit itself still counts as small.
bool Small(const Vector4& v) {
  const f32 e = gm::kZeroComponent;
  return gm::Abs(v.x) <= e && gm::Abs(v.y) <= e && gm::Abs(v.z) <= e;
}

// Puts a move and its query into the state of nothing found. Only the overflow bit is cleared; the
// other query flags keep their values.
void ResetMove(Vector4* move, PlacementQuery* q) {
  *move = *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  move->w = 1.0f;
  if (q == nullptr) return;
  q->distance = None();
  q->count = 0;
  q->hit = nullptr;
  q->words_12[kQueryFlags] &= ~kQueryOverflowed;
}

}  // namespace

// First half of a pair. FinishTriangleEdgeTests takes no triangle or segment, so it works on what
// the latest start left behind, and no other start may come between the two.
void StartTriangleEdgeTests(const Vector4* start, const Vector4* end, const Vector4* triangle,
                            f32* out2) {
  orve_vu0_start_triangle_edge_tests(GuestAddress(start), GuestAddress(end), GuestAddress(triangle),
                                     GuestAddress(out2));
}

void FinishTriangleEdgeTests(f32* out6) { orve_vu0_finish_triangle_edge_tests(GuestAddress(out6)); }

s32 Box_Contains(const BoundingBox* b, const Vector4* p) {
  return b->min.x <= p->x && p->x <= b->max.x && b->min.y <= p->y && p->y <= b->max.y &&
                 b->min.z <= p->z && p->z <= b->max.z
             ? 1
             : 0;
}

// Finds where the segment passes through one face's plane and then checks that place against the
// box's other two axes. The point and fraction are written before that last check, so they mean
// something only when the result is 1.
s32 FaceCrossing(const BoundingBox* box, const Vector4* s, const Vector4* e, const Vector4* dir,
                 s32 axis, f32 face, f32* fraction, Vector4* point) {
  const f32 a = Axis(*s, axis), b = Axis(*e, axis);
  // The face must lie strictly between the ends, so an end resting on the plane is no crossing.
  // Equal coordinates run parallel to the face and would divide by zero below.
  if (a == b || !((a < face && face < b) || (b < face && face < a))) return 0;
  // With a = 2, b = 10 and the face at 4, f is 2 / 8 = 0.25.
  const f32 f = (face - a) / (b - a);
  if (!(f >= 0.0f && f < 1.0f)) return 0;
  *point = Vector4{s->x + f * dir->x, s->y + f * dir->y, s->z + f * dir->z, 1.0f};
  *fraction = f;
  // The two axes that span the face: for axis 1 these are 2 and 0.
  const s32 u = (axis + 1) % 3, v = (axis + 2) % 3;
  const bool inside_u = Axis(box->min, u) < Axis(*point, u) && Axis(*point, u) < Axis(box->max, u);
  const bool inside_v = Axis(box->min, v) < Axis(*point, v) && Axis(*point, v) < Axis(box->max, v);
  return inside_u && inside_v ? 1 : 0;
}

namespace {

// True when both ends lie beyond the same face plane. False proves nothing, since a segment can
// still pass a corner, so the face tests must follow.
bool TriviallyApart(const BoundingBox* b, const Vector4* s, const Vector4* e) {
  if ((s->x < b->min.x && e->x < b->min.x) || (s->y < b->min.y && e->y < b->min.y) ||
      (s->z < b->min.z && e->z < b->min.z)) {
    return true;
  }
  return (s->x > b->max.x && e->x > b->max.x) || (s->y > b->max.y && e->y > b->max.y) ||
         (s->z > b->max.z && e->z > b->max.z);
}

// The six faces in the order min x, max x, min y, max y, min z, max z.
f32 FaceValue(const BoundingBox* b, s32 face) {
  // The half of the index is the axis and its parity picks min or max: face 3 is max y.
  return face % 2 == 0 ? Axis(b->min, face / 2) : Axis(b->max, face / 2);
}

}  // namespace

s32 CheckRayIsInsideVolume(const BoundingBox* box, const Vector4* s, const Vector4* e,
                           Vector4* entry, f32* fraction) {
  // Must come before the face tests, which would find only the way out for a start inside the box.
  if (Box_Contains(box, s) != 0) {
    *entry = *s;
    *fraction = 0.0f;
    return 1;
  }
  // This miss leaves entry and fraction unwritten, while a miss after the face loop leaves
  // fraction at the no-hit value.
  if (TriviallyApart(box, s, e)) return 0;
  *fraction = None();
  const Vector4 dir{e->x - s->x, e->y - s->y, e->z - s->z, 0.0f};
  // A segment passing through crosses two faces, and the smaller fraction is the entry: in at 0.2
  // and out at 0.6 gives 0.2.
  for (s32 face = 0; face < 6; ++face) {
    f32 f;
    Vector4 p;
    if (FaceCrossing(box, s, e, &dir, face / 2, FaceValue(box, face), &f, &p) == 1 &&
        f < *fraction) {
      *fraction = f;
      *entry = p;
    }
  }
  return *fraction < None() ? 1 : 0;
}

s32 RayCrossesBox(const BoundingBox* box, const Vector4* s, const Vector4* e) {
  if (Box_Contains(box, s) != 0 || Box_Contains(box, e) != 0) return 1;
  if (TriviallyApart(box, s, e)) return 0;
  const Vector4 dir{e->x - s->x, e->y - s->y, e->z - s->z, 0.0f};
  for (s32 face = 0; face < 6; ++face) {
    f32 f;
    Vector4 p;
    if (FaceCrossing(box, s, e, &dir, face / 2, FaceValue(box, face), &f, &p) == 1) return 1;
  }
  return 0;
}

// Rejects in two steps before it divides: first by the plane, then by the three edges. The point
// is written only after both have passed.
f32 CheckTriangleIntersection(const Vector4* tri, const Vector4* s, const Vector4* e,
                              Vector4* point) {
  f32 sides[2];
  StartTriangleEdgeTests(s, e, tri, sides);
  // Ends on the same side give a positive product and stop here, without the second half of the
  // edge tests.
  if (sides[0] * sides[1] > kPlaneSide) return None();
  f32 edges[6];
  FinishTriangleEdgeTests(edges);
  for (s32 k = 0; k < 3; ++k) {
    const f32 a = edges[2 * k], b = edges[2 * k + 1];
    // Two products of the same sign beyond the tolerance put the segment beside this edge. A value
    // within 0.0001 of zero never rejects: 0.5 with 0.00005 passes.
    if ((a > kEdgeSide && b > kEdgeSide) || (a < -kEdgeSide && b < -kEdgeSide)) return None();
  }
  Vector4 plane;
  PlaneThroughTriangle(&plane, &tri[0], &tri[1], &tri[2]);
  // Solves the plane equation along the segment. A start at 3 and an end at -1 give -3 / -4 =
  // 0.75. The plane test above has put the ends on opposite sides, which keeps the divisor away
  // from zero.
  const f32 t = -(plane.w + (plane.x * s->x + plane.y * s->y + plane.z * s->z)) /
                (plane.x * (e->x - s->x) + plane.y * (e->y - s->y) + plane.z * (e->z - s->z));
  *point = Along(*s, *e, t);
  return t;
}

s32 CheckCollision(CollisionData* data, const Vector4* start, const Vector4* end, u32 mask,
                   f32* fraction, Vector4* point, CollisionTriangle* triangle) {
  CollisionArrays arrays;
  const bool readable = ResolveCollisionArrays(data, &arrays);
  if (triangle != nullptr) {
    // An unreadable tree still builds the cast, with a budget of 0, so that the no-hit fraction
    // reaches the caller.
    FullCast c{arrays, start, end, mask, readable ? data->node_count : 0, None(), point, triangle};
    if (readable) CheckCollisionRayCast(&c, 0, 0);
    if (fraction != nullptr) *fraction = c.best;
    return c.best < None() ? 1 : 0;
  }
  if (!readable) return 0;
  FastCast c{arrays, *start, *end, mask, data->node_count, Vector4{0.0f, 0.0f, 0.0f, None()}};
  // Has to run before the first triangle is started, because the leaves pass the kernel only
  // triangles and the ray result, never the segment.
  Platform::Math::SetRay(&c.start, &c.end);
  CheckCollisionRayCastFast(&c, 0, 0);
  if (!(c.ray.w < None())) return 0;
  if (point != nullptr) *point = Vector4{c.ray.x, c.ray.y, c.ray.z, 1.0f};
  if (fraction != nullptr) *fraction = c.ray.w;
  return 1;
}

s32 GetCollisionCheck(ChunkData* chunk, const Vector4* start, const Vector4* end, u32 mask,
                      f32* fraction, Vector4* point, CollisionTriangle* triangle) {
  if (chunk == nullptr || chunk->collision_data == 0) return 0;
  return CheckCollision(GuestPointer<CollisionData>(chunk->collision_data), start, end, mask,
                        fraction, point, triangle);
}

s32 SegmentHitsInstances(ChunkData* chunk, const Vector4* start, const Vector4* end,
                         PlacementQuery* query, u32 kinds, f32* fraction, Vector4* point,
                         CollisionTriangle* hit) {
  PlacementGrid* grid = GridOf(chunk);
  if (grid == nullptr || query == nullptr) return 0;
  const Vector4 line[2] = {*start, *end};
  // The answer is query->distance, which the walk only lowers. The query must therefore arrive
  // with its distance reset, or an earlier, nearer distance would be reported for this segment.
  const f32 g = InstanceCellsRayCast(grid, line, kinds, query, hit);
  if (!(g >= 0.0f && g <= 1.0f)) return 0;
  if (fraction != nullptr) *fraction = g;
  if (point != nullptr) *point = Blend(*start, *end, g);
  return 1;
}

s32 FinishSegmentCast(ChunkData* chunk, const Vector4* start, const Vector4* end, s32 static_hit,
                      f32 t, PlacementQuery* query, u32 kinds, f32* fraction, Vector4* point,
                      CollisionTriangle* triangle) {
  if (static_hit == 0) {
    return SegmentHitsInstances(chunk, start, end, query, kinds, fraction, point, triangle);
  }
  // A static hit at the start leaves no room for an instance before it, so the grid is not asked.
  if (t <= 0.0f) {
    if (fraction != nullptr) *fraction = 0.0f;
    return 1;
  }
  const Vector4 hit = Along(*start, *end, t);
  PlacementGrid* grid = GridOf(chunk);
  f32 result = t;
  if (grid != nullptr && query != nullptr) {
    // Ending the line at the static hit means that any fraction from 0 to 1 is at least as near.
    // Without such a hit, the point and triangle of the static cast stand.
    const Vector4 line[2] = {*start, hit};
    const f32 g = InstanceCellsRayCast(grid, line, kinds, query, triangle);
    if (g >= 0.0f && g <= 1.0f) {
      if (point != nullptr) *point = Blend(*start, hit, g);
      // g counts along the shortened line and is scaled back to the whole segment: t = 0.5 and g =
      // 0.4 give 0.2.
      result = t * g;
    }
  }
  if (fraction != nullptr) *fraction = result;
  return 1;
}

s32 SegmentHitsAnything(ChunkData* chunk, const Vector4* start, const Vector4* end, u32 mask,
                        PlacementQuery* query, u32 kinds, f32* fraction, Vector4* point,
                        CollisionTriangle* triangle) {
  // Needs a start value because the fast cast writes no fraction on a miss.
  f32 local = None();
  const s32 hit = GetCollisionCheck(chunk, start, end, mask, &local, point, triangle);
  return FinishSegmentCast(chunk, start, end, hit, local, query, kinds, fraction, point, triangle);
}

s32 SegmentHitsTrianglesOrInstances(ChunkData* chunk, void* cache, const Vector4* start,
                                    const Vector4* end, PlacementQuery* query, u32 kinds,
                                    f32* fraction, Vector4* point, CollisionTriangle* triangle) {
  // The cache holds a count at +56, a cursor at +58, the current block at +60 and the first block
  // at +64. The walk moves the cache's own cursor and current block, so it must not run inside
  // another walk of the same cache.
  auto* bytes = static_cast<u8*>(cache);
  const u16 count = *reinterpret_cast<u16*>(bytes + 56);
  u16& cursor = *reinterpret_cast<u16*>(bytes + 58);
  u32& current = *reinterpret_cast<u32*>(bytes + 60);
  f32 best = None();
  if (count != 0) {
    cursor = 0;
    current = *reinterpret_cast<u32*>(bytes + 64);
    for (u32 k = 0; k < count && current != 0; ++k) {
      // A block has the next block's address at +0 and eight 64-byte slots from +16. Triangle 9 is
      // slot 1 of the second block, at +80.
      auto* t = GuestPointer<CollisionTriangle>(current + 16 + 64 * (k % 8));
      Vector4 at;
      const f32 f = CheckTriangleIntersection(t->points, start, end, &at);
      if (f < None() && f < best) {
        if (point != nullptr) *point = at;
        if (triangle != nullptr) memcpy(triangle, t, kTriangleCopyBytes);
        best = f;
      }
      cursor = static_cast<u16>(k + 1);
      if ((k + 1) % 8 == 0) current = *GuestPointer<u32>(current);
    }
  }
  return FinishSegmentCast(chunk, start, end, best < None() ? 1 : 0, best, query, kinds, fraction,
                           point, triangle);
}

s32 LineOfSight(ChunkData* chunk, const Vector4* start, Vector4* move, u32 mask,
                PlacementQuery* query, u32 kinds) {
  if (Small(*move)) {
    ResetMove(move, query);
    return 0;
  }
  const Vector4 end{start->x + move->x, start->y + move->y, start->z + move->z, start->w};
  s32 result = 0;
  if (chunk != nullptr && chunk->collision_data != 0) {
    Vector4 at;
    if (CheckCollision(GuestPointer<CollisionData>(chunk->collision_data), start, &end, mask,
                       nullptr, &at, nullptr) != 0) {
      *move = Vector4{at.x - start->x, at.y - start->y, at.z - start->z, 1.0f};
      result = 1;
    }
  }
  // Tested again because a start close to a surface can shrink the move to almost nothing. The
  // move and query are then reset, but the result stays 1.
  if (Small(*move)) {
    ResetMove(move, query);
    return result;
  }
  if (query == nullptr) return result;
  PlacementGrid* grid = GridOf(chunk);
  if (grid == nullptr) return result;
  const Vector4 line[2] = {
      Vector4{start->x, start->y, start->z, 1.0f},
      Vector4{start->x + move->x, start->y + move->y, start->z + move->z, 1.0f}};
  const f32 g = InstanceCellsRayCast(grid, line, kinds, query, nullptr);
  if (g >= 0.0f && g <= 1.0f) {
    // g applies to the move as already shortened: a move of 10 cut to 6 by the tree, with g = 0.5,
    // ends as 3.
    move->x *= g;
    move->y *= g;
    move->z *= g;
    result = 1;
  }
  return result;
}

QR_RETAIL_PORT(0x0027FD40, CheckCollision);
QR_RETAIL_PORT(0x00282730, GetCollisionCheck);
QR_RETAIL_PORT(0x0027FB58, CheckCollisionRayCast);
QR_RETAIL_PORT(0x0027FF80, CheckCollisionRayCastFast);
QR_RETAIL_PORT(0x00280C28, CheckTriangleIntersection);
QR_RETAIL_PORT(0x001F9C10, CheckRayIsInsideVolume);
QR_RETAIL_PORT(0x001F97E8, RayCrossesBox);
QR_RETAIL_PORT(0x001F8F00, Box_Contains);
QR_RETAIL_PORT(0x00282770, SegmentHitsInstances);
QR_RETAIL_PORT(0x00281C60, SegmentHitsAnything);
QR_RETAIL_PORT(0x002818E8, SegmentHitsTrianglesOrInstances);
QR_RETAIL_PORT(0x002811B0, LineOfSight);
QR_RETAIL_PORT(0x00293340, StartTriangleEdgeTests);
QR_RETAIL_PORT(0x002933E4, FinishTriangleEdgeTests);
