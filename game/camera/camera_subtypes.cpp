// The subtypes' answers: points, segments, paths, orbits and zones.
#include "game/camera/camera_subtypes.h"

#include "game/camera/paths.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"

namespace {

// Runs from b to a, with w 0 because it is a direction rather than a point.
Vector4 Difference(const Vector4* a, const Vector4* b) {
  return Vector4{a->x - b->x, a->y - b->y, a->z - b->z, 0.0f};
}

// d / |d| over x, y, z, the zero vector where it has no length.
Vector4 Unit(const Vector4& d) {
  const f32 q = gm::Dot3(d, d);
  // Compares the squared length. Written as a negation so that a NaN also gives the zero vector.
  if (!(q > gm::kNormaliseEps)) return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  const f32 scale = 1.0f / gm::Sqrt(q);
  return Vector4{d.x * scale, d.y * scale, d.z * scale, 0.0f};
}

// The share of `value` between the near and far bounds: 0 below near, 1 above far (the near end
// when the bounds are equal).
f32 Between(f32 value, f32 near, f32 far) {
  // With bounds 10 and 30, a value of 15 gives 5 / 20 = 0.25. The equality test keeps a zero-width
  // range from dividing by zero.
  if (value < near) return 0.0f;
  if (value > far) return 1.0f;
  if (far == near) return 0.0f;
  return (value - near) / (far - near);
}

}  // namespace

// Returns a pointer into the target, not a copy, so it follows the target's later changes.
const Vector4* CameraTargetSubject(const void* target) {
  return GuestPointer<const Vector4>(GuestAddress(target) + 64);
}

void LinePointAt(const Vector4* a, const Vector4* b, f32 s, Vector4* out) {
  if (s == 0.0f) {
    *out = *a;
    return;
  }
  // The start is copied before the output is written, so `out` may be the same vector as `a`. w
  // comes from `b`, and s is not clamped: values outside 0..1 run past the ends.
  const Vector4 start = *a;
  *out = *b;
  if (s == 1.0f) return;
  out->x = start.x + (out->x - start.x) * s;
  out->y = start.y + (out->y - start.y) * s;
  out->z = start.z + (out->z - start.z) * s;
}

f32 NearestLineParameter(const Vector4* a, const Vector4* b, const Vector4* s) {
  const Vector4 line = Difference(b, a);
  const f32 numerator = gm::Dot3(line, Difference(s, a));
  // Also covers a segment of no length, where the division would be 0 / 0. The result is
  // unclamped: on a segment from x = 0 to x = 10, a subject at x = 25 gives 250 / 100 = 2.5.
  if (numerator == 0.0f) return 0.0f;
  return numerator / gm::Dot3(line, line);
}

f32 CameraPointAt(CameraPoint* c, const Vector4*, const void*, Vector4* out) {
  *out = c->point;
  return 1.0f;
}

void CameraPointAtParameter(CameraPoint* c, f32, Vector4* out) { *out = c->point; }

f32 CameraLineAt(CameraLine* c, const Vector4* reference, const void*, Vector4* out) {
  const f32 t = NearestLineParameter(&c->start, &c->end, reference);
  // Goes through the class table rather than straight to CameraLineAtParameter, which adds the
  // lead and clamps. The returned t has had neither done to it.
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeAtParameterSlot, t, out);
  return t;
}

void CameraLineAtParameter(CameraLine* c, f32 t, Vector4* out) {
  const Vector4 d = Difference(&c->start, &c->end);
  const f32 length = gm::Sqrt(gm::Dot3(d, d));
  // A line of no length has no parameter to lead to: its start.
  const f32 led = length > 0.0f ? gm::Clamp01(t + c->base.lead / length) : 0.0f;
  LinePointAt(&c->start, &c->end, led, out);
}

f32 CameraPathAt(CameraPath* c, const Vector4* reference, const void*, Vector4* out) {
  NearestPointResult result = EmptyNearestResult();
  FindNearest(&c->path, reference, &result);
  const f32 f = PathNearestParameter(&c->path, &result);
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeAtParameterSlot, f, out);
  return f;
}

void CameraPathAtParameter(CameraPath* c, f32 t, Vector4* out) {
  f32 led = t;
  if (PathUsable(&c->path)) {
    // Serves as the path's length when the lead is turned into a share. An unusable path, or a
    // total not above 0, passes t on without lead or clamp.
    const f32 total = GuestPointer<const f32>(c->path.first_values)[c->path.point_count - 4];
    if (total > 0.0f) led = gm::Clamp01(t + c->base.lead / total);
  }
  PathPointAt(&c->path, out, led);
}

f32 CameraPoint2At(CameraPoint2* c, const Vector4* reference, const void*, Vector4* out) {
  // Copied first, so the output may be the reference itself.
  const Vector4 s = *reference;
  if (c->mode == 0) {
    LinePointAt(&s, &c->point, c->amount, out);
    return 1.0f;
  }
  if (c->mode != 1 && c->mode != 2) return 1.0f;
  // Here the amount is a distance, not a share as in mode 0. A reference lying on the point has no
  // direction and stays where it is.
  const Vector4 n = Unit(Difference(&c->point, &s));
  *out = Vector4{s.x + n.x * c->amount, s.y + n.y * c->amount, s.z + n.z * c->amount, c->point.w};
  // A parameter above 1 means the step overshot: with the point 4 away and an amount of 6 it is
  // 1.5, so the point itself is used.
  if (c->mode == 2 && NearestLineParameter(&s, &c->point, out) > 1.0f) *out = c->point;
  return 1.0f;
}

f32 OrbitCameraAt(OrbitCamera* c, const Vector4*, const void* target, Vector4* out) {
  const Vector4 p = *CameraTargetSubject(target);
  const f32 dx = p.x - c->centre.x, dz = p.z - c->centre.z;
  const f32 dist = gm::Sqrt(dx * dx + dz * dz);
  const Vector4 n = Unit(Vector4{dx, 0.0f, dz, 0.0f});
  // The camera stands on the subject's side of the centre, further out. With a minimum of 5 and an
  // extra of 3, a subject 2 away gives a radius of 8. A subject exactly at the centre has no
  // direction, so the camera lands on the centre.
  const f32 r = c->extra_distance + (dist >= c->minimum_distance ? dist : c->minimum_distance);
  const f32 share = Between(dist, c->near_distance, c->far_distance);
  f32 h = c->near_height;
  if (dist > c->far_distance) {
    h = c->far_height;
  } else if (share != 0.0f) {
    h = c->near_height + share * (c->far_height - c->near_height);
  }
  *out = Vector4{c->centre.x + n.x * r, p.y + h, c->centre.z + n.z * r, 1.0f};
  return 0.0f;
}

f32 CameraLine2At(CameraLine2* c, const Vector4*, const void* target, Vector4* out) {
  const Vector4* p = CameraTargetSubject(target);
  const f32 dx = p->x - c->start.x, dz = p->z - c->start.z;
  // The share follows the subject's horizontal distance from the start, not its nearest point on
  // the segment.
  const f32 s = Between(gm::Sqrt(dx * dx + dz * dz), c->near_distance, c->far_distance);
  LinePointAt(&c->start, &c->end, s, out);
  return s;
}

// Unlike CameraLineAtParameter, this adds no lead and does not clamp.
void CameraLine2AtParameter(CameraLine2* c, f32 t, Vector4* out) {
  LinePointAt(&c->start, &c->end, t, out);
}

f32 CameraZoneAt(CameraZone* c, const Vector4*, const void* target, Vector4* out) {
  const Vector4 p = *CameraTargetSubject(target);
  f32 u = 0.0f, v = 0.0f;
  // The subject's fractions within one box choose the point at the same fractions of the other, so
  // walking across the subject box sweeps the camera across its own. Only u is returned.
  BoxFractionsOf(&c->subject_box.rectangle, &p, out, &u, &v);
  BoxPointAtFractions(&c->camera_box.rectangle, out, u, v);
  return u;
}
