/*
 * Finds where a curve segment comes nearest to a target by coarse sampling followed by a
 * one-dimensional minimiser. ScanSegment walks the segment on a forward-difference table and
 * passes promising samples to RefineSample, which calls FindMinimum through RefineOnSegment. Two
 * bests are kept side by side: the owner's, reached through the pointers in SegmentScan, and the
 * caller's NearestPointResult. They can differ, because the result may already hold a nearer
 * point.
 */
#include "game/camera/nearest_search.h"

#include "game/core/math/matrix.h"
#include "game/platform/ports.h"

namespace {

// The working state of one FindMinimum call: x and fx are the best point and its value, d is the
// latest step, and e is the step before it or, after a golden-section step, the width of the half
// it went into.
struct Brent {
  BrentSearch* s;
  f32 x, fx, e, d;
};

// The parabola through x, v and w, or a golden-section step into the larger half; sets b.d.
void ChooseStep(Brent& b, f32 xm, f32 tol, f32 tol1) {
  BrentSearch& s = *b.s;
  f32 p = 0.0f, q = 0.0f, etemp = 0.0f;
  // With e still 0, as on the first pass, p and q stay 0, both tests below fail and the golden
  // section is taken.
  if (gm::Abs(b.e) > tol1) {
    const f32 r = (b.x - s.w) * (b.fx - s.fv);
    q = (b.x - s.v) * (b.fx - s.fw);
    p = (b.x - s.v) * q - (b.x - s.w) * r;
    q = 2.0f * (q - r);
    if (q > 0.0f) p = -p;
    q = gm::Abs(q);
    etemp = b.e;
    b.e = b.d;
  }
  const bool inside = q * (s.lower - b.x) < p && p < q * (s.upper - b.x);
  // The parabola is used only when its step is under half the step before last and lands inside
  // the bracket. Both tests are multiplied through by q, so a zero q is rejected before the
  // division.
  if (gm::Abs(p) < gm::Abs(0.5f * q * etemp) && inside) {
    b.d = p / q;
    const f32 u = b.x + b.d;
    if (u - s.lower < tol || s.upper - u < tol) b.d = xm <= b.x ? -tol1 : tol1;
    return;
  }
  // For the bracket [0, 1] and x = 0.25 the larger half is 0.75 wide, so d is about 0.286 and the
  // trial falls near 0.536.
  b.e = (b.x < xm ? s.upper : s.lower) - b.x;
  b.d = gm::Bits(0x3EC3910Cu) * b.e;  // 0.381966: the golden section
}

// Narrows the bracket around the trial point u and keeps the three best points.
void TakeTrial(Brent& b, f32 u, f32 fu) {
  BrentSearch& s = *b.s;
  if (fu <= b.fx) {
    if (u < b.x) s.upper = b.x; else s.lower = b.x;
    s.v = s.w; s.fv = s.fw;
    s.w = b.x; s.fw = b.fx;
    b.x = u; b.fx = fu;
    return;
  }
  if (u < b.x) s.lower = u; else s.upper = u;
  // While w or v still equals x, as at the start, it holds no separate point and is replaced
  // whatever its value.
  if (fu <= s.fw || s.w == b.x) {
    s.v = s.w; s.fv = s.fw;
    s.w = u; s.fw = fu;
  } else if (fu <= s.fv || s.v == b.x || s.v == s.w) {
    s.v = u; s.fv = fu;
  }
}

s32 Iterate(Brent& b, s32 user, SearchMeasure measure) {
  BrentSearch& s = *b.s;
  for (s32 i = 0; i < s.limit; ++i) {
    const f32 xm = (s.lower + s.upper) * 0.5f;
    f32 tol = gm::Abs(b.x) * s.relative_tolerance;
    if (tol < s.absolute_tolerance) tol = s.absolute_tolerance;
    const f32 tol1 = tol * 0.5f;
    // True when both bracket ends are less than tol away from x.
    if (gm::Abs(b.x - xm) < tol - (s.upper - s.lower) * 0.5f) return 0;
    ChooseStep(b, xm, tol, tol1);
    f32 u = b.x + b.d;
    // A trial is kept at least tol1 from x, since closer values would hardly differ from fx.
    if (gm::Abs(b.d) < tol1) u = b.d < 0.0f ? b.x - tol1 : b.x + tol1;
    const f32 fu = measure(user, u);
    s.u = u;
    s.fu = fu;
    TakeTrial(b, u, fu);
  }
  return -1;
}

}  // namespace

s32 FindMinimum(BrentSearch* search, s32 user, SearchMeasure measure, f32* x, f32* fx,
                s32 fx_given) {
  Brent b{search, *x, fx_given != 0 ? *fx : measure(user, *x), 0.0f, 0.0f};
  search->v = search->w = b.x;
  search->fv = search->fw = b.fx;
  const s32 status = search->limit < 1 ? -1 : Iterate(b, user, measure);
  *x = b.x;
  *fx = b.fx;
  return status;
}
QR_RETAIL_PORT(0x0018F3D0, FindMinimum);

// Four iterations often end without convergence, so -1 is an ordinary answer here; t and d hold
// the best point regardless.
s32 RefineOnSegment(s32 user, SearchMeasure measure, f32* t, f32* d) {
  const f32 tolerance = gm::kZeroComponent;  // 5e-5
  BrentSearch search{4, tolerance, tolerance, 0.0f, 1.0f, 0, 0, 0, 0, 0, 0};
  return FindMinimum(&search, user, measure, t, d, 1);
}

void StepForwardDifferences(Matrix4x4* table) {
  f32* m = table->m;
  // Each row must add the row below before that row advances. For t³ with step 1, the rows 0, 1,
  // 6, 6 become 1, 7, 12, 6 and then 8, 19, 18, 6.
  for (int c = 0; c < 3; ++c) {
    m[c] += m[4 + c];
    m[4 + c] += m[8 + c];
    m[8 + c] += m[12 + c];
  }
}

bool StepsInRange(const f32* steps, s32 count) {
  const f32 smallest = 1.0f / static_cast<f32>(kMostScanSamples);  // 2^-13, exact
  for (s32 i = 0; i < count; ++i) {
    // Written as a negated range test because comparisons with NaN are false.
    if (!(steps[i] >= smallest && steps[i] <= 1.0f)) return false;
  }
  return true;
}

namespace {

constexpr gm::FloatConstant kRefineShare{0x3F7F7CEEu};  // 0.998

void TakeSample(NearestPointResult* result, const Vector4& point, f32 d, f32 t) {
  result->point = point;
  result->distance = d;
  result->parameter = t;
}

// Refines a sample: the owner's best and, when closer, the result's point; true when taken.
bool RefineSample(const SegmentScan& scan, NearestPointResult* result, f32 t, f32 d) {
  RefineOnSegment(scan.user, scan.measure, &t, &d);
  Vector4 p;
  scan.point_at(scan.user, t, &p);
  *scan.best = p;
  *scan.best_distance = d;
  *scan.best_t = t;
  // The owner's best is already updated here, so later samples are measured against the refined
  // distance even when the result keeps its point.
  if (!(d < result->distance)) return false;
  TakeSample(result, p, d, t);
  return true;
}

}  // namespace

bool ScanSegment(const SegmentScan& scan, Matrix4x4* table, f32 step, const Vector4* target,
                 NearestPointResult* result) {
  bool found = false;
  f32 t = 0.0f;
  for (s32 i = 0; i < 2 * kMostScanSamples && t < 1.0f; ++i) {
    const Vector4* sample = reinterpret_cast<const Vector4*>(&table->m[0]);
    const f32 d = gm::DistanceSquared3(target, sample);
    // The first sample is never refined. With a best of 100, a later one must fall below about
    // 99.8, which spares a refinement for a negligible gain.
    if (t > 0.0f && d < *scan.best_distance * kRefineShare) {
      found = RefineSample(scan, result, t, d) || found;
      // The answer may be true because of an earlier sample, even if this refinement didn't
      // improve the result.
      if (scan.stop_after_refine) return found;
    } else if (d < result->distance) {
      TakeSample(result, *sample, d, t);
      found = true;
    }
    StepForwardDifferences(table);
    t += step;
  }
  return found;
}

f32 FarDistance() { return gm::kLargeFloat; }

NearestPointResult EmptyNearestResult() {
  NearestPointResult r{};
  r.distance = FarDistance();
  r.segment = -1;
  return r;
}
