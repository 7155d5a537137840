/*
 * Takes the segment into the hull's frame, rejects it early where one pass over the planes is
 * enough, then clips it plane by plane to find the entry. The fraction needs no conversion on the
 * way out, because a rigid placement keeps ratios along a segment; only the hit triangle is put
 * back in the world.
 */
#include "game/world/hull_ray_cast.h"

#include "game/core/math/matrix.h"
#include "game/platform/ports.h"

namespace {

constexpr f32 kPlaneTolerance = 5e-5f;

f32 Distance(const Vector4* plane, const Vector4* p) {
  return ((plane->x * p->x + plane->y * p->y) + plane->z * p->z) + plane->w;
}

// 0 when both ends lie outside one plane, or the start lies inside every plane by more than the
// tolerance; else 1.
s32 MayEnter(const CollisionHull* hull, const Vector4* a, const Vector4* b) {
  bool start_deep_inside = true;
  for (u32 k = 0; k < hull->face_count; ++k) {
    const Vector4* plane = HullPlane(hull, k);
    const f32 sa = Distance(plane, a);
    const f32 sb = Distance(plane, b);
    if (sa > kPlaneTolerance && sb > kPlaneTolerance) return 0;
    // A start on a face, within the tolerance, is not deep inside, so it goes on to the clipping.
    if (!(sa <= -kPlaneTolerance)) start_deep_inside = false;
  }
  return start_deep_inside ? 0 : 1;
}

// Clips the segment (a, b) by every plane in order; the entry fraction on the whole segment goes
// to `t_in`. Answers the entered face, -1 for none.
s32 ClipByPlanes(const CollisionHull* hull, Vector4 a, Vector4 b, f32* t_in) {
  f32 t0 = 0.0f;
  f32 t1 = 1.0f;
  s32 face = -1;
  for (u32 k = 0; k < hull->face_count; ++k) {
    const Vector4* plane = HullPlane(hull, k);
    const f32 sa = Distance(plane, &a);
    const f32 sb = Distance(plane, &b);
    Vector4 x;
    if (sa > kPlaneTolerance) {
      if (sb > kPlaneTolerance) return -1;
      const f32 u = RayPlaneIntersection(plane, &a, &b, &x);
      // u is a fraction of the part still left, so it is rescaled to the whole segment: with t0
      // 0.2, t1 1 and u 0.5, the entry moves to 0.6.
      t0 = t0 + (t1 - t0) * u;
      // Each entry cut moves the start forward, so the last plane to cut it is the face entered.
      face = static_cast<s32>(k);
      a = x;
    } else if (sb > kPlaneTolerance) {
      const f32 u = RayPlaneIntersection(plane, &a, &b, &x);
      t1 = t0 + (t1 - t0) * u;
      b = x;
    }
  }
  *t_in = t0;
  return face;
}

void FillHit(const CollisionHull* hull, const Matrix4x4* matrix, u32 face, CollisionTriangle* hit) {
  const u8* corners = HullFaceList(hull, face) + 1;
  Vector4 p[3];
  for (u32 i = 0; i < 3; ++i) MultiplyMatrixByVector(matrix, HullVertex(hull, corners[i]), &p[i]);
  MakeCollisionHit(hit, &p[0], &p[1], &p[2]);
  hit->surface = hull->surface;
}

}  // namespace

f32 RayPlaneIntersection(const Vector4* plane, const Vector4* start, const Vector4* end,
                         Vector4* point) {
  const Vector4 d{end->x - start->x, end->y - start->y, end->z - start->z, 0.0f};
  // A start at distance 2 and an end at -2 give -2 / -4 = 0.5. ClipByPlanes calls this only with
  // ends on different sides of the tolerance, so the divisor is not zero there.
  const f32 t = -(plane->w + ((plane->x * start->x + plane->y * start->y) + plane->z * start->z)) /
                ((plane->x * d.x + plane->y * d.y) + plane->z * d.z);
  *point = Vector4{start->x + t * d.x, start->y + t * d.y, start->z + t * d.z, 1.0f};
  return t;
}

s32 HullRayCast(const CollisionHull* hull, const Matrix4x4* matrix, const Vector4* start,
                const Vector4* end, f32* fraction, CollisionTriangle* hit) {
  Matrix4x4 inverse = *matrix;
  VuInvertRigidInPlace(&inverse);
  Vector4 a;
  Vector4 b;
  MultiplyMatrixByVector(&inverse, start, &a);
  MultiplyMatrixByVector(&inverse, end, &b);
  if (hull->face_count == 0 || MayEnter(hull, &a, &b) == 0) return 0;
  f32 t_in = 0.0f;
  const s32 face = ClipByPlanes(hull, a, b, &t_in);
  // No face means that the clipping used the segment up or that no plane cut its start.
  if (face < 0) return 0;
  *fraction = t_in;
  if (hit != nullptr) FillHit(hull, matrix, static_cast<u32>(face), hit);
  return 1;
}

QR_RETAIL_PORT(0x001FCB08, RayPlaneIntersection);
QR_RETAIL_PORT(0x001FCC00, HullRayCast);
