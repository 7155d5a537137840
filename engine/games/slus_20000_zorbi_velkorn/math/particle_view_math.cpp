/*
 * Computes a particle block's distance, cull bits and view matrix in one call. Inputs are
 * normalised as they enter the arithmetic, and the offset between block and camera then supplies
 * both the distance and the direction of the shift. The box test depends only on the planes,
 * extents and position, and a culled block still gets its matrix.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/particle_view_math.h"

#include <cmath>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {
namespace {

float N(float x) { return VuNormalize(x); }
float Mul(float a, float b) { return vu::Product(a, b); }
float Add(float a, float b) { return vu::Sum(a, b); }
float Sub(float a, float b) { return vu::Difference(a, b); }

Vec4 MulBc(const Vec4& v, float s) { return {Mul(v[0], s), Mul(v[1], s), Mul(v[2], s), Mul(v[3], s)}; }
Vec4 MaddBc(const Vec4& a, const Vec4& v, float s) {
  Vec4 r;
  for (int i = 0; i < 4; ++i) r[i] = vu::MultiplyAdd(v[i], s, a[i]);
  return r;
}

// x M0 + y M1 + z M2 + w M3.
Vec4 Carry(const Mat4& m, float x, float y, float z, float w) {
  return MaddBc(MaddBc(MaddBc(MulBc(m[0], x), m[1], y), m[2], z), m[3], w);
}

// Compares the box's reach r along each plane normal with its centre's signed distance d. With r =
// 2, d = -5 gives -3 and -7, both negative, so the bit is set; d = -1 gives 1 and -3, so the box
// straddles the plane and stays.
uint32_t GroupFlags(const ParticleViewMath::PlaneGroup& g, const Vec4& e, const Vec4& p) {
  const Vec4 r = MaddBc(MaddBc(MulBc(g[0], e[0]), g[1], e[1]), g[2], e[2]);
  const Vec4 d = MaddBc(MaddBc(MaddBc(MulBc(g[3], p[0]), g[4], p[1]), g[5], p[2]), g[6], 1.0f);
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    volatile float near = r[i] + d[i];
    volatile float far = d[i] - r[i];
    if (std::signbit(near) && std::signbit(far)) bits |= 0x80u >> i;
  }
  return bits;
}

}  // namespace

ParticleViewMath::BlockResult ParticleViewMath::BlockView(const View& view, const Vec4& extents,
                                                          const Mat4& block, const Vec4& place, float scale,
                                                          bool keep) {
  // Must precede the arithmetic, since the square root and the division follow the thread's
  // rounding mode too.
  RoundingGuard guard;
  Vec4 c, p, d;
  for (int i = 0; i < 4; ++i) {
    c[i] = N(view.camera[i]);
    p[i] = N(place[i]);
    // The direction depends on keep, which is why u is added in one branch below and subtracted in
    // the other; both shift toward the camera.
    d[i] = keep ? Sub(c[i], p[i]) : Sub(p[i], c[i]);
  }
  BlockResult out;
  const float squared = Add(Add(Mul(d[0], d[0]), Mul(d[1], d[1])), Mul(d[2], d[2]));
  volatile float root = std::sqrt(std::fabs(squared));
  out.distance = Add(0.0f, N(root));  // a -0 becomes +0
  // Planes 4 and 5 share bits with planes 0 and 1, so a set bit does not identify a single plane.
  out.cull = GroupFlags(view.group0, extents, p) | GroupFlags(view.group1, extents, p);

  // At zero distance the largest finite float stands in for the reciprocal; multiplied by zero
  // differences, it gives no shift.
  const float inv = (FloatBits(out.distance) & 0x7FFFFFFFu) == 0
                        ? BitsFloat((FloatBits(out.distance) & 0x80000000u) | kMaxFloatBits)
                        : N(1.0f / out.distance);
  const float k = N(scale);
  const Vec4 u{Mul(Mul(inv, d[0]), k), Mul(Mul(inv, d[1]), k), Mul(Mul(inv, d[2]), k), Mul(d[3], k)};
  const Mat4& m = view.m;
  if (keep) {
    out.matrix = {m[0], m[1], m[2], Carry(m, u[0], u[1], u[2], p[3])};
  } else {
    for (int i = 0; i < 3; ++i) out.matrix[i] = Carry(m, block[i][0], block[i][1], block[i][2], block[i][3]);
    out.matrix[3] = Carry(m, Sub(p[0], u[0]), Sub(p[1], u[1]), Sub(p[2], u[2]), Sub(p[3], u[3]));
  }
  return out;
}

}  // namespace title
