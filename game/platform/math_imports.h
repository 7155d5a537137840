// Host imports of the title math library: the VU0 matrix routines, sine and cosine, and the
// division by a square root. Each reads and writes the guest records at the addresses it is given.
#pragma once

#include "game/platform/module.h"

// dst = a·b in the row-vector convention; dst may be a or b.
QR_IMPORT("orve_vu0_multiply_matrices") void orve_vu0_multiply_matrices(u32 a, u32 b, u32 dst);
// dst = v.x·row0 + v.y·row1 + v.z·row2 + row3 over all four components.
QR_IMPORT("orve_vu0_transform_point") void orve_vu0_transform_point(u32 m, u32 v, u32 dst);
// dst.xyz = v.x·row0 + v.y·row1 + v.z·row2; dst.w = v.w; dst may be v.
QR_IMPORT("orve_vu0_rotate_vector") void orve_vu0_rotate_vector(u32 m, u32 v, u32 dst);
// Rows 0 to 2 of m = the rotation matrix of the (not normalised) quaternion q; row 3 kept.
QR_IMPORT("orve_vu0_matrix_from_rotation") void orve_vu0_matrix_from_rotation(u32 m, u32 q);
// dst = q1·q2 (Hamilton product); dst may be q1 or q2.
QR_IMPORT("orve_vu0_multiply_rotations") void orve_vu0_multiply_rotations(u32 dst, u32 q1, u32 q2);
// m = the rigid inverse of m.
QR_IMPORT("orve_vu0_invert_rigid_in_place") void orve_vu0_invert_rigid_in_place(u32 m);
// m = identity.
QR_IMPORT("orve_vu0_init_identity_matrix") void orve_vu0_init_identity_matrix(u32 m);
// The plane through a triangle; 1 when its normal was long enough.
QR_IMPORT("orve_vu0_plane_through_triangle") s32 orve_vu0_plane_through_triangle(u32 plane, u32 p0,
                                                                                 u32 p1, u32 p2);
// Writes sin a, cos a, sin b, cos b (radians) at dst.
QR_IMPORT("orve_math_sin_cos") void orve_math_sin_cos(u32 dst, f32 a, f32 b);
// a / sqrt(|x|); the largest float with a's sign when the root is 0.
QR_IMPORT("orve_math_divide_by_square_root") f32 orve_math_divide_by_square_root(f32 a, f32 x);
