// The collision maths: edge set-up and sums, point groups and their projections, and a triangle's
// support against a hull, with the console's rules (clamped, never flushed, every product rounded
// by itself) and the processor-state form over a test memory.
#include "engine/games/slus_20000_zorbi_velkorn/math/collision_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "tests/engine/games/math/buffer_memory.h"

namespace title {
namespace {

using CM = CollisionMath;
constexpr float kMax = 3.4028235e38f;

class CollisionMathTest : public testing::Test {
  RoundingGuard toward_zero_;  // the game thread's mode
};

std::array<Vec4, 3> Triangle() { return {Vec4{0, 0, 0, 0}, Vec4{1, 0, 0, 0}, Vec4{0, 1, 0, 0}}; }

TEST_F(CollisionMathTest, EdgeSumsTellWhereTheSegmentPassesEachEdge) {
  // Segment from z = 1 to z = -1 over the unit right triangle in z = 0. An edge's pair has
  // opposite signs exactly when the segment passes between the edge's line and the parallel
  // through the opposite corner; inside the triangle all three pairs do.
  const struct {
    const char* label;
    float x, y;
    bool between[3];
  } cases[] = {{"inside", 0.25f, 0.25f, {true, true, true}},
               {"below edge T0-T1", 0.25f, -0.5f, {false, false, true}},
               {"beyond edge T1-T2", 0.75f, 0.75f, {true, false, true}},
               {"left of edge T2-T0", -0.5f, 0.25f, {true, false, false}}};
  for (const auto& c : cases) {
    const CM::EdgeSetup s = CM::EvaluateStartEdges({c.x, c.y, 1, 0}, {c.x, c.y, -1, 0}, Triangle());
    EXPECT_EQ(s.s_p, 1.0f) << c.label;  // (P - T0) . n with n = (0, 0, 1)
    EXPECT_EQ(s.s_q, -1.0f) << c.label;
    const CM::EdgeSums sums = CM::EvaluateFinishEdges(s);
    for (int e = 0; e < 3; ++e) {
      EXPECT_EQ(sums.sums[2 * e] * sums.sums[2 * e + 1] < 0, c.between[e]) << c.label << " edge " << e;
    }
  }
  // Inside: s0 = (T0 - P) . (d x e01) = (-0.25, -0.25, -1) . (0, -2, 0).
  const CM::EdgeSums inside =
      CM::EvaluateFinishEdges(CM::EvaluateStartEdges({0.25f, 0.25f, 1, 0}, {0.25f, 0.25f, -1, 0}, Triangle()));
  EXPECT_EQ(inside.sums[0], 0.5f);
  EXPECT_EQ(inside.sums[1], -1.5f);  // T2 - P = (-0.25, 0.75, -1)
}

TEST_F(CollisionMathTest, ClampedNeverFlushedNeverFused) {
  // A denormal T0.y takes part: T1.y - T0.y is one step below T1.y toward zero.
  const float denormal = BitsFloat(0x00000123u);
  CM::EdgeSetup s = CM::EvaluateStartEdges({0, 0, 0, 0}, {0, 0, 1, 0},
                                           {Vec4{0, denormal, 0, 0}, Vec4{0, 4.517f, 0, 0}, Vec4{1, 0, 0, 0}});
  EXPECT_EQ(s.e01[1], std::nextafter(4.517f, 0.0f));
  EXPECT_EQ(FloatBits(s.t0_p[1]), 0x00000123u);  // T0 - P keeps the denormal

  // An infinity or NaN reads as the largest float of its sign; a sign-clear NaN as +max.
  const struct {
    uint32_t bits;
    float read;
  } odd[] = {{0x7FC00000u, kMax}, {0x7F800001u, kMax}, {0xFFC00000u, -kMax}, {0x7F800000u, kMax},
             {0xFF800000u, -kMax}};
  for (const auto& c : odd) {
    s = CM::EvaluateStartEdges({0, 0, 0, 0}, {0, 0, 1, 0},
                               {Vec4{0, 0, 0, 0}, Vec4{BitsFloat(c.bits), 0, 0, 0}, Vec4{0, 1, 0, 0}});
    EXPECT_EQ(s.e01[0], c.read) << std::hex << c.bits;
    EXPECT_EQ(s.t1_p[0], c.read) << std::hex << c.bits;
  }

  // n.x = e01.y * e02.z - e01.z * e02.y with (1 + 2^-12)^2 - 1: the product rounded toward zero
  // first gives 2^-11; a fused step would keep the 2^-24.
  const float a = 1.0f + std::ldexp(1.0f, -12);
  s = CM::EvaluateStartEdges({0, 0, 0, 0}, {0, 0, 1, 0}, {Vec4{0, 0, 0, 0}, Vec4{0, a, 1, 0}, Vec4{0, 1, a, 0}});
  EXPECT_EQ(s.n[0], std::ldexp(1.0f, -11));
  // sum3 adds x and y first: (2^24 + 1) + -2^24 toward zero is 0, then + 1.
  const CM::GroupProjection g = CM::ProjectGroup(CM::PackPoints({Vec4{16777216.0f, 1, 1, 0}, Vec4{}, Vec4{}, Vec4{}}),
                                                 {1, 1, 1, 0});
  EXPECT_EQ(g.partial[0], 16777216.0f);
  EXPECT_EQ(g.projection[0], 16777216.0f);
}

TEST_F(CollisionMathTest, EveryWLaneIsPositiveZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const CM::EdgeSetup s = CM::EvaluateStartEdges({0.1f, 0.2f, 1, nan}, {0.3f, 0.1f, -1, -5},
                                                 {Vec4{0, 0, 0, -7}, Vec4{2, 0, 0, nan}, Vec4{0, 3, 0, 1}});
  const CM::EdgeSums sums = CM::EvaluateFinishEdges(s);
  const Vec4 setup_vectors[] = {s.d,  s.e01, s.e12, s.e20, s.e02,  s.n,    s.c01,        s.c12, s.c20,
                                s.t0_c01, s.t2_c01, s.t1_p, s.t0_p, s.t2_p, s.t1_p_again, s.p_n, s.q_n};
  for (const Vec4& v : setup_vectors) EXPECT_EQ(FloatBits(v[3]), 0u);
  for (const Vec4& v : sums.products) EXPECT_EQ(FloatBits(v[3]), 0u);
  EXPECT_EQ(FloatBits(s.c20_first[3]), 0u);
}

TEST_F(CollisionMathTest, PackingCopiesBitPatterns) {
  const float nan = BitsFloat(0x7FC12345u), inf = BitsFloat(0xFF800000u);
  const CM::PointGroup g = CM::PackPoints({Vec4{1, 2, 3, 4}, Vec4{nan, 5, 6, 7}, Vec4{8, inf, 9, 10}, Vec4{11, 12, 13, 14}});
  EXPECT_EQ(FloatBits(g.rows[0][1]), 0x7FC12345u);
  EXPECT_EQ(FloatBits(g.rows[1][2]), 0xFF800000u);
  EXPECT_EQ(g.rows[2], (Vec4{3, 6, 9, 13}));
  EXPECT_EQ(g.rows[0][2], 8.0f);
}

CM::PointGroup Filled(float x) { return CM::PointGroup{{Vec4{x, x, x, x}, Vec4{x, x, x, x}, Vec4{x, x, x, x}}}; }

TEST_F(CollisionMathTest, HullRangeKeepsTheFirstOfEqualZeros) {
  // Projections onto (1, 1, 1): a group of -0 points gives -0, of +0 points +0. The other groups
  // are above (for the minimum) or below (for the maximum) both.
  const struct {
    const char* label;
    int first, second;
    float firstv, secondv, others;
    bool minimum;
    uint32_t bits;
  } cases[] = {{"min +0 then -0", 0, 1, 0.0f, -0.0f, 5.0f, true, 0x00000000u},
               {"min -0 then +0", 0, 1, -0.0f, 0.0f, 5.0f, true, 0x80000000u},
               {"min +0 in 3, -0 in 5", 3, 5, 0.0f, -0.0f, 5.0f, true, 0x00000000u},
               {"max -0 then +0", 2, 4, -0.0f, 0.0f, -5.0f, false, 0x80000000u},
               {"max +0 then -0", 1, 5, 0.0f, -0.0f, -5.0f, false, 0x00000000u}};
  for (const auto& c : cases) {
    CM::HullSupportGroups g;
    for (int j = 0; j < 6; ++j) g[j] = Filled(c.others);
    g[c.first] = Filled(c.firstv);
    g[c.second] = Filled(c.secondv);
    const CM::HullSupportRange r = CM::ProjectHullSupport(g, {1, 1, 1, 0});
    EXPECT_EQ(FloatBits(c.minimum ? r.min : r.max), c.bits) << c.label;
  }
}

TEST_F(CollisionMathTest, HullSupportRangeIsTheRangeOfTheCornersLessTheHull) {
  std::mt19937 rng(61);
  std::uniform_real_distribution<float> u(-100.0f, 100.0f);
  for (int round = 0; round < 20; ++round) {
    std::array<Vec4, 3> t;
    std::array<Vec4, 8> h;
    for (Vec4& v : t) v = {u(rng), u(rng), u(rng), 0};
    for (Vec4& v : h) v = {u(rng), u(rng), u(rng), 0};
    const Vec4 axis{u(rng), u(rng), u(rng), 0};
    const CM::HullSupportRange r = CM::ProjectHullSupport(CM::BuildHullSupport(t, h), axis);
    // The same differences and products in the same order, reduced plainly.
    float lo = INFINITY, hi = -INFINITY;
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 8; ++i) {
        float d[3];
        for (int c = 0; c < 3; ++c) d[c] = t[k][c] - h[i][c];
        const float x = d[0] * axis[0], y = d[1] * axis[1], z = d[2] * axis[2];
        const float p = (x + y) + z;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
      }
    }
    EXPECT_EQ(r.min, lo) << round;
    EXPECT_EQ(r.max, hi) << round;
  }
}

// ----- the processor-state form -----

TEST_F(CollisionMathTest, ProcessorStateFormCountsAndHandsOver) {
  BufferMemory mem(0x10000);
  CollisionMath cm(mem);
  CM::State s;
  mem.PutFloats(0x100, {0.25f, 0.25f, 1, 0, 0.25f, 0.25f, -1, 0});
  mem.PutFloats(0x200, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
  s.gpr[4][0] = 0x100, s.gpr[5][0] = 0x110, s.gpr[6][0] = 0x200, s.gpr[7][0] = 0x300;
  cm.StartTriangleEdgeTests(s);
  EXPECT_EQ(mem.Float(0x300), 1.0f);
  EXPECT_EQ(mem.Float(0x304), -1.0f);
  EXPECT_EQ(BitsFloat(s.Low(CM::State::kT0)), 1.0f);
  s.gpr[4][0] = 0x400;
  cm.FinishTriangleEdgeTests(s);  // from what the start left in the registers
  EXPECT_EQ(mem.Float(0x400), 0.5f);
  EXPECT_EQ(mem.Float(0x404), -1.5f);
  EXPECT_EQ(BitsFloat(s.Low(CM::State::kT0 + 1)), -1.5f);

  // Sixteen groups along x: points 0..63 with x = index.
  for (int g = 0; g < 16; ++g) {
    for (int i = 0; i < 4; ++i) mem.PutFloats(0x1000 + 64 * g + 16 * i, {float(4 * g + i), 1, 2, 0});
  }
  s.gpr[4][0] = 0x1000, s.gpr[5][0] = 16;
  EXPECT_TRUE(cm.CanReplace(0x292CE8, s));
  cm.GroupPoints(s);
  mem.PutFloats(0x2000, {1, 0, 0, 0});
  s.gpr[5][0] = 0x2000, s.gpr[6][0] = 0x2100;
  cm.SixteenGroupsRange(s);
  EXPECT_EQ(mem.Float(0x2100), 0.0f);
  EXPECT_EQ(mem.Float(0x2104), 63.0f);
  s.gpr[5][0] = 0;
  EXPECT_FALSE(cm.CanReplace(0x292D44, s));
  s.gpr[5][0] = 2000;
  cm.GroupPoints(s);  // more than the loop bound: nothing, counted
  s.gpr[0][0] = 1;
  EXPECT_FALSE(cm.CanReplace(0x123456, s));

  EXPECT_EQ(cm.Census(),
            "start_edges=1,finish_edges=1,vertex_differences=0,group_points=2,groups_range=0,"
            "sixteen_groups_range=1,load_support=0,support_range=0,generated_continuations=0,"
            "unsupported_inputs=1,generated_body_start_edges=0,generated_body_finish_edges=0,"
            "generated_body_vertex_differences=0,generated_body_group_points=0,generated_body_groups_range=0,"
            "generated_body_sixteen_groups_range=0,generated_body_load_support=0,generated_body_support_range=0");
}

TEST_F(CollisionMathTest, ProcessorStateVertexDifferences) {
  BufferMemory mem(0x10000);
  CollisionMath cm(mem);
  CM::State s;
  // Matrix A: identity with row-2 w 7 and translation (1, 2, 3); matrix B: identity.
  mem.PutFloats(0x100, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 7, 1, 2, 3, 1});
  mem.PutFloats(0x200, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  mem.PutFloats(0x300, {10, 20, 30, 1, 40, 50, 60, 1});  // A's two points
  mem.PutFloats(0x400, {1, 1, 1, 0});                    // B's one point, w 0
  const uint32_t block[8] = {0x100, 0x300, 2, 0x200, 0x400, 1, 0x1000, 0x2000};
  for (int i = 0; i < 8; ++i) mem.Write32(0x80 + 4 * i, block[i]);
  s.gpr[4][0] = 0x80;
  EXPECT_TRUE(cm.CanReplace(0x292C04, s));
  cm.MakeVertexDifferences(s);
  EXPECT_EQ(s.Low(CM::State::kT0 + 2), 2u);
  // Each point carried with its own w: A's (11, 22, 33) and (41, 52, 63), B's (1, 1, 1).
  EXPECT_EQ(mem.Float(0x2000), 11.0f);
  EXPECT_EQ(mem.Float(0x2010), 41.0f);
  EXPECT_EQ(mem.Float(0x2020), 1.0f);
  const float first[4] = {mem.Float(0x1000), mem.Float(0x1004), mem.Float(0x1008), mem.Float(0x100C)};
  EXPECT_EQ(first[0], 10.0f);
  EXPECT_EQ(first[1], 21.0f);
  EXPECT_EQ(first[2], 32.0f);
  EXPECT_EQ(first[3], 7.0f);  // matrix A's [2][3]
  EXPECT_EQ(mem.Float(0x1010), 40.0f);
  mem.Write32(0x80 + 20, 0);
  EXPECT_FALSE(cm.CanReplace(0x292C04, s));
}

}  // namespace
}  // namespace title
