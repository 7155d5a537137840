// Two sized bodies of which one is an ellipsoid (body_pairs.h): the overlap test through the
// ellipsoids' contact function F(l) = l (1 - l) r' [(1 - l) I + l Q]^-1 r', whose maximum over [0,
// 1] is at most 1 exactly when they overlap, found by a coarse search and refined by the minimiser
// on -F; and the pair's pushes and response. The work record is this file's own; everything is
// computed in A's axes (r' and Q carried into A's unit-sphere frame), which gives the same values
// as the world orientation.
#include "game/camera/nearest_search.h"
#include "game/core/math/matrix.h"
#include "game/physics/body_math.h"
#include "game/physics/body_pairs.h"
#include "game/physics/contact_response.h"
#include "game/platform/platform_math.h"
#include "game/platform/ports.h"

namespace {

constexpr gm::FloatConstant kOtherShare{0x3F000347u};   // 0.50005
constexpr gm::FloatConstant kFirstStep{0x3D9D89D9u};    // 1/13
constexpr gm::FloatConstant kTolerance{0x3851B717u};    // 5e-5
constexpr u32 kCoarseSteps = 12;
constexpr s32 kRefineIterations = 16;

f32 Max3(const Vector4& v) {
  f32 m = v.x;
  if (v.y > m) m = v.y;
  if (v.z > m) m = v.z;
  return m;
}
f32 Min3(const Vector4& v) {
  f32 m = v.x;
  if (v.y < m) m = v.y;
  if (v.z < m) m = v.z;
  return m;
}
const f32* Row(const Matrix4x4* m, u32 i) { return &m->m[4 * i]; }
f32 Dot(const f32* a, const f32* b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

}  // namespace

// The pair's work values: A's reciprocal and B's squared semi-axes with their pair products (y z,
// z x, y x), the direction n (in A's axes), the scale s, Q less trace(Q) I, adj Q, trace(Q), the
// second invariant and det Q.
struct EllipsoidPairWork {
  f32 inverse_a[3];
  f32 squared_b[3];
  f32 pairs_a[3];
  f32 pairs_b[3];
  f32 n[3];
  f32 s;
  f32 q[3][3];
  f32 adj[3][3];
  f32 trace;
  f32 sigma2;
  f32 det;
};

void FUN_00292500(EllipsoidPairWork* w) {
  const f32* a = w->inverse_a;
  const f32* b = w->squared_b;
  w->pairs_a[0] = a[1] * a[2];
  w->pairs_a[1] = a[2] * a[0];
  w->pairs_a[2] = a[1] * a[0];
  w->pairs_b[0] = b[1] * b[2];
  w->pairs_b[1] = b[2] * b[0];
  w->pairs_b[2] = b[1] * b[0];
}

// With K = A's unit-sphere map in A's axes (row i: R_i. / a_i), Q = K diag(b^2) K^T; its adjugate
// is diag(pairs_a) R diag(pairs_b) R^T diag(pairs_a), R being a rotation.
void FUN_00292598(EllipsoidPairWork* w, const Matrix4x4* ma, const Matrix4x4* mb) {
  f32 r[3][3];
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) r[i][j] = Dot(Row(ma, i), Row(mb, j));
  const f32* ia = w->inverse_a;
  const f32* b2 = w->squared_b;
  f32 q[3][3];
  for (u32 i = 0; i < 3; ++i)
    for (u32 l = 0; l < 3; ++l) {
      q[i][l] =
          ((b2[0] * r[i][0] * r[l][0] + b2[1] * r[i][1] * r[l][1]) + b2[2] * r[i][2] * r[l][2]) *
          (ia[i] * ia[l]);
      w->adj[i][l] = ((w->pairs_b[0] * r[i][0] * r[l][0] + w->pairs_b[1] * r[i][1] * r[l][1]) +
                      w->pairs_b[2] * r[i][2] * r[l][2]) *
                     (w->pairs_a[i] * w->pairs_a[l]);
    }
  w->trace = (q[0][0] + q[1][1]) + q[2][2];
  w->sigma2 = (w->adj[0][0] + w->adj[1][1]) + w->adj[2][2];
  const f32 b = (b2[0] * b2[1]) * b2[2], a = (ia[0] * ia[1]) * ia[2];
  w->det = b * (a * a);
  for (u32 i = 0; i < 3; ++i) {
    for (u32 l = 0; l < 3; ++l) w->q[i][l] = q[i][l];
    w->q[i][i] = w->q[i][i] - w->trace;
  }
}
QR_RETAIL_PORT(0x00292598, FUN_00292598);

f32 FUN_00290d38_n32(EllipsoidPairWork* w, f32 l) {
  const f32 m = 1.0f - l;
  const f32 det = ((m * m * m + m * m * l * w->trace) + m * l * l * w->sigma2) + l * l * l * w->det;
  f32 z[3];
  for (u32 i = 0; i < 3; ++i) {
    const f32 adj_n = Dot(w->adj[i], w->n);
    const f32 q_n = Dot(w->q[i], w->n);
    z[i] = ((m * m * w->n[i] + l * l * adj_n) - l * m * q_n) * m / det;
  }
  return l * Dot(z, w->n);
}
QR_RETAIL_PORT(0x00290D38, FUN_00290d38_n32);

f32 FUN_002924e0_n32(s32 work, f32 l) {
  return -FUN_00290d38_n32(GuestPointer<EllipsoidPairWork>(static_cast<u32>(work)), l);
}

s32 FUN_002913a8(EllipsoidPairWork* w, Vector4* t, const Matrix4x4* ma, const f32* ea,
                 const Vector4* r, s32 coincident) {
  f32 l = kFirstStep, step = kFirstStep, best = -1.0f, best_l = kFirstStep;
  for (u32 i = 0; i < kCoarseSteps; ++i) {
    const f32 f = FUN_00290d38_n32(w, l);
    if (f > best) {
      if (f * w->s > 1.0f) return 1;
      best = f;
      best_l = l;
    } else {
      l = l - step;
      step = -0.5f * step;
    }
    if (i + 1 < kCoarseSteps) l = l + step;
  }
  BrentSearch search{};
  search.limit = kRefineIterations;
  search.absolute_tolerance = kTolerance;
  search.relative_tolerance = kTolerance;
  search.lower = 0.0f;
  search.upper = 1.0f;
  f32 x = best_l, fx = 0.0f;
  FindMinimum(&search, static_cast<s32>(GuestAddress(w)), &FUN_002924e0_n32, &x, &fx, 0);
  const f32 fmax = -fx;
  if (w->s * fmax > 1.0f) return 1;
  if (coincident == 0) {
    const f32 k = Platform::Math::DivideBySquareRoot(1.0f, w->s * fmax * (1.0f - kTolerance));
    *t = Vector4{r->x * k, r->y * k, r->z * k, 1.0f};
    return 0;
  }
  const f32 k = Platform::Math::DivideBySquareRoot(1.0f, fmax);
  Vector4 out{0.0f, 0.0f, 0.0f, 1.0f};
  for (u32 i = 0; i < 3; ++i) {
    const f32* u = Row(ma, i);
    const f32 c = ea[i] * w->n[i];
    out.x = out.x + u[0] * c;
    out.y = out.y + u[1] * c;
    out.z = out.z + u[2] * c;
  }
  *t = Vector4{out.x * k, out.y * k, out.z * k, 1.0f};
  return 0;
}
QR_RETAIL_PORT(0x002913A8, FUN_002913a8);

s32 FUN_00290f28(EllipsoidPairWork* w, Vector4* t, const Matrix4x4* ma, const Vector4* ea,
                 const Matrix4x4* mb, const Vector4* eb) {
  *t = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 r{mb->m[12] - ma->m[12], mb->m[13] - ma->m[13], mb->m[14] - ma->m[14], 1.0f};
  const f32 reach = Max3(*ea) + Max3(*eb);
  if (gm::LengthSquared3(&r) > reach * reach) return 0;
  const f32 a[3] = {ea->x, ea->y, ea->z}, b[3] = {eb->x, eb->y, eb->z};
  for (u32 i = 0; i < 3; ++i) {
    w->inverse_a[i] = 1.0f / a[i];
    w->squared_b[i] = b[i] * b[i];
  }
  FUN_00292500(w);
  FUN_00292598(w, ma, mb);
  const f32 rv[3] = {r.x, r.y, r.z};
  f32 local[3];
  for (u32 i = 0; i < 3; ++i) local[i] = Dot(Row(ma, i), rv) / a[i];
  const f32 s = Dot(local, local);
  s32 coincident = 0;
  if (s > gm::kNormaliseEps) {
    const f32 k = 1.0f / gm::Sqrt(s);
    for (u32 i = 0; i < 3; ++i) w->n[i] = local[i] * k;
    w->s = s;
  } else {
    const f32* up = &gm::AxisY()->x;
    for (u32 i = 0; i < 3; ++i) w->n[i] = Dot(Row(ma, i), up);
    const f32 bmin = Min3(*eb);
    w->s = (bmin * bmin < 1.0f ? bmin * bmin : 1.0f) * gm::kNormaliseEps;
    coincident = 1;
  }
  return FUN_002913a8(w, t, ma, a, &r, coincident) == 0 ? 1 : 0;
}

s32 FUN_0028ea70(SizedBody* a, SizedBody* b) {
  const Vector4 ea{a->size * a->proportions[0], a->size * a->proportions[1],
                   a->size * a->proportions[2], 1.0f};
  const Vector4 eb{b->size * b->proportions[0], b->size * b->proportions[1],
                   b->size * b->proportions[2], 1.0f};
  EllipsoidPairWork work{};
  Vector4 t{};
  if (FUN_00290f28(&work, &t, &a->base.rigid.body_to_world, &ea, &b->base.rigid.body_to_world,
                   &eb) == 0)
    return 0;
  const Vector4 pa = *DynamicBodyPosition(&a->base), pb = *DynamicBodyPosition(&b->base);
  const Vector4 g{pa.x + t.x - pb.x, pa.y + t.y - pb.y, pa.z + t.z - pb.z, 1.0f};
  const Vector4 back{-g.x, -g.y, -g.z, 1.0f};
  FUN_0028dca8(&a->base, &back);
  const Vector4 on{g.x * kOtherShare, g.y * kOtherShare, g.z * kOtherShare, 1.0f};
  FUN_0028dca8(&b->base, &on);
  const Vector4 qa = *DynamicBodyPosition(&a->base), qb = *DynamicBodyPosition(&b->base);
  const Vector4 q{(qa.x + qb.x) * 0.5f, (qa.y + qb.y) * 0.5f, (qa.z + qb.z) * 0.5f, 1.0f};
  const f32 k = RSQRT_n32(&g, gm::kNormaliseEps);
  const Vector4 n{g.x * k, g.y * k, g.z * k, 1.0f};
  BodyContactDrag(&a->base);
  BodyContactDrag(&b->base);
  FUN_0028c668(&a->base, &q, &n, &b->base);
  BodyTouchMark(&a->base, b->base.owner, 0);
  BodyTouchMark(&b->base, a->base.owner, 0);
  return 1;
}

QR_RETAIL_PORT(0x0028EA70, FUN_0028ea70);
QR_RETAIL_PORT(0x00290F28, FUN_00290f28);
QR_RETAIL_PORT(0x002924E0, FUN_002924e0_n32);
QR_RETAIL_PORT(0x00292500, FUN_00292500);
