#include "hle/math/vu0_matrices.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>

#include "hle/module/guest_memory.h"

namespace qr {
namespace {

class Vu0Matrices : public testing::Test {
 protected:
  void SetUp() override {
    Env() = GameModuleEnv{};
    mem_ = std::make_unique<MainMemory>();
    BindMainMemory(Env(), *mem_);
    saved_ = std::fegetround();
    std::fesetround(FE_TOWARDZERO);  // the game thread's mode
  }
  void TearDown() override {
    std::fesetround(saved_);
    Env() = GameModuleEnv{};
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
  std::unique_ptr<MainMemory> mem_;
  int saved_ = 0;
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
  const uint64_t calls = math::MultiplyMatricesCalls();
  orve_vu0_multiply_matrices(0x1000, 0x2000, 0x1000);  // the inverse times the matrix
  EXPECT_EQ(math::MultiplyMatricesCalls(), calls + 1);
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
  orve_vu0_plane_through_triangle(0x2000, 0x1000, 0x1010, 0x1020);
  ExpectVec(0x2000, {0, 0, 1, -1});
  Put(0x1010, {1, 1, 1, 0});
  Put(0x1020, {2, 2, 1, 0});  // collinear
  orve_vu0_plane_through_triangle(0x2000, 0x1000, 0x1010, 0x1020);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(F(0x2000, i), 0.0f);
    EXPECT_FALSE(std::isnan(F(0x2000, i)));
  }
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

}  // namespace
}  // namespace qr
