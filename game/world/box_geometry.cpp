#include "game/world/box_geometry.h"

#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/platform/ports.h"

namespace {

f32 Dot3(f32 x, f32 y, f32 z, const Vector4* v) { return (x * v->x + y * v->y) + z * v->z; }

// The edge parameter held within [0, 1]; a NaN answers 1 (the edge's far end), unlike gm::Clamp01.
f32 ClampEdgeParameter(f32 t) { return t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f); }

// O + U·s + V·t with w 1.
Vector4 RectanglePoint(const ZoneRectangle* r, f32 s, f32 t) {
  const Vector4 &o = r->corner, &u = r->u, &v = r->v;
  return Vector4{(o.x + u.x * s) + v.x * t, (o.y + u.y * s) + v.y * t, (o.z + u.z * s) + v.z * t,
                 1.0f};
}

// The border edge from a to b tried against the best so far; answers the clamped parameter of its
// nearest point when the edge is nearer (e below `best`), else a negative value.
f32 TryEdge(const Vector4& a, const Vector4& b, const Vector4* p, Vector4* out, f32* best) {
  const Vector4 edge[2] = {a, b};
  Vector4 q;
  const f32 e = FUN_00184df8(edge, p, &q);
  if (!(e < *best)) return -1.0f;
  *best = e;
  *out = q;
  return ClampEdgeParameter(FUN_001849f0(edge, &q));
}

// The push out of a box for a centre inside it: through the face nearest the centre.
void PushThroughFace(const BoundingBox* b, const Vector4* c, Vector4* out, f32 r) {
  const f32 values[6] = {b->min.x - c->x, c->x - b->max.x, b->min.y - c->y,
                         c->y - b->max.y, b->min.z - c->z, c->z - b->max.z};
  f32 kept = -gm::kLargeFloat;
  s32 face = -1;
  for (s32 i = 0; i < 6; ++i) {
    if (values[i] <= 0.0f && values[i] > kept) {
      kept = values[i];
      face = i;
    }
  }
  if (face < 0) return;
  const f32 x = (face & 1) != 0 ? r - kept : kept - r;
  f32 v[3] = {0.0f, 0.0f, 0.0f};
  v[face / 2] = x;
  *out = Vector4{v[0], v[1], v[2], 1.0f};
}

// `v` scaled to length `length` along itself (v·(1/|v|)·length), w 1.
void Along(const Vector4& v, f32 length, Vector4* out) {
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  *out = Vector4{v.x * k * length, v.y * k * length, v.z * k * length, 1.0f};
}

}  // namespace

s32 BoxFractionsOf(const ZoneRectangle* r, const Vector4* p, Vector4* out, f32* fu, f32* fv) {
  const Vector4& o = r->corner;
  const f32 dx = p->x - o.x, dy = p->y - o.y, dz = p->z - o.z;
  const f32 s = Dot3(dx, dy, dz, &r->u), t = Dot3(dx, dy, dz, &r->v);
  if (t >= 0.0f && s >= 0.0f && s <= r->length_u && t <= r->length_v) {
    *out = RectanglePoint(r, s, t);
    *fu = s / r->length_u;
    *fv = t / r->length_v;
    return 1;
  }
  const Vector4 a = RectanglePoint(r, 0.0f, 0.0f), b = RectanglePoint(r, r->length_u, 0.0f);
  const Vector4 c = RectanglePoint(r, r->length_u, r->length_v),
                d = RectanglePoint(r, 0.0f, r->length_v);
  // The edges in order, each with the fraction it fixes: (a, b) fv 0, (b, c) fu 1, (d, c) fv 1,
  // (a, d) fu 0; the edge's own parameter gives the other fraction.
  const Vector4* ends[4][2] = {{&a, &b}, {&b, &c}, {&d, &c}, {&a, &d}};
  const bool along_u[4] = {true, false, true, false};
  const f32 fixed[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  f32 best = gm::kLargeFloat;
  for (u32 k = 0; k < 4; ++k) {
    const f32 t = TryEdge(*ends[k][0], *ends[k][1], p, out, &best);
    if (t < 0.0f) continue;
    *fu = along_u[k] ? t : fixed[k];
    *fv = along_u[k] ? fixed[k] : t;
  }
  return 0;
}

void BoxPointAtFractions(const ZoneRectangle* r, Vector4* out, f32 fu, f32 fv) {
  *out = RectanglePoint(r, fu * r->length_u, fv * r->length_v);
}

s32 BoxInFrontOfPlane(const BoundingBox* b, const Vector4* plane) {
  for (u32 k = 0; k < 8; ++k) {
    const f32 x = (k & 1u) ? b->max.x : b->min.x, y = (k & 2u) ? b->max.y : b->min.y;
    const f32 z = (k & 4u) ? b->max.z : b->min.z;
    if (plane->w + Dot3(x, y, z, plane) < 0.0f) return 0;
  }
  return 1;
}

s32 BoxInsideBox(const BoundingBox* a, const BoundingBox* b) {
  return a->min.x >= b->min.x && a->min.y >= b->min.y && a->min.z >= b->min.z &&
                 a->max.x <= b->max.x && a->max.y <= b->max.y && a->max.z <= b->max.z
             ? 1
             : 0;
}

s32 SphereBoxPush(const BoundingBox* b, const Vector4* c, Vector4* out, f32 r) {
  const f32 lo[3] = {b->min.x, b->min.y, b->min.z}, hi[3] = {b->max.x, b->max.y, b->max.z};
  const f32 at[3] = {c->x, c->y, c->z};
  for (u32 i = 0; i < 3; ++i) {
    if (at[i] < lo[i] - r || at[i] > hi[i] + r) return 0;
  }
  s32 side[3];  // -1 below, 1 above, 0 inside
  u32 outside = 0;
  for (u32 i = 0; i < 3; ++i) {
    side[i] = lo[i] - at[i] > 0.0f ? -1 : (at[i] - hi[i] > 0.0f ? 1 : 0);
    if (side[i] != 0) ++outside;
  }
  if (outside == 0) {
    PushThroughFace(b, c, out, r);
    return 1;
  }
  f32 v[3];  // from the centre to the nearest face point of the box on the outside axes
  for (u32 i = 0; i < 3; ++i) {
    v[i] = side[i] < 0 ? lo[i] - at[i] : (side[i] > 0 ? hi[i] - at[i] : 0.0f);
  }
  if (outside == 1) {
    f32 push[3] = {0.0f, 0.0f, 0.0f};
    for (u32 i = 0; i < 3; ++i) {
      if (side[i] != 0) push[i] = (side[i] < 0 ? lo[i] - r : hi[i] + r) - at[i];
    }
    *out = Vector4{push[0], push[1], push[2], 1.0f};
    return 1;
  }
  const Vector4 towards{v[0], v[1], v[2], 0.0f};
  const f32 d2 = gm::LengthSquared3(&towards);
  if (!(r * r > d2)) return 0;
  const f32 d = gm::Sqrt(d2);
  if (outside == 2) {
    Along(towards, d - r, out);
  } else {
    Along(Vector4{-v[0], -v[1], -v[2], 0.0f}, r - d, out);
  }
  return 1;
}

QR_RETAIL_PORT(0x00189F90, BoxFractionsOf);
QR_RETAIL_PORT(0x0018A658, BoxPointAtFractions);
QR_RETAIL_PORT(0x001F8E58, BoxInsideBox);
QR_RETAIL_PORT(0x001F9060, BoxInFrontOfPlane);
QR_RETAIL_PORT(0x001F9118, SphereBoxPush);
