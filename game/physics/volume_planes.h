// The separating-axis machinery of the contact code: candidate axes of a (triangle, hull) or
// (hull, hull) pair, the planes of a configuration-space volume built from the projections of the
// pair's differences on them, and one contact between two placed hulls or a triangle and a hull.
// The projections run in the host's VU0 group kernels through the forwarders below. The pair's
// sizes are bounded before any buffer is filled: more than 512 differences, 32 transformed points
// or 256 axes, or a moving hull of fewer than eight points for a triangle volume, give no volume
// and no contact (one line each). Game fiber only: the triangle-support kernel keeps the loaded
// pair between its load and range calls.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/collision_data.h"

struct CollisionHull;
struct ContactVolume;

inline constexpr s32 kMostDifferences = 512;
inline constexpr s32 kMostTransformedPoints = 32;
inline constexpr s32 kMostAxes = 256;

// Axis tags (the w word of a candidate axis).
inline constexpr u32 kAxisFirstFace = 0, kAxisSecondFace = 1, kAxisEdgeCross = 2;

// The difference kernel's parameter block.
struct VertexDifferences {
  u32 matrix_a, points_a;
  s32 count_a;
  u32 matrix_b, points_b;
  s32 count_b;
  u32 differences;  // count_a × count_b Vector4s: (A × point k) - (B × point j) at k × count_b + j
  u32 transformed;  // count_a + count_b Vector4s
};

// Forwarders to the host kernels.
void FUN_0029345c(VertexDifferences* block);
// Repacks `groups` groups of four points in place into 48-byte groups (x4, y4, z4).
void FUN_00293540(Vector4* points, s32 groups);
// min and max of the axis plane's value over the groups' points. Also FUN_0029359c.
void GroupsRange(const void* groups, s32 count, const Vector4* axis, f32* out2);
// The same over sixteen groups. Also FUN_00293624.
void SixteenGroupsRange(const void* groups, const Vector4* axis, f32* out2);
// Loads the 24 differences triangle point - hull point (the hull's first eight points).
void FUN_002936d8(const CollisionTriangle* triangle, const Vector4* hull_points);
// min and max of the axis over the loaded differences.
void FUN_002938bc(const Vector4* axis, f32* out2);

// Candidate axes of a triangle and a hull (its directions rotated by `matrix` when given); the
// count, 0 when they would not fit kMostAxes.
s32 FUN_00282c30(const CollisionTriangle* triangle, const CollisionHull* hull,
                 const Matrix4x4* matrix, Vector4* axes);
// Candidate axes of two placed hulls; 0 when they would not fit kMostAxes.
s32 FUN_002829a0(const CollisionHull* a, const Matrix4x4* ma, const CollisionHull* b,
                 const Matrix4x4* mb, Vector4* axes);
// The planes of the triangle's volume for the moving hull; 1 when built, 0 (the volume left
// without planes) for a refused pair or a refused array.
s32 FUN_00284278(ContactVolume* volume, const CollisionTriangle* triangle,
                 const CollisionHull* hull);
// The planes of a placed hull's volume for the moving hull; 1 when built, else 0 as above.
s32 FUN_002843a8(ContactVolume* volume, const CollisionHull* placed, const Matrix4x4* placed_matrix,
                 const CollisionHull* moving, const Matrix4x4* moving_matrix);
// Appends two planes per axis longer than 1e-8 from the groups' range on it; 1.
s32 FUN_002840d8(ContactVolume* volume, Vector4* planes, Vector4* points, s32 point_count,
                 const Vector4* axes, s32 axis_count);
// Contact of two placed hulls: 0 when separated, else 1 with the push that separates B from A and
// the contact point.
s32 FUN_00282fd0(const CollisionHull* a, const Matrix4x4* ma, const CollisionHull* b,
                 const Matrix4x4* mb, Vector4* push, Vector4* contact);
// Contact of a triangle and a placed hull: 0 when they do not touch, else 1 with the hull's push
// and the contact point.
s32 FUN_00283470(const CollisionTriangle* triangle, const CollisionHull* hull,
                 const Matrix4x4* matrix, Vector4* push, Vector4* contact);
// The point of segment q0-q1 closest to segment p0-p1 (w 1).
void FUN_00283e98(const Vector4* p0, const Vector4* p1, const Vector4* q0, const Vector4* q1,
                  Vector4* out);
