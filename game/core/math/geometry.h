// Planes, projections and reflections, segments and their distances, a few scalar operations, key
// tables and the interpolation of directions.
#pragma once

#include "game/core/math/vector.h"

// A key table: key count and the guest address of 16-byte keys.
struct KeyTable {
  s32 count;
  u32 keys;
};
static_assert(sizeof(KeyTable) == 8);

// Planes.
void FUN_0018d908(Vector4* out, const Vector4* n, const Vector4* p);
void FUN_0018d8c0(Vector4* out, const Vector4* n, const Vector4* p);
s32 PlaneThroughEdge(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* v);
void PlaneFromTriangle(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* p2);
s32 PlaneThroughTriangle(Vector4* out, const Vector4* p0, const Vector4* p1, const Vector4* p2);
void FUN_0018da50(const Vector4* plane, const Vector4* p, Vector4* out);
void TransformPlane(const Vector4* plane, const Matrix4x4* m, Vector4* out);
s32 PlaneSide(const Vector4* plane, const Vector4* p, f32 e);
void FUN_0018db90(const Vector4* plane, const Vector4* p, Vector4* out);
void FUN_0018dc20(const Vector4* plane, Vector4* p);
s32 FUN_00186930_n32(const Vector4* a, const Vector4* b, f32 e);
void FUN_0018e0b0(Vector4* v, const Vector4* n, s32 unit);

// Vectors and directions (the triple product FUN_0018e288 is in matrix.h).
s32 FUN_0018e608_n32(const Vector4* a, const Vector4* b, f32* dot, f32 e);
void FUN_00188a90_n32(Vector4* out, const Vector4* a, const Vector4* b, f32 t);

// Segments (32 bytes: start S, end E) and lines.
void FUN_0018d0d8_n32(const Vector4* segment, Vector4* out, f32 t);
f32 LineDotDifference(const Vector4* segment, const Vector4* p);
s32 LineAtLeast(const Vector4* segment, f32* out, f32 a, f32 b);
f32 FUN_001849f0(const Vector4* segment, const Vector4* p);
f32 FUN_00184ad0(const Vector4* segment, const Vector4* p);
f32 PointSegmentDistanceSquared(const Vector4* segment, const Vector4* p);
f32 FUN_00184df8(const Vector4* segment, const Vector4* p, Vector4* out);
f32 SegmentsDistanceSquared(const Vector4* a, const Vector4* b, f32* s, f32* t);

// Scalars and tables.
f32 FUN_0018cdb8(const f32* ab, const f32* cd);
f32 FUN_0018cb38_n32(s32 n, f32 x);
f32 FUN_0018d090(f32 half_life, f32 time);
void FUN_0018d608(const Matrix4x4* x, const Matrix4x4* y, Matrix4x4* z);
void FUN_001ac110_n32(const KeyTable* table, Vector4* out, f32 t);

namespace gm {
// e^x in single precision (range reduction by ln 2, a polynomial on the rest).
f32 Exp(f32 x);
}  // namespace gm

// base raised to the exponent by repeated squaring; a negative exponent through the reciprocal;
// 0 for base 0.
f32 PowInt(f32 base, s32 exponent);
