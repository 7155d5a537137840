#pragma once
// The console-exact form of the game's VU0 routine that readies one block of particles for
// drawing: the block's box against a particle view's six planes, the camera's distance to the
// block, and the block's view matrix with the block moved `scale` units toward the camera. Every
// operand and result is normalised as a vector-unit register holds it (`VuNormalize`), every step
// rounds toward zero (the routine sets that mode for the call), and the multiply-accumulates
// round once.

#include <array>
#include <cstdint>

#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

namespace title {

class ParticleViewMath {
 public:
  // Up to four planes, one per lane: rows |x|, |y|, |z|, x, y, z, w of the planes.
  using PlaneGroup = std::array<Vec4, 7>;
  struct View {
    PlaneGroup group0;  // planes 0 to 3
    PlaneGroup group1;  // planes 4 and 5 in lanes x and y; lanes z and w zero
    Vec4 camera;        // w 1
    Mat4 m;
  };
  struct BlockResult {
    Mat4 matrix;
    float distance;
    // Plane i of group 0 is 0x80 >> i, of group 1 the same bits for planes 4 and 5: set when the
    // whole box lies on the plane's negative side.
    uint32_t cull;
  };

  // extents: the box's half sizes (w 1); place: the block's position (w 1). With `keep` the
  // block's rows are the identity and only the offset toward the camera is placed; without it the
  // block matrix's rows 0 to 2 are carried (its row 3 is not read).
  static BlockResult BlockView(const View& view, const Vec4& extents, const Mat4& block, const Vec4& place,
                               float scale, bool keep);
};

}  // namespace title
