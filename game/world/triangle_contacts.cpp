/*
 * Tests spheres, ellipsoids and hulls against collision geometry and works out how to push them
 * clear, along with surface steering and a least-overlap search. The sphere test tries the face,
 * then an edge, then a vertex; the ellipsoid test reaches it by squeezing the triangle into a
 * space where the ellipsoid is a unit sphere. The hull check instead fills the global contact set,
 * tests a point against its volumes and closes the set before returning.
 */
#include "game/world/triangle_contacts.h"

#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/physics/body_math.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_set.h"
#include "game/physics/volume_planes.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_surface.h"

namespace {

constexpr f32 kFaceTolerance = 0.001f;
constexpr f32 kHullCheckExtent = 0.00005f;

Vector4 Sub(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}
Vector4 Scaled(const Vector4& v, f32 k) { return Vector4{v.x * k, v.y * k, v.z * k, 1.0f}; }

// Edge k's outward side plane: normalised unless it is a sliver's, offset through P_k.
Vector4 SidePlane(const Vector4* p, s32 k, const Vector4& n) {
  Vector4 m = physics::Cross(Sub(p[(k + 1) % 3], p[k]), n);
  const f32 l = gm::LengthSquared3(&m);
  if (l > gm::kNormaliseEps) m = Scaled(m, 1.0f / gm::Sqrt(l));
  // Comes after the scaling, because Scaled resets w to 1 and the offset must match the final
  // normal.
  m.w = -physics::Dot3(m, p[k]);
  return m;
}

bool OutsideBox(const BoundingBox& b, const Vector4& c, f32 r) {
  return c.x + r < b.min.x || c.y + r < b.min.y || c.z + r < b.min.z || b.max.x < c.x - r ||
         b.max.y < c.y - r || b.max.z < c.z - r;
}

// The edge whose region holds the centre, or -1.
s32 EdgeRegion(const Vector4* p, const Vector4& c, const f32* side, Vector4* unit) {
  for (s32 k = 0; k < 3; ++k) {
    if (!(side[k] > 0.0f)) continue;
    Vector4 u = Sub(p[(k + 1) % 3], p[k]);
    u = Scaled(u, RSQRT_n32(&u, gm::kNormaliseEps));
    const f32 uc = physics::Dot3(u, c);
    // The centre's projection must fall strictly between the edge's ends: on an edge from 0 to 4,
    // a projection of 3 passes, while 5 leaves the centre to another edge or a vertex.
    if (uc - physics::Dot3(u, p[k]) > 0.0f && uc - physics::Dot3(u, p[(k + 1) % 3]) < 0.0f) {
      *unit = u;
      return k;
    }
  }
  return -1;
}

s32 NearestVertex(const Vector4* p, const Vector4& c) {
  f32 d[3];
  for (s32 k = 0; k < 3; ++k) {
    const Vector4 g = Sub(p[k], c);
    d[k] = physics::Dot3(g, g);
  }
  // Ties go to the lower index: squared distances 4, 1, 1 fail the strict test for 2 and choose 1.
  const s32 v = d[2] < d[0] && d[2] < d[1] ? 2 : d[1] < d[0] ? 1 : 0;
  return d[v] < gm::kLargeFloat ? v : -1;
}

}  // namespace

s32 SphereTouchesTriangle(const CollisionTriangle* triangle, const Vector4* centre, Vector4* out,
                          f32 r) {
  const Vector4* p = triangle->points;
  const Vector4 c = *centre;
  BoundingBox bounds;
  TriangleBounds(&bounds, &p[0], &p[1], &p[2]);
  if (OutsideBox(bounds, c, r)) return 0;
  Vector4 plane;
  PlaneThroughTriangle(&plane, &p[0], &p[1], &p[2]);
  const f32 dist = PlaneValue(&plane, &c);
  if (dist > r || dist < -r) return 0;
  f32 side[3];
  for (s32 k = 0; k < 3; ++k) {
    const Vector4 m = SidePlane(p, k, plane);
    side[k] = PlaneValue(&m, &c);
  }
  if (side[0] < kFaceTolerance && side[1] < kFaceTolerance && side[2] < kFaceTolerance) {
    // Lands the centre at distance -r whichever side it began on: with r 1, a distance of 0.25
    // moves it by 1.25 and -0.25 by 0.75.
    const f32 k = dist + r;
    if (out != nullptr)
      *out = Vector4{c.x - plane.x * k, c.y - plane.y * k, c.z - plane.z * k, c.w};
    return 1;
  }
  if (side[0] > r || side[1] > r || side[2] > r) return 0;
  Vector4 u;
  const s32 edge = EdgeRegion(p, c, side, &u);
  if (edge >= 0) {
    const Vector4 v = Sub(p[edge], c);
    const f32 along = physics::Dot3(u, v);
    Vector4 g{v.x - u.x * along, v.y - u.y * along, v.z - u.z * along, 1.0f};
    const f32 g2 = physics::Dot3(g, g);
    if (!(r * r > g2)) return 0;
    // The factor is (length - r) / length, negative here, so the centre backs away from the edge:
    // 0.6 away with r 1, it moves 0.4 and ends 1 away.
    const f32 k = RSQRT_n32(&g, gm::kNormaliseEps) * (gm::Sqrt(g2) - r);
    if (out != nullptr) *out = Vector4{c.x + g.x * k, c.y + g.y * k, c.z + g.z * k, c.w};
    return 1;
  }
  const s32 vertex = NearestVertex(p, c);
  if (vertex < 0) return 0;
  const Vector4& q = p[vertex];
  Vector4 g = Sub(q, c);
  if (!(r * r > physics::Dot3(g, g))) return 0;
  // Measured from the vertex, not the centre: the result lies r from it, on the centre's side.
  const f32 k = RSQRT_n32(&g, gm::kNormaliseEps) * r;
  if (out != nullptr) *out = Vector4{q.x - g.x * k, q.y - g.y * k, q.z - g.z * k, q.w};
  return 1;
}

s32 EllipsoidTouchesTriangle(const CollisionTriangle* triangle, const Matrix4x4* frame,
                             Vector4* out, f32 rx, f32 ry, f32 rz) {
  Matrix4x4 inverse = *frame;
  VuInvertRigidInPlace(&inverse);
  CollisionTriangle local;
  memcpy(&local, triangle, 52);
  Matrix4x4 scale;
  InitIdentityMatrix(&scale);
  scale.m[0] = 1.0f / rx;
  scale.m[5] = 1.0f / ry;
  scale.m[10] = 1.0f / rz;
  for (Vector4& q : local.points) {
    // Into the frame first, then divided by the radii, because the radii run along the frame's
    // axes. With rx 0.5, a local x of 0.5 becomes 1, the unit sphere's surface.
    MultiplyMatrixByVector(&inverse, &q, &q);
    MultiplyMatrixByVector(&scale, &q, &q);
  }
  const Vector4* origin = reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  const s32 hit = SphereTouchesTriangle(&local, origin, out, 1.0f);
  if (hit != 0 && out != nullptr) {
    // Undone in reverse order, radii before frame. The move was found in the squeezed space, so
    // with unequal radii it need not follow the triangle's world normal.
    out->x *= rx;
    out->y *= ry;
    out->z *= rz;
    MultiplyMatrixByVector(frame, out, out);
  }
  return hit;
}

void AccelerateOnSurface(const CollisionSurface* s, Vector4* velocity, const Vector4* desired,
                         const Vector4* normal, f32 dt) {
  const f32 acceleration = s->physical[0], slide = s->physical[5], limit = s->physical[6];
  f32 ax = 0.0f, az = 0.0f;
  if (slide > 0.0f && normal->y < limit) {
    const Vector4 h{normal->x, 0.0f, normal->z, 1.0f};
    const f32 k = RSQRT_n32(&h, gm::kNormaliseEps);
    // The slide grows with the tilt and is full from a horizontal part of 0.5: 0.3 gives a weight
    // of 0.6, 0.7 gives 1.
    f32 w = 2.0f * gm::Sqrt(normal->x * normal->x + normal->z * normal->z);
    if (w > 1.0f) w = 1.0f;
    ax = slide * k * h.x * w;
    az = slide * k * h.z * w;
  }
  // Added before the gap is measured, so the steering below works against the slide as well.
  velocity->x += ax * dt;
  velocity->z += az * dt;
  const Vector4 q{desired->x - velocity->x + s->vector.x, 0.0f,
                  desired->z - velocity->z + s->vector.z, 1.0f};
  const f32 length = gm::Sqrt(gm::LengthSquared3(&q));
  if (length != 0.0f) {
    f32 step = acceleration * dt;
    // Stops the step from overshooting: acceleration 10 over 0.1 allows 1, but a gap of 0.4 is
    // closed by 0.4.
    if (step > length) step = length;
    const f32 k = RSQRT_n32(&q, gm::kNormaliseEps);
    velocity->x += step * q.x * k;
    velocity->z += step * q.z * k;
  }
  velocity->y = desired->y;
}

s32 HullOverlaps(ChunkData* chunk, const CollisionHull* hull, const Vector4* position, u32,
                 u32 f1, u32 f2, u32 f3, u32* values, s32 capacity, s32* count, Vector4* push) {
  if (chunk == nullptr) return 0;
  ContactSet* set = BeginContacts();
  Vector4 extent{kHullCheckExtent, kHullCheckExtent, kHullCheckExtent, 1.0f};
  if (count != nullptr) *count = 0;
  if (push != nullptr) *push = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  GatherTriangleContacts(set, chunk, position, &extent, hull);
  u32 mask = f1;
  GatherInstanceContacts(set, chunk, position, &extent, &mask, GuestPointer<const u32>(f2),
                         static_cast<s32>(f3), hull);
  s32 hits = 0;
  // Walks list a alone, which is where AddGatheredTriangles puts the solid triangles.
  for (s32 i = 0; i < set->a.count && i < static_cast<s32>(kVolumesPerList); ++i) {
    const ContactVolume* v = &set->a.volumes[i];
    if ((v->kind & kVolumeSphere) != 0) continue;
    s32 scratch = -1;
    if (PointInsidePlanes(v, position, &scratch, 0.0f) == 0) continue;
    if (push != nullptr) {
      Vector4 out;
      PushOutOfSpaceAgain(v, position, &out);
      push->x += out.x;
      push->y += out.y;
      push->z += out.z;
    }
    hits += 1;
    if ((v->kind & kVolumeHull) != 0 && values != nullptr && count != nullptr) {
      if (*count < capacity) values[(*count)++] = v->owner;  // the owner word, copied as it is
      // A full list ends the whole walk, so `push` sums just the volumes met up to here.
      if (*count >= capacity) break;
    }
  }
  // The loop leaves by break, not return, so that the set opened by BeginContacts gets closed.
  EndContacts();
  if (push != nullptr) {
    const f32 k = RSQRT_n32(push, gm::kNormaliseEps);
    push->x *= k;
    push->y *= k;
    push->z *= k;
  }
  return hits != 0 ? 1 : 0;
}

s32 LeastOverlap(const void* groups, s32 group_count, s32 sixteen, const Vector4* axes,
                 s32 axis_count, Vector4* axis_out, Vector4* plane_out, s32* index_out) {
  // Holds the overlap negated, so the largest value is the smallest overlap. For a range of -3 to
  // 0.5, lo sets -3, then -hi, -0.5, replaces it and the hi side is chosen. Ties keep the earlier
  // axis.
  f32 best = -gm::kLargeFloat;
  for (s32 j = 0; j < axis_count; ++j) {
    const Vector4& a = axes[j];
    f32 range[2];
    if (sixteen != 0) {
      SixteenGroupsRange(groups, &a, range);
    } else {
      GroupsRange(groups, group_count, &a, range);
    }
    const f32 lo = range[0], hi = range[1];
    // A range ending exactly at 0 still overlaps. Earlier axes may already have written the
    // outputs, so they mean something only after an answer of 1.
    if (lo > 0.0f || hi < 0.0f) return 0;
    if (lo > best) {
      *index_out = j;
      *axis_out = Vector4{a.x * lo, a.y * lo, a.z * lo, a.w};
      *plane_out = Vector4{-a.x, -a.y, -a.z, lo};
      best = lo;
    }
    if (-hi > best) {
      *index_out = j;
      *axis_out = Vector4{a.x * hi, a.y * hi, a.z * hi, a.w};
      *plane_out = Vector4{a.x, a.y, a.z, -hi};
      best = -hi;
    }
  }
  return 1;
}

QR_RETAIL_PORT(0x0027EB40, AccelerateOnSurface);
QR_RETAIL_PORT(0x002801D8, SphereTouchesTriangle);
QR_RETAIL_PORT(0x00280AB0, EllipsoidTouchesTriangle);
QR_RETAIL_PORT(0x002814B8, HullOverlaps);
