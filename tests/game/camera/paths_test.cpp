// Paths: the basis and weights, chord lengths, points and directions at a fraction of the length,
// the nearest-point search with its candidates and refinement, paths treated as empty, the class
// table, and the maths constants, over paths built by hand on the game heap.
#include "game/camera/paths.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/camera_test.h"

namespace {

// A path of count points has count - 3 segments (7 points give four, 4 give one), so the tables
// passed in hold at least that many entries. A null ys goes with points whose y is 0.
LayoutPath* MakePath(u32 count, const f32* xs, const f32* ys, const f32* lengths,
                     const f32* steps) {
  auto* path = InitLayoutPath(static_cast<LayoutPath*>(MemoryAllocate(sizeof(LayoutPath))));
  return camera_test::FillPath(path, count, xs, ys, lengths, steps);
}

// Seven points 0..6 on the x axis: four segments, each the unit stretch x = s + 1 + t.
const f32 kLineX[] = {0, 1, 2, 3, 4, 5, 6};
// The lengths are running totals, not each segment's own length: segment s ends at s + 1, and the
// last entry, 4, is the length that fractions of the path are taken of.
const f32 kLineLengths[] = {1, 2, 3, 4};
// An eighth is a power of two, so eight steps added up land on t = 1 with no rounding.
const f32 kTenth[] = {0.125f, 0.125f, 0.125f, 0.125f};
LayoutPath* Line() { return MakePath(7, kLineX, nullptr, kLineLengths, kTenth); }

// A parabola whose minimum is at user / 8, so user 2 puts it at t = 0.25. A user of -1 is set
// aside to read the call count without adding to it.
f32 Quadratic(s32 user, f32 t) {
  static s32 calls;  // module data: fresh in every test
  if (user == -1) return static_cast<f32>(calls);
  ++calls;
  const f32 centre = static_cast<f32>(user) * 0.125f;
  return (t - centre) * (t - centre);
}
s32 QuadraticCalls() { return static_cast<s32>(Quadratic(-1, 0.0f)); }

}  // namespace

// The entries are those of the uniform cubic B-spline basis, each a few units in the last place
// off the exact fraction: 1/6 is stored as 0x3E2AAAA6 where the nearest float is 0x3E2AAAAB. A
// table recomputed from the fractions would fail this comparison.
QT_TEST(Paths, BasisAndWeightsAreTheStoredBitPatterns) {
  const u32 basis[16] = {0xBE2AAAA6u, 0x3EFFFFF9u, 0xBEFFFFF9u, 0x3E2AAAA6u,
                         0x3EFFFFF9u, 0xBF7FFFF9u, 0x3EFFFFF9u, 0,
                         0xBEFFFFF9u, 0,           0x3EFFFFF9u, 0,
                         0x3E2AAAA6u, 0x3F2AAAA6u, 0x3E2AAAA6u, 0};
  for (int i = 0; i < 16; ++i) QT_EXPECT_EQ(gm::BitsOf(PathBasis()->m[i]), basis[i]);
  Vector4 w;
  // The weights are 1/6, 2/3, 1/6 and 0, so on the line segment s starts at (s + 4(s + 1) + (s +
  // 2)) / 6 = s + 1, not at its first control point.
  PathWeightsAt(&w, 0.0f);  // the row of the constant term
  QT_EXPECT_BITS(w.x, 0x3E2AAAA6u);
  QT_EXPECT_BITS(w.y, 0x3F2AAAA6u);
  QT_EXPECT_BITS(w.z, 0x3E2AAAA6u);
  QT_EXPECT_BITS(w.w, 0u);
}

QT_TEST(Paths, ChordLengthsStartAtTheFirstSample) {
  LayoutPath* path = Line();
  struct Case { f32 t; f32 length; f32 tolerance; };
  const Case cases[] = {{gm::Bits(0x3BA3D70Au), 0, 0}, {-1.0f, 0, 0}, {0.5f, 0.5f, 0.02f},
                        {1.0f, 1.0f, 0.02f}};
  for (const Case& c : cases) QT_EXPECT_NEAR(PathLengthIn(path, 1, c.t), c.length, c.tolerance);
  // The bits also rule out -0, which a comparison by value takes as equal to 0.
  QT_EXPECT_BITS(PathLengthIn(path, 1, gm::Bits(0x3BA3D70Au)), 0u);  // 0.005
}

QT_TEST(Paths, PointAtAFractionWalksTheTables) {
  LayoutPath* path = Line();
  Vector4 out{};
  QT_EXPECT_BITS(PathPointAt(path, &out, 0.0f), 0x3C23D70Au);  // 0.01 at segment 0's start
  // The point is the one at t = 0, not at the returned 0.01, which would give x = 1.01.
  QT_EXPECT_NEAR(out.x, 1.0f, 1e-5f);
  QT_EXPECT_NEAR(out.w, 1.0f, 1e-5f);
  // The last segment's whole length: the walk passes t = 1 and gives its last sample.
  QT_EXPECT_BITS(PathPointAt(path, &out, 1.0f), 0x3F800000u);
  QT_EXPECT_NEAR(out.x, 5.0f, 0.02f);
  struct Case { f32 fraction; f32 x; };
  // The fraction is taken of the total length 4: 0.375 gives 1.5, which is past segment 0's total
  // of 1 and half way into segment 1, so x = 1 + 1 + 0.5 = 2.5.
  const Case cases[] = {{0.5f, 3.0f}, {0.375f, 2.5f}, {0.125f, 1.5f}, {0.875f, 4.5f}};
  for (const Case& c : cases) {
    PathPointAt(path, &out, c.fraction);
    QT_EXPECT_NEAR(out.x, c.x, 0.02f);
    QT_EXPECT_NEAR(out.y, 0.0f, 1e-5f);
  }
}

QT_TEST(Paths, DirectionIsTheUnitTangentOrNothing) {
  LayoutPath* path = Line();
  Vector4 out{};
  PathDirectionAt(path, &out, 0.5f);
  QT_EXPECT_NEAR(out.x, 1.0f, 1e-4f);
  QT_EXPECT_NEAR(out.y, 0.0f, 1e-6f);
  QT_EXPECT_BITS(out.w, 0x3F800000u);
  const f32 same[] = {2, 2, 2, 2};
  const f32 one[] = {1};
  LayoutPath* still = MakePath(4, same, same, one, kTenth);
  // Filled with 7 so that the zeros below show that the call wrote them.
  out = Vector4{7, 7, 7, 7};
  PathDirectionAt(still, &out, 0.5f);  // the derivative vanishes
  QT_EXPECT_BITS(out.x, 0u);
  QT_EXPECT_BITS(out.y, 0u);
  QT_EXPECT_BITS(out.z, 0u);
  QT_EXPECT_BITS(out.w, 0x3F800000u);
}

QT_TEST(Paths, NearestPointAndItsFractionOfTheLength) {
  LayoutPath* path = Line();
  // The expected fraction is (x - 1) / 4, as the path starts at x = 1 and is 4 long: x = 3.25
  // gives 2.25 / 4 = 0.5625. The target's y only adds distance and does not move the nearest
  // point.
  struct Case { Vector4 target; f32 x; f32 fraction; };
  // Beyond the end the scan's last sample (t = 0.875) is the result: the end point only sets the
  // segment's best, which no later sample beats.
  const Case cases[] = {{{3.25f, 1, 0, 1}, 3.25f, 0.5625f}, {{1.5f, -2, 0, 1}, 1.5f, 0.125f},
                        {{-4, 0, 0, 1}, 1.0f, 0.0f},         {{9, 0.5f, 0, 1}, 4.875f, 0.9675f}};
  for (const Case& c : cases) {
    Vector4 out{};
    const f32 f = NearestPointOnPath(path, &c.target, &out);
    QT_EXPECT_NEAR(out.x, c.x, 0.02f);
    QT_EXPECT_NEAR(out.y, 0.0f, 1e-4f);
    QT_EXPECT_NEAR(f, c.fraction, 0.01f);
  }
}

QT_TEST(Paths, CandidatesAreTheSegmentsOfTheNearestControlPoint) {
  LayoutPath* path = Line();
  struct Case { f32 x; s32 last_searched; };
  // Midway between points 2 and 3 the lower one counts; the last candidate is at most count - 4.
  const Case cases[] = {{2.5f, 2}, {3.0f, 3}, {0.0f, 0}, {6.0f, 3}};
  // The search leaves the last segment it tried in path->segment. Segment s uses points s to s +
  // 3, so the last one that point n shapes is segment n, cut to count - 4: point 6 of seven gives
  // 3.
  for (const Case& c : cases) {
    NearestPointResult r = EmptyNearestResult();
    const Vector4 target{c.x, 0, 0, 1};
    FindNearest(path, &target, &r);
    QT_EXPECT_EQ(path->segment, c.last_searched);
    QT_EXPECT_GE(r.segment, 0);
  }
  const f32 four[] = {0, 1, 2, 3};
  const f32 one[] = {1};
  // Four points make a single segment, so the nearest control point, 2, has to be cut to segment
  // 0.
  LayoutPath* short_path = MakePath(4, four, nullptr, one, kTenth);
  NearestPointResult r = EmptyNearestResult();
  const Vector4 target{2.5f, 0, 0, 1};
  FindNearest(short_path, &target, &r);
  QT_EXPECT_EQ(short_path->segment, 0);
  QT_EXPECT_EQ(r.segment, 0);
}

QT_TEST(Paths, SegmentSearchTakesTheEndPointOnlyWhenStrictlyCloser) {
  LayoutPath* path = Line();
  NearestPointResult r = EmptyNearestResult();
  const Vector4 at_end{3.0f, 0, 0, 1};  // segment 1 ends at x = 3
  NearestInSegment(path, &at_end, &r, 1);
  // The end point goes into the path's own best and not into r, so this case reads best_t. The
  // start is an ordinary sample, so the case after it can check r as well.
  QT_EXPECT_BITS(path->best_t, 0x3F800000u);
  QT_EXPECT_NEAR(path->best.x, 3.0f, 1e-5f);
  r = EmptyNearestResult();
  const Vector4 at_start{2.0f, 0, 0, 1};
  NearestInSegment(path, &at_start, &r, 1);
  QT_EXPECT_BITS(path->best_t, 0u);
  QT_EXPECT_BITS(r.parameter, 0u);
  QT_EXPECT_NEAR(r.distance, 0.0f, 1e-8f);
}

QT_TEST(Paths, DamagedPathsAreEmpty) {
  struct Case { const char* label; u32 count; f32 step; bool tables; };
  const Case cases[] = {{"three points", 3, 0.125f, true}, {"no tables", 7, 0.125f, false},
                        {"zero step", 7, 0.0f, true},      {"negative step", 7, -0.5f, true},
                        {"step above 1", 7, 1.5f, true},
                        {"NaN step", 7, __builtin_nanf(""), true},
                        {"a step t no longer moves by (5e-8)", 7, 5e-8f, true},
                        {"the smallest float as a step", 7, gm::Bits(0x00000001u), true},
                        {"a million samples (1e-6)", 7, 1e-6f, true},
                        {"just under 1/8192", 7, gm::Bits(0x38FFFFFFu), true}};
  for (const Case& c : cases) {
    // Only segment 1 gets the case's step: one bad entry makes the whole path empty, even where
    // the other segments are sound.
    const f32 steps[] = {0.125f, c.step, 0.125f, 0.125f};
    LayoutPath* path = MakePath(c.count, kLineX, nullptr, kLineLengths, steps);
    if (c.count == 3) path->second_values = path->first_values;  // its tables hold no segment
    if (!c.tables) path->first_values = 0;
    // NaN compares false with everything, so a check that only looked for steps too small or too
    // large would let it through.
    QT_EXPECT_FALSE(PathUsable(path));
    NearestPointResult r = EmptyNearestResult();
    const Vector4 target{2.5f, 1, 0, 1};
    FindNearest(path, &target, &r);
    QT_EXPECT_EQ(r.segment, -1);
    // About 1e30 as a float, which together with segment -1 means that nothing was found.
    QT_EXPECT_BITS(r.distance, 0x7149F2CAu);
    Vector4 out{};
    QT_EXPECT_BITS(NearestPointOnPath(path, &target, &out), 0u);
    // The y of 1 is the target's own, since the path's points have y 0: with no path to search,
    // the target comes back as the point.
    QT_EXPECT_BITS(out.y, 0x3F800000u);
    QT_EXPECT_BITS(PathPointAt(path, &out, 0.5f), 0u);
    QT_EXPECT_BITS(out.x, 0u);  // the first point
    PathDirectionAt(path, &out, 0.5f);
    QT_EXPECT_BITS(out.x, 0u);
  }
}

QT_TEST(Paths, ForwardDifferencesFollowTheSegment) {
  // Uneven points make the second and third differences nonzero; on the evenly spaced line they
  // vanish and errors in them would not show.
  const f32 xs[] = {0, 1, 3, 2, 5};
  const f32 ys[] = {0, 2, -1, 4, 1};
  const f32 lengths[] = {3, 6};
  LayoutPath* path = MakePath(5, xs, ys, lengths, kTenth);
  // The call below starts at points + 1, so points[2] is its P1. The 0.5 tells P1.w apart from the
  // 1 expected of P2.w.
  GuestPointer<Vector4>(path->points)[2].w = 0.5f;
  Matrix4x4 table;
  ForwardDifferences(GuestPointer<Vector4>(path->points) + 1, &table, 0.125f);
  QT_EXPECT_BITS(table.m[3], 0x3F000000u);  // P1.w
  QT_EXPECT_BITS(table.m[7], 0x3F800000u);
  QT_EXPECT_BITS(table.m[15], 0x3F800000u);  // P2.w
  // The first row holds the current point, so it is compared before each step: n = 0 is the
  // segment's start and n = 8 its end at t = 1. The tolerance leaves room for rounding that adds
  // up over the steps.
  for (int n = 0; n <= 8; ++n) {
    Vector4 p;
    PathSegmentPoint(path, 1, 0.125f * static_cast<f32>(n), &p);
    QT_EXPECT_NEAR(table.m[0], p.x, 1e-4f);
    QT_EXPECT_NEAR(table.m[1], p.y, 1e-4f);
    StepForwardDifferences(&table);
  }
}

QT_TEST(Paths, TransformVectorByRowsWritesWOne) {
  Matrix4x4 m;
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<f32>(i);
  Vector4 v{1, 2, 3, 4};
  // Source and result are the same vector, so all the components have to be read before the first
  // is written.
  TransformVectorByRows(&m, &v, &v);  // in place
  QT_EXPECT_BITS(v.x, 0x42A00000u);  // 0 + 8 + 24 + 48 = 80
  QT_EXPECT_BITS(v.y, 0x42B40000u);  // 90
  // The full product would give 3 + 14 + 33 + 60 = 110 here; w is set to 1 instead.
  QT_EXPECT_BITS(v.w, 0x3F800000u);
}

QT_TEST(Paths, MinimiserLimitsAndConvergence) {
  BrentSearch s{0, gm::kZeroComponent, gm::kZeroComponent, 0.0f, 1.0f, 0, 0, 0, 0, 0, 0};
  f32 x = 0.5f, fx = 0.0f;
  // With a last argument of 0 the search evaluates the start itself, which is the one call counted
  // below. With 1 it takes fx as given. A limit of 0 ends both with -1.
  QT_EXPECT_EQ(FindMinimum(&s, 2, &Quadratic, &x, &fx, 0), -1);
  QT_EXPECT_EQ(QuadraticCalls(), 1);
  QT_EXPECT_EQ(FindMinimum(&s, 2, &Quadratic, &x, &fx, 1), -1);
  QT_EXPECT_EQ(QuadraticCalls(), 1);  // none when the value is given
  s.limit = 50;
  x = 0.875f;
  fx = 1.0f;
  QT_EXPECT_EQ(FindMinimum(&s, 2, &Quadratic, &x, &fx, 0), 0);
  QT_EXPECT_NEAR(x, 0.25f, 1e-3f);
  QT_EXPECT_LE(fx, 1e-6f);
  // One iteration is too few to converge, so the result is -1, yet x still receives the best
  // point. The step goes from 0.875 to about 0.875 - 0.382 x 0.875 = 0.54, nearer the minimum at
  // 0.25.
  s = BrentSearch{1, gm::kZeroComponent, gm::kZeroComponent, 0.0f, 1.0f, 0, 0, 0, 0, 0, 0};
  x = 0.875f;
  QT_EXPECT_EQ(FindMinimum(&s, 2, &Quadratic, &x, &fx, 0), -1);
  QT_EXPECT_EQ(s.u, x);  // the golden step toward the larger half improved on the start
}

QT_TEST(Paths, ClassTableAndDestruction) {
  LayoutPath* path = Line();
  QT_EXPECT_EQ(path->segment, -1);
  QT_EXPECT_EQ(path->reserved, 0u);
  QT_EXPECT_EQ(CallClassTableAt(path, LayoutPath::kTableWord, path_slot::kClassId), 5394);
  f32 t = 0.5f, d = 1.0f;
  // The refinement takes its segment and target from the path, not from arguments, so both have to
  // be set first. In segment 1, x = 2.25 is 1 + 1 + t, so t = 0.25.
  path->segment = 1;
  path->target = Vector4{2.25f, 0, 0, 1};
  CallClassTableAt(path, LayoutPath::kTableWord, path_slot::kRefineNearest, &t, &d);
  QT_EXPECT_NEAR(t, 0.25f, 1e-3f);
  QT_EXPECT_NEAR(d, 0.0f, 1e-6f);
  Matrix4x4 shift;
  InitIdentityMatrix(&shift);
  // With vectors multiplied as rows, m[13] is the y translation: the last point's y goes from 0 to
  // 2.
  shift.m[13] = 2.0f;
  CallClassTableAt(path, LayoutPath::kTableWord, path_slot::kTransform, &shift);
  QT_EXPECT_BITS(GuestPointer<Vector4>(path->points)[6].y, 0x40000000u);
  // The path is still read below, so this call has to leave its storage allocated. It puts the
  // base class's table back, which is why the same slot then answers 5393 and no longer 5394.
  CallClassTableAt(path, LayoutPath::kTableWord, kDestructorSlot, u32{2});
  QT_EXPECT_EQ(path->table, PointListTable());
  QT_EXPECT_EQ(path->points, 0u);
  QT_EXPECT_EQ(path->first_values, 0u);
  QT_EXPECT_EQ(CallClassTableAt(path, LayoutPath::kTableWord, path_slot::kClassId), 5393);
}

QT_TEST(Paths, MathConstants) {
  InitMathConstants();
  // Read as vectors of four: (0, 0, 0, 1), (1, 1, 1, 0), all ones, then the x, y and z axes with w
  // = 1. The words are read as one run, so the order in memory matters too.
  const u32 want[] = {0, 0, 0, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0,
                      0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u,
                      0x3F800000u, 0, 0, 0x3F800000u, 0, 0x3F800000u, 0, 0x3F800000u,
                      0, 0, 0x3F800000u, 0x3F800000u};
  const u32* words = GuestPointer<const u32>(qr::guest::kDefaultBbox);
  for (int i = 0; i < 24; ++i) QT_EXPECT_EQ(words[i], want[i]);
}

// The scan itself is counted: called on a segment whose step no longer moves t (the path's check
// passed by), it still ends, having taken the segment's samples at t = 0 only.
QT_TEST(Paths, ASegmentScanEndsWhateverItsStep) {
  struct Case { const char* label; f32 step; };
  const Case cases[] = {{"5e-8", 5e-8f}, {"the smallest float", gm::Bits(0x00000001u)}};
  for (const Case& c : cases) {
    const f32 steps[] = {c.step, c.step, c.step, c.step};
    LayoutPath* path = MakePath(7, kLineX, nullptr, kLineLengths, steps);
    NearestPointResult r = EmptyNearestResult();
    // Segment 0 runs from x = 1 to 2 and the target lies before it, so t = 0 is its nearest point
    // in any case.
    const Vector4 target{0.25f, 3.0f, 0, 1};
    NearestInSegment(path, &target, &r, 0);
    QT_EXPECT_BITS(r.parameter, 0u);
  }
}

// The smallest step taken: 1/8192, each of its 8,192 samples scanned.
QT_TEST(Paths, TheSmallestStepIsTaken) {
  const f32 steps[] = {gm::Bits(0x39000000u), 0.125f, 0.125f, 0.125f};
  LayoutPath* path = MakePath(7, kLineX, nullptr, kLineLengths, steps);
  // DamagedPathsAreEmpty refuses 0x38FFFFFF, the next float down, so the two tests fix the limit
  // from both sides.
  QT_EXPECT_TRUE(PathUsable(path));
}
