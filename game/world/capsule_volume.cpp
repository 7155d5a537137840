/*
 * Answers how a capsule lies against points, spheres, boxes and other capsules. The lengths are
 * derived once, in CapsuleVolumeConstruct, and from then on copied with the shape, so the queries
 * rely on them agreeing with the end points. Most queries go from cheap to costly: a
 * bounding-sphere check rejects distant input, then a distance to the segment decides, compared in
 * squares to spare a root. CapsuleVolumeTestVolume and CapsuleVolumeContact choose the routine by
 * the other volume's type code; the first classifies, the second gives 0 or 1.
 */
#include "game/world/capsule_volume.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {

// Single precision holds every whole number up to 2^24. Far above it, taking 1 from the step
// counter in MarchAgainstBox rounds back to the same value and the loop would not end.
constexpr f32 kMostSteps = 16777216.0f;  // 2^24 samples

f32 Square(f32 v) { return v * v; }

// The segment as the distance routines take it: p1, with p2 16 bytes later.
const Vector4* Segment(const CapsuleVolume* c) { return &c->first; }

// R / half length, a half length of exactly 0 counting as 1.
f32 Ratio(const CapsuleVolume* c) {
  return c->radius / (c->half_length == 0.0f ? 1.0f : c->half_length);
}

// Exact float comparison: shapes passed on by CopyShape match, while two capsules built from
// different end points may differ by rounding. R² is left out because it follows from R.
bool SameShape(const CapsuleVolume* a, const CapsuleVolume* b) {
  return a->radius == b->radius && a->half_length == b->half_length;
}

// Needs both end points written first. Leaves sphere.w, the bounding radius, as it was.
void SetMidpoint(CapsuleVolume* c) {
  c->base.sphere.x = (c->first.x + c->second.x) * 0.5f;
  c->base.sphere.y = (c->first.y + c->second.y) * 0.5f;
  c->base.sphere.z = (c->first.z + c->second.z) * 0.5f;
}

// Copies the lengths without measuring the end points again, so after a transform they hold only
// if the matrix keeps distances. With ends 6 apart, a matrix that doubles sizes puts them 12 apart
// while half_length stays 3. The bounding radius in base.sphere.w is not copied here.
void CopyShape(CapsuleVolume* to, const CapsuleVolume* from) {
  to->radius = from->radius;
  to->radius_squared = from->radius_squared;
  to->half_length = from->half_length;
}

// The box-code answer of Contact: sample spheres of radius R from p1 to p2 (p2 always once).
s32 MarchAgainstBox(const CapsuleVolume* c, const QueryVolume* v, void* contact) {
  const f32 r = c->radius;
  const f32 n = gm::Sqrt(gm::DistanceSquared3(c->first, c->second)) / r;
  // The negated comparisons also turn away NaN, which a plain r <= 0 or n > kMostSteps would let
  // through.
  if (!(r > 0.0f) || !(n >= 0.0f) || !(n <= kMostSteps)) return 0;
  // Each step is R long. When the ends coincide, n is 0 and this is 0/0, but the loop returns
  // after the sample at p1, before a NaN position is probed.
  const Vector4 step{(c->second.x - c->first.x) / n, (c->second.y - c->first.y) / n,
                     (c->second.z - c->first.z) / n, 0.0f};
  Vector4 q = c->first;
  for (f32 u = n;;) {
    SphereVolume probe;
    SphereVolumeConstruct(&probe, &q, r);
    // Goes through the volume's own class table, so each box type answers with its own method.
    // Inside and crossing both count as a hit.
    if (CallClassTableAt(v, QueryVolume::kTableWord, volume_slot::kTestSphereVolume, &probe.base) !=
        0) {
      GuestPointer<u32>(GuestAddress(contact) + 16)[0] = 1;  // kind 1: a box face
      BoxFacePlane(v, &q, static_cast<Vector4*>(contact));
      return 1;
    }
    q = Vector4{q.x + step.x, q.y + step.y, q.z + step.z, q.w};
    u = u - 1.0f;
    // A fractional count would stop short of p2, so the last sample is moved there. With n = 2.5,
    // u runs 2.5, 1.5, 0.5, then -0.5 becomes 0 at p2, and the next -1 ends the loop: four
    // samples. With n = 2, u runs 2, 1, 0 and the third sample has already reached p2, so exactly
    // -1 must not trigger another.
    if (u < 0.0f && u != -1.0f) {
      q = c->second;
      u = 0.0f;
    }
    if (u < 0.0f) return 0;
  }
}

}  // namespace

// The end points are transformed before anything is measured, so the half length is in the
// matrix's target space while `radius` is taken as given. For radius 5 and ends 6 apart, the half
// length is 3, R is 2 and R² is 4.
CapsuleVolume* CapsuleVolumeConstruct(CapsuleVolume* c, f32 radius, const Matrix4x4* m,
                                      const Vector4* a, const Vector4* b) {
  c->base.table = qr::guest::kCapsuleVolumeMethods;
  c->base.sphere.w = radius;
  MultiplyMatrixByVector(m, a, &c->first);
  MultiplyMatrixByVector(m, b, &c->second);
  SetMidpoint(c);
  c->half_length = gm::Sqrt(gm::DistanceSquared3(c->first, c->second)) * 0.5f;
  const f32 inner = radius - c->half_length;
  // A half length at or above the bounding radius leaves R at 0, which makes the capsule a bare
  // segment.
  c->radius = inner > 0.0f ? inner : 0.0f;
  c->radius_squared = c->radius * c->radius;
  return c;
}

CapsuleVolume* CapsuleVolumeConstructCopy(CapsuleVolume* c, const CapsuleVolume* s) {
  c->base.table = qr::guest::kCapsuleVolumeMethods;
  c->base.sphere = s->base.sphere;
  CopyShape(c, s);
  c->first = s->first;
  c->second = s->second;
  return c;
}

CapsuleVolume* CapsuleVolumeClone(const CapsuleVolume* c) {
  CapsuleVolume* copy = QR_NEW(CapsuleVolume, "CapsuleVolume::Clone");
  return copy == nullptr ? nullptr : CapsuleVolumeConstructCopy(copy, c);
}

void CapsuleVolumeDestroy(CapsuleVolume* c, u32 flags) { QueryVolumeDestroy(&c->base, flags); }

u32 CapsuleVolumeType(const CapsuleVolume*) { return kCapsuleVolumeType; }

// The surface itself answers 2: only a squared distance strictly below R² counts as inside.
s32 CapsuleVolumeTestPoint(const CapsuleVolume* c, const Vector4* p) {
  if (Square(c->base.sphere.w) < gm::DistanceSquared3(c->base.sphere, *p)) return 0;
  const f32 d = PointSegmentDistanceSquared(Segment(c), p);
  if (d > c->radius_squared) return 0;
  return d < c->radius_squared ? 1 : 2;
}

// Inside means the whole sphere fits strictly within R. With R = 2 and r = 0.5, a centre 1 from
// the segment gives 1.5 < 2 and answers 1; at 1.5 the sum equals R and answers 2; at 3, 9 exceeds
// 2.5² = 6.25 and answers 0.
s32 CapsuleVolumeTestSphere(const CapsuleVolume* c, f32 r, const Vector4* centre) {
  const f32 reach = c->radius + r;
  if (Square(c->half_length + reach) < gm::DistanceSquared3(c->base.sphere, *centre)) return 0;
  const f32 d = PointSegmentDistanceSquared(Segment(c), centre);
  if (d > reach * reach) return 0;
  return gm::Sqrt(d) + r < c->radius ? 1 : 2;
}

// The same rejection and reach as CapsuleVolumeTestSphere, without telling inside from crossing,
// so the square root is not needed. Note that centre and radius come in the opposite order.
s32 CapsuleVolumeTouchesSphere(const CapsuleVolume* c, const Vector4* centre, f32 r) {
  const f32 reach = c->radius + r;
  if (Square(c->half_length + reach) < gm::DistanceSquared3(c->base.sphere, *centre)) return 0;
  return PointSegmentDistanceSquared(Segment(c), centre) <= reach * reach ? 1 : 0;
}

s32 CapsuleVolumeTestSphereVolume(const CapsuleVolume* c, const QueryVolume* v) {
  return VolumeTestSphere(c, v->sphere.w, v);
}

s32 CapsuleVolumeTestVolume(const CapsuleVolume* c, const QueryVolume* v) {
  // Runs before the type is looked at, so a type that cannot be tested still answers 0 when the
  // bounding spheres are apart; -1 appears only when they meet.
  if (gm::DistanceSquared3(c->base.sphere, v->sphere) > Square(c->base.sphere.w + v->sphere.w)) return 0;
  const u32 t = VolumeType(v);
  if (!IsVolumeRangeType(t)) return -1;
  if (IsBoxType(t)) return 2;
  if (t == kSphereVolumeType) return VolumeTestSphere(c, v->sphere.w, v);
  if (t == kCapsuleVolumeType) {
    return CapsuleVolumeTestCapsule(c, reinterpret_cast<const CapsuleVolume*>(v));
  }
  // This type is tested through a temporary SphereVolume built from its bounding sphere.
  if (t == kSphereLikeType) {
    SphereVolume sphere;
    SphereVolumeConstruct(&sphere, &v->sphere, v->sphere.w);
    return VolumeTestSphere(c, v->sphere.w, &sphere);
  }
  return -1;
}

s32 CapsuleVolumeTestCapsule(const CapsuleVolume* a, const CapsuleVolume* b) {
  if (Square(a->base.sphere.w + b->base.sphere.w) <
      gm::DistanceSquared3(a->base.sphere, b->base.sphere)) {
    return 0;
  }
  // Tests the bounding sphere of the capsule with the smaller R to half length ratio against the
  // other capsule; on a tie, a's sphere is tested against b. With a at 1/4 and b at 2/2, b is
  // asked about a's sphere. Only a 0 is used, as an early way out.
  const s32 bounds = SameShape(a, b) || !(Ratio(b) < Ratio(a))
                         ? VolumeTestSphere(b, a->base.sphere.w, &a->base.sphere)
                         : VolumeTestSphere(a, b->base.sphere.w, &b->base.sphere);
  if (bounds == 0) return 0;
  // The call needs somewhere to write the nearest positions; only the distance is used.
  f32 s_at, t_at;
  const f32 s = SegmentsDistanceSquared(Segment(a), Segment(b), &s_at, &t_at);
  const f32 reach = Square(a->radius + b->radius);
  if (s > reach) return 0;
  // Distance exactly equal to the summed radii is a touch, so it answers 2 without the containment
  // check.
  if (!(s < reach)) return 2;
  // Distance to a segment is greatest at one of the ends of b's axis, so the two end points are
  // enough to show that the whole axis lies within a.
  const f32 m1 = PointSegmentDistanceSquared(Segment(a), &b->first),
            m2 = PointSegmentDistanceSquared(Segment(a), &b->second);
  return (m1 > m2 ? m1 : m2) < a->radius_squared ? 1 : 2;
}

s32 CapsuleVolumeTouchesCapsule(const CapsuleVolume* a, const CapsuleVolume* b) {
  const f32 apart = gm::DistanceSquared3(a->base.sphere, b->base.sphere);
  if (Square(a->base.sphere.w + b->base.sphere.w) < apart) return 0;
  const f32 d = a->radius + b->radius;
  const bool ask_b = SameShape(a, b) || Ratio(b) < Ratio(a);
  if (Square(d + (ask_b ? b->half_length : a->half_length)) < apart) return 0;
  const f32 near = ask_b ? PointSegmentDistanceSquared(Segment(b), &a->base.sphere)
                         : PointSegmentDistanceSquared(Segment(a), &b->base.sphere);
  if (!(near <= d * d)) return 0;
  f32 s_at, t_at;
  return SegmentsDistanceSquared(Segment(a), Segment(b), &s_at, &t_at) <= d * d ? 1 : 0;
}

s32 CapsuleVolumeTestBox(const CapsuleVolume*, const QueryVolume*) { return 2; }
s32 CapsuleVolumeTestSegment(const CapsuleVolume*, const Vector4*, s32) { return 0; }
// `out` is not written, so a caller must not read it after the 0.
s32 CapsuleVolumeSegmentCrossing(const CapsuleVolume*, const Vector4*, s32, f32*) { return 0; }
s32 CapsuleVolumeSegmentFirstInside(const CapsuleVolume*, const Vector4*, s32, f32*) { return 0; }
s32 CapsuleVolumeNone9(const CapsuleVolume*) { return 0; }

// A type with no routine here answers 1, as if touching, where CapsuleVolumeTestVolume answers -1.
// Only the box branch receives `contact`; a 1 from a sphere or capsule leaves it unwritten.
s32 CapsuleVolumeContact(const CapsuleVolume* c, const QueryVolume* v, void* contact) {
  const u32 t = VolumeType(v);
  if (!IsVolumeRangeType(t)) return 1;
  if (IsBoxType(t)) return MarchAgainstBox(c, v, contact);
  if (t == kSphereVolumeType) return CapsuleVolumeTouchesSphere(c, &v->sphere, v->sphere.w);
  if (t == kCapsuleVolumeType) {
    return CapsuleVolumeTouchesCapsule(c, reinterpret_cast<const CapsuleVolume*>(v));
  }
  return 1;
}

s32 CapsuleVolumeTransformInto(const CapsuleVolume* c, const Matrix4x4* m, CapsuleVolume* dest) {
  // Checked before the first write, since the code below stores capsule fields into dest.
  if (VolumeType(dest) != kCapsuleVolumeType) return 0;
  CopyShape(dest, c);
  MultiplyMatrixByVector(m, &c->first, &dest->first);
  MultiplyMatrixByVector(m, &c->second, &dest->second);
  SetMidpoint(dest);
  return 1;
}

CapsuleVolume* CapsuleVolumeTransformedCopy(const CapsuleVolume* c, const Matrix4x4* m) {
  CapsuleVolume* copy = QR_NEW(CapsuleVolume, "CapsuleVolume::TransformedCopy");
  if (copy == nullptr) return nullptr;
  // No constructor runs on this path, so the class table has to be set here for slot calls on the
  // copy to work.
  copy->base.table = qr::guest::kCapsuleVolumeMethods;
  MultiplyMatrixByVector(m, &c->first, &copy->first);
  MultiplyMatrixByVector(m, &c->second, &copy->second);
  SetMidpoint(copy);
  // SetMidpoint fills only x, y and z, and CopyShape skips the bounding radius, so it is carried
  // over separately.
  copy->base.sphere.w = c->base.sphere.w;
  CopyShape(copy, c);
  return copy;
}

namespace {
// Ties the slots to the functions that answer calls made through kCapsuleVolumeMethods, the value
// the constructors put in base.table.
const ClassTableSlot kCapsuleVolumeSlots[] = {
    QR_SLOT_METHOD(volume_slot::kDestroy, 0, &CapsuleVolumeDestroy),
    QR_SLOT_METHOD(volume_slot::kTestPoint, 0, &CapsuleVolumeTestPoint),
    QR_SLOT_METHOD(volume_slot::kTestSphere, 0, &CapsuleVolumeTestSphere),
    QR_SLOT_METHOD(volume_slot::kTestSegment, 0, &CapsuleVolumeTestSegment),
    QR_SLOT_METHOD(volume_slot::kSegmentCrossing, 0, &CapsuleVolumeSegmentCrossing),
    QR_SLOT_METHOD(volume_slot::kNone9, 0, &CapsuleVolumeNone9),
    QR_SLOT_METHOD(volume_slot::kTestSphereVolume, 0, &CapsuleVolumeTestSphereVolume),
    QR_SLOT_METHOD(volume_slot::kType, 0, &CapsuleVolumeType),
};
}  // namespace
QR_CLASS_TABLE(CapsuleVolume, qr::guest::kCapsuleVolumeMethods, kCapsuleVolumeSlots);

QR_RETAIL_PORT(0x001F8390, CapsuleVolumeConstruct);
QR_RETAIL_PORT(0x001F8488, CapsuleVolumeTestVolume);
QR_RETAIL_PORT(0x001F85D0, CapsuleVolumeTransformInto);
QR_RETAIL_PORT(0x001F8708, CapsuleVolumeTestCapsule);
QR_RETAIL_PORT(0x001F8910, CapsuleVolumeTouchesCapsule);
QR_RETAIL_PORT(0x001F8A90, CapsuleVolumeContact);
QR_RETAIL_PORT(0x001FF3C0, CapsuleVolumeType);
QR_RETAIL_PORT(0x001FF3C8, CapsuleVolumeClone);
QR_RETAIL_PORT(0x001FFA88, CapsuleVolumeConstructCopy);
QR_RETAIL_PORT(0x001FFAE8, CapsuleVolumeDestroy);
QR_RETAIL_PORT(0x001FFB18, CapsuleVolumeTestPoint);
QR_RETAIL_PORT(0x001FFBD0, CapsuleVolumeTestSphere);
QR_RETAIL_PORT(0x001FFCB8, CapsuleVolumeTestSegment);
QR_RETAIL_PORT(0x001FFCC0, CapsuleVolumeSegmentCrossing);
QR_RETAIL_PORT(0x001FFCC8, CapsuleVolumeSegmentFirstInside);
QR_RETAIL_PORT(0x001FFCD0, CapsuleVolumeNone9);
QR_RETAIL_PORT(0x001FFCD8, CapsuleVolumeTransformedCopy);
QR_RETAIL_PORT(0x001FFD28, CapsuleVolumeTestSphereVolume);
QR_RETAIL_PORT(0x001FFD58, CapsuleVolumeTouchesSphere);
QR_RETAIL_PORT(0x001FFE00, CapsuleVolumeTestBox);
