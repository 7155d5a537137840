// Planes, segments, distances, scalars, key tables and direction interpolation, with the degenerate
// cases that fall back to fixed answers.
#include "game/core/math/geometry.h"
#include "tests/game/math/math_test.h"

using mt::V;

QT_TEST(Geometry, PlaneSidesIncludeTheTolerance) {
  // The signed distance is n·p + d, here y - 2. A distance of exactly 0.5 either way still counts
  // as on the plane (2); beyond it the answer is 1 on the normal's side and 3 on the other.
  const Vector4 plane = V(0, 1, 0, -2);  // y = 2
  const f32 e = 0.5f;
  struct Case { f32 y; s32 side; };
  const Case cases[] = {{2.5f, 2}, {2.75f, 1}, {1.5f, 2}, {1.25f, 3}, {2.0f, 2}};
  for (const Case& c : cases) {
    const Vector4 p = V(7, c.y, -3);
    QT_EXPECT_EQ(PlaneSide(&plane, &p, e), c.side);
  }
}

QT_TEST(Geometry, PlaneOfATriangleAndItsFallbacks) {
  mt::InitMathGlobals();
  Vector4 plane;
  const Vector4 p0 = V(1, 2, 3, 1), p1 = V(2, 2, 3, 1), p2 = V(1, 2, 4, 1);
  // Passing p2 before p1 sets the winding: Z × X = +Y, and d = -n·p0 = -2.
  PlaneFromTriangle(&plane, &p0, &p2, &p1);  // e1 = +Z, e2 = +X: normal +Y
  MT_EXPECT_VEC_NEAR(plane, 0.0f, 1.0f, 0.0f, -2.0f, 0.0f);
  // Three equal points: the fixed Y axis, d = -n·p0.
  PlaneFromTriangle(&plane, &p0, &p0, &p0);
  MT_EXPECT_VEC_NEAR(plane, 0.0f, 1.0f, 0.0f, -2.0f, 0.0f);
  // p1 = p0, p2 = p0 + X: the perpendicular of e2, (0, 3, 0), normalised.
  PlaneFromTriangle(&plane, &p0, &p0, &p1);
  // Only y needs a tolerance, since 1/sqrt(9) rounded toward zero can leave it just under 1; the
  // zero components stay zero under any scale.
  QT_EXPECT_NEAR(plane.y, 1.0f, 1e-7f);
  QT_EXPECT_EQ(plane.x, 0.0f);
  QT_EXPECT_EQ(plane.z, 0.0f);
  // The host form: 1 for a real triangle, 0 for a degenerate one.
  QT_EXPECT_EQ(PlaneThroughTriangle(&plane, &p0, &p1, &p2), 1);
  // Here the points go in as p0, p1, p2, so the edges are X then Z and the normal turns to -Y.
  QT_EXPECT_NEAR(plane.y, -1.0f, 1e-6f);
  QT_EXPECT_EQ(PlaneThroughTriangle(&plane, &p0, &p0, &p0), 0);
}

QT_TEST(Geometry, PlaneThroughAPointAlongTwoDirections) {
  // The 9s show which components a call leaves alone.
  Vector4 plane = V(9, 9, 9, 9);
  const Vector4 p0 = V(0, 0, 0, 1), p1 = V(2, 0, 0, 1), v = V(0, 0, 1);
  QT_EXPECT_EQ(PlaneThroughEdge(&plane, &p0, &p1, &v), 1);
  // (2, 0, 0) × (0, 0, 1) = (0, -2, 0), normalised to -Y; d is 0 because p0 is the origin.
  MT_EXPECT_VEC_NEAR(plane, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f);
  const Vector4 parallel = V(3, 0, 0);
  plane = V(9, 9, 9, 9);
  QT_EXPECT_EQ(PlaneThroughEdge(&plane, &p0, &p1, &parallel), 0);
  MT_EXPECT_VEC_NEAR(plane, 0.0f, 0.0f, 0.0f, 9.0f, 0.0f);  // the raw cross product, d untouched
}

QT_TEST(Geometry, ProjectionsReflectionsAndPlaneForms) {
  const Vector4 plane = V(0, 0, 1, -5);
  Vector4 p = V(1, 2, 8, 1);
  // The point lies 8 - 5 = 3 in front of the plane and moves back by 3 along the normal, in place.
  FUN_0018dc20(&plane, &p);
  MT_EXPECT_VEC_NEAR(p, 1.0f, 2.0f, 5.0f, 1.0f, 0.0f);
  Vector4 out = V(1, 2, 8, 1);
  const Vector4 q = V(1, 2, 8, 1);
  FUN_0018db90(&plane, &q, &out);
  MT_EXPECT_VEC_NEAR(out, 1.0f, 2.0f, 5.0f, 1.0f, 0.0f);
  Vector4 v = V(1, -1, 0, 7);
  const Vector4 n = V(0, 2, 0);
  // The normal has length 2 and the last argument is 0, so the length must be divided out: -1 - 2
  // · (-2) · 2 / 4 = 1. Treating it as a unit normal would give 7. The w of 7 is kept.
  FUN_0018e0b0(&v, &n, 0);
  MT_EXPECT_VEC_NEAR(v, 1.0f, 1.0f, 0.0f, 7.0f, 0.0f);
  const Vector4 flat = V(1, 0, 0, 3);
  const Vector4 unit_z = V(0, 0, 1);
  FUN_0018e0b0(&v, &unit_z, 1);  // dot 0: unchanged
  MT_EXPECT_VEC_NEAR(v, 1.0f, 1.0f, 0.0f, 7.0f, 0.0f);
  Vector4 moved;
  const Vector4 point = V(2, 0, 0);
  // Moving the plane by the point's offset changes only d: 3 - 1 · 2 = 1.
  FUN_0018da50(&flat, &point, &moved);
  MT_EXPECT_VEC_NEAR(moved, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  // This call and the next keep the normal and put the plane through the point, d = -n·p = -2; the
  // old d of 3 plays no part.
  FUN_0018d908(&moved, &flat, &point);
  MT_EXPECT_VEC_NEAR(moved, 1.0f, 0.0f, 0.0f, -2.0f, 0.0f);
  FUN_0018d8c0(&moved, &flat, &point);
  MT_EXPECT_VEC_NEAR(moved, 1.0f, 0.0f, 0.0f, -2.0f, 0.0f);
  // The translation sits in the last row, as vectors multiply from the left.
  const Matrix4x4 shift = mt::Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1});
  const Vector4 x_is_one = V(1, 0, 0, -1);
  TransformPlane(&x_is_one, &shift, &moved);
  MT_EXPECT_VEC_NEAR(moved, 1.0f, 0.0f, 0.0f, -5.0f, 0.0f);  // x = 5 after the shift
  const Vector4 opposite = V(-1, 0, 0, 1);
  // The same plane with its normal reversed still matches, while d of -1 against 3 is far outside
  // the 0.5 tolerance.
  QT_EXPECT_EQ(FUN_00186930_n32(&x_is_one, &opposite, 0.0f), 1);
  QT_EXPECT_EQ(FUN_00186930_n32(&x_is_one, &x_is_one, 0.0f), 1);
  QT_EXPECT_EQ(FUN_00186930_n32(&x_is_one, &flat, 0.5f), 0);
}

QT_TEST(Geometry, ParallelDirections) {
  f32 dot = 0;
  const Vector4 x = V(1, 0, 0), mx2 = V(-2, 0, 0), y = V(0, 1, 0), zero = V(0, 0, 0);
  // Opposite directions count as parallel, and the reported dot is the raw product, not
  // normalised. A zero vector also passes as parallel, and the dot pointer may be null.
  QT_EXPECT_EQ(FUN_0018e608_n32(&x, &mx2, &dot, 1e-3f), 1);
  QT_EXPECT_EQ(dot, -2.0f);
  QT_EXPECT_EQ(FUN_0018e608_n32(&x, &y, nullptr, 1e-3f), 0);
  QT_EXPECT_EQ(FUN_0018e608_n32(&x, &zero, nullptr, 1e-3f), 1);
  QT_EXPECT_EQ(FUN_001a0058(&x, &mx2), -2.0f);
}

QT_TEST(Geometry, SegmentsAndPoints) {
  // The ends carry different w values, so the checks reveal where w comes from: at 0.25 it is the
  // end's 2, not a blended 1.25, and at 0 it is the start's 1.
  const Vector4 seg[2] = {V(0, 0, 0, 1), V(4, 0, 0, 2)};
  Vector4 out;
  FUN_0018d0d8_n32(seg, &out, 0.25f);
  MT_EXPECT_VEC_NEAR(out, 1.0f, 0.0f, 0.0f, 2.0f, 0.0f);
  FUN_0018d0d8_n32(seg, &out, 0.0f);
  MT_EXPECT_VEC_NEAR(out, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  const Vector4 p = V(1, 3, 0);
  QT_EXPECT_EQ(LineDotDifference(seg, &p), 4.0f);
  f32 length = 0;
  QT_EXPECT_EQ(LineAtLeast(seg, &length, 4.0f, 4.0f), 1);
  // This is the squared length, 4² = 16.
  QT_EXPECT_EQ(length, 16.0f);
  QT_EXPECT_EQ(LineAtLeast(seg, nullptr, 5.0f, 4.0f), 0);
  // The parameter along the line is 4 / 16 = 0.25, the dot difference over the squared length.
  QT_EXPECT_EQ(FUN_001849f0(seg, &p), 0.25f);
  QT_EXPECT_EQ(FUN_00184ad0(seg, &p), 9.0f);
  // Both points project outside the segment, so the end distances count: 2² + 1² = 5 and 1² + 2² =
  // 5. The endless line would give 1 and 4.
  const Vector4 beyond = V(6, 1, 0), before = V(-1, 0, 2);
  QT_EXPECT_EQ(PointSegmentDistanceSquared(seg, &beyond), 5.0f);  // to E
  QT_EXPECT_EQ(PointSegmentDistanceSquared(seg, &before), 5.0f);  // to S
  QT_EXPECT_EQ(PointSegmentDistanceSquared(seg, &p), 9.0f);
  const Vector4 point_seg[2] = {V(1, 1, 1, 1), V(1, 1, 1, 1)};
  // Degenerate: the distance to S.
  QT_EXPECT_EQ(PointSegmentDistanceSquared(point_seg, &p), 4.0f + 1.0f);
  // With no direction to divide by, the line form also falls back to the distance to S, and the
  // parameter is 0 rather than a NaN from 0 / 0.
  QT_EXPECT_EQ(FUN_00184ad0(point_seg, &p), 5.0f);
  QT_EXPECT_EQ(FUN_001849f0(point_seg, &p), 0.0f);
  QT_EXPECT_EQ(FUN_00184df8(seg, &p, &out), 9.0f);
  MT_EXPECT_VEC_NEAR(out, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  QT_EXPECT_EQ(FUN_00184df8(seg, &beyond, &out), 5.0f);
  MT_EXPECT_VEC_NEAR(out, 4.0f, 0.0f, 0.0f, 2.0f, 0.0f);
}

QT_TEST(Geometry, SegmentToSegment) {
  // dist is squared, so a gap of 2 reads 4. In the parallel overlap many pairs are equally near;
  // the expected one is x = 1 on both, s = 0.5 and t = 0.
  struct Case { Vector4 a0, a1, b0, b1; f32 dist, s, t; };
  const Case cases[] = {
      // Crossing at the middles, one unit apart in z.
      {V(-1, 0, 0), V(1, 0, 0), V(0, -1, 1), V(0, 1, 1), 1.0f, 0.5f, 0.5f},
      // B beyond A's end: the ends are nearest.
      {V(0, 0, 0), V(1, 0, 0), V(3, -1, 0), V(3, 1, 0), 4.0f, 1.0f, 0.5f},
      // Parallel, overlapping: distance 1.
      {V(0, 0, 0), V(2, 0, 0), V(1, 1, 0), V(3, 1, 0), 1.0f, 0.5f, 0.0f},
      // Parallel and opposite, apart along the line.
      {V(0, 0, 0), V(1, 0, 0), V(4, 0, 0), V(3, 0, 0), 4.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const Vector4 a[2] = {c.a0, c.a1}, b[2] = {c.b0, c.b1};
    // Starting at -1, outside the range of both parameters, exposes a call that does not write
    // them.
    f32 s = -1, t = -1;
    QT_EXPECT_NEAR(SegmentsDistanceSquared(a, b, &s, &t), c.dist, 1e-5f);
    QT_EXPECT_NEAR(s, c.s, 1e-6f);
    QT_EXPECT_NEAR(t, c.t, 1e-6f);
  }
  const Vector4 a[2] = {V(0, 0, 0), V(1, 0, 0)};
  QT_EXPECT_EQ(SegmentsDistanceSquared(a, a, nullptr, nullptr), 0.0f);
}

QT_TEST(Geometry, ScalarsIntervalsAndPowers) {
  const f32 a[2] = {0, 2}, b[2] = {1, 3}, c[2] = {0, 1}, d[2] = {1, 2};
  // The result is not the overlap length: these intervals share 1 unit and give 3, while intervals
  // that only touch give 0.
  QT_EXPECT_EQ(FUN_0018cdb8(a, b), 3.0f);
  QT_EXPECT_EQ(FUN_0018cdb8(c, d), 0.0f);
  struct Case { s32 n; f32 x, r; };
  // The exponent comes first. Zero to the power 0 is 0 here, not 1, and INT32_MIN is tried because
  // its negation does not fit in an s32.
  const Case cases[] = {{-2, 2, 0.25f}, {0, 0, 0}, {0, 5, 1}, {5, 0, 0}, {3, -2, -8}, {10, 2, 1024},
                        {INT32_MIN, 2, 0}, {INT32_MIN, 1, 1}, {INT32_MAX, 1, 1}};
  for (const Case& k : cases) QT_EXPECT_EQ(FUN_0018cb38_n32(k.n, k.x), k.r);
  // The values follow 2^(-b / a), a halving for each a that passes: b = 3 with a = 1 gives 1/8.
  QT_EXPECT_NEAR(FUN_0018d090(2.0f, 2.0f), 0.5f, 1e-6f);
  QT_EXPECT_EQ(FUN_0018d090(2.0f, 0.0f), 1.0f);
  QT_EXPECT_NEAR(FUN_0018d090(1.0f, 3.0f), 0.125f, 1e-6f);
  QT_EXPECT_NEAR(gm::Exp(10.0f), 22026.465f, 0.01f);
  QT_EXPECT_NEAR(gm::Exp(-10.0f), 4.539993e-5f, 1e-10f);
  QT_EXPECT_EQ(gm::Exp(-200.0f), 0.0f);
  // e^100 is past the float range and must come out as +infinity, not as the largest finite float.
  QT_EXPECT_BITS(gm::Exp(100.0f), 0x7F800000u);
}

QT_TEST(Geometry, KeyTableSampling) {
  Vector4 keys[3] = {V(0, 0, 0, 0), V(2, 4, 6, 8), V(4, 8, 12, 16)};
  KeyTable table = {3, GuestAddress(keys)};
  struct Case { f32 t; Vector4 expect; };
  // t runs from 0 to 1 over count - 1 = 2 spans: 0.75 is position 1.5, halfway from key 1 to key
  // 2, so x = 3. Values outside the range take the nearest end key, and a NaN takes the last.
  const Case cases[] = {{0.5f, V(2, 4, 6, 8)},  {0.75f, V(3, 6, 9, 12)}, {1.0f, V(4, 8, 12, 16)},
                        {7.0f, V(4, 8, 12, 16)}, {0.0f, V(0, 0, 0, 0)},  {-0.5f, V(0, 0, 0, 0)},
                        {__builtin_nanf(""), V(4, 8, 12, 16)}};
  for (const Case& c : cases) {
    Vector4 out = V(-1, -1, -1, -1);
    FUN_001ac110_n32(&table, &out, c.t);
    MT_EXPECT_VEC_NEAR(out, c.expect.x, c.expect.y, c.expect.z, c.expect.w, 0.0f);
  }
  // A single key leaves no span to blend over, so it is returned for t = 0.3 as it is.
  table.count = 1;
  Vector4 out;
  FUN_001ac110_n32(&table, &out, 0.3f);
  MT_EXPECT_VEC_NEAR(out, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  table.count = 0;
  out = V(5, 5, 5, 5);
  FUN_001ac110_n32(&table, &out, 0.3f);  // no key: out untouched
  MT_EXPECT_VEC_NEAR(out, 5.0f, 5.0f, 5.0f, 5.0f, 0.0f);
}

QT_TEST(Geometry, InterpolatingDirections) {
  const Vector4 a = V(1, 0, 0, 3), b = V(0, 1, 0, 9);
  Vector4 out;
  FUN_00188a90_n32(&out, &a, &b, 0.5f);
  QT_EXPECT_BITS(out.x, 0x3F350362u);  // 0.70708287: the vector unit's sines of the halves
  QT_EXPECT_BITS(out.y, 0x3F350362u);
  // w is a's 3, neither b's 9 nor their mean.
  MT_EXPECT_VEC_NEAR(out, out.x, out.y, 0.0f, 3.0f, 0.0f);
  // The vector unit's sine of 0 is -1.8725349e-7, never 0: a blend of a with itself divides by it
  // and comes out (sa + sb) / sin 0 = about twice a.
  FUN_00188a90_n32(&out, &a, &a, 0.5f);
  QT_EXPECT_BITS(out.x, 0x3FFFFFFEu);
  MT_EXPECT_VEC_NEAR(out, out.x, 0.0f, 0.0f, 3.0f, 0.0f);
}

QT_TEST(Geometry, TripleProduct) {
  const Vector4 x = V(1, 0, 0), y = V(0, 1, 0), z = V(0, 0, 1);
  Vector4 parts;
  QT_EXPECT_EQ(FUN_0018e288(&x, &y, &z, &parts), 1.0f);
  MT_EXPECT_VEC_NEAR(parts, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  // Swapping two of the vectors flips the sign, and the last pointer may be null.
  QT_EXPECT_EQ(FUN_0018e288(&x, &z, &y, nullptr), -1.0f);
}

// The shared clamp to [0, 1]: its callers rely on a NaN staying NaN (every later test of it fails)
// and on a negative zero kept as it is.
QT_TEST(Geometry, ClampToTheUnitRange) {
  const struct {
    f32 v;
    u32 expected;  // bits
  } cases[] = {
      {-0.5f, 0x00000000u}, {1.5f, 0x3F800000u}, {0.25f, 0x3E800000u},
      {-0.0f, 0x80000000u}, {__builtin_nanf(""), 0x7FC00000u},
  };
  for (const auto& c : cases) {
    // Bits are compared because -0.0 == 0.0 as floats, which would hide a lost sign.
    const u32 got = __builtin_bit_cast(u32, gm::Clamp01(c.v));
    if (c.v != c.v) {
      // Any NaN payload is accepted: exponent bits all set and a nonzero fraction.
      QT_EXPECT_TRUE((got & 0x7F800000u) == 0x7F800000u && (got & 0x007FFFFFu) != 0);  // a NaN
    } else {
      QT_EXPECT_EQ(got, c.expected);
    }
  }
}
