// The bounds, scalar and joint maths imports over guest records in a test memory.
#include "hle/math/math_imports.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "game/guest_map.h"
#include "hle/gfx/scene_options.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/bound_memory.h"
#include "tests/fixtures/env_scope.h"

namespace qr {
namespace {

using title::Mat4;
using title::Vec4;

constexpr float kMax = 3.4028235e38f;
constexpr uint32_t kPastEnd = guest::kMemorySize - 8;

class MathImports : public testing::Test {
 protected:
  void SetUp() override {
    mem_ = std::make_unique<fixtures::BoundMemory>();
    math::ResetForTesting();
    gfx::ResetSceneForTesting();
  }
  void TearDown() override {
    gfx::ResetSceneForTesting();
    math::ResetForTesting();
    mem_.reset();
  }
  template <typename T>
  void Put(uint32_t at, const T& value) {
    std::memcpy(mem_->begin() + at, &value, sizeof value);
  }
  template <typename T>
  T Get(uint32_t at) const {
    T value;
    std::memcpy(&value, mem_->begin() + at, sizeof value);
    return value;
  }
  using Box = std::array<float, 8>;
  std::unique_ptr<fixtures::BoundMemory> mem_;
};

TEST_F(MathImports, Boxes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Put(0x1000, std::array<Vec4, 3>{Vec4{1, 5, -2, 7}, Vec4{nan, -1, 3, 0}, Vec4{4, 2, 0, 0}});
  const Box sentinel{9, 9, 9, 9, 9, 9, 9, 9};
  for (int32_t count : {0, -1}) {
    Put(0x2000, sentinel);
    orve_vu0_points_box(0x1000, uint32_t(count), 0x2000);
    EXPECT_EQ(Get<Box>(0x2000), sentinel) << count;
  }
  orve_vu0_points_box(0x1000, 3, 0x2000);
  EXPECT_EQ(Get<Box>(0x2000), (Box{1, -1, -2, 7, 4, 5, 3, 7}));  // the NaN loses; w of point 0
  Put(0x2000, sentinel);
  orve_vu0_points_box(kPastEnd - 32, 3, 0x2000);
  EXPECT_EQ(Get<Box>(0x2000), sentinel);

  Put(0x2000, sentinel);
  orve_vu0_triangle_bounds(0x2000, 0x1000, 0x1010, 0x1020);
  EXPECT_EQ(Get<Box>(0x2000), (Box{1, -1, -2, 9, 4, 5, 3, 9}));  // lanes 3 and 7 untouched
  EXPECT_EQ(gfx::g_seamCalls[gfx::kTriangleBounds], 1u);

  // get_bbox: carried by the matrix with each point's own w; a NaN point keeps the others' box.
  Mat4 m = title::MathLibrary::EvaluateIdentity();
  m[3] = {10, 20, 30, 1};
  Put(0x3000, m);
  Put(0x1000, std::array<Vec4, 3>{Vec4{1, 1, 1, 1}, Vec4{nan, nan, nan, 1}, Vec4{2, 3, 4, 0}});
  orve_vu0_get_bbox(0x1000, 3, 0x2000, 0x3000);
  EXPECT_EQ(Get<Box>(0x2000), (Box{2, 3, 4, 1, 11, 21, 31, 1}));
  EXPECT_EQ(gfx::g_seamCalls[gfx::kGetBbox], 1u);
  EXPECT_EQ(gfx::g_seamCalls[gfx::kBboxPoints], 3u);
  Put(0x2000, sentinel);
  orve_vu0_get_bbox(0x1000, 0, 0x2000, 0x3000);
  orve_vu0_get_bbox(0x1000, 3, 0x2000, kPastEnd);
  EXPECT_EQ(Get<Box>(0x2000), sentinel);
  EXPECT_EQ(gfx::g_seamCalls[gfx::kGetBbox], 3u);  // counted before the checks
}

TEST_F(MathImports, TheBboxDiagnosticNamesItsPoints) {
  fixtures::EnvScope diag("QR_DIAG_BBOX", "0x00001000");
  Put(0x3000, title::MathLibrary::EvaluateIdentity());
  Put(0x1000, Vec4{1, 2, 3, 1});
  Put(0x1100, Vec4{1, 2, 3, 1});
  testing::internal::CaptureStderr();
  orve_vu0_get_bbox(0x1000, 1, 0x2000, 0x3000);
  orve_vu0_get_bbox(0x1100, 1, 0x2000, 0x3000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[qr.math] get_bbox blob 0x00001000 n 1 matrix row3 (0.000 0.000 0.000) -> box (1.000 "
            "2.000 3.000)-(1.000 2.000 3.000)\n");
}

TEST_F(MathImports, Scalars) {
  orve_math_sin_cos(0x1000, 0.0f, -1.0f);
  const Vec4 v = Get<Vec4>(0x1000);
  EXPECT_NEAR(v[0], 0.0f, 1e-6f);
  EXPECT_NEAR(v[1], 1.0f, 1e-6f);
  EXPECT_NEAR(v[2], -0.84147098f, 2e-6f);
  EXPECT_NEAR(v[3], 0.54030231f, 2e-6f);
  orve_math_sin_cos(0x1010, 1.0f, 1.0f);
  const Vec4 w = Get<Vec4>(0x1010);
  EXPECT_EQ(w[0], w[2]);
  EXPECT_EQ(w[1], w[3]);
  EXPECT_EQ(v[3], w[1]);  // the cosine of a negative angle is that of its absolute value
  orve_math_sin_cos(kPastEnd, 1.0f, 1.0f);  // nothing written, no crash

  EXPECT_EQ(orve_math_divide_by_square_root(-3.0f, -0.0f), -kMax);
  EXPECT_EQ(orve_math_divide_by_square_root(8.0f, 4.0f), 4.0f);
  EXPECT_EQ(orve_math_divide_by_square_root(8.0f, -4.0f), 4.0f);
  // Sign-magnitude order: -0 is below +0.
  EXPECT_EQ(title::FloatBits(orve_math_max(-0.0f, 0.0f)), 0u);
  EXPECT_EQ(title::FloatBits(orve_math_min(0.0f, -0.0f)), 0x80000000u);
  EXPECT_EQ(orve_math_max(-2.0f, 1.0f), 1.0f);
}

TEST_F(MathImports, JointsCallTheConsoleForms) {
  const Vec4 q0{0, 0, 0, 1}, q1{0, 0, 0.70710677f, 0.70710677f};
  Put(0x1000, q0);
  Put(0x1010, q1);
  orve_math_slerp_rotations(0x1000, 0x1010, 0.5f, 0x1100);
  EXPECT_EQ(Get<Vec4>(0x1100), title::JointMath::Interpolate(q0, q1, 0.5f).rotation);
  orve_math_turn_rotation(0x1010, 0x1000);
  EXPECT_EQ(Get<Vec4>(0x1000), title::JointMath::Turn(q1, q0));
  Put(0x1000, Vec4{-0.0f, 2, 4, 9});
  Put(0x1010, Vec4{1, 4, 8, 9});
  orve_math_lerp(0x1000, 0x1010, 0.5f, 0x1100);
  EXPECT_EQ(Get<Vec4>(0x1100), (Vec4{0.5f, 3, 6, 1}));
  EXPECT_EQ(gfx::g_seamCalls[gfx::kLerp], 1u);

  const Vec4 zero{0, 0, 0, 0};
  for (uint32_t at : {0x1200u, 0x1210u, 0x1220u, 0x1230u}) Put(at, zero);
  orve_math_euler_rotation(0x1200, 0x1210, 0x1220, 0x1230, 0x1300, 0x1310);
  EXPECT_EQ(Get<Vec4>(0x1300), (Vec4{-1.8725352e-7f, -1.8725345e-7f, -1.8725352e-7f, 0.99999994f}));
  EXPECT_EQ(Get<Vec4>(0x1310), (Vec4{0, 0, 0, 1}));

  // Joint matrix: without a rotation the identity rows, with a translation and a parent.
  Mat4 parent = title::MathLibrary::EvaluateIdentity();
  parent[3] = {100, 0, 0, 5};
  Put(0x1400, parent);
  Put(0x1440, Vec4{1, 2, 3, 1});
  orve_math_joint_matrix(0, 0, 0, 0x1440, 0x1400, 0x1500);
  Mat4 m = Get<Mat4>(0x1500);
  EXPECT_EQ(m[3], (Vec4{101, 2, 3, 1}));  // [3][3] forced to 1
  EXPECT_EQ(m[0], (Vec4{1, 0, 0, 0}));
  // A rotation with a zero scale lane: that column takes the largest float.
  Put(0x1450, Vec4{0, 0, 0, 1});
  Put(0x1460, Vec4{1, 0, 1, 1});
  orve_math_joint_matrix(0x1450, 0x1460, 0, 0, 0, 0x1500);
  m = Get<Mat4>(0x1500);
  EXPECT_EQ(m[1], (Vec4{0, kMax, 0, 0}));
  EXPECT_EQ(m[3], (Vec4{0, 0, 0, 1}));
  // A rotation outside memory ends the call.
  Put(0x1500, Mat4{});
  orve_math_joint_matrix(kPastEnd, 0, 0, 0, 0, 0x1500);
  EXPECT_EQ(Get<Mat4>(0x1500), Mat4{});
  EXPECT_EQ(gfx::g_seamCalls[gfx::kJointMatrix], 3u);

  Mat4 a = title::MathLibrary::EvaluateIdentity();
  a[3] = {1, 1, 1, 1};
  Put(0x1600, a);
  orve_math_multiply_by_parent(0x1600, 0x1400, 0x1700);
  EXPECT_EQ(Get<Mat4>(0x1700), title::JointMath::MultiplyByParent(a, parent));
}

TEST_F(MathImports, StubbedJointsTouchNoMemory) {
  fixtures::EnvScope stub("QR_MATH_STUB", "rays,joints");
  math::ResetForTesting();
  EXPECT_TRUE(math::StubSwitches().joints);
  EXPECT_TRUE(math::StubSwitches().rays);
  EXPECT_FALSE(math::StubSwitches().collision);
  Put(0x1000, Vec4{0, 0, 0, 1});
  Put(0x1100, Vec4{7, 7, 7, 7});
  orve_math_slerp_rotations(0x1000, 0x1000, 0.5f, 0x1100);
  orve_math_turn_rotation(0x1000, 0x1100);
  orve_math_lerp(0x1000, 0x1000, 0.5f, 0x1100);
  orve_math_joint_matrix(0, 0, 0, 0, 0, 0x1100);
  orve_math_multiply_by_parent(0x1000, 0x1000, 0x1100);
  orve_math_euler_rotation(0x1000, 0x1000, 0x1000, 0x1000, 0x1100, 0x1100);
  EXPECT_EQ(Get<Vec4>(0x1100), (Vec4{7, 7, 7, 7}));
  EXPECT_EQ(gfx::g_seamCalls[gfx::kLerp], 1u);  // still counted
}

TEST_F(MathImports, TheRepeatCensusNotesTheJointCalls) {
  fixtures::EnvScope census("QR_GFX_REPEAT_CENSUS", "1");
  gfx::PresentCensus();
  ASSERT_TRUE(gfx::g_repeatCensus);
  Put(0x1000, Vec4{1, 2, 3, 4});
  orve_math_lerp(0x1000, 0x1000, 0.5f, 0x1100);
  orve_math_lerp(0x1000, 0x1000, 0.25f, 0x1100);
  const auto& words = gfx::Repeat(gfx::kLerp).current;
  ASSERT_EQ(words.size(), 2u);
  EXPECT_NE(words[0], words[1]);  // t takes part
  orve_math_joint_matrix(0, 0, 0, 0, 0, 0x1200);
  orve_math_joint_matrix(0, 0, 0, 0x1000, 0, 0x1200);
  const auto& joints = gfx::Repeat(gfx::kJointMatrix).current;
  ASSERT_EQ(joints.size(), 2u);
  EXPECT_NE(joints[0], joints[1]);  // which inputs were given takes part
}

}  // namespace
}  // namespace qr
