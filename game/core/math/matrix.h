// Matrices and vectors: building, copying, transposing, multiplying, transforming, scaling, inverse
// lengths and inverses, and small vector operations. Products, the matrix transforms of points and
// directions, and the rigid inverse are host work (the VU0 imports); everything else computes here,
// each operation rounded on its own in the order written.
#pragma once

#include "game/core/math/vector.h"
#include "game/guest_map.h"

// Building and copying.
void FUN_0018c1c0(Matrix4x4* m, const Vector4* r0, const Vector4* r1, const Vector4* r2,
                  const Vector4* r3);
void FUN_0018c1e8(Matrix4x4* m, const Vector4* c0, const Vector4* c1, const Vector4* c2,
                  const Vector4* c3);
void FUN_0018d3f0(Matrix4x4* m, const Vector4* a, const Vector4* b, const Vector4* c);
void FUN_002c6890(Matrix4x4* m);
void InitIdentityMatrix(Matrix4x4* m);
void FillPosition(Matrix4x4* m, const Vector4* v);
Vector4* FUN_0018e080(Vector4* dst, const Vector4* src);
Vector4* MovePositionFromPos2ToPos1(Vector4* dst, const Vector4* src);
Vector4* GetPositionFromRTS(Vector4* base, s32 i);
u16* MoveShortFromS2toS1(u16* dst, const u16* src);
// A 21-byte contact message: the default box's first half, mask and amount 0.
u8* ContactMessage_Construct(u8* record);

// Transposing.
void FUN_0018c510(Matrix4x4* m, s32 n);
void FUN_0018c588(const Matrix4x4* src, s32 n, Matrix4x4* dst);

// Multiplying.
void MultiplyMatrices(const Matrix4x4* a, const Matrix4x4* b, Matrix4x4* dst);
void MultiplyMatByMat(Matrix4x4* m, const Matrix4x4* a);   // m = m·a
void FUN_0018d5b8(Matrix4x4* m, const Matrix4x4* a);       // m = a·m

// Transforming.
void MultiplyMatrixByVector(const Matrix4x4* m, const Vector4* v, Vector4* dst);
void TransformVector_(const Matrix4x4* m, const Vector4* v, Vector4* dst);
void TransformPoint(Vector4* dst, const Vector4* v, const Matrix4x4* m);
void TransformVector(Vector4* dst, const Vector4* v, const Matrix4x4* m);
void FUN_0018c650(const Matrix4x4* m, const Vector4* v, Vector4* dst);
void AddMatrixPosition(const Matrix4x4* m, const Vector4* v, Vector4* dst);
void MoveAlongAxes(Matrix4x4* m, const Vector4* v);
void TransformPlaneInPlace(Vector4* plane, const Matrix4x4* m);

// Scaling and adding.
void FUN_001844d8(Matrix4x4* m, const Vector4* s);
void FUN_00184570(Matrix4x4* m, const Vector4* s);
void FUN_0018d728(Matrix4x4* m, const Vector4* s, const Vector4* v);
void FUN_0018d530_n32(Matrix4x4* m, f32 k);
void FUN_0018d490(Matrix4x4* m, const Matrix4x4* a);
void FUN_0018d4e8_n32(Matrix4x4* m, s32 flag, f32 k);
void FUN_002c6fb0_n32(Vector4* dst, const Vector4* src, f32 k);
void FUN_002c6fd8(Vector4* dst, const Vector4* a, const Vector4* b);
f32 FUN_001a0058(const Vector4* a, const Vector4* b);
f32 FUN_0018f388(const Vector4* a, const Vector4* b);

// Lengths and inverses.
f32 RSQRT_n32(const Vector4* v, f32 eps);
f32 FUN_0011c028_n32(const Vector4* v, f32 fallback, f32 eps);
void VuInvertRigidInPlace(Matrix4x4* m);
void FUN_00183b60(const Matrix4x4* src, s32 n, Matrix4x4* dst);
f32 FUN_00183e48(const Matrix4x4* m, s32 e);

// Small vector operations.
void FUN_0018e420(Vector4* v, const Vector4* n, s32 unit);
void FUN_0018e310_n32(Vector4* v, const Vector4* n, s32 unit, f32 k);
s32 PerpendicularOf(const Vector4* v, Vector4* dst);
void FUN_0018cf08(const Vector4* v, s32* i, s32* j, s32* k);
s32 SolveQuadratic(f32* out, f32 a, f32 b, f32 c);
f32 PositivePart(f32 a, f32 b);
s32 FUN_002c6d70(s32 n);

// The triple product a·(b×c) (and, with out, the three products), shared with the geometry.
f32 FUN_0018e288(const Vector4* a, const Vector4* b, const Vector4* c, Vector4* out);

namespace gm {
// The guest's fixed unit axes (X, Y, Z, each w = 1) and the default box.
inline const Vector4* AxisX() { return reinterpret_cast<const Vector4*>(qr::guest::UnitAxes()); }
inline const Vector4* AxisY() { return AxisX() + 1; }
inline const Vector4* AxisZ() { return AxisX() + 2; }
// Copies 16 bytes word by word.
inline void Copy4(Vector4* dst, const Vector4* src) {
  const f32 x = src->x, y = src->y, z = src->z, w = src->w;
  dst->x = x;
  dst->y = y;
  dst->z = z;
  dst->w = w;
}
inline void CopyMatrix(Matrix4x4* dst, const Matrix4x4* src) {
  for (int k = 0; k < 16; ++k) dst->m[k] = src->m[k];
}
// Column 3 of rows 0 to 2 = 0 and row 3 = (0, 0, 0, 1): the frame of a pure 3×3 part.
inline void ClearFrame(Matrix4x4* m) {
  m->m[3] = 0.0f;
  m->m[7] = 0.0f;
  m->m[11] = 0.0f;
  m->m[12] = 0.0f;
  m->m[13] = 0.0f;
  m->m[14] = 0.0f;
  m->m[15] = 1.0f;
}
// ((x² + y²) + z²).
inline f32 LengthSquared3(const Vector4* v) { return (v->x * v->x + v->y * v->y) + v->z * v->z; }
// The length of x, y and z.
inline f32 Length3(const Vector4& v) { return Sqrt(LengthSquared3(&v)); }
// |a − b|² over x, y and z, summed as LengthSquared3 sums: ((dx² + dy²) + dz²) of d = a − b.
// (b − a gives the same bits: each difference only changes sign.)
inline f32 DistanceSquared3(const Vector4& a, const Vector4& b) {
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return (dx * dx + dy * dy) + dz * dz;
}
inline f32 DistanceSquared3(const Vector4* a, const Vector4* b) { return DistanceSquared3(*a, *b); }
// The distance from a to b over x, y and z.
inline f32 Distance3(const Vector4& a, const Vector4& b) { return Sqrt(DistanceSquared3(a, b)); }
inline f32 Distance3(const Vector4* a, const Vector4* b) { return Distance3(*a, *b); }
// The dot product of x, y and z, summed in the game's order: (ax·bx + ay·by) + az·bz.
inline f32 Dot3(const Vector4& a, const Vector4& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline f32 Dot3(const Vector4* a, const Vector4* b) { return Dot3(*a, *b); }
// a × b in x, y and z, with the w given (the callers differ: a direction keeps 1, a normal 0).
inline Vector4 Cross3(const Vector4& a, const Vector4& b, f32 w) {
  return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, w};
}
// x, y and z scaled by RSQRT_n32 with the 2.4999998e-9 bound (a shorter vector becomes 0); w kept.
inline Vector4 Normalised(Vector4 v) {
  const f32 k = RSQRT_n32(&v, kNormaliseEps);
  v.x = v.x * k;
  v.y = v.y * k;
  v.z = v.z * k;
  return v;
}
// The perpendicular rule: (-3y, 3x, 0, 1) when x² >= z², else (0, 3z, -3y, 1).
void Perpendicular(f32 x, f32 y, f32 z, Vector4* dst);
}  // namespace gm
