// The ray-triangle test: crossing, nearness and edge verdicts with the console's rounding, and
// the code word that tells the cases apart.
#include "engine/games/slus_20000_zorbi_velkorn/math/ray_math.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title {
namespace {

using Ray = RayMath::Ray;
using Tri = RayMath::Triangle;

// In z = 0, counter-clockwise seen from +z: edge p0-p1 on the x axis, p2-p0 on the y axis.
const Tri kTri{Vec4{0, 0, 0, 0}, Vec4{10, 0, 0, 0}, Vec4{0, 10, 0, 0}};
const Tri kReversed{kTri[0], kTri[2], kTri[1]};
const Vec4 kFar{0, 0, 0, 1e30f};

Ray Vertical(float x, float y, float z0, float z1) { return Ray{{x, y, z0, 7}, {x, y, z1, 9}}; }

TEST(RayMath, Verdicts) {
  const float below_half = std::nextafter(0.5f, 1.0f);
  const struct {
    const char* label;
    Ray ray;
    Tri tri;
    Vec4 nearest;
    bool hit;
    uint32_t code;
  } cases[] = {
      {"down through the middle", Vertical(2, 2, 1, -1), kTri, kFar, true, 0x900},
      {"up through the middle", Vertical(2, 2, -1, 1), kTri, kFar, true, 0x900},
      {"the other winding", Vertical(2, 2, 1, -1), kReversed, kFar, true, 0x900},
      {"start on the plane is not below", Vertical(2, 2, 0.0f, -1), kTri, kFar, true, 0x900},
      {"end on the plane is not below", Vertical(2, 2, 1, 0.0f), kTri, kFar, false, 0x100},
      {"both ends below", Vertical(2, 2, -1, -2), kTri, kFar, false, 0x1100},
      {"both ends above", Vertical(2, 2, 2, 1), kTri, kFar, false, 0x100},
      {"t equal to the nearest", Vertical(2, 2, 1, -1), kTri, Vec4{0, 0, 0, 0.5f}, false, 0x800},
      {"t just below the nearest", Vertical(2, 2, 1, -1), kTri, Vec4{0, 0, 0, below_half}, true, 0x900},
      {"0.09 outside edge p0-p1", Vertical(5, -0.09f, 1, -1), kTri, kFar, true, 0x900},
      {"0.11 outside edge p0-p1", Vertical(5, -0.11f, 1, -1), kTri, kFar, false, 0x980},
      {"outside edge p1-p2", Vertical(6, 6, 1, -1), kTri, kFar, false, 0x940},
      {"outside edge p2-p0", Vertical(-1, 5, 1, -1), kTri, kFar, false, 0x920},
      {"outside two edges", Vertical(-1, -1, 1, -1), kTri, kFar, false, 0x9A0},
  };
  for (const auto& c : cases) {
    const RayMath::TestResult r = RayMath::Test(c.ray, c.tri, c.nearest);
    EXPECT_EQ(r.hit, c.hit) << c.label;
    EXPECT_EQ(r.code, c.code) << c.label << std::hex << " got 0x" << r.code;
  }
}

TEST(RayMath, CrossingPoint) {
  // Halfway: t 0.5 exactly, the point's w is t whatever the ends' w hold.
  RayMath::TestResult r = RayMath::Test(Vertical(2, 3, 1, -1), kTri, kFar);
  EXPECT_EQ(r.point, (Vec4{2, 3, 0, 0.5f}));
  // A start on the plane crosses at t 0: the point is the start.
  r = RayMath::Test(Vertical(2, 3, 0.0f, -1), kTri, kFar);
  EXPECT_EQ(r.point, (Vec4{2, 3, 0, 0}));
}

TEST(RayMath, DegenerateTriangleMisses) {
  const Tri point{Vec4{1, 1, 0, 0}, Vec4{1, 1, 0, 0}, Vec4{1, 1, 0, 0}};
  const RayMath::TestResult r = RayMath::Test(Vertical(1, 1, 1, -1), point, kFar);
  EXPECT_FALSE(r.hit);
  EXPECT_EQ(r.code, 0x100u);
  EXPECT_EQ(FloatBits(r.point[3]), 0u);
}

TEST(RayMath, NonFiniteInputsAreClampedAndTheModeIsRestored) {
  std::fesetround(FE_TONEAREST);
  const Ray ray{{2, 2, BitsFloat(0x7F800000u), 0}, {2, 2, -1, 0}};  // +inf start: far above
  const RayMath::TestResult r = RayMath::Test(ray, kTri, kFar);
  EXPECT_EQ(r.code & 0x1800u, 0x800u);  // one end below
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(RayMath, NearerWritesOnlyOnAHit) {
  Vec4 out{9, 9, 9, 9};
  EXPECT_FALSE(RayMath::Nearer(Vertical(20, 20, 1, -1), kTri, kFar, out));
  EXPECT_EQ(out, (Vec4{9, 9, 9, 9}));
  EXPECT_TRUE(RayMath::Nearer(Vertical(2, 3, 1, -1), kTri, kFar, out));
  EXPECT_EQ(out, (Vec4{2, 3, 0, 0.5f}));
}

}  // namespace
}  // namespace title
