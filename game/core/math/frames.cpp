/*
 * Builds rotation frames, turns and signed angles from direction vectors. The frame builders put
 * directions in matrix rows and complete them with perpendiculars and cross products, scaling
 * through Reciprocal so that a vanishing vector becomes zero rather than infinite. The two
 * functions that turn one direction onto another split into a general case, a parallel case and an
 * opposite case, the last sharing HalfTurnAxis. The signed angles take their size from
 * UnsignedAngle and their sign from a component of the cross product.
 */
#include "game/core/math/frames.h"

#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/platform/ports.h"

using namespace gm;

namespace {

// A square at or below the threshold gives 0, so scaling by the result clears the vector instead
// of dividing by almost nothing.
f32 Reciprocal(f32 square) { return square > kNormaliseEps ? 1.0f / Sqrt(square) : 0.0f; }

void Scale3(f32* v, f32 k) {
  v[0] = v[0] * k;
  v[1] = v[1] * k;
  v[2] = v[2] * k;
}

// Squares summed z, then x + y.
f32 SquaresZXY(const f32* v) { return v[2] * v[2] + (v[0] * v[0] + v[1] * v[1]); }

void SetRow(Matrix4x4* m, int i, f32 x, f32 y, f32 z, f32 w) {
  m->m[4 * i + 0] = x;
  m->m[4 * i + 1] = y;
  m->m[4 * i + 2] = z;
  m->m[4 * i + 3] = w;
}

// The three components are finished before out is written, so out may be a or b.
void Cross(const f32* a, const f32* b, f32* out) {
  const f32 x = a[1] * b[2] - a[2] * b[1];
  const f32 y = a[2] * b[0] - a[0] * b[2];
  const f32 z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// The half-turn axis of opposite directions: the perpendicular of the longer one (t when lf <= lt),
// or the Y axis when that one is too short; normalised with squares z, then x + y.
void HalfTurnAxis(const Vector4* f, const Vector4* t, f32 lf, f32 lt, f32* h) {
  const Vector4* v = lf <= lt ? t : f;
  Vector4 p;
  if (LengthSquared3(v) > kPerpendicularEps) {
    Perpendicular(v->x, v->y, v->z, &p);
  } else {
    Copy4(&p, AxisY());
  }
  h[0] = p.x;
  h[1] = p.y;
  h[2] = p.z;
  Scale3(h, Reciprocal(SquaresZXY(h)));
}

// Steps 1 and 2 of the signed angles: the truncated arccosine of the normalised dot product.
s32 UnsignedAngle(const Vector4* v, const Vector4* w) {
  // One root over the product of both squared lengths normalises the dot product, so neither
  // vector needs unit length. A zero vector gives k = 0, which reads as about a quarter turn.
  const f32 r = Sqrt(LengthSquared3(v) * LengthSquared3(w));
  const f32 k = (r != 0.0f ? 1.0f / r : 0.0f) * ((v->x * w->x + v->y * w->y) + v->z * w->z);
  return AcosUnits(k);
}

}  // namespace

// Row 2 is dir exactly as given. Row 1 is the Y axis less its part along dir, and row 0 is row 1
// cross dir. dir = (0, 0, 1) gives the identity.
void FUN_001861d0(Matrix4x4* m, const Vector4* dir) {
  const f32 dx = dir->x, dy = dir->y, dz = dir->z;
  SetRow(m, 2, dx, dy, dz, 0.0f);
  // This equals dx² + dz² only when dir has unit length, which the caller must provide.
  const f32 h = 1.0f - dy * dy;
  // A dir along the Y axis leaves nothing of Y to build row 1 from, so the other two rows take the
  // Z and X axes, signed by u.
  if (h == 0.0f) {
    const f32 u = dy > 0.0f ? 1.0f : -1.0f;
    SetRow(m, 0, 0.0f, 0.0f, u, 0.0f);
    SetRow(m, 1, u, 0.0f, 0.0f, 0.0f);
  } else {
    f32 y[3] = {dy * -dx, h, dz * -dy};
    Scale3(y, Reciprocal((y[1] * y[1] + y[0] * y[0]) + y[2] * y[2]));
    f32 x[3] = {y[1] * dz - y[2] * dy, y[2] * dx - y[0] * dz, y[0] * dy - y[1] * dx};
    Scale3(x, Reciprocal((x[0] * x[0] + x[1] * x[1]) + x[2] * x[2]));
    SetRow(m, 0, x[0], x[1], x[2], 0.0f);
    SetRow(m, 1, y[0], y[1], y[2], 0.0f);
  }
  SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Puts v in row a unscaled and fills the next two rows in cyclic order, so a must be 0, 1 or 2.
// With a = 1, the perpendicular goes to row 2 and the cross product of rows 1 and 2 to row 0.
void FUN_00186398(Matrix4x4* m, const Vector4* v, s32 a) {
  const s32 next[3] = {1, 2, 0};
  Vector4* rows = reinterpret_cast<Vector4*>(m);
  // Saved before the first write to m, so the cross product below still has the input if v points
  // into the matrix.
  const f32 vx = v->x, vy = v->y, vz = v->z;
  Copy4(&rows[a], v);
  const s32 j = next[a];
  Vector4 rj;
  if (LengthSquared3(&rows[a]) > kPerpendicularEps) {
    Perpendicular(vx, vy, vz, &rj);
  } else {
    Copy4(&rj, &rows[a]);
  }
  f32 pj[3] = {rj.x, rj.y, rj.z};
  Scale3(pj, Reciprocal(SquaresZXY(pj)));
  const s32 k = next[j];
  const f32 va[3] = {vx, vy, vz};
  f32 pk[3];
  Cross(va, pj, pk);
  Scale3(pk, Reciprocal((pk[0] * pk[0] + pk[1] * pk[1]) + pk[2] * pk[2]));
  SetRow(m, j, pj[0], pj[1], pj[2], 0.0f);
  SetRow(m, k, pk[0], pk[1], pk[2], 0.0f);
  // Copy4 brought v's w into the last column; it is cleared here to leave a pure rotation part.
  m->m[4 * a + 3] = 0.0f;
  SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

void FUN_001860b0(Matrix4x4* m, const Vector4* dir, const Vector4* up) {
  Matrix4x4 b, t;
  // b has up as its row 1. The loop expresses dir in that basis, the look frame is built there
  // with up playing the Y axis, and the product with b brings it back. up and dir need unit
  // length, since row 1 of b is not normalised and FUN_001861d0 expects a unit direction.
  FUN_00186398(&b, up, 1);
  Vector4 d;
  for (int i = 0; i < 3; ++i) {
    const f32* r = &b.m[4 * i];
    (&d.x)[i] = (dir->x * r[0] + dir->y * r[1]) + dir->z * r[2];
  }
  d.w = dir->w;
  FUN_001861d0(m, &d);
  MultiplyMatrices(m, &b, &t);
  for (int i = 0; i < 3; ++i) SetRow(m, i, t.m[4 * i], t.m[4 * i + 1], t.m[4 * i + 2], 0.0f);
  SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

void FUN_00185df8(Matrix4x4* m, const Vector4* eye, const Vector4* target, const Vector4* up) {
  f32 z[3] = {target->x - eye->x, target->y - eye->y, target->z - eye->z};
  Scale3(z, Reciprocal((z[0] * z[0] + z[1] * z[1]) + z[2] * z[2]));
  // A null up means the Y axis.
  const f32 u[3] = {up ? up->x : 0.0f, up ? up->y : 1.0f, up ? up->z : 0.0f};
  f32 x[3];
  Cross(u, z, x);
  // If up runs along the view line the cross product vanishes, and Reciprocal then leaves rows 0
  // and 1 zero. The same happens when eye and target coincide.
  Scale3(x, Reciprocal(SquaresZXY(x)));
  f32 y[3];
  Cross(z, x, y);
  Scale3(y, Reciprocal(SquaresZXY(y)));
  SetRow(m, 0, x[0], x[1], x[2], 0.0f);
  SetRow(m, 1, y[0], y[1], y[2], 0.0f);
  SetRow(m, 2, z[0], z[1], z[2], 0.0f);
  // Row 3: the eye point (callers read only the rotation part).
  SetRow(m, 3, eye->x, eye->y, eye->z, 1.0f);
}

void FUN_00188160(const Vector4* dir, Vector4* a, Vector4* b) {
  const f32 dx = dir->x, dy = dir->y, dz = dir->z;
  const f32 h = dy * dy - 1.0f;
  if (h == 0.0f) {
    if (dy > 0.0f) {
      Copy4(a, AxisZ());
      Copy4(b, AxisX());
    } else {
      const Vector4* x = AxisX();
      const Vector4* z = AxisZ();
      a->x = -x->x, a->y = -x->y, a->z = -x->z, a->w = x->w;
      b->x = -z->x, b->y = -z->y, b->z = -z->z, b->w = z->w;
    }
    return;
  }
  // pb is the Y axis less its part along dir and pa is pb cross dir, the same pair FUN_001861d0
  // stores in rows 1 and 0. dir must have unit length here too. pa is taken from the unscaled pb,
  // and each is normalised on its own afterwards.
  f32 pb[3] = {dy * -dx, -h, dz * -dy};
  f32 pa[3] = {dz * pb[1] - pb[2] * dy, dx * pb[2] - dz * pb[0], pb[0] * dy - pb[1] * dx};
  Scale3(pb, Reciprocal((pb[0] * pb[0] + pb[1] * pb[1]) + pb[2] * pb[2]));
  Scale3(pa, Reciprocal((pa[0] * pa[0] + pa[1] * pa[1]) + pa[2] * pa[2]));
  b->x = pb[0], b->y = pb[1], b->z = pb[2], b->w = 1.0f;
  a->x = pa[0], a->y = pa[1], a->z = pa[2], a->w = 1.0f;
}

void FUN_00185c10(Matrix4x4* m, const Vector4* f, const Vector4* t) {
  const f32 d = f->z * t->z + (f->x * t->x + f->y * t->y);
  const f32 fa[3] = {f->x, f->y, f->z}, ta[3] = {t->x, t->y, t->z};
  f32 n[3];
  Cross(fa, ta, n);
  const f32 c2 = n[2] * n[2] + (n[1] * n[1] + n[0] * n[0]);
  const f32 lf = f->z * f->z + (f->x * f->x + f->y * f->y);
  const f32 lt = t->z * t->z + (t->x * t->x + t->y * t->y);
  if (c2 > 0.0f) {
    // The cross product has length |f||t|·sin and the dot product is |f||t|·cos, so one factor g
    // turns both into sine and cosine for inputs of different lengths. f = (2, 0, 0), t = (0, 3,
    // 0): c2 = 36, g = 1/6, sine 1, cosine 0.
    const f32 g = Sqrt(1.0f / (lf * lt));
    const Vector4 axis = {n[0], n[1], n[2], 0.0f};
    FUN_001857e8_n32(m, &axis, 0, Sqrt(c2) * g, d * g);
    return;
  }
  // With no cross product, the sign of d separates same from opposite directions. Zero vectors and
  // NaN land here as well and give no turn.
  if (d * Abs(d) >= 0.0f || d != d) {
    InitIdentityMatrix(m);
    return;
  }
  f32 h[3];
  HalfTurnAxis(f, t, lf, lt, h);
  const f32 hx = h[0], hy = h[1], hz = h[2];
  // A half turn about a unit axis h is 2·h·hᵀ - I. h = (0, 1, 0) gives the diagonal -1, 1, -1.
  SetRow(m, 0, 2.0f * hx * hx - 1.0f, 2.0f * hx * hy, 2.0f * hx * hz, 0.0f);
  SetRow(m, 1, 2.0f * hx * hy, 2.0f * hy * hy - 1.0f, 2.0f * hy * hz, 0.0f);
  SetRow(m, 2, 2.0f * hx * hz, 2.0f * hy * hz, 2.0f * hz * hz - 1.0f, 0.0f);
  SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

void FUN_00187d78(Vector4* q, const Vector4* f, const Vector4* t) {
  const f32 fa[3] = {f->x, f->y, f->z}, ta[3] = {t->x, t->y, t->z};
  f32 n[3];
  Cross(fa, ta, n);
  const f32 c2 = n[2] * n[2] + (n[1] * n[1] + n[0] * n[0]);
  const f32 d = f->z * t->z + (f->x * t->x + f->y * t->y);
  const f32 lf = f->z * f->z + (f->x * f->x + f->y * f->y);
  const f32 lt = t->z * t->z + (t->x * t->x + t->y * t->y);
  if (c2 > 0.0f) {
    const f32 l = lf * lt;
    const f32 g = l > kLengthEps ? Sqrt(1.0f / l) : 0.0f;
    const f32 k = d * g;
    // Half-angle formulas from the cosine k: w = sqrt((1 + k) / 2) and the axis is scaled by
    // sqrt((1 - k) / 2). A right angle has k = 0, so both are about 0.7071.
    const f32 w = Sqrt(k * 0.5f + 0.5f);
    const f32 sh = Sqrt((1.0f - k) * 0.5f);
    const f32 e = c2 > kNormaliseEps ? 1.0f / Sqrt(c2) : 0.0f;
    const f32 se = sh * e;
    q->w = w;
    q->z = n[2] * se;
    q->x = n[0] * se;
    q->y = n[1] * se;
    return;
  }
  if (d * Abs(d) >= 0.0f || d != d) {
    q->x = 0.0f, q->y = 0.0f, q->z = 0.0f, q->w = 1.0f;
    return;
  }
  f32 h[3];
  HalfTurnAxis(f, t, lf, lt, h);
  // Half of a half turn has cosine 0 and sine 1, so the quaternion is the axis itself.
  q->x = h[0], q->y = h[1], q->z = h[2], q->w = 0.0f;
}

void FUN_00188670(s32* out, const Vector4* v, const Vector4* w, s32 i) {
  const s32 h = UnsignedAngle(v, w);
  // No turn and an exact half turn carry no sign, so the cross product is skipped.
  if (h == 0 || h == 32768) {
    *out = h;
    return;
  }
  const f32 va[3] = {v->x, v->y, v->z}, wa[3] = {w->x, w->y, w->z};
  f32 n[4];
  Cross(va, wa, n);
  // Fills the fourth slot so that i & 3 = 3 reads v's w.
  n[3] = v->w;
  if (Abs(n[2]) <= kZeroComponent && Abs(n[0]) <= kZeroComponent && Abs(n[1]) <= kZeroComponent) {
    *out = h < 16384 ? 0 : 32768;
    return;
  }
  // Component i of the cross product decides the sign. From +Z to +X with i = 1 it is +1, a
  // positive quarter turn; with i = 0 it is 0, and the result is 0 although the vectors differ.
  const f32 c = n[i & 3];
  *out = Abs(c) <= kZeroComponent ? 0 : c < 0.0f ? -h : h;
}

void FUN_0018e530(s32* out, const Vector4* v, const Vector4* w) { FUN_00188670(out, v, w, 0); }
void FUN_0018e560(s32* out, const Vector4* v, const Vector4* w) { FUN_00188670(out, v, w, 1); }

// Drops y and measures from +Z about the Y axis, so a v toward +X comes out positive.
void FUN_0018cfc0(s32* out, const Vector4* v) {
  const Vector4 forward = {0.0f, 0.0f, 1.0f, 1.0f};
  const Vector4 flat = {v->x, 0.0f, v->z, 1.0f};
  FUN_00188670(out, &forward, &flat, 1);
}

// Drops x and measures from +Z about the X axis. +Z cross +Y is -X, so a v that points up gives a
// negative angle.
void FUN_0018d028(s32* out, const Vector4* v) {
  const Vector4 forward = {0.0f, 0.0f, 1.0f, 1.0f};
  const Vector4 side = {0.0f, v->y, v->z, 1.0f};
  FUN_00188670(out, &forward, &side, 0);
}

void FUN_00188358(s32* out, const Vector4* v, const Vector4* w) {
  const s32 h = UnsignedAngle(v, w);
  if (h == 0 || h == 32768) {
    *out = h;
    return;
  }
  const f32 va[3] = {v->x, v->y, v->z}, wa[3] = {w->x, w->y, w->z};
  f32 n[3];
  Cross(va, wa, n);
  if (Abs(n[0]) <= kZeroComponent && Abs(n[1]) <= kZeroComponent && Abs(n[2]) <= kZeroComponent) {
    *out = h < 16384 ? 0 : 32768;
    return;
  }
  // No axis is passed in, so the first component that is not negligible gives the sign, tried in
  // the order y, x, z.
  const f32 c = Abs(n[1]) > kZeroComponent ? n[1] : Abs(n[0]) > kZeroComponent ? n[0] : n[2];
  *out = c < 0.0f ? -h : h;
}

QR_RETAIL_PORT(0x00185C10, FUN_00185c10);
QR_RETAIL_PORT(0x00185DF8, FUN_00185df8);
QR_RETAIL_PORT(0x001860B0, FUN_001860b0);
QR_RETAIL_PORT(0x001861D0, FUN_001861d0);
QR_RETAIL_PORT(0x00186398, FUN_00186398);
QR_RETAIL_PORT(0x00187D78, FUN_00187d78);
QR_RETAIL_PORT(0x00188160, FUN_00188160);
QR_RETAIL_PORT(0x00188358, FUN_00188358);
QR_RETAIL_PORT(0x00188670, FUN_00188670);
QR_RETAIL_PORT(0x0018CFC0, FUN_0018cfc0);
QR_RETAIL_PORT(0x0018D028, FUN_0018d028);
QR_RETAIL_PORT(0x0018E530, FUN_0018e530);
QR_RETAIL_PORT(0x0018E560, FUN_0018e560);
