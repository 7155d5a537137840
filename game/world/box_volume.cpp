// The box volume's answers (class table 0x2FC658) and the box geometry beside them: the face plane
// nearest a point, the eight placed corners, and squared distances to points, lines and segments
// (the line case by Eberly's method for a line against a box, case for case).
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/box_volume.h"
#include "game/world/placement_query.h"

namespace {

constexpr gm::FloatConstant kNoGap{0x501502F9u};  // 1e10

// Indexes from x, so it relies on x, y and z lying next to each other in Vector4.
f32 Axis(const Vector4& v, s32 k) { return (&v.x)[k]; }
f32& Axis(Vector4& v, s32 k) { return (&v.x)[k]; }

// One bit per side, and a point on a face sets none. Beyond the maximum x and below the minimum z
// gives 1 + 32 = 33. Two codes with a bit in common mean both points lie beyond the same face.
u32 Outcode(const Vector4& p, const Vector4& min, const Vector4& max) {
  u32 code = 0;
  if (p.x > max.x) code |= 1;
  if (p.x < min.x) code |= 2;
  if (p.y > max.y) code |= 4;
  if (p.y < min.y) code |= 8;
  if (p.z > max.z) code |= 16;
  if (p.z < min.z) code |= 32;
  return code;
}

// Whether the segment crosses the face `axis` = `face` at a point within the other two ranges.
bool CrossesFace(const Vector4* s, const Vector4& min, const Vector4& max, s32 axis, f32 face) {
  const f32 a = Axis(s[0], axis), b = Axis(s[1], axis);
  // A segment parallel to the face has no single crossing, and the division below would be by 0.
  if (a == b) return false;
  // The fraction along the segment: from -2 to 6 with the face at 0, t = 2 / 8 = 0.25.
  const f32 t = (face - a) / (b - a);
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  for (s32 k = 0; k < 3; ++k) {
    if (k == axis) continue;
    const f32 v = Axis(s[0], k) + t * (Axis(s[1], k) - Axis(s[0], k));
    if (v < Axis(min, k) || v > Axis(max, k)) return false;
  }
  return true;
}

// Squared clamping of p into -h..+h, with the clamped point.
f32 ClampToBox(const Vector4& h, const Vector4& p, Vector4* out) {
  // Works about the origin, so p must be relative to the box centre. The squared excesses of the
  // axes add up to the squared distance, 0 for a point inside: h = (1, 1, 1) and p = (3, 0, -2)
  // give 4 + 1 = 5 and the point (1, 0, -1).
  f32 sum = 0.0f;
  Vector4 q = p;
  for (s32 k = 0; k < 3; ++k) {
    const f32 e = Axis(h, k);
    if (Axis(q, k) < -e) {
      const f32 d = Axis(q, k) + e;
      sum += d * d;
      Axis(q, k) = -e;
    } else if (Axis(q, k) > e) {
      const f32 d = Axis(q, k) - e;
      sum += d * d;
      Axis(q, k) = e;
    }
  }
  q.w = 1.0f;
  if (out != nullptr) *out = q;
  return sum;
}

// The one-axis step of the clamping above, adding to a running sum. The line cases use it on axes
// the line does not move along, where the excess is the same at every point of the line.
void ClampAxis(const Vector4& h, Vector4& p, s32 k, f32& sum) {
  const f32 e = Axis(h, k);
  if (Axis(p, k) < -e) {
    const f32 d = Axis(p, k) + e;
    sum += d * d;
    Axis(p, k) = -e;
  } else if (Axis(p, k) > e) {
    const f32 d = Axis(p, k) - e;
    sum += d * d;
    Axis(p, k) = e;
  }
}

// The C library's fminf: a NaN argument gives the other.
f32 MinF(f32 a, f32 b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? a : b;
}

}  // namespace

u32 BoxVolumeType(const BoxVolume*) { return kBoxVolumeType; }

BoxVolume* BoxVolumeClone(const BoxVolume* box) {
  BoxVolume* copy = QR_NEW(BoxVolume, "BoxVolume::Clone");
  if (copy == nullptr) return nullptr;
  copy->base.table = qr::guest::kBoxVolumeMethods;
  copy->base.sphere = box->base.sphere;
  // Copies 48 bytes from min onward, the room of three 16-byte vectors, so it depends on the field
  // order of BoxVolume.
  memcpy(&copy->min, &box->min, 48);
  return copy;
}

void BoxVolumeBounds(const BoxVolume* box, Vector4* min, Vector4* max) {
  *min = box->min;
  *max = box->max;
}

// Answers 0 outside, 1 strictly inside and 2 on the surface. The second test uses the centre and
// half extents, which must agree with min and max as SetBox leaves them. For 0..10 the centre and
// half are 5: x = 10 passes the first test, but dx = 5 is not below 5, so the answer is 2.
s32 BoxVolumeTestPoint(const BoxVolume* box, const Vector4* p) {
  if (p->x < box->min.x || p->x > box->max.x || p->y < box->min.y || p->y > box->max.y ||
      p->z < box->min.z || p->z > box->max.z) {
    return 0;
  }
  const Vector4& c = box->base.sphere;
  const Vector4& h = box->half;
  const f32 dx = p->x - c.x, dy = p->y - c.y, dz = p->z - c.z;
  if (-h.x < dx && dx < h.x && -h.y < dy && dy < h.y && -h.z < dz && dz < h.z) return 1;
  return 2;
}

// Goes through the class table instead of calling BoxVolumeTestSphereInBox, so a class with its
// own method in that slot gets it called.
s32 BoxVolumeTestSphere(const BoxVolume* box, f32 r, const Vector4* c) {
  return CallClassTableAt(box, QueryVolume::kTableWord, box_slot::kTestSphereInBox, r, c, &box->min,
                          &box->max);
}

s32 BoxVolumeTestSphereInBox(const BoxVolume*, f32 r, const Vector4* c, const Vector4* min,
                             const Vector4* max) {
  // The squared distance from the centre to the box, summed over the axes where the centre lies
  // outside.
  f32 e = 0.0f;
  for (s32 k = 0; k < 3; ++k) {
    const f32 v = Axis(*c, k);
    if (v < Axis(*min, k)) {
      const f32 d = v - Axis(*min, k);
      e += d * d;
    } else if (v > Axis(*max, k)) {
      const f32 d = v - Axis(*max, k);
      e += d * d;
    }
  }
  // Equality counts as touching, so a sphere that just reaches the box answers 2.
  if (e > 0.0f) return r * r < e ? 0 : 2;
  // The centre is within the box, and f becomes the squared distance to the nearest face. In a box
  // 0..10 with centre (5, 5, 2), f is 4: radius 1 answers 1, radius 2 answers 2.
  f32 f = 0.0f;
  for (s32 k = 0; k < 3; ++k) {
    const f32 lo = Axis(*c, k) - Axis(*min, k), hi = Axis(*c, k) - Axis(*max, k);
    const f32 a = MinF(lo * lo, hi * hi);
    // The first axis seeds f, since the starting 0 would win every minimum.
    f = k == 0 ? a : MinF(f, a);
  }
  return r * r < f ? 1 : 2;
}

// The sphere's w is its radius. The call passes through kTestSphere, which in this class's table
// leads to BoxVolumeTestSphere and on to the sphere-in-box slot.
s32 BoxVolumeTestSphereVolume(const BoxVolume* box, const QueryVolume* v) {
  Vector4 sphere = v->sphere;
  return CallClassTableAt(box, QueryVolume::kTableWord, volume_slot::kTestSphere, v->sphere.w,
                          static_cast<const Vector4*>(&sphere));
}

// Answers 0 for a miss, 1 when the whole segment is inside and 2 when it crosses the surface. The
// first argument is unused.
s32 SegmentInBox(u32, const Vector4* min, const Vector4* max, const Vector4* s) {
  const u32 end = Outcode(s[1], *min, *max);
  const u32 start = Outcode(s[0], *min, *max);
  // A box is convex, so two ends inside put everything between them inside.
  if (end == 0 && start == 0) return 1;
  if ((end & start) != 0) return 0;
  if (start == 0) return 2;  // from inside, out through a face
  // The start is outside here, so only the faces it lies beyond need a test, at most one per axis.
  // From (-1, 5, 5) to (5, 5, 5) in a box 0..10, the face x = 0 is crossed at t = 1/6 and the
  // answer is 2.
  for (s32 axis = 0; axis < 3; ++axis) {
    const f32 v = Axis(s[0], axis);
    if (v < Axis(*min, axis) && CrossesFace(s, *min, *max, axis, Axis(*min, axis))) return 2;
    if (v > Axis(*max, axis) && CrossesFace(s, *min, *max, axis, Axis(*max, axis))) return 2;
  }
  return 0;
}

s32 BoxVolumeTestSegment(const BoxVolume* box, const Vector4* s, s32) {
  return SegmentInBox(0, &box->min, &box->max, s);
}

// The same classification as the scenery cells' (min and max lie together as in a BoundingBox).
s32 BoxVolumeTestBox(const BoxVolume* box, const BoxVolume* v) {
  return VolumeHoldsCell(reinterpret_cast<const BoundingBox*>(&box->min),
                         reinterpret_cast<const BoundingBox*>(&v->min));
}

// Reduces the capsule to its axis segment and radius. The ends are copied and made relative to the
// box centre, as LocalSegmentBoxDistanceSquared needs; the sphere tests further down take the
// original ends.
s32 BoxVolumeTestCapsule(const BoxVolume* box, const CapsuleVolume* k) {
  const Vector4& c = box->base.sphere;
  Vector4 seg[2] = {k->first, k->second};
  for (Vector4& p : seg) {
    p.x -= c.x;
    p.y -= c.y;
    p.z -= c.z;
  }
  f32 t = 0.0f;
  Vector4 point;
  const f32 d = LocalSegmentBoxDistanceSquared(box, seg, &t, &point);
  if (d > 0.0f) return k->radius_squared < d ? 0 : 2;
  // The axis meets the box. The capsule is held only when the spheres at both ends are strictly
  // inside, which by convexity covers what lies between them.
  if (BoxVolumeSlotSphere(box, k->radius, &k->first) != 1) return 2;
  return BoxVolumeSlotSphere(box, k->radius, &k->second) == 1 ? 1 : 2;
}

s32 BoxVolumeSlotSphere(const BoxVolume* box, f32 r, const Vector4* c) {
  return CallClassTableAt(box, QueryVolume::kTableWord, volume_slot::kTestSphere, r, c);
}

// Compares bounding spheres first, then picks the exact test by the other volume's type. A type
// without a test answers -1 once the spheres meet; that is not 0, so callers must tell it from an
// overlap.
s32 BoxVolumeTestVolume(const BoxVolume* box, const QueryVolume* v) {
  const Vector4& a = box->base.sphere;
  const Vector4& b = v->sphere;
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const f32 reach = a.w + b.w;
  // Squares are compared to avoid a root. Spheres that just touch go on to the exact test.
  if (dx * dx + dy * dy + dz * dz > reach * reach) return 0;
  const u32 t = VolumeType(v);
  if (IsBoxType(t)) return BoxVolumeTestBox(box, reinterpret_cast<const BoxVolume*>(v));
  if (t == kSphereVolumeType) {
    Vector4 sphere = b;
    return BoxVolumeSlotSphere(box, b.w, &sphere);
  }
  if (t == kSphereLikeType) return BoxVolumeSlotSphere(box, b.w, &v->sphere);
  if (t == kCapsuleVolumeType)
    return BoxVolumeTestCapsule(box, reinterpret_cast<const CapsuleVolume*>(v));
  return -1;
}

// The destination's type decides: a sphere-like one answers 1 with nothing written, and one that
// is not exactly a box volume answers 0, also unwritten.
s32 BoxVolumeTransformInto(const BoxVolume* box, const Matrix4x4* m, BoxVolume* dest) {
  const u32 t = VolumeType(dest);
  if (t == kSphereLikeType) return 1;
  if (t != kBoxVolumeType) return 0;
  // Uses the translation alone. The box stays axis-aligned under it, so the half extents and the
  // bounding radius carry over unchanged.
  const f32 tx = m->m[12], ty = m->m[13], tz = m->m[14];
  auto moved = [&](const Vector4& v) { return Vector4{v.x + tx, v.y + ty, v.z + tz, v.w}; };
  dest->min = moved(box->min);
  dest->max = moved(box->max);
  dest->base.sphere = moved(box->base.sphere);
  dest->base.sphere.w = box->base.sphere.w;
  dest->half = box->half;
  return 1;
}

// For a point outside, takes the axis with the smallest positive gap. For a box 0..10 and the
// point (13, 5, 5), the gap on x is 8 - 5 = 3, the normal is (1, 0, 0) and the plane's w is -10. A
// point inside or on the box has no positive gap, so the normal stays zero.
void BoxFacePlane(const void* volume, const Vector4* p, Vector4* out) {
  const auto* box = static_cast<const BoxVolume*>(volume);
  const Vector4& c = box->base.sphere;
  const Vector4 rel{p->x - c.x, p->y - c.y, p->z - c.z, 0.0f};
  f32 gaps[3];
  f32 m = kNoGap;
  for (s32 k = 0; k < 3; ++k) {
    gaps[k] = gm::Abs(Axis(rel, k)) - Axis(box->half, k);
    if (gaps[k] > 0.0f && gaps[k] < m) m = gaps[k];
  }
  Vector4 at = *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  Vector4 n{0.0f, 0.0f, 0.0f, 0.0f};
  s32 axes = 0;
  for (s32 k = 0; k < 3; ++k) {
    // Exact equality is meant: m is a copy of one of the gaps. Axes with equal gaps are all taken,
    // which gives a slanted normal at an edge or corner.
    if (gaps[k] != m) continue;
    const bool above = Axis(rel, k) > 0.0f;
    Axis(n, k) = above ? 1.0f : -1.0f;
    Axis(at, k) = above ? Axis(box->max, k) : Axis(box->min, k);
    axes += 1;
  }
  if (axes > 1) {
    // Two or three unit components were set, so the normal is longer than 1: (1, 1, 0) becomes
    // about (0.707, 0.707, 0).
    const f32 s = RSQRT_n32(&n, gm::kNormaliseEps);
    n.x *= s;
    n.y *= s;
    n.z *= s;
  }
  *out = Vector4{n.x, n.y, n.z, -(n.x * at.x + n.y * at.y + n.z * at.z)};
}

// Goes round the low-y side first, then the high-y side in the same order, so corner k + 4 lies
// across from corner k on y. This is not the bit order used by CreateBBoxFromModelMatrix. The
// output needs room for eight points.
void BoxCorners(const BoundingBox* b, Vector4* out, const Matrix4x4* m) {
  const Vector4& lo = b->min;
  const Vector4& hi = b->max;
  const Vector4 corners[8] = {
      {lo.x, lo.y, lo.z, 1.0f}, {hi.x, lo.y, lo.z, 1.0f}, {hi.x, lo.y, hi.z, 1.0f},
      {lo.x, lo.y, hi.z, 1.0f}, {lo.x, hi.y, lo.z, 1.0f}, {hi.x, hi.y, lo.z, 1.0f},
      {hi.x, hi.y, hi.z, 1.0f}, {lo.x, hi.y, hi.z, 1.0f}};
  for (s32 k = 0; k < 8; ++k) MultiplyMatrixByVector(m, &corners[k], &out[k]);
}

// Unlike PointBoxDistanceSquared, a point inside gets its squared distance to the nearest face,
// not 0. In a box 0..10, (5, 5, 2) gives 4 and (12, 5, 13) gives 4 + 9 = 13.
f32 FaceDistanceSquared(u32, const Vector4* p, const Vector4* min, const Vector4* max) {
  f32 outside = 0.0f;
  f32 nearest = 0.0f;
  bool any_outside = false;
  for (s32 k = 0; k < 3; ++k) {
    const f32 lo = Axis(*p, k) - Axis(*min, k), hi = Axis(*p, k) - Axis(*max, k);
    const f32 a = MinF(lo * lo, hi * hi);
    if (Axis(*p, k) < Axis(*min, k) || Axis(*p, k) > Axis(*max, k)) {
      outside += a;
      any_outside = true;
    }
    nearest = k == 0 ? a : MinF(nearest, a);
  }
  return any_outside ? outside : nearest;
}

// Subtracts no centre: p must already be relative to it, and so is the point written.
f32 PointBoxDistanceSquared(const BoxVolume* box, const Vector4* p, Vector4* out) {
  return ClampToBox(box->half, *p, out);
}

namespace {

// The face case's line and box, on the face's axis i0 and the other two.
struct FaceLine {
  // The q values are offsets of the line's start from the + faces, the r values from the - faces.
  // Results go back through p, t and sum.
  s32 i0, i1, i2;
  Vector4* p;
  f32 d0, d1, d2, q0, q1, q2, r1, r2, e0, e1, e2;
  f32* t;
  f32* sum;
};

// Edge along axis i1 at -e[i2] (or its end at +e[i1]).
void FaceEdge1(const FaceLine& f, f32 lsqr, f32 tmp) {
  // tmp / lsqr is the distance along the edge from its - end to the point nearest the line. Up to
  // twice e1 it lies on the edge; beyond that the + corner is nearest.
  if (tmp <= 2.0f * lsqr * f.e1) {
    const f32 u = tmp / lsqr;
    // The division above needed the sum without d1; from here on lsqr is the full squared length
    // of the direction.
    lsqr += f.d1 * f.d1;
    const f32 w = f.r1 - u;
    const f32 delta = f.d0 * f.q0 + f.d1 * w + f.d2 * f.r2;
    // Minimises the distance from the line to the chosen point. With d = (1, 1, 1) and offsets (2,
    // 1, 0), delta is 3, the parameter -3 / 3 = -1 and the squared distance 5 - 3 = 2.
    const f32 param = -delta / lsqr;
    *f.sum += f.q0 * f.q0 + w * w + f.r2 * f.r2 + delta * param;
    *f.t = param;
    Axis(*f.p, f.i0) = f.e0;
    Axis(*f.p, f.i1) = u - f.e1;
    Axis(*f.p, f.i2) = -f.e2;
  } else {
    lsqr += f.d1 * f.d1;
    const f32 delta = f.d0 * f.q0 + f.d1 * f.q1 + f.d2 * f.r2;
    const f32 param = -delta / lsqr;
    *f.sum += f.q0 * f.q0 + f.q1 * f.q1 + f.r2 * f.r2 + delta * param;
    *f.t = param;
    Axis(*f.p, f.i0) = f.e0;
    Axis(*f.p, f.i1) = f.e1;
    Axis(*f.p, f.i2) = -f.e2;
  }
}

// Edge along axis i2 at -e[i1] (or its end at +e[i2]).
void FaceEdge2(const FaceLine& f, f32 lsqr, f32 tmp) {
  // The same steps as FaceEdge1 with the roles of i1 and i2 exchanged.
  if (tmp <= 2.0f * lsqr * f.e2) {
    const f32 u = tmp / lsqr;
    lsqr += f.d2 * f.d2;
    const f32 w = f.r2 - u;
    const f32 delta = f.d0 * f.q0 + f.d1 * f.r1 + f.d2 * w;
    const f32 param = -delta / lsqr;
    *f.sum += f.q0 * f.q0 + f.r1 * f.r1 + w * w + delta * param;
    *f.t = param;
    Axis(*f.p, f.i0) = f.e0;
    Axis(*f.p, f.i1) = -f.e1;
    Axis(*f.p, f.i2) = u - f.e2;
  } else {
    lsqr += f.d2 * f.d2;
    const f32 delta = f.d0 * f.q0 + f.d1 * f.r1 + f.d2 * f.q2;
    const f32 param = -delta / lsqr;
    *f.sum += f.q0 * f.q0 + f.r1 * f.r1 + f.q2 * f.q2 + delta * param;
    *f.t = param;
    Axis(*f.p, f.i0) = f.e0;
    Axis(*f.p, f.i1) = -f.e1;
    Axis(*f.p, f.i2) = f.e2;
  }
}

// Eberly's face case: the line passes the box's face region of axis i0 (at +e[i0]); q = p - e.
void LineThroughBoxFace(s32 i0, s32 i1, s32 i2, Vector4& p, const Vector4& d, const Vector4& q,
                        const Vector4& e, f32* t, f32* sum) {
  Vector4 r{};  // p + e on the other two axes
  Axis(r, i1) = Axis(p, i1) + Axis(e, i1);
  Axis(r, i2) = Axis(p, i2) + Axis(e, i2);
  const f32 d0 = Axis(d, i0), d1 = Axis(d, i1), d2 = Axis(d, i2);
  const f32 q0 = Axis(q, i0), q1 = Axis(q, i1), q2 = Axis(q, i2);
  const f32 r1 = Axis(r, i1), r2 = Axis(r, i2);
  const f32 e0 = Axis(e, i0), e1 = Axis(e, i1), e2 = Axis(e, i2);
  const FaceLine f{i0, i1, i2, &p, d0, d1, d2, q0, q1, q2, r1, r2, e0, e1, e2, t, sum};
  // Asks whether the line, where it meets the plane at +e0, is at or above -e1, multiplied through
  // by d0 to avoid a division. The + sides need no test, because LineBoxNoZeros picks the face
  // whose plane the line reaches first.
  const bool above1 = d0 * r1 >= d1 * q0;
  const bool above2 = d0 * r2 >= d2 * q0;
  // The line goes through the face itself, so sum is left alone and the distance is 0. With e0 =
  // 1, start -3 and d0 = 2, q0 is -4 and t is 2.
  if (above1 && above2) {
    const f32 inv = 1.0f / d0;
    Axis(p, i0) = e0;
    Axis(p, i1) -= d1 * q0 * inv;
    Axis(p, i2) -= d2 * q0 * inv;
    *t = -q0 * inv;
    return;
  }
  // With positive directions, above1 true and above2 false keep the tmp value from being negative,
  // so its sign is not tested as it is below.
  if (above1) {
    const f32 lsqr = d0 * d0 + d2 * d2;
    FaceEdge1(f, lsqr, lsqr * r1 - d1 * (d0 * q0 + d2 * r2));
    return;
  }
  if (above2) {
    const f32 lsqr = d0 * d0 + d1 * d1;
    FaceEdge2(f, lsqr, lsqr * r2 - d2 * (d0 * q0 + d1 * r1));
    return;
  }
  // Below both edges: either edge may hold the nearest point, so both are tried before the corner
  // they share, (+e0, -e1, -e2), is taken.
  f32 lsqr = d0 * d0 + d2 * d2;
  f32 tmp = lsqr * r1 - d1 * (d0 * q0 + d2 * r2);
  if (tmp >= 0.0f) {
    FaceEdge1(f, lsqr, tmp);
    return;
  }
  lsqr = d0 * d0 + d1 * d1;
  tmp = lsqr * r2 - d2 * (d0 * q0 + d1 * r1);
  if (tmp >= 0.0f) {
    FaceEdge2(f, lsqr, tmp);
    return;
  }
  lsqr += d2 * d2;
  const f32 delta = d0 * q0 + d1 * r1 + d2 * r2;
  const f32 param = -delta / lsqr;
  *sum += q0 * q0 + r1 * r1 + r2 * r2 + delta * param;
  *t = param;
  Axis(p, i0) = e0;
  Axis(p, i1) = -e1;
  Axis(p, i2) = -e2;
}

// Finds which + face plane the line reaches first, with the quotients multiplied out; this needs
// all three directions above 0. From the origin with e = (1, 1, 1) and d = (4, 2, 1), -4 <= -2 and
// -4 <= -1 choose the x face, met at t = 1/4.
void LineBoxNoZeros(Vector4& p, const Vector4& d, const Vector4& e, f32* t, f32* sum) {
  const Vector4 q{p.x - e.x, p.y - e.y, p.z - e.z, 0.0f};
  if (q.y * d.x <= q.x * d.y) {
    if (q.z * d.x <= q.x * d.z) {
      LineThroughBoxFace(0, 1, 2, p, d, q, e, t, sum);
    } else {
      LineThroughBoxFace(2, 0, 1, p, d, q, e, t, sum);
    }
  } else if (q.z * d.y <= q.y * d.z) {
    LineThroughBoxFace(1, 2, 0, p, d, q, e, t, sum);
  } else {
    LineThroughBoxFace(2, 0, 1, p, d, q, e, t, sum);
  }
}

// Eberly's one-zero case once the line is known to meet the face of axis a (at +e[a]) before the
// face of axis b.
void LineBoxOneZeroFace(s32 a, s32 b, Vector4& p, const Vector4& d, const Vector4& e, f32* t,
                        f32* sum) {
  const f32 qa = Axis(p, a) - Axis(e, a);
  const f32 da = Axis(d, a), db = Axis(d, b);
  Axis(p, a) = Axis(e, a);
  const f32 rb = Axis(p, b) + Axis(e, b);
  // At or above 0, the line passes the corner (+e[a], -e[b]) on the outside or touches it, and
  // delta squared over the squared direction length is the squared distance. With both half
  // extents 1, start (1, -3) and direction (1, 1), delta is 2 and the distance squared 4 / 2 = 2.
  const f32 delta = db * qa - da * rb;
  if (delta >= 0.0f) {
    const f32 inv = 1.0f / (da * da + db * db);
    *sum += delta * delta * inv;
    Axis(p, b) = -Axis(e, b);
    *t = -(da * qa + db * rb) * inv;
  } else {
    const f32 inv = 1.0f / da;
    Axis(p, b) -= db * qa * inv;
    *t = -qa * inv;
  }
}

// Two direction components above 0 (i0, i1); i2 has none.
void LineBoxOneZero(s32 i0, s32 i1, s32 i2, Vector4& p, const Vector4& d, const Vector4& e, f32* t,
                    f32* sum) {
  const f32 q0 = Axis(p, i0) - Axis(e, i0), q1 = Axis(p, i1) - Axis(e, i1);
  // The same choice of first face as in LineBoxNoZeros, on two axes.
  if (Axis(d, i1) * q0 >= Axis(d, i0) * q1) {
    LineBoxOneZeroFace(i0, i1, p, d, e, t, sum);
  } else {
    LineBoxOneZeroFace(i1, i0, p, d, e, t, sum);
  }
  ClampAxis(e, p, i2, *sum);
}

// The line runs along i0, so the distance comes from the other two axes alone. The point reported
// is the one level with the +e[i0] face. The parameter is taken before p is moved there.
void LineBoxTwoZerosCase(s32 i0, s32 i1, s32 i2, Vector4& p, const Vector4& d, const Vector4& e,
                         f32* t, f32* sum) {
  *t = (Axis(e, i0) - Axis(p, i0)) / Axis(d, i0);
  Axis(p, i0) = Axis(e, i0);
  ClampAxis(e, p, i1, *sum);
  ClampAxis(e, p, i2, *sum);
}

// The two line points coincide, so this is a plain point-to-box distance with parameter 0.
void LineBoxThreeZerosCase(Vector4& p, const Vector4& e, f32* t, f32* sum) {
  *t = 0.0f;
  for (s32 k = 0; k < 3; ++k) ClampAxis(e, p, k, *sum);
}

}  // namespace

// Both line points must be relative to the box centre, as is the point written. The parameter
// counts in steps of line[1] - line[0], so 0 and 1 are the two given points. Either output may be
// null.
f32 LineBoxDistanceSquared(const BoxVolume* box, const Vector4* line, f32* t, Vector4* out) {
  const Vector4& e = box->half;
  Vector4 p = line[0];
  Vector4 d{line[1].x - line[0].x, line[1].y - line[0].y, line[1].z - line[0].z, 0.0f};
  bool reflected[3];
  for (s32 k = 0; k < 3; ++k) {
    // The box is symmetric about the origin, so mirroring an axis changes neither distance nor
    // parameter. It leaves no negative direction for the cases below; the point is mirrored back
    // at the end.
    reflected[k] = Axis(d, k) < 0.0f;
    if (reflected[k]) {
      Axis(d, k) = -Axis(d, k);
      Axis(p, k) = -Axis(p, k);
    }
  }
  f32 sum = 0.0f;
  f32 param = 0.0f;
  const bool px = d.x > 0.0f, py = d.y > 0.0f, pz = d.z > 0.0f;
  const s32 positive = s32{px} + s32{py} + s32{pz};
  if (positive == 3) {
    LineBoxNoZeros(p, d, e, &param, &sum);
  } else if (positive == 2) {
    // The axis without movement goes last, as LineBoxOneZero expects.
    if (!pz) LineBoxOneZero(0, 1, 2, p, d, e, &param, &sum);
    else if (!py) LineBoxOneZero(0, 2, 1, p, d, e, &param, &sum);
    else LineBoxOneZero(1, 2, 0, p, d, e, &param, &sum);
  } else if (positive == 1) {
    if (px) LineBoxTwoZerosCase(0, 1, 2, p, d, e, &param, &sum);
    else if (py) LineBoxTwoZerosCase(1, 0, 2, p, d, e, &param, &sum);
    else LineBoxTwoZerosCase(2, 0, 1, p, d, e, &param, &sum);
  } else {
    LineBoxThreeZerosCase(p, e, &param, &sum);
  }
  for (s32 k = 0; k < 3; ++k) {
    if (reflected[k]) Axis(p, k) = -Axis(p, k);
  }
  p.w = 1.0f;
  if (t != nullptr) *t = param;
  if (out != nullptr) *out = p;
  return sum;
}

f32 LocalSegmentBoxDistanceSquared(const BoxVolume* box, const Vector4* seg, f32* t, Vector4* out) {
  f32 param = 0.0f;
  Vector4 point;
  const f32 d = LineBoxDistanceSquared(box, seg, &param, &point);
  // The nearest point of the line is on the segment. Otherwise the distance only grows away from
  // it, so the end on that side is nearest: a parameter of 1.5 measures from seg[1].
  if (param >= 0.0f && param <= 1.0f) {
    if (t != nullptr) *t = param;
    if (out != nullptr) *out = point;
    return d;
  }
  const bool past_end = param > 1.0f;
  if (t != nullptr) *t = past_end ? 1.0f : 0.0f;
  return ClampToBox(box->half, seg[past_end ? 1 : 0], out);
}

// Moves a copy of the segment to the box centre. The point written is not moved back, so a caller
// that wants it in the segment's space must add the centre.
f32 SegmentBoxDistanceSquared(const BoxVolume* box, const Vector4* seg, f32* t, Vector4* out) {
  const Vector4& c = box->base.sphere;
  Vector4 local[2] = {seg[0], seg[1]};
  for (Vector4& p : local) {
    p.x -= c.x;
    p.y -= c.y;
    p.z -= c.z;
  }
  return LocalSegmentBoxDistanceSquared(box, local, t, out);
}

// The two line cases the module reaches written out in place above, kept at their own addresses.
void LineBoxTwoZeros(s32 i0, s32 i1, s32 i2, Vector4* p, const Vector4* d, const Vector4* e, f32* t,
                     f32* sum) {
  LineBoxTwoZerosCase(i0, i1, i2, *p, *d, *e, t, sum);
}
void LineBoxThreeZeros(Vector4* p, const Vector4* e, f32* t, f32* sum) {
  LineBoxThreeZerosCase(*p, *e, t, sum);
}

// With either pointer null the present min and max are kept and only the derived fields are
// recomputed; call it so after changing the corners directly. Corners (0, 0, 0) and (2, 4, 4) give
// centre (1, 2, 2), half (1, 2, 2) and radius 3.
void SetBox(BoxVolume* v, const Vector4* min, const Vector4* max) {
  if (min != nullptr && max != nullptr) {
    v->min = *min;
    v->max = *max;
  }
  Vector4& c = v->base.sphere;
  c.x = (v->max.x + v->min.x) * 0.5f;
  c.y = (v->max.y + v->min.y) * 0.5f;
  c.z = (v->max.z + v->min.z) * 0.5f;
  v->half.x = c.x - v->min.x;
  v->half.y = c.y - v->min.y;
  v->half.z = c.z - v->min.z;
  v->half.w = v->max.w;
  c.w = gm::Sqrt(v->half.x * v->half.x + v->half.y * v->half.y + v->half.z * v->half.z);
}

// Boxes that share just a face, edge or corner count as touching.
bool VolumeTouchesBox(const BoxVolume* v, const BoundingBox* b) {
  if (b->max.x < v->min.x || b->max.y < v->min.y || b->max.z < v->min.z) return false;
  return !(v->max.x < b->min.x || v->max.y < b->min.y || v->max.z < b->min.z);
}

bool BoxesOverlap(const BoundingBox* a, const BoundingBox* b) {
  if (b->max.x < a->min.x || b->max.y < a->min.y || b->max.z < a->min.z) return false;
  return !(a->max.x < b->min.x || a->max.y < b->min.y || a->max.z < b->min.z);
}

namespace {
// Slots that the box does not answer itself take the QueryVolume methods. The box, capsule and
// transform functions have no row here; BoxVolumeTestVolume calls the first two directly.
const ClassTableSlot kBoxVolumeSlots[] = {
    QR_SLOT_METHOD(volume_slot::kDestroy, 0, &QueryVolumeDestroy),
    QR_SLOT_METHOD(volume_slot::kTestPoint, 0, &BoxVolumeTestPoint),
    QR_SLOT_METHOD(volume_slot::kTestSphere, 0, &BoxVolumeTestSphere),
    QR_SLOT_METHOD(volume_slot::kTestSegment, 0, &BoxVolumeTestSegment),
    QR_SLOT_METHOD(volume_slot::kSegmentCrossing, 0, &QueryVolumeSegmentCrossing),
    QR_SLOT_METHOD(volume_slot::kNone9, 0, &QueryVolumeNone9),
    QR_SLOT_METHOD(volume_slot::kTestSphereVolume, 0, &BoxVolumeTestSphereVolume),
    QR_SLOT_METHOD(volume_slot::kType, 0, &BoxVolumeType),
    QR_SLOT_METHOD(volume_slot::kNone16, 0, &QueryVolumeNone16),
    QR_SLOT_METHOD(box_slot::kTestSphereInBox, 0, &BoxVolumeTestSphereInBox),
    QR_SLOT_METHOD(box_slot::kNone18, 0, &QueryVolumeNone18),
    QR_SLOT_METHOD(box_slot::kNone19, 0, &QueryVolumeNone19),
};
}  // namespace
// Binds the rows to the same table address that BoxVolumeClone writes into its copies.
QR_CLASS_TABLE(BoxVolume, qr::guest::kBoxVolumeMethods, kBoxVolumeSlots);

QR_RETAIL_PORT(0x001FF2E8, BoxVolumeType);
QR_RETAIL_PORT(0x001FF2F8, BoxVolumeClone);
QR_RETAIL_PORT(0x001FF4C0, BoxVolumeBounds);
QR_RETAIL_PORT(0x001F6C00, BoxVolumeTestPoint);
QR_RETAIL_PORT(0x001FF288, BoxVolumeTestSphere);
QR_RETAIL_PORT(0x001FF4D8, BoxVolumeTestSphereInBox);
QR_RETAIL_PORT(0x001FF5D0, BoxVolumeTestSphereVolume);
QR_RETAIL_PORT(0x001FF610, BoxVolumeTestSegment);
QR_RETAIL_PORT(0x001F70F8, SegmentInBox);
QR_RETAIL_PORT(0x001F6FC0, BoxVolumeTestBox);
QR_RETAIL_PORT(0x001F6DA0, BoxVolumeTestVolume);
QR_RETAIL_PORT(0x001F6ED8, BoxVolumeTestCapsule);
QR_RETAIL_PORT(0x001FF9A0, BoxVolumeTransformInto);
QR_RETAIL_PORT(0x001F68D8, BoxFacePlane);
QR_RETAIL_PORT(0x001FA308, BoxCorners);
QR_RETAIL_PORT(0x001F73D8, FaceDistanceSquared);
QR_RETAIL_PORT(0x001FF868, PointBoxDistanceSquared);
QR_RETAIL_PORT(0x001FF6D0, SegmentBoxDistanceSquared);
QR_RETAIL_PORT(0x001FF790, LocalSegmentBoxDistanceSquared);
QR_RETAIL_PORT(0x001F7510, LineBoxDistanceSquared);
QR_RETAIL_PORT(0x001F7D98, LineBoxNoZeros);
QR_RETAIL_PORT(0x001F7EC8, LineBoxOneZero);
QR_RETAIL_PORT(0x001F7778, LineThroughBoxFace);
QR_RETAIL_PORT(0x001F8100, LineBoxTwoZeros);
QR_RETAIL_PORT(0x001F8248, LineBoxThreeZeros);
QR_RETAIL_PORT(0x001F6AD8, SetBox);
QR_RETAIL_PORT(0x001F7458, VolumeTouchesBox);
QR_RETAIL_PORT(0x001F8DB0, BoxesOverlap);
