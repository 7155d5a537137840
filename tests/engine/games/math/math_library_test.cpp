/*
 * Checks matrix, quaternion and plane routines at two levels. The Evaluate functions take operands
 * by value and return results together with leftovers such as the accumulator, and most tests
 * compare those directly. The state tests drive a library object instead: registers hold
 * addresses, operands come from a small buffer, and results land in that buffer and in the
 * registers. One State and one buffer serve the whole entry-point test, so later calls there
 * depend on memory and registers set earlier.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "tests/engine/games/math/buffer_memory.h"

namespace title {
namespace {

using ML = MathLibrary;
const Vec4 kK = {0, 0, 0, 1};

Mat4 Identity() { return ML::EvaluateIdentity(); }

// Compares bit patterns, so +0 and -0 count as different and a NaN can match itself; a plain float
// comparison would do neither.
void ExpectVec(const Vec4& got, const Vec4& want) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FloatBits(got[i]), FloatBits(want[i])) << "lane " << i;
}

TEST(MathLibrary, TransformPointKeepsTheThreeTermAccumulator) {
  RoundingGuard guard;
  // The point's own w (9) plays no part: the last argument scales row 3. The accumulator holds x,
  // y and z times their rows, (1, 2, 3, 0), and the final step adds 1 * (0, 0, 0, 1).
  ML::PointResult r = ML::EvaluateTransformPoint(Identity(), {1, 2, 3, 9}, 1.0f);
  ExpectVec(r.out, {1, 2, 3, 1});
  ExpectVec(r.acc, {1, 2, 3, 0});

  Mat4 m = Identity();
  m[0][0] = std::numeric_limits<float>::infinity();
  r = ML::EvaluateTransformPoint(m, {2, 0, 0, 0}, 0.0f);
  EXPECT_EQ(FloatBits(r.out[0]), 0x7F7FFFFFu);  // a clamped, finite result
  EXPECT_TRUE(std::isfinite(r.acc[0]));
}

TEST(MathLibrary, RotationKeepsWBitForBit) {
  RoundingGuard guard;
  const float nan = BitsFloat(0x7FC01234u);
  ML::RotationResult r = ML::EvaluateRotation(Identity(), {4, 5, 6, nan});
  EXPECT_EQ(FloatBits(r.out[3]), 0x7FC01234u);
  EXPECT_EQ(r.out[0], 4.0f);
  // Only x and y have been summed at this point, 4 * 0 + 5 * 0; the 6 arrives with the last step.
  EXPECT_EQ(r.acc[2], 0.0f);  // the two-term sum of lane z
}

TEST(MathLibrary, MatrixProductRowsAreTransformedPoints) {
  RoundingGuard guard;
  Mat4 a = Identity(), b = Identity();
  a[3] = {1, 2, 3, 1};
  b[3] = {10, 20, 30, 1};
  ML::MatrixProductResult r = ML::EvaluateMatrixProduct(a, b);
  ExpectVec(r.out[3], {11, 22, 33, 1});
  // The accumulator is the one left by row 3: 1, 2 and 3 times b's first three rows, before b's
  // translation is added.
  ExpectVec(r.acc, {1, 2, 3, 0});
}

TEST(MathLibrary, QuaternionProduct) {
  RoundingGuard guard;
  const Vec4 r = {0.25f, -0.5f, 0.125f, 0.8f};
  ML::RotationProductResult p = ML::EvaluateRotationProduct({0, 0, 0, 1}, r, 1.0f);
  ExpectVec(p.out, r);
  // i * j = k
  p = ML::EvaluateRotationProduct({1, 0, 0, 0}, {0, 1, 0, 0}, 1.0f);
  ExpectVec(p.out, {0, 0, 1, 0});
}

TEST(MathLibrary, RotationMatrixOfAQuarterTurn) {
  RoundingGuard guard;
  const float h = BitsFloat(0x3F3504F3u);  // sqrt(1/2)
  ML::RotationMatrixResult r = ML::EvaluateRotationMatrix({0, 0, h, h}, kK);
  // 90 degrees about z in the row-vector convention: x axis goes to +y.
  EXPECT_NEAR(r.rows[0][0], 0.0f, 1e-6);
  EXPECT_NEAR(r.rows[0][1], 1.0f, 1e-6);
  EXPECT_NEAR(r.rows[1][0], -1.0f, 1e-6);
  EXPECT_NEAR(r.rows[2][2], 1.0f, 1e-6);
  EXPECT_EQ(r.rows[0][3], 0.0f);
  EXPECT_EQ(r.intermediates[3], h);
  const ML::RotationMatrixResult id = ML::EvaluateRotationMatrix({0, 0, 0, 1}, kK);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(id.rows[i][j], i == j ? 1.0f : 0.0f);
  }
}

TEST(MathLibrary, RigidInverseOfATranslation) {
  RoundingGuard guard;
  Mat4 m = Identity();
  m[3] = {5, 6, 7, 1};
  ML::RigidInverseResult r = ML::EvaluateRigidInverse(m, kK);
  ExpectVec(r.out[3], {-5, -6, -7, 1});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.out[i][3], 0.0f);
  // A plain transpose carries the translation into column 3, whereas the rigid inverse above
  // leaves zeros there.
  EXPECT_EQ(ML::EvaluateTranspose(m)[0][3], 5.0f);
}

TEST(MathLibrary, TrianglePlane) {
  RoundingGuard guard;
  ML::TrianglePlaneResult r = ML::EvaluateTrianglePlane({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, kK);
  ExpectVec(r.plane, {0, 0, 1, 0});
  EXPECT_TRUE(r.valid);
  r = ML::EvaluateTrianglePlane({2, 2, 2, 0}, {2, 2, 2, 0}, {2, 2, 2, 0}, kK);
  // The mask drops the sign, so a zero length of either sign passes.
  EXPECT_EQ(FloatBits(r.length) & 0x7FFFFFFFu, 0u);
  // The reciprocal of zero is the largest finite float, not infinity, so zero times it gives a
  // zero normal instead of NaN.
  EXPECT_EQ(FloatBits(r.reciprocal), 0x7F7FFFFFu);
  EXPECT_EQ(r.plane[0], 0.0f);
  EXPECT_FALSE(r.valid);
  // A plane a unit above the origin: distance -1.
  r = ML::EvaluateTrianglePlane({0, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}, kK);
  EXPECT_EQ(r.plane[3], -1.0f);
}

TEST(MathLibraryState, EntryPointsReadAlignedOperandsAndWriteResults) {
  RoundingGuard guard;
  BufferMemory mem(0x1000);
  MathLibrary lib(mem);
  mem.PutFloats(0x100, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1});
  mem.PutFloats(0x200, {1, 2, 3, 1});
  MathLibrary::State s;
  s.gpr[4][0] = 0x10C;  // rounded down to 0x100
  s.gpr[5][0] = 0x200;
  s.gpr[6][0] = 0x300;
  lib.TransformPoint(s);
  EXPECT_EQ(mem.Float(0x300), 11.0f);
  EXPECT_EQ(mem.Float(0x30C), 1.0f);
  EXPECT_EQ(s.acc[0], 1.0f);  // the accumulator before the last multiply-add
  EXPECT_EQ(lib.CallCount(), 1u);

  // Emptied so that the count and first address below belong to IdentityMatrix alone.
  mem.writes.clear();
  s.gpr[4][0] = 0x400;
  lib.IdentityMatrix(s);
  ASSERT_EQ(mem.writes.size(), 16u);
  EXPECT_EQ(mem.writes[0], 0x430u);  // row 3 first
  EXPECT_EQ(mem.Float(0x414), 1.0f);
  EXPECT_EQ(mem.Float(0x410), 0.0f);

  // Here register 4 is the destination and 5 the source; Transpose below takes them the other way
  // round.
  s.gpr[4][0] = 0x500;
  s.gpr[5][0] = 0x100;
  lib.InvertRigid(s);
  EXPECT_EQ(mem.Float(0x530), -10.0f);
  EXPECT_EQ(mem.Float(0x53C), 1.0f);

  s.gpr[4][0] = 0x100;
  s.gpr[5][0] = 0x600;
  lib.Transpose(s);
  EXPECT_EQ(mem.Float(0x600 + 12), 10.0f);  // row 0, column 3 is the old row 3, column 0
  EXPECT_EQ(s.gpr[12][3], FloatBits(10.0f));  // the written row 0 stays in t4

  mem.PutFloats(0x700, {0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0});
  s.gpr[4][0] = 0x740;
  s.gpr[5][0] = 0x700;
  s.gpr[6][0] = 0x710;
  s.gpr[7][0] = 0x720;
  // The routine writes just under this address (0x800 - 4 = 0x7FC), so it must point above spare
  // memory.
  s.gpr[29][0] = 0x800;
  lib.TrianglePlane(s);
  EXPECT_EQ(mem.Float(0x748), 1.0f);
  EXPECT_EQ(mem.Float(0x74C), -1.0f);
  EXPECT_EQ(mem.Float(0x7FC), 1.0f);  // the normal's length, spilled below sp
  const auto counts = lib.Counts();
  EXPECT_EQ(counts[ML::kIdentityMatrix], 1u);
  EXPECT_EQ(counts[ML::kTrianglePlane], 1u);
}

TEST(MathLibrary, CensusListsEveryCounter) {
  BufferMemory mem(16);
  MathLibrary lib(mem);
  EXPECT_EQ(lib.Census(),
            "transform_point=0,rotate_vector=0,transform_vector=0,multiply_matrices=0,"
            "identity_matrix=0,multiply_rotations=0,rotation_matrix=0,transpose=0,"
            "transpose_in_place=0,transpose_rotation=0,invert_rigid=0,invert_rigid_in_place=0,"
            "triangle_plane=0,generated_continuations=0,generated_body_transform_point=0,"
            "generated_body_rotate_vector=0,generated_body_transform_vector=0,"
            "generated_body_multiply_matrices=0,generated_body_identity_matrix=0,"
            "generated_body_multiply_rotations=0,generated_body_rotation_matrix=0,"
            "generated_body_transpose=0,generated_body_transpose_in_place=0,"
            "generated_body_transpose_rotation=0,generated_body_invert_rigid=0,"
            "generated_body_invert_rigid_in_place=0,generated_body_triangle_plane=0");
  lib.Count(ML::kTransformPoint);
  lib.Count(ML::kTrianglePlane);
  // Two different counters were raised, yet this reads 1, so it is not the sum of all counters.
  EXPECT_EQ(lib.CallCount(), 1u);
  // Index 12 is triangle_plane, the thirteenth name in the census, so reordering the counters
  // breaks this line.
  EXPECT_EQ(lib.Counts()[12], 1u);
}

}  // namespace
}  // namespace title
