/*
 * Computes planes, reflections, segment distances, direction blends, powers and table lookups. A
 * plane keeps its normal in x, y, z and w = -n·p for a point p on it, so w + n·q is the signed
 * distance of q when the normal has unit length; the side test and the projections depend on this.
 * A segment is two consecutive Vector4, and the point-to-segment functions start from Projection,
 * which leaves the parameter multiplied by the squared length so that range tests come before the
 * division.
 */
#include "game/core/math/geometry.h"

#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/platform/math_imports.h"
#include "game/platform/platform_math.h"
#include "game/platform/ports.h"

using namespace gm;

namespace {

// u = (E·p − p·S) − (E·S − S·S): the projection (E − S)·(p − S).
f32 Projection(const Vector4* s, const Vector4* e, const Vector4* p) {
  // The value is 0 at S and the squared length at E. For S at the origin, E = (4, 0, 0) and p.x =
  // 1 it is 4 out of 16, a quarter of the way.
  return (gm::Dot3(e, p) - gm::Dot3(p, s)) - (gm::Dot3(e, s) - gm::Dot3(s, s));
}

f32 ReciprocalAbove(f32 square) { return square > kLengthEps ? 1.0f / square : 0.0f; }

}  // namespace

void FUN_0018d908(Vector4* out, const Vector4* n, const Vector4* p) {
  // Worked out before out is written, so out may be n or p.
  const f32 d = -gm::Dot3(n, p);
  out->x = n->x;
  out->y = n->y;
  out->z = n->z;
  out->w = d;
}

void FUN_0018d8c0(Vector4* out, const Vector4* n, const Vector4* p) {
  const f32 d = -gm::Dot3(n, p);
  Copy4(out, n);
  out->w = d;
}

s32 PlaneThroughEdge(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* v) {
  const f32 ex = p1->x - p0->x, ey = p1->y - p0->y, ez = p1->z - p0->z;
  // The normal is the edge cross v. out is written while v and p0 are still to be read, so it must
  // not overlap either.
  out->x = ey * v->z - ez * v->y;
  out->y = ez * v->x - ex * v->z;
  out->z = ex * v->y - ey * v->x;
  const f32 k = RSQRT_n32(out, kNormaliseEps);
  // An edge parallel to v, or a zero edge, gives no plane. x, y, z then hold the unscaled cross
  // product and w is not set, so the caller must check the result.
  if (!(LengthSquared3(out) > kNormaliseEps) || k == 0.0f) return 0;
  out->x = out->x * k;
  out->y = out->y * k;
  out->z = out->z * k;
  out->w = -gm::Dot3(out, p0);
  return 1;
}

// The degenerate-triangle normal of one edge: its perpendicular, or the edge itself when too short.
static void EdgeNormal(f32 x, f32 y, f32 z, f32* n) {
  if ((y * y + x * x) + z * z > kPerpendicularEps) {
    Vector4 p;
    Perpendicular(x, y, z, &p);
    n[0] = p.x, n[1] = p.y, n[2] = p.z;
  } else {
    n[0] = x, n[1] = y, n[2] = z;
  }
}

static bool Small3(f32 x, f32 y, f32 z) {
  return Abs(x) <= kZeroComponent && Abs(y) <= kZeroComponent && Abs(z) <= kZeroComponent;
}

void PlaneFromTriangle(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* p2) {
  const f32 e1x = p1->x - p0->x, e1y = p1->y - p0->y, e1z = p1->z - p0->z;
  const f32 e2x = p2->x - p0->x, e2y = p2->y - p0->y, e2z = p2->z - p0->z;
  // First edge cross second edge, so the order of the corners decides the facing: (0, 0, 0), (1,
  // 0, 0), (0, 1, 0) gives +Z.
  f32 n[3] = {e1y * e2z - e2y * e1z, e2x * e1z - e1x * e2z, e1x * e2y - e2x * e1y};
  // Corners on one line have no cross product. The normal then comes from the first edge, from the
  // second if the first is negligible, or from the Y axis if all three corners coincide.
  if (Small3(n[0], n[1], n[2])) {
    if (Small3(e1x, e1y, e1z)) {
      if (Small3(e2x, e2y, e2z)) {
        const Vector4* y = AxisY();
        n[0] = y->x, n[1] = y->y, n[2] = y->z;
      } else {
        EdgeNormal(e2x, e2y, e2z, n);
      }
    } else {
      EdgeNormal(e1x, e1y, e1z, n);
    }
  }
  const f32 l = n[2] * n[2] + (n[1] * n[1] + n[0] * n[0]);
  const f32 k = l > kNormaliseEps ? 1.0f / Sqrt(l) : 0.0f;
  const f32 nx = n[0] * k, ny = n[1] * k, nz = n[2] * k;
  out->x = nx;
  out->y = ny;
  out->z = nz;
  out->w = -((nx * p0->x + ny * p0->y) + nz * p0->z);
}

s32 PlaneThroughTriangle(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* p2) {
  // The imported routine takes guest addresses rather than host pointers, and its result is
  // returned unchanged.
  return orve_vu0_plane_through_triangle(GuestAddress(out), GuestAddress(p0), GuestAddress(p1),
                                         GuestAddress(p2));
}

void FUN_0018da50(const Vector4* plane, const Vector4* p, Vector4* out) {
  // Moves the plane by p: the normal stays and w drops by n·p. Plane y = 0 moved by (0, 5, 0) gets
  // w = -5, which is y = 5.
  const f32 d = plane->w - gm::Dot3(plane, p);
  out->x = plane->x;
  out->y = plane->y;
  out->z = plane->z;
  out->w = d;
}

void TransformPlane(const Vector4* plane, const Matrix4x4* m, Vector4* out) {
  TransformVector_(m, plane, out);
  // The translation in row 3 is taken off along the transformed normal, so this must follow the
  // call. Transforming a normal like a direction holds for rotations, not for uneven scaling.
  out->w = out->w - ((out->x * m->m[12] + out->y * m->m[13]) + out->z * m->m[14]);
}

// Returns 1 in front, 3 behind and 2 within e of the plane, both limits included. With e = 0.1, a
// distance of -0.2 gives 3 and 0.05 gives 2.
s32 PlaneSide(const Vector4* plane, const Vector4* p, f32 e) {
  const f32 s = plane->w + gm::Dot3(plane, p);
  if (s > e) return 1;
  if (s < -e) return 3;
  return 2;
}

// The distance is measured at p but taken off out, which must already hold a point. If out starts
// as a copy of p, it ends as p's projection on a unit-normal plane.
void FUN_0018db90(const Vector4* plane, const Vector4* p, Vector4* out) {
  const f32 s = plane->w + gm::Dot3(plane, p);
  out->x = out->x - plane->x * s;
  out->y = out->y - s * plane->y;
  out->z = out->z - s * plane->z;
}

void FUN_0018dc20(const Vector4* plane, Vector4* p) {
  // The distance is fixed before any component changes, so p can be projected in place.
  const f32 s = plane->w + (p->z * plane->z + (plane->x * p->x + plane->y * p->y));
  p->z = p->z - plane->z * s;
  p->y = p->y - plane->y * s;
  p->x = p->x - plane->x * s;
}

// Compares all four components, both directly and with one side negated, so a plane and its
// flipped form (-n, -w) count as equal. The negated tests make NaN count as different.
s32 FUN_00186930_n32(const Vector4* a, const Vector4* b, f32 e) {
  const f32 av[4] = {a->x, a->y, a->z, a->w}, bv[4] = {b->x, b->y, b->z, b->w};
  bool same = true, opposite = true;
  for (int i = 0; i < 4; ++i) {
    if (!(Abs(av[i] - bv[i]) <= e)) same = false;
    if (!(Abs(av[i] + bv[i]) <= e)) opposite = false;
  }
  return same || opposite ? 1 : 0;
}

void FUN_0018e0b0(Vector4* v, const Vector4* n, s32 unit) {
  f32 h = gm::Dot3(v, n);
  if (h == 0.0f) return;
  h = h + h;
  // unit = 0 means n may have any length, so the factor is divided by n·n. v = (1, -1, 0), n = (0,
  // 2, 0): h = -4, divided by 4 is -1, and v becomes (1, 1, 0). A negligible n leaves v as it was.
  if (unit == 0) {
    const f32 q = gm::Dot3(n, n);
    h = h * (q > kNormaliseEps ? 1.0f / q : 0.0f);
  }
  v->z = v->z - n->z * h;
  v->y = v->y - n->y * h;
  v->x = v->x - n->x * h;
}

s32 FUN_0018e608_n32(const Vector4* a, const Vector4* b, f32* dot, f32 e) {
  const f32 m = gm::Dot3(a, b);
  if (dot) *dot = m;
  const f32 lb = b->z * b->z + (b->y * b->y + b->x * b->x);
  const f32 la = a->z * a->z + (a->y * a->y + a->x * a->x);
  const f32 m2 = m * m;
  // |a|²|b|² - (a·b)² is the squared cross product, so this asks whether the squared tangent of
  // the angle is at most e². Squaring m makes opposite directions pass too, and a zero vector
  // passes as 0 <= 0.
  return Abs(lb * la - m2) <= (e * e) * m2 ? 1 : 0;
}

// Blends along the arc with weights sin((1 - t)·theta) / sin(theta) and sin(t·theta) / sin(theta),
// for unit a and b. At a right angle and t = 0.5 both weights are about 0.7071.
void FUN_00188a90_n32(Vector4* out, const Vector4* a, const Vector4* b, f32 t) {
  const f32 c = gm::Dot3(a, b);
  const f32 theta = Acos(c);
  f32 sc[2];
  SinCosRadians(sc, theta);
  // Directions that coincide have no arc to divide by, so b is returned whole, whatever t is.
  if (sc[0] == 0.0f) {
    Copy4(out, b);
    return;
  }
  f32 s4[4];
  Platform::Math::SinCos((1.0f - t) * theta, t * theta, s4);
  const f32 f = 1.0f / sc[0];
  const f32 sa = s4[0], sb = s4[2];
  // w is not blended: it comes from a, read before out is written.
  const f32 aw = a->w;
  const f32 x = (f * a->x) * sa + sb * (f * b->x);
  const f32 y = sa * (f * a->y) + sb * (f * b->y);
  const f32 z = sa * (f * a->z) + sb * (f * b->z);
  out->x = x;
  out->y = y;
  out->z = z;
  out->w = aw;
}

void FUN_0018d0d8_n32(const Vector4* segment, Vector4* out, f32 t) {
  const Vector4* s = &segment[0];
  const Vector4* e = &segment[1];
  if (t == 0.0f) {
    Copy4(out, s);
    return;
  }
  // Copying the end first supplies w for the blend and the exact end for t = 1. It also means out
  // must not be the segment's start, which is read again below.
  Copy4(out, e);
  if (t == 1.0f) return;
  out->x = s->x + (e->x - s->x) * t;
  out->y = s->y + (e->y - s->y) * t;
  out->z = s->z + (e->z - s->z) * t;
}

f32 LineDotDifference(const Vector4* segment, const Vector4* p) {
  // This is (E - S)·p, without taking S off p as Projection does.
  return gm::Dot3(&segment[1], p) - gm::Dot3(&segment[0], p);
}

s32 LineAtLeast(const Vector4* segment, f32* out, f32 a, f32 b) {
  const f32 l = DistanceSquared3(&segment[0], &segment[1]);
  if (out) *out = l;
  // The limit comes as two factors and is compared with the squared length, equality included:
  // length 5 with a = b = 5 gives 1.
  return l < a * b ? 0 : 1;
}

f32 FUN_001849f0(const Vector4* segment, const Vector4* p) {
  const f32 u = Projection(&segment[0], &segment[1], p);
  // A zero-length segment has u = 0, so this also avoids 0 / 0. The fraction returned below is not
  // clamped to the segment.
  if (u * u == 0.0f) return 0.0f;
  return u / DistanceSquared3(&segment[0], &segment[1]);
}

f32 FUN_00184ad0(const Vector4* segment, const Vector4* p) {
  const Vector4* s = &segment[0];
  const f32 u = Projection(s, &segment[1], p);
  const f32 ps = DistanceSquared3(p, s);
  if (u == 0.0f) return ps;
  const f32 r = ReciprocalAbove(DistanceSquared3(s, &segment[1]));
  // Pythagoras on the unbounded line: the squared distance to S less the squared part along the
  // line. S = (0, 0, 0), E = (4, 0, 0), p = (1, 2, 0): 5 - 16/16 = 4. Abs hides a small negative
  // from rounding.
  return Abs(ps - (u * u) * r);
}

f32 PointSegmentDistanceSquared(const Vector4* segment, const Vector4* p) {
  const Vector4* s = &segment[0];
  const Vector4* e = &segment[1];
  const f32 u = Projection(s, e, p);
  // Before S the nearest point is S, past E it is E, and only between them does the line formula
  // apply. Comparing u with 0 and l settles this without a division.
  if (u <= 0.0f) return DistanceSquared3(p, s);
  const f32 l = DistanceSquared3(s, e);
  if (u < l) return Abs(DistanceSquared3(p, s) - (u * u) * ReciprocalAbove(l));
  return DistanceSquared3(p, e);
}

f32 FUN_00184df8(const Vector4* segment, const Vector4* p, Vector4* out) {
  const Vector4* s = &segment[0];
  const Vector4* e = &segment[1];
  // out starts as S, which also gives it S's w. It is written before p and E are read, so it must
  // not overlap them.
  Copy4(out, s);
  const f32 u = Projection(s, e, p);
  if (!(u > 0.0f)) return DistanceSquared3(p, s);
  const f32 l = DistanceSquared3(s, e);
  if (u < l) {
    // k is minus the fraction along the segment, which suits both the S - E differences and the
    // distance, where u * k is the -u²/l term.
    const f32 k = -u * ReciprocalAbove(l);
    out->x = s->x + k * (s->x - e->x);
    out->y = s->y + k * (s->y - e->y);
    out->z = s->z + k * (s->z - e->z);
    return Abs(u * k + DistanceSquared3(p, s));
  }
  Copy4(out, e);
  return DistanceSquared3(p, e);
}

f32 SegmentsDistanceSquared(const Vector4* a, const Vector4* b, f32* s_out, f32* t_out) {
  const f32 d0[3] = {a[1].x - a[0].x, a[1].y - a[0].y, a[1].z - a[0].z};
  const f32 d1[3] = {b[1].x - b[0].x, b[1].y - b[0].y, b[1].z - b[0].z};
  const f32 dl[3] = {b[0].x - a[0].x, b[0].y - a[0].y, b[0].z - a[0].z};
  auto dot = [](const f32* p, const f32* q) { return (p[0] * q[0] + p[1] * q[1]) + p[2] * q[2]; };
  const f32 w = dot(d0, d0), o = dot(d1, d1), g = dot(d0, d1);
  const f32 u = dot(dl, d0), c = dot(dl, d1);
  // Equals the squared cross product of the two directions, so it falls to 0 as the segments
  // become parallel.
  const f32 h = Abs(o * w - g * g);
  // The squared distance |Δ + t·d1 − s·d0|² of one pair.
  auto distance = [&](f32 s, f32 t) {
    f32 v[3];
    for (int i = 0; i < 3; ++i) v[i] = (dl[i] + t * d1[i]) - s * d0[i];
    return Abs(dot(v, v));
  };
  f32 s = 0.0f, t = 0.0f;
  if (h >= kLengthEps) {
    // Solves for the point where both derivatives of the squared distance are zero. That pair
    // stands only if both parameters lie within 0 to 1. The divisions by o and w further down rely
    // on this branch, since h cannot reach the threshold when either length is 0.
    s = (o * u - c * g) / h;
    t = (g * u - c * w) / h;
    if (!(s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f)) {
      // The minimum lies on an edge of the unit square: the best of the four clamped edge minima.
      const f32 edges[4][2] = {
          {0.0f, gm::Clamp01(-c / o)},          // s = 0
          {1.0f, gm::Clamp01((g - c) / o)},     // s = 1
          {gm::Clamp01(u / w), 0.0f},           // t = 0
          {gm::Clamp01((u + g) / w), 1.0f},     // t = 1
      };
      f32 best = distance(edges[0][0], edges[0][1]);
      s = edges[0][0];
      t = edges[0][1];
      for (int i = 1; i < 4; ++i) {
        const f32 d = distance(edges[i][0], edges[i][1]);
        if (d < best) {
          best = d;
          s = edges[i][0];
          t = edges[i][1];
        }
      }
    }
  } else {
    // Parallel directions have no single solution, so one parameter stays at an end and the other
    // is solved or clamped. The sign of g tells whether the segments run the same way. On the x
    // axis, a from 0 to 1 and b from 3 to 5 have g = 2, c = 6, so s = 1, t = 0 and the squared
    // distance is 4.
    const f32 r = -c;
    if (g < 0.0f) {
      if (c < 0.0f && o >= r) {
        s = 0.0f;
        t = r / o;
      } else if (c < 0.0f) {
        t = 1.0f;
        s = g >= o + c ? 1.0f : (o + c) / g;
      }
    } else if (o <= r) {
      t = 1.0f;
    } else if (c <= 0.0f) {
      t = r / o;
    } else {
      s = g <= c ? 1.0f : c / g;
    }
  }
  if (s_out) *s_out = s;
  if (t_out) *t_out = t;
  return distance(s, t);
}

f32 FUN_0018cdb8(const f32* ab, const f32* cd) {
  const f32 a = ab[0], b = ab[1], c = cd[0], d = cd[1];
  // Intervals that overlap give the length of the span covering both: 0 to 4 and 3 to 6 give 6.
  // Intervals that only touch give 0.
  if (c < b && a < d) return Abs((a < c ? a : c) - (b > d ? b : d));
  return 0.0f;
}

f32 FUN_0018cb38_n32(s32 n, f32 x) {
  // Zero gives 0 for every n, including 0, which also keeps the reciprocal below from dividing by
  // zero.
  if (x == 0.0f) return 0.0f;
  // The magnitude as an unsigned word, so that n = -2^31 gives 2^31 and the loop ends.
  u32 e = static_cast<u32>(n);
  if (n < 0) {
    // The reciprocal is taken before the loop, where PowInt takes it after, so the two can round
    // differently for negative powers.
    x = 1.0f / x;
    e = 0u - e;
  }
  f32 result = 1.0f;
  while (e != 0) {
    // Each set bit of the exponent multiplies in the matching square. x = 2, n = 5 (binary 101)
    // takes 2 and 16 and gives 32.
    if (e & 1u) result = result * x;
    x = x * x;
    e >>= 1;
  }
  return result;
}

namespace gm {
f32 Exp(f32 x) {
  // NaN would fail both range tests and reach the integer conversion, so it leaves first.
  if (x != x) return x;
  if (x > Bits(0x42B17218u)) return Bits(0x7F800000u);  // above ln(FLT_MAX): infinity
  if (x < Bits(0xC2CE8F49u)) return 0.0f;               // below ln(the smallest denormal)
  // x = k·ln2 + r with |r| <= ln2/2; ln2 split so that k·ln2_hi is exact.
  const f32 kf = x * Bits(0x3FB8AA3Bu);  // x / ln 2
  // FloatToInt truncates, so half a unit away from zero makes it round to nearest: -1.3 becomes
  // -1.8, then -1. This keeps r small enough for the short series.
  s32 k = FloatToInt(kf < 0.0f ? kf - 0.5f : kf + 0.5f);
  const f32 fk = static_cast<f32>(k);
  const f32 r = (x - fk * Bits(0x3F317200u)) - fk * Bits(0x35BFBE8Eu);
  // e^r by its Taylor series to the 7th power, Horner form.
  f32 p = Bits(0x39500D01u);        // 1/5040
  p = p * r + Bits(0x3AB60B61u);    // 1/720
  p = p * r + Bits(0x3C088889u);    // 1/120
  p = p * r + Bits(0x3D2AAAABu);    // 1/24
  p = p * r + Bits(0x3E2AAAABu);    // 1/6
  p = p * r + 0.5f;
  p = p * r + 1.0f;
  p = p * r + 1.0f;
  // p · 2^k, in two steps so that neither factor leaves the float range.
  const s32 k1 = k / 2, k2 = k - k1;
  // 127 is the exponent bias, so the shifted word is the float 2^k1. k = 128 splits into 64 and
  // 64, whereas 2^128 does not fit in a float.
  p = p * Bits(static_cast<u32>(127 + k1) << 23);
  return p * Bits(static_cast<u32>(127 + k2) << 23);
}
}  // namespace gm

f32 FUN_0018d090(f32 half_life, f32 time) {
  // Only the ratio of time to half_life matters, and time 0 gives 1.
  return Exp((time * Bits(0xBF317218u)) / half_life);
}

void FUN_0018d608(const Matrix4x4* x, const Matrix4x4* y, Matrix4x4* z) {
  // The factors go in swapped, y first, and matrix products depend on order.
  MultiplyMatrices(y, x, z);
}

void FUN_001ac110_n32(const KeyTable* table, Vector4* out, f32 t) {
  const s32 n = table->count;
  // out is left untouched for an empty table, so the caller's previous value remains.
  if (n <= 0) return;  // no key to give
  const Vector4* keys = GuestPointer<const Vector4>(table->keys);
  // The negated test sends NaN to the last key as well. A single key is returned here, before
  // keys[i + 1] could be read.
  if (!(t < 1.0f) || n == 1) {
    Copy4(out, &keys[n - 1]);
    return;
  }
  if (t < 0.0f) {  // before the table: the first key
    Copy4(out, &keys[0]);
    return;
  }
  // Keys are evenly spaced over 0 to 1. With n = 5 and t = 0.3, f = 1.2, which blends keys 1 and 2
  // with weight 0.2, w included.
  f32 f = static_cast<f32>(n - 1) * t;
  const s32 i = FloatToInt(f);
  f = f - static_cast<f32>(i);
  const f32* a = &keys[i].x;
  const f32* b = &keys[i + 1].x;
  f32* o = &out->x;
  for (int k = 0; k < 4; ++k) o[k] = a[k] + f * (b[k] - a[k]);
}

QR_RETAIL_PORT(0x001849F0, FUN_001849f0);
QR_RETAIL_PORT(0x00184AD0, FUN_00184ad0);
QR_RETAIL_PORT(0x00184C60, PointSegmentDistanceSquared);
QR_RETAIL_PORT(0x00184DF8, FUN_00184df8);
QR_RETAIL_PORT(0x00185088, SegmentsDistanceSquared);
QR_RETAIL_PORT(0x00186550, PlaneFromTriangle);
QR_RETAIL_PORT(0x001867E0, PlaneThroughEdge);
QR_RETAIL_PORT(0x00186930, FUN_00186930_n32);
QR_RETAIL_PORT(0x00188A90, FUN_00188a90_n32);
QR_RETAIL_PORT(0x0018CB38, FUN_0018cb38_n32);
QR_RETAIL_PORT(0x0018CDB8, FUN_0018cdb8);
QR_RETAIL_PORT(0x0018D090, FUN_0018d090);
QR_RETAIL_PORT(0x0018D0D8, FUN_0018d0d8_n32);
QR_RETAIL_PORT(0x0018D198, LineDotDifference);
QR_RETAIL_PORT(0x0018D1F0, LineAtLeast);
QR_RETAIL_PORT(0x0018D608, FUN_0018d608);
QR_RETAIL_PORT(0x0018D830, PlaneThroughTriangle);
QR_RETAIL_PORT(0x0018D8C0, FUN_0018d8c0);
QR_RETAIL_PORT(0x0018D908, FUN_0018d908);
QR_RETAIL_PORT(0x0018D9D0, PlaneSide);
QR_RETAIL_PORT(0x0018DA50, FUN_0018da50);
QR_RETAIL_PORT(0x0018DAA0, TransformPlane);
QR_RETAIL_PORT(0x0018DB90, FUN_0018db90);
QR_RETAIL_PORT(0x0018DC20, FUN_0018dc20);
QR_RETAIL_PORT(0x0018E0B0, FUN_0018e0b0);
QR_RETAIL_PORT(0x0018E608, FUN_0018e608_n32);
QR_RETAIL_PORT(0x001AC110, FUN_001ac110_n32);

f32 PowInt(f32 base, s32 exponent) {
  if (base == 0.0f) return 0.0f;
  // The negation is done unsigned, so the lowest s32 has a valid magnitude.
  u32 n = exponent < 0 ? 0u - static_cast<u32>(exponent) : static_cast<u32>(exponent);
  f32 square = base;
  f32 result = 1.0f;
  for (; n != 0; n >>= 1) {
    if ((n & 1u) != 0) result *= square;
    square *= square;
  }
  // The positive power is built first and inverted last: 2 to the -3 is 2 · 4 = 8, then 1/8. If it
  // overflows to infinity, the result is 0.
  return exponent < 0 ? 1.0f / result : result;
}
