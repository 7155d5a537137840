// Matrices and vectors: building, transposes, products through the host, inverses, small vector
// operations and their degenerate cases.
#include "game/core/math/matrix.h"
#include "tests/game/math/math_test.h"

using mt::V;

namespace {
// Entry [i][j] sits at index 4*i + j and holds 4*i + j + 1. All sixteen values differ, so an entry
// that lands in the wrong place shows up.
const f32 kA[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
}

// Only n = 4 moves the whole matrix; 3, 5 and 0 all swap just the upper 3×3 block and leave row 3
// and column 3 alone. With n = 3 entry 1 becomes 5, while entry 3 stays 4; with n = 4 entry 3
// becomes 13.
QT_TEST(Matrix, TransposeInPlaceSwapsRowThreeOnlyForFour) {
  struct Case { s32 n; bool full; };
  const Case cases[] = {{3, false}, {4, true}, {5, false}, {0, false}};
  for (const Case& c : cases) {
    Matrix4x4 m = mt::Rows(kA);
    FUN_0018c510(&m, c.n);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const bool swapped = (i < 3 && j < 3) || c.full;
        QT_EXPECT_EQ(m.m[4 * i + j], swapped ? kA[4 * j + i] : kA[4 * i + j]);
      }
  }
}

// With n = 3 the copy does not carry over the source's fourth row and column: the 4, 8, 12 and 13
// to 16 of kA give way to 0, 0, 0, 1.
QT_TEST(Matrix, TransposeCopyFramesThreeByThreeInIdentity) {
  Matrix4x4 src = mt::Rows(kA), dst;
  FUN_0018c588(&src, 3, &dst);
  const f32 expect3[16] = {1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) QT_EXPECT_EQ(dst.m[k], expect3[k]);
  // Here n = 0 means the full transpose, whereas the in-place form above treats 0 like 3. The two
  // cannot swap size arguments freely.
  const s32 full[] = {4, 0};
  for (s32 n : full) {
    FUN_0018c588(&src, n, &dst);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) QT_EXPECT_EQ(dst.m[4 * i + j], kA[4 * j + i]);
  }
}

// The first product goes to a separate matrix and is the reference for the aliased calls that
// follow. An implementation that wrote entries while still reading the operand would differ from
// it.
QT_TEST(Matrix, ProductsGoThroughTheHostAndMayOverwriteAnOperand) {
  const f32 b[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  Matrix4x4 a = mt::Rows(kA), m = mt::Rows(b), expect;
  qt::ClearCalls();
  MultiplyMatrices(&a, &m, &expect);
  QT_EXPECT_EQ(qt::Calls("orve_vu0_multiply_matrices"), 1u);
  // Row i of a·b = a[i][0]·row0 + a[i][1]·row1 + a[i][2]·row2 + a[i][3]·row3.
  QT_EXPECT_EQ(expect.m[0], 1 * 0 + 2 * -1 + 0 + 4 * 5.0f);
  // Entry 0 is -2 + 20 = 18 and entry 1 is 1 + 24 = 25. Row 3 of b contributes through a[0][3] =
  // 4, so a product that ignored the fourth column would fail.
  QT_EXPECT_EQ(expect.m[1], 1 * 1 + 0 + 0 + 4 * 6.0f);
  MultiplyMatrices(&a, &m, &a);
  for (int k = 0; k < 16; ++k) QT_EXPECT_EQ(a.m[k], expect.m[k]);
  Matrix4x4 left = mt::Rows(kA);
  MultiplyMatByMat(&left, &m);  // left = left·m
  for (int k = 0; k < 16; ++k) QT_EXPECT_EQ(left.m[k], expect.m[k]);
  Matrix4x4 right = m;
  // The aliased call above overwrote a with the product, so the left operand is built afresh from
  // kA.
  const Matrix4x4 a0 = mt::Rows(kA);
  FUN_0018d5b8(&right, &a0);  // right = a0·right
  for (int k = 0; k < 16; ++k) QT_EXPECT_EQ(right.m[k], expect.m[k]);
}

// Source and destination are the same vector, so x must not be stored before y is computed. For
// the point, y is 1·1 + 20 = 21; reading the new x of 8 would give 28. Both module forms keep the
// w of 9.
QT_TEST(Matrix, ModuleTransformsReadBeforeTheyWrite) {
  const f32 r[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  const Matrix4x4 m = mt::Rows(r);
  Vector4 v = V(1, 2, 3, 9);
  TransformPoint(&v, &v, &m);
  MT_EXPECT_VEC_NEAR(v, 8.0f, 21.0f, 33.0f, 9.0f, 0.0f);
  v = V(1, 2, 3, 9);
  TransformVector(&v, &v, &m);
  MT_EXPECT_VEC_NEAR(v, -2.0f, 1.0f, 3.0f, 9.0f, 0.0f);
  // The host forms: the point takes row 3, the direction keeps w.
  Vector4 p = V(1, 2, 3, 9), out;
  // The input w of 9 neither scales the translation nor survives: x is -2 + 10 = 8, where a weight
  // of 9 would give 88, and the output w is 1.
  MultiplyMatrixByVector(&m, &p, &out);
  MT_EXPECT_VEC_NEAR(out, 8.0f, 21.0f, 33.0f, 1.0f, 0.0f);
  TransformVector_(&m, &p, &p);
  MT_EXPECT_VEC_NEAR(p, -2.0f, 1.0f, 3.0f, 9.0f, 0.0f);
  // Moving along the matrix's own axes.
  Matrix4x4 moved = m;
  const Vector4 step = V(1, 0, 0, 0);
  // The step is measured along the matrix's rows. Row 0 is (0, 1, 0), so a step of 1 in x raises
  // the translation's y from 20 to 21; a step along the world's X would give 11 and 20.
  MoveAlongAxes(&moved, &step);
  QT_EXPECT_EQ(moved.m[12], 10.0f);
  QT_EXPECT_EQ(moved.m[13], 21.0f);
}

// A plane is a normal in x, y, z and an offset in w, with normal·p + w = 0 for its points. The
// turn about Z leaves the normal alone, and the translation changes the offset to -2 - 1·5 = -7.
QT_TEST(Matrix, PlaneTransformKeepsThePointsOfThePlane) {
  const f32 r[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
  const Matrix4x4 m = mt::Rows(r);
  Vector4 plane = V(0, 0, 1, -2);  // z = 2
  TransformPlaneInPlace(&plane, &m);
  MT_EXPECT_VEC_NEAR(plane, 0.0f, 0.0f, 1.0f, -7.0f, 0.0f);  // z = 7 after moving up 5
}

QT_TEST(Matrix, InverseLengthsUseStrictThresholds) {
  const Vector4 zero = V(0, 0, 0, 0);
  QT_EXPECT_EQ(RSQRT_n32(&zero, gm::kNormaliseEps), 0.0f);
  // A squared length equal to eps gives 0: the test is strict.
  volatile f32 runtime_root = 5e-5f;  // squared at run time, as the function does
  // The volatile is read once, so the vector and the threshold come from the same value. Squaring
  // a constant at compile time could round differently from the run-time product, and the two
  // would then no longer be equal.
  const f32 root = runtime_root;
  const Vector4 at_eps = V(root, 0, 0, 0);
  const f32 square = root * root;
  QT_EXPECT_EQ(RSQRT_n32(&at_eps, square), 0.0f);
  const Vector4 two = V(0, 2, 0, 0);
  QT_EXPECT_EQ(RSQRT_n32(&two, gm::kNormaliseEps), 0.5f);
  // The second argument is the result for a length that is too small, so a zero vector returns 7
  // instead of an infinity.
  QT_EXPECT_EQ(FUN_0011c028_n32(&zero, 7.0f, gm::kLengthEps), 7.0f);
  const Vector4 w_only = V(0, 0, 0, 4);
  // This form counts w in the length: (0, 0, 0, 4) has length 4 and gives 0.25, not the fallback.
  QT_EXPECT_EQ(FUN_0011c028_n32(&w_only, 0.0f, gm::kLengthEps), 0.25f);
  const Vector4 nan = V(__builtin_nanf(""), 0, 0, 0);
  const f32 r = RSQRT_n32(&nan, gm::kNormaliseEps);
  // A NaN length must come out as NaN and not take the path that returns 0. Only a NaN differs
  // from itself.
  QT_EXPECT_TRUE(r != r);
}

// Covers both sizes of the inverse and the singular case. A caller gets no new matrix when the
// input is singular, so dst must already hold something usable.
QT_TEST(Matrix, GeneralInverse) {
  // A scaled rotation with a translation: rows (0, 2, 0), (-2, 0, 0), (0, 0, 4), (1, 2, 3).
  const f32 r[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  const Matrix4x4 m = mt::Rows(r);
  Matrix4x4 inv, product;
  FUN_00183b60(&m, 4, &inv);
  MultiplyMatrices(&m, &inv, &product);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) QT_EXPECT_NEAR(product.m[4 * i + j], i == j ? 1.0f : 0.0f, 1e-6f);
  // n = 3 inverts the 3×3 part inside an identity frame.
  FUN_00183b60(&m, 3, &inv);
  // The rows (0, 2) and (-2, 0) invert to (0, -0.5) and (0.5, 0), and 4 inverts to 0.25. The
  // translation (1, 2, 3) is left out of the result.
  const f32 expect3[16] = {0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) QT_EXPECT_NEAR(inv.m[k], expect3[k], 1e-7f);
  // Two equal rows: singular, dst left as it was.
  const f32 s[16] = {1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Matrix4x4 singular = mt::Rows(s);
  // The known contents of kA reveal any write. Rows 0 and 1 of the singular matrix are equal, also
  // within the 3×3 part, so both sizes must refuse it.
  Matrix4x4 untouched = mt::Rows(kA);
  FUN_00183b60(&singular, 4, &untouched);
  FUN_00183b60(&singular, 3, &untouched);
  for (int k = 0; k < 16; ++k) QT_EXPECT_EQ(untouched.m[k], kA[k]);
  // Size 16 gives 0 even for m, which the calls above could invert.
  QT_EXPECT_EQ(FUN_00183e48(&m, 16), 0.0f);
}

// A rigid inverse transposes the rotation and turns the negated translation by it. For (1, 2, 3)
// that is -(1·(0, -1, 0) + 2·(1, 0, 0) + 3·(0, 0, 1)) = (-2, 1, -3). This holds only for a
// rotation without scale.
QT_TEST(Matrix, RigidInverseThroughTheHost) {
  const f32 r[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  Matrix4x4 m = mt::Rows(r);
  VuInvertRigidInPlace(&m);
  const f32 expect[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1};
  for (int k = 0; k < 16; ++k) QT_EXPECT_EQ(m.m[k], expect[k]);
}

QT_TEST(Matrix, RemovingAComponentAlongANormal) {
  Vector4 v = V(1, 2, 3, 9);
  const Vector4 up = V(0, 2, 0, 0);
  // Flag 0 accepts a normal of any length. Using (0, 2, 0) as if it were unit would give y = 2 -
  // 4·2 = -6; the expected 0 needs the length divided out. The calls with flag 1 pass unit
  // normals.
  FUN_0018e420(&v, &up, 0);
  MT_EXPECT_VEC_NEAR(v, 1.0f, 0.0f, 3.0f, 9.0f, 0.0f);
  // Perpendicular (dot exactly 0): nothing written, not even a -0.
  Vector4 p = V(-0.0f, 0, 5, 1);
  const Vector4 x = V(1, 0, 0, 0);
  FUN_0018e420(&p, &x, 1);
  // A float comparison takes -0 and 0 as equal, so the sign is checked through the bits.
  QT_EXPECT_BITS(p.x, 0x80000000u);
  // A zero normal with flag 0 leaves the values as they were.
  Vector4 q = V(1, 2, 3, 4);
  const Vector4 zero = V(0, 0, 0, 0);
  FUN_0018e420(&q, &zero, 0);
  MT_EXPECT_VEC_NEAR(q, 1.0f, 2.0f, 3.0f, 4.0f, 0.0f);
  // k keeps that share of the component.
  Vector4 half = V(0, 4, 0, 0);
  const Vector4 unit_up = V(0, 1, 0, 0);
  // With k = 0.25 the component of 4 shrinks to 1; with k = 1 all of it stays.
  FUN_0018e310_n32(&half, &unit_up, 1, 0.25f);
  QT_EXPECT_EQ(half.y, 1.0f);
  Vector4 keep = V(0, 4, 0, 0);
  FUN_0018e310_n32(&keep, &unit_up, 1, 1.0f);
  QT_EXPECT_EQ(keep.y, 4.0f);
}

// The result is perpendicular but not normalised: its length is 3 and its w is 1. A vector whose
// x, y and z are zero has no perpendicular, so it is copied, w included, and the result is 0. Bits
// are compared because the sign of the zeros matters.
QT_TEST(Matrix, PerpendicularVector) {
  mt::InitMathGlobals();
  struct Case { Vector4 v; u32 bits[4]; s32 result; };
  const Case cases[] = {
      {V(1, 0, 0, 0), {0x80000000u, 0x40400000u, 0u, 0x3F800000u}, 1},  // (-0, 3, 0, 1)
      {V(0, 0, 1, 0), {0u, 0x40400000u, 0x80000000u, 0x3F800000u}, 1},  // (0, 3, -0, 1)
      {V(0, 0, 0, 5), {0u, 0u, 0u, 0x40A00000u}, 0},                     // copied
  };
  for (const Case& c : cases) {
    Vector4 out = V(9, 9, 9, 9);
    QT_EXPECT_EQ(PerpendicularOf(&c.v, &out), c.result);
    QT_EXPECT_BITS(out.x, u32{c.bits[0]});
    QT_EXPECT_BITS(out.y, u32{c.bits[1]});
    QT_EXPECT_BITS(out.z, u32{c.bits[2]});
    QT_EXPECT_BITS(out.w, u32{c.bits[3]});
  }
}

// The outputs are component indices from the largest value to the smallest: (3, 1, 2) gives 0, 2,
// 1. When all three are equal the order is 0, 2, 1, so index 2 comes before 1.
QT_TEST(Matrix, AxisOrder) {
  struct Case { Vector4 v; s32 i, j, k; };
  const Case cases[] = {{V(3, 1, 2), 0, 2, 1}, {V(1, 3, 2), 1, 2, 0}, {V(1, 2, 3), 2, 1, 0},
                        {V(1, 1, 1), 0, 2, 1}, {V(2, 3, 1), 1, 0, 2}};
  for (const Case& c : cases) {
    s32 i = -1, j = -1, k = -1;
    FUN_0018cf08(&c.v, &i, &j, &k);
    QT_EXPECT_EQ(i, c.i);
    QT_EXPECT_EQ(j, c.j);
    QT_EXPECT_EQ(k, c.k);
  }
}

QT_TEST(Matrix, QuadraticRoots) {
  struct Case { f32 a, b, c; s32 count; f32 r0, r1; };
  // Two roots come larger first here: 2, then 1. With a = 0 the equation is linear and only out[0]
  // is written. A count of 0 does not tell what happened to out: without real roots both become 0,
  // while a = b = 0 leaves the 9s.
  const Case cases[] = {{1, -3, 2, 2, 2, 1}, {0, 2, -4, 1, 2, 9}, {1, 0, 1, 0, 0, 0}, {0, 0, 5, 0, 9, 9}};
  for (const Case& c : cases) {
    f32 out[2] = {9, 9};
    QT_EXPECT_EQ(SolveQuadratic(out, c.a, c.b, c.c), c.count);
    QT_EXPECT_EQ(out[0], c.r0);
    QT_EXPECT_EQ(out[1], c.r1);
  }
}

QT_TEST(Matrix, ScalarsAndPowersOfTwo) {
  QT_EXPECT_EQ(PositivePart(3, 0), 3.0f);
  QT_EXPECT_EQ(PositivePart(-2, 0), 0.0f);
  QT_EXPECT_EQ(PositivePart(0, 5), 0.0f);
  QT_EXPECT_EQ(PositivePart(__builtin_nanf(""), 5), 0.0f);
  struct Case { s32 n, p; };
  // Values round up to a power of two, so 5 gives 8 and 8 stays 8; zero and negatives give 1. The
  // result stops at 0x40000000 because the next power, 2^31, does not fit in an s32.
  const Case cases[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 8}, {8, 8}, {0x40000000, 0x40000000},
                        {0x40000001, 0x40000000}, {INT32_MAX, 0x40000000}};
  for (const Case& c : cases) QT_EXPECT_EQ(FUN_002c6d70(c.n), c.p);
}

QT_TEST(Matrix, BuildersAndCopies) {
  mt::InitMathGlobals();
  Matrix4x4 m = mt::Rows(kA);
  const Vector4 p = V(7, 8, 9, 5);
  // Only the position's x, y and z go into row 3; its w of 5 must not replace the 16 in the
  // corner.
  FillPosition(&m, &p);
  QT_EXPECT_EQ(m.m[12], 7.0f);
  QT_EXPECT_EQ(m.m[15], 16.0f);  // kept
  const Vector4 a = V(1, 2, 3, 4), b = V(5, 6, 7, 8), c = V(9, 10, 11, 12);
  FUN_0018d3f0(&m, &a, &b, &c);
  const f32 e[16] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) QT_EXPECT_EQ(m.m[k], e[k]);
  const Vector4 d = V(13, 14, 15, 16);
  // The four vectors become columns, w included, whereas the three-vector builder above lays them
  // out as rows and drops their w.
  FUN_0018c1e8(&m, &a, &b, &c, &d);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) QT_EXPECT_EQ(m.m[4 * i + j], kA[4 * j + i]);
  // The 16-byte copy rounds both addresses down.
  Vector4 pair[2] = {V(0, 0, 0, 0), V(1, 2, 3, 4)};
  // The pointer is 4 bytes into pair[0], yet the copy must land on pair[0].x. The return value is
  // still the pointer as passed, not the rounded one.
  Vector4* dst = GuestPointer<Vector4>(GuestAddress(&pair[0]) + 4);
  QT_EXPECT_EQ(MovePositionFromPos2ToPos1(dst, &pair[1]), dst);
  QT_EXPECT_EQ(pair[0].x, 1.0f);
  QT_EXPECT_EQ(pair[0].w, 4.0f);
  QT_EXPECT_EQ(GuestAddress(GetPositionFromRTS(&pair[0], 1)), GuestAddress(&pair[1]));
  u8 record[24];
  // Filling with 0xFF shows which bytes the constructor writes: the 16 of the origin, the word at
  // 16 and the byte at 20, but not the byte at 21.
  for (u8& byte : record) byte = 0xFF;
  ContactMessage_Construct(record);
  const Vector4* origin = reinterpret_cast<const Vector4*>(record);
  MT_EXPECT_VEC_NEAR(*origin, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(record + 16), 0u);
  QT_EXPECT_EQ(record[20], 0);
  QT_EXPECT_EQ(record[21], 0xFF);
}

// Scaling before multiplies rows, so the translation in row 3 stays 13; scaling after multiplies
// columns, so the translation scales too, 13·2 = 26. Entry 1 tells them apart: 2·2 = 4 against 2·3
// = 6.
QT_TEST(Matrix, ScalingBeforeAndAfter) {
  const Vector4 s = V(2, 3, 4);
  Matrix4x4 before = mt::Rows(kA), after = mt::Rows(kA);
  FUN_001844d8(&before, &s);
  FUN_00184570(&after, &s);
  QT_EXPECT_EQ(before.m[1], 4.0f);    // row 0 by s.x
  QT_EXPECT_EQ(before.m[4], 15.0f);   // row 1 by s.y
  QT_EXPECT_EQ(before.m[12], 13.0f);  // row 3 unchanged
  QT_EXPECT_EQ(after.m[1], 6.0f);     // column 1 by s.y
  QT_EXPECT_EQ(after.m[12], 26.0f);   // translation scaled
  QT_EXPECT_EQ(after.m[3], 4.0f);     // column 3 unchanged
}
