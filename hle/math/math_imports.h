#pragma once
// The host side of the game's bounds, scalar and joint maths imports. Each reads its operands from
// guest memory, computes (the joints through the console-exact `title::JointMath`), and writes the
// results back; a guest range past the end of memory (checked in 64-bit arithmetic) makes the call
// do nothing. QR_MATH_STUB naming "joints" makes every joint function return at once, touching no
// guest memory.

#include <cstdint>

namespace qr {

// Boxes: (min x, y, z, w, max x, y, z, w). A NaN coordinate loses against a number.
void orve_vu0_points_box(uint32_t points, uint32_t count, uint32_t dst);
void orve_vu0_triangle_bounds(uint32_t dst, uint32_t p0, uint32_t p1, uint32_t p2);
// The box of the points carried by the matrix, each with its own w.
void orve_vu0_get_bbox(uint32_t points, uint32_t count, uint32_t dst, uint32_t matrix);

// (sin a, cos a, sin b, cos b) with the vector unit's polynomial.
void orve_math_sin_cos(uint32_t dst, float a, float b);
// a / sqrt(|b|); a zero root gives the largest float with a's sign.
float orve_math_divide_by_square_root(float a, float b);
// The vector unit's sign-magnitude maximum and minimum.
float orve_math_max(float a, float b);
float orve_math_min(float a, float b);

void orve_math_slerp_rotations(uint32_t q0, uint32_t q1, float t, uint32_t dst);
void orve_math_euler_rotation(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t dst0,
                              uint32_t dst1);
void orve_math_turn_rotation(uint32_t source, uint32_t in_out);
void orve_math_lerp(uint32_t a, uint32_t b, float t, uint32_t dst);
// Any of the first five may be 0 (absent).
void orve_math_joint_matrix(uint32_t rotation, uint32_t scale, uint32_t axis, uint32_t translation,
                            uint32_t parent, uint32_t dst);
void orve_math_multiply_by_parent(uint32_t matrix, uint32_t parent, uint32_t dst);

namespace math {
// The stub switches of QR_MATH_STUB, read once.
struct Stubs {
  bool collision = false;
  bool rays = false;
  bool joints = false;
};
const Stubs& StubSwitches();
void ResetForTesting();
}  // namespace math

}  // namespace qr
