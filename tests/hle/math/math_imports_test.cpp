// The VU0 and maths imports (bounds, scalars, joints, rays, collision, particle views) over guest
// records in a test memory.
#include "hle/math/math_imports.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/games/slus_20000_zorbi_velkorn/math/collision_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ray_math.h"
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

// The largest finite float, which the console forms give where IEEE division would give infinity.
constexpr float kMax = 3.4028235e38f;
// Eight bytes remain from here, so a vector, matrix or three-float place starting at this address
// runs over the end, while a single float would still fit.
constexpr uint32_t kPastEnd = guest::kMemorySize - 8;

// The fixture is itself the guest memory, so Put and Get are used without an object. The
// inheritance is public because the free helpers further down write records through a MathImports
// reference.
class MathImports : public testing::Test, public fixtures::BoundMemory {
 public:
  // The call counters, the pending ray triangle, the loaded views and the switches outlive a test,
  // so both resets run before and after each one.
  void SetUp() override {
    math::ResetForTesting();
    gfx::ResetSceneForTesting();
  }
  void TearDown() override {
    gfx::ResetSceneForTesting();
    math::ResetForTesting();
  }
  using Box = std::array<float, 8>;
};

TEST_F(MathImports, Boxes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Put(0x1000, std::array<Vec4, 3>{Vec4{1, 5, -2, 7}, Vec4{nan, -1, 3, 0}, Vec4{4, 2, 0, 0}});
  const Box sentinel{9, 9, 9, 9, 9, 9, 9, 9};
  // The count is taken as signed: 0xFFFFFFFF means -1 and not four billion points. A box left
  // alone keeps its nines, which tells "not written" from a box of zeros.
  for (int32_t count : {0, -1}) {
    Put(0x2000, sentinel);
    orve_vu0_points_box(0x1000, uint32_t(count), 0x2000);
    EXPECT_EQ(Get<Box>(0x2000), sentinel) << count;
  }
  // The box is the minimum in lanes 0 to 2 and the maximum in lanes 4 to 6. For y the points give
  // 5, -1 and 2, so -1 and 5.
  orve_vu0_points_box(0x1000, 3, 0x2000);
  EXPECT_EQ(Get<Box>(0x2000), (Box{1, -1, -2, 7, 4, 5, 3, 7}));  // the NaN loses; w of point 0
  Put(0x2000, sentinel);
  // The points start 40 bytes before the end and need 48. The first two would fit, but the range
  // is checked as a whole and nothing is written.
  orve_vu0_points_box(kPastEnd - 32, 3, 0x2000);
  EXPECT_EQ(Get<Box>(0x2000), sentinel);

  Put(0x2000, sentinel);
  // Here the destination comes first and the corners are three separate addresses.
  orve_vu0_triangle_bounds(0x2000, 0x1000, 0x1010, 0x1020);
  EXPECT_EQ(Get<Box>(0x2000), (Box{1, -1, -2, 9, 4, 5, 3, 9}));  // lanes 3 and 7 untouched
  EXPECT_EQ(gfx::g_seamCalls[gfx::kTriangleBounds], 1u);

  // get_bbox: carried by the matrix with each point's own w; a NaN point keeps the others' box.
  Mat4 m = title::MathLibrary::EvaluateIdentity();
  m[3] = {10, 20, 30, 1};
  Put(0x3000, m);
  // The third point has w = 0, so the translation does not move it and it stays (2, 3, 4). The
  // first becomes (11, 21, 31), and these two span the box.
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
  // Both calls use the same point and matrix, so only the address can decide which one prints. The
  // exact comparison below also rules out a second line.
  orve_vu0_get_bbox(0x1000, 1, 0x2000, 0x3000);
  orve_vu0_get_bbox(0x1100, 1, 0x2000, 0x3000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[qr.math] get_bbox blob 0x00001000 n 1 matrix row3 (0.000 0.000 0.000) -> box (1.000 "
            "2.000 3.000)-(1.000 2.000 3.000)\n");
}

TEST_F(MathImports, Scalars) {
  // Four floats are written: sine and cosine of the first angle, then of the second.
  orve_math_sin_cos(0x1000, 0.0f, -1.0f);
  const Vec4 v = Get<Vec4>(0x1000);
  EXPECT_NEAR(v[0], 0.0f, 1e-6f);
  EXPECT_NEAR(v[1], 1.0f, 1e-6f);
  EXPECT_NEAR(v[2], -0.84147098f, 2e-6f);
  EXPECT_NEAR(v[3], 0.54030231f, 2e-6f);
  orve_math_sin_cos(0x1010, 1.0f, 1.0f);
  const Vec4 w = Get<Vec4>(0x1010);
  // Exact comparisons: both halves must go through the same approximation, not merely agree within
  // a tolerance.
  EXPECT_EQ(w[0], w[2]);
  EXPECT_EQ(w[1], w[3]);
  EXPECT_EQ(v[3], w[1]);  // the cosine of a negative angle is that of its absolute value
  orve_math_sin_cos(kPastEnd, 1.0f, 1.0f);  // nothing written, no crash

  // The root of zero gives the largest float with the numerator's sign; the sign of the zero plays
  // no part.
  EXPECT_EQ(orve_math_divide_by_square_root(-3.0f, -0.0f), -kMax);
  EXPECT_EQ(orve_math_divide_by_square_root(8.0f, 4.0f), 4.0f);
  // The root is taken of the absolute value: 8 / sqrt(4) = 4.
  EXPECT_EQ(orve_math_divide_by_square_root(8.0f, -4.0f), 4.0f);
  // Sign-magnitude order: -0 is below +0.
  EXPECT_EQ(title::FloatBits(orve_math_max(-0.0f, 0.0f)), 0u);
  // Compared as bits because -0 == +0 holds for floats and would hide a wrong choice.
  EXPECT_EQ(title::FloatBits(orve_math_min(0.0f, -0.0f)), 0x80000000u);
  EXPECT_EQ(orve_math_max(-2.0f, 1.0f), 1.0f);
}

TEST_F(MathImports, JointsCallTheConsoleForms) {
  const Vec4 q0{0, 0, 0, 1}, q1{0, 0, 0.70710677f, 0.70710677f};
  Put(0x1000, q0);
  Put(0x1010, q1);
  // The expected value comes from the joint library itself, so this checks how the import passes
  // its operands and stores the result, not the interpolation.
  orve_math_slerp_rotations(0x1000, 0x1010, 0.5f, 0x1100);
  EXPECT_EQ(Get<Vec4>(0x1100), title::JointMath::Interpolate(q0, q1, 0.5f).rotation);
  // The second address is both input and destination: q0 is replaced by the turned rotation.
  orve_math_turn_rotation(0x1010, 0x1000);
  EXPECT_EQ(Get<Vec4>(0x1000), title::JointMath::Turn(q1, q0));
  Put(0x1000, Vec4{-0.0f, 2, 4, 9});
  Put(0x1010, Vec4{1, 4, 8, 9});
  orve_math_lerp(0x1000, 0x1010, 0.5f, 0x1100);
  // The w inputs of 9 have no effect; the result's w is 1.
  EXPECT_EQ(Get<Vec4>(0x1100), (Vec4{0.5f, 3, 6, 1}));
  EXPECT_EQ(gfx::g_seamCalls[gfx::kLerp], 1u);

  const Vec4 zero{0, 0, 0, 0};
  for (uint32_t at : {0x1200u, 0x1210u, 0x1220u, 0x1230u}) Put(at, zero);
  orve_math_euler_rotation(0x1200, 0x1210, 0x1220, 0x1230, 0x1300, 0x1310);
  // The console's sine approximation leaves about -1.9e-7 even for zero angles. The values are
  // compared exactly, so a switch to a standard sine, which gives 0 here, would fail.
  EXPECT_EQ(Get<Vec4>(0x1300), (Vec4{-1.8725352e-7f, -1.8725345e-7f, -1.8725352e-7f, 0.99999994f}));
  EXPECT_EQ(Get<Vec4>(0x1310), (Vec4{0, 0, 0, 1}));

  // Joint matrix: without a rotation the identity rows, with a translation and a parent.
  Mat4 parent = title::MathLibrary::EvaluateIdentity();
  // The 5 in w is there to show that the product's own corner element is not kept.
  parent[3] = {100, 0, 0, 5};
  Put(0x1400, parent);
  Put(0x1440, Vec4{1, 2, 3, 1});
  // Address 0 means "not given", so this call has no rotation and no scale. The position is moved
  // by the parent: 1 + 100 = 101.
  orve_math_joint_matrix(0, 0, 0, 0x1440, 0x1400, 0x1500);
  Mat4 m = Get<Mat4>(0x1500);
  EXPECT_EQ(m[3], (Vec4{101, 2, 3, 1}));  // [3][3] forced to 1
  EXPECT_EQ(m[0], (Vec4{1, 0, 0, 0}));
  // A rotation with a zero scale lane: that column takes the largest float.
  Put(0x1450, Vec4{0, 0, 0, 1});
  Put(0x1460, Vec4{1, 0, 1, 1});
  // The columns are divided by the scale, not multiplied. For the zero in y that gives the largest
  // float on the diagonal, while the zeros beside it stay 0.
  orve_math_joint_matrix(0x1450, 0x1460, 0, 0, 0, 0x1500);
  m = Get<Mat4>(0x1500);
  EXPECT_EQ(m[1], (Vec4{0, kMax, 0, 0}));
  EXPECT_EQ(m[3], (Vec4{0, 0, 0, 1}));
  // A turned joint under a parent: a quarter turn about z, the third column halved, placed at
  // (1, 2, 3) and moved by the parent's (100, 0, 0).
  Put(0x1450, Vec4{0, 0, 0.70710677f, 0.70710677f});
  // A scale of 2 halves the third column, as 1 / 2 = 0.5.
  Put(0x1460, Vec4{1, 1, 2, 1});
  orve_math_joint_matrix(0x1450, 0x1460, 0, 0x1440, 0x1400, 0x1500);
  m = Get<Mat4>(0x1500);
  // The quaternion's 0.70710677 is rounded, so the turned lanes only come close to 1 and -1. The z
  // row is not touched by a turn about z and can be compared exactly.
  EXPECT_NEAR(m[0][1], 1.0f, 1e-6f);  // x goes to y
  EXPECT_NEAR(m[1][0], -1.0f, 1e-6f);
  EXPECT_EQ(m[2], (Vec4{0, 0, 0.5f, 0}));
  EXPECT_EQ(m[3], (Vec4{101, 2, 3, 1}));
  // A rotation outside memory ends the call.
  Put(0x1500, Mat4{});
  // An address that is given but bad differs from 0: it ends the call, where a missing rotation
  // would have written identity rows over the zero matrix.
  orve_math_joint_matrix(kPastEnd, 0, 0, 0, 0, 0x1500);
  EXPECT_EQ(Get<Mat4>(0x1500), Mat4{});
  // Three calls that wrote a matrix and the one refused: the counter goes up before the checks.
  EXPECT_EQ(gfx::g_seamCalls[gfx::kJointMatrix], 4u);

  Mat4 a = title::MathLibrary::EvaluateIdentity();
  a[3] = {1, 1, 1, 1};
  Put(0x1600, a);
  orve_math_multiply_by_parent(0x1600, 0x1400, 0x1700);
  EXPECT_EQ(Get<Mat4>(0x1700), title::JointMath::MultiplyByParent(a, parent));
}

TEST_F(MathImports, StubbedJointsTouchNoMemory) {
  fixtures::EnvScope stub("QR_MATH_STUB", "rays,joints");
  // SetUp's reset ran before the variable was set. Without this second one the switches could
  // still hold what was read earlier.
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
  // All six calls write to 0x1100 when they are live, so one vector is enough to show that none of
  // them ran.
  EXPECT_EQ(Get<Vec4>(0x1100), (Vec4{7, 7, 7, 7}));
  EXPECT_EQ(gfx::g_seamCalls[gfx::kLerp], 1u);  // still counted
}

TEST_F(MathImports, TheRepeatCensusNotesTheJointCalls) {
  fixtures::EnvScope census("QR_GFX_REPEAT_CENSUS", "1");
  // Turns the census on from the environment. The lists read below are filled only while it is on,
  // hence the ASSERT.
  gfx::PresentCensus();
  ASSERT_TRUE(gfx::g_repeatCensus);
  Put(0x1000, Vec4{1, 2, 3, 4});
  orve_math_lerp(0x1000, 0x1000, 0.5f, 0x1100);
  orve_math_lerp(0x1000, 0x1000, 0.25f, 0x1100);
  // One word is kept per call. The addresses and data of the two calls are the same, so only t can
  // make their words differ.
  const auto& words = gfx::Repeat(gfx::kLerp).current;
  ASSERT_EQ(words.size(), 2u);
  EXPECT_NE(words[0], words[1]);  // t takes part
  orve_math_joint_matrix(0, 0, 0, 0, 0, 0x1200);
  orve_math_joint_matrix(0, 0, 0, 0x1000, 0, 0x1200);
  const auto& joints = gfx::Repeat(gfx::kJointMatrix).current;
  ASSERT_EQ(joints.size(), 2u);
  EXPECT_NE(joints[0], joints[1]);  // which inputs were given takes part
}


// ----- rays -----

// The triangle (0,0,0) (10,0,0) (0,10,0) at 0x2000, a nearest record at 0x2030.
void PutRayTriangle(MathImports& t, float nearest) {
  // The w lane of the nearest record is the fraction along the ray of the best hit so far; 1e30
  // stands for none yet, as fractions run from 0 to 1.
  t.Put(0x2000, std::array<Vec4, 3>{Vec4{0, 0, 0, 0}, Vec4{10, 0, 0, 0}, Vec4{0, 10, 0, 0}});
  t.Put(0x2030, Vec4{0, 0, 0, nearest});
}

TEST_F(MathImports, RaysAgainstTriangles) {
  PutRayTriangle(*this, 1e30f);
  Put(0x1000, Vec4{2, 3, 1, 0});
  Put(0x1010, Vec4{2, 3, -1, 0});
  const Vec4 sentinel{9, 9, 9, 9};
  Put(0x3000, sentinel);
  // No ray set yet: the start clears the pending triangle.
  orve_math_start_ray_triangle(0x2000, 0x2030);
  EXPECT_EQ(orve_math_finish_ray_triangle(0x3000), 0u);
  // The ray stays set for the later starts in this test, while each start needs its own finish.
  orve_math_set_ray(0x1000, 0x1010);
  orve_math_start_ray_triangle(0x2000, 0x2030);
  EXPECT_EQ(orve_math_finish_ray_triangle(0x3000), 1u);
  // z goes from 1 to -1 and meets the plane z = 0 halfway, so the point is (2, 3, 0) and its w is
  // the fraction 0.5.
  EXPECT_EQ(Get<Vec4>(0x3000), (Vec4{2, 3, 0, 0.5f}));
  Put(0x3000, sentinel);
  // A finish uses up the pending triangle, so asking again gives no hit.
  EXPECT_EQ(orve_math_finish_ray_triangle(0x3000), 0u);  // a second finish
  EXPECT_EQ(Get<Vec4>(0x3000), sentinel);
  // A hit whose destination is outside memory is still a hit.
  orve_math_start_ray_triangle(0x2000, 0x2030);
  EXPECT_EQ(orve_math_finish_ray_triangle(kPastEnd), 1u);
  // Not nearer than the hit so far: false, nothing written.
  PutRayTriangle(*this, 0.5f);
  // The hit is at 0.5 as well, and a tie does not count as nearer.
  orve_math_start_ray_triangle(0x2000, 0x2030);
  EXPECT_EQ(orve_math_finish_ray_triangle(0x3000), 0u);
  EXPECT_EQ(Get<Vec4>(0x3000), sentinel);
  // A triangle outside memory clears the pending one.
  PutRayTriangle(*this, 1e30f);
  orve_math_start_ray_triangle(0x2000, 0x2030);
  // The good start just before must not survive the bad one, or the finish would report a hit on
  // the wrong triangle.
  orve_math_start_ray_triangle(kPastEnd, 0x2030);
  EXPECT_EQ(orve_math_finish_ray_triangle(0x3000), 0u);
  // Counted on every call, before the checks.
  EXPECT_EQ(gfx::g_seamCalls[gfx::kStartRayTriangle], 6u);
  EXPECT_EQ(gfx::g_seamCalls[gfx::kFinishRayTriangle], 6u);
}

TEST_F(MathImports, LegacyRayTestFromTheEdgeSetup) {
  fixtures::EnvScope mode("QR_MATH_RAY", "legacy");
  PutRayTriangle(*this, 1e30f);
  // The first ray drops from z = 1 to -3 and hits after 1 / 4 of its length. The second comes from
  // the other side and hits too, so both faces count. The third crosses the plane at x = -1,
  // outside the triangle, and the last stops at z = 0.5, above it.
  const struct {
    const char* label;
    Vec4 start, end;
    bool hit;
    Vec4 point;
  } cases[] = {{"through", {2, 3, 1, 0}, {2, 3, -3, 0}, true, {2, 3, 0, 0.25f}},
               {"up through", {2, 3, -1, 0}, {2, 3, 1, 0}, true, {2, 3, 0, 0.5f}},
               {"outside an edge", {-1, 3, 1, 0}, {-1, 3, -1, 0}, false, {}},
               {"not crossing", {2, 3, 1, 0}, {2, 3, 0.5f, 0}, false, {}}};
  for (const auto& c : cases) {
    Put(0x1000, c.start);
    Put(0x1010, c.end);
    Put(0x3000, Vec4{9, 9, 9, 9});
    orve_math_set_ray(0x1000, 0x1010);
    orve_math_start_ray_triangle(0x2000, 0x2030);
    EXPECT_EQ(orve_math_finish_ray_triangle(0x3000), c.hit ? 1u : 0u) << c.label;
    if (c.hit) {
      EXPECT_EQ(Get<Vec4>(0x3000), c.point) << c.label;
    }
  }
}

// ----- collision -----

TEST_F(MathImports, TriangleEdgeTests) {
  Put(0x1000, Vec4{0.25f, 0.25f, 1, 0});
  Put(0x1010, Vec4{0.25f, 0.25f, -1, 0});
  Put(0x1100, std::array<Vec4, 3>{Vec4{0, 0, 0, 0}, Vec4{1, 0, 0, 0}, Vec4{0, 1, 0, 0}});
  using Sums = std::array<float, 6>;
  const Sums sentinel{9, 9, 9, 9, 9, 9};
  Put(0x1300, sentinel);
  orve_vu0_finish_triangle_edge_tests(0x1300);  // no set-up yet
  EXPECT_EQ(Get<Sums>(0x1300), sentinel);
  orve_vu0_start_triangle_edge_tests(0x1000, 0x1010, 0x1100, 0x1200);
  // The start already writes the signed distances of the segment's two ends from the triangle's
  // plane.
  EXPECT_EQ((Get<std::array<float, 2>>(0x1200)), (std::array<float, 2>{1, -1}));
  orve_vu0_finish_triangle_edge_tests(0x1300);
  const Sums sums = Get<Sums>(0x1300);
  EXPECT_EQ(sums[0], 0.5f);
  EXPECT_EQ(sums[1], -1.5f);
  // Each edge has two sums, at 2e and 2e + 1. Their opposite signs on all three edges go with a
  // segment that passes through the triangle.
  for (int e = 0; e < 3; ++e) EXPECT_LT(sums[2 * e] * sums[2 * e + 1], 0) << e;
  Put(0x1300, sentinel);
  // Unlike the ray's finish, this one does not use up its set-up: neither the finish above, nor
  // one with a bad destination, nor a refused start changes the sums read next.
  orve_vu0_finish_triangle_edge_tests(kPastEnd);
  orve_vu0_start_triangle_edge_tests(0x1000, 0x1010, kPastEnd, 0x1200);  // the kept set-up stays
  orve_vu0_finish_triangle_edge_tests(0x1300);
  EXPECT_EQ(Get<Sums>(0x1300), sums);
}

TEST_F(MathImports, VertexDifferences) {
  Mat4 a = title::MathLibrary::EvaluateIdentity(), b = a;
  // Gives the differences' w lane a value that none of the points has.
  a[2][3] = 7;
  a[3] = {1, 2, 3, 1};
  Put(0x1000, a);
  Put(0x1040, b);
  Put(0x1100, std::array<Vec4, 2>{Vec4{10, 20, 30, 1}, Vec4{40, 50, 60, 1}});
  Put(0x1200, Vec4{1, 1, 1, 0});
  // The block's words are matrix, points and count for A, the same three for B, then the address
  // of the differences and that of the carried points.
  const std::array<uint32_t, 8> block{0x1000, 0x1100, 2, 0x1040, 0x1200, 1, 0x2000, 0x3000};
  Put(0x1300, block);
  orve_vu0_make_vertex_differences(0x1300);
  EXPECT_EQ(Get<Vec4>(0x3000)[0], 11.0f);  // A's points carried with their own w
  // B's points follow A's two, 32 bytes in.
  EXPECT_EQ(Get<Vec4>(0x3020), (Vec4{1, 1, 1, 0}));
  // A's first point is carried to (11, 22, 33), and B's (1, 1, 1) is subtracted from it.
  EXPECT_EQ(Get<Vec4>(0x2000), (Vec4{10, 21, 32, 7}));  // w: A's [2][3]
  EXPECT_EQ(Get<Vec4>(0x2010), (Vec4{40, 51, 62, 7}));

  // Counts outside 1..1024, and ranges past the end, write nothing.
  const Vec4 sentinel{9, 9, 9, 9};
  const struct {
    const char* label;
    int field;
    uint32_t value;
  } bad[] = {{"count A 1025", 2, 1025},     {"count A 0", 2, 0},          {"count B -1", 5, 0xFFFFFFFFu},
             {"points past the end", 1, kPastEnd}, {"differences past the end", 6, kPastEnd - 16},
             {"matrix past the end", 3, kPastEnd}};
  // Each case starts from the good block and spoils one word, so a failure points to a single
  // check.
  for (const auto& c : bad) {
    std::array<uint32_t, 8> damaged = block;
    damaged[c.field] = c.value;
    Put(0x1300, damaged);
    Put(0x2000, sentinel);
    Put(0x3000, sentinel);
    orve_vu0_make_vertex_differences(0x1300);
    EXPECT_EQ(Get<Vec4>(0x2000), sentinel) << c.label;
    // The carried points stay untouched even where only the differences' address is bad, so all
    // checks have to come before the first write.
    EXPECT_EQ(Get<Vec4>(0x3000), sentinel) << c.label;
  }
}

TEST_F(MathImports, GroupsAndRanges) {
  // Three groups of four points packed in place; x = 0..11, y = -x, z = 1.
  for (int i = 0; i < 12; ++i) Put(0x1000 + 16 * i, Vec4{float(i), -float(i), 1, 99});
  // Four points of 16 bytes become three rows of 16, and w, here 99, is dropped. A group's 48
  // bytes never reach past the 64 it was read from, so packing forward does not overwrite points
  // still to be read.
  orve_vu0_group_points(0x1000, 3);
  EXPECT_EQ(Get<Vec4>(0x1000), (Vec4{0, 1, 2, 3}));     // group 0's x row
  EXPECT_EQ(Get<Vec4>(0x1010), (Vec4{0, -1, -2, -3}));  // its y row
  EXPECT_EQ(Get<Vec4>(0x1030), (Vec4{4, 5, 6, 7}));     // group 1 follows at 48 bytes
  Put(0x2000, Vec4{1, 0.5f, 2, 0});  // x + y/2 + 2z = i/2 + 2
  using Range = std::array<float, 2>;
  orve_vu0_groups_range(0x1000, 3, 0x2000, 0x2100);
  // Point 0 gives 0 / 2 + 2 = 2 and point 11 gives 11 / 2 + 2 = 7.5; the smaller value is stored
  // first.
  EXPECT_EQ(Get<Range>(0x2100), (Range{2.0f, 7.5f}));
  Put(0x2100, Range{9, 9});
  for (uint32_t count : {0u, 1025u, 0xFFFFFFFFu}) orve_vu0_groups_range(0x1000, count, 0x2000, 0x2100);
  orve_vu0_groups_range(kPastEnd - 100, 3, 0x2000, 0x2100);
  // Sixteen groups take 768 bytes, but only 708 are left from this address.
  orve_vu0_sixteen_groups_range(kPastEnd - 700, 0x2000, 0x2100);
  EXPECT_EQ(Get<Range>(0x2100), (Range{9, 9}));
  orve_vu0_group_points(0x1000, 0);  // nothing
  EXPECT_EQ(Get<Vec4>(0x1000), (Vec4{0, 1, 2, 3}));

  // Sixteen groups.
  for (int i = 0; i < 64; ++i) Put(0x4000 + 16 * i, Vec4{float(i), 0, 0, 0});
  orve_vu0_group_points(0x4000, 16);
  Put(0x2000, Vec4{-1, 0, 0, 0});
  orve_vu0_sixteen_groups_range(0x4000, 0x2000, 0x2100);
  // Facing along -x turns point 63 into the minimum, -63, and point 0 into the maximum.
  EXPECT_EQ(Get<Range>(0x2100), (Range{-63, 0}));
}

TEST_F(MathImports, HullSupport) {
  using Range = std::array<float, 2>;
  Put(0x2000, Vec4{1, 0, 0, 0});
  Put(0x2100, Range{9, 9});
  orve_vu0_triangle_hull_support_range(0x2000, 0x2100);  // nothing loaded
  EXPECT_EQ(Get<Range>(0x2100), (Range{9, 9}));
  Put(0x1000, std::array<Vec4, 3>{Vec4{0, 0, 0, 0}, Vec4{5, 0, 0, 0}, Vec4{0, 5, 0, 0}});
  std::array<Vec4, 8> hull;
  for (int i = 0; i < 8; ++i) hull[i] = {float(i) - 2, 0, 0, 0};  // x from -2 to 5
  Put(0x1100, hull);
  // Keeps the support for later range calls, which then need only a direction.
  orve_vu0_load_triangle_hull_support(0x1000, 0x1100);
  orve_vu0_triangle_hull_support_range(0x2000, 0x2100);
  // The lowest value is 0 - 5 = -5 and the highest 5 - (-2) = 7, over all pairs of a corner and a
  // hull point.
  EXPECT_EQ(Get<Range>(0x2100), (Range{-5, 7}));  // corner x - hull x over 0 and 5 less -2..5
  Put(0x2100, Range{9, 9});
  orve_vu0_load_triangle_hull_support(kPastEnd, 0x1100);  // the loaded support stays
  orve_vu0_triangle_hull_support_range(0x2000, kPastEnd);
  orve_vu0_triangle_hull_support_range(0x2000, 0x2100);
  EXPECT_EQ(Get<Range>(0x2100), (Range{-5, 7}));
}

TEST_F(MathImports, StubbedRaysAndCollisionTouchNoMemory) {
  fixtures::EnvScope stub("QR_MATH_STUB", "collision rays");
  math::ResetForTesting();
  Put(0x1000, Vec4{2, 3, 1, 0});
  Put(0x1010, Vec4{2, 3, -1, 0});
  PutRayTriangle(*this, 1e30f);
  // The snapshot covers 0x1000 to 0x13FF, which holds the destinations used below as well as the
  // points that would be packed in place.
  std::array<uint8_t, 0x400> before;
  std::memcpy(before.data(), begin() + 0x1000, before.size());
  orve_math_set_ray(0x1000, 0x1010);
  orve_math_start_ray_triangle(0x2000, 0x2030);
  // This ray does go through the triangle, so the 0 comes from the stub and not from a miss.
  EXPECT_EQ(orve_math_finish_ray_triangle(0x1100), 0u);
  EXPECT_EQ(gfx::g_seamCalls[gfx::kFinishRayTriangle], 1u);  // still counted
  orve_vu0_start_triangle_edge_tests(0x1000, 0x1010, 0x2000, 0x1100);
  orve_vu0_finish_triangle_edge_tests(0x1100);
  orve_vu0_group_points(0x1000, 4);
  orve_vu0_groups_range(0x1000, 4, 0x1000, 0x1100);
  orve_vu0_sixteen_groups_range(0x1000, 0x1000, 0x1100);
  orve_vu0_load_triangle_hull_support(0x2000, 0x1000);
  orve_vu0_triangle_hull_support_range(0x1000, 0x1100);
  Put(0x1300, std::array<uint32_t, 8>{0x1000, 0x1000, 1, 0x1000, 0x1000, 1, 0x1100, 0x1200});
  // The block was written after the snapshot was taken. Its 32 bytes are copied in, so the final
  // comparison sees only what the imports changed.
  std::memcpy(before.data() + 0x300, begin() + 0x1300, 32);
  orve_vu0_make_vertex_differences(0x1300);
  EXPECT_EQ(std::memcmp(before.data(), begin() + 0x1000, before.size()), 0);
}

// ----- particle views -----

// A view record: the chunk matrix (a shift by (1, 2, 3)) and a kept matrix.
void PutViewRecord(MathImports& t, uint32_t at, const Mat4& kept) {
  Mat4 chunk = title::MathLibrary::EvaluateIdentity();
  chunk[3] = {1, 2, 3, 1};
  t.Put(at, chunk);
  // The kept matrix follows the 64 bytes of the chunk matrix, so a whole record takes 128 bytes.
  t.Put(at + 64, kept);
}

TEST_F(MathImports, ParticleViewDistances) {
  constexpr float kFar = 10000000.0f;
  Put(0x1000, std::array<float, 3>{4, 6, 3});
  // These are the exact bits of 10000000.0f, the distance given for a view that isn't loaded.
  EXPECT_EQ(title::FloatBits(orve_math_view_distance(5, 0x1000)), 0x4B189680u);  // never loaded
  // The entries are 0 to 63, so 64 is the first index out of range; it gives the far distance too.
  EXPECT_EQ(orve_math_view_distance(64, 0x1000), kFar);
  PutViewRecord(*this, 0x2000, title::MathLibrary::EvaluateIdentity());
  EXPECT_EQ(orve_graphics_load_particle_view(0x2000, 64), 0u);  // no entry 64
  orve_graphics_load_particle_view(0x2000, 5);
  // (4, 6, 3) - (1, 2, 3) = (3, 4, 0), whose length is 5.
  EXPECT_EQ(orve_math_view_distance(5, 0x1000), 5.0f);  // (3, 4, 0) from the chunk's position
  EXPECT_EQ(orve_math_view_distance(5, kPastEnd), kFar);
  EXPECT_EQ(orve_math_view_distance(6, 0x1000), kFar);
  orve_graphics_load_particle_view(kPastEnd - 100, 6);  // half the record past the end: not loaded
  EXPECT_EQ(orve_math_view_distance(6, 0x1000), kFar);
}

TEST_F(MathImports, ParticleBlockViews) {
  // The game's plane 0 is x >= 0; carried by the chunk matrix (a shift by (1, 2, 3)) it becomes
  // x - 1 >= 0.
  std::array<Vec4, 6> planes{};
  planes[0] = {1, 0, 0, 0};
  // The other five planes are all zeros. Against them both the distance and the radius are 0, so
  // they never put a block out, and plane 0 alone decides.
  Put(guest::kViewPlanes, planes);
  Mat4 kept = title::MathLibrary::EvaluateIdentity();
  kept[3] = {100, 200, 300, 1};
  PutViewRecord(*this, 0x2000, kept);
  orve_graphics_load_particle_view(0x2000, 3);
  Put(0x1000, std::array<float, 3>{1, 1, 1});     // extents
  Put(0x1100, title::MathLibrary::EvaluateIdentity());  // block matrix
  const Mat4 sentinel{};
  Put(0x1200, sentinel);
  Put(0x1300, 9.0f);
  // A view never loaded, or an input out of range: false, nothing written.
  Put(0x1010, std::array<float, 3>{1, 2, 3});
  // A result of 1 means out of view. Bad input gives 0, the same as a visible block, so only the
  // untouched outputs show that nothing was computed.
  EXPECT_EQ(orve_math_particle_block_view(4, 0, 0x1000, 0x1100, 0x1010, 0, 0x1200, 0x1300), 0u);
  EXPECT_EQ(orve_math_particle_block_view(3, 0, kPastEnd, 0x1100, 0x1010, 0, 0x1200, 0x1300), 0u);
  EXPECT_EQ(Get<Mat4>(0x1200), sentinel);
  EXPECT_EQ(Get<float>(0x1300), 9.0f);

  // The place at the camera plus (0, 0, 5): inside, distance 5, scale 0 keeps the place.
  Put(0x1010, std::array<float, 3>{1, 2, 8});
  EXPECT_EQ(orve_math_particle_block_view(3, 0, 0x1000, 0x1100, 0x1010, 0, 0x1200, 0x1300), 0u);
  EXPECT_EQ(Get<float>(0x1300), 5.0f);
  // The chunk matrix places the camera for the distance, but the result is built with the kept
  // matrix: (1, 2, 8) + (100, 200, 300).
  EXPECT_EQ(Get<Mat4>(0x1200)[3], (Vec4{101, 202, 308, 1}));
  // Beyond the carried plane by more than the extent: out.
  Put(0x1010, std::array<float, 3>{-2.5f, 2, 8});
  // The carried plane gives -2.5 - 1 = -3.5, which is below minus the extent of 1.
  EXPECT_EQ(orve_math_particle_block_view(3, 0, 0x1000, 0x1100, 0x1010, 0, 0x1200, 0x1300), 1u);
  Put(0x1010, std::array<float, 3>{0.0f, 2, 8});  // touching from inside
  // 0 - 1 = -1 equals minus the extent, and a block that just touches the plane still counts as
  // inside.
  EXPECT_EQ(orve_math_particle_block_view(3, 0, 0x1000, 0x1100, 0x1010, 0, 0x1200, 0x1300), 0u);
  // Includes the two calls refused for their input.
  EXPECT_EQ(gfx::g_seamCalls[gfx::kParticleBlockView], 5u);
}

TEST_F(MathImports, ParticleBlockViewSwitches) {
  std::array<Vec4, 6> planes{};
  planes[0] = {1, 0, 0, 0};
  Put(guest::kViewPlanes, planes);
  PutViewRecord(*this, 0x2000, title::MathLibrary::EvaluateIdentity());
  orve_graphics_load_particle_view(0x2000, 0);
  Put(0x1000, std::array<float, 3>{1, 1, 1});
  Put(0x1100, title::MathLibrary::EvaluateIdentity());
  // The carried plane gives -5 - 1 = -6 against an extent of 1, well outside.
  Put(0x1010, std::array<float, 3>{-5, 2, 3});  // out
  {
    fixtures::EnvScope no_cull("QR_PARTICLE_NOCULL", "1");
    // The reset makes the switch be read again, and the view is loaded anew after it. The blocks
    // below keep to the same order.
    math::ResetForTesting();
    orve_graphics_load_particle_view(0x2000, 0);
    EXPECT_EQ(orve_math_particle_block_view(0, 0, 0x1000, 0x1100, 0x1010, 0, 0x1200, 0x1300), 0u);
  }
  {
    // The earlier form: the same verdicts and distance, the place blended by the scale.
    fixtures::EnvScope legacy("QR_PARTICLE_VIEW", "legacy");
    math::ResetForTesting();
    orve_graphics_load_particle_view(0x2000, 0);
    EXPECT_EQ(orve_math_particle_block_view(0, 0, 0x1000, 0x1100, 0x1010, 0, 0x1200, 0x1300), 1u);
    Put(0x1010, std::array<float, 3>{1, 2, 13});
    // z is blended halfway between the place's 13 and the camera's 3, giving 8, while the distance
    // is still measured from the unblended place: 13 - 3 = 10.
    EXPECT_EQ(orve_math_particle_block_view(0, 0, 0x1000, 0x1100, 0x1010, 0.5f, 0x1200, 0x1300), 0u);
    EXPECT_EQ(Get<float>(0x1300), 10.0f);
    EXPECT_EQ(Get<Mat4>(0x1200)[3], (Vec4{1, 2, 8, 1}));  // halfway from (1, 2, 3)
  }
  {
    fixtures::EnvScope diag("QR_PARTICLE_DIAG", "1");
    math::ResetForTesting();
    // The capture starts before the load, so text printed by either call can be checked.
    testing::internal::CaptureStderr();
    orve_graphics_load_particle_view(0x2000, 0);
    Put(0x1010, std::array<float, 3>{-5, 2, 3});
    orve_math_particle_block_view(0, 1, 0x1000, 0x1100, 0x1010, 0, 0x1200, 0x1300);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[qr.math.diag] particle view 0 chunk matrix rows (1.00 0.00 0.00 0.00)"), std::string::npos)
        << err;
    // The carried plane's last term is 0 - 1 * 1 = -1, from the chunk's shift of 1 in x.
    EXPECT_NE(err.find("[qr.math.diag]   g_ViewPlanes[0] (1.000 0.000 0.000 0.00) -> chunk (1.000 0.000 0.000 "
                       "-1.00)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[qr.math.diag] particle block view 0 keep 1 place (-5.0 2.0 3.0) extents (1.0 1.0 1.0) "
                       "scale 0 far 6.0 cam (1.0 2.0 3.0)"),
              std::string::npos)
        << err;
    // The -6.0 is the block centre's distance from plane 0. Plane 1 is one of the zero planes and
    // shows 0.0 / 0.0 without OUT.
    EXPECT_NE(err.find("-> OUT\n[qr.math.diag]   planes (centre / radius): 0: -6.0 / 1.0 OUT 1: 0.0 / 0.0"),
              std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace qr
