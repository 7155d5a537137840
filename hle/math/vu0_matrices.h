#pragma once
// The host side of the game's VU0 matrix imports: each reads its operands from guest memory,
// computes in host single precision (the game thread rounds toward zero), and writes the result
// back. No operand or result is clamped or flushed: a denormal passes as it is. Every argument is a
// guest address; any range past guest memory makes the call a no-op.
// All operands are read before the first write, so a destination may be a source.

#include <cstdint>

namespace qr {

void orve_vu0_init_identity_matrix(uint32_t dst);
void orve_vu0_transform_point(uint32_t matrix, uint32_t vector, uint32_t dst);
void orve_vu0_transform_by_rows(uint32_t matrix, uint32_t vector, uint32_t dst);
void orve_vu0_rotate_vector(uint32_t matrix, uint32_t vector, uint32_t dst);
void orve_vu0_multiply_matrices(uint32_t a, uint32_t b, uint32_t dst);
void orve_vu0_multiply_rotations(uint32_t dst, uint32_t q, uint32_t r);
void orve_vu0_matrix_from_rotation(uint32_t dst, uint32_t q);
void orve_vu0_invert_rigid(uint32_t dst, uint32_t src);
void orve_vu0_invert_rigid_in_place(uint32_t m);
// Writes the plane (unit normal, -normal·p0) of the triangle; returns 1 when the normal's length
// exceeds 5e-5, else 0 (a degenerate triangle writes the all-zero plane). Returns 0 and writes
// nothing when an address lies outside guest memory.
uint32_t orve_vu0_plane_through_triangle(uint32_t dst, uint32_t p0, uint32_t p1, uint32_t p2);
// The matrix product counts its calls in the renderer's seam calls (kind multiply_matrices) before
// its checks, and notes both operands in the repeat census when that is on.

}  // namespace qr
