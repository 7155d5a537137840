#pragma once
// The host side of the game's VU0 and maths imports besides the matrix routines: bounds, scalar
// maths, joints, particle views, rays and collision. Each reads its operands from guest memory,
// computes (through the console-exact `title::JointMath`, `ParticleViewMath`, `RayMath` and
// `CollisionMath`), and writes the results back; a guest range past the end of memory (checked in
// 64-bit arithmetic) makes the call do nothing. QR_MATH_STUB naming "joints", "rays" or
// "collision" makes that family's functions return at once, touching no guest memory (a boolean
// result is then false). Game thread only.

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

// Particle views: 64 entries by chunk view index. The record is 128 bytes: the chunk's matrix,
// then a matrix kept as it stands. The result is always 0.
uint32_t orve_graphics_load_particle_view(uint32_t record, uint32_t index);
// The camera distance of a point (12 bytes); 10000000.0 without a loaded view.
float orve_math_view_distance(uint32_t index, uint32_t point);
// 1 when the block's box lies outside the view (never under QR_PARTICLE_NOCULL), 0 otherwise or
// when an input is missing (nothing written then). extents and place are 12 bytes.
uint32_t orve_math_particle_block_view(uint32_t index, uint32_t keep, uint32_t extents, uint32_t block,
                                       uint32_t place, float scale, uint32_t dst_matrix, uint32_t dst_distance);

// Rays: the ray, then per triangle (48 bytes, and the nearest record whose w is the nearest hit's
// parameter so far) a start and a finish; the finish writes the hit (x, y, z, t) and answers 1.
void orve_math_set_ray(uint32_t start, uint32_t end);
void orve_math_start_ray_triangle(uint32_t triangle, uint32_t nearest);
uint32_t orve_math_finish_ray_triangle(uint32_t hit);

// Collision: the segment-triangle edge test in two halves (dst 8 bytes: the ends' plane sides;
// then 24 bytes: the six edge sums), vertex differences of two transformed point sets (a 32-byte
// parameter block, counts 1 to 1024), points packed in groups of four, group ranges along an axis
// (min, max), and a triangle's support against an eight-point hull with its range.
void orve_vu0_start_triangle_edge_tests(uint32_t start, uint32_t end, uint32_t triangle, uint32_t dst);
void orve_vu0_finish_triangle_edge_tests(uint32_t dst);
void orve_vu0_make_vertex_differences(uint32_t parameters);
void orve_vu0_group_points(uint32_t groups, uint32_t count);
void orve_vu0_groups_range(uint32_t groups, uint32_t count, uint32_t axis, uint32_t dst);
void orve_vu0_sixteen_groups_range(uint32_t groups, uint32_t axis, uint32_t dst);
void orve_vu0_load_triangle_hull_support(uint32_t triangle, uint32_t hull);
void orve_vu0_triangle_hull_support_range(uint32_t axis, uint32_t dst);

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
