/*
 * Works on matrices stored as sixteen floats in rows of four, with points as row vectors: axes sit
 * in rows 0 to 2 and the translation in m[12] to m[14]. Products, the underscore transforms and
 * the rigid inverse pass guest addresses to the VU0 imports, and in-place products go through a
 * local matrix. The general inverse is built here from triple products: FUN_0018e288 gives a 3×3
 * determinant, FUN_00183e48 uses it for minors and FUN_00183b60 combines them. No state is kept
 * between calls.
 */
#include "game/core/math/matrix.h"

#include "game/platform/math_imports.h"
#include "game/platform/ports.h"

using namespace gm;

namespace gm {
// Either result has a zero dot product with the input: -3y·x + 3x·y, or 3z·y - 3y·z. The length is
// not normalised; (1, 2, 0) gives (-6, 3, 0).
void Perpendicular(f32 x, f32 y, f32 z, Vector4* dst) {
  // The test keeps the result from vanishing. The else branch has z nonzero, so its y is nonzero,
  // and an input along y alone lands here and gives (-3y, 0, 0).
  if (x * x >= z * z) {
    dst->x = -(3.0f * y);
    dst->y = 3.0f * x;
    dst->z = 0.0f;
  } else {
    dst->x = 0.0f;
    dst->y = 3.0f * z;
    dst->z = -(3.0f * y);
  }
  dst->w = 1.0f;
}
}  // namespace gm

static Vector4* Row(Matrix4x4* m, int i) { return reinterpret_cast<Vector4*>(&m->m[4 * i]); }

// Rows are written in order, so a later source that points at an earlier row of m reads the new
// values. The w of each source fills column 3.
void FUN_0018c1c0(Matrix4x4* m, const Vector4* r0, const Vector4* r1, const Vector4* r2,
                  const Vector4* r3) {
  Copy4(Row(m, 0), r0);
  Copy4(Row(m, 1), r1);
  Copy4(Row(m, 2), r2);
  Copy4(Row(m, 3), r3);
}

// The transpose of what FUN_0018c1c0 builds from the same vectors: component n of vector j lands
// at m[4n + j], so c1->z goes to m[9].
void FUN_0018c1e8(Matrix4x4* m, const Vector4* c0, const Vector4* c1, const Vector4* c2,
                  const Vector4* c3) {
  const Vector4* c[4] = {c0, c1, c2, c3};
  for (int j = 0; j < 4; ++j) {
    m->m[0 + j] = c[j]->x;
    m->m[4 + j] = c[j]->y;
    m->m[8 + j] = c[j]->z;
    m->m[12 + j] = c[j]->w;
  }
}

// The w of each source is ignored. Column 3 and the last row get the frame of a pure 3×3 part, so
// any earlier translation in m is lost.
void FUN_0018d3f0(Matrix4x4* m, const Vector4* a, const Vector4* b, const Vector4* c) {
  const Vector4* r[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    m->m[4 * i + 0] = r[i]->x;
    m->m[4 * i + 1] = r[i]->y;
    m->m[4 * i + 2] = r[i]->z;
    m->m[4 * i + 3] = 0.0f;
  }
  m->m[12] = 0.0f;
  m->m[13] = 0.0f;
  m->m[14] = 0.0f;
  m->m[15] = 1.0f;
}

void FUN_002c6890(Matrix4x4* m) {
  CopyMatrix(m, reinterpret_cast<const Matrix4x4*>(qr::guest::RetailMatrix()));
}

void InitIdentityMatrix(Matrix4x4* m) { orve_vu0_init_identity_matrix(GuestAddress(m)); }

// Leaves the axes and m[15] alone; v->w is not used.
void FillPosition(Matrix4x4* m, const Vector4* v) {
  m->m[12] = v->x;
  m->m[13] = v->y;
  m->m[14] = v->z;
}

Vector4* FUN_0018e080(Vector4* dst, const Vector4* src) {
  Copy4(dst, src);
  return dst;
}

Vector4* MovePositionFromPos2ToPos1(Vector4* dst, const Vector4* src) {
  // Both addresses are rounded down to a multiple of 16 before the copy, so 0x1008 is accessed at
  // 0x1000. The returned pointer is still the dst that was passed.
  Copy4(GuestPointer<Vector4>(GuestAddress(dst) & ~15u),
        GuestPointer<const Vector4>(GuestAddress(src) & ~15u));
  return dst;
}

Vector4* GetPositionFromRTS(Vector4* base, s32 i) {
  // Elements are 16 bytes apart, so i = 3 is 48 bytes past base. There is no range check on i.
  return GuestPointer<Vector4>(GuestAddress(base) + 16u * static_cast<u32>(i));
}

u16* MoveShortFromS2toS1(u16* dst, const u16* src) {
  *dst = *src;
  return dst;
}

u8* ContactMessage_Construct(u8* record) {
  Copy4(reinterpret_cast<Vector4*>(record),
        reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox()));
  *reinterpret_cast<u32*>(record + 16) = 0;
  record[20] = 0;
  return record;
}

static void Swap(Matrix4x4* m, int a, int b) {
  const f32 t = m->m[a];
  m->m[a] = m->m[b];
  m->m[b] = t;
}

// Swaps entry (i, j) with (j, i) in place. Only n = 4 includes the last row and column; any other
// n transposes the 3×3 part and leaves the translation where it is.
void FUN_0018c510(Matrix4x4* m, s32 n) {
  Swap(m, 1, 4);
  Swap(m, 2, 8);
  Swap(m, 6, 9);
  if (n == 4) {
    Swap(m, 3, 12);
    Swap(m, 7, 13);
    Swap(m, 11, 14);
  }
}

// dst must not be src: writing dst->m[1] would destroy the value later needed for dst->m[4]. Here
// 3 is the special value and any other n means a full transpose, the reverse of the test in
// FUN_0018c510.
void FUN_0018c588(const Matrix4x4* src, s32 n, Matrix4x4* dst) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) dst->m[4 * i + j] = src->m[4 * j + i];
  if (n == 3) {
    // The translation of src is dropped, not moved into column 3.
    ClearFrame(dst);
  } else {
    for (int i = 0; i < 3; ++i) {
      dst->m[4 * i + 3] = src->m[12 + i];
      dst->m[12 + i] = src->m[4 * i + 3];
    }
    dst->m[15] = src->m[15];
  }
}

void MultiplyMatrices(const Matrix4x4* a, const Matrix4x4* b, Matrix4x4* dst) {
  orve_vu0_multiply_matrices(GuestAddress(a), GuestAddress(b), GuestAddress(dst));
}

// The product is formed in t so that the import's output never overlaps its inputs. FUN_0018d5b8
// does the same with the operands in the other order.
void MultiplyMatByMat(Matrix4x4* m, const Matrix4x4* a) {
  Matrix4x4 t;
  orve_vu0_multiply_matrices(GuestAddress(m), GuestAddress(a), GuestAddress(&t));
  CopyMatrix(m, &t);
}

void FUN_0018d5b8(Matrix4x4* m, const Matrix4x4* a) {
  Matrix4x4 t;
  MultiplyMatrices(a, m, &t);
  CopyMatrix(m, &t);
}

void MultiplyMatrixByVector(const Matrix4x4* m, const Vector4* v, Vector4* dst) {
  orve_vu0_transform_point(GuestAddress(m), GuestAddress(v), GuestAddress(dst));
}

void TransformVector_(const Matrix4x4* m, const Vector4* v, Vector4* dst) {
  orve_vu0_rotate_vector(GuestAddress(m), GuestAddress(v), GuestAddress(dst));
}

// v and m are fully read before dst is written, so dst may be v. The w of dst is left as it was.
// With identity axes and translation (10, 0, 0), (1, 2, 3) becomes (11, 2, 3).
void TransformPoint(Vector4* dst, const Vector4* v, const Matrix4x4* m) {
  const f32 x = v->x, y = v->y, z = v->z;
  f32 r[3];
  for (int k = 0; k < 3; ++k)
    r[k] = m->m[12 + k] + ((x * m->m[k] + y * m->m[4 + k]) + z * m->m[8 + k]);
  dst->x = r[0];
  dst->y = r[1];
  dst->z = r[2];
}

// As TransformPoint but without row 3, so a translation has no effect on a direction.
void TransformVector(Vector4* dst, const Vector4* v, const Matrix4x4* m) {
  const f32 x = v->x, y = v->y, z = v->z;
  f32 r[3];
  for (int k = 0; k < 3; ++k) r[k] = (x * m->m[k] + y * m->m[4 + k]) + z * m->m[8 + k];
  dst->x = r[0];
  dst->y = r[1];
  dst->z = r[2];
}

// Reads four matrix entries and passes y and w through. It equals TransformVector in x, y and z
// when m leaves y alone: m[1], m[4], m[6] and m[9] are 0 and m[5] is 1.
void FUN_0018c650(const Matrix4x4* m, const Vector4* v, Vector4* dst) {
  const f32 x = v->x, y = v->y, z = v->z, w = v->w;
  dst->x = x * m->m[0] + z * m->m[8];
  dst->y = y;
  dst->z = x * m->m[2] + z * m->m[10];
  dst->w = w;
}

void AddMatrixPosition(const Matrix4x4* m, const Vector4* v, Vector4* dst) {
  const f32 w = v->w;
  dst->x = m->m[12] + v->x;
  dst->y = m->m[13] + v->y;
  dst->z = m->m[14] + v->z;
  dst->w = w;
}

// v is turned by m before being added to the translation, so it is a step measured in m's own
// frame. The turn happens in a copy and the caller's v keeps its value.
void MoveAlongAxes(Matrix4x4* m, const Vector4* v) {
  Vector4 t;
  Copy4(&t, v);
  TransformVector_(m, &t, &t);
  m->m[12] = m->m[12] + t.x;
  m->m[13] = m->m[13] + t.y;
  m->m[14] = m->m[14] + t.z;
}

void TransformPlaneInPlace(Vector4* plane, const Matrix4x4* m) {
  // The constant is saved first because the rotation writes over the plane vector.
  const f32 d = plane->w;
  TransformVector_(m, plane, plane);
  // For planes written as n·p + w = 0 and a rigid m, moving the points by t lowers w by n·t, using
  // the turned normal. The plane y = 2 is (0, 1, 0, -2); raised by 5 its w becomes -7, which is y
  // = 7.
  plane->w = d - ((plane->x * m->m[12] + plane->y * m->m[13]) + plane->z * m->m[14]);
}

// Scales row i by component i, which acts before m does; the translation keeps its value.
void FUN_001844d8(Matrix4x4* m, const Vector4* s) {
  const f32 k[3] = {s->x, s->y, s->z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->m[4 * i + j] = m->m[4 * i + j] * k[i];
}

// Scales column j by component j in all four rows, which acts after m does. With s->x = 2 a
// translation x of 5 becomes 10, where FUN_001844d8 would leave 5.
void FUN_00184570(Matrix4x4* m, const Vector4* s) {
  const f32 k[3] = {s->x, s->y, s->z};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) m->m[4 * i + j] = m->m[4 * i + j] * k[j];
}

// Builds the outer product: entry (i, j) is s[i]·v[j]. With s = (1, 2, 3) and v = (4, 5, 6), m[6]
// is 2·6 = 12. Both vectors are read before m is written.
void FUN_0018d728(Matrix4x4* m, const Vector4* s, const Vector4* v) {
  const f32 k[3] = {s->x, s->y, s->z};
  const f32 x = v->x, y = v->y, z = v->z;
  for (int i = 0; i < 3; ++i) {
    m->m[4 * i + 0] = x * k[i];
    m->m[4 * i + 1] = y * k[i];
    m->m[4 * i + 2] = z * k[i];
    m->m[4 * i + 3] = 0.0f;
  }
  m->m[12] = 0.0f;
  m->m[13] = 0.0f;
  m->m[14] = 0.0f;
  m->m[15] = 1.0f;
}

void FUN_0018d530_n32(Matrix4x4* m, f32 k) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->m[4 * i + j] = m->m[4 * i + j] * k;
}

void FUN_0018d490(Matrix4x4* m, const Matrix4x4* a) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->m[4 * i + j] = m->m[4 * i + j] + a->m[4 * i + j];
}

// Adds k times the identity; a zero flag limits that to the 3×3 part and keeps m[15].
void FUN_0018d4e8_n32(Matrix4x4* m, s32 flag, f32 k) {
  m->m[0] = m->m[0] + k;
  m->m[5] = m->m[5] + k;
  m->m[10] = m->m[10] + k;
  if (flag != 0) m->m[15] = m->m[15] + k;
}

void FUN_002c6fb0_n32(Vector4* dst, const Vector4* src, f32 k) {
  dst->x = src->x * k;
  dst->y = src->y * k;
  dst->z = src->z * k;
}

void FUN_002c6fd8(Vector4* dst, const Vector4* a, const Vector4* b) {
  dst->x = a->x - b->x;
  dst->y = a->y - b->y;
  dst->z = a->z - b->z;
}

f32 FUN_001a0058(const Vector4* a, const Vector4* b) {
  return (a->x * b->x + a->y * b->y) + a->z * b->z;
}

// The squared distance, so limits compared with it must be squared too: (3, 4, 0) against the
// origin gives 25.
f32 FUN_0018f388(const Vector4* a, const Vector4* b) {
  const f32 dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return (dx * dx + dy * dy) + dz * dz;
}

// eps bounds the squared length, not the length. (0, 3, 4) has s = 25 and gives 0.2; at or below
// eps the factor is 0, so scaling by it collapses the vector to zero.
f32 RSQRT_n32(const Vector4* v, f32 eps) {
  const f32 s = LengthSquared3(v);
  if (eps < s) return 1.0f / Sqrt(s);
  if (s != s) return s;  // a NaN length gives a NaN result
  return 0.0f;
}

// Counts w as well, and unlike RSQRT_n32 takes eps as a length and squares it: eps = 0.01 compares
// against 0.0001. Short vectors get the caller's fallback.
f32 FUN_0011c028_n32(const Vector4* v, f32 fallback, f32 eps) {
  const f32 s = LengthSquared3(v) + v->w * v->w;
  if (eps * eps < s) return 1.0f / Sqrt(s);
  // NaN fails the comparison above, so without this test it would return as the fallback.
  if (s != s) return s;
  return fallback;
}

// Valid for a rotation plus translation only; a matrix with scale or shear needs FUN_00183b60.
void VuInvertRigidInPlace(Matrix4x4* m) { orve_vu0_invert_rigid_in_place(GuestAddress(m)); }

// Forms b×c, then multiplies it by a component by component. The sum is the determinant of the 3×3
// matrix with rows a, b, c, so the X, Y, Z unit axes give 1. out may be null.
f32 FUN_0018e288(const Vector4* a, const Vector4* b, const Vector4* c, Vector4* out) {
  const f32 kx = b->y * c->z - b->z * c->y;
  const f32 ky = b->z * c->x - b->x * c->z;
  const f32 kz = b->x * c->y - b->y * c->x;
  const f32 px = a->x * kx, py = a->y * ky, pz = a->z * kz;
  if (out) {
    out->x = px;
    out->y = py;
    out->z = pz;
    out->w = 1.0f;
  }
  return pz + (py + px);
}

// The triple product of the x, y, z of three rows of m.
static f32 RowTriple(const Matrix4x4* m, int r0, int r1, int r2) {
  return FUN_0018e288(reinterpret_cast<const Vector4*>(&m->m[4 * r0]),
                      reinterpret_cast<const Vector4*>(&m->m[4 * r1]),
                      reinterpret_cast<const Vector4*>(&m->m[4 * r2]), nullptr);
}

// The minor of entry e: the determinant left after removing row e / 4 and column e % 4. e = 6
// removes row 1 and column 2. The sign of the cofactor is left to the caller, and an index above
// 15 gives 0.
f32 FUN_00183e48(const Matrix4x4* m, s32 e) {
  if (e > 15) return 0.0f;
  const s32 r = e / 4, c = e % 4;
  Vector4 rows[3];
  int out = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == r) continue;
    f32 v[4] = {0, 0, 0, 0};
    int k = 0;
    // k closes the gap left by the skipped column, so the kept three land in v[0] to v[2].
    for (int j = 0; j < 4; ++j)
      if (j != c) v[k++] = m->m[4 * i + j];
    rows[out].x = v[0];
    rows[out].y = v[1];
    rows[out].z = v[2];
    rows[out].w = 0.0f;
    ++out;
  }
  return FUN_0018e288(&rows[0], &rows[1], &rows[2], nullptr);
}

// Inverts by cofactors over the determinant. dst must be a separate matrix, since src is still
// read after dst is partly written. For diag(2, 4, 5, 1) d is 40, the first minor is 20 and the
// first entry becomes 0.5.
void FUN_00183b60(const Matrix4x4* src, s32 n, Matrix4x4* dst) {
  f32 d, m03 = 0, m13 = 0, m23 = 0, m33 = 0;
  if (n == 3) {
    d = RowTriple(src, 0, 1, 2);
  } else {
    m03 = RowTriple(src, 1, 2, 3);
    m13 = RowTriple(src, 0, 2, 3);
    m23 = RowTriple(src, 0, 1, 3);
    m33 = RowTriple(src, 0, 1, 2);
    // Expansion along column 3 with alternating signs; the four minors are reused below for the
    // last row.
    d = ((m13 * src->m[7] - m03 * src->m[3]) - m23 * src->m[11]) + m33 * src->m[15];
  }
  // A singular matrix leaves dst untouched and nothing is reported. Only an exact zero counts; a
  // tiny determinant is still divided by.
  if (d == 0.0f) return;
  const f32 r = 1.0f / d;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The index is transposed (row j, column i), as the inverse needs. The minor spans the full
      // 4×4, so with n = 3 column 3 of src must be (0, 0, 0, 1) for it to reduce to the 2×2 minor.
      f32 minor = FUN_00183e48(src, 4 * j + i);
      if ((i + j) & 1) minor = -minor;
      dst->m[4 * i + j] = r * minor;
    }
  if (n == 3) {
    ClearFrame(dst);
  } else {
    // Column 3 of the inverse comes from the minors of row 3, with the same alternating signs as
    // the loop.
    dst->m[3] = r * -FUN_00183e48(src, 12);
    dst->m[7] = r * FUN_00183e48(src, 13);
    dst->m[11] = r * -FUN_00183e48(src, 14);
    dst->m[12] = -m03 * r;
    dst->m[13] = m13 * r;
    dst->m[14] = -m23 * r;
    dst->m[15] = m33 * r;
  }
}

void FUN_0018e420(Vector4* v, const Vector4* n, s32 unit) { FUN_0018e310_n32(v, n, unit, 0.0f); }

// Subtracts (1 - k) of v's component along n. For v = (3, 4, 0) and n = (0, 1, 0), k = 0 gives (3,
// 0, 0), k = 1 changes nothing and k = -1 mirrors to (3, -4, 0). A nonzero unit promises that n
// has length 1.
void FUN_0018e310_n32(Vector4* v, const Vector4* n, s32 unit, f32 k) {
  f32 h = (v->x * n->x + v->y * n->y) + v->z * n->z;
  if (h == 0.0f) return;
  if (unit == 0) {
    const f32 q = LengthSquared3(n);
    // n enters the product twice, so dividing once by its squared length replaces normalising it
    // and needs no square root. A near-zero n makes h zero and v keeps its value.
    h = q > kNormaliseEps ? h * (1.0f / q) : 0.0f;
  }
  const f32 share = 1.0f - k;  // k = 0 removes the whole component (1·n.c is n.c exactly)
  v->z = v->z - (share * n->z) * h;
  v->y = v->y - (share * n->y) * h;
  v->x = v->x - (share * n->x) * h;
}

s32 PerpendicularOf(const Vector4* v, Vector4* dst) {
  // Written as a negated comparison so that a NaN length also takes this path. The caller then
  // gets v itself and 0.
  if (!(LengthSquared3(v) > kPerpendicularEps)) {
    Copy4(dst, v);
    return 0;
  }
  Perpendicular(v->x, v->y, v->z, dst);
  return 1;
}

// Sorts the axis indices by signed component, largest in pi and smallest in pk. (1, 5, 3) gives 1,
// 2, 0. Magnitude plays no part, so -9 ranks below 1; three equal components give 0, 2, 1.
void FUN_0018cf08(const Vector4* v, s32* pi, s32* pj, s32* pk) {
  const f32 c[3] = {v->x, v->y, v->z};
  s32 i = 0, k = 1, j = 2;
  if (c[0] < c[1]) {
    i = 1;
    k = 0;
  }
  if (c[i] < c[2]) {
    j = i;
    i = 2;
  } else if (c[2] < c[k]) {
    j = k;
    k = 2;
  } else {
    j = 2;
  }
  *pi = i;
  *pj = j;
  *pk = k;
}

// Solves a·x² + b·x + c = 0 and returns how many entries of out hold roots. For 1, -3, 2: e = 1, q
// = 2 and the roots are 2 and 1. A double root is stored twice and counted as 2.
s32 SolveQuadratic(f32* out, f32 a, f32 b, f32 c) {
  const f32 e = b * b + (c * -4.0f) * a;
  if (e < 0.0f) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    return 0;
  }
  // The root takes the sign of b, so the two terms never cancel and lose precision. The second
  // root follows from the product of the roots, c / a.
  const f32 q = b >= 0.0f ? (Sqrt(e) + b) * -0.5f : (b - Sqrt(e)) * -0.5f;
  s32 count = 0;
  // With a = 0 this is skipped and c / q gives the linear root -c / b. When q is 0 as well, no
  // root is stored.
  if (a != 0.0f) out[count++] = q / a;
  if (q != 0.0f) out[count++] = c / q;
  return count;
}

f32 PositivePart(f32 a, f32 b) {
  if (a > 0.0f) return a;
  // For finite b the result is still a zero, but its sign depends on b.
  if (a == 0.0f) return a * b;
  return 0.0f;
}

// The smallest power of two not below n, up to the bound: 5 gives 8, 8 gives 8, and 1 or less
// gives 1.
s32 FUN_002c6d70(s32 n) {
  // Bounded at 2^30: a larger n would double the signed word past 2^31 and never end.
  s32 p = 1;
  while (p < n && p < 0x40000000) p = p + p;
  return p;
}

QR_RETAIL_PORT(0x0011BFA0, RSQRT_n32);
QR_RETAIL_PORT(0x0011C028, FUN_0011c028_n32);
QR_RETAIL_PORT(0x0011C1E8, ContactMessage_Construct);
QR_RETAIL_PORT(0x00183B60, FUN_00183b60);
QR_RETAIL_PORT(0x00183E48, FUN_00183e48);
QR_RETAIL_PORT(0x001844D8, FUN_001844d8);
QR_RETAIL_PORT(0x00184570, FUN_00184570);
QR_RETAIL_PORT(0x0018C1C0, FUN_0018c1c0);
QR_RETAIL_PORT(0x0018C1E8, FUN_0018c1e8);
QR_RETAIL_PORT(0x0018C510, FUN_0018c510);
QR_RETAIL_PORT(0x0018C588, FUN_0018c588);
QR_RETAIL_PORT(0x0018C650, FUN_0018c650);
QR_RETAIL_PORT(0x0018C6D8, MoveAlongAxes);
QR_RETAIL_PORT(0x0018C740, AddMatrixPosition);
QR_RETAIL_PORT(0x0018CA78, SolveQuadratic);
QR_RETAIL_PORT(0x0018CBC8, PositivePart);
QR_RETAIL_PORT(0x0018CF08, FUN_0018cf08);
QR_RETAIL_PORT(0x0018D3F0, FUN_0018d3f0);
QR_RETAIL_PORT(0x0018D490, FUN_0018d490);
QR_RETAIL_PORT(0x0018D4E8, FUN_0018d4e8_n32);
QR_RETAIL_PORT(0x0018D530, FUN_0018d530_n32);
QR_RETAIL_PORT(0x0018D570, MultiplyMatByMat);
QR_RETAIL_PORT(0x0018D5B8, FUN_0018d5b8);
QR_RETAIL_PORT(0x0018D728, FUN_0018d728);
QR_RETAIL_PORT(0x0018DB18, TransformPlaneInPlace);
QR_RETAIL_PORT(0x0018E080, FUN_0018e080);
QR_RETAIL_PORT(0x0018E1D0, PerpendicularOf);
QR_RETAIL_PORT(0x0018E288, FUN_0018e288);
QR_RETAIL_PORT(0x0018E310, FUN_0018e310_n32);
QR_RETAIL_PORT(0x0018E420, FUN_0018e420);
QR_RETAIL_PORT(0x0018EC48, TransformVector_);
QR_RETAIL_PORT(0x0018EC80, MultiplyMatrixByVector);
QR_RETAIL_PORT(0x0018ED00, InitIdentityMatrix);
QR_RETAIL_PORT(0x0018ED30, MultiplyMatrices);
QR_RETAIL_PORT(0x0018EF98, VuInvertRigidInPlace);
QR_RETAIL_PORT(0x0018F388, FUN_0018f388);
QR_RETAIL_PORT(0x001A0058, FUN_001a0058);
QR_RETAIL_PORT(0x002C6890, FUN_002c6890);
QR_RETAIL_PORT(0x002C6D70, FUN_002c6d70);
QR_RETAIL_PORT(0x002C6FB0, FUN_002c6fb0_n32);
QR_RETAIL_PORT(0x002C6FD8, FUN_002c6fd8);
