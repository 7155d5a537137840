// The key spline's nearest-point search and its class tables.
#include "game/camera/hermite_spline.h"
#include "game/camera/paths.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"

namespace {

const SplineKey* Keys(const HermiteSpline* spline) {
  return GuestPointer<const SplineKey>(spline->keys);
}

// Needs at least one key. The loop runs to count inclusive because count segments have count + 1
// keys: with 3 segments it looks at keys 0 to 3. On equal distances the lower key wins.
s32 NearestKey(const HermiteSpline* spline, const Vector4* target) {
  const SplineKey* keys = Keys(spline);
  s32 k = 0;
  f32 best = gm::DistanceSquared3(target, &keys[0].position);
  for (s32 i = 1; i <= spline->count; ++i) {
    const f32 d = gm::DistanceSquared3(target, &keys[i].position);
    if (d < best) {
      best = d;
      k = i;
    }
  }
  return k;
}

// Fills the scratch fields before a scan, with the nearer of the segment's two end keys as the
// best so far. On a tie the start key stays, with t 0.
void StartSegment(HermiteSpline* spline, const Vector4* target, s32 segment) {
  const SplineKey* k = Keys(spline) + segment;
  // KeyPointOf and the distance measure get only the spline and t, so they take the segment and
  // the target from these fields.
  spline->segment = segment;
  spline->target = *target;
  spline->best = k[0].position;
  spline->best_t = 0.0f;
  spline->best_distance = gm::DistanceSquared3(target, &k[0].position);
  const f32 d = gm::DistanceSquared3(target, &k[1].position);
  if (d < spline->best_distance) {
    spline->best = k[1].position;
    spline->best_t = 1.0f;
    spline->best_distance = d;
  }
}

// The callback form of HermitePointAt: `user` is the spline's guest address carried as an s32.
void KeyPointOf(s32 user, f32 t, Vector4* out) {
  const HermiteSpline* spline = GuestPointer<const HermiteSpline>(static_cast<u32>(user));
  HermitePointAt(Keys(spline) + spline->segment, t, out);
}

const OwnClassEntry kHermiteSplineBaseTable[2] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &DestroyHermiteSplineBase),
};

}  // namespace

// Does not free the lengths block, so DestroyHermiteSpline must do that first. With bit 0 set the
// spline's own memory is gone on return.
void DestroyHermiteSplineBase(HermiteSpline* spline, u32 flags) {
  spline->table = GuestAddress(kHermiteSplineBaseTable);
  if (spline->keys != 0) MemoryDeallocate2_(GuestPointer<void>(spline->keys));
  spline->keys = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(spline);
}

bool SplineFindNearest(HermiteSpline* spline, const Vector4* target, NearestPointResult* result) {
  // Written before the check, so a spline that cannot be searched still leaves a defined distance.
  result->distance = FarDistance();
  if (!SplineSearchable(spline)) return false;
  const s32 k = NearestKey(spline, target);
  // A key is shared by the segments on both sides of it, so both are scanned. With 5 segments, key
  // 3 gives segments 2 and 3, key 0 only segment 0 and key 5 only segment 4.
  const s32 first = k > 0 ? k - 1 : 0;
  const s32 last = k < spline->count - 1 ? k : spline->count - 1;
  bool outcome = false;
  for (s32 s = first; s <= last; ++s) {
    outcome = SplineNearestInSegment(spline, target, result, s);
    if (outcome) result->segment = s;
  }
  return outcome;
}

// Checks neither the segment nor the step, so the caller must have passed SplineSearchable and
// keep `segment` below count. StartSegment has to run before ScanSegment because the callbacks
// read what it stores.
bool SplineNearestInSegment(HermiteSpline* spline, const Vector4* target,
                            NearestPointResult* result, s32 segment) {
  const f32 h = GuestPointer<const f32>(spline->steps)[segment];
  Matrix4x4 table;
  HermiteForwardDifferences(Keys(spline) + segment, &table, h);
  StartSegment(spline, target, segment);
  const SegmentScan scan{static_cast<s32>(GuestAddress(spline)),
                         &SplineSegmentDistanceMeasure,
                         &KeyPointOf,
                         &spline->best,
                         &spline->best_distance,
                         &spline->best_t,
                         false};
  return ScanSegment(scan, &table, h, target, result);
}

// Parameter 0.5 in segment 2 of 4 gives 2.5 / 4 = 0.625. A spline without segments, or a result
// with a negative segment, gives 0.
f32 SplineNearestParameter(const HermiteSpline* spline, const NearestPointResult* result) {
  if (spline->count <= 0 || result->segment < 0) return 0.0f;
  const f32 global = result->parameter + static_cast<f32>(result->segment);
  return global / static_cast<f32>(spline->count);
}

// Works on the segment and target of the latest StartSegment, so it is meaningful only after a
// segment search on this spline.
s32 SplineRefineNearest(HermiteSpline* spline, f32* t, f32* d) {
  const s32 user = static_cast<s32>(GuestAddress(spline));
  return RefineOnSegment(user, &SplineSegmentDistanceMeasure, t, d);
}

// Evaluates the curve itself at t and not the difference table, so the result carries no error
// summed over steps.
f32 SplineSegmentDistanceSquared(const HermiteSpline* spline, f32 t) {
  Vector4 p;
  HermitePointAt(Keys(spline) + spline->segment, t, &p);
  return gm::DistanceSquared3(&spline->target, &p);
}

f32 SplineSegmentDistanceMeasure(s32 user, f32 t) {
  const auto* spline = GuestPointer<const HermiteSpline>(static_cast<u32>(user));
  return SplineSegmentDistanceSquared(spline, t);
}

namespace {

// This wrapper and the next take the spline only to match the class-table call form; the result
// does not depend on it.
void SplineTransformVectorByRows(HermiteSpline*, const Matrix4x4* m, const Vector4* v,
                                 Vector4* out) {
  TransformVectorByRows(m, v, out);
}
void SplineForwardDifferences(HermiteSpline*, const SplineKey* keys, Matrix4x4* table, f32 h) {
  HermiteForwardDifferences(keys, table, h);
}

const ClassTableSlot kHermiteSplineSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyHermiteSpline),
    QR_SLOT_METHOD(spline_slot::kRead, 0, &ReadHermiteSpline),
    QR_SLOT_METHOD(spline_slot::kTransformByRows, 0, &SplineTransformVectorByRows),
    QR_SLOT_METHOD(spline_slot::kForwardDifferences, 0, &SplineForwardDifferences),
};

}  // namespace
// InitHermiteSpline stores this same address in the spline's table word, which is how calls by
// slot reach these methods.
QR_CLASS_TABLE(HermiteSpline, qr::guest::kHermiteSplineMethods, kHermiteSplineSlots);
