// The search scheme shared by the camera's paths and key splines: the caller's result record of a
// nearest-point search, the one-dimensional minimiser that refines a scanned minimum (physics uses
// it with its own measure), and the forward-difference table that scans a cubic segment with three
// adds a step. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

// The nearest point found (48 bytes, the caller's, usually on its stack). The caller sets
// `segment` to -1 before a search; it stays -1 when no segment improves on 1e30.
struct NearestPointResult {
  u32 words_0[4];
  Vector4 point;   // +16
  f32 distance;    // +32 squared distance to the target
  f32 parameter;   // +36 t in its segment
  s32 segment;     // +40
  u32 words_44;
};
static_assert(offsetof(NearestPointResult, point) == 16);
static_assert(offsetof(NearestPointResult, segment) == 40);
static_assert(sizeof(NearestPointResult) == 48);

// The minimiser's parameters (+0..+16, the caller's) and its state.
struct BrentSearch {
  s32 limit;             // iteration limit
  f32 absolute_tolerance;
  f32 relative_tolerance;
  f32 lower;             // +12 a: the bracket's lower end
  f32 upper;             // +16 b
  f32 v, fv;             // +20 the previous w and its value
  f32 w, fw;             // +28 the point with the second lowest value
  f32 u, fu;             // +36 the last trial point
};
static_assert(offsetof(BrentSearch, v) == 20);
static_assert(offsetof(BrentSearch, fu) == 40);
static_assert(sizeof(BrentSearch) == 44);

// A measure of the module: (user word passed through, t) -> value.
using SearchMeasure = f32 (*)(s32 user, f32 t);

// Brent's minimiser inside [lower, upper]: measures `fx` at `x` first unless `fx_given`. Returns 0
// when converged, -1 when the iteration limit ran out (at once for a limit below 1); `x` and `fx`
// hold the best point found either way. Also physics' FUN_0018f3d0.
s32 FindMinimum(BrentSearch* search, s32 user, SearchMeasure measure, f32* x, f32* fx,
                s32 fx_given);

// The refinement every nearest-point search runs: four iterations, tolerances 5e-5, over [0, 1],
// `d` given as the value at `t`.
s32 RefineOnSegment(s32 user, SearchMeasure measure, f32* t, f32* d);

// Advances a forward-difference table one step (x, y and z of its rows; the w entries stay).
void StepForwardDifferences(Matrix4x4* table);

// The most samples a segment scan takes: a smaller step than 1 / kMostScanSamples is refused,
// since in round-toward-zero arithmetic a step below t's spacing never moves t on.
inline constexpr s32 kMostScanSamples = 8192;

// Whether each of the `count` scan steps is in [1 / kMostScanSamples, 1] (NaN is not).
bool StepsInRange(const f32* steps, s32 count);

// What a segment scan works on: the owner (passed to its two functions), the squared distance to
// the target its refinement minimises, the curve's point at t, and the owner's best point.
struct SegmentScan {
  s32 user;
  SearchMeasure measure;
  void (*point_at)(s32 user, f32 t, Vector4* out);
  Vector4* best;
  f32* best_distance;  // set before the scan from the segment's two ends
  f32* best_t;
  bool stop_after_refine;  // the scan ends at its first refinement, or goes on
};

// Scans a segment from t = 0 by `step` while t < 1, the samples being the first row of the
// forward-difference table (advanced a step each time): a sample after the first that is closer
// than 0.998 of the owner's best is refined over [0, 1] and becomes the owner's best and, when
// closer, the result's point; any other sample closer than the result is taken as it is. The loop
// is counted (twice kMostScanSamples at most, beyond what any accepted step takes), so a step that
// stops moving t cannot hold it. True when the result took a point.
bool ScanSegment(const SegmentScan& scan, Matrix4x4* table, f32 step, const Vector4* target,
                 NearestPointResult* result);

// The far value a search starts its result at (1e30).
f32 FarDistance();
// A result record ready for a search: segment -1, distance 1e30.
NearestPointResult EmptyNearestResult();
