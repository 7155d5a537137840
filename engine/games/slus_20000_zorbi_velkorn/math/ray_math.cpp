#include "engine/games/slus_20000_zorbi_velkorn/math/ray_math.h"

#include <cmath>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {
namespace {

float N(float x) { return VuNormalize(x); }
bool SignSet(float x) { return FloatBits(x) >> 31; }
float Mul(float a, float b) { return vu::Product(a, b); }
float Add(float a, float b) { return vu::Sum(a, b); }
float Sub(float a, float b) { return vu::Difference(a, b); }
float Fused(float a, float b, float c) { return vu::MultiplyAdd(a, b, c); }

// Sum and difference with the sign of the result as the unit's flag sees it (before the store's
// normalisation, which keeps the sign).
float AddFlag(float a, float b, bool& sign) {
  volatile float r = N(a) + N(b);
  sign = SignSet(r);
  return N(r);
}

Vec4 Minus(const Vec4& a, const Vec4& b) { return {Sub(a[0], b[0]), Sub(a[1], b[1]), Sub(a[2], b[2]), 0.0f}; }

// The first product of each lane alone, the second taken away from it in one rounding.
Vec4 Cross(const Vec4& a, const Vec4& b) {
  return {Fused(vu::Negate(b[1]), a[2], Mul(a[1], b[2])), Fused(vu::Negate(b[2]), a[0], Mul(a[2], b[0])),
          Fused(vu::Negate(b[0]), a[1], Mul(a[0], b[1])), 0.0f};
}

float Dot(const Vec4& u, const Vec4& v) { return Add(Add(Mul(u[0], v[0]), Mul(u[1], v[1])), Mul(u[2], v[2])); }

// The divider's zero rule: 0 / 0 is a zero, anything else over 0 the largest float, each with the
// exclusive-or of the signs.
bool ZeroDivisor(float a, float b, float& q) {
  if ((FloatBits(b) & 0x7FFFFFFFu) != 0) return false;
  const uint32_t sign = (FloatBits(a) ^ FloatBits(b)) & 0x80000000u;
  q = BitsFloat((FloatBits(a) & 0x7FFFFFFFu) == 0 ? sign : sign | kMaxFloatBits);
  return true;
}
float Divide(float a, float b) {
  a = N(a), b = N(b);
  float q;
  if (ZeroDivisor(a, b, q)) return q;
  volatile float r = a / b;
  return N(r);
}
float ReciprocalRoot(float a, float b) {
  a = N(a), b = N(b);
  float q;
  if (ZeroDivisor(a, b, q)) return q;
  volatile float root = std::sqrt(std::fabs(b));
  volatile float r = a / root;
  return N(r);
}

Vec4 Scaled(const Vec4& v, float s) { return {Mul(v[0], s), Mul(v[1], s), Mul(v[2], s), 0.0f}; }

}  // namespace

RayMath::TestResult RayMath::Test(const Ray& ray, const Triangle& tri, const Vec4& nearest) {
  RoundingGuard guard;
  const Vec4& p0 = tri[0];
  const Vec4& p1 = tri[1];
  const Vec4& p2 = tri[2];
  const Vec4 e1 = Minus(p1, p0), e2 = Minus(p2, p0);
  const Vec4 n = Cross(e1, e2);
  const Vec4 e3 = Minus(p2, p1), e4 = Minus(p0, p2);
  const Vec4 m3 = Cross(n, e3), m1 = Cross(n, e1), m4 = Cross(n, e4);
  const float unit_n = ReciprocalRoot(1.0f, Dot(n, n));
  const float unit3 = ReciprocalRoot(1.0f, Dot(m3, m3));
  const float unit1 = ReciprocalRoot(1.0f, Dot(m1, m1));
  const float unit4 = ReciprocalRoot(1.0f, Dot(m4, m4));
  const Vec4 nh = Scaled(n, unit_n);
  const Vec4 edge[3] = {Scaled(m1, unit1), Scaled(m3, unit3), Scaled(m4, unit4)};

  // Which ends lie below the plane.
  const float d = Dot(nh, p0);
  const float s_start = Dot(ray.start, nh), s_end = Dot(ray.end, nh);
  const float minus_d = Sub(0.0f, d);
  bool start_below = false, end_below = false;
  const float d_start = AddFlag(s_start, minus_d, start_below);
  const float d_end = AddFlag(s_end, minus_d, end_below);
  uint32_t verdict = (start_below ? 0x80u : 0u) + (end_below ? 0x80u : 0u);

  const float a_start = N(std::fabs(d_start)), a_end = N(std::fabs(d_end));
  const float t = Divide(a_start, Add(a_start, a_end));

  // The crossing point S + t (E - S), with S.w 0 and E.w 1 so that its w is t.
  Vec4 s = ray.start, e = ray.end;
  s[3] = 0.0f;
  e[3] = 1.0f;
  Vec4 p;
  for (int i = 0; i < 4; ++i) {
    const float acc = Fused(vu::Negate(s[i]), t, Add(s[i], 0.0f));
    p[i] = Fused(e[i], t, acc);
  }

  const float c[3] = {Dot(edge[0], p0), Dot(edge[1], p2), Dot(edge[2], p0)};
  bool farther = false;
  AddFlag(p[3], vu::Negate(nearest[3]), farther);
  verdict = (verdict + (farther ? 0x10u : 0u)) & 0xFFFFu;

  uint32_t outside = 0;
  const float tolerance = BitsFloat(0x3DCCCCCDu);
  for (int k = 0; k < 3; ++k) {
    float h = Mul(Sub(0.0f, c[k]), 1.0f);
    for (int i = 0; i < 3; ++i) h = Fused(edge[k][i], p[i], h);
    volatile float raised = std::fmaf(1.0f, tolerance, h);
    if (SignSet(raised)) outside |= 0x80u >> k;
  }
  TestResult r;
  r.code = ((verdict << 4) & 0xFFFFu) | (outside & 0xE0u);
  r.hit = r.code == 0x900u;
  r.point = p;
  return r;
}

bool RayMath::Nearer(const Ray& ray, const Triangle& triangle, const Vec4& nearest, Vec4& out) {
  const TestResult r = Test(ray, triangle, nearest);
  if (r.hit) out = r.point;
  return r.hit;
}

}  // namespace title
