// Rotations about the axes, Euler angles (order X, then Y, then Z: Rx·Ry·Rz, qZ·qY·qX), quaternions
// (x, y, z, w; w the scalar part) and their conversions. Angle addresses point at stored 32-bit
// angle words in 16-bit units.
#pragma once

#include "game/core/math/vector.h"

// Rotations about one axis.
void MatrixRotateX(Matrix4x4* m, s32 angle);
void MatrixRotateY(Matrix4x4* m, s32 angle);
void MatrixRotateZ(Matrix4x4* m, s32 angle);
void FUN_0018c278(Matrix4x4* m, const s32* angle);
void MatrixAboutY(Matrix4x4* m, const s32* angle);
void MatrixRotationZ(Matrix4x4* m, const s32* angle);
void RotateVectorY(Vector4* dst, const Vector4* src, s32 angle);
void RotateVectorZ(Vector4* dst, const Vector4* src, s32 angle);

// Rotation matrices from two or three angles.
void FUN_00183260(Matrix4x4* m, const s32* x, const s32* y);
void FUN_001834d0(Matrix4x4* m, const s32* x, const s32* z);
void FUN_00183740(Matrix4x4* m, const s32* y, const s32* z);
void MatrixFromAngles(Matrix4x4* m, const s32* x, const s32* y, const s32* z);

// Quaternions from angles.
void GetRotationXY(Vector4* q, const s32* x, const s32* y);
void GetRotationXZ(Vector4* q, const s32* x, const s32* z);
void GetRotationYZ(Vector4* q, const s32* y, const s32* z);
void GetRotationXYZ(Vector4* q, const s32* x, const s32* y, const s32* z);

// Rotation about an axis.
void FUN_0018d638(Matrix4x4* m, const Vector4* axis, const s32* angle, s32 unit);
void FUN_001857e8_n32(Matrix4x4* m, const Vector4* axis, s32 unit, f32 s, f32 c);
void FUN_0018df28(Vector4* q, const Vector4* axis, const s32* angle, s32 unit);
void FUN_0018dfa8_n32(Vector4* q, const Vector4* axis, s32 unit, f32 s, f32 c);
void TurnAboutAxis(Vector4* v, const Vector4* axis, const s32* angle, s32 unit);
void FUN_00188950_n32(Vector4* v, const Vector4* axis, s32 unit, f32 s, f32 c);

// Quaternions and matrices.
void Rotate_(Matrix4x4* m, const Vector4* q);
void GetRotationVec_(Vector4* q, const Matrix4x4* m);
void RotateVecByVec(Vector4* dst, const Vector4* q1, const Vector4* q2);
void FUN_0018d7b0(Matrix4x4* m, const Vector4* q);
void FUN_00187528(Vector4* q, const Vector4* v, Vector4* dst, s32 unit);
void FUN_001876c8(s32* out, Vector4* q1, Vector4* q2);
void FUN_001872e0(Vector4* q, Vector4* axis, s32* out, s32 unit);
void FUN_0018cc18(f32* s, f32* c);
void FUN_00187890_n32(Vector4* dst, const Vector4* q1, const Vector4* q2, f32 t);
void FUN_00187c48_n32(Vector4* q, f32 step);

// Euler angles.
void FUN_00185910(const Matrix4x4* m, s32* x, s32* y, s32* z);
void AnglesOfMatrix(const Matrix4x4* m, s32* record);
void FUN_0018ded0(const Vector4* q, s32* x, s32* y, s32* z);
