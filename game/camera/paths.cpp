// Whole-path queries: a point and a direction at a fraction of the length, and the nearest point.
#include "game/camera/paths.h"

#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {

// Turns a fraction of a path's length into a point or a direction, and finds the point of a path
// nearest to a position. PathPointAt and PathDirectionAt check PathUsable, then go through WalkTo,
// which picks the segment from the stored cumulative lengths and walks inside it by chords.
// NearestPointOnPath goes through FindNearest, which tries the segments near the closest control
// point and hands each to ScanSegment. That search keeps its state in the path record itself
// (segment, target, best, best_t, best_distance), so a path can serve one search at a time, and
// the measure functions mean something only after StartSegment.
constexpr gm::FloatConstant kSixth{0x3E2AAAABu};       // 0.16666667

const f32* Lengths(const LayoutPath* path) { return GuestPointer<const f32>(path->first_values); }
const f32* Steps(const LayoutPath* path) { return GuestPointer<const f32>(path->second_values); }
const Vector4* Points(const LayoutPath* path) { return GuestPointer<const Vector4>(path->points); }
// A segment needs four points, so 4 points give index 0 and 7 give index 3. Below four points the
// index is negative, so PathUsable has to pass before it is used on a table.
s32 LastSegment(const LayoutPath* path) { return static_cast<s32>(path->point_count) - 4; }

// Reads guest memory that InitMathConstants fills, so it gives (0, 0, 0, 1) only once that has
// run.
Vector4 Origin() { return *GuestPointer<const Vector4>(qr::guest::kDefaultBbox); }

// The segment holding arc distance `distance` and the distance left inside it.
s32 SegmentAtDistance(const LayoutPath* path, f32 distance, f32* remaining) {
  const f32* l = Lengths(path);
  const s32 last = LastSegment(path);
  s32 s = 0;
  // Covers a distance inside the first segment, zero and negative distances, and a path of one
  // segment. The code below may then read l[s - 1] because s is at least 1.
  if (l[0] >= distance || last == 0) {
    *remaining = l[0] - (l[0] - distance);
    return 0;
  }
  // Takes the end of the path and anything past it, so a fraction above 1 stays in the last
  // segment with a remainder longer than that segment.
  if (l[last - 1] <= distance) {
    s = last;
  } else {
    s32 below = 0, above = last;  // l[below] < distance <= l[above]; above stays at least 1
    // With lengths 10, 20, 30, 40 and distance 25, (below, above) goes (0, 3), (1, 3), (1, 2).
    // Segment 2 is chosen and the remainder is (30 - 20) - (30 - 25) = 5.
    while (above - below > 1) {
      const s32 mid = (below + above) / 2;
      if (l[mid] < distance) below = mid; else above = mid;
    }
    s = above;
  }
  *remaining = (l[s] - l[s - 1]) - (l[s] - distance);
  return s;
}

// Expects a usable path. The last stored length is the total, and the fraction is not clamped
// before it is multiplied by it.
s32 WalkTo(LayoutPath* path, Vector4* out, f32 fraction, f32* t) {
  f32 remaining = 0.0f;
  const s32 s = SegmentAtDistance(path, fraction * Lengths(path)[LastSegment(path)], &remaining);
  *t = PathShareAtDistance(path, out, s, remaining);
  return s;
}

// The control point nearest to the target (the lowest index on ties).
s32 NearestControlPoint(const LayoutPath* path, const Vector4* target) {
  const Vector4* p = Points(path);
  s32 k = 0;
  f32 best = gm::DistanceSquared3(target, &p[0]);
  for (s32 i = 1; i < static_cast<s32>(path->point_count); ++i) {
    const f32 d = gm::DistanceSquared3(target, &p[i]);
    if (d < best) {
      best = d;
      k = i;
    }
  }
  return k;
}

void SegmentPointOf(s32 user, f32 t, Vector4* out) {
  const LayoutPath* path = GuestPointer<const LayoutPath>(static_cast<u32>(user));
  PathSegmentPoint(path, path->segment, t, out);
  // PathSegmentPoint weights w like the other components, so it is put back to 1 here.
  out->w = 1.0f;
}

// Seeds the search with the nearer end of the segment, so the scan starts from a real candidate.
// On a tie the start (t = 0) is kept.
void StartSegment(LayoutPath* path, const Vector4* target, s32 segment, const Matrix4x4& table) {
  const Vector4* p = Points(path) + segment;
  path->segment = segment;
  path->target = *target;
  // The first row of the difference table is the segment's value at t = 0. It must be read before
  // ScanSegment, which receives the table as writable.
  path->best = *reinterpret_cast<const Vector4*>(&table.m[0]);
  path->best_t = 0.0f;
  path->best_distance = gm::DistanceSquared3(target, &path->best);
  const f32 sixth = kSixth;
  // At t = 1 the B-spline weights are 0, 1/6, 4/6, 1/6, so p[0] drops out. With x values 6, 12, 18
  // in p[1] to p[3] the end lies at (6 + 48 + 18) / 6 = 12.
  const Vector4 end{((p[1].x + 4.0f * p[2].x) + p[3].x) * sixth,
                    ((p[1].y + 4.0f * p[2].y) + p[3].y) * sixth,
                    ((p[1].z + 4.0f * p[2].z) + p[3].z) * sixth, p[1].w};
  const f32 d = gm::DistanceSquared3(target, &end);
  if (d < path->best_distance) {
    path->best = end;
    path->best_t = 1.0f;
    path->best_distance = d;
  }
}

}  // namespace

bool PathUsable(const LayoutPath* path) {
  if (path->point_count < 4 || path->points == 0 || path->first_values == 0) return false;
  if (path->second_values == 0) return false;
  // Comes last because it reads the step table: one step per segment, so 4 points need 1 step and
  // 7 need 4.
  return StepsInRange(Steps(path), LastSegment(path) + 1);
}

f32 PathPointAt(LayoutPath* path, Vector4* out, f32 fraction) {
  if (!PathUsable(path)) {
    *out = path->points != 0 && path->point_count != 0 ? Points(path)[0] : Origin();
    return 0.0f;
  }
  f32 t = 0.0f;
  WalkTo(path, out, fraction, &t);
  return t;
}
QR_RETAIL_PORT(0x00189440, PathPointAt);

void PathDirectionAt(LayoutPath* path, Vector4* out, f32 fraction) {
  if (!PathUsable(path)) {
    *out = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  f32 t = 0.0f;
  // `out` first receives the point on the path and serves only as scratch here; PathDirectionIn
  // then replaces it with the direction.
  const s32 s = WalkTo(path, out, fraction, &t);
  PathDirectionIn(path, out, s, t);
}
QR_RETAIL_PORT(0x00189550, PathDirectionAt);

bool FindNearest(LayoutPath* path, const Vector4* target, NearestPointResult* result) {
  // Set before the usability test, so an unusable path still leaves a far distance in the result.
  result->distance = FarDistance();
  if (!PathUsable(path)) return false;
  const s32 k = NearestControlPoint(path, target);
  // Control point k shapes segments k - 3 to k, cut to those that exist. With 7 points and k = 5,
  // segments 2 and 3 are searched.
  const s32 first = k > 3 ? k - 3 : 0;
  s32 last = k;
  if (last > LastSegment(path)) last = LastSegment(path);
  bool outcome = false;
  for (s32 s = first; s <= last; ++s) {
    outcome = NearestInSegment(path, target, result, s);
    // Written only on an improvement, so the segment always belongs to the parameter stored with
    // it.
    if (outcome) result->segment = s;
  }
  return outcome;
}

bool NearestInSegment(LayoutPath* path, const Vector4* target, NearestPointResult* result,
                      s32 segment) {
  const f32 h = Steps(path)[segment];
  Matrix4x4 table;
  ForwardDifferences(Points(path) + segment, &table, h);
  StartSegment(path, target, segment, table);
  // The callbacks find the path through its guest address, so the record must lie in guest memory.
  // The scan works directly on the path's best fields.
  const SegmentScan scan{static_cast<s32>(GuestAddress(path)),
                         &SegmentDistanceMeasure,
                         &SegmentPointOf,
                         &path->best,
                         &path->best_distance,
                         &path->best_t,
                         true};
  return ScanSegment(scan, &table, h, target, result);
}

f32 PathNearestParameter(const LayoutPath* path, const NearestPointResult* result) {
  const s32 s = result->segment;
  if (!PathUsable(path) || s < 0 || s > LastSegment(path)) return 0.0f;
  const f32* l = Lengths(path);
  const f32 total = l[LastSegment(path)];
  // Written as a negated test so that a NaN total also answers 0 instead of reaching the division.
  if (!(total > 0.0f)) return 0.0f;
  // Length before the segment plus the part walked in it: with lengths 10, 20, 40, segment 2 and 5
  // walked, (20 + 5) / 40 = 0.625. Segment 0 has no earlier entry to read.
  return ((s != 0 ? l[s - 1] : 0.0f) + PathLengthIn(path, s, result->parameter)) / total;
}

f32 NearestPointOnPath(LayoutPath* path, const Vector4* position, Vector4* out) {
  NearestPointResult result = EmptyNearestResult();
  // The returned flag speaks only for the last segment searched, so the test below goes by
  // result.segment, which stays negative when nothing was found.
  FindNearest(path, position, &result);
  *out = result.segment < 0 ? *position : result.point;
  return PathNearestParameter(path, &result);
}

// Uses the segment and target left in the path by the latest StartSegment, so a search of the same
// path must have run first.
s32 RefineNearest(LayoutPath* path, f32* t, f32* d) {
  return RefineOnSegment(static_cast<s32>(GuestAddress(path)), &SegmentDistanceMeasure, t, d);
}

f32 SegmentDistanceSquared(const LayoutPath* path, f32 t) {
  Vector4 p;
  PathSegmentPoint(path, path->segment, t, &p);
  return gm::DistanceSquared3(&path->target, &p);
}

f32 SegmentDistanceMeasure(s32 user, f32 t) {
  return SegmentDistanceSquared(GuestPointer<const LayoutPath>(static_cast<u32>(user)), t);
}

void InitMathConstants() {
  Vector4* box = GuestPointer<Vector4>(qr::guest::kDefaultBbox);
  // This vector is the one Origin returns for a path without points.
  box[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  box[1] = Vector4{1.0f, 1.0f, 1.0f, 0.0f};
  *GuestPointer<Vector4>(qr::guest::kGlobalJointScale) = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
  Vector4* axes = GuestPointer<Vector4>(qr::guest::kUnitAxes);
  axes[0] = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  axes[1] = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  axes[2] = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
}
QR_RETAIL_PORT(0x0018B4C0, InitMathConstants);  // also known as `FUN_0018b4c0`

// The static initialiser that runs it: only for the start-up pass (1) of the default priority.
void FUN_0018f7b8(s32 initialise, s32 priority) {
  if (initialise == 1 && priority == 0xFFFF) InitMathConstants();
}
QR_RETAIL_PORT(0x0018F7B8, FUN_0018f7b8);
