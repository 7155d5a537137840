/*
 * Converts between integer angles, rotation matrices, quaternions and axis-angle pairs, and
 * applies rotations to vectors. Angles are whole units with 16384 to a quarter turn, scaled to
 * radians where the sine and cosine need it. Matrices follow the row-vector layout, and combined
 * angles apply X first, then Y, then Z, in matrix and quaternion form alike. FUN_00185910 reverses
 * that order to recover angles, and the quaternion routines that need angles reach it through
 * Rotate_. Where a `unit` argument exists, zero asks for the axis or quaternion to be normalised
 * first.
 */
#include "game/core/math/rotation.h"

#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/platform/math_imports.h"
#include "game/platform/platform_math.h"
#include "game/platform/ports.h"

using namespace gm;

namespace {

// The cyclic successor of each axis. Taking j and k this way keeps the signs right in
// GetRotationVec_ whichever axis it starts from.
constexpr s32 kNextAxis[3] = {1, 2, 0};
constexpr FloatConstant kSlerpCutOver{0x3D4CCCCDu};  // 0.05

f32 Radians(s32 angle) { return static_cast<f32>(angle) * kUnitsToRadians; }
f32 HalfRadians(s32 angle) { return static_cast<f32>(angle) * kUnitsToRadians * 0.5f; }

void SetRows(Matrix4x4* m, f32 a0, f32 a1, f32 a2, f32 b0, f32 b1, f32 b2, f32 c0, f32 c1, f32 c2) {
  const f32 v[16] = {a0, a1, a2, 0.0f, b0, b1, b2, 0.0f, c0, c1, c2, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  for (int k = 0; k < 16; ++k) m->m[k] = v[k];
}
// With row vectors a positive quarter turn takes Y to Z here, Z to X in BuildRy and X to Y in
// BuildRz.
void BuildRx(Matrix4x4* m, f32 s, f32 c) { SetRows(m, 1, 0, 0, 0, c, s, 0, -s, c); }
void BuildRy(Matrix4x4* m, f32 s, f32 c) { SetRows(m, c, 0, -s, 0, 1, 0, s, 0, c); }
void BuildRz(Matrix4x4* m, f32 s, f32 c) { SetRows(m, c, s, 0, -s, c, 0, 0, 0, 1); }

void SetQuaternion(Vector4* q, f32 x, f32 y, f32 z, f32 w) {
  q->x = x;
  q->y = y;
  q->z = z;
  q->w = w;
}

// The one-axis quaternion of a half angle: sine on `axis`, cosine in w.
void OneAxisQuaternion(Vector4* q, int axis, s32 angle) {
  f32 sc[2];
  SinCosRadians(sc, HalfRadians(angle));
  f32 v[3] = {0.0f, 0.0f, 0.0f};
  v[axis] = sc[0];
  SetQuaternion(q, v[0], v[1], v[2], sc[1]);
}

// The two-angle quaternion forms share this shape: both zero, one zero, or one host call.
template <typename Both>
void TwoAngleQuaternion(Vector4* q, s32 a, int axis_a, s32 b, int axis_b, Both both) {
  // Zero angles skip the trigonometry and give exact zeros and ones.
  if (a == 0 && b == 0) {
    SetQuaternion(q, 0, 0, 0, 1);
  } else if (a == 0) {
    OneAxisQuaternion(q, axis_b, b);
  } else if (b == 0) {
    OneAxisQuaternion(q, axis_a, a);
  } else {
    f32 sc[4];
    // One call serves two angles: sine and cosine of a, then sine and cosine of b, which is the
    // order `both` receives them.
    orve_math_sin_cos(GuestAddress(sc), HalfRadians(a), HalfRadians(b));
    both(sc[0], sc[1], sc[2], sc[3]);
  }
}

// Normalises the quaternion in place with 1/sqrt of its squared length (0 at or below the
// threshold); returns nothing.
void NormaliseQuaternion(Vector4* q) {
  const f32 n = ((q->x * q->x + q->y * q->y) + q->z * q->z) + q->w * q->w;
  // A quaternion at or below the threshold becomes all zeros, not the identity.
  const f32 k = n > kQuaternionEps ? 1.0f / Sqrt(n) : 0.0f;
  q->w = q->w * k;
  q->z = q->z * k;
  q->y = q->y * k;
  q->x = q->x * k;
}

// asin(a) = pi/2 - p(|a|), with a's sign.
f32 Asin(f32 a) {
  const f32 r = kHalfPi - AcosPolynomial(a);
  return a < 0.0f ? -r : r;
}

// Callers pass the sine-like value first and the cosine-like one second; a common positive factor
// drops out.
s32 PlaneAngle(f32 a, f32 b) {
  s32 out;
  FUN_001830a8_n32(&out, a, b);
  return out;
}

}  // namespace

// Multiplies m by the X rotation on the right, so the turn applies after whatever m already does.
// The loop covers row 3 too, which swings the translation around the origin.
void MatrixRotateX(Matrix4x4* m, s32 angle) {
  f32 sc[4];
  // The import writes results for two angles, so sc needs four slots although the second pair is
  // not used.
  orve_math_sin_cos(GuestAddress(sc), Radians(angle), 0.0f);
  const f32 s = sc[0], c = sc[1];
  for (int i = 0; i < 4; ++i) {
    // Both old values are held because each new column needs both.
    const f32 y = m->m[4 * i + 1], z = m->m[4 * i + 2];
    m->m[4 * i + 1] = y * c - z * s;
    m->m[4 * i + 2] = y * s + z * c;
  }
}

void MatrixRotateY(Matrix4x4* m, s32 angle) {
  f32 sc[4];
  orve_math_sin_cos(GuestAddress(sc), Radians(angle), 0.0f);
  const f32 s = sc[0], c = sc[1];
  for (int i = 0; i < 4; ++i) {
    const f32 x = m->m[4 * i + 0], z = m->m[4 * i + 2];
    m->m[4 * i + 0] = z * s + x * c;
    m->m[4 * i + 2] = z * c - x * s;
  }
}

void MatrixRotateZ(Matrix4x4* m, s32 angle) {
  f32 sc[4];
  orve_math_sin_cos(GuestAddress(sc), Radians(angle), 0.0f);
  const f32 s = sc[0], c = sc[1];
  for (int i = 0; i < 4; ++i) {
    const f32 x = m->m[4 * i + 0], y = m->m[4 * i + 1];
    m->m[4 * i + 0] = x * c - y * s;
    m->m[4 * i + 1] = x * s + y * c;
  }
}

// A zero angle gives an exact identity with no trigonometry.
void FUN_0018c278(Matrix4x4* m, const s32* angle) {
  if (*angle == 0) return InitIdentityMatrix(m);
  f32 sc[2];
  SinCos16(*angle, sc);
  BuildRx(m, sc[0], sc[1]);
}

void MatrixAboutY(Matrix4x4* m, const s32* angle) {
  if (*angle == 0) return InitIdentityMatrix(m);
  f32 sc[2];
  SinCos16(*angle, sc);
  BuildRy(m, sc[0], sc[1]);
}

void MatrixRotationZ(Matrix4x4* m, const s32* angle) {
  if (*angle == 0) return InitIdentityMatrix(m);
  f32 sc[4];
  Platform::Math::SinCos(Radians(*angle), 0.0f, sc);
  BuildRz(m, sc[0], sc[1]);
}

// Turns as BuildRy does: a quarter turn takes (0, 0, 1) to (1, 0, 0). src is read before dst is
// written, so they may be the same vector; the w of dst is not written.
void RotateVectorY(Vector4* dst, const Vector4* src, s32 angle) {
  f32 sc[4];
  Platform::Math::SinCos(Radians(angle), 0.0f, sc);
  const f32 s = sc[0], c = sc[1];
  const f32 x = src->x, y = src->y, z = src->z;
  dst->x = z * s + x * c;
  dst->y = y;
  dst->z = z * c - x * s;
}

void RotateVectorZ(Vector4* dst, const Vector4* src, s32 angle) {
  f32 sc[4];
  Platform::Math::SinCos(Radians(angle), 0.0f, sc);
  const f32 s = sc[0], c = sc[1];
  const f32 x = src->x, y = src->y, z = src->z;
  dst->x = x * c - y * s;
  dst->y = x * s + y * c;
  dst->z = z;
}

// The X turn followed by the Y turn, multiplied out by hand. A zero angle falls back to the
// single-axis form.
void FUN_00183260(Matrix4x4* m, const s32* x, const s32* y) {
  if (*x == 0 && *y == 0) return InitIdentityMatrix(m);
  f32 a[2], b[2];
  if (*y == 0) {
    SinCos16(*x, a);
    return BuildRx(m, a[0], a[1]);
  }
  if (*x == 0) {
    SinCos16(*y, b);
    return BuildRy(m, b[0], b[1]);
  }
  SinCos16(*x, a);
  SinCos16(*y, b);
  const f32 sX = a[0], cX = a[1], sY = b[0], cY = b[1];
  SetRows(m, cY, 0.0f, -sY, sY * sX, cX, cY * sX, cX * sY, -sX, cY * cX);
}

void FUN_001834d0(Matrix4x4* m, const s32* x, const s32* z) {
  if (*x == 0) return MatrixRotationZ(m, z);
  f32 a[2], b[2];
  SinCos16(*x, a);
  if (*z == 0) return BuildRx(m, a[0], a[1]);
  SinCos16(*z, b);
  const f32 sX = a[0], cX = a[1], sZ = b[0], cZ = b[1];
  SetRows(m, cZ, sZ, 0.0f, -(sZ * cX), cZ * cX, sX, sZ * sX, -(cZ * sX), cX);
}

void FUN_00183740(Matrix4x4* m, const s32* y, const s32* z) {
  if (*y == 0) return MatrixRotationZ(m, z);
  f32 a[2], b[2];
  SinCos16(*y, a);
  if (*z == 0) return BuildRy(m, a[0], a[1]);
  SinCos16(*z, b);
  const f32 sY = a[0], cY = a[1], sZ = b[0], cZ = b[1];
  SetRows(m, cZ * cY, cY * sZ, -sY, -sZ, cZ, 0.0f, cZ * sY, sZ * sY, cY);
}

// The full X, Y, Z product. Checking for the first zero angle is enough, since each two-angle form
// tests its own arguments again: x = y = 0 goes through FUN_00183740 to MatrixRotationZ.
void MatrixFromAngles(Matrix4x4* m, const s32* x, const s32* y, const s32* z) {
  if (*x == 0) return FUN_00183740(m, y, z);
  if (*y == 0) return FUN_001834d0(m, x, z);
  if (*z == 0) return FUN_00183260(m, x, y);
  f32 xz[4], sy[2];
  // Fills xz with the sine and cosine of x, then those of z.
  SinCos16Pair(*x, *z, xz);
  SinCos16(*y, sy);
  const f32 sX = xz[0], cX = xz[1], sZ = xz[2], cZ = xz[3], sY = sy[0], cY = sy[1];
  SetRows(m, cZ * cY, sZ * cY, -sY,                                  //
          sY * (cZ * sX) - sZ * cX, sY * (sZ * sX) + cZ * cX, sX * cY,  //
          sZ * sX + sY * (cZ * cX), sY * (sZ * cX) - cZ * sX, cX * cY);
}

// Half-angle products for X then Y. The negative z comes from the order of the turns; the opposite
// order would make it positive.
void GetRotationXY(Vector4* q, const s32* x, const s32* y) {
  TwoAngleQuaternion(q, *x, 0, *y, 1, [q](f32 sX, f32 cX, f32 sY, f32 cY) {
    SetQuaternion(q, sX * cY, cX * sY, -(sX * sY), cY * cX);
  });
}

void GetRotationXZ(Vector4* q, const s32* x, const s32* z) {
  TwoAngleQuaternion(q, *x, 0, *z, 2, [q](f32 sX, f32 cX, f32 sZ, f32 cZ) {
    SetQuaternion(q, sX * cZ, sX * sZ, sZ * cX, cZ * cX);
  });
}

void GetRotationYZ(Vector4* q, const s32* y, const s32* z) {
  TwoAngleQuaternion(q, *y, 1, *z, 2, [q](f32 sY, f32 cY, f32 sZ, f32 cZ) {
    SetQuaternion(q, -(sY * sZ), sY * cZ, cY * sZ, cZ * cY);
  });
}

// Agrees with MatrixFromAngles. With all three angles at a quarter turn every half sine and cosine
// is √½, so x and z cancel to 0 while y and w are 0.707: a quarter turn about Y, as the matrix
// form also gives.
void GetRotationXYZ(Vector4* q, const s32* x, const s32* y, const s32* z) {
  if (*x == 0) return GetRotationYZ(q, y, z);
  if (*y == 0) return GetRotationXZ(q, x, z);
  if (*z == 0) return GetRotationXY(q, x, y);
  f32 xz[4], ys[2];
  orve_math_sin_cos(GuestAddress(xz), HalfRadians(*x), HalfRadians(*z));
  SinCosRadians(ys, HalfRadians(*y));
  const f32 sX = xz[0], cX = xz[1], sZ = xz[2], cZ = xz[3], sY = ys[0], cY = ys[1];
  q->w = (cX * cZ) * cY + (sX * sZ) * sY;
  q->z = cY * (cX * sZ) - (cZ * sX) * sY;
  q->y = cY * (sX * sZ) + (cX * cZ) * sY;
  q->x = cY * (cZ * sX) - (cX * sZ) * sY;
}

void FUN_0018d638(Matrix4x4* m, const Vector4* axis, const s32* angle, s32 unit) {
  if (*angle == 0) return InitIdentityMatrix(m);
  f32 sc[2];
  SinCos16(*angle, sc);
  FUN_001857e8_n32(m, axis, unit, sc[0], sc[1]);
}

// Rodrigues' formula in matrix form; s and c belong to the full angle. For the Z axis row 0
// reduces to (c, s, 0), matching BuildRz.
void FUN_001857e8_n32(Matrix4x4* m, const Vector4* axis, s32 unit, f32 s, f32 c) {
  f32 x = axis->x, y = axis->y, z = axis->z;
  if (unit == 0) {
    const f32 q = z * z + (y * y + x * x);
    // An axis too short to normalise is zeroed, which leaves c on the diagonal of the 3×3 part and
    // zeros beside it.
    const f32 k = q > kNormaliseEps ? 1.0f / Sqrt(q) : 0.0f;
    x = x * k;
    y = y * k;
    z = z * k;
  }
  const f32 t = 1.0f - c;
  const f32 tx = t * x, ty = t * y, tz = t * z;
  SetRows(m, x * tx + c, z * s + y * tx, z * tx - y * s,  //
          y * tx - z * s, y * ty + c, z * ty + x * s,       //
          y * s + z * tx, z * ty - x * s, z * tz + c);
}

void FUN_0018df28(Vector4* q, const Vector4* axis, const s32* angle, s32 unit) {
  // The half angle is turned back into a whole number of units before the lookup, so an odd angle
  // cannot keep its half unit.
  const s32 half = FloatToInt(static_cast<f32>(*angle) * 0.5f);
  f32 sc[2];
  SinCos16(half, sc);
  FUN_0018dfa8_n32(q, axis, unit, sc[0], sc[1]);
}

// s and c must already belong to the half angle, unlike in the matrix and vector versions. Only
// the axis part is scaled; c goes to w as given.
void FUN_0018dfa8_n32(Vector4* q, const Vector4* axis, s32 unit, f32 s, f32 c) {
  f32 k = 1.0f;
  if (unit == 0) {
    const f32 n = LengthSquared3(axis);
    k = n > kNormaliseEps ? 1.0f / Sqrt(n) : 0.0f;
  }
  const f32 ks = k * s;
  SetQuaternion(q, ks * axis->x, ks * axis->y, ks * axis->z, c);
}

void TurnAboutAxis(Vector4* v, const Vector4* axis, const s32* angle, s32 unit) {
  if (*angle == 0) return;
  f32 sc[2];
  SinCos16(*angle, sc);
  FUN_00188950_n32(v, axis, unit, sc[0], sc[1]);
}

// Computes v·c + (axis × v)·s + axis·(axis · v)·(1 - c). Turning (1, 0, 0) a quarter turn about Z
// gives (0, 1, 0). The w of v is untouched.
void FUN_00188950_n32(Vector4* v, const Vector4* axis, s32 unit, f32 s, f32 c) {
  f32 x = axis->x, y = axis->y, z = axis->z;
  if (unit == 0) {
    const f32 q = z * z + (y * y + x * x);
    // Here a short or NaN axis leaves v unchanged, where FUN_001857e8_n32 still writes a matrix.
    if (!(q > kNormaliseEps)) return;
    const f32 k = 1.0f / Sqrt(q);
    // An infinite squared length makes k zero, which would wipe out the axis; v is kept instead.
    if (!(k > 0.0f)) return;
    x = x * k;
    y = y * k;
    z = z * k;
  }
  const f32 vx = v->x, vy = v->y, vz = v->z;
  const f32 f = (1.0f - c) * (z * vz + (y * vy + x * vx));
  v->z = vz * c + ((x * vy - y * vx) * s + z * f);
  v->y = vy * c + ((z * vx - x * vz) * s + y * f);
  v->x = vx * c + ((y * vz - z * vy) * s + x * f);
}

void Rotate_(Matrix4x4* m, const Vector4* q) {
  orve_vu0_matrix_from_rotation(GuestAddress(m), GuestAddress(q));
}

// Picks a component that is large enough to divide by, takes it from the diagonal and derives the
// other three from off-diagonal sums or differences. The identity has trace 3, so r = 2, w = 1 and
// the rest are 0.
void GetRotationVec_(Vector4* q, const Matrix4x4* m) {
  auto e = [m](int i, int j) { return m->m[4 * i + j]; };
  f32 r4[4];  // x, y, z, w gathered here, then copied
  const f32 tr = (e(0, 0) + e(1, 1)) + e(2, 2);
  if (tr > 0.0f) {
    // For a rotation matrix trace + 1 is 4w², so r is 2|w| and f is 1 / (4w) with w taken as
    // positive.
    const f32 r = Sqrt(tr + 1.0f);
    r4[3] = r * 0.5f;
    const f32 f = 0.5f / r;
    r4[0] = f * (e(1, 2) - e(2, 1));
    r4[1] = f * (e(2, 0) - e(0, 2));
    r4[2] = f * (e(0, 1) - e(1, 0));
  } else {
    int i = 0;
    // Finds the largest diagonal entry. With the trace at or below 0, that axis has a quaternion
    // component of at least one half in size, so r is not small. A half turn about X picks i = 0
    // and gives r = 2, x = 1.
    if (e(0, 0) < e(1, 1)) i = 1;
    if (e(i, i) < e(2, 2)) i = 2;
    const int j = kNextAxis[i], k = kNextAxis[j];
    const f32 r = Sqrt((e(i, i) - (e(j, j) + e(k, k))) + 1.0f);
    r4[i] = r * 0.5f;
    const f32 f = r == 0.0f ? 0.0f : 0.5f / r;
    r4[3] = f * (e(j, k) - e(k, j));
    r4[j] = f * (e(i, j) + e(j, i));
    r4[k] = f * (e(i, k) + e(k, i));
  }
  SetQuaternion(q, r4[0], r4[1], r4[2], r4[3]);
}

void RotateVecByVec(Vector4* dst, const Vector4* q1, const Vector4* q2) {
  orve_vu0_multiply_rotations(GuestAddress(dst), GuestAddress(q1), GuestAddress(q2));
}

void FUN_0018d7b0(Matrix4x4* m, const Vector4* q) {
  Matrix4x4 r, t;
  Rotate_(&r, q);
  // Forces a pure rotation, so the product keeps row 3 of m: the turn acts in m's own frame and
  // its position stays.
  ClearFrame(&r);
  MultiplyMatrices(&r, m, &t);
  CopyMatrix(m, &t);
}

// Rotates v by q using the expanded rotation matrix and copies v's w. With unit = 0 the normalised
// quaternion is written back to the caller's q.
void FUN_00187528(Vector4* q, const Vector4* v, Vector4* dst, s32 unit) {
  if (unit == 0) {
    const f32 n = ((q->x * q->x + q->y * q->y) + q->z * q->z) + q->w * q->w;
    // If q is too short it becomes zero, and the expansion below then returns v unchanged.
    const f32 k = n > kQuaternionEps ? Platform::Math::DivideBySquareRoot(1.0f, n) : 0.0f;
    SetQuaternion(q, q->x * k, q->y * k, q->z * k, q->w * k);
  }
  const f32 x = q->x, y = q->y, z = q->z, w = q->w;
  const f32 y2 = y + y, z2 = z + z;
  // u and g hold the terms in 2x² and 2wx that the y and z lines share.
  const f32 u = 1.0f - x * (x + x);
  const f32 g = w * (x + x);
  const f32 vx = v->x, vy = v->y, vz = v->z, vw = v->w;
  dst->x = (((1.0f - y * y2) - z * z2) * vx + (y2 * x - w * z2) * vy) + (y2 * w + z2 * x) * vz;
  dst->y = ((w * z2 + y2 * x) * vx + (u - z * z2) * vy) + (y * z2 - g) * vz;
  dst->z = ((z2 * x - y2 * w) * vx + (y * z2 + g) * vy) + (u - y * y2) * vz;
  dst->w = vw;
}

// Normalises both arguments in place. A quaternion and its negative are the same orientation,
// hence the absolute value. The result is half the turn between them: identity against a quarter
// turn about Y gives an eighth of a turn.
void FUN_001876c8(s32* out, Vector4* q1, Vector4* q2) {
  NormaliseQuaternion(q1);
  NormaliseQuaternion(q2);
  const f32 d = ((q2->x * q1->x + q2->y * q1->y) + q2->z * q1->z) + q2->w * q1->w;
  *out = AcosUnits(Abs(d));
}

// Splits q into an axis with w = 1 and a full angle, twice the arc cosine of w; w = 0 is a half
// turn. With unit = 0 q itself is normalised.
void FUN_001872e0(Vector4* q, Vector4* axis, s32* out, s32 unit) {
  if (unit == 0) NormaliseQuaternion(q);
  const f32 w = q->w;
  // At |w| = 1 there is no axis and the division below would be by zero, so the angle is 0 and the
  // Y axis stands in.
  if (Abs(w) < 1.0f) {
    *out = 2 * AcosUnits(w);
    SetQuaternion(axis, q->x, q->y, q->z, 1.0f);
    const f32 f = 1.0f / Sqrt(1.0f - w * w);
    axis->y = axis->y * f;
    axis->x = axis->x * f;
    axis->z = axis->z * f;
    // The first scaling trusts w to match the length of x, y, z; this second pass makes the axis
    // unit length even when they differ slightly.
    const f32 n = axis->z * axis->z + (axis->x * axis->x + axis->y * axis->y);
    const f32 k = n > kNormaliseEps ? 1.0f / Sqrt(n) : 0.0f;
    axis->z = axis->z * k;
    axis->y = axis->y * k;
    axis->x = axis->x * k;
  } else {
    *out = 0;
    Copy4(axis, AxisY());
  }
}

// Replaces the sine and cosine of an angle with those of its half. The half sine is taken as
// positive, so the sign of the old sine decides the half cosine: (-1, 0), three quarters of a
// turn, becomes (0.707, -0.707).
void FUN_0018cc18(f32* s, f32* c) {
  const f32 s0 = *s, c0 = *c;
  *s = Sqrt((1.0f - c0) * 0.5f);
  *c = s0 < 0.0f ? -Sqrt((c0 + 1.0f) * 0.5f) : Sqrt(c0 * 0.5f + 0.5f);
}

// Spherical interpolation from q1 at t = 0 to q2 at t = 1 along the shorter arc. Both inputs are
// read up front, so dst may be either of them.
void FUN_00187890_n32(Vector4* dst, const Vector4* q1, const Vector4* q2, f32 t) {
  const f32 x1 = q1->x, y1 = q1->y, z1 = q1->z, w1 = q1->w;
  const f32 x2 = q2->x, y2 = q2->y, z2 = q2->z, w2 = q2->w;
  const f32 d = ((x1 * x2 + y1 * y2) + z1 * z2) + w1 * w2;
  const f32 ad = Abs(d);
  // The exact form divides by the sine of the angle, so it is used only while |d| is below about
  // 0.95.
  if (1.0f - ad > kSlerpCutOver) {
    const f32 theta = Acos(ad);
    f32 st[2], sc[4];
    SinCosRadians(st, theta);
    const f32 tt = theta * t;
    Platform::Math::SinCos(tt, tt - theta, sc);
    const f32 g = 1.0f / st[0];
    // sc[2] is the sine of (t - 1)·theta, so the negation gives the weight sin((1 - t)·theta) /
    // sin(theta). At d = 0 and t = 0.5 both weights are 0.707.
    f32 a = -(g * sc[2]);
    // Flipping the weight of q1 stands for starting at -q1, which is the same orientation but
    // nearer to q2.
    if (d < 0.0f) a = -a;
    const f32 b = g * sc[0];
    SetQuaternion(dst, x1 * a, y1 * a, z1 * a, w1 * a);
    SetQuaternion(dst, dst->x + x2 * b, dst->y + y2 * b, dst->z + z2 * b, dst->w + w2 * b);
    return;
  }
  // Nearly the same orientation: the shorter arc starts from -q1 when d < 0.
  const f32 p[4] = {d < 0.0f ? -x1 : x1, d < 0.0f ? -y1 : y1, d < 0.0f ? -z1 : z1,
                    d < 0.0f ? -w1 : w1};
  // This branch blends in a straight line, renormalises, and holds t to the range 0 to 1.
  if (t > 0.0f) {
    if (t < 1.0f) {
      SetQuaternion(dst, p[0] + (x2 - p[0]) * t, p[1] + (y2 - p[1]) * t, p[2] + (z2 - p[2]) * t,
                    p[3] + (w2 - p[3]) * t);
      const f32 k = FUN_0011c028_n32(dst, 0.0f, kLengthEps);
      SetQuaternion(dst, dst->x * k, dst->y * k, dst->z * k, dst->w * k);
    } else {
      SetQuaternion(dst, x2, y2, z2, w2);
    }
  } else {
    SetQuaternion(dst, p[0], p[1], p[2], p[3]);
  }
}

// Keeps only the Y angle, snaps it to a multiple of step (in radians, not zero) and rebuilds q
// from it; the X and Z turns are discarded.
void FUN_00187c48_n32(Vector4* q, f32 step) {
  Matrix4x4 m;
  Rotate_(&m, q);
  s32 x, y, z;
  FUN_00185910(&m, &x, &y, &z);
  // Adding half a step before the conversion picks the nearest multiple: step 0.5 and y = 0.8 give
  // 2.1, so n = 2 and the angle is 1.0.
  const f32 n =
      static_cast<f32>(FloatToInt((step * 0.5f + static_cast<f32>(y) * kUnitsToRadians) / step));
  s32 snapped;
  AngleFrom(&snapped, 0, n * step);
  if (snapped != 0) {
    f32 sc[2];
    SinCosRadians(sc, static_cast<f32>(snapped) * kUnitsToRadians * 0.5f);
    SetQuaternion(q, 0.0f, sc[0], 0.0f, sc[1]);
  } else {
    SetQuaternion(q, 0.0f, 0.0f, 0.0f, 1.0f);
  }
}

// The reverse of MatrixFromAngles: entry (0, 2) holds -sin(y), and the other two angles come from
// entry pairs that share the factor cos(y).
void FUN_00185910(const Matrix4x4* m, s32* x, s32* y, s32* z) {
  auto e = [m](int i, int j) { return m->m[4 * i + j]; };
  // Recognises a turn about Y alone and reads it over the full circle. The general path limits y
  // to a quarter turn either way, so 135 degrees would come out as y = 45 with x and z at half a
  // turn.
  if (Abs(e(0, 1)) <= kPureYEps && Abs(e(1, 0)) <= kPureYEps && Abs(e(1, 2)) <= kPureYEps &&
      Abs(e(2, 1)) <= kPureYEps && Abs(1.0f - e(1, 1)) <= kPureYEps &&
      Abs(e(0, 0) - e(2, 2)) <= kPureYEps && Abs(e(0, 2) + e(2, 0)) <= kPureYEps) {
    *y = PlaneAngle(e(2, 0), e(0, 0));
    *z = 0;
    *x = 0;
    return;
  }
  const s32 ya = FloatToInt(-Asin(e(0, 2)) * kRadiansToUnits);
  *y = ya;
  s32 xa, za;
  // At a quarter turn of y, cos(y) is zero and only the difference of x and z can be recovered. x
  // is set to 0 and z takes it all: 30, 90, 50 degrees come back as 0, 90, 20.
  if (ya >= 16384) {
    xa = 0;
    za = -PlaneAngle(e(1, 0), e(2, 0));
  } else if (ya <= -16384) {
    // At the opposite pole x and z combine as a sum, which is given to z.
    xa = 0;
    za = PlaneAngle(-e(1, 0), -e(2, 0));
  } else {
    // Between the poles cos(y) is positive, so it scales both arguments alike and does not change
    // the angle.
    za = PlaneAngle(e(0, 1), e(0, 0));
    xa = PlaneAngle(e(1, 2), e(2, 2));
  }
  *z = za;
  *x = xa;
}

void AnglesOfMatrix(const Matrix4x4* m, s32* record) {
  s32 x, y, z;
  FUN_00185910(m, &x, &y, &z);
  record[0] = x;
  record[1] = y;
  record[2] = z;
}

// Goes through a matrix, so it inherits the pole and pure-Y handling of FUN_00185910.
void FUN_0018ded0(const Vector4* q, s32* x, s32* y, s32* z) {
  Matrix4x4 m;
  Rotate_(&m, q);
  FUN_00185910(&m, x, y, z);
}

QR_RETAIL_PORT(0x00183260, FUN_00183260);
QR_RETAIL_PORT(0x001834D0, FUN_001834d0);
QR_RETAIL_PORT(0x00183740, FUN_00183740);
QR_RETAIL_PORT(0x001839B0, MatrixFromAngles);
QR_RETAIL_PORT(0x001857E8, FUN_001857e8_n32);
QR_RETAIL_PORT(0x00185910, FUN_00185910);
QR_RETAIL_PORT(0x00187090, GetRotationVec_);
QR_RETAIL_PORT(0x001872E0, FUN_001872e0);
QR_RETAIL_PORT(0x00187528, FUN_00187528);
QR_RETAIL_PORT(0x001876C8, FUN_001876c8);
QR_RETAIL_PORT(0x00187890, FUN_00187890_n32);
QR_RETAIL_PORT(0x00187C48, FUN_00187c48_n32);
QR_RETAIL_PORT(0x00188950, FUN_00188950_n32);
QR_RETAIL_PORT(0x0018C278, FUN_0018c278);
QR_RETAIL_PORT(0x0018C350, MatrixAboutY);
QR_RETAIL_PORT(0x0018C428, MatrixRotationZ);
QR_RETAIL_PORT(0x0018CC18, FUN_0018cc18);
QR_RETAIL_PORT(0x0018D638, FUN_0018d638);
QR_RETAIL_PORT(0x0018D6C8, AnglesOfMatrix);
QR_RETAIL_PORT(0x0018D7B0, FUN_0018d7b0);
QR_RETAIL_PORT(0x0018DED0, FUN_0018ded0);
QR_RETAIL_PORT(0x0018DF28, FUN_0018df28);
QR_RETAIL_PORT(0x0018DFA8, FUN_0018dfa8_n32);
QR_RETAIL_PORT(0x0018E590, TurnAboutAxis);
QR_RETAIL_PORT(0x0018EDB0, Rotate_);
