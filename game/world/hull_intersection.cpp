/*
 * Tests convex hulls against each other by projecting their points on candidate axes, and spheres
 * by sorting the centre into a face, edge or corner region. HullsTouch reduces two placements to
 * one relative matrix for HullsIntersect, which brings B's points into A's frame once and stops at
 * the first axis that separates. EllipsoidTouchesHull squeezes space until the ellipsoid is a unit
 * sphere, runs SphereInPlanes there and maps the push back. SphereInPlanes takes its planes and
 * points as arguments so that both the hull's own arrays and the squeezed copies can be used.
 */
#include "game/world/hull_intersection.h"

#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/platform/imports.h"
#include "game/platform/math_imports.h"
#include "game/platform/ports.h"
#include "game/world/hull_builder.h"

namespace {


struct Interval {
  f32 min;
  f32 max;
};

Interval Project(const Vector4* points, u32 count, const Vector4* axis) {
  // Starts inverted so that the first point sets both ends; with no points it stays inverted, min
  // above max.
  Interval r{gm::kLargeFloat, -gm::kLargeFloat};
  for (u32 i = 0; i < count; ++i) {
    const f32 s = gm::Dot3(&points[i], axis);
    if (s < r.min) r.min = s;
    if (s > r.max) r.max = s;
  }
  return r;
}

// Keeps every index into the fixed scratch arrays below kHullScratch.
u32 Scratch(u32 count) { return count < kHullScratch ? count : kHullScratch; }
// The directions and normals a test tries, at most what a hull may hold (the reader and the
// builder cap them so): every pair of two hulls' directions is tried.
u32 Directions(const CollisionHull* h) {
  return h->edge_direction_count < kHullBuilderDirections ? h->edge_direction_count
                                                          : kHullBuilderDirections;
}
u32 Normals(const CollisionHull* h) {
  return h->face_normal_count < kHullBuilderFaces ? h->face_normal_count : kHullBuilderFaces;
}

// Strictly apart along the axis; a comparison with NaN does not separate.
bool Separates(const CollisionHull* a, const Vector4* points, u32 count, const Vector4* axis) {
  // The axis need not have unit length, since both intervals scale alike. Intervals that only
  // touch are not apart: [0, 1] and [1, 2] compare 1 < 1, which is false.
  const Interval ia = Project(HullVertex(a, 0), a->point_count, axis);
  const Interval ib = Project(points, count, axis);
  if (ia.min < ib.min) return ia.max < ib.min;
  if (ia.min >= ib.min) return ib.max < ia.min;
  return false;
}

bool EdgeAxesSeparate(const CollisionHull* a, const CollisionHull* b, const Matrix4x4* rel,
                      const Vector4* points, u32 count) {
  const Vector4* da = HullEdgeDirections(a);
  const Vector4* db = HullEdgeDirections(b);
  for (u32 i = 0; i < Directions(a); ++i) {
    for (u32 j = 0; j < Directions(b); ++j) {
      Vector4 r;
      // Both factors of the cross product must be in one frame, so B's direction is taken into A's
      // first.
      TransformVector_(rel, &db[j], &r);
      const Vector4 axis{da[i].y * r.z - da[i].z * r.y, da[i].z * r.x - da[i].x * r.z,
                         da[i].x * r.y - da[i].y * r.x, 1.0f};
      // Near-parallel edges give a cross product of almost no length, whose projections would be
      // rounding noise; the negated comparison skips a NaN length too.
      if (!(gm::LengthSquared3(&axis) > gm::kNormaliseEps)) continue;
      if (Separates(a, points, count, &axis)) return true;
    }
  }
  return false;
}

// The face nearest the centre from inside: the push along its normal.
void PushAlongFace(const Vector4* plane, f32 distance, f32 r, Vector4* out) {
  // The plane distance is negative inside and positive outside, and the push ends with the centre
  // r outside the plane. With r 0.5, a centre at -0.2 moves 0.7 and one at 0.3 moves 0.2. This
  // needs a plane normal of unit length.
  const f32 k = r - distance;
  *out = Vector4{k * plane->x, k * plane->y, k * plane->z, 1.0f};
}

// Whether the centre lies over face k: on or inside every side plane of its edges.
bool OverFace(const CollisionHull* hull, u32 k, const Vector4* plane, const Vector4* points,
              const Vector4* c) {
  // A face list is its corner count followed by that many point indices.
  const u8* list = HullFaceList(hull, k);
  const u32 n = list[0];
  for (u32 j = 0; j < n; ++j) {
    const Vector4& p = points[list[1 + j]];
    // The remainder closes the loop: with n 4, j 3 pairs the fourth corner with the first.
    const Vector4& q = points[list[1 + (j + 1) % n]];
    // Lifting p along the face normal gives a third point, so the side plane holds the edge and
    // stands upright on the face. Its sign follows the corner order, so the lists must wind
    // consistently.
    const Vector4 up{p.x + plane->x, p.y + plane->y, p.z + plane->z, 1.0f};
    Vector4 side;
    PlaneFromTriangle(&side, &p, &q, &up);
    if (side.w + gm::Dot3(&side, c) > 0.0f) return false;
  }
  return true;
}

// The nearest edge whose span holds the centre's projection, closer than r: the push away from it.
bool PushFromEdge(const CollisionHull* hull, const Vector4* points, const Vector4* c, f32 r,
                  Vector4* out) {
  // Starting at r squared admits only edges strictly closer than r, and each one found narrows the
  // search.
  f32 best = r * r;
  bool found = false;
  Vector4 away{0.0f, 0.0f, 0.0f, 0.0f};
  for (u32 k = 0; k < hull->edge_count; ++k) {
    const u8* e = HullEdge(hull, k);
    const Vector4 &f = points[e[0]], &s = points[e[1]];
    Vector4 u{s.x - f.x, s.y - f.y, s.z - f.z, 0.0f};
    const f32 inv = RSQRT_n32(&u, gm::kNormaliseEps);
    u = Vector4{u.x * inv, u.y * inv, u.z * inv, 1.0f};
    const f32 uc = gm::Dot3(&u, c);
    // The product is negative only when the centre projects strictly between the ends. On an edge
    // from 0 to 2, a centre at 0.5 gives 0.5 * -1.5, one at 3 gives 3 * 1 and is skipped. A
    // projection exactly on an end is left to the corner test.
    if (!((uc - gm::Dot3(&u, &f)) * (uc - gm::Dot3(&u, &s)) < 0.0f)) continue;
    const Vector4 w{f.x - c->x, f.y - c->y, f.z - c->z, 0.0f};
    const f32 along = gm::Dot3(&w, &u);
    // Taking away the part along the edge leaves the perpendicular from the centre to the edge
    // line.
    const Vector4 v{w.x - u.x * along, w.y - u.y * along, w.z - u.z * along, 0.0f};
    const f32 d2 = gm::LengthSquared3(&v);
    if (d2 < best) {
      best = d2;
      away = v;
      found = true;
    }
  }
  if (!found) return false;
  // `away` points from the centre to the edge, so the length is made negative to turn the push
  // round: distance 0.3 with r 0.5 gives -0.2.
  const f32 k = RSQRT_n32(&away, gm::kNormaliseEps), length = gm::Sqrt(best) - r;
  *out = Vector4{away.x * k * length, away.y * k * length, away.z * k * length, 1.0f};
  return true;
}

// The nearest corner closer than r: the push away from it.
bool PushFromCorner(const CollisionHull* hull, const Vector4* points, const Vector4* c, f32 r,
                    Vector4* out) {
  f32 best = r * r;
  s32 nearest = -1;
  for (u32 i = 0; i < Scratch(hull->point_count); ++i) {
    // This vector runs from corner to centre, opposite to the one in PushFromEdge, so the length
    // below is r minus the distance and positive.
    const Vector4 d{c->x - points[i].x, c->y - points[i].y, c->z - points[i].z, 0.0f};
    const f32 d2 = gm::LengthSquared3(&d);
    if (d2 < best) {
      best = d2;
      nearest = static_cast<s32>(i);
    }
  }
  if (nearest < 0) return false;
  const Vector4& p = points[nearest];
  const Vector4 d{c->x - p.x, c->y - p.y, c->z - p.z, 0.0f};
  const f32 k = RSQRT_n32(&d, gm::kNormaliseEps), length = r - gm::Sqrt(best);
  *out = Vector4{d.x * k * length, d.y * k * length, d.z * k * length, 1.0f};
  return true;
}

}  // namespace

s32 HullsSeparatedAlongAxis(const CollisionHull* hull, const Vector4* axis, const Vector4* points,
                            s32 count, f32* overlap) {
  const Interval a = Project(HullVertex(hull, 0), hull->point_count, axis);
  // A negative count is treated as zero; the empty interval is inverted, so a hull with ordinary
  // coordinates is reported as separated.
  const Interval b = Project(points, count > 0 ? static_cast<u32>(count) : 0u, axis);
  if (a.min < b.min ? a.max < b.min : b.max < a.min) return 1;
  // `up` and `down` are the moves of the hull up or down the axis that would clear the points. A
  // hull at [0, 3] and points at [2, 5] give up 5, down 1 and an overlap of -1.
  const f32 up = b.max - a.min, down = a.max - b.min;
  if (overlap != nullptr) {
    if (a.min < b.min) {
      *overlap = b.max >= a.max ? -down : (up <= down ? -up : down);
    } else {
      *overlap = b.max >= a.max ? (down <= up ? -down : up) : up;
    }
  }
  return 0;
}

s32 HullsIntersect(const CollisionHull* a, const CollisionHull* b, const Matrix4x4* rel) {
  Vector4 points[kHullScratch];
  const u32 count = Scratch(b->point_count);
  for (u32 i = 0; i < count; ++i) {
    orve_vu0_transform_point(GuestAddress(rel), GuestAddress(HullVertex(b, i)),
                             GuestAddress(&points[i]));
  }
  for (u32 i = 0; i < Normals(a); ++i) {
    if (Separates(a, points, count, &HullFaceNormals(a)[i])) return 0;
  }
  for (u32 i = 0; i < Normals(b); ++i) {
    Vector4 axis;
    // B's normals must be turned into A's frame; A's own, tried above, are already in it.
    TransformVector_(rel, &HullFaceNormals(b)[i], &axis);
    if (Separates(a, points, count, &axis)) return 0;
  }
  if (a->edge_direction_count == 0) return 1;
  // The edge pairs come last because they are the most numerous, up to 72 * 72 against at most 64
  // normals of each hull.
  return EdgeAxesSeparate(a, b, rel, points, count) ? 0 : 1;
}

u8 HullsTouch(const CollisionHull* a, const Matrix4x4* place_a, const CollisionHull* b,
              const Matrix4x4* place_b) {
  Matrix4x4 inverse, relative;
  orve_vu0_invert_rigid(GuestAddress(&inverse), GuestAddress(place_a));
  // B's placement followed by the inverse of A's takes B's local points through the world into A's
  // frame.
  MultiplyMatrices(place_b, &inverse, &relative);
  return static_cast<u8>(HullsIntersect(a, b, &relative));
}

s32 SphereInPlanes(const CollisionHull* hull, const Vector4* c, const Vector4* planes,
                   const Vector4* points, Vector4* out, f32 r) {
  const u32 faces = Scratch(hull->face_count);
  if (faces == 0) return 0;
  f32 distance[kHullScratch];
  u32 nearest = 0;
  bool outside = false;
  for (u32 i = 0; i < faces; ++i) {
    distance[i] = planes[i].w + gm::Dot3(&planes[i], c);
    // One plane farther than r already rules out contact.
    if (distance[i] > r) return 0;
    if (distance[i] > 0.0f) outside = true;
    // The largest signed distance wins, which for a centre inside is the shallowest face: of -0.5,
    // -0.1 and -0.3 it is -0.1.
    if (distance[i] > distance[nearest]) nearest = i;
  }
  if (!outside) {
    PushAlongFace(&planes[nearest], distance[nearest], r, out);
    return 1;
  }
  for (u32 i = 0; i < faces; ++i) {
    if (distance[i] > 0.0f && OverFace(hull, i, &planes[i], points, c)) {
      PushAlongFace(&planes[i], distance[i], r, out);
      return 1;
    }
  }
  // Being within r of every plane does not prove contact. Beyond a right-angled edge, 0.9 past
  // both faces, the squared distance is 1.62, so a sphere of radius 1 misses.
  if (PushFromEdge(hull, points, c, r, out)) return 1;
  return PushFromCorner(hull, points, c, r, out) ? 1 : 0;
}

s32 SphereInHull(const CollisionHull* hull, const Vector4* c, Vector4* out, f32 r) {
  return SphereInPlanes(hull, c, HullPlane(hull, 0), HullVertex(hull, 0), out, r);
}

s32 EllipsoidTouchesHull(const CollisionHull* hull, const Matrix4x4* e, const Vector4* radii,
                         const Matrix4x4* place, Vector4* push, Vector4* normal) {
  Matrix4x4 inverse = *e, hull_in_e, scale, t;
  VuInvertRigidInPlace(&inverse);
  MultiplyMatrices(place, &inverse, &hull_in_e);
  InitIdentityMatrix(&scale);
  // Dividing by the radii makes the ellipsoid a unit sphere, so no radius may be zero. With radius
  // 2 on x, a point at x 2 lands at 1.
  scale.m[0] = 1.0f / radii->x;
  scale.m[5] = 1.0f / radii->y;
  scale.m[10] = 1.0f / radii->z;
  MultiplyMatrices(&hull_in_e, &scale, &t);
  Vector4 points[kHullScratch], planes[kHullScratch];
  for (u32 i = 0; i < Scratch(hull->point_count); ++i) {
    MultiplyMatrixByVector(&t, HullVertex(hull, i), &points[i]);
  }
  for (u32 k = 0; k < Scratch(hull->face_count); ++k) {
    const u8* c = HullFaceList(hull, k);
    // Unequal scaling does not keep normals perpendicular to their faces, so the planes are
    // rebuilt from the scaled corners.
    PlaneThroughTriangle(&planes[k], &points[c[1]], &points[c[2]], &points[c[3]]);
  }
  const Vector4* origin = reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  if (SphereInPlanes(hull, origin, planes, points, push, 1.0f) == 0) return 0;
  *normal = *push;
  // The push is a displacement and is multiplied by the radii, while the normal is divided by them
  // to stay perpendicular to the surface. With radii (2, 1, 1), (0.5, 0.5, 0) becomes push (1,
  // 0.5, 0) and normal (0.25, 0.5, 0).
  push->x = push->x * radii->x;
  push->y = push->y * radii->y;
  push->z = push->z * radii->z;
  normal->x = normal->x / radii->x;
  normal->y = normal->y / radii->y;
  normal->z = normal->z / radii->z;
  TransformVector_(e, push, push);
  TransformVector_(e, normal, normal);
  const f32 k = RSQRT_n32(normal, gm::kNormaliseEps);
  normal->x = normal->x * k;
  normal->y = normal->y * k;
  normal->z = normal->z * k;
  return 1;
}

QR_RETAIL_PORT(0x001FC6A8, HullsSeparatedAlongAxis);
QR_RETAIL_PORT(0x001FC840, HullsIntersect);
QR_RETAIL_PORT(0x001FCFA8, SphereInPlanes);
QR_RETAIL_PORT(0x001FD908, EllipsoidTouchesHull);
QR_RETAIL_PORT(0x00200B00, HullsTouch);
QR_RETAIL_PORT(0x00201020, SphereInHull);
