#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {
namespace {

using J = JointMath;

float N(float x) { return VuNormalize(x); }
float Neg(float x) { return vu::Negate(x); }
float Abs(float x) { return BitsFloat(FloatBits(x) & 0x7FFFFFFFu); }
bool SignSet(float x) { return FloatBits(x) >> 31; }

const float kMinusInvTwoPi = BitsFloat(0xBE22F987u);
const float kShifter = BitsFloat(0x4B400000u);
const float kHalfPi = BitsFloat(0x3FC90FDBu);
const float kSineShift = BitsFloat(0x3FC90FD8u);
const float kC7 = BitsFloat(0xC2992661u);
const float kC3 = BitsFloat(0xC2255DE0u);
const float kC5 = BitsFloat(0x42A33457u);
const float kC1 = BitsFloat(0x40C90FDAu);
const float kC9 = BitsFloat(0x421ED7B7u);
const float kSpherical = BitsFloat(0x3F7FBE77u);
const float kSqrt2 = BitsFloat(0x3FB504F3u);

using vu::TowardZero;

float Cosine(float v) { return J::Polynomial(J::Fold(v).u).s; }

}  // namespace

float JointMath::Float(uint32_t bits) { return BitsFloat(bits); }
float JointMath::Finite(float x) { return N(x); }
float JointMath::Product(float a, float b) { return vu::Product(a, b); }
float JointMath::Sum(float a, float b) { return vu::Sum(a, b); }
float JointMath::Difference(float a, float b) { return vu::Difference(a, b); }
float JointMath::MultiplyAdd(float a, float b, float c) { return vu::MultiplyAdd(a, b, c); }

float JointMath::Reciprocal(float x) {
  const float y = N(x);
  if ((FloatBits(y) & 0x7FFFFFFFu) == 0) return BitsFloat((FloatBits(y) & 0x80000000u) | kMaxFloatBits);
  volatile float r = 1.0f / y;
  return N(r);
}

float JointMath::ScalarSum(float a, float b) { return vu::ClampedSum(a, b); }
float JointMath::ScalarDifference(float a, float b) { return vu::ClampedDifference(a, b); }
float JointMath::ScalarProduct(float a, float b) { return vu::ClampedProduct(a, b); }

JointMath::FoldResult JointMath::Fold(float x) {
  const float a = Abs(N(x));
  const float t1 = Product(a, kMinusInvTwoPi);
  // Toward zero, adding and taking away 1.5 * 2^23 cuts the fraction off: t3 is minus the turns.
  const float turns = MultiplyAdd(-1.0f, kShifter, t1);
  const float t3 = MultiplyAdd(1.0f, kShifter, turns);
  const float f = MultiplyAdd(Neg(a), kMinusInvTwoPi, t3);
  const float g = MultiplyAdd(-1.0f, 0.5f, f);
  return FoldResult{Difference(Abs(g), 0.25f), 0.25f, f, turns};
}

JointMath::PolynomialResult JointMath::Polynomial(float u) {
  const float u2 = Product(u, u);
  const float u4 = Product(u2, u2);
  const float u8 = Product(u4, u4);
  const float p7 = Product(Product(u, kC7), u2);
  const float p3 = Product(Product(u, kC3), u2);
  float s = MultiplyAdd(p7, u4, p3);
  s = MultiplyAdd(Product(u, kC5), u4, s);
  s = MultiplyAdd(u, kC1, s);
  const float partial = s;
  s = MultiplyAdd(Product(u, kC9), u8, s);
  return PolynomialResult{s, u8, partial};
}

JointMath::SineResult JointMath::Sine(float x) {
  const FoldResult f = Fold(Difference(x, kSineShift));
  const PolynomialResult p = Polynomial(f.u);
  return SineResult{p.s, p.u8, p.partial, f.turns};
}

JointMath::ArcResult JointMath::Arc(float x) {
  const FoldResult f = Fold(Difference(Product(x, kHalfPi), kHalfPi));
  const float s = Polynomial(f.u).s;
  const float minus_half_pi = Neg(kHalfPi);
  const float a = Difference(Product(x, minus_half_pi), minus_half_pi);
  const float b = Difference(Product(s, minus_half_pi), minus_half_pi);
  return ArcResult{Difference(Sum(a, a), b), b, minus_half_pi, f.turns};
}

JointMath::Interpolation JointMath::Interpolate(const Vec4& q0, const Vec4& q1_in, float t) {
  TowardZero mode;
  Vec4 q1 = q1_in;
  float c = Sum(Sum(Sum(Product(q0[0], q1[0]), Product(q0[1], q1[1])), Product(q0[2], q1[2])),
                Product(q0[3], q1[3]));
  if (SignSet(c)) {  // the shorter arc: blend with -q1
    c = Product(c, -1.0f);
    for (float& k : q1) k = Product(k, -1.0f);
  }
  Interpolation r{};
  r.spherical = SignSet(Difference(c, kSpherical)) ? 1u : 0u;
  float w1;
  if (r.spherical) {
    const float theta = Arc(c).theta;
    const float inv = Reciprocal(Sine(theta).s);
    r.weight1 = Product(Sine(Product(t, theta)).s, inv);
    r.weight0 = Product(Sine(Product(Difference(1.0f, t), theta)).s, inv);
    w1 = r.weight1;
  } else {
    r.weight0 = Difference(1.0f, t);
    r.weight1 = t;  // its bits as given
    w1 = N(t);
  }
  for (int k = 0; k < 4; ++k) r.rotation[k] = MultiplyAdd(q1[k], w1, Product(q0[k], r.weight0));
  return r;
}

Vec4 JointMath::Lerp(const Vec4& a, const Vec4& b, float t) {
  auto C = ClampInfNan;
  Vec4 out;
  for (int k = 0; k < 3; ++k) {
    volatile float plus_zero = C(a[k]) + 0.0f;  // -0 becomes +0
    volatile float ta = C(t) * C(a[k]);
    volatile float less = C(plus_zero) - C(ta);
    volatile float bt = C(b[k]) * C(t);
    volatile float sum = C(less) + C(bt);
    out[k] = C(sum);
  }
  out[3] = 1.0f;
  return out;
}

Vec4 JointMath::Turn(const Vec4& a, const Vec4& b) {
  TowardZero mode;
  enum { X, Y, Z, W };
  Vec4 r;
  r[X] = MultiplyAdd(Neg(b[Y]), a[Z], MultiplyAdd(b[X], a[W], MultiplyAdd(a[X], b[W], Product(a[Y], b[Z]))));
  r[Y] = MultiplyAdd(Neg(b[Z]), a[X], MultiplyAdd(b[Y], a[W], MultiplyAdd(a[Y], b[W], Product(a[Z], b[X]))));
  r[Z] = MultiplyAdd(Neg(b[X]), a[Y], MultiplyAdd(b[Z], a[W], MultiplyAdd(a[Z], b[W], Product(a[X], b[Y]))));
  r[W] = MultiplyAdd(-1.0f, Product(a[X], b[X]),
                     MultiplyAdd(-1.0f, Product(a[Y], b[Y]),
                                 Difference(Product(a[W], b[W]), Product(a[Z], b[Z]))));
  return r;
}

std::array<Vec4, 3> JointMath::RotationBasis(const Vec4& q, const Vec4& k,
                                             const std::optional<Vec4>& s) {
  TowardZero mode;
  enum { X, Y, Z, W };
  Vec4 a;
  for (int i = 0; i < 4; ++i) a[i] = Product(q[i], kSqrt2);
  auto square2 = [](float v) { return MultiplyAdd(v, v, Product(v, v)); };
  const float xx2 = square2(q[X]), yy2 = square2(q[Y]), zz2 = square2(q[Z]);
  const float yz_plus = MultiplyAdd(a[X], a[W], Product(a[Y], a[Z]));
  const float yz_minus = MultiplyAdd(Neg(a[X]), a[W], Product(a[Y], a[Z]));
  const float zx_plus = MultiplyAdd(a[Y], a[W], Product(a[Z], a[X]));
  const float zx_minus = MultiplyAdd(Neg(a[Y]), a[W], Product(a[Z], a[X]));
  const float xy_plus = MultiplyAdd(a[Z], a[W], Product(a[X], a[Y]));
  const float xy_minus = MultiplyAdd(Neg(a[Z]), a[W], Product(a[X], a[Y]));
  const float m00 = MultiplyAdd(-1.0f, zz2, Difference(1.0f, yy2));
  const float m11 = MultiplyAdd(-1.0f, zz2, Difference(1.0f, xx2));
  const float m22 = MultiplyAdd(-1.0f, yy2, Difference(1.0f, xx2));
  std::array<Vec4, 3> rows{Vec4{m00, xy_plus, Sum(0.0f, zx_minus), 0.0f},
                           Vec4{xy_minus, m11, yz_plus, 0.0f},
                           Vec4{zx_plus, Sum(0.0f, yz_minus), m22, 0.0f}};
  if (s) {
    for (int r = 0; r < 3; ++r) {
      for (float& v : rows[r]) v = Product(v, (*s)[r]);
    }
  }
  Mat4 divisors{};
  for (int c = 0; c < 3; ++c) divisors[c][c] = Sum(0.0f, Reciprocal(k[c]));
  std::array<Vec4, 3> out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float acc = Product(divisors[0][c], rows[r][0]);
      acc = MultiplyAdd(divisors[1][c], rows[r][1], acc);
      acc = MultiplyAdd(divisors[2][c], rows[r][2], acc);
      out[r][c] = MultiplyAdd(divisors[3][c], rows[r][3], acc);
    }
  }
  return out;
}

Mat4 JointMath::MultiplyByParent(const Mat4& a, const Mat4& p) {
  TowardZero mode;
  Mat4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r][c] = MultiplyAdd(p[3][c], a[r][3],
                              MultiplyAdd(p[2][c], a[r][2],
                                          MultiplyAdd(p[1][c], a[r][1], Product(p[0][c], a[r][0]))));
    }
  }
  out[3][3] = 1.0f;
  return out;
}

JointMath::EulerResult JointMath::EulerRotation(const Vec4& a, const Vec4& b, const Vec4& c,
                                                const Vec4& d) {
  TowardZero mode;
  const float t = b[3];
  Vec4 e, h;
  EulerResult r{};
  for (int k = 0; k < 3; ++k) {
    e[k] = MultiplyAdd(b[k], t, MultiplyAdd(Neg(a[k]), t, Sum(a[k], 0.0f)));
    r.second[k] = MultiplyAdd(d[k], t, MultiplyAdd(Neg(c[k]), t, Sum(c[k], 0.0f)));
    h[k] = Product(e[k], 0.5f);
  }
  r.second[3] = 1.0f;
  const float sx = Cosine(Difference(h[0], kSineShift)), cx = Cosine(Sum(0.0f, h[0]));
  const float sz = Cosine(Difference(h[2], kSineShift)), cz = Cosine(Product(1.0f, h[2]));
  const float sy = Cosine(Difference(h[1], kSineShift)), cy = Cosine(Sum(0.0f, h[1]));
  const float a1 = Product(sx, sz), b1 = Product(cx, sz), c1 = Product(sx, cz), d1 = Product(cx, cz);
  const float zero = Difference(0.0f, 0.0f);
  r.rotation = {Difference(Product(c1, cy), Product(b1, sy)),
                Sum(zero, Sum(Product(a1, cy), Product(d1, sy))),
                Sum(zero, Difference(Product(b1, cy), Product(c1, sy))),
                Sum(zero, Sum(Product(d1, cy), Product(a1, sy)))};
  return r;
}

}  // namespace title
