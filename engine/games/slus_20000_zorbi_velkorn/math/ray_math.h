#pragma once
// The console-exact form of the game's VU0 ray-cast micro routine: whether the segment from a
// ray's start to its end crosses one triangle nearer than the nearest hit so far, and where.
// Every operand and result is normalised as a vector-unit register holds it (`VuNormalize`),
// every step rounds toward zero, and the fused steps of the routine (the second half of each
// cross product, the crossing point, the edge distances) round once.
//
// A hit needs exactly one end strictly below the triangle's plane (a distance of +0 is not below,
// -0 is), the crossing parameter t strictly below the nearest record's w, and the crossing point
// no further than 0.1 outside any edge (edge normals are normalised, so in the plane's units).

#include <array>
#include <cstdint>

#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

namespace title {

class RayMath {
 public:
  struct Ray {
    Vec4 start;
    Vec4 end;
  };
  using Triangle = std::array<Vec4, 3>;
  struct TestResult {
    bool hit = false;
    // The routine's verdict word: 0x800 one end below the plane, 0x1000 both; 0x100 t below the
    // nearest; 0x80, 0x40, 0x20 the crossing point outside edge p0-p1, p1-p2, p2-p0. A hit is 0x900.
    uint32_t code = 0;
    Vec4 point{};  // x, y, z of the crossing point, t in w
  };

  // Sets rounding toward zero for the call. Only the nearest record's w is read.
  static TestResult Test(const Ray& ray, const Triangle& triangle, const Vec4& nearest);
  // On a hit `out` becomes the point (with t in w); on a miss it is untouched.
  static bool Nearer(const Ray& ray, const Triangle& triangle, const Vec4& nearest, Vec4& out);
};

}  // namespace title
