// The sphere volume's answers (class table 0x2FC5C8): points and segments against the squared
// radius at +32, spheres and other volumes against the radius at +12. Calls to its own or the
// other volume's operations go through their class tables.
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/world/box_volume.h"
#include "game/world/sphere_volume.h"

namespace {

// Roots this little outside 0 to 1 are treated as rounding and clamped, so a line that starts or
// ends on the surface still counts.
constexpr f32 kRootBelow = -5e-5f;
constexpr f32 kRootAbove = 1.00005f;


// Gives 0 for apart, 1 for the other sphere wholly inside this one and 2 for the rest. With r = 5
// and other = 1, a distance of 3 gives 1, 5 gives 2 and 7 gives 0. This sphere lying inside the
// other also gives 2.
s32 Classify(f32 r, f32 other, f32 d) {
  if (other + r < d) return 0;
  if (other + d < r) return 1;
  return 2;
}

// The roots kept by the mode, clamped; answers how many remain (at most two).
s32 KeepRoots(const f32* roots, s32 n, s32 mode, f32* kept) {
  s32 m = 0;
  for (s32 k = 0; k < n; ++k) {
    f32 t = roots[k];
    if (t < kRootBelow) continue;
    // Only modes from 2 up end at the second point. A root of 1.2 is dropped there but kept in
    // mode 1, which runs on past it.
    if (mode >= 2 && t > kRootAbove) continue;
    if (t < 0.0f) t = 0.0f;
    if (mode >= 2 && t > 1.0f) t = 1.0f;
    kept[m++] = t;
  }
  return m;
}

}  // namespace

// Uses the codes 0 outside, 1 inside and 2 exactly on the surface, compared in squares to spare
// the root.
s32 SphereVolumeTestPoint(const SphereVolume* s, const Vector4* p) {
  const f32 q = gm::DistanceSquared3(*p, s->base.sphere) - s->radius_squared;
  if (q == 0.0f) return 2;
  return q > 0.0f ? 0 : 1;
}

s32 SphereVolumeTestSphere(const SphereVolume* s, f32 rs, const Vector4* c) {
  const f32 r = s->base.sphere.w;
  const f32 d2 = gm::DistanceSquared3(*c, s->base.sphere);
  const f32 reach = r + rs;
  if (reach * reach < d2) return 0;
  const f32 room = r - rs;
  // The sign is checked before squaring. With r = 1 and rs = 3, room is -2, and its square 4 would
  // make a larger sphere look contained.
  if (room > 0.0f && d2 < room * room) return 1;
  return 2;
}

s32 SphereVolumeNone9(const SphereVolume*) { return 0; }

// The mode sets how far the line reaches: 0 is endless both ways, 1 runs from the first point
// onward, and 2 or more stops at the second.
s32 SphereVolumeTestSegment(const SphereVolume* s, const Vector4* seg, s32 mode) {
  const Vector4& c = s->base.sphere;
  const f32 rr = s->radius_squared;
  const Vector4 d{seg[1].x - seg[0].x, seg[1].y - seg[0].y, seg[1].z - seg[0].z, 0.0f};
  const f32 l2 = gm::Dot3(d, d);
  // A segment this short against the radius has no usable direction, so its first point is tested
  // instead, through the class table.
  if (l2 < rr * gm::kNormaliseEps) {
    return CallClassTableAt(s, QueryVolume::kTableWord, volume_slot::kTestPoint, &seg[0]);
  }
  const Vector4 w{c.x - seg[0].x, c.y - seg[0].y, c.z - seg[0].z, 0.0f};
  const f32 f = gm::Dot3(w, w);
  const f32 dw = gm::Dot3(d, w);
  // Equals l2 times the squared distance from the centre to the line, which avoids a division. For
  // (0,0,0) to (4,0,0) with the centre at (1,2,0) it is 16 * 5 - 16 = 64, a squared distance of 4.
  f32 h = l2 * f - dw * dw;
  // Rounding can push a line through the centre slightly below zero.
  if (h < 0.0f) h = 0.0f;
  if (rr * l2 < h) return 0;
  if (mode == 0) return 2;
  // A negative dw puts the centre behind the first point, so the sphere is met only if that point
  // is not outside it.
  if (dw < 0.0f || mode == 1) return dw < 0.0f && f > rr ? 0 : 2;
  const f32 u = gm::DistanceSquared3(seg[1], c);
  // The centre lies past the second point and that point is outside, so the segment stops short.
  if (dw > l2 && u > rr) return 0;
  if (u < rr && f < rr) return 1;
  return 2;
}

s32 SphereVolumeSegmentCrossing(const SphereVolume* s, const Vector4* seg, s32 mode, f32* out) {
  // Lets the segment test settle the plain cases; only its answer 2 is worth solving for.
  const s32 r = CallClassTableAt(s, QueryVolume::kTableWord, volume_slot::kTestSegment, seg, mode);
  if (r != 2) {
    *out = 0.0f;
    return r;
  }
  const Vector4& c = s->base.sphere;
  const f32 rr = s->radius_squared;
  const Vector4 d{seg[1].x - seg[0].x, seg[1].y - seg[0].y, seg[1].z - seg[0].z, 0.0f};
  const Vector4 w{c.x - seg[0].x, c.y - seg[0].y, c.z - seg[0].z, 0.0f};
  const f32 l2 = gm::Dot3(d, d);
  const f32 f = gm::Dot3(w, w);
  f32 roots[2] = {0.0f, 0.0f};
  // Solves for where the distance to the centre equals the radius. From x = 0 to 10 with the
  // centre at 5 and radius 2, this is 100t² - 100t + 21 = 0, with roots 0.3 and 0.7.
  const s32 n = SolveQuadratic(roots, l2, -2.0f * gm::Dot3(d, w), f - rr);
  if (n > 0 && mode == 0) {
    *out = n == 2 && gm::Abs(roots[1]) < gm::Abs(roots[0]) ? roots[1] : roots[0];
    return 2;
  }
  f32 kept[2];
  const s32 m = KeepRoots(roots, n, mode, kept);
  if (m > 0) {
    *out = m == 2 && kept[1] < kept[0] ? kept[1] : kept[0];
    return 2;
  }
  *out = 0.0f;
  // No crossing lies within reach, so the segment is either wholly inside or a miss.
  return f < rr && gm::DistanceSquared3(seg[1], c) < rr ? 1 : 0;
}

s32 SphereVolumeSegmentFirstInside(const SphereVolume* s, const Vector4* seg, s32 mode, f32* out) {
  const s32 r =
      CallClassTableAt(s, QueryVolume::kTableWord, volume_slot::kSegmentCrossing, seg, mode, out);
  // For a start inside, the crossing found is the way out, so the fraction is set to 0, where the
  // line is first inside.
  if (r != 0 && gm::DistanceSquared3(seg[0], s->base.sphere) <= s->radius_squared) *out = 0.0f;
  return r;
}

s32 SphereVolumeTestSphereVolume(const SphereVolume* s, const QueryVolume* other) {
  const f32 d = gm::Sqrt(gm::DistanceSquared3(s->base.sphere, other->sphere));
  return Classify(s->base.sphere.w, other->sphere.w, d);
}

// Drops distant pairs by their bounding spheres first, then answers by the other volume's type.
// The result -1 means a type it does not handle, so callers must not read every nonzero result as
// contact.
s32 SphereVolumeTestVolume(const SphereVolume* s, const QueryVolume* other) {
  const f32 r = s->base.sphere.w;
  const f32 reach = r + other->sphere.w;
  if (gm::DistanceSquared3(s->base.sphere, other->sphere) > reach * reach) return 0;
  const u32 t = VolumeType(other);
  if (!IsVolumeRangeType(t)) return -1;
  if (IsBoxType(t)) {
    const Vector4 centre = s->base.sphere;
    // The box is asked about this sphere, so the code returned is the box's own answer.
    return VolumeTestSphere(other, r, &centre);
  }
  if (t == kSphereVolumeType) {
    const f32 d = gm::Sqrt(gm::DistanceSquared3(s->base.sphere, other->sphere));
    return Classify(r, other->sphere.w, d);
  }
  return -1;
}

// Fills out only when it returns 1. For two spheres the vector runs from the other centre to this
// one and is not normalised; types other than sphere and plain box give 0.
s32 SphereVolumeContact(const SphereVolume* s, const QueryVolume* other, SphereContact* out) {
  const u32 t = VolumeType(other);
  const Vector4& c = s->base.sphere;
  if (t == kSphereVolumeType) {
    const f32 reach = c.w + other->sphere.w;
    if (gm::DistanceSquared3(c, other->sphere) > reach * reach) return 0;
    out->vector =
        Vector4{c.x - other->sphere.x, c.y - other->sphere.y, c.z - other->sphere.z, 1.0f};
    out->kind = kSphereContactSpheres;
    return 1;
  }
  if (t == kBoxVolumeType) {
    if (CallClassTableAt(other, QueryVolume::kTableWord, volume_slot::kTestSphereVolume,
                         &s->base) == 0) {
      return 0;
    }
    out->kind = kSphereContactBox;
    BoxFacePlane(other, &c, &out->vector);
    return 1;
  }
  return 0;
}

SphereVolume* SphereVolumeTransformedCopy(const SphereVolume* s, const Matrix4x4* m) {
  SphereVolume* copy = QR_NEW(SphereVolume, "SphereVolume::TransformedCopy");
  if (copy == nullptr) return nullptr;
  copy->base.table = qr::guest::kSphereVolumeMethods;
  MultiplyMatrixByVector(m, &s->base.sphere, &copy->base.sphere);
  // w holds the radius and not a coordinate, so it is put back after the product. A scale in the
  // matrix moves the centre but does not change the size.
  copy->base.sphere.w = s->base.sphere.w;
  copy->radius_squared = s->radius_squared;
  return copy;
}

s32 SphereVolumeTransformInto(const SphereVolume* s, const Matrix4x4* m, QueryVolume* dest) {
  // The type check is what makes the cast below valid; on a mismatch dest is left untouched.
  if (VolumeType(dest) != VolumeType(s)) return 0;
  auto* d = reinterpret_cast<SphereVolume*>(dest);
  d->base.sphere = s->base.sphere;
  d->radius_squared = s->radius_squared;
  // Only the matrix's three translation elements are used.
  d->base.sphere.x += m->m[12];
  d->base.sphere.y += m->m[13];
  d->base.sphere.z += m->m[14];
  return 1;
}

namespace {
// The segment functions above call each other through these slots, so SphereVolumeSegmentCrossing
// depends on the kTestSegment entry and SphereVolumeSegmentFirstInside on kSegmentCrossing.
const ClassTableSlot kSphereVolumeSlots[] = {
    QR_SLOT_METHOD(volume_slot::kDestroy, 0, &SphereVolumeDestroy),
    QR_SLOT_METHOD(volume_slot::kTestPoint, 0, &SphereVolumeTestPoint),
    QR_SLOT_METHOD(volume_slot::kTestSphere, 0, &SphereVolumeTestSphere),
    QR_SLOT_METHOD(volume_slot::kTestSegment, 0, &SphereVolumeTestSegment),
    QR_SLOT_METHOD(volume_slot::kSegmentCrossing, 0, &SphereVolumeSegmentCrossing),
    QR_SLOT_METHOD(volume_slot::kNone9, 0, &SphereVolumeNone9),
    QR_SLOT_METHOD(volume_slot::kTestSphereVolume, 0, &SphereVolumeTestSphereVolume),
    QR_SLOT_METHOD(volume_slot::kType, 0, &SphereVolumeType),
};
}  // namespace
QR_CLASS_TABLE(SphereVolume, qr::guest::kSphereVolumeMethods, kSphereVolumeSlots);

QR_RETAIL_PORT(0x002001B0, SphereVolumeTestPoint);
QR_RETAIL_PORT(0x00200220, SphereVolumeTestSphere);
QR_RETAIL_PORT(0x002002B8, SphereVolumeNone9);
QR_RETAIL_PORT(0x001FA9D0, SphereVolumeTestSegment);
QR_RETAIL_PORT(0x001FABC8, SphereVolumeSegmentCrossing);
QR_RETAIL_PORT(0x002004B0, SphereVolumeSegmentFirstInside);
QR_RETAIL_PORT(0x00200420, SphereVolumeTestSphereVolume);
QR_RETAIL_PORT(0x001FA770, SphereVolumeTestVolume);
QR_RETAIL_PORT(0x001FA888, SphereVolumeContact);
QR_RETAIL_PORT(0x002002C0, SphereVolumeTransformedCopy);
QR_RETAIL_PORT(0x00200340, SphereVolumeTransformInto);
