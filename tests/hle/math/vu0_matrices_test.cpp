#include "hle/math/vu0_matrices.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>

#include "hle/gfx/scene_options.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/bound_memory.h"
#include "tests/fixtures/env_scope.h"

namespace qr {
namespace {

class Vu0Matrices : public testing::Test {
 protected:
  void SetUp() override {
    mem_ = std::make_unique<fixtures::BoundMemory>();  // toward zero: the game thread's mode
  }
  void TearDown() override {
    mem_.reset();
  }
  void Put(uint32_t at, std::initializer_list<float> values) {
    std::memcpy(mem_->begin() + at, values.begin(), values.size() * sizeof(float));
  }
  float F(uint32_t at, int i) const {
    float f;
    std::memcpy(&f, mem_->begin() + at + 4 * i, sizeof f);
    return f;
  }
  void PutMatrixIdentityWithRow3(uint32_t at, float x, float y, float z) {
    Put(at, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
  }
  void ExpectVec(uint32_t at, std::initializer_list<float> want) const {
    int i = 0;
    for (float w : want) EXPECT_EQ(F(at, i++), w) << "lane " << i - 1;
  }
  void PutBits(uint32_t at, std::initializer_list<uint32_t> bits) {
    std::memcpy(mem_->begin() + at, bits.begin(), bits.size() * sizeof(uint32_t));
  }
  uint32_t Bits(uint32_t at, int i) const {
    uint32_t b;
    std::memcpy(&b, mem_->begin() + at + 4 * i, sizeof b);
    return b;
  }
  std::unique_ptr<fixtures::BoundMemory> mem_;
};

TEST_F(Vu0Matrices, TransformsTakeTheirWFromTheirOwnRule) {
  PutMatrixIdentityWithRow3(0x1000, 10, 20, 30);
  Put(0x2000, {1, 2, 3, 9});
  orve_vu0_transform_point(0x1000, 0x2000, 0x3000);
  ExpectVec(0x3000, {11, 22, 33, 1});
  orve_vu0_transform_by_rows(0x1000, 0x2000, 0x3000);
  ExpectVec(0x3000, {91, 182, 273, 9});
  orve_vu0_rotate_vector(0x1000, 0x2000, 0x2000);  // into itself
  ExpectVec(0x2000, {1, 2, 3, 9});
}

TEST_F(Vu0Matrices, InversionInPlaceAndProducts) {
  PutMatrixIdentityWithRow3(0x1000, 5, 6, 7);
  orve_vu0_invert_rigid_in_place(0x1000);
  EXPECT_EQ(F(0x1000, 12), -5.0f);
  EXPECT_EQ(F(0x1000, 13), -6.0f);
  EXPECT_EQ(F(0x1000, 14), -7.0f);
  EXPECT_EQ(F(0x1000, 15), 1.0f);
  PutMatrixIdentityWithRow3(0x2000, 5, 6, 7);
  const uint32_t calls = gfx::g_seamCalls[gfx::kMultiplyMatrices];
  orve_vu0_multiply_matrices(0x1000, 0x2000, 0x1000);  // the inverse times the matrix
  EXPECT_EQ(gfx::g_seamCalls[gfx::kMultiplyMatrices], calls + 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(F(0x1000, i), (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST_F(Vu0Matrices, RotationsKeepRowThreeAndMultiplyAsQuaternions) {
  Put(0x1000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7});
  Put(0x2000, {0, 0, 0, 1});
  orve_vu0_matrix_from_rotation(0x1000, 0x2000);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(F(0x1000, i), (i % 5 == 0) ? 1.0f : 0.0f) << i;
  EXPECT_EQ(F(0x1000, 12), 7.0f);  // row 3 untouched
  Put(0x3000, {1, 0, 0, 0});
  Put(0x3010, {0, 1, 0, 0});
  orve_vu0_multiply_rotations(0x3020, 0x3000, 0x3010);  // i * j = k
  ExpectVec(0x3020, {0, 0, 1, 0});
}

TEST_F(Vu0Matrices, PlaneThroughTriangle) {
  Put(0x1000, {0, 0, 1, 0});
  Put(0x1010, {1, 0, 1, 0});
  Put(0x1020, {0, 1, 1, 0});
  EXPECT_EQ(orve_vu0_plane_through_triangle(0x2000, 0x1000, 0x1010, 0x1020), 1u);
  ExpectVec(0x2000, {0, 0, 1, -1});
  Put(0x1010, {1, 1, 1, 0});
  Put(0x1020, {2, 2, 1, 0});  // collinear
  EXPECT_EQ(orve_vu0_plane_through_triangle(0x2000, 0x1000, 0x1010, 0x1020), 0u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(F(0x2000, i), 0.0f);
    EXPECT_FALSE(std::isnan(F(0x2000, i)));
  }
}

// The answer is 1 exactly when the normal's length passes 5e-5: a right triangle with legs a has
// a normal of length a * a.
TEST_F(Vu0Matrices, PlaneAnswersWhetherTheNormalIsLongEnough) {
  struct Case {
    float leg;
    uint32_t answer;
  } cases[] = {{1.0f, 1}, {0.01f, 1}, {0.0075f, 1}, {0.007f, 0}, {0.005f, 0}, {0.0f, 0}};
  for (const Case& c : cases) {
    Put(0x1000, {0, 0, 0, 0});
    Put(0x1010, {c.leg, 0, 0, 0});
    Put(0x1020, {0, c.leg, 0, 0});
    EXPECT_EQ(orve_vu0_plane_through_triangle(0x2000, 0x1000, 0x1010, 0x1020), c.answer) << c.leg;
  }
  EXPECT_EQ(orve_vu0_plane_through_triangle(MainMemory::kSize - 8, 0x1000, 0x1010, 0x1020), 0u);
}

// One matrix and vector whose lanes come out differently when a transform's chain is fused (lane 0:
// x·m00 + y·m10 leaves 2^-46 instead of 0), rounds to nearest (lane 1: 2^-22 instead of 2^-23) or
// adds its terms in another order (lane 2: -2^-23 instead of -2^-24).
TEST_F(Vu0Matrices, TransformChainsAreSeparateLeftToRightAndTowardZero) {
  constexpr uint32_t kOneUp = 0x3F800001u;      // 1 + 2^-23
  constexpr uint32_t kMinusTwoUp = 0xBF800002u;  // -(1 + 2^-22)
  PutBits(0x1000, {kOneUp, 0x3F800000u, 0xBF800000u, 0,           // row 0
                   kMinusTwoUp, 0x33C00000u, 0x3F800000u, 0,      // row 1 (3 * 2^-25 in lane 1)
                   0, 0xBF800000u, 0x33800000u, 0,                // row 2 (2^-24 in lane 2)
                   0, 0, 0, 0x3F800000u});                        // row 3
  PutBits(0x2000, {kOneUp, 0x3F800000u, 0x3F800000u, 0x3F800000u});
  const uint32_t want[3] = {0x00000000u, 0x34000000u, 0xB3800000u};
  const auto expect_lanes = [&](uint32_t at, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(at, i), want[i]) << what << " lane " << i;
  };
  orve_vu0_transform_point(0x1000, 0x2000, 0x3000);
  expect_lanes(0x3000, "transform point");
  orve_vu0_transform_by_rows(0x1000, 0x2000, 0x3000);
  expect_lanes(0x3000, "transform by rows");
  orve_vu0_rotate_vector(0x1000, 0x2000, 0x3000);
  expect_lanes(0x3000, "rotate vector");
  for (int r = 0; r < 4; ++r) std::memcpy(mem_->begin() + 0x4000 + 16 * r, mem_->begin() + 0x2000, 16);
  orve_vu0_multiply_matrices(0x4000, 0x1000, 0x5000);  // every row of a is the vector
  for (int r = 0; r < 4; ++r) expect_lanes(0x5000 + 16 * r, "multiply matrices");
}

TEST_F(Vu0Matrices, FusedStepsOfTheQuaternionProductAndThePlane) {
  // x = fused(fused(r.y * -q.z + q.y * r.z) ...): (1 + 2^-23)^2 - (1 + 2^-22) is 2^-46 only when
  // the product stays unrounded.
  PutBits(0x1000, {0, 0x3F800001u, 0x3F800000u, 0x3F800000u});  // q
  PutBits(0x1010, {0, 0x3F800002u, 0x3F800001u, 0});             // r
  orve_vu0_multiply_rotations(0x1020, 0x1000, 0x1010);
  EXPECT_EQ(Bits(0x1020, 0), 0x28800000u);
  // The same residue as the triangle normal's x: its plane is still written (unit x normal), but
  // the normal is far too short to count.
  Put(0x2000, {0, 0, 0, 0});
  PutBits(0x2010, {0, 0x3F800001u, 0x3F800002u, 0});
  PutBits(0x2020, {0, 0x3F800000u, 0x3F800001u, 0});
  EXPECT_EQ(orve_vu0_plane_through_triangle(0x2030, 0x2000, 0x2010, 0x2020), 0u);
  ExpectVec(0x2030, {1, 0, 0, 0});
}

TEST_F(Vu0Matrices, RotationAndInverseChainsKeepTheirOrderAndRounding) {
  // Row 0.x = (1 - y(y+y)) - z(z+z) with y = z = 2^-13: two steps of 2^-25 below 1 each truncate
  // (1 - 2^-23); one step of 2^-24 would give 1 - 2^-24, rounding to nearest 1.
  Put(0x1000, {0, 0x1p-13f, 0x1p-13f, 1});
  orve_vu0_matrix_from_rotation(0x2000, 0x1000);
  EXPECT_EQ(Bits(0x2000, 0), 0x3F7FFFFEu);
  // Row 3.x = ((s01 · -ty) - s00 · tx) - s02 · tz: -2^-24 - 1 truncates to -1 before the last
  // step cancels it; another order keeps -2^-24.
  Put(0x3000, {1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0x1p-24f, -1, 1});
  orve_vu0_invert_rigid(0x3100, 0x3000);
  EXPECT_EQ(Bits(0x3100, 12), 0x00000000u);
}

// The matrix imports neither flush nor treat denormals as zero: a denormal operand passes into the
// sum and a denormal product is kept (the game thread's mode has no flush-to-zero).
TEST_F(Vu0Matrices, DenormalsPassUnflushed) {
  PutMatrixIdentityWithRow3(0x1000, 0, 0, 0);
  PutBits(0x1000, {0x1A000000u});      // m00 = 2^-75
  PutBits(0x1030, {0x00000200u});      // m30 = 2^-140, a denormal
  PutBits(0x2000, {0x1A000000u, 0, 0, 0});  // x = 2^-75: x · m00 = 2^-150 rounds toward zero to 0
  orve_vu0_transform_point(0x1000, 0x2000, 0x3000);
  EXPECT_EQ(Bits(0x3000, 0), 0x00000200u);
  PutBits(0x2000, {0x1C800000u, 0, 0, 0});  // x = 2^-70: x · m00 = 2^-145, a denormal result
  PutBits(0x1030, {0});
  orve_vu0_transform_by_rows(0x1000, 0x2000, 0x3000);
  EXPECT_EQ(Bits(0x3000, 0), 0x00000010u);
}

TEST_F(Vu0Matrices, OutOfRangeArgumentsWriteNothing) {
  const uint32_t last = MainMemory::kSize - 8;  // a 16-byte destination would end past memory
  std::memset(mem_->begin() + last, 0xAB, 8);
  PutMatrixIdentityWithRow3(0x1000, 1, 2, 3);
  Put(0x2000, {1, 2, 3, 1});
  orve_vu0_transform_point(0x1000, 0x2000, last);
  orve_vu0_init_identity_matrix(MainMemory::kSize - 32);
  orve_vu0_invert_rigid(0x3000, 0xFFFFFFF0u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mem_->begin()[last + i], 0xAB);
  EXPECT_EQ(F(0x3000, 0), 0.0f);
  Env() = GameModuleEnv{};  // no guest memory at all
  orve_vu0_init_identity_matrix(0x1000);
}

TEST_F(Vu0Matrices, TheMatrixProductIsCountedAndNotedForTheRepeatCensus) {
  gfx::ResetSceneForTesting();
  fixtures::EnvScope census("QR_GFX_REPEAT_CENSUS", "1");
  gfx::PresentCensus();
  ASSERT_TRUE(gfx::g_repeatCensus);
  PutMatrixIdentityWithRow3(0x1000, 1, 2, 3);
  PutMatrixIdentityWithRow3(0x2000, 4, 5, 6);
  orve_vu0_multiply_matrices(0x1000, 0x2000, 0x3000);
  orve_vu0_multiply_matrices(0x1000, 0x2000, 0x3000);
  orve_vu0_multiply_matrices(0x1000, 0x01FFFFF0u, 0x3000);  // out of range: counted, not noted
  EXPECT_EQ(gfx::g_seamCalls[gfx::kMultiplyMatrices], 3u);
  const auto& words = gfx::Repeat(gfx::kMultiplyMatrices).current;
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], words[1]);
  gfx::ResetSceneForTesting();
}

}  // namespace
}  // namespace qr
