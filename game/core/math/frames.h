// Orientation from directions: look frames, bases around a vector, perpendicular axes, the turn of
// one direction onto another (matrix and quaternion), and signed angles between directions.
#pragma once

#include "game/core/math/vector.h"

void FUN_001861d0(Matrix4x4* m, const Vector4* dir);
void FUN_00186398(Matrix4x4* m, const Vector4* v, s32 a);
void FUN_001860b0(Matrix4x4* m, const Vector4* dir, const Vector4* up);
void FUN_00185df8(Matrix4x4* m, const Vector4* eye, const Vector4* target, const Vector4* up);
void FUN_00188160(const Vector4* dir, Vector4* a, Vector4* b);
void FUN_00185c10(Matrix4x4* m, const Vector4* from, const Vector4* to);
void FUN_00187d78(Vector4* q, const Vector4* from, const Vector4* to);
void FUN_00188670(s32* out, const Vector4* v, const Vector4* w, s32 axis);
void FUN_0018e530(s32* out, const Vector4* v, const Vector4* w);
void FUN_0018e560(s32* out, const Vector4* v, const Vector4* w);
void FUN_0018cfc0(s32* out, const Vector4* v);
void FUN_0018d028(s32* out, const Vector4* v);
void FUN_00188358(s32* out, const Vector4* v, const Vector4* w);
