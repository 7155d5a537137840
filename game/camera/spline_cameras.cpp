// The spline cameras: key values packed in the spline's keys, orientation keys, and the keyed run.
#include "game/camera/spline_cameras.h"

#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/float.h"

namespace {

constexpr u32 kNoValues = 1u << 24;
constexpr gm::FloatConstant kKeyEase{0x3F666666u};  // 0.9

HermiteSpline* Spline(u32 address) { return GuestPointer<HermiteSpline>(address); }

// A key's values sit in the bits of position.w, so it is read as a word and not as a number: the
// share in bits 0 to 7, the offset in bits 8 to 23, and bit 24 set when the key has none. `key`
// runs from 0 to count, both included.
u32 KeyWord(const HermiteSpline* s, s32 key) {
  return __builtin_bit_cast(u32, GuestPointer<const SplineKey>(s->keys)[key].position.w);
}

// The last entry is taken as the length of the whole spline, so count must be at least 1.
f32 TotalLength(const HermiteSpline* s) {
  return GuestPointer<const f32>(s->lengths)[s->count - 1];
}

// t plus `extra` over the spline's length, clamped (t alone, clamped, for a spline of no length).
f32 LedParameter(const HermiteSpline* s, f32 t, f32 extra) {
  const f32 total = TotalLength(s);
  // An extra of 2 on a spline 40 long turns t = 0.5 into 0.55.
  return gm::Clamp01(total > 0.0f ? t + extra / total : t);
}

void PointAtShare(const HermiteSpline* s, f32 share, Vector4* out) {
  f32 local = 0.0f;
  const s32 segment = SplineSegmentAt(s, &local, (s->span * static_cast<f32>(s->count)) * share);
  SplinePointIn(s, out, segment, local);
}

// The key values around t interpolated by `decode`; false where t is past the last segment or no
// key carries values.
bool KeyValueAt(const HermiteSpline* s, f32 t, f32 (*decode)(const u32*), f32* value) {
  const s32 n = s->count;
  const f32 scaled = static_cast<f32>(n) * t;
  s32 k = FloatToInt(scaled);
  // Makes k the floor for negative input too: -0.3 gives -1, which leaves the backward search
  // nothing to visit.
  if (static_cast<f32>(k) > scaled) --k;
  if (k < -1) k = -1;
  if (k >= n) return false;
  s32 ia = 0, ib = 0;
  u32 wa = KeyWord(s, 0), wb = KeyWord(s, n);
  for (s32 j = k; j >= 0; --j) {
    if ((KeyWord(s, j) & kNoValues) == 0) {
      wa = KeyWord(s, j);
      ia = 2 * j;
      break;
    }
  }
  for (s32 j = k + 1; j <= n; ++j) {
    if ((KeyWord(s, j) & kNoValues) == 0) {
      wb = KeyWord(s, j);
      ib = 2 * j;
      break;
    }
  }
  // Equal when no key carries values or only key 0 does. Leaving here also keeps the division
  // below from a zero span.
  if (ib == ia) return false;
  const f32 e = static_cast<f32>(2 * n + 2);
  const f32 a = decode(&wa), b = decode(&wb);
  const f32 from = static_cast<f32>(ia) / e, to = static_cast<f32>(ib) / e;
  const f32 past = t - from > 0.0f ? t - from : 0.0f;
  *value = a + ((b - a) * past) / (to - from);
  return true;
}

f32 SineOfRadians(f32 radians) {
  s32 angle = 0;
  AngleFrom(&angle, 0, radians);
  return SinOfAngle(&angle);
}

bool SplineReady(u32 address) { return address != 0 && SplineSearchable(Spline(address)); }

}  // namespace

// The multiplier is 100 / 65536, so the 16-bit field covers -50 to just under 50, and 32768 means
// 0.
f32 KeyOffset(const u32* word) {
  return static_cast<f32>((*word >> 8) & 0xFFFFu) * gm::Bits(0x3AC80000u) - 50.0f;
}

// The multiplier is 10 / 256, so the byte covers -5 to just under 5, and 128 means 0.
f32 KeyShare(const u32* word) {
  return static_cast<f32>(*word & 0xFFu) * gm::Bits(0x3D200000u) - 5.0f;
}

// Gives 0, 0.5 and 1 at x = 0, 0.5 and 1; with strength 0.9, x = 0.25 gives about 0.17. The
// strength must not be 0, as its sine is the divisor.
f32 EaseInOut(const f32* strength, f32 x) {
  const f32 k = *strength;
  const f32 pi = gm::kPi;
  return (SineOfRadians(((x - 0.5f) * k) * pi) / SineOfRadians((k * pi) * 0.5f) + 1.0f) * 0.5f;
}

f32 CameraSplineOffsetAt(CameraSplineCamera* c, f32 t) {
  if ((c->spline_flags & 1u) != 0 || !SplineReady(c->spline)) return c->base.lead;
  const HermiteSpline* s = Spline(c->spline);
  const f32 n = static_cast<f32>(s->count);
  // Tested before KeyValueAt, whose false for such a t would bring back the constant lead instead
  // of none.
  if (n * t >= n) return 0.0f;  // past the last segment
  f32 value = 0.0f;
  return KeyValueAt(s, t, &KeyOffset, &value) ? value : c->base.lead;
}

// `out` must already hold the camera point: it is both an input and the result, and it stays as it
// is where no key value is found.
void CameraSplinePointBetween(CameraSplineCamera* c, const Vector4* s, Vector4* out, f32 t) {
  f32 share = 0.0f;
  if (!SplineReady(c->spline) || !KeyValueAt(Spline(c->spline), t, &KeyShare, &share)) return;
  LinePointAt(out, s, share, out);
}

void CameraSplineAtParameter(CameraSplineCamera* c, f32 t, Vector4* out) {
  if (!SplineReady(c->spline)) return;
  const HermiteSpline* s = Spline(c->spline);
  PointAtShare(s, LedParameter(s, t, CameraSplineOffsetAt(c, t)), out);
}

// The class table's method writes the point for the nearest parameter, and the pull then works on
// that point, so the order matters. The returned parameter is without the lead, unlike
// SplineArmCameraAt's.
f32 CameraSplineAt(CameraSplineCamera* c, const Vector4* reference, const void*, Vector4* out) {
  if (!SplineReady(c->spline)) return 0.0f;
  HermiteSpline* s = Spline(c->spline);
  NearestPointResult result = EmptyNearestResult();
  SplineFindNearest(s, reference, &result);
  const f32 f = SplineNearestParameter(s, &result);
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeAtParameterSlot, f, out);
  CameraSplinePointBetween(c, reference, out, LedParameter(s, f, CameraSplineOffsetAt(c, f)));
  return f;
}

void SplineArmCameraAtParameter(SplineArmCamera* c, f32 t, Vector4* out) {
  if (!SplineSearchable(&c->spline)) return;
  const f32 led = LedParameter(&c->spline, t, c->base.lead);
  Vector4 p, q;
  PointAtShare(&c->spline, led, &p);
  RotationAt(&q, &c->keys, led);
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  Rotate_(&m, &q);
  *reinterpret_cast<Vector4*>(&m.m[12]) = p;
  // The arm lies in the frame of the spline point: with no rotation and a point of (10, 0, 0), the
  // camera stands at (10, 0, 5).
  const Vector4 arm{0.0f, 0.0f, 5.0f, 1.0f};
  MultiplyMatrixByVector(&m, &arm, out);
}

f32 SplineArmCameraAt(SplineArmCamera* c, const Vector4* reference, const void*, Vector4* out) {
  if (!SplineSearchable(&c->spline)) return 0.0f;
  NearestPointResult result = EmptyNearestResult();
  SplineFindNearest(&c->spline, reference, &result);
  const f32 f = SplineNearestParameter(&c->spline, &result);
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeAtParameterSlot, f, out);
  const f32 total = TotalLength(&c->spline);
  return total > 0.0f ? f + c->base.lead / total : f;
}

void RotationAt(Vector4* out, const OrientationKeyList* list, f32 t) {
  const OrientationKey* keys = GuestPointer<const OrientationKey>(list->keys);
  const s32 count = list->keys != 0 ? list->count : 0;
  if (count == 0) {
    *out = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  if (t >= 1.0f) {
    *out = keys[0].rotation;
    return;
  }
  // Times fall as the index rises, so key k opens the span and k - 1 closes it: with times 1, 0.4
  // and 0, t = 0.7 gives k = 1 and e = 0.5 before easing.
  for (s32 k = count - 1; k >= 1; --k) {
    const f32 from = keys[k].time, to = keys[k - 1].time;
    if (!(from <= t && t <= to)) continue;
    f32 e = to != from ? (t - from) / (to - from) : 0.0f;
    const f32 strength = kKeyEase;
    if (list->ease != 0) e = EaseInOut(&strength, e);
    FUN_00187890_n32(out, &keys[k].rotation, &keys[k - 1].rotation, e);
    return;
  }
  // Keys that do not hold t: the nearest key's orientation.
  s32 nearest = 0;
  for (s32 k = 1; k < count; ++k) {
    if (gm::Abs(keys[k].time - t) < gm::Abs(keys[nearest].time - t)) nearest = k;
  }
  *out = keys[nearest].rotation;
}

// The first call resets the progress and already advances it by one delta. A call that carries it
// past 1 still writes a point; the next one answers 1.
u32 KeyedCameraPlay(KeyedCamera* c, const TimeClock* clock, Vector4* point, Vector4* rotation) {
  if (!SplineReady(c->spline)) return 1;
  const HermiteSpline* s = Spline(c->spline);
  f32 x = c->progress;
  if (c->running != 0) {
    if (x >= 1.0f) return 1;
  } else {
    c->progress = 0.0f;
    c->running = 1;
    // A spline 100 long gets 0.2 a second, a run of 5 seconds.
    c->progress_rate = 20.0f / TotalLength(s);
    x = 0.0f;
  }
  x += c->progress_rate * (static_cast<f32>(clock->delta) * qr::guest::TimeToTicks());
  c->progress = x;
  f32 local = 0.0f;
  const s32 segment = SplineSegmentAt(s, &local, (x * s->span) * static_cast<f32>(s->count));
  SplinePointIn(s, point, segment, local);
  RotationAt(rotation, &c->keys, x);
  return 0;
}
